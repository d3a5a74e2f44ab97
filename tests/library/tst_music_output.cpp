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

} // namespace

// Runs with a private sound server whose only output is a null sink; what the player sends
// there is read back through the server's capture of that sink.
class TestMusicOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsThroughTheSink();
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
    QAudioDevice monitor;
    for (const QAudioDevice &d : QMediaDevices::audioInputs()) {
        if (d.id() == "kinora_null_capture")
            monitor = d;
    }
    QVERIFY2(!monitor.isNull(), "the capture of the null sink is not listed");
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(2);
    format.setSampleRate(48000);
    QAudioSource recorder(monitor, format);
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
