#pragma once

#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "model/SceneElement.h"

#include <QKeyCombination>
#include <QString>

#include <optional>

namespace kinora {
class ProjectController;
}

// What the action bar above the timeline offers for the current selection, worked out from
// the controller alone so that the bar only shows it. Main thread.
namespace kinora::timeline {

// What the selection calls for. Two element modes are the same when both flags agree.
struct ActionBarMode
{
    enum class Kind { hint, zoomLevel, callout, controls };
    Kind kind = Kind::hint;
    bool splittable = false; // controls: the element is no 3D model
    bool retimable = false;  // controls: the element is a video clip
    friend bool operator==(const ActionBarMode &, const ActionBarMode &) = default;
};

// A button of the bar as it is to be shown.
struct ActionButtonSpec
{
    QString icon;
    QString title; // empty: the icon alone
    bool destructive = false;
    std::optional<QKeyCombination> shortcut;
    QString help;
    bool enabled = false;
    friend bool operator==(const ActionButtonSpec &, const ActionButtonSpec &) = default;
};

// Everything the bar shows, and what its actions act on.
struct ActionBarContent
{
    ActionBarMode mode;
    bool busy = false;
    ActionButtonSpec deleteButton;              // every mode but the hint
    std::optional<ActionButtonSpec> splitButton; // controls of a splittable element
    std::optional<SceneZoomSegment> zoom;        // zoom-level mode
    std::optional<editing::SceneCalloutSegment> callout; // callout mode
    std::optional<SceneElement> element;         // controls: the selected element
    std::optional<SceneElement> clipAtPlayhead;  // controls: what Split cuts
    friend bool operator==(const ActionBarContent &, const ActionBarContent &) = default;
};

inline constexpr QLatin1StringView kActionBarHint{"Select a layer to edit it"};

ActionBarContent actionBarContent(const ProjectController &controller);

// Delete: the zoom, the callout or the element of `content`. Nothing in the hint mode or
// while busy.
void runDeleteAction(ProjectController &controller, const ActionBarContent &content);

// Split: cuts the clip that was at the playhead when `content` was taken, at the playhead's
// time in the selected scene. Nothing without such a clip.
void runSplitAction(ProjectController &controller, const ActionBarContent &content);

} // namespace kinora::timeline
