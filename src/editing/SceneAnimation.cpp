/*
 * Sends timeline scripts to the preview page and logs those that fail. applyAnimation,
 * seekTimeline and previewSceneObjectValue each build a script and pass it to evaluatePageScript,
 * which makes the page call and runs the completion callback. timelineScriptProvider takes another
 * path: it hands out a function that returns script text and evaluates nothing.
 */
#include "editing/SceneAnimation.h"

#include <QPointer>

namespace kinora::editing {

void evaluatePageScript(preview::PreviewEngine &engine, const QString &script, const QString &source,
                        JSLogSeverity severity, std::function<void()> done)
{
    // The answer may arrive after the engine is destroyed. The guard is null by then, so the log
    // entry is skipped, but `done` still runs.
    QPointer<preview::PreviewEngine> guard(&engine);
    engine.pageCalls().call(script, [guard, script, source, severity, done = std::move(done)](const preview::PageCallResult &result) {
        if (!result.ok && guard)
            guard->appendJSLog(severity, source, script, result.error);
        if (done)
            done();
    });
}

void applyAnimation(preview::PreviewEngine &engine, const VideoScene &scene, const TimelineScriptContext &context,
                    std::function<void()> done)
{
    const std::optional<QString> script = sceneTimelineScript(scene, context);
    // Without a script there is no page call to wait for, so `done` has to be called here or a
    // caller waiting on it would never continue.
    if (!script) {
        if (done)
            done();
        return;
    }
    evaluatePageScript(engine, *script, QStringLiteral("applyAnimation"), JSLogSeverity::error, std::move(done));
}

void seekTimeline(preview::PreviewEngine &engine, const std::optional<QString> &compositionID, double time,
                  std::function<void()> done)
{
    evaluatePageScript(engine, seekTimelineScript(compositionID, time), QStringLiteral("seekTimeline"),
             JSLogSeverity::debug, std::move(done));
}

void previewSceneObjectValue(preview::PreviewEngine &engine, const QString &objectKey, const QString &propertyPath,
                             double value, const std::optional<QString> &compositionID)
{
    evaluatePageScript(engine, previewSceneObjectValueScript(objectKey, propertyPath, value, compositionID),
             QStringLiteral("previewSceneObjectValue"), JSLogSeverity::error, {});
}

preview::SceneScriptProvider timelineScriptProvider(std::function<QString(const VideoScene &)> calloutFragment)
{
    // The returned function owns its copy of calloutFragment and so can outlive this call. A scene
    // without a timeline script yields an empty string.
    return [calloutFragment = std::move(calloutFragment)](const VideoScene &scene, int width, int height) {
        TimelineScriptContext context{OutputSize{width, height}, calloutFragment};
        return sceneTimelineScript(scene, context).value_or(QString());
    };
}

} // namespace kinora::editing
