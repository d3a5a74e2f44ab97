/*
 * Checks how a movie's background music is scheduled, read and written, from the volume steps
 * alone up to finished movies that are decoded again. Synthetic tones with known levels serve as
 * music, so that a wrong trim, gain or resampling shows as a wrong amplitude or sample count. The
 * movie tests follow one order: start the writer, prepare the music, append frames, finish, then
 * probe the file. The reader tests skip the movie and pull 48 kHz stereo chunks until an empty one
 * ends the music. All tests share a temporary folder and one 3 s WAV, written before the first of
 * them runs.
 */
#include "MovieProbe.h"
#include "WriterDriver.h"

#include "library/ToneFile.h"
#include "media/MusicMix.h"
#include "media/VideoWriter.h"
#include "platform/MediaInput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <cmath>
#include <cstdint>
#include <vector>

using namespace kinora::media;
using kinora::MusicTrack;
using kinora::testing::MovieProbe;
using kinora::testing::appendWhenReady;
using kinora::testing::finishAndWait;
using kinora::testing::probeMovie;
using kinora::testing::writeEncodedAudio;
using kinora::testing::writeWav;

namespace {

// Builds the settings through a MusicTrack, so the tests take the same way in as a real track. All
// times are in seconds. `length` is how long the music plays, not where it ends in its file:
// length 2 with sourceStart 0.5 plays the file from 0.5 s to 2.5 s.
MusicMixSettings mix(double length, double fadeIn, double fadeOut, double volume = 0.8, double sourceStart = 0)
{
    MusicTrack track;
    track.volume = volume;
    track.fadeIn = fadeIn;
    track.fadeOut = fadeOut;
    track.duration = length;
    track.sourceStart = sourceStart;
    return MusicMixSettings::forTrack(track, 1000);
}

// Tells fade steps from constant ones. The schedule cuts a fade into ramps of 20 ms, so a 1 s fade
// counts 50.
int countRamps(const std::vector<VolumeStep> &steps)
{
    return int(std::count_if(steps.begin(), steps.end(), [](const VolumeStep &s) { return s.isRamp(); }));
}

// A 1 kHz tone, amplitude 0.25 for the first half second and 0.5 after it, so that the
// head trim shows in the level.
double tone(double t)
{
    // The level changes at 0.5 s of the file, not of the movie. A reader that ignored a trim of
    // 0.5 s or more would start at 0.25 where 0.5 is expected.
    return (t < 0.5 ? 0.25 : 0.5) * std::sin(2 * M_PI * 1000 * t);
}

// The tone's amplitude around `t` seconds of the decoded track (RMS over 10 ms, times sqrt 2).
double amplitudeAt(const MovieProbe &probe, double t)
{
    // Times are on the movie's clock while audioLeft begins at the first decoded sample, so the
    // start of the audio is taken off first. At 48 kHz the window is about 480 samples, ten whole
    // periods of the 1 kHz tone, which keeps the RMS independent of the phase.
    const double rate = probe.audioRate;
    const qsizetype from = qsizetype((t - probe.audioStartSeconds - 0.005) * rate);
    const qsizetype to = qsizetype((t - probe.audioStartSeconds + 0.005) * rate);
    // A window outside the decoded audio counts as silence, not as an error: callers also look at
    // times after the music has ended, where the movie may hold no samples.
    if (from < 0 || to > probe.audioLeft.size())
        return 0;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += double(probe.audioLeft[i]) * probe.audioLeft[i];
    // A sine's RMS is its peak divided by sqrt 2, so the factor turns the result back into the
    // amplitude that the tone functions use.
    return std::sqrt(sum / double(to - from)) * std::sqrt(2.0);
}

// Amplitude of one channel of interleaved 16-bit stereo around `t` seconds at 48 kHz.
double channelAmplitude(const std::vector<int16_t> &stereo, int channel, double t)
{
    const qsizetype from = qsizetype((t - 0.005) * 48000);
    const qsizetype to = qsizetype((t + 0.005) * 48000);
    // The vector holds two values per sample frame, hence the doubled bound. Unlike amplitudeAt, a
    // window out of range gives -1, which is near no expected level, so music that ends too early
    // fails the comparison.
    if (from < 0 || std::size_t(to) * 2 > stereo.size())
        return -1;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i) {
        const double v = stereo[std::size_t(2 * i + channel)] / 32767.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(to - from)) * std::sqrt(2.0);
}

// One part of a music fixture: a 1 kHz tone, 0.25 on the left and 0.4 on the right of a
// stereo part, 0.5 in a mono one.
struct MusicPart
{
    // The members keep this order because the test fills the struct by position with channels,
    // rate and seconds.
    int channels = 2;
    int rate = 44100;
    int seconds = 1;
};

