#pragma once

#include "platform/Result.h"
#include "preview/EngineClock.h"
#include "preview/PageAssembly.h"
#include "model/InspectionTypes.h"
#include "model/SceneElement.h"
#include "model/Project.h"
#include "preview/PageCallLayer.h"
#include "preview/SchemeReply.h"
#include "preview/WebViewPort.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kinora::preview {

class AssetSchemeHandler;
class BundledLibsSchemeHandler;
class DeferredWebViewPort;
class SceneSchemeHandler;

// Why a project load ended without its page.
struct LoadError
{
    enum class Kind {
        superseded,                  // a newer load started while this one navigated
        webContentProcessTerminated, // the page's process ended while this one navigated
        navigationFailed,            // the navigation itself failed (message holds why)
        notReady,                    // the page loaded but did not report ready in time
    };
    Kind kind = Kind::navigationFailed;
    QString message;
};
using LoadResult = Status<LoadError>;
using LoadCompletion = std::function<void(const LoadResult &)>;

// A failed load in words, for console lines and messages.
QString describe(const LoadError &error);

// The live preview of one project window: the web view with the project page, the
// three URL schemes, the message channel from the page, the page-call log, loading with
// its readiness waits, and recovery when the page's process or GPU renderer is lost.
// Main thread only.
class PreviewEngine : public QObject, private WebViewPort::Listener
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isProjectLoaded READ isProjectLoaded NOTIFY isProjectLoadedChanged)
    Q_PROPERTY(bool needsManualReload READ needsManualReload NOTIFY needsManualReloadChanged)
    Q_PROPERTY(QString webGL2Refusal READ webGL2RefusalText NOTIFY webGL2RefusalChanged)
    Q_PROPERTY(bool lacksOpenGL READ lacksOpenGL NOTIFY lacksOpenGLChanged)

