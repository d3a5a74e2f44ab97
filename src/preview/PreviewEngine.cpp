/*
 * Drives the web page that shows the preview: it puts together the view port, its scheme handlers
 * and the clock, injects the page's scripts, sends script calls and turns what the page reports
 * into state, signals and editor callbacks. Calls go out through m_pageCalls and their answers
 * come back by pageCallAnswered(); other page messages enter at pageMessage(), which prints
 * console lines at once and queues events for handlePageEvent(). Navigation outcomes are queued
 * too, so that those of a replaced load can be dropped. A lost page process and a lost renderer
 * draw on one budget of automatic reloads, and once it is spent a manual reload is asked for.
 */
#include "preview/PreviewEngine.h"

#include "platform/AppPaths.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/BundledLibsSchemeHandler.h"
#include "preview/DeferredWebViewPort.h"
#include "preview/GLComposition.h"
#include "preview/PageAnswers.h"
#include "preview/PageMessages.h"
#include "preview/PageModules.h"
#include "preview/QtWebViewPort.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace kinora::preview {

namespace {

// Forwards the page's console.log/warn/error to the channel, then to the page's own console.
const char kConsoleBridge[] = R"JS((function () {
  var saved = { log: console.log, warn: console.warn, error: console.error };
  function send(level, args) {
    try {
      window.webkit.messageHandlers.plinkwave.postMessage({
        level: level, message: Array.prototype.join.call(args, ' ') });
    } catch (e) {}
  }
  ['log', 'warn', 'error'].forEach(function (level) {
    console[level] = function () {
      send(level, arguments);
      return saved[level].apply(this, arguments);
    };
  });
})();
)JS";

// This web engine's fetch() refuses custom schemes; the page's loaders (three.js's file
// loader, the frame-time and cursor files) fetch assets, so for our schemes fetch goes
// through XMLHttpRequest, which serves them. Our scheme handlers fail a request only when
// they have no file for its name, and the request then ends without a status; fetch answers
// it as the 404 it stands for, so loaders report a missing file as such.
const char kSchemeFetch[] = R"JS((function () {
  var nativeFetch = window.fetch;
  if (typeof nativeFetch !== 'function') return;
  var ours = /^plinkwave-(asset|lib|project):/i;
  function headersOf(xhr) {
    var headers = new Headers();
    xhr.getAllResponseHeaders().trim().split(/[\r\n]+/).forEach(function (line) {
      var at = line.indexOf(':');
      if (at > 0) {
        try { headers.append(line.slice(0, at).trim(), line.slice(at + 1).trim()); } catch (e) {}
      }
    });
    return headers;
  }
  window.fetch = function (input, init) {
    var url = (typeof Request !== 'undefined' && input instanceof Request) ? input.url : String(input);
    if (!ours.test(url)) return nativeFetch.apply(this, arguments);
    var signal = (init && init.signal) || (input && input.signal);
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', url);
      xhr.responseType = 'arraybuffer';
      xhr.onload = function () {
        resolve(new Response(xhr.response, { status: xhr.status || 200, headers: headersOf(xhr) }));
      };
      xhr.onerror = function () {
        resolve(new Response(null, { status: 404, statusText: 'Not Found' }));
      };
      xhr.onabort = function () { reject(new DOMException('The operation was aborted.', 'AbortError')); };
      if (signal) {
        if (signal.aborted) { xhr.abort(); return; }
        signal.addEventListener('abort', function () { xhr.abort(); });
      }
      xhr.send();
    });
  };
})();
)JS";

