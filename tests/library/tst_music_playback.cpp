#include "library/FakeMusicPlayer.h"
#include "library/ToneFile.h"

#include "library/DecodedMusicPlayer.h"
#include "library/MusicPlayback.h"
#include "platform/MediaTypes.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QThreadPool>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::library;

namespace {

using FakePlayer = kinora::testing::FakeMusicPlayer;

MusicTrack track(const QString &file, double duration, double sourceStart = 0, double volume = 1, double fadeIn = 0,
                 double fadeOut = 0)
{
    MusicTrack t;
    t.assetFilename = file;
    t.originalName = file;
    t.sourceDuration = 60;
    t.sourceStart = sourceStart;
    t.duration = duration;
    t.volume = volume;
    t.fadeIn = fadeIn;
    t.fadeOut = fadeOut;
    return t;
}

MusicPlaybackInputs playing(const MusicTrack &t, double projectLength)
{
    return {true, t, std::nullopt, projectLength};
}

// A playback over fake players; remembers every player it made, by asset name.
struct FakeRig
{
    QStringList missing; // assets whose bytes are gone
    QList<QPair<QString, FakePlayer *>> made;
    QString lastAsked;
    MusicPlayback playback{[this](const QString &name) -> std::optional<AssetBytes> {
                               lastAsked = name;
                               if (missing.contains(name))
                                   return std::nullopt;
                               return AssetBytes(name.toUtf8());
                           },
                           [this](const AssetBytes &bytes) -> std::unique_ptr<MusicPlayer> {
                               auto p = std::make_unique<FakePlayer>();
                               made.append({QString::fromUtf8(bytes.readAll().valueOr(QByteArray())), p.get()});
                               return p;
                           }};
    FakePlayer *player() const { return static_cast<FakePlayer *>(playback.player()); }
};

} // namespace

class TestMusicPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsAtSourcePositionOfPlayhead();
    void driftBeyondLimitReseeks_data();
    void driftBeyondLimitReseeks();
    void stopsAtPlayedLength_data();
    void stopsAtPlayedLength();
    void gainFollowsEnvelope();
    void seekingWhileStoppedNeverStarts();
    void liveAdjustmentChangesGainAndStop();
    void replacingMusicDropsPlayer();
    void missingBytesLeaveSilence();
    void unplayableContentIsTriedOnce();
    void contentIsCheckedOffTheGuiThread();

    void realPlayerKeepsClockWithoutDevice();
    void realPlayerFollowsSeekWithinDriftLimit();
    void realPlayerIsMadeFromWhatTheCheckRead();

private:
    QTemporaryDir m_dir;
    QByteArray m_tone;
};