double partTone(double t, int channels, int channel)
{
    // The two sides of a stereo part differ, so swapped or merged channels show, and the mono
    // level differs from both.
    const double level = channels == 1 ? 0.5 : (channel == 0 ? 0.25 : 0.4);
    return level * std::sin(2 * M_PI * 1000 * t);
}

std::vector<uint8_t> grey(int width, int height)
{
    // Four bytes per pixel with no padding between rows, which is why callers pass width * 4 as
    // the stride. The frame points into this vector, so it has to outlive the append calls.
    return std::vector<uint8_t>(std::size_t(width) * height * 4, 128);
}

// White noise at most of full scale, the same on every run: what an encoder spends most on.
double noise(double t)
{
    // Rounding to the sample index at 44.1 kHz absorbs tiny errors in `t`, so equal samples hash
    // equally. The arithmetic is unsigned and wraps by definition. The low 16 bits map to -0.8 up
    // to just under 0.8; index 0 stays 0 through every step and gives -0.8.
    auto n = std::uint32_t(std::llround(t * 44100)) * 2654435761u;
    n ^= n >> 15;
    n *= 2246822519u;
    n ^= n >> 13;
    return 0.8 * (double(n & 0xFFFF) / 32768.0 - 1);
}

// 3 s of noise, then a 440 Hz tone one step louder every half second: each half second of
// the song has a loudness of its own.
double busyThenRising(double t)
{
    if (t < 3)
        return noise(t);
    // At 3 s the floor is 0 and the level 0.03; at 6 s it is 6 and the level 0.21; the last half
    // second, from 8.5 s, has 0.36. The level therefore tells which half second is playing.
    return 0.03 * (1 + std::floor(2 * (t - 3))) * std::sin(2 * M_PI * 440 * t);
}

// The RMS of the first channel of interleaved 16-bit stereo at 48 kHz over [from, to) seconds;
// -1 when the samples do not reach that far.
double stereoRms(const std::vector<int16_t> &stereo, double from, double to)
{
    const auto first = qsizetype(from * 48000);
    const auto last = qsizetype(to * 48000);
    // Rejects an empty range as well, which would otherwise divide by zero below.
    if (first < 0 || std::size_t(last) * 2 > stereo.size() || last <= first)
        return -1;
    double sum = 0;
    for (qsizetype i = first; i < last; ++i) {
        // Scales to -1..1, so that the result can be held against movieRms, which works on the
        // probe's samples as they are.
        const double v = stereo[std::size_t(2 * i)] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / double(last - first));
}

// The RMS of a written movie's first audio channel over [from, to) seconds of its time.
double movieRms(const MovieProbe &probe, double from, double to)
{
    // Moves from movie time to an index into the decoded samples, as amplitudeAt does. A range
    // before the first sample, past the last or empty gives -1 and cannot pass for quiet music.
    const auto first = qsizetype((from - probe.audioStartSeconds) * probe.audioRate);
    const auto last = qsizetype((to - probe.audioStartSeconds) * probe.audioRate);
    if (first < 0 || last > probe.audioLeft.size() || last <= first)
        return -1;
    double sum = 0;
    for (qsizetype i = first; i < last; ++i)
        sum += double(probe.audioLeft[i]) * probe.audioLeft[i];
    return std::sqrt(sum / double(last - first));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the others. A
// slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestMusicMix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void scheduleWithoutFadesIsOneVolume();
    void scheduleFadeInThenBody();
    void scheduleFadeInLongerThanLength();
    void scheduleOverlappingFades();
    void scheduleForNothing();
    void scheduledGainInterpolates();

    void mixedMusicHasTrimFadesAndLength_data();
    void mixedMusicHasTrimFadesAndLength();
    void headTrimStartsAfterHalfAMillisecond_data();
    void headTrimStartsAfterHalfAMillisecond();
    void pumpKeepsMusicTwoSecondsAhead();
    void unreadableMusic_data();
    void unreadableMusic();
    void musicStartingPastItsEndGivesNoSamples_data();
    void musicStartingPastItsEndGivesNoSamples();
    void writerWithoutAudioIgnoresMusic();
    void musicWhosePartsDiffer_data();
    void musicWhosePartsDiffer();
    void startPastAGuessedLengthPlaysFromThere();
    void wavCutAtAnyByteReadsWhatItHolds_data();
    void wavCutAtAnyByteReadsWhatItHolds();

private:
    // Removed with its contents when the test object goes. Rows of one test reuse file names, so
    // each row writes its output again before it reads it.
    QTemporaryDir m_dir;
    // The shared 3 s tone at 44.1 kHz. Tests only read it; one that changed it would upset those
    // after it.
    QString m_wav;
};

