// The playback clock on an injected steady clock and a fake page: the steps it takes, the
// loop at the end, pauses, frame-rate changes, the timer's period, and the follower that
// seeks when the playhead is moved while stopped.
#include "controller/ControllerRig.h"

#include "controller/Playhead.h"
#include "strip/PlaybackClock.h"

#include <QElapsedTimer>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::strip;
using namespace kinora::testing;
using namespace std::chrono_literals;

class PlaybackClockTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> m_project;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<PlaybackClock> m_clock;
    PlaybackClock::TimePoint m_now{std::chrono::seconds(1000)};
    QList<double> m_seeks; // every seek's time, as the music sees it

    Project &project() { return *m_project; }
    ProjectController &controller() { return *m_rig->controller; }

    void tickAfter(std::chrono::duration<double> elapsed)
    {
        m_now += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
        m_clock->tick(m_now);
    }

    // Scenes of 2 s and 3 s on a loaded page.
    void loadScenes()
    {
        project().addScene(QStringLiteral("A"), 2);
        project().addScene(QStringLiteral("B"), 3);
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(m_rig->engine().isProjectLoaded());
        m_seeks.clear();
    }

    void play() { project().setPlaybackState(Project::PlaybackState::playing); }

private slots:
    void init()
    {
        m_project = std::make_unique<Project>();
        m_rig = std::make_unique<ControllerRig>(*m_project);
        m_seeks.clear();
        controller().hooks().syncMusicPlayer = [this](double t) { m_seeks << t; };
        m_clock = std::make_unique<PlaybackClock>(controller(), [this] { return m_now; });
    }

    void cleanup()
    {
        m_clock.reset();
        m_rig.reset();
        m_project.reset();
    }

    void intervalFollowsTheFrameRate_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("60") << 60 << 17;
        QTest::newRow("30") << 30 << 33;
        QTest::newRow("24") << 24 << 42;
        QTest::newRow("1") << 1 << 1000;
        // A frame rate below 1 counts as 1 rather than dividing by zero.
        QTest::newRow("0") << 0 << 1000;
        QTest::newRow("-5") << -5 << 1000;
    }
    void intervalFollowsTheFrameRate()
    {
        QFETCH(int, fps);
        QFETCH(int, intervalMs);
        m_clock->setActive(true);
        project().setFps(fps);
        QCOMPARE(m_clock->intervalMs(), intervalMs);
        QCOMPARE(m_clock->timer().interval(), intervalMs);
        QCOMPARE(m_clock->timer().timerType(), Qt::PreciseTimer);
    }

    // An idle window wakes for nothing: the timer runs only while an active clock's project plays.
    void timerRunsOnlyWhilePlaying()
    {
        loadScenes();
        m_clock->setActive(true);
        QVERIFY(!m_clock->timer().isActive());
        play();
        QVERIFY(m_clock->timer().isActive());
        project().setPlaybackState(Project::PlaybackState::stopped);
        QVERIFY(!m_clock->timer().isActive());
        QVERIFY(!m_clock->anchor());
        play();
        m_clock->setActive(false);
        QVERIFY(!m_clock->timer().isActive());
        m_clock->setActive(true);
        QVERIFY(m_clock->timer().isActive());
    }

    void firstStepIsOneFrame_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<double>("step");
        QTest::newRow("60") << 60 << 1.0 / 60;
        QTest::newRow("24") << 24 << 1.0 / 24;
        QTest::newRow("0 counts as 1") << 0 << 1.0;
    }
    void firstStepIsOneFrame()
    {
        QFETCH(int, fps);
        QFETCH(double, step);
        loadScenes();
        project().setFps(fps);
        play();
        tickAfter(5s); // the first firing of a run steps one frame, whatever time passed
        QCOMPARE(project().globalTime(), step);
        QCOMPARE(m_seeks, QList<double>{step});
    }

    // The second firing steps the measured time since the first.
    void laterStepsAreMeasured_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("step");
        QTest::newRow("a frame late") << 0.04 << 0.04;
        // A firing held back by a slow preview frame is made up: the music plays on meanwhile.
        QTest::newRow("a slow frame late") << 0.6 << 0.6;
        QTest::newRow("a second and a half late") << 1.5 << 1.5;
        // A machine that slept does not make the playhead leap.
        QTest::newRow("five seconds capped") << 5.0 << 2.0;
        QTest::newRow("clock set back") << -1.0 << 0.0;
        QTest::newRow("same instant") << 0.0 << 0.0;
    }
    void laterStepsAreMeasured()
    {
        QFETCH(double, elapsed);
        QFETCH(double, step);
        loadScenes();
        project().setFps(60);
        play();
        tickAfter(0s);
        const double before = project().globalTime();
        tickAfter(std::chrono::duration<double>(elapsed));
        QVERIFY2(qFuzzyCompare(1 + project().globalTime() - before, 1 + step),
                 qPrintable(QString::number(project().globalTime() - before)));
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
    }

    void wrapsAtTheEndAndSeeksZero_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("fps");
        QTest::newRow("past the end") << 4.99 << 60;
        QTest::newRow("exactly on the end") << 4.75 << 4; // 4.75 + 1/4 is 5 exactly
    }
    void wrapsAtTheEndAndSeeksZero()
    {
        QFETCH(double, from);
        QFETCH(int, fps);
        loadScenes();
        project().setFps(fps);
        project().setGlobalTime(from);
        m_seeks.clear();
        play();
        tickAfter(0s);
        QCOMPARE(project().globalTime(), 0.0);
        QCOMPARE(m_seeks, QList<double>{0.0});
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(project().scenes().first()->id()));
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
        // And it goes on from the start.
        tickAfter(0.1s);
        QCOMPARE(project().globalTime(), 0.1);
    }

    void playAtTheEndRewindsBeforeTheFirstTick()
    {
        loadScenes();
        project().setFps(60);
        project().setGlobalTime(5.0);
        togglePlayback(controller());
        QCOMPARE(project().globalTime(), 0.0);
        tickAfter(1s);
        QCOMPARE(project().globalTime(), 1.0 / 60);
    }

    void aPauseIsNotPlayedThrough()
    {
        loadScenes();
        project().setFps(60);
        play();
        tickAfter(0s);
        tickAfter(0.1s);
        const double paused = project().globalTime();
        project().setPlaybackState(Project::PlaybackState::stopped);
        tickAfter(0.1s); // the firing while stopped forgets the anchor
        QVERIFY(!m_clock->anchor());
        QCOMPARE(project().globalTime(), paused);
        m_now += 10s;
        play();
        tickAfter(0.02s);
        QVERIFY(qFuzzyCompare(project().globalTime(), paused + 1.0 / 60));
    }

    // A pause so short that no firing fell into it leaves the anchor: the next step is the
    // time since the last firing, capped.
    void aPauseWithoutFiringKeepsTheAnchor()
    {
        loadScenes();
        project().setFps(60);
        play();
        tickAfter(0s);
        project().setPlaybackState(Project::PlaybackState::stopped);
        play();
        QVERIFY(m_clock->anchor());
        tickAfter(0.05s);
        QVERIFY(qFuzzyCompare(project().globalTime(), 1.0 / 60 + 0.05));
    }

    void frameRateChangeKeepsRealTime()
    {
        loadScenes();
        project().setFps(60);
        m_clock->setActive(true);
        play();
        tickAfter(0s);
        project().setFps(24);
        QCOMPARE(m_clock->timer().interval(), 42);
        const double before = project().globalTime();
        for (int i = 0; i < 12; ++i)
            tickAfter(1.0s / 24);
        QVERIFY2(std::abs(project().globalTime() - before - 0.5) < 1e-6,
                 qPrintable(QString::number(project().globalTime() - before)));
    }

    // The real timer on the steady clock: the playhead keeps up with the time that passed,
    // and stands still once the clock is inactive.
    void realTimerAdvancesInRealTime()
    {
        m_clock.reset();
        m_clock = std::make_unique<PlaybackClock>(controller());
        project().addScene(QStringLiteral("Long"), 60);
        project().setFps(60);
        QElapsedTimer elapsed;
        elapsed.start();
        m_clock->setActive(true);
        play();
        QTRY_VERIFY(project().globalTime() >= 0.2);
        const double measured = elapsed.nsecsElapsed() / 1e9;
        // Never ahead of real time by more than the first frame step.
        QVERIFY2(project().globalTime() <= measured + 1.0 / 60 + 1e-6,
                 qPrintable(QStringLiteral("%1 s played in %2 s").arg(project().globalTime()).arg(measured)));
        m_clock->setActive(false);
        QVERIFY(!m_clock->timer().isActive());
    }

    void followerSeeksOnceWhenStoppedAndLoaded()
    {
        loadScenes();
        m_clock->setActive(true);
        const int pageSeeks = m_rig->ranWith(QStringLiteral("__seekProject")).size();
        project().setGlobalTime(3.5);
        QCOMPARE(m_seeks, QList<double>{3.5});
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(project().scenes().at(1)->id()));
        QTRY_COMPARE(m_rig->ranWith(QStringLiteral("__seekProject")).size(), pageSeeks + 1);
        // Storing the same time again is no change.
        project().setGlobalTime(3.5);
        QCOMPARE(m_seeks.size(), 1);
    }

    void followerIdleWhileLoadingPlayingOrInactive()
    {
        project().addScene(QStringLiteral("A"), 2);
        project().addScene(QStringLiteral("B"), 3);
        m_clock->setActive(true);
        controller().previewSync().refresh(); // the page starts loading and is not done
        QVERIFY(!m_rig->engine().isProjectLoaded());
        project().setGlobalTime(1.0);
        QCOMPARE(m_seeks, QList<double>());

        m_rig->finishNavigation();
        QTRY_VERIFY(m_rig->engine().isProjectLoaded());
        m_seeks.clear();
        play();
        project().setGlobalTime(2.5);
        QCOMPARE(m_seeks, QList<double>());

        project().setPlaybackState(Project::PlaybackState::stopped);
        m_clock->setActive(false);
        project().setGlobalTime(4.0);
        QCOMPARE(m_seeks, QList<double>());
    }

    void playDoesNothingDuringAnExport()
    {
        loadScenes();
        project().setGlobalTime(5.0);
        controller().setIsExporting(true);
        togglePlayback(controller());
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(project().globalTime(), 5.0);
    }
};

KINORA_TEST_MAIN(PlaybackClockTest)
#include "tst_playback_clock.moc"