// Gives none when the library table has no entry for the name, the entry has no installed path,
// the file does not open or its bytes are not valid UTF-8. userScripts() then leaves that script
// out and still injects the others.
std::optional<QString> libraryText(const QString &fileName)
{
    const LibraryEntry *entry = findLibrary(fileName);
    if (!entry || entry->installedPath.isEmpty())
        return std::nullopt;
    QFile file(kinora::paths::pageLibrariesDir() + QLatin1Char('/') + entry->installedPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is turned into a QString, so the type must be
    // spelled out here and hasError() asked only afterwards. Being stateless, it also counts a
    // character cut off at the end of the file as an error.
    QString text = decode(file.readAll());
    if (decode.hasError())
        return std::nullopt;
    return text;
}

// Cuts at the edge of a character as a reader sees it, so a surrogate pair or a letter with its
// combining accent is never split. For "abc" and a count of 2 the boundaries found are 1 and 2,
// which gives "ab"; with a count of 5 the finder reaches 3, then answers -1, and the whole text is
// returned.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Set-up

PreviewEngine::Parts PreviewEngine::realParts(ViewCreation creation)
{
    Parts parts;
    parts.clock = std::make_unique<SystemEngineClock>();
    parts.library = std::make_unique<BundledLibsSchemeHandler>();
    parts.scene = std::make_unique<SceneSchemeHandler>();
    parts.asset = std::make_unique<AssetSchemeHandler>();
    // These are plain pointers to handlers that Parts owns. Moving the unique_ptrs into the engine
    // later leaves the handlers at the same addresses, so the pointers stay good as long as the
    // handlers outlive the port.
    const QtWebViewPort::SchemeHandlers handlers{parts.library.get(), parts.scene.get(), parts.asset.get()};
    // A port made at once leaves parts.deferred alone; hasView() reads a null deferred port as a
    // view that is there from the start.
    if (creation == ViewCreation::immediate) {
        parts.port = std::make_unique<QtWebViewPort>(handlers);
        return parts;
    }
    // The factory copies the handler pointers, because it runs only when createView() asks for the
    // view, long after this function has returned.
    auto deferred = std::make_unique<DeferredWebViewPort>([handlers] { return std::make_unique<QtWebViewPort>(handlers); });
    // Taken before the move: parts.port becomes the owner, and this second pointer to the same
    // object is kept only to reach create() and isCreated().
    parts.deferred = deferred.get();
    parts.port = std::move(deferred);
    return parts;
}

// The port comes from the caller ready made, so unlike in realParts() the handlers built here are
// not passed to it; the engine still owns a full set.
PreviewEngine::Parts PreviewEngine::partsWith(std::unique_ptr<WebViewPort> port, std::unique_ptr<EngineClock> clock)
{
    Parts parts;
    parts.clock = std::move(clock);
    parts.library = std::make_unique<BundledLibsSchemeHandler>();
    parts.scene = std::make_unique<SceneSchemeHandler>();
    parts.asset = std::make_unique<AssetSchemeHandler>();
    parts.port = std::move(port);
    return parts;
}

PreviewEngine::PreviewEngine(QObject *parent) : PreviewEngine(realParts(ViewCreation::immediate), parent) {}

std::unique_ptr<PreviewEngine> PreviewEngine::withDeferredView(QObject *parent)
{
    return std::unique_ptr<PreviewEngine>(new PreviewEngine(realParts(ViewCreation::deferred), parent));
}

PreviewEngine::PreviewEngine(std::unique_ptr<WebViewPort> port, std::unique_ptr<EngineClock> clock, QObject *parent)
    : PreviewEngine(partsWith(std::move(port), std::move(clock)), parent)
{
}

// The constructors all end here. m_pageCalls is given the objects behind m_port and m_clock, so
// both members must be declared before it in the class, since members are built in the order of
// their declaration. Until another wait is put in its place, m_mouseIdleWait proceeds at once.
PreviewEngine::PreviewEngine(Parts parts, QObject *parent)
    : QObject(parent),
      m_clock(std::move(parts.clock)),
      m_libraryHandler(std::move(parts.library)),
      m_sceneHandler(std::move(parts.scene)),
      m_assetHandler(std::move(parts.asset)),
      m_port(std::move(parts.port)),
      m_deferredPort(parts.deferred),
      m_pageCalls(*m_port, *m_clock, this),
      m_print(printToStdout),
      m_mouseIdleWait([](std::function<void()> proceed) { proceed(); })
{
    setUp();
}

PreviewEngine::~PreviewEngine()
{
    // The view goes first, while everything its late answers could reach still exists;
    // nothing it reports from here on reaches the engine.
    m_port->setListener(nullptr);
    m_pageCalls.detach();
    // Points into the object m_port owns, so it is cleared before that object is destroyed.
    m_deferredPort = nullptr;
    m_port.reset();
    // An empty path would make QDir stand for the current directory, and removeRecursively() would
    // then delete that.
    if (!m_previewTempDir.isEmpty())
        QDir(m_previewTempDir).removeRecursively();
}

void PreviewEngine::createView()
{
    // Makes a second call harmless, and stops further tries once OpenGL was found missing. Past
    // this line m_deferredPort cannot be null, because hasView() answers true when it is; create()
    // below relies on that.
    if (hasView() || m_lacksOpenGL)
        return;
    // Qt ends the process when it draws a window holding the view without OpenGL.
    if (!displayOffersOpenGL()) {
        handleOpenGLMissing();
        return;
    }
    m_deferredPort->create();
    // A load asked for before the view existed starts navigating only now.
    if (m_pendingLoad && m_pendingLoad->phase == PendingLoad::Phase::navigating)
        boundNavigation(m_pendingLoad->generation);
    // Comes last, so that a slot finds hasView() true and the waiting load already under its time
    // limit.
    emit webViewCreated();
}

bool PreviewEngine::hasView() const
{
    return !m_deferredPort || m_deferredPort->isCreated();
}

// The order of the list matters: the line added to SplitText looks for window.gsap, so GSAP has to
// come first, and the picking layer builds on the runtime. Whatever cannot be read is left out
// without a message.
QList<UserScript> PreviewEngine::userScripts() const
{
    QList<UserScript> scripts;
    if (const auto gsap = libraryText(QStringLiteral("gsap.min.js")))
        scripts << UserScript{QStringLiteral("gsap"), *gsap, UserScript::When::documentCreation};
    if (const auto split = libraryText(QStringLiteral("SplitText.min.js"))) {
        // The registration starts on a new line so that a line comment ending the library's text
        // cannot swallow it. It checks for both globals because GSAP may have been left out of the
        // list.
        scripts << UserScript{QStringLiteral("splittext"),
                              *split + QStringLiteral("\nif (window.gsap && window.SplitText) { gsap.registerPlugin(SplitText); }"),
                              UserScript::When::documentCreation};
    }
    // Injected at document creation, so that the lines logged by the page's own scripts already
    // pass through the bridge to pageMessage().
    scripts << UserScript{QStringLiteral("console-bridge"), QString::fromUtf8(kConsoleBridge),
                          UserScript::When::documentCreation};
    scripts << UserScript{QStringLiteral("scheme-fetch"), QString::fromUtf8(kSchemeFetch),
                          UserScript::When::documentCreation};
    // Runs at document ready, after the scripts above. If its text is missing or not valid UTF-8
    // the page gets no runtime, while the picking layer below is still added.
    if (const auto runtime = pageModuleData(PageModule::runtime)) {
        auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decode(*runtime);
        if (!decode.hasError())
            scripts << UserScript{QStringLiteral("plinkwave-runtime"), text, UserScript::When::documentReady};
    }
    // The picking layer follows the runtime's seek and capture mode, so it comes right after it.
    if (QFile picking(QStringLiteral(":/kinora/page/plinkwave-picking.js")); picking.open(QIODevice::ReadOnly)) {
        scripts << UserScript{QStringLiteral("plinkwave-picking"), QString::fromUtf8(picking.readAll()),
                              UserScript::When::documentReady};
    }
    return scripts;
}

void PreviewEngine::setUp()
{
    m_port->setListener(this);
    m_port->setUserScripts(userScripts());

    // The view's context menu reaches the editor's callbacks; a hook that outlives the
    // engine, or finds no callback, does nothing, and a check then answers false.
    QPointer<PreviewEngine> self(this);
    // Holds a pointer to the member, not a copy of the callback, so the callback is looked up when
    // the menu entry is used. One that the editor sets or replaces after set-up is therefore
    // honoured.
    const auto forward = [self](std::function<void()> PreviewEngine::*callback) {
        return [self, callback] {
            if (self && self->*callback)
                (self->*callback)();
        };
    };
    const auto ask = [self](std::function<bool()> PreviewEngine::*check) {
        return [self, check] { return self && self->*check && (self->*check)(); };
    };
    ContextMenuServices hooks;
    hooks.duplicate = forward(&PreviewEngine::onContextDuplicate);
    hooks.remove = forward(&PreviewEngine::onContextDelete);
    hooks.replace = forward(&PreviewEngine::onContextReplace);
    hooks.canDuplicate = ask(&PreviewEngine::canContextDuplicate);
    hooks.canReplace = ask(&PreviewEngine::canContextReplace);
    // Goes straight to m_pageCalls with an empty handler, so a failure leaves no entry in the log;
    // the test in the script makes it do nothing on a page without that function.
    hooks.menuClosed = [self] {
        // The page's hover box may still sit where the menu was asked for.
        if (self)
            self->m_pageCalls.call(QStringLiteral("window.__clearHighlight && window.__clearHighlight()"),
                                   [](const PageCallResult &) {});
    };
    m_port->setContextMenuServices(std::move(hooks));
}

// ---------------------------------------------------------------------------------------
// Observed state

void PreviewEngine::setLoading(bool value)
{
    // Slots hear of real changes only, and since the value is stored before the signal they can
    // read it back from the engine. The setters below keep to the same order.
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

void PreviewEngine::setPictureHold(PictureHold hold)
{
    // The signal is about the yes or no of holdsPicture(), not about the kind of hold. Going from
    // one kind that holds the picture to another stores the new kind and signals nothing.
    const bool held = holdsPicture();
    m_pictureHold = hold;
    if (held != holdsPicture())
        emit holdsPictureChanged(holdsPicture());
}

void PreviewEngine::setProjectLoaded(bool value)
{
    if (m_isProjectLoaded == value)
        return;
    m_isProjectLoaded = value;
    emit isProjectLoadedChanged(value);
}

void PreviewEngine::setNeedsManualReload(bool value)
{
    if (m_needsManualReload == value)
        return;
    m_needsManualReload = value;
    emit needsManualReloadChanged(value);
}

void PreviewEngine::setLoadFailure(std::optional<LoadError> failure)
{
    // Only none after none is silent. A failure that follows a failure is announced even when both
    // are equal, so a second failed load is noticed too.
    if (!failure && !m_loadFailure)
        return;
    m_loadFailure = std::move(failure);
    emit loadFailureChanged();
}

void PreviewEngine::setSelectedElement(std::optional<InspectedElement> element)
{
    if (m_selectedElement == element)
        return;
    m_selectedElement = std::move(element);
    emit selectedElementChanged();
}

// ---------------------------------------------------------------------------------------
// Page calls and their log

void PreviewEngine::evaluateTyped(const QString &script, const QString &source, JSLogSeverity severity,
                                  std::function<void(const PageCallResult &)> done)
{
    // The log entry is written before the caller hears of the failure, so `done` can already find
    // it there. `done` is called unchecked and must hold a function; the typed variants below pass
    // theirs on the same way.
    m_pageCalls.call(script, [this, script, source, severity, done = std::move(done)](const PageCallResult &result) {
        if (!result.ok)
            appendJSLog(severity, source, script, result.error);
        done(result);
    });
}

void PreviewEngine::evaluateBool(const QString &script, const QString &source, JSLogSeverity severity,
                                 std::function<void(std::optional<bool>)> done)
{
    // None stands for two cases: the call failed, which is logged, or the page answered with
    // something other than a boolean, which is not. Nothing is converted, so an answer of 1 or
    // "true" gives none, not true.
    evaluateTyped(script, source, severity, [done = std::move(done)](const PageCallResult &result) {
        if (result.ok && result.value.metaType().id() == QMetaType::Bool)
            done(result.value.toBool());
        else
            done(std::nullopt);
    });
}

void PreviewEngine::evaluateDictionary(const QString &script, const QString &source, JSLogSeverity severity,
                                       std::function<void(std::optional<QVariantMap>)> done)
{
    // An answer that is not an object, such as null or a list, gives none without a log entry.
    evaluateTyped(script, source, severity, [done = std::move(done)](const PageCallResult &result) {
        if (result.ok && result.value.metaType().id() == QMetaType::QVariantMap)
            done(result.value.toMap());
        else
            done(std::nullopt);
    });
}

void PreviewEngine::evaluateNumber(const QString &script, const QString &source, JSLogSeverity severity,
                                   std::function<void(std::optional<double>)> done)
{
    evaluateTyped(script, source, severity, [done = std::move(done)](const PageCallResult &result) {
        if (result.ok && isNumber(result.value))
            done(result.value.toDouble());
        else
            done(std::nullopt);
    });
}

void PreviewEngine::evaluateAwaited(const QString &script, const QString &source, JSLogSeverity severity,
                                    std::chrono::milliseconds timeout, std::function<void(std::optional<QVariant>)> done)
{
    // For scripts whose result takes time: the call is bounded by `timeout`, and the value is
    // handed on whatever its type. None therefore means that the call failed, while an empty
    // answer from the page still arrives as a QVariant.
    m_pageCalls.callAsync(script, timeout,
                          [this, script, source, severity, done = std::move(done)](const PageCallResult &result) {
                              if (!result.ok) {
                                  appendJSLog(severity, source, script, result.error);
                                  done(std::nullopt);
                                  return;
                              }
                              done(result.value);
                          });
}

void PreviewEngine::appendJSLog(JSLogSeverity severity, const QString &source, const QString &script,
                                const QString &error)
{
    JSLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = QDateTime::currentDateTimeUtc();
    entry.severity = severity;
    entry.source = source;
    // Whole scripts can be very long, so an entry keeps the first 120 characters only.
    entry.jsSnippet = firstGraphemes(script, 120);
    entry.errorMessage = error;
    m_jsLog.append(std::move(entry));
    // Drops the oldest entries from the front. As entries are added one at a time, a full log has
    // one too many here and loses exactly one.
    if (m_jsLog.size() > maxLogEntries)
        m_jsLog.erase(m_jsLog.begin(), m_jsLog.begin() + (m_jsLog.size() - maxLogEntries));
    emit jsLogChanged();
}

// ---------------------------------------------------------------------------------------
// The message channel

void PreviewEngine::pageMessage(const QJsonValue &body)
{
    // A message that is neither an event nor a console line is ignored. The engine is the context
    // of the queued call, so events still waiting when it is destroyed are never run.
    const PageMessage message = classifyPageMessage(body);
    if (const auto *event = std::get_if<PageEvent>(&message)) {
        // Events are carried out one by one after the channel's call returns, in the
        // order posted; console lines are printed at once.
        QMetaObject::invokeMethod(
            this, [this, type = event->type, payload = event->body] { handlePageEvent(type, payload); },
            Qt::QueuedConnection);
    } else if (const auto *line = std::get_if<ConsoleLine>(&message)) {
        m_print(consoleLineText(*line));
    }
}

void PreviewEngine::pageCallAnswered(const QString &requestId, const QJsonValue &envelope)
{
    m_pageCalls.answer(requestId, envelope);
}

// Runs one event from the queue. Stored state is brought up to date before the matching callback,
// so the callback can read the new selection or editing flag from the engine. Unknown types do
// nothing, and an unset callback is skipped.
void PreviewEngine::handlePageEvent(const QString &type, const QJsonObject &body)
{
    const QJsonValue elementValue = body.value(QLatin1String("element"));
    const bool hasElement = elementValue.isObject();
    const auto call = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };

    if (type == QLatin1String("elementSelected")) {
        if (!hasElement)
            return;
        setSelectedElement(InspectedElement::fromDescription(elementValue.toObject()));
        call(onSelectionChanged);
    } else if (type == QLatin1String("elementDeselected")) {
        setSelectedElement(std::nullopt);
        call(onDeselected);
    } else if (type == QLatin1String("textEditBegin")) {
        m_isEditingText = true;
        call(onTextEditBegan);
    } else if (type == QLatin1String("textEditComplete")) {
        m_isEditingText = false;
        // With an element, the selection first takes on its final description, so
        // onTextEditComplete can read it. The selection is then cleared and onTextEditEnded called
        // in both cases; an edit that ends without an element brings only that second callback.
        if (hasElement) {
            setSelectedElement(InspectedElement::fromDescription(elementValue.toObject()));
            call(onTextEditComplete);
        }
        setSelectedElement(std::nullopt);
        call(onTextEditEnded);
    } else if (type == QLatin1String("elementMoved")) {
        const QJsonValue x = body.value(QLatin1String("x"));
        const QJsonValue y = body.value(QLatin1String("y"));
        if (!hasElement || !x.isDouble() || !y.isDouble() || !onElementMoved)
            return;
        // Optional in the message; anything but a true boolean counts as a plain move.
        const QJsonValue duplicated = body.value(QLatin1String("duplicated"));
        onElementMoved(InspectedElement::fromDescription(elementValue.toObject()), x.toDouble(), y.toDouble(),
                       duplicated.isBool() && duplicated.toBool());
    } else if (type == QLatin1String("overlayPressBegan")) {
        call(onOverlayPressBegan);
    } else if (type == QLatin1String("snapHaptic")) {
        emit snapEngaged();
    } else if (type == QLatin1String("engineFatal")) {
        const QJsonValue detail = body.value(QLatin1String("detail"));
        handleEngineFatal(detail.isString() ? detail.toString() : QStringLiteral("no detail"));
    } else if (type == QLatin1String("webglUnavailable")) {
        const QJsonValue detail = body.value(QLatin1String("detail"));
        handleWebGL2Refused(detail.isString() && !detail.toString().isEmpty() ? detail.toString()
                                                                               : QStringLiteral("no reason given"));
    }
}

// ---------------------------------------------------------------------------------------
// Recovery

void PreviewEngine::navigationFinished(quint64 navigationId)
{
    navigationEnded(navigationId, std::nullopt);
}

void PreviewEngine::navigationFailed(quint64 navigationId, const QString &error)
{
    navigationEnded(navigationId, LoadError{LoadError::Kind::navigationFailed, error});
}

// Both outcomes of a navigation pass through here, with no error standing for success. An id of 0
// names no particular navigation, so it skips both comparisons below and is taken to concern the
// current load.
void PreviewEngine::navigationEnded(quint64 navigationId, const std::optional<LoadError> &error)
{
    // Handled one turn later, so an outcome of a navigation that a newer load replaced
    // in the meantime no longer matches and is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, navigationId, error] {
            // A navigation whose load ran out of time and then fails leaves no page to wait for.
            if (error && navigationId != 0 && m_lateReadiness && m_lateReadiness->navigation == navigationId) {
                // This load has already been ended by its timeout, so the failure is recorded
                // directly and finishLoad() is not run a second time.
                setLoadFailure(*error);
                endLateReadiness(false);
                return;
            }
            // With navigation 7 current, a late outcome of 6 stops here. An outcome of 7, one with
            // id 0, or any outcome while no current id is known goes on to finishLoad().
            if (navigationId != 0 && m_currentNavigationId && *m_currentNavigationId != navigationId)
                return;
            finishLoad(error);
        },
        Qt::QueuedConnection);
}

