#pragma once

#include "editing/FrameGrid.h"
#include "model/Keyframes.h"
#include "model/Project.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace kinora {
class ProjectController;
}

// Cutting a clip (text, logo or media) into pieces at a time of its scene, gluing touching
// pieces back together, and gluing a whole cut back into one clip. The pieces of one cut
// share a slice group and keep the uncut clip's source timing, so a video plays on across
// the cut. Each edit is one undo step of the scene's element list. Main thread.
namespace kinora::editing {

// The shortest piece a cut or a retime may leave: two frames, at least 0.1 s.
double minimumClipLength(int fps);
// A length counts as long enough down to this much below the minimum.
constexpr double kClipLengthSlack = 0.0001;


// Whether `element` can be cut at scene time `t` (snapped here): never a 3D model, nothing
// during an export or media extraction, and both pieces at least the minimum length.
bool canSlice(const ProjectController &controller, const SceneElement &element, const VideoScene &scene, double t);

// The clip of the selected scene a cut at the playhead would split: the selected element
// when it can be cut there (no other while one is selected), else the only clip that can.
std::optional<SceneElement> clipAtPlayhead(const ProjectController &controller);

// "Slice <name>": the clip ends at the snapped time and a second piece (new id and page
// key, not authored, no entrance) starts there; both join the clip's slice group (a new
// one for an uncut clip) and divide its keyframes. The second piece is selected.
void slice(ProjectController &controller, const QUuid &elementID, double t);

// Two pieces of one cut that touch (within a frame), play at the same speed and offset and
// differ in nothing but their timing, names, keys and animation.
bool areAdjacentSlices(const Project &project, const SceneElement &a, const SceneElement &b, const VideoScene &scene);

// The first element of the scene that `element` can be re-joined with.
std::optional<SceneElement> rejoinPartner(const Project &project, const SceneElement &element,
                                          const VideoScene &scene);

// "Re-join Slices": merges two adjacent pieces of one scene into the earlier one.
void rejoinSlices(ProjectController &controller, const QUuid &aID, const QUuid &bID);

// "Revert Slicing": merges every piece of the group into the earliest, gaps included. A
// group of fewer than two pieces is left alone.
void revertSlicing(ProjectController &controller, const QUuid &groupID, const ScenePtr &scene);

// What the Slice at Playhead command knows of the window when it is given.
struct SliceCommandContext
{
    bool typing = false;          // a text field has the keyboard focus
    bool mouseButtonDown = false; // a mouse button is held
};

enum class SliceCommandOutcome { sliced, ignored, nothingToSlice };

// The Slice at Playhead command: ignored while typing (in a field or the page's text
// editor), while a mouse button is held or the export result shows; beeps when no clip
// qualifies.
SliceCommandOutcome sliceAtPlayhead(ProjectController &controller, const SliceCommandContext &context);

// The frame of every slice edit: nothing during an export or media extraction; stops
// playback; runs `mutation` on the scene and, when it reports a change, registers the undo
// step of the scene's element list and rebuilds the scene's preview.
bool performSliceEdit(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                      const std::function<bool()> &mutation);

// Merges two pieces of `scene` into the earlier one (its id, key, start, entrance, offset and
// speed; the later one's end and exit), moving the selection along. The group is dropped
// when no other piece holds it. False when either is missing. Registers no undo step.
bool mergeSlices(ProjectController &controller, const QUuid &aID, const QUuid &bID, const ScenePtr &scene);

// Divides each property's keyframes at `t`: each side keeps one keyframe beyond the cut (a
// keyframe at the cut belongs to both). The second side's properties and keyframes get new ids.
std::pair<QList<AnimatedProperty>, QList<AnimatedProperty>> splitAnimation(const QList<AnimatedProperty> &properties,
                                                                           double t);

// Joins the keyframes of two pieces cut at `boundary`; at a shared time the second piece's
// keyframe wins from the boundary on.
std::optional<AnimationProps> mergeAnimation(const std::optional<AnimationProps> &first,
                                             const std::optional<AnimationProps> &second, double boundary);

} // namespace kinora::editing
