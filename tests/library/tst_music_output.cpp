#include "library/ToneFile.h"

#include "library/DecodedMusicPlayer.h"
#include "platform/AudioOutput.h"
#include "platform/MediaTypes.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::library;

namespace {

// The loudest sample of 16-bit stereo audio, 0...1.
double loudest(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const std::int16_t *>(pcm.constData());
    int peak = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak / 32768.0;
}

// The whole 16-bit stereo frames of what a capture recorded so far.
QByteArray wholeFrames(const QByteArray &pcm)
{
    return pcm.left(pcm.size() - pcm.size() % 4);
}

// A quarter of a second of 16-bit stereo at 48 kHz, in bytes.
constexpr qsizetype kQuarterSecond = 48000 / 4 * 4;

QAudioFormat stereo16()
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(2);
    format.setSampleRate(48000);
    return format;
}

// What the null sink plays, as an input.
QAudioDevice nullCapture()
{
    for (const QAudioDevice &d : QMediaDevices::audioInputs()) {
        if (d.id() == "kinora_null_capture")
            return d;
    }
    return {};
}

} // namespace

// Runs with a private sound server whose only output is a null sink; what the player sends
// there is read back through the server's capture of that sink.
class TestMusicOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsThroughTheSink();
    void firstReadsGetSound_data();
    void firstReadsGetSound();
    void aSeekHearsNothingOfTheOldPlace();
    void quitsWhilePlayingWithoutCrashing();

private:
    QTemporaryDir m_dir;
    QByteArray m_tone;
    QString m_tonePath;
};

void TestMusicOutput::initTestCase()
{
    media::setLogLevel(AV_LOG_QUIET);
    QVERIFY2(audio::AudioOutput().hasDevice(), "the test's sound server is not running");
    const QString path = m_dir.filePath(QStringLiteral("tone.m4a"));
    const QString error = testing::writeTone(path, testing::ToneFormat::m4a, 20.0,
                                             [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_tone = file.readAll();
    m_tonePath = path;
}

void TestMusicOutput::playsThroughTheSink()
{
    const QAudioDevice monitor = nullCapture();
    QVERIFY2(!monitor.isNull(), "the capture of the null sink is not listed");
    QAudioSource recorder(monitor, stereo16());
    QBuffer recorded;
    recorded.open(QIODevice::WriteOnly);
    recorder.start(&recorded);

    auto created = DecodedMusicPlayer::create(AssetBytes(m_tone));
    QVERIFY(created.ok());
    DecodedMusicPlayer &player = **created;
    QVERIFY(player.hasOutputDevice());
    player.setVolume(0.5f);
    player.setCurrentTime(3.0);
    QElapsedTimer wall;
    wall.start();
    player.play();

    // The device takes decoded audio, and the position runs with the clock.
    QTRY_VERIFY_WITH_TIMEOUT(player.decodedSecondsPlayed() > 0.5, 15000);
    const double position = player.currentTime();
    QVERIFY(position > 3.0);
    QVERIFY(position - 3.0 <= double(wall.nsecsElapsed()) / 1e9 + 1e-3);
    QVERIFY(player.isPlaying());

    // What reached the sink is the tone at the player's gain: 0.5 x 0.5.
    QTRY_VERIFY_WITH_TIMEOUT(loudest(recorded.data()) > 0.2, 15000);
    QVERIFY2(loudest(recorded.data()) < 0.3, qPrintable(QString::number(loudest(recorded.data()))));

    // Pausing stops the clock; a seek while playing lands at the target.
    player.pause();
    const double paused = player.currentTime();
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.currentTime(), paused);
    player.play();
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    player.setCurrentTime(12.0);
    const double sought = player.currentTime();
    QVERIFY(sought >= 12.0 && sought - 12.0 <= double(sinceSeek.nsecsElapsed()) / 1e9);
    const double taken = player.decodedSecondsPlayed();
    QVERIFY(taken < 0.5); // counted again from the seek
    QTRY_VERIFY_WITH_TIMEOUT(player.decodedSecondsPlayed() > 0.3, 15000);
    recorder.stop();
}

void TestMusicOutput::firstReadsGetSound_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<bool>("seekWhilePlaying");
    QTest::newRow("play from the start") << 0.0 << false;
    QTest::newRow("play from the middle") << 10.0 << false;
    QTest::newRow("seek while playing") << 15.0 << true;
}

