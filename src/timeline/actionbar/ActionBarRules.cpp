/*
 * Turns the controller's selection into a snapshot of what the action bar offers, and runs the
 * bar's two actions on such a snapshot. actionBarContent picks one mode and fills the fields that
 * belong to it; runDeleteAction and runSplitAction later act on whichever of those fields are set.
 * The actions therefore apply to what was selected when the content was taken, not to a selection
 * made since.
 */
#include "timeline/actionbar/ActionBarRules.h"

#include "controller/ElementEdits.h"
#include "controller/ProjectController.h"
#include "editing/ClipSlicing.h"
#include "editing/ZoomEdits.h"
#include "timeline/actionbar/SpeedStops.h"

namespace kinora::timeline {
namespace {

ActionButtonSpec actionBarDeleteButton(const QString &help, bool busy)
{
    return ActionButtonSpec{QStringLiteral("trash"), QString(), true, QKeyCombination(Qt::Key_Delete), help, !busy};
}

QString actionBarSplitTitle(SceneElement::Kind kind)
{
    // There is no default label, so a compiler can warn when a new kind is left out. Media leaves
    // the switch for the shared title; a 3D model does too, but actionBarContent asks for no title
    // for it.
    switch (kind) {
    case SceneElement::Kind::text:
        return QStringLiteral("Split Text");
    case SceneElement::Kind::logo:
        return QStringLiteral("Split Logo");
    case SceneElement::Kind::media:
    case SceneElement::Kind::model3D:
        break;
    }
    return QStringLiteral("Split Media");
}

} // namespace

ActionBarContent actionBarContent(const ProjectController &controller)
{
    ActionBarContent content;
    content.busy = controller.isBusy();
    // The order sets the precedence: a selected zoom wins over a callout, and a callout over an
    // element. Each early return leaves the fields of the other modes empty, which runDeleteAction
    // relies on to find its target.
    if (std::optional<SceneZoomSegment> zoom = selectedZoomSegment(controller)) {
        content.mode.kind = ActionBarMode::Kind::zoomLevel;
        content.deleteButton = actionBarDeleteButton(QStringLiteral("Delete this zoom"), content.busy);
        content.zoom = std::move(zoom);
        return content;
    }
    if (std::optional<editing::SceneCalloutSegment> callout = editing::selectedCalloutSegment(controller)) {
        content.mode.kind = ActionBarMode::Kind::callout;
        content.deleteButton = actionBarDeleteButton(QStringLiteral("Delete this callout"), content.busy);
        content.callout = std::move(callout);
        return content;
    }
    const std::optional<SceneElement> element = selectedElement(controller);
    // Hint mode: the kind keeps its default, the delete button stays disabled and there is nothing
    // to act on.
    if (!element)
        return content;
    content.mode = ActionBarMode{ActionBarMode::Kind::controls, element->kind != SceneElement::Kind::model3D,
                                 isVideoClip(element)};
    content.element = element;
    content.deleteButton = actionBarDeleteButton(QStringLiteral("Delete ") + element->displayName(), content.busy);
    if (content.mode.splittable) {
        // This may be another clip than the selected one. The help then names the clip that would
        // be cut, while the title follows the kind of the selected element. With no clip there the
        // button is shown disabled and its help says where to put the playhead.
        content.clipAtPlayhead = editing::clipAtPlayhead(controller);
        const QString help = content.clipAtPlayhead
                                 ? QStringLiteral("Split %1 at the playhead").arg(content.clipAtPlayhead->displayName())
                                 : QStringLiteral("Put the playhead inside %1 to split it").arg(element->displayName());
        content.splitButton = ActionButtonSpec{QStringLiteral("scissors"), actionBarSplitTitle(element->kind), false,
                                               QKeyCombination(Qt::CTRL | Qt::Key_B), help,
                                               content.clipAtPlayhead.has_value()};
    }
    return content;
}

void runDeleteAction(ProjectController &controller, const ActionBarContent &content)
{
    if (content.busy)
        return;
    if (content.zoom) {
        editing::deleteZoomSegment(controller, content.zoom->scene, content.zoom->segment.id);
    } else if (content.callout) {
        editing::deleteCallout(controller, *content.callout->scene, content.callout->segment.id);
    } else if (content.element) {
        // An installed hook replaces the plain deletion completely, so it has to delete the
        // element itself.
        if (controller.hooks().deleteElement)
            controller.hooks().deleteElement(*content.element);
        else
            deleteElement(controller, *content.element);
    }
}

void runSplitAction(ProjectController &controller, const ActionBarContent &content)
{
    if (!content.clipAtPlayhead)
        return;
    // The clip comes from the snapshot, but the playhead is read now.
    editing::slice(controller, content.clipAtPlayhead->id, controller.project().playheadInSelectedScene());
}

} // namespace kinora::timeline
