// The preview engine on a fake web view and a hand-driven clock: the scripts it installs, loads
// and their supersession, the readiness waits, the warm-up, process loss and the reload cap.
// Page messages and calls are in tst_preview_engine_calls.
#include "EngineTestBase.h"

#include "preview/PageAssembly.h"
#include "preview/PageCallLayer.h"
#include "preview/PageMessages.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

#include <map>

#include <unistd.h>

using namespace kinora;
using namespace kinora::preview;
using namespace kinora::preview::testing;
using namespace std::chrono_literals;

class PreviewEngineTest : public EngineTestBase
{
    Q_OBJECT

private slots:
    void init() { startEngine(); }

    void cleanup() { m_engine.reset(); }

    void setUpScripts()
    {
        QStringList names;
        for (const UserScript &script : m_port->scripts)
            names << script.name;
        QCOMPARE(names, (QStringList{"gsap", "splittext", "console-bridge", "scheme-fetch", "plinkwave-runtime",
                                      "plinkwave-picking"}));
        QCOMPARE(m_port->scripts.last().when, UserScript::When::documentReady);
        QVERIFY(m_port->scripts.at(1).source.endsWith(
            QLatin1String("if (window.gsap && window.SplitText) { gsap.registerPlugin(SplitText); }")));
    }

    void loadWritesPrivatePageFile()
    {
        pageReady(true, true);
        Outcome outcome;
        load(outcome, QStringLiteral("<p>first</p>"));
        QCOMPARE(m_port->loads.size(), size_t(1));
        const QUrl url = m_port->loads[0].url;
        QVERIFY(url.isLocalFile());
        QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("project.html"));
        QFile file(url.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("<p>first</p>"));
        QCOMPARE(m_engine->sceneSchemeHandler().mergedHtml(), std::optional<QByteArray>("<p>first</p>"));

        const QFileInfo engineFolder(QFileInfo(url.toLocalFile()).absolutePath());
        const QFileInfo userFolder(engineFolder.absolutePath());
        QVERIFY(userFolder.fileName().startsWith(QLatin1String("PlinkwavePreview-")));
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                               | QFile::WriteUser | QFile::ExeUser;
        QCOMPARE(QFile::permissions(engineFolder.absoluteFilePath()), ownerOnly);
        QCOMPARE(QFile::permissions(userFolder.absoluteFilePath()), ownerOnly);