// The device asks for its first samples within milliseconds of starting; one given silence
// asks again only once its buffer has drained, so the music would start late. So the device
// starts only once the worker has sound, and every start and seek (eight in a row on one
// output, as a user scrubbing) gives it sound first; the position runs from the target.
void TestMusicOutput::firstReadsGetSound()
{
    QFETCH(double, from);
    QFETCH(bool, seekWhilePlaying);
    auto created = DecodedMusicPlayer::create(AssetBytes(m_tone));
    QVERIFY(created.ok());
    DecodedMusicPlayer &player = **created;
    QVERIFY(player.hasOutputDevice());
    for (int round = 0; round < 8; ++round) {
        const double target = seekWhilePlaying ? from - round : from + round;
        if (seekWhilePlaying) {
            if (!player.isPlaying())
                player.play();
            player.setCurrentTime(target);
        } else {
            player.pause();
            player.setCurrentTime(target);
            player.play();
        }
        QVERIFY(player.isPlaying());
        QVERIFY2(!player.isOutputStarted(), "the device runs before the worker had sound for it");
        QTRY_VERIFY_WITH_TIMEOUT(player.decodedSecondsPlayed() > 0, 15000);
        QVERIFY2(player.silenceBeforeSound() == 0.0, qPrintable(QString::number(player.silenceBeforeSound())));
        QVERIFY(player.currentTime() > target);
    }
}

// After a seek the device hears nothing of the place it left: the file is silent up to 10 s
// and loud after; the player plays the loud part, pauses, and plays the silent part.
void TestMusicOutput::aSeekHearsNothingOfTheOldPlace()
{
    const QString path = m_dir.filePath(QStringLiteral("late.m4a"));
    const QString error = testing::writeTone(path, testing::ToneFormat::m4a, 20.0, [](double t) {
        return t < 10 ? 0.0 : 0.5 * std::sin(2 * M_PI * 440 * t);
    });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    auto created = DecodedMusicPlayer::create(AssetBytes(file.readAll()));
    QVERIFY(created.ok());
    DecodedMusicPlayer &player = **created;

    QAudioSource recorder(nullCapture(), stereo16());
    QBuffer recorded;
    recorded.open(QIODevice::WriteOnly);
    recorder.start(&recorded);
    for (int round = 0; round < 3; ++round) {
        player.setCurrentTime(12.0 + round);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.decodedSecondsPlayed() > 0.3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(loudest(recorded.data()) > 0.2, 15000);
        player.pause();
        // What the sink still had of the loud part has reached the capture once a quarter
        // second of silence follows it.
        const qsizetype paused = recorded.data().size();
        QTRY_VERIFY_WITH_TIMEOUT(recorded.data().size() - paused > kQuarterSecond
                                     && loudest(wholeFrames(recorded.data()).right(kQuarterSecond)) < 0.01,
                                 15000);
        const qsizetype resumed = wholeFrames(recorded.data()).size();
        player.setCurrentTime(3.0);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.decodedSecondsPlayed() > 0.3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(recorded.data().size() - resumed > 2 * kQuarterSecond, 15000);
        const double heard = loudest(recorded.data().mid(resumed));
        QVERIFY2(heard < 0.01, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(heard)));
        player.pause();
    }
    recorder.stop();
}

// Quitting while music plays used to abort the process on its way out in about one run of five
// (Qt Multimedia's sound-server teardown racing its own event thread as the server reports the
// sink going idle), so the quit runs many times. One at a time: each quit then idles the sink.
void TestMusicOutput::quitsWhilePlayingWithoutCrashing()
{
    constexpr int runs = 40;
    for (int run = 1; run <= runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(KINORA_MUSIC_QUIT_CHILD), {m_tonePath});
        QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("run %1 of %2 crashed on quitting").arg(run).arg(runs)));
        QCOMPARE(child.exitCode(), 0);
    }
}

namespace {

// Ends like the application: the test itself plays through Qt Multimedia too.
int runMusicOutput(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestMusicOutput test;
        status = QTest::qExec(&test, argc, argv);
    }
    audio::endProcess(status);
}

} // namespace
KINORA_TEST_ENTRY(runMusicOutput)
#include "tst_music_output.moc"