void TestMusicMix::initTestCase()
{
    kinora::media::setLogLevel(AV_LOG_QUIET);
    m_wav = m_dir.filePath(QStringLiteral("music.wav"));
    // The rate is deliberately not the 48 kHz of the movies, so the music has to be resampled on
    // its way and the sample counts below cover that too. A failure here stops the whole run, as
    // no later test could be believed.
    const QString error = writeWav(m_wav, 44100, 3.0, tone);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestMusicMix::scheduleWithoutFadesIsOneVolume()
{
    const auto steps = volumeSchedule(mix(4, 0, 0, 0.8));
    QCOMPARE(steps.size(), std::size_t(1));
    // A constant step has equal start and end, and its gain holds from there on. Without fades a
    // single step at 0 covers the music.
    QCOMPARE(steps[0], (VolumeStep{0, 0, 0.8f, 0.8f}));
}

void TestMusicMix::scheduleFadeInThenBody()
{
    const MusicMixSettings s = mix(5, 1, 0, 1.0);
    const auto steps = volumeSchedule(s);
    // 1 s of fade at 20 ms a ramp gives 50 ramps, steps 0 to 49; step 50 is the constant body.
    QCOMPARE(steps.size(), std::size_t(51));
    QCOMPARE(countRamps(steps), 50);
    QCOMPARE(steps.front().start, 0.0);
    QVERIFY(std::abs(steps[49].end - 1.0) < 1e-9);
    // Both ends of a ramp are taken from the track's own envelope, so the export follows the same
    // curve as volumeAt. Ramp 10 stands for the rest and covers about 0.20 to 0.22 s.
    QCOMPARE(steps[10].from, float(s.track.volumeAt(steps[10].start, 5)));
    QCOMPARE(steps[10].to, float(s.track.volumeAt(steps[10].end, 5)));
    // The body begins where the last ramp ends. Any moment after the fade-in has its volume, so 3
    // s serves as the sample.
    QCOMPARE(steps[50], (VolumeStep{1.0, 1.0, float(s.track.volumeAt(3, 5)), float(s.track.volumeAt(3, 5))}));
}

void TestMusicMix::scheduleFadeInLongerThanLength()
{
    // Only the first half of the 2 s fade fits into 1 s of music. The ramps stop at the end of the
    // music, 50 of them, and no constant step follows.
    const auto steps = volumeSchedule(mix(1, 2, 0));
    QCOMPARE(countRamps(steps), int(steps.size()));
    QCOMPARE(steps.size(), std::size_t(50));
    QVERIFY(std::abs(steps.back().end - 1.0) < 1e-9);
}

void TestMusicMix::scheduleOverlappingFades()
{
    // Together the fades need 1.2 s of a 1 s track. The fade-in keeps its 0.6 s, 30 ramps, and the
    // fade-out gets the 0.4 s left, 20 ramps, still following the envelope at both ends of each
    // step.
    const MusicMixSettings s = mix(1, 0.6, 0.6, 1.0);
    const auto steps = volumeSchedule(s);
    QCOMPARE(countRamps(steps), int(steps.size())); // no body
    QCOMPARE(steps.size(), std::size_t(50));         // 30 fade-in ramps, 20 fade-out ramps
    QVERIFY(std::abs(steps[30].start - 0.6) < 1e-9); // the fade-out starts where the fade-in ends
    for (const VolumeStep &step : steps) {
        QCOMPARE(step.from, float(s.track.volumeAt(step.start, 1)));
        QCOMPARE(step.to, float(s.track.volumeAt(step.end, 1)));
    }
    QCOMPARE(steps.back().to, 0.0f); // the envelope is silent at its end
}

void TestMusicMix::scheduleForNothing()
{
    QVERIFY(volumeSchedule(mix(0, 1, 1)).empty());
    // NaN is false in every comparison, so a plain check for a length of zero or less would let it
    // through; the schedule has to be empty for it too.
    QVERIFY(volumeSchedule(mix(std::nan(""), 1, 1)).empty());
    QVERIFY(volumeSchedule(mix(-2, 1, 1)).empty());
}

void TestMusicMix::scheduledGainInterpolates()
{
    const std::vector<VolumeStep> steps{{0, 0.02, 0.0f, 0.5f}, {0.02, 0.02, 0.7f, 0.7f}};
    // No steps means the music is left as it is: gain 1, not silence.
    QCOMPARE(scheduledGain({}, 3), 1.0);
    // 0.01 s is halfway through the ramp from 0 to 0.5 over 0.02 s, hence 0.25. The time 0.5 s
    // lies far behind the last step's start, and its 0.7 still holds.
    QVERIFY(std::abs(scheduledGain(steps, 0.01) - 0.25) < 1e-6);
    QVERIFY(std::abs(scheduledGain(steps, 0.5) - 0.7) < 1e-6);
}

void TestMusicMix::mixedMusicHasTrimFadesAndLength_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<int>("codec");
    // PCM keeps the samples nearly as mixed; AAC is lossy and gets three times the room.
    QTest::addColumn<double>("tolerance");
    QTest::newRow("proRes4444 PCM") << VideoFormat::proRes4444 << int(AV_CODEC_ID_PCM_S16LE) << 0.01;
    QTest::newRow("h264 AAC") << VideoFormat::h264 << int(AV_CODEC_ID_AAC) << 0.03;
}

