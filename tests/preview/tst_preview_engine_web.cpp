// The preview engine in a real web engine under a virtual display: a page loads through
// the schemes and reports ready, its messages reach the engine, awaited calls return
// their values, failures land in the page-call log, and a lost page process is noticed.
#include "preview/AssetSchemeHandler.h"
#include "preview/PageAssembly.h"
#include "preview/MouseIdleWait.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QMenu>
#include <QWindow>

#include <csignal>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

// A page as assembly writes one: a composition, an import map onto the library scheme
// and module scripts, with an inline module standing in for the elements module.
QString testPage()
{
    QFile file(QStringLiteral(KINORA_TEST_DATA_DIR "/engine_page.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct LoadOutcome
{
    bool called = false;
    LoadResult result = Done{};
};

} // namespace

class PreviewEngineWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;

    // Loads the whole page `html` and waits for it: empty when it is there, else why not.
    QString loadAndWait(const QString &html)
    {
        return testkit::awaitLoad(*m_engine, [&](LoadCompletion done) { m_engine->loadPage(html, std::move(done)); },
                                  kLoadTimeoutMs);
    }

    // A loaded machine takes long to load a page and to settle a page's promise.
    static constexpr int kLoadTimeoutMs = 150000;
    static constexpr std::chrono::milliseconds kPageTimeout = std::chrono::seconds(60);
    static constexpr int kAnswerTimeoutMs = 70000;

    template <typename T>
    std::optional<T> await(const std::function<void(std::function<void(std::optional<T>)>)> &start)
    {
        return testkit::awaitAnswer<T>(start, kAnswerTimeoutMs);
    }

    std::optional<bool> evalBool(const QString &script) { return testkit::evalBool(*m_engine, script, kAnswerTimeoutMs); }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(320, 180));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void pageLoadsAndReportsReady()
    {
        const QString why = loadAndWait(testPage());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->isLoading());
        // The runtime module, injected at document end, saw the timeline and published readiness.
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true && window.__projectDuration === 2")), true);
        // three.js came through the import map and the library scheme; GSAP was injected.
        QCOMPARE(evalBool(QStringLiteral("typeof window.__threeRevision === 'string'")), true);
        QCOMPARE(evalBool(QStringLiteral("typeof gsap.registerPlugin === 'function' && !!window.SplitText")), true);
        QVERIFY(m_lines.contains(QStringLiteral("[WebView 📋] page says hello")));
        QVERIFY(m_lines.contains(QStringLiteral("[WebView 📋] [Plinkwave Runtime] Project ready — 1 compositions, 2.00s total")));
    }

    void eventsReachTheEngine()
    {
        int selections = 0;
        m_engine->onSelectionChanged = [&selections] { ++selections; };
        std::optional<std::tuple<double, double, bool>> moved;
        m_engine->onElementMoved = [&moved](const InspectedElement &, double x, double y, bool dup) { moved = {x, y, dup}; };
        m_engine->pageCalls().call(QStringLiteral(
            "webkit.messageHandlers.plinkwave.postMessage({type: 'elementSelected', element: {tag: 'div', "
            "pwKey: 'pw-text-1', rect: {x: 1, y: 2, width: 3, height: 4}, styles: {opacity: '0.5'}}});"
            "webkit.messageHandlers.plinkwave.postMessage({type: 'elementMoved', element: {tag: 'div'}, x: 10, y: 20});"),
            [](const PageCallResult &) {});
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 60000);
        QCOMPARE(selections, 1);
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>("pw-text-1"));
        QCOMPARE(m_engine->selectedElement()->boundingRect, QRectF(1, 2, 3, 4));
        QCOMPARE(m_engine->selectedElement()->styles.opacity, 0.5);
        QCOMPARE(std::get<0>(*moved), 10.0);
        QCOMPARE(std::get<2>(*moved), false);
    }

    void foreignPostsAreDropped()
    {
        // Something in the page that reaches the channel object without our bridge's
        // secret is not heard.
        m_lines.clear();
        m_engine->pageCalls().call(QStringLiteral(
            "new QWebChannel(qt.webChannelTransport, function (ch) {"
            "  ch.objects.plinkwave.post('guess', {level: 'error', message: 'forged'});"
            "  console.log('after forged');"
            "});"),
            [](const PageCallResult &) {});
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("[WebView 📋] after forged")), 60000);
        QTest::qWait(100);
        QVERIFY(!m_lines.contains(QStringLiteral("[WebView ❌] forged")));
    }

    void awaitedCallsReturnValues()
    {
        const auto value = await<QVariant>([&](auto done) {
            m_engine->evaluateAwaited(QStringLiteral("new Promise(r => setTimeout(() => r({answer: 42}), 30))"),
                                      QStringLiteral("test"), JSLogSeverity::error, kPageTimeout, std::move(done));
        });
        QVERIFY(value);
        QCOMPARE(value->toMap().value(QStringLiteral("answer")).toInt(), 42);

        const qsizetype before = m_engine->jsLog().size();
        const auto rejected = await<QVariant>([&](auto done) {
            m_engine->evaluateAwaited(QStringLiteral("Promise.reject(new Error('nope'))"), QStringLiteral("rejecting"),
                                      JSLogSeverity::warning, kPageTimeout, std::move(done));
        });
        QVERIFY(!rejected);
        QCOMPARE(m_engine->jsLog().size(), before + 1);
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("nope"));
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("rejecting"));
    }

    void throwingScriptIsLogged()
    {
        const qsizetype before = m_engine->jsLog().size();
        const auto number = await<double>([&](auto done) {
            m_engine->evaluateNumber(QStringLiteral("throw new Error('boom')"), QStringLiteral("textBoxWidth"),
                                     JSLogSeverity::warning, std::move(done));
        });
        QVERIFY(!number);
        QCOMPARE(m_engine->jsLog().size(), before + 1);
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("boom"));
        QCOMPARE(m_engine->jsLog().last().jsSnippet, QStringLiteral("throw new Error('boom')"));

        const auto width = await<double>([&](auto done) {
            m_engine->evaluateNumber(QStringLiteral("var w = 40; w * 2.5"), QStringLiteral("textBoxWidth"),
                                     JSLogSeverity::warning, std::move(done));
        });
        QCOMPARE(width, std::optional<double>(100.0));
    }

    void assetsComeThroughTheProvider()
    {
        // The engine lower-cases the host; the provider matches names ignoring case.
        m_engine->assetSchemeHandler().setProvider([](const QString &name) -> std::optional<QByteArray> {
            if (name.compare(QLatin1String("Logo.SVG"), Qt::CaseInsensitive) == 0)
                return QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>");
            return std::nullopt;
        });
        const auto answer = await<QVariant>([&](auto done) {
            m_engine->evaluateAwaited(QStringLiteral(
                "new Promise(function (resolve) {"
                "  var q = new XMLHttpRequest(); q.open('GET', 'plinkwave-asset://Logo.SVG');"
                "  q.onload = function () { resolve([q.status, q.responseText, q.getResponseHeader('Content-Type')]); };"
                "  q.onerror = function () { resolve(['error']); }; q.send(); })"),
                QStringLiteral("test"), JSLogSeverity::error, kPageTimeout, std::move(done));
        });
        QVERIFY(answer);
        const QVariantList parts = answer->toList();
        QCOMPARE(parts.value(0).toInt(), 200);
        QCOMPARE(parts.value(1).toString(), QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg'/>"));
        QCOMPARE(parts.value(2).toString(), QStringLiteral("image/svg+xml"));
    }

    void fetchReachesOurSchemes()
    {
        // The page's loaders fetch assets; this web engine's own fetch refuses custom schemes.
        m_engine->assetSchemeHandler().setProvider([](const QString &name) -> std::optional<QByteArray> {
            if (name == QLatin1String("times.json"))
                return QByteArray(R"({"v":1,"times":[0,0.5]})");
            return std::nullopt;
        });
        const auto answer = await<QVariant>([&](auto done) {
            m_engine->evaluateAwaited(QStringLiteral(
                "fetch(new Request('plinkwave-asset://times.json')).then(r => r.json()).then(j => j.times.length)"),
                QStringLiteral("test"), JSLogSeverity::error, kPageTimeout, std::move(done));
        });
        QCOMPARE(answer.value_or(QVariant()).toInt(), 2);
        // A name the scheme has no file for answers 404, as a server would.
        const auto missing = await<QVariant>([&](auto done) {
            m_engine->evaluateAwaited(QStringLiteral("fetch('plinkwave-asset://missing.bin').then(r => r.status + ' ' + r.ok)"),
                                      QStringLiteral("missing"), JSLogSeverity::error, kPageTimeout, std::move(done));
        });
        QCOMPARE(missing.value_or(QVariant()).toString(), QStringLiteral("404 false"));
    }

    void schemeFallbackWhenTheFileCannotBeWritten()
    {
        PreviewEngine engine;
        const QString blocked = m_temp.filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        engine.setPreviewTempBase(blocked);
        QStringList lines;
        engine.setPrinter([&lines](const QString &line) { lines << line; });
        const QString why = testkit::awaitLoad(
            engine, [&](LoadCompletion done) { engine.loadPage(testPage(), std::move(done)); }, kLoadTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(lines.first().startsWith(QLatin1String("[PreviewEngine] failed to write temp HTML: ")));
        QVERIFY(engine.isProjectLoaded());
    }

    void assembledPageRuns()
    {
        // An assembled page, with a name crafted to break out of it, parses and runs:
        // its globals are set and its import map resolves through the library scheme.
        // (The page modules that would make it ready are not part of this page's test.)
        PreviewEngine engine;
        engine.setPreviewTempBase(m_temp.path());
        engine.setPrinter([](const QString &) {});
        QList<PageSceneInput> scenes(2);
        scenes[0].duration = 3.5;
        scenes[0].compositionID = QStringLiteral("x\"></div><script>window.__broken = 1</script><!--<script>");
        scenes[0].backgroundColor = QStringLiteral("#112233");
        SceneElement title;
        title.key = QStringLiteral("pw-text-1");
        title.text = QStringLiteral("Hello </script> world");
        scenes[1].elements << title;
        scenes[1].duration = 2.0;
        engine.loadAssembled([&scenes] { return mergedProjectHTML(scenes, 320, 180, false); }, [](const LoadResult &) {});

        bool parsed = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                engine.evaluateBool(QStringLiteral(
                    "document.querySelectorAll('[data-composition-id]').length === 2 && window.__broken === undefined"
                    " && window.__addedElements['scene-1'][0].text === 'Hello </script> world'"
                    " && window.__sceneBackgrounds[document.querySelector('.composition').dataset.compositionId].color === '#112233'"
                    " && window.__postFXConfigs['scene-1'].smaa.enabled === true"),
                    QStringLiteral("test"), JSLogSeverity::debug, [&parsed](std::optional<bool> v) { parsed = v.value_or(false); });
                return parsed;
            }(),
            15000);
        // Fetching and evaluating three.js takes well under a second here, but tens of seconds on
        // a machine loaded several times over; the limit only has to tell a hang from slowness.
        bool done = false;
        std::optional<QVariant> revision;
        engine.evaluateAwaited(QStringLiteral("import('three').then(m => typeof m.REVISION)"), QStringLiteral("test"),
                               JSLogSeverity::error, 60s, [&](std::optional<QVariant> v) {
                                   revision = std::move(v);
                                   done = true;
                               });
        QTRY_VERIFY_WITH_TIMEOUT(done, 70000);
        QVERIFY2(revision.has_value(), "importing three.js gave no answer within its limit");
        QCOMPARE(revision->toString(), QStringLiteral("string"));
    }

    void warmUpStartsTheProcessTheProjectLoadsIn()
    {
        // A fresh engine, so the warm-up page is its first navigation.
        PreviewEngine engine;
        QStringList lines;
        testkit::prepareEngine(engine, m_temp.path(), lines, QSize(320, 180));
        auto *view = qobject_cast<QWebEngineView *>(engine.webView());
        QVERIFY(view);
        engine.warmUp();

        // The page has fetched what it preloads (which holds up its load event); the runtime knows
        // the page will never be ready and says nothing about it.
        QVERIFY(warmUpPageHTML().count(QLatin1String("rel=\"modulepreload\"")) > 10);
        QTRY_VERIFY_WITH_TIMEOUT(testkit::evalBool(engine,
                                                   QStringLiteral("document.readyState === 'complete'"
                                                                  " && document.documentElement.hasAttribute('data-warm-up')"
                                                                  " && window.__projectReady === false"),
                                                   kAnswerTimeoutMs)
                                     .value_or(false),
                                 60000);
        const qint64 warmProcess = view->page()->renderProcessPid();
        QVERIFY(warmProcess > 0);
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QLatin1String("[Plinkwave Runtime]")), qPrintable(line));
        QVERIFY(!engine.isLoading());
        QVERIFY(!engine.isProjectLoaded());

        // The project's page loads into the same process and becomes ready.
        const QString why = testkit::awaitLoad(
            engine, [&](LoadCompletion done) { engine.loadPage(testPage(), std::move(done)); }, kLoadTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(engine.isProjectLoaded());
        QCOMPARE(testkit::evalBool(engine, QStringLiteral("window.__projectReady === true && window.__projectDuration === 2"),
                                   kAnswerTimeoutMs),
                 true);
        QCOMPARE(view->page()->renderProcessPid(), warmProcess);
    }

    void newerLoadWins_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("at once") << 0;
        QTest::newRow("while navigating") << 40;
        QTest::newRow("after a while") << 250;
    }

    void newerLoadWins()
    {
        QFETCH(int, delay);
        LoadOutcome first;
        m_engine->loadPage(testPage(), [&first](const LoadResult &result) {
            first.called = true;
            first.result = result;
        });
        QTest::qWait(delay);
        const QString marked = testPage().replace(QLatin1String("page says"), QLatin1String("second page says"));
        const QString why = loadAndWait(marked);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(first.called);
        if (!first.result.ok())
            QCOMPARE(first.result.error().kind, LoadError::Kind::superseded);
        QVERIFY(!m_engine->isLoading());
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true")), true);
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("[WebView 📋] second page says hello")), 60000);
    }

    void newerLoadWhileTheOlderPageFinishes()
    {
        // The page before holds its process as it finishes loading, so the newer navigation is
        // ready to be shown before the older page's end comes through, which the web engine
        // then reports as the end of its load, under the older page's address.
        // The page's title reaches the view at once; its console waits for its channel.
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        LoadOutcome first;
        m_engine->loadPage(QStringLiteral("<html><body><script>addEventListener('load', () => {"
                                          " document.title = 'the older page finishes';"
                                          " const end = Date.now() + 6000; while (Date.now() < end) {} });"
                                          "</script></body></html>"),
                           [&first](const LoadResult &result) {
                               first.called = true;
                               first.result = result;
                           });
        QTRY_COMPARE_WITH_TIMEOUT(view->page()->title(), QStringLiteral("the older page finishes"), 60000);
        const QString marked = testPage().replace(QLatin1String("page says"), QLatin1String("newer page says"));
        const QString why = loadAndWait(marked);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(first.called);
        QCOMPARE(first.result.error().kind, LoadError::Kind::superseded);
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->isLoading());
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true")), true);
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("[WebView 📋] newer page says hello")), 60000);
    }

    void lostProcessIsNoticed()
    {
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        const qint64 pid = view->page()->renderProcessPid();
        QVERIFY(pid > 0);
        int reloads = 0;
        m_engine->onWebContentProcessTerminated = [&reloads] { ++reloads; };
        QVERIFY(m_engine->isProjectLoaded());
        // The page's render process is this test's own child.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, 10000);
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(m_lines.last().startsWith(QStringLiteral("⚠️ Web content process terminated — auto-reloading project")));
        m_engine->onWebContentProcessTerminated = nullptr;

        // On a loaded machine the web engine now and then starts the new page process
        // without any of the page's scripts; here it loses them for sure.
        view->page()->scripts().clear();

        // The owner's reload brings the page back, with its scripts and its channel.
        m_lines.clear();
        const QString why = loadAndWait(testPage());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true")), true);
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("[WebView 📋] page says hello")), 60000);
    }

    void contextMenuOffersTheElementItems()
    {
        // A right-click on the view opens the element menu; its items reach the engine's
        // callbacks, and closing it clears the page's hover box.
        QStringList called;
        m_engine->onContextDelete = [&called] { called << "delete"; };
        m_engine->canContextDuplicate = [] { return true; };
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const clear = window.__clearHighlight; window.__clears = 0;"
                     "  window.__clearHighlight = function () { window.__clears += 1; return clear && clear(); };"
                     "  return true; })()")),
                 true);
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view && view->focusProxy());
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), 10000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QStringList titles;
        for (const QAction *action : menu->actions())
            titles << action->text();
        QCOMPARE(titles, (QStringList{"Duplicate", "Delete"}));
        menu->actions().last()->trigger();
        menu->close();
        QCOMPARE(called, QStringList{"delete"});
        QTRY_COMPARE_WITH_TIMEOUT(evalBool(QStringLiteral("window.__clears === 1")), std::optional<bool>(true), 10000);
        m_engine->onContextDelete = nullptr;
        m_engine->canContextDuplicate = nullptr;
    }

    void loadWaitsWhileAButtonIsHeld()
    {
        PreviewEngine *engine = m_engine.get();
        m_engine->setMouseIdleWait([engine](std::function<void()> proceed) { waitUntilMouseIdle(engine, std::move(proceed)); });
        auto *view = m_engine->webView();
        QWindow *window = view->window()->windowHandle();
        QVERIFY(window);
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(10, 10));
        LoadOutcome outcome;
        m_engine->loadPage(testPage(), [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
        // Nothing starts while the button is held.
        QVERIFY(!QTest::qWaitFor([this] { return m_engine->isLoading(); }, 500));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, kLoadTimeoutMs);
        const QString why = testkit::awaitShownPage(*m_engine, outcome.result, kLoadTimeoutMs);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_engine->isProjectLoaded());
    }

    void callsEndWhenTheProcessIsKilled()
    {
        // A page whose script thread stops answering once it has loaded: the readiness poll,
        // a seek and a capture-mode call all wait on it when its process is killed.
        const QString stuck = QStringLiteral(
            "<html><body><script>window.addEventListener('load', function () {"
            " setTimeout(function () { for (;;) {} }, 0); });</script></body></html>");
        LoadOutcome outcome;
        m_engine->loadPage(stuck, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->pageCalls().pendingCount() > 0, 20000); // polling for readiness
        bool seeked = false;
        m_engine->seekProject(0.5, [&seeked] { seeked = true; });
        std::optional<PageCallResult> captureMode;
        m_engine->pageCalls().call(QStringLiteral("window.__setCaptureMode && window.__setCaptureMode(true)"),
                                   [&captureMode](const PageCallResult &r) { captureMode = r; });
        QVERIFY(!outcome.called);
        QVERIFY(m_engine->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->pageCalls().pendingCount() >= 3, 5000); // the next poll waits too

        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        const qint64 pid = view->page()->renderProcessPid();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::webContentProcessTerminated);
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(seeked);
        QVERIFY(captureMode && !captureMode->ok);
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
        // The seek's failure is in the page-call log.
        const auto seekEntry = std::find_if(m_engine->jsLog().cbegin(), m_engine->jsLog().cend(), [](const JSLogEntry &e) {
            return e.source == QLatin1String("seekProject");
        });
        QVERIFY(seekEntry != m_engine->jsLog().cend());
        QCOMPARE(seekEntry->errorMessage, QStringLiteral("the page's process ended"));

        // The next load works (a page without modules: a fresh page process on a loaded
        // machine may take longer than the readiness deadline to bring three.js in).
        m_lines.clear();
        const QString why = loadAndWait(QStringLiteral(
            "<html><body><div data-composition-id=\"scene-0\" data-start=\"0\" data-duration=\"1\"></div>"
            "<script>window.__timelines = {'scene-0': gsap.timeline({paused: true})};"
            " window.__pwElementsReady = true;</script></body></html>"));
        if (!why.isEmpty()) {
            QStringList failed;
            for (const JSLogEntry &entry : m_engine->jsLog())
                failed << entry.timestamp.toString(QStringLiteral("hh:mm:ss.zzz ")) + entry.source + QLatin1String(": ")
                              + entry.errorMessage;
            const auto where = testkit::evalAwaited(*m_engine,
                                                    QStringLiteral("location.href + ' ' + document.readyState + ' runtime:'"
                                                                   " + (typeof window.__seekProject) + ' gsap:' + (typeof gsap)"),
                                                    10s);
            QFAIL(qPrintable(why + QLatin1String("\npage at: ")
                             + (where ? where->toString() : QStringLiteral("(no answer)")) + QLatin1String("\npage said:\n") + m_lines.join(QLatin1Char('\n'))
                             + QLatin1String("\nfailed calls:\n") + failed.join(QLatin1Char('\n'))));
        }
        QVERIFY(m_engine->isProjectLoaded());
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true")), true);
    }
};

static int runPreviewEngineWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PreviewEngineWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPreviewEngineWeb)

#include "tst_preview_engine_web.moc"
