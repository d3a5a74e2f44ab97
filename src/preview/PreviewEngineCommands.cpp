// Page commands of the engine: seeking, selecting, restyling, and the live-style channel.
#include "preview/PreviewEngine.h"

#include "preview/PageCommands.h"

namespace kinora::preview {

using namespace std::chrono_literals;

namespace {

// A restyle may wait for a logo's image to decode.
constexpr auto kRestyleTimeout = 10s;

void finish(const std::function<void()> &done)
{
    if (done)
        done();
}

} // namespace

void PreviewEngine::seekProject(double globalTime, std::function<void()> done)
{
    const QString script = seekProjectScript(globalTime);
    m_pageCalls.call(script, [this, script, done = std::move(done)](const PageCallResult &result) {
        if (!result.ok)
            appendJSLog(JSLogSeverity::debug, QStringLiteral("seekProject"), script, result.error);
        // A seek made while a load runs draws on the page being replaced.
        if (m_pictureHold == PictureHold::awaitingSeek && !m_pendingLoad)
            releasePictureOnceShown();
        finish(done);
    });
}

void PreviewEngine::releasePictureOnceShown()
{
    setPictureHold(PictureHold::awaitingPicture);
    const qint64 generation = m_loadGeneration;
    // Long enough for a first draw of a scene on a loaded machine; a page that takes longer is
    // shown as it is.
    constexpr auto timeout = 20s;
    evaluateAwaited(QStringLiteral("window.__pwShownPictureOut()"), QStringLiteral("shownPictureOut"),
                    JSLogSeverity::debug, timeout, [this, generation](const std::optional<QVariant> &) {
                        if (m_loadGeneration == generation && m_pictureHold == PictureHold::awaitingPicture) {
                            m_pictureShown = true;
                            setPictureHold(PictureHold::none);
                        }
                    });
}

void PreviewEngine::deselectElement(std::function<void()> done)
{
    setSelectedElement(std::nullopt);
    const QString script = deselectElementScript();
    m_pageCalls.call(script, [this, script, done = std::move(done)](const PageCallResult &result) {
        if (!result.ok)
            appendJSLog(JSLogSeverity::debug, QStringLiteral("deselectElement"), script, result.error);
        finish(done);
    });
}

void PreviewEngine::selectBySelector(const QString &selector, const std::optional<QString> &compositionID,
                                     std::function<void()> done)
{
    evaluateDictionary(selectBySelectorScript(selector, compositionID), QStringLiteral("selectBySelector"),
                       JSLogSeverity::warning, [this, done = std::move(done)](std::optional<QVariantMap> description) {
                           if (description)
                               setSelectedElement(InspectedElement::fromDescription(*description));
                           finish(done);
                       });
}

void PreviewEngine::restyleElement(const SceneElement &element, std::function<void()> done)
{
    const std::optional<QString> json = elementSpecJson(element);
    if (!json) {
        finish(done);
        return;
    }
    const QString logText = restyleElementLogText(*json);
    m_pageCalls.callAsync(restyleElementScript(*json), kRestyleTimeout,
                          [this, logText, done = std::move(done)](const PageCallResult &result) {
                              if (!result.ok)
                                  appendJSLog(JSLogSeverity::error, QStringLiteral("restyleElement"), logText, result.error);
                              finish(done);
                          });
}

void PreviewEngine::setPendingPreviewJS(std::optional<QString> script)
{
    if (m_pendingPreviewJS == script)
        return;
    m_pendingPreviewJS = std::move(script);
    emit pendingPreviewJSChanged();
}

void PreviewEngine::setPreviewJSInFlight(bool value)
{
    if (m_previewJSInFlight == value)
        return;
    m_previewJSInFlight = value;
    emit previewJSInFlightChanged(value);
}

void PreviewEngine::drainPendingPreviewJS()
{
    if (m_previewJSInFlight || !m_pendingPreviewJS)
        return;
    const QString script = *m_pendingPreviewJS;
    setPendingPreviewJS(std::nullopt);
    setPreviewJSInFlight(true);
    const quint64 page = m_liveStylePage;
    // Queued, so the drain returns before the page is asked (the caller may store more).
    QMetaObject::invokeMethod(
        this,
        [this, script, page] {
            if (page != m_liveStylePage)
                return;
            m_pageCalls.call(script, [this, script, page](const PageCallResult &result) {
                if (!result.ok)
                    appendJSLog(JSLogSeverity::debug, QStringLiteral("previewElementStyle"), script, result.error);
                // An answer from a page that has been replaced since belongs to nobody:
                // the load emptied the channel already.
                if (page != m_liveStylePage)
                    return;
                setPreviewJSInFlight(false);
                drainPendingPreviewJS();
            });
        },
        Qt::QueuedConnection);
}

void PreviewEngine::resetLiveStyleChannel()
{
    ++m_liveStylePage;
    setPendingPreviewJS(std::nullopt);
    setPreviewJSInFlight(false);
}

} // namespace kinora::preview
