#pragma once

#include "editing/WorldPlane.h"
#include "model/SceneElement.h"
#include "model/VideoScene.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The script that rebuilds one scene's paused timeline in the preview page from the model:
// media time maps, element visibility and keyframes, word entrances and exits, the media
// layout, callouts, the camera rig and an end cap at the scene's duration. Every name and
// text goes into the script as an escaped string literal and every number through the page
// number form, so no key, ease or property name can change what the script does.
namespace kinora::editing {

struct TimelineScriptContext
{
    OutputSize output;
    // The scene's callout statements (using `tl` and `pwo`); without one the callout
    // object is only put back to rest.
    std::function<QString(const VideoScene &)> calloutFragment;
};

// A visibility change of an element at a scene time.
struct VisibilityEvent
{
    double time = 0;
    bool visible = false;
    friend bool operator==(const VisibilityEvent &, const VisibilityEvent &) = default;
};

// Hidden at 0 and shown at a start later than 1 ms; hidden at an end earlier than 1 ms
// before the scene's end.
QList<VisibilityEvent> visibilityEvents(const SceneElement &element, double duration);

// Whether the element gets a block of its own: it has an animation, a start or an end.
bool isTimedOrAnimated(const SceneElement &element);

// One entry of a tween's variables: `"name": value`, or for "blur" a CSS filter with the
// radius max(value, 0) ("filter: 'blur(20px)'").
QString tweenVarText(const QString &name, double value);

// The speed an entrance plays at: clamped to 0.25 ... 4, 1 when absent.
double effectiveEntranceSpeed(const SceneElement &element);

// The callout object put back to rest, for scenes whose callouts are not scripted.
QString calloutRestFragment();

// The whole script for the scene; nothing when the scene has no composition id. A scene
// without anything animated still gets one: it takes the previous build's tweens away and
// puts the camera rig and the callout at rest.
std::optional<QString> sceneTimelineScript(const VideoScene &scene, const TimelineScriptContext &context);

// Seeks one composition's timeline, or every timeline without an id.
QString seekTimelineScript(const std::optional<QString> &compositionID, double time);

// Sets one numeric property ("zoom", or "position.x" for a field of a part) of a scene
// object and renders that scene once; searches every scene without an id.
QString previewSceneObjectValueScript(const QString &objectKey, const QString &propertyPath, double value,
                                      const std::optional<QString> &compositionID);

} // namespace kinora::editing
