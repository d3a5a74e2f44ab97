/*
 * Works out from the controller's state which hints lie over the preview and carries out presses
 * on the layout buttons. previewHints is a snapshot computed afresh on each call, while
 * LayoutHintBanner keeps state of its own: two controller signals and a single-shot timer drive
 * it. Its changes of visibility go through setShown, which announces them.
 */
#include "editing/PreviewHints.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/LayoutDrag.h"
#include "editing/SceneLayout.h"

namespace kinora::editing {

PreviewHints previewHints(const ProjectController &controller)
{
    PreviewHints hints;
    if (controller.isExporting())
        return hints;
    const std::optional<SceneElement> selected = selectedElement(controller);
    if (canDragSelectedElement(controller)) {
        hints.dragHint = selected && selected->kind == SceneElement::Kind::text
            ? QStringLiteral("Drag to reposition, double-click to edit")
            : QStringLiteral("Drag to reposition");
    }
    const ScenePtr scene = controller.project().selectedScene();
    if (scene && selected && scene->hasMediaWithTextOrLogo()) {
        hints.layoutButtons = true;
        hints.activeLayout = scene->heroLayoutPresetID();
    }
    return hints;
}

// An empty activeLayout equals no preset, so the pressed one is applied. Pressing "centered" while
// it is active gives "centered" again.
QString layoutToApply(const std::optional<QString> &activeLayout, const QString &pressed)
{
    return activeLayout == pressed ? QStringLiteral("centered") : pressed;
}

void pressLayoutButton(ProjectController &controller, const QString &presetID)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    reapplyMediaLayouts(controller, scene, layoutToApply(scene->heroLayoutPresetID(), presetID));
}

LayoutHintBanner::LayoutHintBanner(ProjectController &controller, std::chrono::milliseconds shownFor, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    m_hide.setSingleShot(true);
    m_hide.setInterval(shownFor);
    connect(&m_hide, &QTimer::timeout, this, [this] { setShown(false); });
    connect(&controller, &ProjectController::layoutHintPulseChanged, this, &LayoutHintBanner::pulse);
    // Only the start of an export acts here; when it ends, the banner stays hidden until the next
    // pulse.
    connect(&controller, &ProjectController::isExportingChanged, this, [this] {
        if (m_controller.isExporting()) {
            m_hide.stop();
            setShown(false);
        }
    });
}

void LayoutHintBanner::pulse()
{
    if (m_controller.layoutHintPulse() < 1 || m_controller.isExporting()) {
        m_hide.stop();
        setShown(false);
        return;
    }
    setShown(true);
    // With the banner already up, setShown emits nothing, but start() restarts the running timer,
    // so the full interval counts from the latest pulse.
    m_hide.start();
}

void LayoutHintBanner::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace kinora::editing