void TestMusicMix::mixedMusicHasTrimFadesAndLength()
{
    QFETCH(VideoFormat, format);
    QFETCH(int, codec);
    QFETCH(double, tolerance);
    const QString path = m_dir.filePath(QStringLiteral("mixed.") + fileExtension(fileType(format)));
    // 32 by 32 pixels at 10 frames a second; the last value asks for an audio track.
    VideoWriter writer({path, 32, 32, 10, format, true});
    QVERIFY(writer.start().ok());
    // Plays the file from 0.5 s for 2 s: fade-in 0.5 s, fade-out 1 s, volume 0.8.
    const MusicMixSettings settings = mix(2.0, 0.5, 1.0, 0.8, 0.5);
    auto prepared = writer.prepareMusic(MusicSource::fromFile(m_wav), settings);
    QVERIFY2(prepared.ok(), qPrintable(prepared.ok() ? QString() : prepared.error().describe()));
    const auto frame = grey(32, 32);
    // 30 frames make 3 s of video, a second more than the music, so the end of the movie shows
    // what follows the fade-out.
    for (int i = 0; i < 30; ++i)
        QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QVERIFY(finishAndWait(writer).ok());

    const MovieProbe probe = probeMovie(path);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(int(probe.audioCodec), codec);
    QCOMPARE(probe.audioRate, 48000);
    QCOMPARE(probe.audioChannels, 2);
    QCOMPARE(probe.frames.size(), 30);

    // The fade-in is half done at 0.25 s: 0.8 x 0.5 = 0.4. At 0.75 s the full 0.8 plays. The
    // fade-out runs from 1 s to 2 s, so 1.25 s has three quarters, 0.6, and 1.5 s half, 0.4. The
    // last two points lie after the music.
    struct Point { double t; double amplitude; };
    // 0.5 x gain: the trimmed file already plays at 0.5 (the untrimmed head is at 0.25).
    const Point points[] = {{0.25, 0.5 * 0.4}, {0.75, 0.5 * 0.8}, {1.25, 0.5 * 0.6}, {1.5, 0.5 * 0.4},
                            {2.2, 0.0}, {2.8, 0.0}};
    for (const Point &p : points) {
        const double measured = amplitudeAt(probe, p.t);
        QVERIFY2(std::abs(measured - p.amplitude) <= tolerance,
                 qPrintable(QStringLiteral("at %1 s: %2, expected %3").arg(p.t).arg(measured).arg(p.amplitude)));
    }
    // Only PCM is counted exactly: AAC works in frames of fixed size, so its decoded length need
    // not match to the sample.
    if (codec == AV_CODEC_ID_PCM_S16LE)
        QCOMPARE(probe.audioLeft.size(), 96000); // exactly the 2 s that play
}

void TestMusicMix::headTrimStartsAfterHalfAMillisecond_data()
{
    QTest::addColumn<double>("sourceStart");
    QTest::addColumn<double>("amplitude");
    QTest::newRow("0.0004 reads the head") << 0.0004 << 0.25;
    QTest::newRow("0.6 skips it") << 0.6 << 0.5;
}

void TestMusicMix::headTrimStartsAfterHalfAMillisecond()
{
    QFETCH(double, sourceStart);
    QFETCH(double, amplitude);
    const QString path = m_dir.filePath(QStringLiteral("head.mov"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::proRes4444, true});
    QVERIFY(writer.start().ok());
    QVERIFY(writer.prepareMusic(MusicSource::fromFile(m_wav), mix(1.0, 0, 0, 1.0, sourceStart)).ok());
    const auto frame = grey(32, 32);
    // A single frame, 0.1 s of video, is enough: music longer than the picture still goes in
    // whole, as the 48000 samples below show.
    QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QVERIFY(finishAndWait(writer).ok());
    const MovieProbe probe = probeMovie(path);
    QCOMPARE(probe.audioLeft.size(), 48000);
    // 0.25 s of the movie is 0.2504 s or 0.85 s of the file, well to either side of the level
    // change at 0.5 s.
    QVERIFY2(std::abs(amplitudeAt(probe, 0.25) - amplitude) < 0.01, qPrintable(QString::number(amplitudeAt(probe, 0.25))));
}

