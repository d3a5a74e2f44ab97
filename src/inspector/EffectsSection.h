#pragma once

#include "model/Project.h"

#include <QCheckBox>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kinora {
class ProjectController;
}
namespace kinora::widgets {
class DoubleSlider;
}

namespace kinora::inspector {

// The scene's depth of field and motion blur: per effect a box with its switch, a short
// explanation and, while on, its parameter rows. Every change is written at once (no undo step,
// the document counts a change); the rows are read again from the scene whenever its table
// changes.
class EffectsSection : public QWidget
{
    Q_OBJECT
public:
    EffectsSection(ProjectController &controller, ScenePtr scene, QWidget *parent = nullptr);

    QCheckBox *effectSwitch(const QString &effect) const;
    // A slider row's slider and caption, a stepper row's spin box; null while the effect is off.
    widgets::DoubleSlider *slider(const QString &parameter) const;
    QLabel *caption(const QString &parameter) const;
    QSpinBox *stepper(const QString &parameter) const;

private:
    void rebuildRows();

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
    QHash<QString, QCheckBox *> m_switches;
    QHash<QString, QVBoxLayout *> m_rowAreas;
    QHash<QString, QWidget *> m_rows;
    QHash<QString, widgets::DoubleSlider *> m_sliders;
    QHash<QString, QLabel *> m_captions;
    QHash<QString, QSpinBox *> m_steppers;
};

} // namespace kinora::inspector
