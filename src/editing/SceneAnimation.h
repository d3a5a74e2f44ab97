#pragma once

#include "editing/TimelineScript.h"
#include "preview/PageAssembly.h"
#include "preview/PreviewEngine.h"

#include <functional>

// The page side of scene animation: the timeline scripts evaluated in the preview, with
// failures written to the engine's page-call log under the operation's name. None of these
// reports an error to its caller.
namespace kinora::editing {

// Runs a script in the page; a failure goes to the page-call log under `source`. `done`
// (optional) runs once the page has answered either way.
void evaluatePageScript(preview::PreviewEngine &engine, const QString &script, const QString &source,
                        JSLogSeverity severity, std::function<void()> done = {});

// Rebuilds the scene's timeline in the page; `done` runs once the page has evaluated the
// script (at once when the scene has no composition id).
void applyAnimation(preview::PreviewEngine &engine, const VideoScene &scene, const TimelineScriptContext &context,
                    std::function<void()> done = {});

// Seeks one composition's timeline, or all of them.
void seekTimeline(preview::PreviewEngine &engine, const std::optional<QString> &compositionID, double time,
                  std::function<void()> done = {});

// Sets one property of a scene object live and renders; the model is not touched.
void previewSceneObjectValue(preview::PreviewEngine &engine, const QString &objectKey, const QString &propertyPath,
                             double value, const std::optional<QString> &compositionID);

// Page assembly's source of timeline scripts: each scene's script at the output size, with
// callouts from `calloutFragment` when given.
preview::SceneScriptProvider timelineScriptProvider(std::function<QString(const VideoScene &)> calloutFragment = {});

} // namespace kinora::editing