void TestMusicPlayback::initTestCase()
{
    media::setLogLevel(AV_LOG_QUIET);
    const QString path = m_dir.filePath(QStringLiteral("tone.mp3"));
    const QString error = testing::writeTone(path, testing::ToneFormat::mp3, 8.0,
                                             [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_tone = file.readAll();
}

void TestMusicPlayback::startsAtSourcePositionOfPlayhead()
{
    FakeRig rig;
    rig.playback.sync(3.0, playing(track(QStringLiteral("a.mp3"), 20, 5), 30));
    QVERIFY(rig.player());
    QVERIFY(rig.player()->playing);
    QCOMPARE(rig.player()->time, 8.0);
    QCOMPARE(rig.playback.playerFileName(), QStringLiteral("a.mp3"));
}

void TestMusicPlayback::driftBeyondLimitReseeks_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("reseeks");
    QTest::newRow("0.05 behind") << -0.05 << false;
    QTest::newRow("0.05 ahead") << 0.05 << false;
    QTest::newRow("0.1 behind") << -0.1 << true;
    QTest::newRow("0.1 ahead") << 0.1 << true;
    QTest::newRow("a jump of 4 s") << 4.0 << true;
}

void TestMusicPlayback::driftBeyondLimitReseeks()
{
    QFETCH(double, offset);
    QFETCH(bool, reseeks);
    FakeRig rig;
    const auto inputs = playing(track(QStringLiteral("a.mp3"), 20, 1), 30);
    rig.playback.sync(2.0, inputs);
    FakePlayer *p = rig.player();
    QVERIFY(p);
    p->time = 6.0 + offset; // the player's own clock against the playhead's 5 + 1
    const int seeks = p->seeks;
    rig.playback.sync(5.0, inputs);
    QCOMPARE(p->seeks - seeks, reseeks ? 1 : 0);
    QCOMPARE(p->time, reseeks ? 6.0 : 6.0 + offset);
    QVERIFY(p->playing);
    QCOMPARE(p->plays, 1);
}

void TestMusicPlayback::stopsAtPlayedLength_data()
{
    QTest::addColumn<double>("projectLength");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("stop");
    QTest::newRow("project shorter") << 12.0 << 20.0 << 12.0;
    QTest::newRow("music shorter") << 12.0 << 6.0 << 6.0;
}

void TestMusicPlayback::stopsAtPlayedLength()
{
    QFETCH(double, projectLength);
    QFETCH(double, duration);
    QFETCH(double, stop);
    FakeRig rig;
    const auto inputs = playing(track(QStringLiteral("a.mp3"), duration, 0, 1, 0, 2), projectLength);
    rig.playback.sync(stop - 0.5, inputs);
    QVERIFY(rig.player()->playing);
    QCOMPARE(rig.player()->gain, 0.25f); // half a second into a 2 s fade-out before the stop
    rig.player()->time = stop;
    rig.playback.sync(stop, inputs);
    QVERIFY(!rig.player()->playing);
    rig.playback.sync(stop + 1, inputs);
    QVERIFY(!rig.player()->playing);
}

void TestMusicPlayback::gainFollowsEnvelope()
{
    FakeRig rig;
    rig.playback.sync(1.0, playing(track(QStringLiteral("a.mp3"), 10, 0, 0.8, 2), 10));
    QCOMPARE(rig.player()->gain, 0.4f);
    QCOMPARE(musicGainAt(track(QStringLiteral("a.mp3"), 10, 0, 0.8, 2), 10, 1.0), 0.4f);
}

void TestMusicPlayback::seekingWhileStoppedNeverStarts()
{
    FakeRig rig;
    MusicPlaybackInputs stopped{false, track(QStringLiteral("a.mp3"), 10), std::nullopt, 10};
    rig.playback.sync(2.0, stopped);
    rig.playback.sync(7.0, stopped);
    QVERIFY(!rig.player() || !rig.player()->playing);
    QCOMPARE(rig.made.size(), 0);

    // Playing, then stopping, pauses the player.
    rig.playback.sync(2.0, playing(track(QStringLiteral("a.mp3"), 10), 10));
    QVERIFY(rig.player()->playing);
    rig.playback.sync(2.1, stopped);
    QVERIFY(!rig.player()->playing);
}

void TestMusicPlayback::liveAdjustmentChangesGainAndStop()
{
    FakeRig rig;
    const MusicTrack committed = track(QStringLiteral("a.mp3"), 10, 0, 1.0);
    rig.playback.sync(4.0, playing(committed, 10));
    QCOMPARE(rig.player()->gain, 1.0f);

    MusicTrack dragged = committed;
    dragged.duration = 4.5;
    dragged.volume = 0.5;
    MusicPlaybackInputs inputs{true, committed, dragged, 10};
    rig.player()->time = 4.2;
    rig.playback.sync(4.2, inputs);
    QCOMPARE(rig.player()->gain, 0.5f);
    QVERIFY(rig.player()->playing);
    rig.playback.sync(4.5, inputs);
    QVERIFY(!rig.player()->playing); // the dragged tail ends the music at once
    QCOMPARE(rig.made.size(), 1);

    // A preview without committed music is not heard.
    rig.player()->time = 1.0;
    rig.playback.sync(1.0, playing(committed, 10));
    QVERIFY(rig.player()->playing);
    rig.playback.sync(1.0, MusicPlaybackInputs{true, std::nullopt, dragged, 10});
    QVERIFY(!rig.player()->playing);
}

void TestMusicPlayback::replacingMusicDropsPlayer()
{
    FakeRig rig;
    rig.playback.sync(1.0, playing(track(QStringLiteral("a.mp3"), 10), 10));
    QCOMPARE(rig.made.size(), 1);

    // The same asset with other settings keeps the player.
    rig.playback.musicChanged(track(QStringLiteral("a.mp3"), 5));
    QVERIFY(rig.player());

    rig.playback.musicChanged(track(QStringLiteral("b.mp3"), 10));
    QVERIFY(!rig.player());
    QVERIFY(rig.playback.playerFileName().isEmpty());
    rig.playback.sync(1.1, playing(track(QStringLiteral("b.mp3"), 10), 10));
    QCOMPARE(rig.made.size(), 2);
    QCOMPARE(rig.made.last().first, QStringLiteral("b.mp3"));
    QVERIFY(rig.player()->playing);
    QCOMPARE(rig.playback.playerFileName(), QStringLiteral("b.mp3"));

    rig.playback.musicChanged(std::nullopt);
    QVERIFY(!rig.player());
}

void TestMusicPlayback::missingBytesLeaveSilence()
{
    FakeRig rig;
    rig.missing << QStringLiteral("gone.mp3");
    rig.playback.sync(1.0, playing(track(QStringLiteral("gone.mp3"), 10), 10));
    QVERIFY(!rig.player());
    QCOMPARE(rig.made.size(), 0);
    // Every later sync tries again.
    rig.lastAsked.clear();
    rig.playback.sync(1.1, playing(track(QStringLiteral("gone.mp3"), 10), 10));
    QCOMPARE(rig.lastAsked, QStringLiteral("gone.mp3"));
}

// Music whose bytes no player takes is not read and probed again at every sync (each try
// of a damaged file costs tens of milliseconds on the GUI thread): once per content, said
// once in the log. New bytes for the asset are tried afresh.
void TestMusicPlayback::unplayableContentIsTriedOnce()
{
    QHash<QString, AssetBytes> stored{{QStringLiteral("song.mp3"), AssetBytes(QByteArray("damaged"))}};
    int tries = 0;
    MusicPlayback playback(
        [&stored](const QString &name) -> std::optional<AssetBytes> {
            const auto found = stored.constFind(name);
            return found == stored.constEnd() ? std::nullopt : std::optional(*found);
        },
        [&tries](const AssetBytes &bytes) -> std::unique_ptr<MusicPlayer> {
            ++tries;
            if (bytes.readAll().valueOr(QByteArray()).startsWith("damaged"))
                return nullptr;
            return std::make_unique<FakePlayer>();
        });
    static int unplayableLines = 0;
    unplayableLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains(QStringLiteral("cannot be played")))
            ++unplayableLines;
    });
    const auto inputs = playing(track(QStringLiteral("song.mp3"), 10), 10);
    for (int tick = 0; tick < 30; ++tick)
        playback.sync(1.0 + tick / 60.0, inputs);
    QVERIFY(!playback.player());
    QCOMPARE(tries, 1);

    stored.insert(QStringLiteral("song.mp3"), AssetBytes(QByteArray("damaged, another way")));
    for (int tick = 0; tick < 30; ++tick)
        playback.sync(2.0 + tick / 60.0, inputs);
    QCOMPARE(tries, 2);

    stored.insert(QStringLiteral("song.mp3"), AssetBytes(QByteArray("repaired")));
    playback.sync(3.0, inputs);
    qInstallMessageHandler(previous);
    QCOMPARE(tries, 3);
    QVERIFY(playback.player());
    QVERIFY(playback.player()->isPlaying());
    QCOMPARE(unplayableLines, 2);
}