void PreviewEngine::renderProcessTerminated()
{
    // The load fails whether it navigates or waits for readiness; the calls waiting on the
    // page, and those made before the next load, fail too (the view would never answer them).
    m_pageCalls.pageLost(QStringLiteral("the page's process ended"));
    // Without a remembered page the next load cannot build on the one that was lost.
    m_loadedPage.reset();
    setPictureHold(PictureHold::none);
    endLoad(LoadError{LoadError::Kind::webContentProcessTerminated, QStringLiteral("web content process terminated")});
    setProjectLoaded(false);
    endLateReadiness(false);
    // The engine does not reload by itself; the callback has to do it. It is called last because
    // it may start a new load at once, which the clean-up above would otherwise disturb.
    if (shouldAutoReload()) {
        m_print(QStringLiteral("⚠️ Web content process terminated — auto-reloading project (attempt %1)")
                    .arg(m_terminationReloadCount));
        if (onWebContentProcessTerminated)
            onWebContentProcessTerminated();
    } else {
        m_print(QStringLiteral("❌ Web content process terminated repeatedly — giving up on auto-reload"));
        setNeedsManualReload(true);
    }
}

// Draws on the same counter as renderProcessTerminated(), so two lost processes and one lost
// renderer in quick succession use up all three attempts. The page itself is still running here,
// so waiting page calls are not failed.
void PreviewEngine::handleEngineFatal(const QString &detail)
{
    m_loadedPage.reset(); // a page that lost its renderer is loaded again, never patched
    if (shouldAutoReload()) {
        m_print(QStringLiteral("⚠️ WebGPU lost (%1) — auto-reloading project (attempt %2)").arg(detail, QString::number(m_terminationReloadCount)));
        if (onEngineFatal)
            onEngineFatal();
    } else {
        m_print(QStringLiteral("❌ WebGPU lost (%1) — auto-reload cap hit, surfacing manual reload").arg(detail));
        setNeedsManualReload(true);
    }
}