public:
    static constexpr qsizetype maxLogEntries = 200;

    // The engine on a real web view (the schemes must be registered already).
    explicit PreviewEngine(QObject *parent = nullptr);
    // The engine on another port and clock; tests use a fake of each.
    PreviewEngine(std::unique_ptr<WebViewPort> port, std::unique_ptr<EngineClock> clock, QObject *parent = nullptr);
    // The engine on a real web view made only when createView() is called: a window can be
    // shown and painted before the web engine sets its view and page up. Loads and page calls
    // made before then wait for the view and reach it in order.
    static std::unique_ptr<PreviewEngine> withDeferredView(QObject *parent = nullptr);
    ~PreviewEngine() override;

    // Makes the web view of an engine made withDeferredView; does nothing once there is one.
    // On a display without OpenGL it makes none (see lacksOpenGL).
    void createView();
    bool hasView() const;

    // ---- Observed state ----
    bool isLoading() const { return m_isLoading; }
    bool isProjectLoaded() const { return m_isProjectLoaded; }
    bool needsManualReload() const { return m_needsManualReload; }
    // Why the newest load ended without its page (not superseded, nor a lost page process,
    // which reloads on its own), until a load starts or that page becomes ready after all.
    const std::optional<LoadError> &loadFailure() const { return m_loadFailure; }
    // Why the web engine gives the page no WebGL 2, in its own words, once the page found
    // it cannot draw for that reason; nothing otherwise. Cleared by resetAutoReload.
    const std::optional<QString> &webGL2Refusal() const { return m_webGL2Refusal; }
    QString webGL2RefusalText() const { return m_webGL2Refusal.value_or(QString()); }
    // The display gives the application no OpenGL, so the engine has no view: nothing reaches a
    // page, nothing is drawn or exported, for as long as the engine lives.
    bool lacksOpenGL() const { return m_lacksOpenGL; }
    bool isEditingText() const { return m_isEditingText; }
    // While compositions are changed in place the page shows its bare background between the
    // old picture and the new one: the view's last picture is to be held over it from the
    // change's start until the picture of the seek that follows the change is on screen. Let go
    // early when the change fails or a load replaces the page. Until the view has shown a
    // project's picture, a load holds the picture the same way (the window's placeholder, as the
    // view has none yet) until the loaded page's first picture is on screen, or the load fails.
    bool holdsPicture() const { return m_pictureHold != PictureHold::none; }
    const std::optional<InspectedElement> &selectedElement() const { return m_selectedElement; }
    const QList<JSLogEntry> &jsLog() const { return m_jsLog; }

    // ---- Callbacks into the editor (each optional) ----
    std::function<void()> onTextEditBegan;
    std::function<void()> onTextEditComplete;
    std::function<void()> onSelectionChanged;
    std::function<void()> onDeselected;
    std::function<void()> onTextEditEnded;
    std::function<void(const InspectedElement &, double x, double y, bool duplicated)> onElementMoved;
    std::function<void()> onOverlayPressBegan;
    std::function<void()> onWebContentProcessTerminated;
    std::function<void()> onEngineFatal;

    // ---- Parts ----
    QWidget *webView() const { return m_port->widget(); }

    // The web view's context-menu hooks call these (each optional).
    std::function<void()> onContextDuplicate;
    std::function<void()> onContextDelete;
    std::function<void()> onContextReplace;
    std::function<bool()> canContextReplace;
    std::function<bool()> canContextDuplicate;
    AssetSchemeHandler &assetSchemeHandler() const { return *m_assetHandler; }
    BundledLibsSchemeHandler &libraryHandler() const { return *m_libraryHandler; }
    SceneSchemeHandler &sceneSchemeHandler() const { return *m_sceneHandler; }
    PageCallLayer &pageCalls() { return m_pageCalls; }

    // ---- Page calls ----
    // Each runs a script in the page and answers its value as that type, or nothing
    // when it failed (which is logged with the label and severity) or had another type.
    void evaluateBool(const QString &script, const QString &source, JSLogSeverity severity,
                      std::function<void(std::optional<bool>)> done);
    void evaluateDictionary(const QString &script, const QString &source, JSLogSeverity severity,
                            std::function<void(std::optional<QVariantMap>)> done);
    void evaluateNumber(const QString &script, const QString &source, JSLogSeverity severity,
                        std::function<void(std::optional<double>)> done);
    // Awaits the promise a script yields; a failure or time-out is logged likewise.
    void evaluateAwaited(const QString &script, const QString &source, JSLogSeverity severity,
                         std::chrono::milliseconds timeout, std::function<void(std::optional<QVariant>)> done);

    // Writes one entry of the page-call log (the first 120 characters of the script),
    // dropping the oldest beyond 200.
    void appendJSLog(JSLogSeverity severity, const QString &source, const QString &script, const QString &error);

    // ---- Loading ----
    // Loads an assembled page: writes it to the private page file and opens that, or
    // serves it through "plinkwave-project://project" when it cannot be written; then
    // waits for the page's readiness flags. `done` gets the outcome: a page that does not
    // load or become ready in time is a failed load (notReady), and so is one whose process
    // ends, or that a newer load replaces, before it is ready. A page that was not ready in
    // time is still watched: once it says it is ready, the project counts as loaded after all.
    void loadPage(const QString &html, LoadCompletion done);
    // After a load failed only because its page was not ready in time: `then` gets true once
    // that page says it is ready (the project then counts as loaded), false once it never can
    // (a newer load started, its process ended). Without such a page, `then` gets at once
    // whether the project is loaded.
    void whenLateReady(std::function<void(bool ready)> then);

    // Has the page process start, and fetch and compile the page modules, before the first
    // project arrives (while the window is built and the document's media prepared): opens the
    // warm-up page (warmUpPageHTML) from the private folder, as "warm-up.html". The first load
    // then finds the process running and the modules compiled. Changes no load state and ends
    // no load; does nothing once a load has started.
    void warmUp();

    // As loadPage, with the page built by `assemble` once no mouse button is held and
    // the load has started (project loading passes page assembly here).
    void loadAssembled(std::function<QString()> assemble, LoadCompletion done);

    // Loads the project page of the scenes at the output size; the only way a project
    // reaches the preview. Scenes that get a composition id store it.
    void loadProject(QList<ScenePtr> scenes, int width, int height, bool transparent, LoadCompletion done);
    // Brings the project page to the scenes. While the page is healthy (a project page
    // loaded, no load running, not lost, no text being edited) and only its compositions
    // differ, it is changed in place: compositions that are new, or whose configuration or
    // length changed, are built again with the page's own steps, the others are kept, moved
    // into the new order, or removed. Anything else (another size or transparency, an unhealthy
    // page) and any failure of the change in place loads the whole page as loadProject does.
    // `done` as for loadProject; a change in place that a newer load overtook is superseded.
    void updateProject(QList<ScenePtr> scenes, int width, int height, bool transparent, LoadCompletion done);
    // The next updateProject loads the whole page (e.g. the assets behind its names changed).
    void forgetLoadedPage() { m_loadedPage.reset(); }
    // Page calls may have changed the composition `id` since it was built (an element
    // restyled in place): the next updateProject builds it again from its scene, also when
    // the scene holds again what the composition was built from.
    void rebuildCompositionOnNextUpdate(const QString &id) { m_changedInPlace.insert(id); }
    // Where the project page loaded (or last changed in place) ends, in project time: past it
    // the page shows nothing. None while no such page is known.
    std::optional<double> loadedPageEnd() const;
    // Where project pages get each scene's timeline script from (none by default).
    void setSceneScriptProvider(SceneScriptProvider provider) { m_sceneScripts = std::move(provider); }

    // The project left the page (its last scene was removed): no project counts as loaded.
    void markProjectUnloaded() { setProjectLoaded(false); }

    // Ends the navigation of the pending load: with an error the load fails; without, it
    // goes on to its readiness waits. Does nothing when no load is navigating.
    void finishLoad(const std::optional<LoadError> &error);

    // Runs `proceed` once no mouse button is held; the default runs it at once. The window
    // installs waitUntilMouseIdle (MouseIdleWait.h).
    void setMouseIdleWait(std::function<void(std::function<void()>)> wait) { m_mouseIdleWait = std::move(wait); }

    // The folder of this engine's page file (made on first use, private to the user);
    // empty when it cannot be made. `setPreviewTempBase` moves it (before first use).
    QString previewTempDir();
    void setPreviewTempBase(const QString &base) { m_tempBase = base; }
    std::optional<QString> writeTempHTML(const QString &text, const QString &fileName);

    // ---- Page commands and live styling (PreviewEngineCommands.cpp) ----
    // Each runs its page call and then `done` (when given); a failure is logged, never
    // reported to the caller.
    void seekProject(double globalTime, std::function<void()> done = {});
    void deselectElement(std::function<void()> done = {});
    void selectBySelector(const QString &selector, const std::optional<QString> &compositionID,
                          std::function<void()> done = {});
    void restyleElement(const SceneElement &element, std::function<void()> done = {});

    // The live-style channel: one script in the page at a time; a script stored while one
    // is in flight replaces any stored earlier, so only the newest is sent next. A new
    // page load empties the channel.
    const std::optional<QString> &pendingPreviewJS() const { return m_pendingPreviewJS; }
    bool previewJSInFlight() const { return m_previewJSInFlight; }
    void setPendingPreviewJS(std::optional<QString> script);
    void drainPendingPreviewJS();

    // ---- Recovery ----
    void handleEngineFatal(const QString &detail);
    // The page cannot draw because the engine gives it no WebGL 2: no reload would help, so
    // none is made; the user is asked to reload, told why.
    void handleWebGL2Refused(const QString &reason);
    // The view cannot be made: the display offers no OpenGL. Said once; no reload follows.
    void handleOpenGLMissing();
    bool shouldAutoReload();
    void resetAutoReload();
    qint64 terminationReloadCount() const { return m_terminationReloadCount; }

    // Console output of the engine; printed to standard output unless replaced.
    void setPrinter(LinePrinter printer) { m_print = std::move(printer); }

