#include "library/ToneFile.h"

#include "library/DecodedMusicPlayer.h"
#include "platform/MediaTypes.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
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

private:
    QTemporaryDir m_dir;
    QByteArray m_tone;
};

void TestMusicOutput::initTestCase()
{
    media::setLogLevel(AV_LOG_QUIET);
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "the test's sound server is not running");
    const QString path = m_dir.filePath(QStringLiteral("tone.m4a"));
    const QString error = testing::writeTone(path, testing::ToneFormat::m4a, 20.0,
                                             [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_tone = file.readAll();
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

KINORA_TEST_GUILESS_MAIN(TestMusicOutput)
#include "tst_music_output.moc"