// A refusal does not touch the reload counter and goes straight to the manual reload. The reason
// is stored and signalled only when it differs from the last one, so a page that repeats itself
// causes one signal; resetAutoReload() clears it.
void PreviewEngine::handleWebGL2Refused(const QString &reason)
{
    m_loadedPage.reset();
    m_print(QStringLiteral("❌ WebGL 2 is not available (%1) — the preview cannot render; not reloading").arg(reason));
    if (m_webGL2Refusal != reason) {
        m_webGL2Refusal = reason;
        emit webGL2RefusalChanged();
    }
    setNeedsManualReload(true);
}

void PreviewEngine::handleOpenGLMissing()
{
    // Reported once. From then on createView() returns before it checks the display again.
    if (m_lacksOpenGL)
        return;
    m_print(QStringLiteral("❌ The display offers no OpenGL — the preview cannot render, and nothing can be exported"));
    m_lacksOpenGL = true;
    emit lacksOpenGLChanged();
}

// Allows three reloads in a row. Failures at 0, 10 and 20 s count 1, 2 and 3 and answer true; one
// at 30 s is refused. The pause is measured from the latest failure, refused ones included:
// another at 85 s comes 55 s later and is refused too, while one at 146 s comes 61 s later, sets
// the count back to 0 and is allowed as attempt 1. A pause of exactly 60 s does not reset it.
bool PreviewEngine::shouldAutoReload()
{
    using namespace std::chrono_literals;
    const auto now = m_clock->now();
    if (m_lastTerminationAt && now - *m_lastTerminationAt > 60000ms)
        m_terminationReloadCount = 0;
    m_lastTerminationAt = now;
    if (m_terminationReloadCount < 3) {
        ++m_terminationReloadCount;
        return true;
    }
    return false;
}

// Gives the next failures a full set of three attempts again and withdraws the request for a
// manual reload. The time of the last failure goes too, so the next one is judged as if it were
// the first.
void PreviewEngine::resetAutoReload()
{
    m_terminationReloadCount = 0;
    m_lastTerminationAt.reset();
    if (m_webGL2Refusal) {
        // Cleared before the signal, so a slot that reads the refusal finds none.
        m_webGL2Refusal.reset();
        emit webGL2RefusalChanged();
    }
    setNeedsManualReload(false);
}

} // namespace kinora::preview