void TestMusicMix::pumpKeepsMusicTwoSecondsAhead()
{
    const QString path = m_dir.filePath(QStringLiteral("pump.mov"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::proRes4444, true});
    QVERIFY(writer.start().ok());
    QVERIFY(writer.prepareMusic(MusicSource::fromFile(m_wav), mix(2.5, 0, 0)).ok());
    // Preparing appends nothing yet; the music goes in as frames are appended.
    QCOMPARE(writer.musicAppendedThrough(), 0.0);
    const auto frame = grey(32, 32);
    // Music goes in by blocks, so it may overshoot its target, but by less than one block of 1024
    // samples, about 21 ms.
    const double block = 1024.0 / 48000;
    for (int n = 0; n < 4; ++n) {
        QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
        // After frame n the video reaches (n + 1) / 10 s and the music has to be 2 s further. The
        // first frame asks for 2.1 s; 99 whole blocks reach 2.112 s, inside the allowed window of
        // 2.1 to 2.121 s.
        const double through = (n + 1) / 10.0 + 2.0;
        QVERIFY2(writer.musicAppendedThrough() >= through - 1e-9 && writer.musicAppendedThrough() < through + block,
                 qPrintable(QStringLiteral("after frame %1: %2").arg(n).arg(writer.musicAppendedThrough())));
        QVERIFY(!writer.musicInputFinished());
    }
    QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok()); // 0.5 s + 2 s reaches the end
    // The end is exact, not rounded up to a block: the last block is cut to the length of the
    // music.
    QCOMPARE(writer.musicAppendedThrough(), 2.5);
    QVERIFY(writer.musicInputFinished());
    // Frames after the music has finished must still be accepted; these bring the video to 4 s.
    for (int n = 5; n < 40; ++n)
        QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QVERIFY(finishAndWait(writer).ok());
    const MovieProbe probe = probeMovie(path);
    QCOMPARE(probe.frames.size(), 40);
    QCOMPARE(probe.audioLeft.size(), 120000); // the music, then no audio for the rest
}

void TestMusicMix::unreadableMusic_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("not media") << QStringLiteral("text");
    QTest::newRow("no audio track") << QStringLiteral("video");
    QTest::newRow("missing file") << QStringLiteral("missing");
}