// With a check, new content is checked on a worker thread and no player is made on the GUI
// thread until the check found it playable; damaged content never reaches the factory.
void TestMusicPlayback::contentIsCheckedOffTheGuiThread()
{
    QHash<QString, AssetBytes> stored{{QStringLiteral("song.mp3"), AssetBytes(QByteArray("damaged"))}};
    int made = 0;
    QAtomicInt checks = 0;
    QAtomicInt checkedOnGuiThread = 0;
    QThread *const gui = QThread::currentThread();
    MusicPlayback playback(
        [&stored](const QString &name) -> std::optional<AssetBytes> {
            const auto found = stored.constFind(name);
            return found == stored.constEnd() ? std::nullopt : std::optional(*found);
        },
        [&made](const AssetBytes &) -> std::unique_ptr<MusicPlayer> {
            ++made;
            return std::make_unique<FakePlayer>();
        },
        [&checks, &checkedOnGuiThread, gui](const AssetBytes &bytes) {
            checks.fetchAndAddOrdered(1);
            if (QThread::currentThread() == gui)
                checkedOnGuiThread.fetchAndAddOrdered(1);
            return !bytes.readAll().valueOr(QByteArray()).startsWith("damaged");
        });
    const auto inputs = playing(track(QStringLiteral("song.mp3"), 10), 10);
    for (int tick = 0; tick < 30; ++tick) {
        playback.sync(1.0 + tick / 60.0, inputs);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(checks.loadAcquire(), 1);
    for (int tick = 0; tick < 30; ++tick)
        playback.sync(2.0 + tick / 60.0, inputs);
    QCOMPARE(checks.loadAcquire(), 1);
    QCOMPARE(made, 0);
    QVERIFY(!playback.player());

    stored.insert(QStringLiteral("song.mp3"), AssetBytes(QByteArray("repaired")));
    playback.sync(3.0, inputs);
    QVERIFY(!playback.player()); // silent until the answer
    QTRY_VERIFY((playback.sync(3.0, inputs), playback.player()));
    QCOMPARE(made, 1);
    QVERIFY(playback.player()->isPlaying());
    QCOMPARE(checks.loadAcquire(), 2);
    QCOMPARE(checkedOnGuiThread.loadAcquire(), 0);
}

void TestMusicPlayback::realPlayerKeepsClockWithoutDevice()
{
    // This test runs with no sound server: the player keeps time silently, saying so once.
    int silenceLines = 0;
    static int *counter = nullptr;
    counter = &silenceLines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (QByteArray(context.category) == "kinora.audio" && text.startsWith(QStringLiteral("no audio output")))
            ++*counter;
    });
    auto first = DecodedMusicPlayer::create(AssetBytes(m_tone));
    auto second = DecodedMusicPlayer::create(AssetBytes(m_tone));
    qInstallMessageHandler(previous);
    QVERIFY(first.ok() && second.ok());
    QCOMPARE(silenceLines, 1);
    DecodedMusicPlayer &player = **first;
    QVERIFY(!player.hasOutputDevice());
    QVERIFY(std::abs(player.duration() - 8.0) < 0.1);

    player.setCurrentTime(2.0);
    QVERIFY(!player.isPlaying());
    QElapsedTimer wall;
    wall.start();
    player.play();
    QVERIFY(player.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 2.3, 10000);
    const double advanced = player.currentTime() - 2.0;
    QVERIFY(advanced <= double(wall.nsecsElapsed()) / 1e9 + 1e-3); // never ahead of real time
    player.pause();
    const double paused = player.currentTime();
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.currentTime(), paused);

    // Playing past the end stops the player.
    player.setCurrentTime(7.9);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QCOMPARE(player.currentTime(), player.duration());
}

