// The preview engine on a fake web view and a hand-driven clock: loads and their
// supersession, the readiness waits, page messages, the page-call log and the reload cap.
#include "FakeEnginePorts.h"

#include "preview/PageAssembly.h"
#include "preview/PageCallLayer.h"
#include "preview/PageMessages.h"
#include "preview/PreviewEngine.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <unistd.h>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

QJsonValue jsonBody(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct Outcome
{
    bool called = false;
    LoadResult result = Done{};
};

} // namespace

class PreviewEngineTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    FakeWebViewPort *m_port = nullptr;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;

    // A page whose readiness flags are as given.
    void pageReady(bool project, bool elements)
    {
        m_port->page = [project, elements](const QString &script) {
            if (script.contains(QLatin1String("__projectReady")))
                return FakeWebViewPort::envelope(project);
            if (script.contains(QLatin1String("__pwElementsReady")))
                return FakeWebViewPort::envelope(elements);
            return FakeWebViewPort::envelope(QVariant());
        };
    }

    int ranCount(const char *text) const
    {
        int n = 0;
        for (const QString &script : m_port->ran)
            n += script.contains(QLatin1String(text)) ? 1 : 0;
        return n;
    }

    void load(Outcome &outcome, const QString &html = QStringLiteral("<html></html>"))
    {
        m_engine->loadPage(html, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
    }

    void finishNavigation(quint64 id)
    {
        m_port->listener->navigationFinished(id);
        QCoreApplication::processEvents(); // outcomes are handled one turn later
    }

private slots:
    void init()
    {
        auto port = std::make_unique<FakeWebViewPort>();
        auto clock = std::make_unique<FakeClock>();
        m_port = port.get();
        m_clock = clock.get();
        m_engine = std::make_unique<PreviewEngine>(std::move(port), std::move(clock));
        m_engine->setPreviewTempBase(m_temp.path());
        m_lines.clear();
        m_engine->setPrinter([this](const QString &line) { m_lines << line; });
    }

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
        QCOMPARE(m_port->loads[0].timeout, 0ms);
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
        QCOMPARE(m_port->loads[0].url, QUrl(QStringLiteral("plinkwave-project://project")));
        QCOMPARE(m_port->loads[0].timeout, 60s);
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
            QCOMPARE(ranCount("__pwElementsReady"), 0);
        } else {
            // Polls at 0, 60, ..., 7980 ms; the deadline is tested after the pause that follows.
            m_clock->advance(8039ms);
            QVERIFY(!outcome.called);
            m_clock->advance(1ms);
            QCOMPARE(m_lines, QStringList{QStringLiteral("[PreviewEngine] Warning: added-elements ready timeout after 8s")});
            QCOMPARE(ranCount("__pwElementsReady"), 134);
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
        QVERIFY(!m_engine->isProjectLoaded()); // nothing of that load comes back later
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

    void consoleLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("error") << R"({"level":"error","message":"boom"})" << QStringLiteral("[WebView ❌] boom");
        QTest::newRow("warn") << R"({"level":"warn","message":"x"})" << QStringLiteral("[WebView ⚠️] x");
        QTest::newRow("other level") << R"({"level":"info","message":"m"})" << QStringLiteral("[WebView 📋] m");
        QTest::newRow("type not a string") << R"({"type":5,"level":"warn","message":"x"})" << QStringLiteral("[WebView ⚠️] x");
        QTest::newRow("message not a string") << R"({"level":"log","message":5})" << QString();
        QTest::newRow("an event, not a line") << R"({"type":"nothing","level":"log","message":"m"})" << QString();
    }

    void consoleLines()
    {
        QFETCH(QString, body);
        QFETCH(QString, line);
        m_port->listener->pageMessage(jsonBody(body.toUtf8().constData()));
        QCOMPARE(m_lines, line.isEmpty() ? QStringList() : QStringList{line});
    }

    void nonObjectBodiesAreDropped()
    {
        m_port->listener->pageMessage(QJsonValue(QStringLiteral("text")));
        m_port->listener->pageMessage(QJsonValue(5));
        QCoreApplication::processEvents();
        QVERIFY(m_lines.isEmpty());
        QVERIFY(std::holds_alternative<std::monostate>(classifyPageMessage(QJsonValue(QJsonArray()))));
    }

    void selectionEvents()
    {
        QStringList fired;
        m_engine->onSelectionChanged = [&] { fired << "selected"; };
        m_engine->onDeselected = [&] { fired << "deselected"; };
        m_engine->onTextEditBegan = [&] { fired << "editBegan"; };
        m_engine->onTextEditComplete = [&] { fired << "editComplete:" + m_engine->selectedElement()->textContent.value_or(""); };
        m_engine->onTextEditEnded = [&] { fired << (m_engine->selectedElement() ? "ended-with-selection" : "ended"); };
        m_engine->onOverlayPressBegan = [&] { fired << "press"; };
        const auto post = [this](const char *body) {
            m_port->listener->pageMessage(jsonBody(body));
            QCoreApplication::processEvents();
        };

        post(R"({"type":"elementSelected"})");
        QVERIFY(fired.isEmpty());
        QVERIFY(!m_engine->selectedElement());

        post(R"({"type":"elementSelected","element":{"tag":"div","id":"hero","pwKey":"pw-text-1"}})");
        QCOMPARE(fired, QStringList{"selected"});
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>("pw-text-1"));

        post(R"({"type":"textEditBegin"})");
        QVERIFY(m_engine->isEditingText());
        post(R"({"type":"textEditComplete","element":{"tag":"div","textContent":"new"}})");
        QVERIFY(!m_engine->isEditingText());
        QVERIFY(!m_engine->selectedElement());
        post(R"({"type":"textEditBegin"})");
        post(R"({"type":"textEditComplete"})");
        QVERIFY(!m_engine->isEditingText());
        post(R"({"type":"overlayPressBegan"})");
        post(R"({"type":"elementDeselected"})");
        post(R"({"type":"unknownEvent"})");
        QCOMPARE(fired, (QStringList{"selected", "editBegan", "editComplete:new", "ended", "editBegan", "ended", "press",
                                     "deselected"}));
    }

    void elementMoved_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("fires");
        QTest::addColumn<bool>("duplicated");
        QTest::newRow("moved") << R"({"type":"elementMoved","element":{"tag":"div"},"x":12,"y":-4,"duplicated":true})" << true << true;
        QTest::newRow("without duplicated") << R"({"type":"elementMoved","element":{"tag":"div"},"x":12,"y":-4})" << true << false;
        QTest::newRow("x as text") << R"({"type":"elementMoved","element":{"tag":"div"},"x":"12","y":-4})" << false << false;
        QTest::newRow("no element") << R"({"type":"elementMoved","x":12,"y":-4})" << false << false;
    }

    void elementMoved()
    {
        QFETCH(QString, body);
        QFETCH(bool, fires);
        QFETCH(bool, duplicated);
        std::optional<std::tuple<double, double, bool>> moved;
        m_engine->onElementMoved = [&moved](const InspectedElement &, double x, double y, bool dup) { moved = {x, y, dup}; };
        m_port->listener->pageMessage(jsonBody(body.toUtf8().constData()));
        QVERIFY(!moved); // carried out after the channel call returns
        QCoreApplication::processEvents();
        QCOMPARE(bool(moved), fires);
        if (fires) {
            QCOMPARE(std::get<0>(*moved), 12.0);
            QCOMPARE(std::get<1>(*moved), -4.0);
            QCOMPARE(std::get<2>(*moved), duplicated);
        }
        QVERIFY(!m_engine->selectedElement());
    }

    void engineFatalAndSnap()
    {
        int reloads = 0;
        m_engine->onEngineFatal = [&reloads] { ++reloads; };
        QSignalSpy snaps(m_engine.get(), &PreviewEngine::snapEngaged);
        m_port->listener->pageMessage(jsonBody(R"({"type":"engineFatal","composition":"scene-0"})"));
        m_port->listener->pageMessage(jsonBody(R"({"type":"engineFatal","detail":"GPU device lost: gone"})"));
        m_port->listener->pageMessage(jsonBody(R"({"type":"snapHaptic"})"));
        QCoreApplication::processEvents();
        QCOMPARE(reloads, 2);
        QCOMPARE(m_lines, (QStringList{QStringLiteral("⚠️ WebGPU lost (no detail) — auto-reloading project (attempt 1)"),
                                       QStringLiteral("⚠️ WebGPU lost (GPU device lost: gone) — auto-reloading project (attempt 2)")}));
        QCOMPARE(snaps.size(), 1);
    }

    void aPageWithoutWebGL2AsksForNoReload()
    {
        int reloads = 0;
        m_engine->onEngineFatal = [&reloads] { ++reloads; };
        QSignalSpy refusals(m_engine.get(), &PreviewEngine::webGL2RefusalChanged);
        m_port->listener->pageMessage(jsonBody(R"({"type":"webglUnavailable","detail":"WebGL2 blocklisted"})"));
        QCoreApplication::processEvents();
        // No reload can bring WebGL 2 back: none is made, and the user is told why.
        QCOMPARE(reloads, 0);
        QCOMPARE(m_engine->terminationReloadCount(), 0);
        QVERIFY(m_engine->needsManualReload());
        QCOMPARE(m_engine->webGL2Refusal(), std::optional<QString>(QStringLiteral("WebGL2 blocklisted")));
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(m_lines, QStringList{QStringLiteral(
                              "❌ WebGL 2 is not available (WebGL2 blocklisted) — the preview cannot render; not reloading")});

        // "Reload Preview" tries again from a clean state.
        m_engine->resetAutoReload();
        QVERIFY(!m_engine->needsManualReload());
        QVERIFY(!m_engine->webGL2Refusal());
        QCOMPARE(refusals.size(), 2);

        m_port->listener->pageMessage(jsonBody(R"({"type":"webglUnavailable"})"));
        QCoreApplication::processEvents();
        QCOMPARE(m_engine->webGL2Refusal(), std::optional<QString>(QStringLiteral("no reason given")));
    }

    void typedEvaluations()
    {
        m_port->page = [](const QString &script) {
            if (script.contains(QLatin1String("text")))
                return FakeWebViewPort::envelope(QStringLiteral("yes"));
            if (script.contains(QLatin1String("map")))
                return FakeWebViewPort::envelope(QVariantMap{{"a", 1}});
            if (script.contains(QLatin1String("number")))
                return FakeWebViewPort::envelope(2.5);
            return FakeWebViewPort::thrown(QStringLiteral("ReferenceError: nope is not defined"));
        };
        std::optional<bool> flag = true;
        m_engine->evaluateBool(QStringLiteral("'text'"), QStringLiteral("label"), JSLogSeverity::warning,
                               [&flag](std::optional<bool> v) { flag = v; });
        QVERIFY(!flag);
        QVERIFY(m_engine->jsLog().isEmpty()); // another type is not a failure

        std::optional<QVariantMap> map;
        m_engine->evaluateDictionary(QStringLiteral("map"), QStringLiteral("label"), JSLogSeverity::warning,
                                     [&map](std::optional<QVariantMap> v) { map = v; });
        QCOMPARE(map->value("a").toInt(), 1);
        std::optional<double> number;
        m_engine->evaluateNumber(QStringLiteral("number"), QStringLiteral("textBoxWidth"), JSLogSeverity::warning,
                                 [&number](std::optional<double> v) { number = v; });
        QCOMPARE(number, std::optional<double>(2.5));

        number = 1;
        m_engine->evaluateNumber(QStringLiteral("nope()"), QStringLiteral("textBoxWidth"), JSLogSeverity::warning,
                                 [&number](std::optional<double> v) { number = v; });
        QVERIFY(!number);
        QCOMPARE(m_engine->jsLog().size(), 1);
        const JSLogEntry &entry = m_engine->jsLog().first();
        QCOMPARE(entry.source, QStringLiteral("textBoxWidth"));
        QCOMPARE(entry.severity, JSLogSeverity::warning);
        QCOMPARE(entry.jsSnippet, QStringLiteral("nope()"));
        QCOMPARE(entry.errorMessage, QStringLiteral("ReferenceError: nope is not defined"));
    }

    void logCapAndSnippet()
    {
        QSignalSpy changed(m_engine.get(), &PreviewEngine::jsLogChanged);
        for (int i = 0; i < 201; ++i)
            m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("s%1").arg(i), QStringLiteral("x"), QStringLiteral("e"));
        QCOMPARE(m_engine->jsLog().size(), 200);
        QCOMPARE(m_engine->jsLog().first().source, QStringLiteral("s1"));
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("s200"));
        QCOMPARE(changed.size(), 201);

        m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("long"), QString(300, QLatin1Char('a')), QString());
        QCOMPARE(m_engine->jsLog().last().jsSnippet, QString(120, QLatin1Char('a')));
        // Characters as the user sees them: a flag is one character of two code points.
        const QString flags = QString::fromUtf16(u"\U0001F1E9\U0001F1EA").repeated(130);
        m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("flags"), flags, QString());
        QCOMPARE(m_engine->jsLog().last().jsSnippet, flags.left(120 * 4));
    }

    void awaitedCalls()
    {
        // The wrapped script starts at once; the value arrives later over the channel.
        m_port->page = [](const QString &) { return QVariant(true); };
        std::optional<QVariant> value;
        bool answered = false;
        m_engine->evaluateAwaited(QStringLiteral("Promise.resolve(7)"), QStringLiteral("capture"), JSLogSeverity::debug,
                                  5s, [&](std::optional<QVariant> v) { answered = true; value = v; });
        QVERIFY(!answered);
        QCOMPARE(m_engine->pageCalls().pendingCount(), 1);
        m_port->listener->pageCallAnswered(QStringLiteral("call-1"), jsonBody(R"({"ok":true,"value":7})"));
        QVERIFY(answered);
        QCOMPARE(value->toInt(), 7);
        // A second answer under the same id is ignored.
        m_port->listener->pageCallAnswered(QStringLiteral("call-1"), jsonBody(R"({"ok":true,"value":8})"));
        QCOMPARE(value->toInt(), 7);

        answered = false;
        m_engine->evaluateAwaited(QStringLiteral("new Promise(() => {})"), QStringLiteral("capture"), JSLogSeverity::debug,
                                  5s, [&](std::optional<QVariant> v) { answered = true; value = v; });
        m_clock->advance(4999ms);
        QVERIFY(!answered);
        m_clock->advance(1ms);
        QVERIFY(answered);
        QVERIFY(!value);
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("the page call timed out"));

        // A page that does not run the wrapper fails the call at once.
        m_port->page = [](const QString &) { return QVariant(); };
        answered = false;
        m_engine->evaluateAwaited(QStringLiteral("1"), QStringLiteral("capture"), JSLogSeverity::debug, 5s,
                                  [&](std::optional<QVariant>) { answered = true; });
        QVERIFY(answered);
    }

    void plainCallsTimeOut()
    {
        // The view never answers (m_port->page unset): the call still ends, and its failure is logged.
        std::optional<std::optional<bool>> answer;
        m_engine->evaluateBool(QStringLiteral("true"), QStringLiteral("probe"), JSLogSeverity::warning,
                               [&answer](std::optional<bool> v) { answer = v; });
        QCOMPARE(m_engine->pageCalls().pendingCount(), 1);
        m_clock->advance(PageCallLayer::defaultTimeout - 1ms);
        QVERIFY(!answer);
        m_clock->advance(1ms);
        QVERIFY(answer);
        QVERIFY(!answer->has_value());
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
        QCOMPARE(m_engine->jsLog().size(), 1);
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("probe"));
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("the page call timed out"));
        // The view's late answer is ignored.
        m_port->waiting.front().second(FakeWebViewPort::envelope(true));
        QCOMPARE(m_engine->jsLog().size(), 1);
    }

    void callsEndWhenTheProcessEnds()
    {
        // A load in its readiness wait, a seek, a plain call and an awaited one, all waiting
        // on a page whose process then ends.
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id); // the first readiness poll now waits
        bool seeked = false;
        m_engine->seekProject(1.5, [&seeked] { seeked = true; });
        std::optional<PageCallResult> plain;
        m_engine->pageCalls().call(QStringLiteral("window.__setCaptureMode && window.__setCaptureMode(true)"),
                                   [&plain](const PageCallResult &r) { plain = r; });
        std::optional<PageCallResult> awaited;
        m_engine->pageCalls().callAsync(QStringLiteral("never()"), 60s, [&awaited](const PageCallResult &r) { awaited = r; });
        m_engine->setPendingPreviewJS(QStringLiteral("style()"));
        m_engine->drainPendingPreviewJS();
        QCoreApplication::processEvents(); // the live-style script goes out a turn later
        QVERIFY(m_engine->previewJSInFlight());
        QCOMPARE(m_engine->pageCalls().pendingCount(), 5);

        m_port->listener->renderProcessTerminated();
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::webContentProcessTerminated);
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(seeked);
        QVERIFY(plain && !plain->ok);
        QCOMPARE(plain->error, QStringLiteral("the page's process ended"));
        QVERIFY(awaited && !awaited->ok);
        QVERIFY(!m_engine->previewJSInFlight());
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
        bool seekLogged = false;
        for (const JSLogEntry &entry : m_engine->jsLog())
            seekLogged = seekLogged || (entry.source == QLatin1String("seekProject")
                                        && entry.errorMessage == QLatin1String("the page's process ended"));
        QVERIFY(seekLogged);

        // A call made before the next load fails too, a turn later, without reaching the view.
        const int sent = m_port->ran.size();
        std::optional<PageCallResult> late;
        m_engine->pageCalls().call(QStringLiteral("1"), [&late](const PageCallResult &r) { late = r; });
        QVERIFY(!late);
        QTRY_VERIFY(late);
        QVERIFY(!late->ok);
        QCOMPARE(m_port->ran.size(), sent);
        m_clock->advance(20s);
        QVERIFY(!m_engine->isProjectLoaded());

        // The next load works.
        pageReady(true, true);
        Outcome next;
        load(next);
        finishNavigation(m_port->loads[1].id);
        QVERIFY(next.called);
        QVERIFY(next.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        std::optional<PageCallResult> after;
        m_engine->pageCalls().call(QStringLiteral("1"), [&after](const PageCallResult &r) { after = r; });
        QVERIFY(after && after->ok);
    }

    void plainCallsEndWithThePage()
    {
        std::optional<PageCallResult> plain;
        m_engine->pageCalls().call(QStringLiteral("1"), [&plain](const PageCallResult &r) { plain = r; });
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(plain && !plain->ok);
        QCOMPARE(plain->error, QStringLiteral("the page was reloaded"));
    }

    void awaitedCallsEndWithThePage()
    {
        m_port->page = [](const QString &) { return QVariant(true); };
        bool answered = false;
        m_engine->evaluateAwaited(QStringLiteral("never"), QStringLiteral("capture"), JSLogSeverity::debug, 60s,
                                  [&](std::optional<QVariant> v) { answered = !v; });
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(answered);
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
    }

    void destructionAnswersNobody()
    {
        // Scripts still running when the engine goes are answered by the view as it
        // closes; none of those answers may reach the engine or its callers.
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id); // the readiness poll now waits on the page
        bool answered = false;
        m_engine->evaluateBool(QStringLiteral("true"), QStringLiteral("late"), JSLogSeverity::error,
                               [&answered](std::optional<bool>) { answered = true; });
        m_engine->evaluateAwaited(QStringLiteral("1"), QStringLiteral("late"), JSLogSeverity::error, 5s,
                                  [&answered](std::optional<QVariant>) { answered = true; });
        QCOMPARE(m_port->waiting.size(), size_t(3));
        m_engine.reset();
        QVERIFY(!answered);
        QVERIFY(!outcome.called);
    }

    void contextMenuReachesTheCallbacks()
    {
        ContextMenuHooks hooks = m_port->menuHooks;
        QVERIFY(hooks.duplicate && hooks.remove && hooks.replace && hooks.canDuplicate && hooks.canReplace);
        // No callbacks installed: items do nothing, checks answer false.
        hooks.duplicate();
        QVERIFY(!hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());

        QStringList called;
        m_engine->onContextDuplicate = [&called] { called << "duplicate"; };
        m_engine->onContextDelete = [&called] { called << "delete"; };
        m_engine->onContextReplace = [&called] { called << "replace"; };
        m_engine->canContextDuplicate = [] { return true; };
        m_engine->canContextReplace = [] { return false; };
        hooks.duplicate();
        hooks.remove();
        hooks.replace();
        QCOMPARE(called, (QStringList{"duplicate", "delete", "replace"}));
        QVERIFY(hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());

        // Closing the menu clears the page's hover box.
        hooks.menuClosed();
        QVERIFY(m_port->ran.last().contains(QLatin1String("__clearHighlight")));

        // After the engine is gone the hooks do nothing and the checks answer false.
        m_engine.reset();
        hooks.duplicate();
        hooks.remove();
        hooks.replace();
        hooks.menuClosed();
        QCOMPARE(called.size(), 3);
        QVERIFY(!hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());
    }

    void wrappersEscapeTheScript()
    {
        const QString script = QStringLiteral("'</script>\"\\\n'");
        const QString wrapped = PageCallLayer::wrapScript(script);
        // "\'<\/script>\"\\\n\'" in the page: every quote, backslash and line break escaped.
        const QString literal = QStringLiteral("\"\\'<\\/script>\\\"\\\\\\n\\'\"");
        QVERIFY2(wrapped.contains(literal), qPrintable(wrapped));
        QVERIFY(!wrapped.contains(QLatin1String("</script>")));
        QVERIFY(PageCallLayer::wrapAsyncScript(script, QStringLiteral("call-3")).contains(QLatin1String("\"call-3\"")));
    }
};

KINORA_TEST_GUILESS_MAIN(PreviewEngineTest)
#include "tst_preview_engine.moc"