void TestMusicMix::unreadableMusic()
{
    QFETCH(QString, file);
    QString music;
    if (file == QStringLiteral("text")) {
        // The name says MP3 while the content is plain text, so the refusal has to come from
        // reading the file.
        music = m_dir.filePath(QStringLiteral("notes.mp3"));
        QFile f(music);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("these are not the samples you are looking for");
    } else if (file == QStringLiteral("video")) {
        music = m_dir.filePath(QStringLiteral("silent.mp4"));
        // A valid movie written without an audio track: the file opens, yet there is nothing in it
        // to play.
        VideoWriter silent({music, 32, 32, 10, VideoFormat::h264, false});
        QVERIFY(silent.start().ok());
        const auto frame = grey(32, 32);
        QVERIFY(appendWhenReady(silent, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
        QVERIFY(finishAndWait(silent).ok());
    } else if (file == QStringLiteral("missing")) {
        music = m_dir.filePath(QStringLiteral("gone.wav"));
    }
    const QString path = m_dir.filePath(QStringLiteral("unreadable.mp4"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::h264, true});
    QVERIFY(writer.start().ok());
    auto prepared = writer.prepareMusic(MusicSource::fromFile(music), mix(2.0, 0, 0, 1.0));
    QVERIFY(!prepared.ok());
    // The three causes give the same kind of error, which is what a caller can act on.
    QCOMPARE(prepared.error().kind, VideoWriterError::Kind::musicUnreadable);
    // Failed music does not end the writer by itself. The caller cancels it, and after that no
    // part of the movie may remain on disk.
    writer.cancel();
    QVERIFY(!QFile::exists(path));
}

void TestMusicMix::musicStartingPastItsEndGivesNoSamples_data()
{
    QTest::addColumn<QString>("muxer"); // of the 3 s of music
    QTest::addColumn<double>("sourceStart");
    QTest::addColumn<bool>("gaveSamples");
    QTest::newRow("wav, start within") << QStringLiteral("wav") << 2.5 << true;
    // The end itself already counts as past it: at 3.0 s of a 3 s file no sample is left.
    QTest::newRow("wav, start at the end") << QStringLiteral("wav") << 3.0 << false;
    QTest::newRow("wav, start beyond the end") << QStringLiteral("wav") << 7.5 << false;
    // Without a header of its length, the length is guessed and refuses no start.
    QTest::newRow("mp3, start within") << QStringLiteral("mp3") << 2.5 << true;
    QTest::newRow("mp3, start beyond the end") << QStringLiteral("mp3") << 7.5 << false;
}

// Music whose file holds nothing from where it starts is no failure: the movie goes without
// sound, and the writer says the music gave nothing.
void TestMusicMix::musicStartingPastItsEndGivesNoSamples()
{
    QFETCH(QString, muxer);
    QFETCH(double, sourceStart);
    QFETCH(bool, gaveSamples);
    QString music = m_wav;
    if (muxer == QStringLiteral("mp3")) {
        music = m_dir.filePath(QStringLiteral("music.mp3"));
        // Encodes the same 3 s tone on both channels.
        const QString error = writeEncodedAudio(music, QStringLiteral("libmp3lame"), muxer, 44100, 2, 3.0,
                                                [](double t, int) { return tone(t); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const QString path = m_dir.filePath(QStringLiteral("past-the-end.mp4"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::h264, true});
    QVERIFY(writer.start().ok());
    auto prepared = writer.prepareMusic(MusicSource::fromFile(music), mix(0.3, 0, 0, 1.0, sourceStart));
    QVERIFY2(prepared.ok(), qPrintable(prepared.ok() ? QString() : prepared.error().describe()));
    // Known as soon as the music is prepared, before any frame is appended, so a caller can tell
    // the user early.
    QCOMPARE(writer.musicGaveNoSamples(), !gaveSamples);
    const auto frame = grey(32, 32);
    for (int i = 0; i < 3; ++i)
        QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QVERIFY(finishAndWait(writer).ok());
    // Without samples the movie has no audio track at all, rather than an empty one.
    QCOMPARE(probeMovie(path).audioCodec != AV_CODEC_ID_NONE, gaveSamples);
}

void TestMusicMix::writerWithoutAudioIgnoresMusic()
{
    const QString path = m_dir.filePath(QStringLiteral("quiet.mp4"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::h264, false});
    QVERIFY(writer.start().ok());
    // The file does not exist, yet preparing succeeds: a writer without an audio track must not
    // even try to open the music.
    QVERIFY(writer.prepareMusic(MusicSource::fromFile(m_dir.filePath(QStringLiteral("gone.wav"))), mix(2, 0, 0)).ok());
    const auto frame = grey(32, 32);
    QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QCOMPARE(writer.musicAppendedThrough(), 0.0);
    QVERIFY(finishAndWait(writer).ok());
    QCOMPARE(probeMovie(path).audioCodec, AV_CODEC_ID_NONE);

    // With an audio track but nothing to play, the writer is left as it was; music from
    // memory reads like music from a file.
    const QString other = m_dir.filePath(QStringLiteral("short.mov"));
    VideoWriter audible({other, 32, 32, 10, VideoFormat::proRes4444, true});
    QVERIFY(audible.start().ok());
    // A length of 0 leaves nothing to play, so here too the missing file causes no error. The
    // writer stays free to take other music, which the next call gives it.
    QVERIFY(audible.prepareMusic(MusicSource::fromFile(m_dir.filePath(QStringLiteral("gone.wav"))), mix(0, 0, 0)).ok());
    QFile wav(m_wav);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    QVERIFY(audible.prepareMusic(MusicSource::fromBytes(wav.readAll()), mix(0.5, 0, 0, 1.0)).ok());
    QVERIFY(appendWhenReady(audible, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    // One frame allows music up to 2.1 s, more than the 0.5 s there is, so the input is finished
    // at once.
    QVERIFY(audible.musicInputFinished());
    QVERIFY(finishAndWait(audible).ok());
    const MovieProbe probe = probeMovie(other);
    QCOMPARE(probe.audioLeft.size(), 24000);
    QVERIFY(std::abs(amplitudeAt(probe, 0.25) - 0.25) < 0.01);
}

void TestMusicMix::musicWhosePartsDiffer_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("muxer");
    // A flat list with three numbers per part: {2, 44100, 1, 1, 44100, 1} is one second of stereo
    // followed by one second of mono.
    QTest::addColumn<QList<int>>("parts"); // channels, rate and seconds of each part
    QTest::newRow("AAC") << QStringLiteral("aac") << QStringLiteral("ipod") << QList<int>{2, 44100, 2};
    QTest::newRow("MP3") << QStringLiteral("libmp3lame") << QStringLiteral("mp3") << QList<int>{2, 44100, 2};
    QTest::newRow("MP3 stereo joined to mono")
        << QStringLiteral("libmp3lame") << QStringLiteral("mp3") << QList<int>{2, 44100, 1, 1, 44100, 1};
    QTest::newRow("MP3 mono joined to stereo at another rate")
        << QStringLiteral("libmp3lame") << QStringLiteral("mp3") << QList<int>{1, 44100, 1, 2, 48000, 1};
    // ADTS puts a header on each AAC frame, so files laid end to end still decode. The single AAC
    // row above uses an MP4-style container, which cannot be joined that way.
    QTest::newRow("AAC stereo joined to mono")
        << QStringLiteral("aac") << QStringLiteral("adts") << QList<int>{2, 44100, 1, 1, 44100, 1};
}

void TestMusicMix::musicWhosePartsDiffer()
{
    QFETCH(QString, encoder);
    QFETCH(QString, muxer);
    QFETCH(QList<int>, parts);
    // Each part is a file of its own; the fixture is their bytes one after the other, as
    // joined music files are.
    QByteArray joined;
    std::vector<MusicPart> layout;
    // Steps through the list by threes; the bound leaves out an incomplete group at the end.
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3) {
        const MusicPart part{parts[i], parts[i + 1], parts[i + 2]};
        layout.push_back(part);
        const QString path = m_dir.filePath(QStringLiteral("part-%1.%2").arg(i).arg(muxer));
        const QString error = writeEncodedAudio(path, encoder, muxer, part.rate, part.channels, part.seconds,
                                                [&](double t, int c) { return partTone(t, part.channels, c); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        joined += file.readAll();
    }

    // Asks for 10 s, far more than the parts hold, so reading stops where the bytes end and not at
    // the requested length.
    auto reader = MusicReader::open(MusicSource::fromBytes(joined), mix(10, 0, 0, 1.0));
    QVERIFY(reader.ok());
    std::vector<int16_t> stereo;
    for (;;) {
        auto chunk = reader.value()->next();
        QVERIFY(chunk.ok());
        // An empty chunk without an error marks the end, so the error has to be checked first.
        if (!chunk.value())
            break;
        const auto *samples = reinterpret_cast<const int16_t *>(chunk.value()->data.constData());
        // `samples` counts per channel and the data is interleaved stereo, hence twice as many
        // values.
        stereo.insert(stereo.end(), samples, samples + chunk.value()->samples * 2);
    }
    // Every part plays, each at its own level on the channels it has; a mono part plays on
    // both sides at -3 dB.
    const double seconds = double(stereo.size() / 2) / 48000;
    // The parts add up to 2 s. Encoders pad their output, which allows some extra; a dropped part
    // would leave about 1 s.
    QVERIFY2(seconds > 1.9 && seconds < 2.2, qPrintable(QString::number(seconds)));
    double partStart = 0;
    // The start moves on before the index does: it needs the length of the part just checked.
    for (std::size_t p = 0; p < layout.size(); partStart += layout[p].seconds, ++p) {
        // Measures well inside each part, away from the joins, where encoder delay and padding
        // blur the change. For a second part that begins at 1 s this means 1.3 s and 1.7 s.
        for (double into : {0.3, 0.7}) {
            const double t = partStart + into * layout[p].seconds;
            const bool mono = layout[p].channels == 1;
            // -3 dB is a factor of about 0.707, so a mono tone of 0.5 is expected at about 0.354
            // on both sides.
            const double left = mono ? 0.5 * M_SQRT1_2 : 0.25;
            const double right = mono ? 0.5 * M_SQRT1_2 : 0.4;
            const double l = channelAmplitude(stereo, 0, t);
            const double r = channelAmplitude(stereo, 1, t);
            QVERIFY2(std::abs(l - left) < 0.03 && std::abs(r - right) < 0.03,
                     qPrintable(QStringLiteral("part %1 at %2 s: %3 / %4, expected %5 / %6")
                                    .arg(p).arg(t).arg(l).arg(r).arg(left).arg(right)));
        }
    }
}

// A variable-bitrate MP3 without a header of its length after a busy start: FFmpeg guesses its
// length from the first frames, far short of the 9 s that decode. A start past that guess plays
// the song from there, as loud half second by half second as the song itself.
void TestMusicMix::startPastAGuessedLengthPlaysFromThere()
{
    const QString song = m_dir.filePath(QStringLiteral("busy.mp3"));
    const QString written = kinora::testing::writeTone(song, kinora::testing::ToneFormat::vbrMp3, 9, busyThenRising);
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const double start = 6.0;
    {
        auto input = MediaInput::openFile(song);
        QVERIFY(input.ok());
        // Makes sure the fixture is the case under test: the length is an estimate from the
        // bitrate and falls short of the start. Were it exact or long enough, the rest would pass
        // without proving anything.
        QCOMPARE(input->get()->duration_estimation_method, AVFMT_DURATION_FROM_BITRATE);
        QVERIFY2(input->durationSeconds() < start, qPrintable(QString::number(input->durationSeconds())));
    }

    // The song as it decodes from its beginning.
    std::vector<int16_t> source;
    // Decoding from the beginning needs no seek, so it serves as the reference for the movie that
    // starts at 6 s.
    auto whole = MusicReader::open(MusicSource::fromFile(song), mix(20, 0, 0, 1.0));
    QVERIFY(whole.ok());
    for (;;) {
        auto chunk = whole.value()->next();
        QVERIFY(chunk.ok());
        if (!chunk.value())
            break;
        const auto *samples = reinterpret_cast<const int16_t *>(chunk.value()->data.constData());
        source.insert(source.end(), samples, samples + chunk.value()->samples * 2);
    }
    // Nearly all of the 9 s must be here, both to show how short the guess falls and because the
    // comparison reads the song up to 8.45 s.
    QVERIFY2(source.size() / 2 > std::size_t(8.9 * 48000), qPrintable(QString::number(source.size() / 2)));

    const QString path = m_dir.filePath(QStringLiteral("from-the-guess.mp4"));
    VideoWriter writer({path, 32, 32, 10, VideoFormat::h264, true});
    QVERIFY(writer.start().ok());
    auto prepared = writer.prepareMusic(MusicSource::fromFile(song), mix(2.5, 0, 0, 1.0, start));
    QVERIFY2(prepared.ok(), qPrintable(prepared.ok() ? QString() : prepared.error().describe()));
    const auto frame = grey(32, 32);
    // 25 frames at 10 a second cover the 2.5 s of music, from 6 s to 8.5 s of the song.
    for (int i = 0; i < 25; ++i)
        QVERIFY(appendWhenReady(writer, BgraFrame{frame.data(), 32, 32, 32 * 4}).ok());
    QVERIFY(finishAndWait(writer).ok());
    const MovieProbe probe = probeMovie(path);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(int(probe.audioCodec), int(AV_CODEC_ID_AAC));

    // Each half second, leaving out its edges, against the same half second of the song, within
    // 5 %: neighbouring half seconds of the song differ by 9 % or more.
    for (int half = 0; half < 5; ++half) {
        // Leaving 50 ms off both ends keeps small shifts from the encoder out of the neighbouring
        // level.
        const double from = half * 0.5 + 0.05;
        const double to = half * 0.5 + 0.45;
        // For the first half second this is 6.05 to 6.45 s of the song, at level 0.21. Playing
        // half a second too late would give 0.24, some 14 % more, and fail. A -1 from either
        // function fails as well.
        const double expected = stereoRms(source, start + from, start + to);
        const double measured = movieRms(probe, from, to);
        QVERIFY2(expected > 0 && std::abs(measured - expected) <= 0.05 * expected,
                 qPrintable(QStringLiteral("%1-%2 s: %3, the song from %4 s: %5")
                                .arg(from).arg(to).arg(measured).arg(start + from).arg(expected)));
    }
}

void TestMusicMix::wavCutAtAnyByteReadsWhatItHolds_data()
{
    QTest::addColumn<kinora::testing::CutWav>("wav");
    // One row per cut, named after it, so that a failure tells which cut broke.
    for (const kinora::testing::CutWav &wav : kinora::testing::cutWavs())
        QTest::newRow(qPrintable(wav.name)) << wav;
}

// The music of an export reads a WAV cut within a sample frame up to where its bytes end.
void TestMusicMix::wavCutAtAnyByteReadsWhatItHolds()
{
    QFETCH(kinora::testing::CutWav, wav);
    const QString path = m_dir.filePath(QStringLiteral("cut.wav"));
    const QString written = kinora::testing::writeCutWav(path, wav, tone);
    QVERIFY2(written.isEmpty(), qPrintable(written));

    auto reader = MusicReader::open(MusicSource::fromFile(path), mix(10, 0, 0, 1.0));
    QVERIFY(reader.ok());
    std::int64_t samples = 0;
    for (;;) {
        auto chunk = reader.value()->next();
        // A cut file has to end like a whole one, with an empty chunk and not an error. The
        // message says how far reading came and, if there is one, the underlying cause.
        QVERIFY2(chunk.ok(), qPrintable(QStringLiteral("after %1 samples: %2")
                                            .arg(samples)
                                            .arg(chunk.ok() || !chunk.error().cause ? QString()
                                                                                    : chunk.error().cause->message)));
        if (!chunk.value())
            break;
        samples += chunk.value()->samples;
    }
    // 2 ms is 96 samples at 48 kHz: room for the resampler's rounding at the end, but not for a
    // lost block of 1024.
    QVERIFY2(std::abs(double(samples) / 48000 - wav.keptSeconds()) < 0.002,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(double(samples) / 48000).arg(wav.keptSeconds())));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it; without that the program does not link.
KINORA_TEST_GUILESS_MAIN(TestMusicMix)
#include "tst_music_mix.moc"