signals:
    void isLoadingChanged(bool value);
    void isProjectLoadedChanged(bool value);
    void needsManualReloadChanged(bool value);
    void loadFailureChanged();
    void webGL2RefusalChanged();
    void lacksOpenGLChanged();
    void selectedElementChanged();
    void jsLogChanged();
    // The page's drag snapped into alignment; a view may give feedback.
    void snapEngaged();
    void pendingPreviewJSChanged();
    void previewJSInFlightChanged(bool value);
    void holdsPictureChanged(bool value);
    // The web view of an engine made withDeferredView exists now (webView() answers it).
    void webViewCreated();

private:
    // WebViewPort::Listener
    void navigationFinished(quint64 navigationId) override;
    void navigationFailed(quint64 navigationId, const QString &error) override;
    void renderProcessTerminated() override;
    void pageMessage(const QJsonValue &body) override;
    void pageCallAnswered(const QString &requestId, const QJsonValue &envelope) override;

    struct Parts
    {
        std::unique_ptr<EngineClock> clock;
        std::unique_ptr<BundledLibsSchemeHandler> library;
        std::unique_ptr<SceneSchemeHandler> scene;
        std::unique_ptr<AssetSchemeHandler> asset;
        std::unique_ptr<WebViewPort> port;
        DeferredWebViewPort *deferred = nullptr; // the port, when its view is made later
    };
    enum class ViewCreation { immediate, deferred };
    static Parts realParts(ViewCreation creation);
    static Parts partsWith(std::unique_ptr<WebViewPort> port, std::unique_ptr<EngineClock> clock);
    PreviewEngine(Parts parts, QObject *parent);

    void setUp();
    QList<UserScript> userScripts() const;
    void startLoad(const std::function<QString()> &assemble, LoadCompletion done);
    void boundNavigation(qint64 generation);
    void loadProjectPage(ProjectPage page, LoadCompletion done);
    void startUpdate(const QList<ScenePtr> &scenes, int width, int height, bool transparent, LoadCompletion done);
    bool canReplaceCompositions() const;
    void navigationEnded(quint64 navigationId, const std::optional<LoadError> &error);
    // Ends the pending load in whatever phase it is: loaded, or failed with `error`.
    void endLoad(const std::optional<LoadError> &error);
    bool awaitsReadiness(qint64 generation) const;
    void waitForReadiness(qint64 generation);
    struct ReadinessWait;
    void pollReadiness(const ReadinessWait &wait, std::chrono::milliseconds deadline, double progress,
                       qint64 generation, std::function<void()> then);
    void watchLateReadiness(qint64 generation);
    void endLateReadiness(bool ready);
    void handlePageEvent(const QString &type, const QJsonObject &body);
    void evaluateTyped(const QString &script, const QString &source, JSLogSeverity severity,
                       std::function<void(const PageCallResult &)> done);

    void setLoading(bool value);
    void setProjectLoaded(bool value);
    void setNeedsManualReload(bool value);
    void setLoadFailure(std::optional<LoadError> failure);
    void setSelectedElement(std::optional<InspectedElement> element);
    void setPreviewJSInFlight(bool value);
    void resetLiveStyleChannel();
    enum class PictureHold { none, replacing, awaitingSeek, awaitingPicture };
    void setPictureHold(PictureHold hold);
    void releasePictureOnceShown();

    std::unique_ptr<EngineClock> m_clock;
    std::unique_ptr<BundledLibsSchemeHandler> m_libraryHandler;
    std::unique_ptr<SceneSchemeHandler> m_sceneHandler;
    std::unique_ptr<AssetSchemeHandler> m_assetHandler;
    std::unique_ptr<WebViewPort> m_port;
    DeferredWebViewPort *m_deferredPort = nullptr; // m_port, while its view may be missing
    PageCallLayer m_pageCalls;
    LinePrinter m_print;
    std::function<void(std::function<void()>)> m_mouseIdleWait;

    bool m_isLoading = false;
    bool m_isProjectLoaded = false;
    bool m_needsManualReload = false;
    std::optional<LoadError> m_loadFailure;
    std::optional<QString> m_webGL2Refusal;
    bool m_lacksOpenGL = false;
    bool m_isEditingText = false;
    std::optional<InspectedElement> m_selectedElement;
    QList<JSLogEntry> m_jsLog;

    // The newest load until it ends; at most one at a time.
    struct PendingLoad
    {
        enum class Phase { navigating, readiness };
        qint64 generation = 0;
        LoadCompletion done;
        Phase phase = Phase::navigating;
    };
    std::optional<PendingLoad> m_pendingLoad;
    std::optional<quint64> m_currentNavigationId;
    qint64 m_loadGeneration = 0;
    // The page of a load that ran out of time while it navigated or waited for readiness, still
    // watched.
    struct LateReadiness
    {
        qint64 generation = 0;
        quint64 navigation = 0; // the navigation still under way when its time ran out
        std::vector<std::function<void(bool)>> waiters;
    };
    std::optional<LateReadiness> m_lateReadiness;

    qint64 m_terminationReloadCount = 0;
    std::optional<std::chrono::milliseconds> m_lastTerminationAt;

    std::optional<QString> m_pendingPreviewJS;
    bool m_previewJSInFlight = false;
    quint64 m_liveStylePage = 0; // bumped by every load; answers from an older page are dropped

    QString m_tempBase;
    QString m_previewTempDir;
    SceneScriptProvider m_sceneScripts;
    // What the page shows when it is a project page (its text left out); none otherwise.
    std::optional<ProjectPage> m_loadedPage;
    QSet<QString> m_changedInPlace; // compositions the next update builds again
    bool m_replacingCompositions = false;
    PictureHold m_pictureHold = PictureHold::none;
    bool m_pictureShown = false; // a project's picture has been on screen
};

} // namespace kinora::preview