void TestMusicPlayback::realPlayerFollowsSeekWithinDriftLimit()
{
    auto lookup = [this](const QString &) -> std::optional<AssetBytes> { return AssetBytes(m_tone); };
    MusicPlayback playback(lookup);
    const auto inputs = playing(track(QStringLiteral("tone.mp3"), 8, 0.5), 8);
    // The file is probed off the GUI thread first; the music is silent until then.
    playback.sync(1.0, inputs);
    QVERIFY(!playback.player());
    QTRY_VERIFY_WITH_TIMEOUT((playback.sync(1.0, inputs), playback.player()), 10000);
    MusicPlayer *player = playback.player();
    player->pause();
    QElapsedTimer clock;
    clock.start();
    playback.sync(1.0, inputs);
    QVERIFY(player->isPlaying());
    // The player runs from 1.5 s into the file since some moment inside the sync call.
    double position = player->currentTime();
    QVERIFY(position >= 1.5 && position - 1.5 <= double(clock.nsecsElapsed()) / 1e9);

    // The playhead jumps (a seek while playing): the next sync brings the player there.
    clock.restart();
    playback.sync(5.0, inputs);
    position = player->currentTime();
    QVERIFY(position >= 5.5 && position - 5.5 <= double(clock.nsecsElapsed()) / 1e9);
    QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 5.7, 10000);

    // A playhead that keeps running with the player is followed without a seek: the player's
    // position moves on continuously across the sync.
    const double before = player->currentTime();
    const double t = 5.0 + double(clock.nsecsElapsed()) / 1e9;
    playback.sync(t, inputs);
    const double after = player->currentTime();
    QVERIFY(after >= before);
    QVERIFY(std::abs(after - (t + 0.5)) <= kMusicDriftLimit);
}

// The file is read once, by the check on a worker thread; the player is made on the GUI thread
// from what the check read. A file cut short once the check is done shows it: read again on
// the GUI thread it would no longer hold its bytes, and the music would stay silent.
void TestMusicPlayback::realPlayerIsMadeFromWhatTheCheckRead()
{
    const QString path = m_dir.filePath(QStringLiteral("long.wav"));
    const QString error = testing::writeTone(path, testing::ToneFormat::wav, 8.0,
                                             [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto opened = AssetBytes::fromFile(path);
    QVERIFY(opened.ok());
    const AssetBytes bytes = *opened;
    QVERIFY(bytes.isFileBacked()); // read when needed, by whoever needs it
    MusicPlayback playback([&bytes](const QString &) -> std::optional<AssetBytes> { return bytes; });
    const auto inputs = playing(track(QStringLiteral("long.wav"), 8), 8);

    playback.sync(1.0, inputs);
    QVERIFY(!playback.player());
    QThreadPool::globalInstance()->waitForDone(); // the check has read the file
    QVERIFY(QFile::resize(path, 1000));
    QVERIFY(!bytes.readAll().ok());

    QTRY_VERIFY_WITH_TIMEOUT((playback.sync(1.0, inputs), playback.player()), 10000);
    QVERIFY(playback.player()->isPlaying());
    QVERIFY(std::abs(playback.player()->duration() - 8.0) < 0.1);
}

KINORA_TEST_GUILESS_MAIN(TestMusicPlayback)
#include "tst_music_playback.moc"
