#pragma once

#include "editing/PreviewHints.h"

#include <QFrame>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class QLabel;
class QToolButton;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

// The hints over the preview: at its top-right corner the drag hint above the "Layout" row of
// preset buttons, and "Drag media to adjust" near the panel's bottom. Shows and forwards;
// editing::previewHints() and LayoutHintBanner decide.
class PreviewHintsOverlay : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCornerInset = 10;
    static constexpr int kBottomInset = 20;

    // `previewRect`: where the preview sits in `panel`.
    PreviewHintsOverlay(ProjectController &controller, QWidget &panel, std::function<QRectF()> previewRect);

    QLabel *dragHint() const { return m_dragHint; }
    QFrame *layoutRow() const { return m_layoutRow; }
    // One per layout preset, in the presets' order; the object name is the preset id.
    const QList<QToolButton *> &layoutButtons() const { return m_buttons; }
    QLabel *banner() const { return m_banner; }

    // Shows what the controller's state asks for now, and places it.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    ProjectController &m_controller;
    QWidget &m_panel;
    std::function<QRectF()> m_previewRect;
    editing::LayoutHintBanner m_bannerState;
    QLabel *m_dragHint = nullptr;
    QFrame *m_layoutRow = nullptr;
    QList<QToolButton *> m_buttons;
    QLabel *m_banner = nullptr;
};

} // namespace kinora::app