        // A second engine gets a page file of its own.
        PreviewEngine other(std::make_unique<FakeWebViewPort>(), std::make_unique<FakeClock>());
        other.setPreviewTempBase(m_temp.path());
        QVERIFY(!other.previewTempDir().isEmpty());
        QVERIFY(other.previewTempDir() != engineFolder.absoluteFilePath());
    }

    void staleFoldersOfEndedProcessesGo()
    {
        const QString userFolder = m_temp.filePath(QStringLiteral("PlinkwavePreview-%1").arg(::getuid()));
        QVERIFY(QDir().mkpath(userFolder));
        // A process id far above any the system hands out, and one that is alive (ours' parent).
        const QString stale = userFolder + QStringLiteral("/2147483646-old");
        const QString live = userFolder + QStringLiteral("/%1-other").arg(::getppid());
        QVERIFY(QDir().mkpath(stale));
        QVERIFY(QDir().mkpath(live));
        QVERIFY(!m_engine->previewTempDir().isEmpty());
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live));
        QVERIFY(QFileInfo(m_engine->previewTempDir()).fileName().startsWith(QString::number(::getpid()) + QLatin1Char('-')));
    }

    void loadProjectAssemblesTheScenes()
    {
        std::function<void()> proceed;
        m_engine->setMouseIdleWait([&proceed](std::function<void()> then) { proceed = std::move(then); });
        QList<ScenePtr> scenes{VideoScene::create(QUuid::createUuid(), QStringLiteral("One"), 1.5),
                               VideoScene::create(QUuid::createUuid(), QStringLiteral("Two"), 2.0)};
        pageReady(true, true);
        Outcome outcome;
        m_engine->loadProject(scenes, 1920, 1080, false, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
        // Nothing is assembled while a mouse button is held.
        QVERIFY(!scenes[0]->compositionID());
        proceed();
        QCOMPARE(scenes[1]->compositionID(), std::optional<QString>("scene-1"));
        const QByteArray page = m_engine->sceneSchemeHandler().mergedHtml().value_or(QByteArray());
        QVERIFY(page.contains("data-composition-id=\"scene-1\" data-start=\"1.5\" data-duration=\"2.0\""));
        finishNavigation(m_port->loads[0].id);
        QVERIFY(outcome.called && outcome.result.ok());
    }

    void unwritableFolderFallsBackToScheme()
    {
        // A regular file where the folder should go: nothing can be made under it.
        const QString blocked = m_temp.filePath(QStringLiteral("blocked"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_engine->setPreviewTempBase(blocked);
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QCOMPARE(m_port->loads.size(), size_t(1));
        QCOMPARE(m_port->loads[0].url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("plinkwave-project://project")));
        QVERIFY(m_lines.first().startsWith(QLatin1String("[PreviewEngine] failed to write temp HTML: ")));
        finishNavigation(m_port->loads[0].id);
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
    }

    void readyPageCostsOnePollEach()
    {
        pageReady(true, true);
        Outcome outcome;
        QSignalSpy loading(m_engine.get(), &PreviewEngine::isLoadingChanged);
        load(outcome);
        QVERIFY(m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        finishNavigation(m_port->loads[0].id);
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QCOMPARE(ranCount("__projectReady"), 1);
        QCOMPARE(ranCount("__pwElementsReady"), 1);
        // Loaded without the clock moving: no pause between the polls.
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->isLoading());
        QCOMPARE(loading.size(), 2);
        QVERIFY(m_lines.isEmpty());
    }

    void readinessTimeOuts_data()
    {
        QTest::addColumn<bool>("projectReady");
        QTest::addColumn<QString>("reason");
        QTest::newRow("project never ready") << false << "project ready timeout after 10s";
        QTest::newRow("elements never ready") << true << "added-elements ready timeout after 8s";
    }

    void readinessTimeOuts()
    {
        QFETCH(bool, projectReady);
        QFETCH(QString, reason);
        pageReady(projectReady, false);
        Outcome outcome;
        QSignalSpy loaded(m_engine.get(), &PreviewEngine::isProjectLoadedChanged);
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        if (!projectReady) {
            m_clock->advance(9999ms);
            QVERIFY(m_lines.isEmpty());
            QCOMPARE(ranCount("__projectReady"), 100); // at 0, 100, ..., 9900 ms
            m_clock->advance(1ms);
            QCOMPARE(m_lines, QStringList{QStringLiteral("[PreviewEngine] Warning: project ready timeout after 10s")});
            // A page that never got ready is a failed load: the elements wait does not run.
            QVERIFY(outcome.called);
            QCOMPARE(ranCount("!!(window.__pwElementsReady)"), 0);
        } else {
            // Polls at 0, 60, ..., 7980 ms; the deadline is tested after the pause that follows.
            m_clock->advance(8039ms);
            QVERIFY(!outcome.called);
            m_clock->advance(1ms);
            QCOMPARE(m_lines, QStringList{QStringLiteral("[PreviewEngine] Warning: added-elements ready timeout after 8s")});
            QCOMPARE(ranCount("!!(window.__pwElementsReady)"), 134);
        }
        QVERIFY(outcome.called);
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::notReady);
        // The failure reads once, prefix and reason, wherever it is passed on.
        QCOMPARE(outcome.result.error().message, reason);
        QCOMPARE(describe(outcome.result.error()), QStringLiteral("the page did not become ready: ") + reason);
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(loaded.isEmpty());
        QVERIFY(!m_engine->isLoading());
        QVERIFY(m_engine->jsLog().isEmpty()); // "not ready" polls are not failures
        m_clock->advance(60s);
        QVERIFY(!m_engine->isProjectLoaded()); // the page still is not ready

        // On a loaded machine the page gets there later and shows the project: it counts as
        // loaded then, and whoever waits for it hears so.
        std::optional<bool> heard;
        m_engine->whenLateReady([&heard](bool ready) { heard = ready; });
        QVERIFY(!heard);
        pageReady(true, true);
        m_clock->advance(250ms);
        QCOMPARE(heard, std::optional(true));
        QVERIFY(m_engine->isProjectLoaded());
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!m_engine->isLoading());
        QVERIFY(m_engine->jsLog().isEmpty());
        // Nothing is watched any more: a later question is answered at once.
        heard.reset();
        m_engine->whenLateReady([&heard](bool ready) { heard = ready; });
        QCOMPARE(heard, std::optional(true));
    }

    // A late page that is replaced or whose process ends never counts as loaded; whoever
    // waits for it hears so at once.
    void aLatePageStopsBeingAwaited_data()
    {
        QTest::addColumn<bool>("processEnds"); // else a newer load starts
        QTest::newRow("a newer load") << false;
        QTest::newRow("its process ended") << true;
    }
    void aLatePageStopsBeingAwaited()
    {
        QFETCH(bool, processEnds);
        pageReady(false, false);
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        m_clock->advance(10s);
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::notReady);
        std::optional<bool> heard;
        m_engine->whenLateReady([&heard](bool ready) { heard = ready; });
        QVERIFY(!heard);
        Outcome newer;
        if (processEnds)
            m_port->listener->renderProcessTerminated();
        else
            load(newer);
        QCOMPARE(heard, std::optional(false));
        pageReady(true, true);
        m_clock->advance(1s);
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(!newer.called);
    }

    void readinessArrivesLater()
    {
        bool ready = false;
        m_port->page = [&ready](const QString &script) {
            return FakeWebViewPort::envelope(script.contains(QLatin1String("__projectReady")) ? ready : true);
        };
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        m_clock->advance(250ms);
        QVERIFY(!outcome.called);
        ready = true;
        m_clock->advance(100ms);
        QVERIFY(outcome.called);
        QCOMPARE(ranCount("__projectReady"), 4);
    }

    // A slow page that keeps making progress is waited for past the deadline; one that stops
    // making progress fails a deadline after its last step.
    void readinessDeadlineFollowsProgress_data()
    {
        QTest::addColumn<bool>("projectReady");
        QTest::addColumn<QString>("progressMarker");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("project: files and timelines") << false << "getEntriesByType" << 10000;
        QTest::newRow("elements: scenes built") << true << "__pwElementsBuilt" << 8000;
        QTest::newRow("elements: files fetched") << true << "getEntriesByType" << 8000;
    }

    void readinessDeadlineFollowsProgress()
    {
        QFETCH(bool, projectReady);
        QFETCH(QString, progressMarker);
        QFETCH(int, deadlineMs);
        int progress = 0;
        m_port->page = [&](const QString &script) {
            if (script.contains(progressMarker))
                return FakeWebViewPort::envelope(progress);
            if (script.contains(QLatin1String("__projectReady")))
                return FakeWebViewPort::envelope(projectReady);
            return FakeWebViewPort::envelope(false);
        };
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        // Three deadlines' worth of time, with a step forward every half deadline.
        for (int step = 0; step < 6; ++step) {
            m_clock->advance(std::chrono::milliseconds(deadlineMs / 2));
            ++progress;
        }
        QVERIFY(!outcome.called);
        QVERIFY(m_engine->isLoading());
        // No more steps: the load fails within a deadline and a pause of the last one.
        m_clock->advance(std::chrono::milliseconds(deadlineMs + 200));
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::notReady);
        QVERIFY(!m_engine->isLoading());
    }

    // A page too busy to answer its polls (parsing modules on a loaded machine) is working, not
    // idle: the time its answers took does not count; once it answers promptly without a step
    // forward, the deadline runs again.
    void busyPageIsNotIdle()
    {
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        QCOMPARE(m_port->waiting.size(), size_t(1));
        auto answer = [this](const QVariant &value) {
            QVERIFY(!m_port->waiting.empty());
            auto done = std::move(m_port->waiting.front().second);
            m_port->waiting.erase(m_port->waiting.begin());
            done(FakeWebViewPort::envelope(value));
        };
        m_clock->advance(25s);
        answer(false); // not ready yet
        answer(3);     // its progress so far
        m_port->page = [](const QString &script) {
            return FakeWebViewPort::envelope(script.contains(QLatin1String("getEntriesByType")) ? QVariant(3)
                                                                                              : QVariant(false));
        };
        m_clock->advance(9s);
        QVERIFY(!outcome.called);
        QVERIFY(m_engine->isLoading());
        m_clock->advance(1200ms);
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::notReady);
    }

    void failedPollsAreLogged()
    {
        m_port->page = [](const QString &script) {
            if (script.contains(QLatin1String("__projectReady")))
                return QVariant(); // the page is gone
            return FakeWebViewPort::envelope(true);
        };
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        m_clock->advance(150ms);
        QCOMPARE(m_engine->jsLog().size(), 2);
        QCOMPARE(m_engine->jsLog().first().source, QStringLiteral("waitForProjectReady"));
        QCOMPARE(m_engine->jsLog().first().severity, JSLogSeverity::debug);
    }

    void warmUpOpensTheLibrariesPage_data()
    {
        QTest::addColumn<QString>("lateOutcome"); // of the warm-up's navigation, once the load runs
        QTest::newRow("finished") << QStringLiteral("finished");
        QTest::newRow("failed") << QStringLiteral("failed");
    }

    void warmUpOpensTheLibrariesPage()
    {
        QFETCH(QString, lateOutcome);
        QSignalSpy loading(m_engine.get(), &PreviewEngine::isLoadingChanged);
        m_engine->warmUp();
        QCOMPARE(m_port->loads.size(), size_t(1));
        const QUrl warmUrl = m_port->loads[0].url;
        QVERIFY(warmUrl.isLocalFile());
        QCOMPARE(QFileInfo(warmUrl.toLocalFile()).fileName(), QStringLiteral("warm-up.html"));
        QCOMPARE(QFileInfo(warmUrl.toLocalFile()).absolutePath(), QFileInfo(m_engine->previewTempDir()).absoluteFilePath());
        QFile file(warmUrl.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), warmUpPageHTML());
        // No load: nothing is loading or loaded, the page is not asked about readiness.
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        QCOMPARE(loading.count(), 0);
        QVERIFY(!m_engine->sceneSchemeHandler().mergedHtml());
        m_clock->advance(20s);
        QVERIFY(m_port->ran.isEmpty());

        // The project's load replaces it; the warm-up navigation's late outcome ends nothing.
        pageReady(true, true);
        Outcome outcome;
        load(outcome, QStringLiteral("<p>project</p>"));
        QCOMPARE(m_port->loads.size(), size_t(2));
        QCOMPARE(QFileInfo(m_port->loads[1].url.toLocalFile()).fileName(), QStringLiteral("project.html"));
        if (lateOutcome == QLatin1String("finished"))
            finishNavigation(m_port->loads[0].id);
        else {
            m_port->listener->navigationFailed(m_port->loads[0].id, QStringLiteral("navigation stopped"));
            QCoreApplication::processEvents();
        }
        QVERIFY(!outcome.called);
        QVERIFY(m_engine->isLoading());
        finishNavigation(m_port->loads[1].id);
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QVERIFY(m_engine->isProjectLoaded());

        // Once a load has started there is nothing left to warm up.
        m_engine->warmUp();
        QCOMPARE(m_port->loads.size(), size_t(2));
    }

    void warmUpAfterALoadStartedDoesNothing()
    {
        std::function<void()> proceed;
        m_engine->setMouseIdleWait([&proceed](std::function<void()> then) { proceed = std::move(then); });
        Outcome outcome;
        load(outcome);
        // Waiting for the mouse: the load has not started, the warm-up may still go.
        m_engine->warmUp();
        QCOMPARE(m_port->loads.size(), size_t(1));
        proceed();
        QCOMPARE(m_port->loads.size(), size_t(2));
        m_engine->warmUp();
        QCOMPARE(m_port->loads.size(), size_t(2));
        QCOMPARE(QFileInfo(m_port->loads.back().url.toLocalFile()).fileName(), QStringLiteral("project.html"));
    }

    void newerLoadSupersedesOlder()
    {
        pageReady(true, true);
        Outcome first;
        Outcome second;
        load(first, QStringLiteral("one"));
        load(second, QStringLiteral("two"));
        QVERIFY(first.called);
        QVERIFY(!first.result.ok());
        QCOMPARE(first.result.error().kind, LoadError::Kind::superseded);
        QVERIFY(m_engine->isLoading());
        QCOMPARE(m_engine->sceneSchemeHandler().mergedHtml(), std::optional<QByteArray>("two"));

        // The first navigation's late outcome does not end the second load.
        finishNavigation(m_port->loads[0].id);
        QVERIFY(!second.called);
        QVERIFY(m_engine->isLoading());
        finishNavigation(m_port->loads[1].id);
        QVERIFY(second.called);
        QVERIFY(second.result.ok());
        QVERIFY(!m_engine->isLoading());
    }

    void newerLoadDuringReadinessWait()
    {
        pageReady(false, true);
        Outcome first;
        Outcome second;
        load(first);
        finishNavigation(m_port->loads[0].id);
        load(second);
        // The older load is over: it never reports a page loaded that the newer one replaced.
        QVERIFY(first.called);
        QCOMPARE(first.result.error().kind, LoadError::Kind::superseded);
        pageReady(true, true);
        m_clock->advance(100ms);
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(m_engine->isLoading()); // the newer load still navigates
        finishNavigation(m_port->loads[1].id);
        QVERIFY(second.called);
        QVERIFY(second.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->isLoading());
    }

    // How the view reports (or never reports) the navigations of a load and of the load that
    // replaces it, in a forced order. The replacing load ends within its bound either way, and the
    // engine then loads the next page.
    void replacingLoadEndsWithinItsBound_data()
    {
        QTest::addColumn<QStringList>("reports"); // "older"/"newer" ended, in order; "wait" spends 30 s
        // How the newer load ends: "loaded" with its page; "late", failed at its bound and its page
        // taken when it is ready; "stopped", failed at its bound and never taken.
        QTest::addColumn<QString>("ending");

        QTest::newRow("neither navigation is ever reported") << QStringList{} << "stopped";
        QTest::newRow("only the older one's end, late") << QStringList{"wait", "older"} << "stopped";
        QTest::newRow("the older one's end, the newer's never") << QStringList{"older"} << "stopped";
        QTest::newRow("the older one's end, then the newer's late") << QStringList{"older", "wait", "newer"} << "loaded";
        QTest::newRow("the newer one's end, then the older's") << QStringList{"newer", "older"} << "loaded";
        QTest::newRow("the newer one's end just inside its bound") << QStringList{"wait", "nearly", "newer"} << "loaded";
        QTest::newRow("the newer one's end just after its bound") << QStringList{"wait", "nearly", "past", "newer"}
                                                                 << "late";
    }

    void replacingLoadEndsWithinItsBound()
    {
        QFETCH(QStringList, reports);
        QFETCH(QString, ending);
        pageReady(true, true);
        Outcome older;
        Outcome newer;
        load(older, QStringLiteral("one"));
        m_clock->advance(250ms);
        load(newer, QStringLiteral("two"));
        QCOMPARE(older.result.error().kind, LoadError::Kind::superseded);
        QCOMPARE(m_port->loads.size(), size_t(2));

        // 30 s, then 29.999 s: the newer load's bound falls 1 ms later.
        const std::map<QString, std::chrono::milliseconds> spent{{"wait", 30s}, {"nearly", 29999ms}, {"past", 1ms}};
        bool ended = false; // by the newer navigation's end, or by the bound
        for (const QString &report : reports) {
            if (spent.count(report)) {
                m_clock->advance(spent.at(report));
                QCoreApplication::processEvents();
            } else {
                finishNavigation(m_port->loads[report == QLatin1String("older") ? 0 : 1].id);
            }
            ended = ended || report == QLatin1String("newer") || report == QLatin1String("past");
            QVERIFY2(newer.called == ended, qPrintable(report));
        }
        // Nothing that is still to come (the bound, the other navigation's end) changes the outcome.
        m_clock->advance(61s);
        finishNavigation(m_port->loads[0].id);
        QVERIFY(newer.called);
        QCOMPARE(newer.result.ok(), ending == QLatin1String("loaded"));
        QCOMPARE(m_engine->isProjectLoaded(), ending != QLatin1String("stopped"));
        QCOMPARE(bool(m_engine->loadFailure()), ending == QLatin1String("stopped"));
        QVERIFY(!m_engine->isLoading());
        if (ending != QLatin1String("loaded")) {
            QCOMPARE(newer.result.error().kind, LoadError::Kind::notReady);
            QCOMPARE(describe(newer.result.error()), QStringLiteral("the page did not become ready: it did not load within 60 s"));
            QCOMPARE(m_lines.filter(QStringLiteral("did not load")),
                     QStringList{QStringLiteral("[PreviewEngine] Warning: the page did not become ready: it did not load within 60 s")});
        } else {
            QVERIFY(!m_lines.join('\n').contains(QLatin1String("did not load")));
        }

        // The engine then loads the next page, under a bound of its own.
        Outcome next;
        load(next, QStringLiteral("three"));
        QCOMPARE(m_port->loads.size(), size_t(3));
        m_clock->advance(59s);
        finishNavigation(m_port->loads[2].id);
        QVERIFY(next.called);
        QVERIFY(next.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->loadFailure());
        QCOMPARE(m_engine->sceneSchemeHandler().mergedHtml(), std::optional<QByteArray>("three"));
    }

    // A navigation that outlives its bound fails its load in one set of words, said once, and the
    // preview shows it stopped; its page is still watched and taken once it says it is ready (an
    // older page still on show never is), until a navigation failure or a newer load ends that.
    void slowNavigationIsTakenOnceReady_data()
    {
        // What follows the bound: the view "reports" the navigation's end; or it never does and
        // the page loads "unreported"; or the navigation "fails"; or the older page "stays" on show.
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("afterMs"); // after the bound
        QTest::addColumn<bool>("taken");

        QTest::newRow("its end reported 1 ms after the bound") << "reports" << 1 << true;
        QTest::newRow("its end reported 30 s after the bound") << "reports" << 30000 << true;
        QTest::newRow("its page ready 1 ms after the bound, never reported") << "unreported" << 1 << true;
        QTest::newRow("its page ready 30 s after the bound, never reported") << "unreported" << 30000 << true;
        QTest::newRow("never: the older page stays on show, ready") << "stays" << 30000 << false;
        QTest::newRow("never: its navigation fails 30 s after the bound") << "fails" << 30000 << false;
    }
    void slowNavigationIsTakenOnceReady()
    {
        QFETCH(QString, then);
        QFETCH(int, afterMs);
        QFETCH(bool, taken);
        pageReady(true, true);
        Outcome older;
        load(older, QStringLiteral("one"));
        finishNavigation(m_port->loads[0].id);
        QVERIFY(older.result.ok());

        QSignalSpy failures(m_engine.get(), &PreviewEngine::loadFailureChanged);
        Outcome slow;
        load(slow, QStringLiteral("two"));
        m_clock->advance(59999ms);
        QCoreApplication::processEvents();
        QVERIFY(!slow.called);
        QVERIFY(m_engine->isLoading());
        QVERIFY(!m_engine->loadFailure());

        m_clock->advance(1ms);
        const QString words = QStringLiteral("the page did not become ready: it did not load within 60 s");
        QVERIFY(slow.called);
        QCOMPARE(slow.result.error().kind, LoadError::Kind::notReady);
        QCOMPARE(describe(slow.result.error()), words);
        QCOMPARE(m_lines, QStringList{QStringLiteral("[PreviewEngine] Warning: ") + words});
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(m_engine->loadFailure());
        QCOMPARE(describe(*m_engine->loadFailure()), words);
        QCOMPARE(failures.size(), 1);
        std::optional<bool> heard;
        m_engine->whenLateReady([&heard](bool ready) { heard = ready; });

        m_clock->advance(std::chrono::milliseconds(afterMs));
        QVERIFY(!heard);
        QVERIFY(!m_engine->isProjectLoaded());
        if (then == QLatin1String("reports"))
            finishNavigation(m_port->loads[1].id);
        else if (then == QLatin1String("unreported"))
            m_shown = m_port->loads[1].url;
        else if (then == QLatin1String("fails"))
            m_port->listener->navigationFailed(m_port->loads[1].id, QStringLiteral("net::ERR_FAILED"));
        QCoreApplication::processEvents();
        m_clock->advance(250ms);
        if (taken) {
            QCOMPARE(heard, std::optional(true));
            QVERIFY(m_engine->isProjectLoaded());
            QVERIFY(!m_engine->loadFailure());
            QCOMPARE(failures.size(), 2);
            QCOMPARE(m_lines.last(), QStringLiteral("[PreviewEngine] the page became ready after its wait ran out"));
            QCOMPARE(m_engine->sceneSchemeHandler().mergedHtml(), std::optional<QByteArray>("two"));
        } else {
            m_clock->advance(300s);
            QVERIFY(!m_engine->isProjectLoaded());
            QVERIFY(m_engine->loadFailure());
            if (then == QLatin1String("fails")) {
                QCOMPARE(heard, std::optional(false));
                QCOMPARE(describe(*m_engine->loadFailure()), QStringLiteral("navigation failed: net::ERR_FAILED"));
            } else {
                QVERIFY(!heard); // still watched
                QCOMPARE(describe(*m_engine->loadFailure()), words);
            }
        }
        // Said once, whatever followed.
        QCOMPARE(m_lines.filter(QStringLiteral("did not")).size(), 1);

        // The engine loads the next page it is asked for.
        Outcome next;
        load(next, QStringLiteral("three"));
        QVERIFY(!m_engine->loadFailure());
        if (!taken && then != QLatin1String("fails"))
            QCOMPARE(heard, std::optional(false));
        finishNavigation(m_port->loads[2].id);
        QVERIFY(next.called);
        QVERIFY(next.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY(!m_engine->loadFailure());
        QCOMPARE(m_engine->sceneSchemeHandler().mergedHtml(), std::optional<QByteArray>("three"));
    }

    void outcomeWithoutNavigationEndsLoad()
    {
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        finishNavigation(0);
        QVERIFY(outcome.called);
    }

    void failedNavigation()
    {
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        m_port->listener->navigationFailed(m_port->loads[0].id, QStringLiteral("net::ERR_FILE_NOT_FOUND"));
        QVERIFY(!outcome.called);
        QCoreApplication::processEvents();
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::navigationFailed);
        QCOMPARE(outcome.result.error().message, QStringLiteral("net::ERR_FILE_NOT_FOUND"));
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
    }

    void loadWaitsForMouse()
    {
        std::function<void()> proceed;
        m_engine->setMouseIdleWait([&proceed](std::function<void()> then) { proceed = std::move(then); });
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(!m_engine->isLoading());
        QVERIFY(m_port->loads.empty());
        proceed();
        QVERIFY(m_engine->isLoading());
        QCOMPARE(m_port->loads.size(), size_t(1));
    }

    void processLossDuringLoad()
    {
        pageReady(true, true);
        int reloads = 0;
        m_engine->onWebContentProcessTerminated = [&reloads] { ++reloads; };
        Outcome outcome;
        load(outcome);
        m_port->listener->renderProcessTerminated();
        QVERIFY(outcome.called); // at once, not a turn later
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::webContentProcessTerminated);
        QVERIFY(!m_engine->isLoading());
        QCOMPARE(reloads, 1);
        QCOMPARE(m_lines.last(), QStringLiteral("⚠️ Web content process terminated — auto-reloading project (attempt 1)"));
    }

    void reloadCap_data()
    {
        // Loss kinds ("p" process, "g" GPU) and seconds after the previous loss;
        // the attempt each reports (0 for a refused reload).
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<QList<int>>("attempts");
        QTest::newRow("four losses 10 s apart") << "pppp" << QList<int>{0, 10, 10, 10} << QList<int>{1, 2, 3, 0};
        QTest::newRow("gaps under a minute keep the cap") << "pppp" << QList<int>{0, 50, 50, 50} << QList<int>{1, 2, 3, 0};
        QTest::newRow("61 s resets") << "ppppp" << QList<int>{0, 1, 1, 1, 61} << QList<int>{1, 2, 3, 0, 1};
        QTest::newRow("exactly 60 s does not") << "pppp" << QList<int>{0, 1, 1, 60} << QList<int>{1, 2, 3, 0};
        QTest::newRow("GPU and process share one count") << "ggpp" << QList<int>{0, 5, 5, 5} << QList<int>{1, 2, 3, 0};
    }

    void reloadCap()
    {
        QFETCH(QString, kinds);
        QFETCH(QList<int>, gaps);
        QFETCH(QList<int>, attempts);
        int processReloads = 0;
        int gpuReloads = 0;
        m_engine->onWebContentProcessTerminated = [&processReloads] { ++processReloads; };
        m_engine->onEngineFatal = [&gpuReloads] { ++gpuReloads; };
        int expectedProcess = 0;
        int expectedGpu = 0;
        for (int i = 0; i < kinds.size(); ++i) {
            m_clock->advance(std::chrono::seconds(gaps[i]));
            const bool gpu = kinds[i] == QLatin1Char('g');
            if (gpu)
                m_engine->handleEngineFatal(QStringLiteral("GPU device lost: x"));
            else
                m_port->listener->renderProcessTerminated();
            const QString line = m_lines.last();
            if (attempts[i] > 0) {
                (gpu ? expectedGpu : expectedProcess) += 1;
                QVERIFY2(line.endsWith(QStringLiteral("(attempt %1)").arg(attempts[i])), qPrintable(line));
            } else {
                QVERIFY(m_engine->needsManualReload());
                QCOMPARE(line, gpu ? QStringLiteral("❌ WebGPU lost (GPU device lost: x) — auto-reload cap hit, surfacing manual reload")
                                   : QStringLiteral("❌ Web content process terminated repeatedly — giving up on auto-reload"));
            }
        }
        QCOMPARE(processReloads, expectedProcess);
        QCOMPARE(gpuReloads, expectedGpu);
    }

    void manualReloadResets()
    {
        for (int i = 0; i < 4; ++i)
            m_port->listener->renderProcessTerminated();
        QVERIFY(m_engine->needsManualReload());
        QSignalSpy changed(m_engine.get(), &PreviewEngine::needsManualReloadChanged);
        m_engine->resetAutoReload();
        QVERIFY(!m_engine->needsManualReload());
        QCOMPARE(changed.size(), 1);
        m_port->listener->renderProcessTerminated();
        QVERIFY(m_lines.last().endsWith(QLatin1String("(attempt 1)")));

        // A load clears the flag as well.
        for (int i = 0; i < 3; ++i)
            m_port->listener->renderProcessTerminated();
        QVERIFY(m_engine->needsManualReload());
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(!m_engine->needsManualReload());
    }

    void processLossWithoutLoad()
    {
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id);
        QVERIFY(m_engine->isProjectLoaded());
        m_port->listener->renderProcessTerminated();
        QVERIFY(!m_engine->isProjectLoaded());
        QCOMPARE(m_engine->terminationReloadCount(), 1);
    }

};

KINORA_TEST_GUILESS_MAIN(PreviewEngineTest)
#include "tst_preview_engine.moc"
