#pragma once

#include "model/Project.h"
#include "model/Segments.h"
#include "model/VideoScene.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// Callout segments of a scene: selecting one, moving the playhead onto it, proposing where a
// new one may go, adding, moving or trimming and deleting them, each one undo step that
// replays the scene's timeline in the page; and the live, undo-free poke of one callout
// property while a control is dragged.
namespace kinora::editing {

// ---- Rules -------------------------------------------------------------------------------

struct CalloutRange
{
    double start = 0;
    double end = 0;
    friend bool operator==(const CalloutRange &, const CalloutRange &) = default;
};

// True when one of the scene's elements is media.
bool hasMediaElement(const VideoScene &scene);

// Where a new callout at scene time `t` would go: up to 1.5 s either side of `t` inside the
// free gap around it, snapped to frames. Nothing without media, in a scene shorter than
// 0.6 s, inside a callout, in a gap under 0.6 s, or when less than 0.1 s would be left.
std::optional<CalloutRange> proposedCalloutRange(const VideoScene &scene, double t, int fps);

// The times a move or trim of callout `id` to (`start`, `end`) stores: clamped between its
// neighbours as they stood before and to the scene, snapped to frames, unsnapped when the
// snapped span would be under 0.6 s. Nothing for an unknown id, a span of 0.1 s or less, or
// times that do not change.
std::optional<CalloutRange> editedCalloutRange(const VideoScene &scene, const QUuid &id, double start, double end,
                                               int fps);

// A new callout over `range` with the default region and look.
CalloutSegment newCallout(const CalloutRange &range);

// ---- Controller operations ---------------------------------------------------------------

struct SceneCalloutSegment
{
    ScenePtr scene;
    CalloutSegment segment;
    friend bool operator==(const SceneCalloutSegment &, const SceneCalloutSegment &) = default;
};
// The selected callout with the scene that holds it (the first match in scene order).
std::optional<SceneCalloutSegment> selectedCalloutSegment(const ProjectController &controller);

// Makes the callout the only selection, and clears the page's element selection.
void selectCalloutSegment(ProjectController &controller, const QUuid &segmentID);

// In the selected scene only: stops playback and, unless the playhead already lies inside
// the segment, seeks to its middle.
void seekToCalloutSegment(ProjectController &controller, const VideoScene &scene, const CalloutSegment &segment);

// "Add Callout": adds a callout at the proposed range and selects it; nothing (and no step)
// when no range can be proposed.
std::optional<CalloutSegment> addCallout(ProjectController &controller, const VideoScene &scene, double t);

// "Edit Callout": moves or trims a callout (editedCalloutRange).
void editCallout(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, double start,
                 double end);

// "Delete Callout": removes the callout; a selected one is deselected first.
void deleteCallout(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID);

// What the inspector's knobs and the timeline's zoom control change of a callout.
enum class CalloutLook { zoom, dim, glow, radius };

// "Change Callout Zoom", "... Dim", "... Glow" or "... Radius": `value` (the caller keeps it
// within the look's bounds) becomes the callout's look; nothing when the callout is gone or
// already shows it.
void setCalloutLook(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, CalloutLook look,
                    double value);

// The one undoable store of a scene's callout list, under `actionName`: undo and redo run it
// again with the other list. Replays the scene's timeline and refreshes its filmstrip.
// Nothing for an unknown scene. Like every operation here, refused while an export runs.
void mutateCalloutSegments(ProjectController &controller, const QUuid &sceneID, const QList<CalloutSegment> &segments,
                           const QString &actionName);

// Sets one property of the page's callout object ("zoom", "dim", "glow", "radius") and
// renders, in the selected scene only; the model and the undo history are not touched.
void pokeCalloutProperty(ProjectController &controller, const VideoScene &scene, const QString &property,
                         double value);

} // namespace kinora::editing
