#pragma once

#include "inspector/InspectorTips.h"
#include "inspector/SceneSectionModel.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace kinora::widgets {
class ScrubField;
}

namespace kinora::inspector {

// The "Scene" section: the Name row (a field that commits on Return) and the Duration row
// (the match button and a scrub field that commits when its edit ends). Shows and forwards;
// the rules are SceneSectionModel's.
class SceneSection : public QWidget
{
    Q_OBJECT

public:
    SceneSection(ProjectController &controller, ScenePtr scene, InspectorTipHook tips, QWidget *parent = nullptr);

    SceneSectionModel &model() { return *m_model; }
    QLineEdit *nameField() const { return m_name; }
    widgets::ScrubField *durationField() const { return m_duration; }
    QToolButton *matchButton() const { return m_match; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMatchOffer();

    SceneSectionModel *m_model;
    InspectorTipHook m_tips;
    QLineEdit *m_name;
    QToolButton *m_match;
    widgets::ScrubField *m_duration;
};

} // namespace kinora::inspector
