/*
 * Builds short songs from formulas and checks what the probe, the peak computation and the
 * background loader make of them. Most tests get their bytes from the tone helper, which writes a
 * numbered file and reads it back. Those bytes then go to the probe, to the computation with a
 * cancel flag, or to a loader whose signals are awaited. The setup step has to come first, because
 * it points the runtime folder at a private place where the leftover-file check looks. The loader
 * tests also drain the global thread pool and the posted events to show that nothing arrives late.
 */
#include "library/ToneFile.h"
#include "MovieProbe.h"
#include "support/CpuClock.h"
#include "support/FileBytes.h"

#include "library/AudioProbe.h"
#include "platform/AudioReader.h"
#include "platform/MediaInput.h"
#include "library/MusicPeaks.h"
#include "platform/MediaTypes.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QThreadPool>

#include <cmath>
#include <limits>

using namespace kinora;
using namespace kinora::library;
using kinora::testing::ToneFormat;

// Lets test columns and QFETCH carry the enum inside a QVariant. The macro specialises a Qt
// template, so it has to stand outside every namespace.
Q_DECLARE_METATYPE(ToneFormat)

namespace {

// Silent for the first second, a full-scale 440 Hz tone for the second.
double silenceThenTone(double t)
{
    // At exactly 1 s the sine has made 440 whole turns, so the tone sets in at zero and the step
    // has no click.
    return t < 1.0 ? 0.0 : std::sin(2 * M_PI * 440 * t);
}

// Lists the peak files still lying in the private temporary folder. If the folder itself cannot be
// had, the reason is returned as an entry, so a comparison with an empty list fails and shows it
// instead of passing by accident.
QStringList leftoverPeakFiles()
{
    auto dir = files::privateTempDir();
    if (!dir)
        return {QStringLiteral("no temporary folder: ") + dir.error()};
    return QDir(*dir).entryList({QStringLiteral("pw-peaks-*")}, QDir::Files);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase ahead of them.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestMusicPeaks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void probeReadsGeneratedTones_data();
    void probeReadsGeneratedTones();
    void probeOfARawSongDecodesLittleOfIt_data();
    void probeOfARawSongDecodesLittleOfIt();
    void probeRefusesWhatIsNotAudio_data();
    void probeRefusesWhatIsNotAudio();

    void bucketCount_data();
    void bucketCount();
    void accumulatorRules();

    void peaksOfSilenceThenTone_data();
    void peaksOfSilenceThenTone();
    void undecodableAssetGivesNoPeaksAndNoFile();
    void cancelledComputationGivesNothing();
    void damagedSongKeepsItsTimeInTheWaveform_data();
    void damagedSongKeepsItsTimeInTheWaveform();

    void loaderPublishesOnMainThread();
    void loaderKeepsRunningTaskForSameFile();
    void loaderDropsReplacedComputation();
    void loaderClearReturnsToIdle();

private:
    QByteArray tone(ToneFormat format, double seconds, const std::function<double(double)> &f);
    // Holds the generated songs and the runtime folder, and removes both when the test object
    // goes.
    QTemporaryDir m_dir;
    // Number of the last tone written. It makes each file name new, so two tones of one format
    // never overwrite each other.
    int m_files = 0;
};

void TestMusicPeaks::initTestCase()
{
    media::setLogLevel(AV_LOG_QUIET);
    QVERIFY(m_dir.isValid());
    // A runtime folder of this test alone, so that the leftover check sees only our files.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(files::ensurePrivateFolder(runtime).ok());
    // This changes the environment of the whole process, so it is done before the loader tests put
    // work on pool threads. The folder has to exist by then, hence the check just above.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

QByteArray TestMusicPeaks::tone(ToneFormat format, double seconds, const std::function<double(double)> &f)
{
    const QString path = m_dir.filePath(QStringLiteral("tone%1.%2").arg(++m_files).arg(testing::extensionOf(format)));
    const QString error = testing::writeTone(path, format, seconds, f);
    // A failure ends the program here, because QVERIFY leaves a function with a plain return and
    // cannot be used in one that returns a value.
    if (!error.isEmpty())
        qFatal("cannot write a tone: %s", qPrintable(error));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the tone back");
    return file.readAll();
}

// These rows also feed the waveform test further down, so a format added here has to pass both.
void TestMusicPeaks::probeReadsGeneratedTones_data()
{
    QTest::addColumn<ToneFormat>("format");
    QTest::newRow("wav") << ToneFormat::wav;
    QTest::newRow("aac") << ToneFormat::m4a;
    QTest::newRow("mp3") << ToneFormat::mp3;
    QTest::newRow("mp3 at a variable rate without a header") << ToneFormat::vbrMp3;
    QTest::newRow("adts aac") << ToneFormat::adts;
}

void TestMusicPeaks::probeReadsGeneratedTones()
{
    QFETCH(ToneFormat, format);
    auto info = probeAudio(tone(format, 2.5, silenceThenTone));
    // The message asks for error() only when the result failed, since the macro may build its text
    // even when the check passes.
    QVERIFY2(info.ok(), qPrintable(info.ok() ? QString() : info.error()));
    // Compressed formats carry an encoder delay of a frame or two.
    QVERIFY2(std::abs(info->duration - 2.5) < 0.06, qPrintable(QString::number(info->duration)));
    QCOMPARE(info->sampleRate, 44100);
    QCOMPARE(info->channels, 2);
}

void TestMusicPeaks::probeOfARawSongDecodesLittleOfIt_data()
{
    QTest::addColumn<ToneFormat>("format");
    QTest::newRow("mp3 at a variable rate without a header") << ToneFormat::vbrMp3;
    QTest::newRow("adts aac") << ToneFormat::adts;
}

// A raw song states no length, but its frames do: import's check reads them instead of decoding
// the song to its end, which would hold the window for seconds on a long one. Judged on the
// thread's processor time against decoding the same song whole, and its length against what
// decodes, to a frame.
void TestMusicPeaks::probeOfARawSongDecodesLittleOfIt()
{
    QFETCH(ToneFormat, format);
    constexpr double kSeconds = 300;
    const QByteArray bytes = tone(format, kSeconds, [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); });

    std::int64_t started = testing::threadCpuNanos();
    auto input = media::MediaInput::openBytes(bytes);
    QVERIFY(input.ok());
    auto reader = media::AudioReader::open(std::move(input).value(), {AV_SAMPLE_FMT_S16, 1, 0});
    QVERIFY(reader.ok());
    // A length of zero is how the reader reports that the file states none. If a format began to
    // state one, this test would no longer exercise the reading of frames.
    QCOMPARE(reader->durationSeconds(), 0.0);
    std::int64_t samples = 0;
    // The loop ends on an empty block at the end of the song and also on an error. An early error
    // leaves too few samples, which the check on the decoded length then catches.
    for (auto block = reader->next(); block.ok() && *block; block = reader->next())
        samples += block->value()->nb_samples;
    const std::int64_t wholeDecode = testing::threadCpuNanos() - started;
    // FFmpeg counts nb_samples per channel, so dividing by the rate alone gives seconds.
    const double decodes = double(samples) / reader->sampleRate();
    QVERIFY2(decodes > kSeconds - 1, qPrintable(QString::number(decodes)));

    started = testing::threadCpuNanos();
    auto info = probeAudio(bytes);
    const std::int64_t probe = testing::threadCpuNanos() - started;
    QVERIFY2(info.ok(), qPrintable(info.ok() ? QString() : info.error()));
    QCOMPARE(info->statedDuration, 0.0);
    // An MP3 frame of 1152 samples lasts about 0.026 s at 44100 Hz. An AAC frame of 1024 is
    // shorter, so one limit serves both rows.
    QVERIFY2(std::abs(info->duration - decodes) <= 1152.0 / 44100,
             qPrintable(QStringLiteral("%1 s, %2 s decode").arg(info->duration).arg(decodes)));
    // The probe may use less than a third of the full decode: against 900 ms it has to stay under
    // 300 ms. A ratio holds on slow and fast machines alike, where a fixed time would not.
    QVERIFY2(probe * 3 < wholeDecode, qPrintable(QStringLiteral("the check took %1 ms of processor time, decoding it all %2 ms")
                                                     .arg(double(probe) / 1e6)
                                                     .arg(double(wholeDecode) / 1e6)));
}

void TestMusicPeaks::probeRefusesWhatIsNotAudio_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not a song, only some words in a file named .mp3\n").repeated(50);
    // Even the smallest PCM WAV header takes 44 bytes, so 30 bytes end before the first sample.
    QByteArray truncatedWav = tone(ToneFormat::wav, 1.0, silenceThenTone).left(30);
    QTest::newRow("wav header cut short") << truncatedWav;
}

void TestMusicPeaks::probeRefusesWhatIsNotAudio()
{
    QFETCH(QByteArray, bytes);
    auto info = probeAudio(bytes);
    QVERIFY(!info.ok());
    QVERIFY(!info.error().isEmpty());
}

void TestMusicPeaks::bucketCount_data()
{
    QTest::addColumn<double>("duration");
    // The rows pin 100 buckets a second, with a floor of 64 and a ceiling of 4096. So 0.3 s would
    // give 30 and is raised to 64, 10.009 s gives 1000.9 and drops to 1000, and 60 s would give
    // 6000 and is capped.
    QTest::addColumn<int>("count"); // -1: none
    QTest::newRow("0.3 s") << 0.3 << 64;
    QTest::newRow("10 s") << 10.0 << 1000;
    QTest::newRow("10.009 s truncates") << 10.009 << 1000;
    QTest::newRow("60 s") << 60.0 << 4096;
    QTest::newRow("a day") << 86400.0 << 4096;
    QTest::newRow("zero") << 0.0 << -1;
    QTest::newRow("negative") << -3.0 << -1;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << -1;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << -1;
    // A finite length can be refused too: a day is merely capped, but this one is an error like
    // NaN.
    QTest::newRow("absurdly long") << 1e300 << -1;
}

void TestMusicPeaks::bucketCount()
{
    QFETCH(double, duration);
    QFETCH(int, count);
    auto got = peakBucketCount(duration);
    if (count < 0) {
        QVERIFY(!got.ok());
        QVERIFY(!got.error().isEmpty());
    } else {
        QVERIFY(got.ok());
        QCOMPARE(*got, count);
    }
}

void TestMusicPeaks::accumulatorRules()
{
    // 64 buckets over 0.64 s at 100 Hz: one sample per bucket.
    {
        PeakAccumulator acc(64, 100, 0.64);
        std::vector<std::int16_t> samples(64, 0);
        // The magnitude 32768 does not fit in 16 bits, so this sample shows that it is taken in a
        // wider type.
        samples[3] = -32768;
        samples[10] = 16384;
        acc.add(samples.data(), 40);
        acc.add(samples.data() + 40, 24); // split across blocks
        const QList<float> peaks = acc.finish();
        QCOMPARE(peaks.size(), 64);
        QCOMPARE(peaks[3], 1.0f); // a full-scale negative sample is exactly 1
        QCOMPARE(peaks[10], 0.5f);
        QCOMPARE(peaks[11], 0.0f);
    }
    // Samples past the stated duration land in the last bucket.
    {
        PeakAccumulator acc(64, 100, 0.64);
        std::vector<std::int16_t> samples(80, 0);
        // Sample 79 lies 16 places past the last bucket, number 63. Its raw value is 0.25, and as
        // the only sound it is scaled to 1, so a lost sample would show as 0.
        samples[79] = 8192;
        acc.add(samples.data(), 80);
        QCOMPARE(acc.finish().last(), 1.0f);
    }
    // Near-silence keeps its raw values; a half-scale file is scaled to 1.
    {
        PeakAccumulator quiet(64, 100, 0.64);
        std::vector<std::int16_t> samples(64, 0);
        samples[5] = 130; // 0.00397
        quiet.add(samples.data(), 64);
        // Scaled like the half-loud file below, this bucket would read 1 and near-silence would be
        // drawn as a full-height waveform.
        QCOMPARE(quiet.finish()[5], 130.0f / 32768.0f);

        PeakAccumulator half(64, 100, 0.64);
        samples[5] = 16384;
        // The raw peaks are 0.5 and 0.25. Dividing both by the loudest gives 1 and 0.5, so the
        // proportions stay.
        samples[6] = 8192;
        half.add(samples.data(), 64);
        const QList<float> peaks = half.finish();
        QCOMPARE(peaks[5], 1.0f);
        QCOMPARE(peaks[6], 0.5f);
    }
}

void TestMusicPeaks::peaksOfSilenceThenTone_data()
{
    probeReadsGeneratedTones_data();
}

void TestMusicPeaks::peaksOfSilenceThenTone()
{
    QFETCH(ToneFormat, format);
    const QByteArray bytes = tone(format, 2.0, silenceThenTone);
    std::atomic<bool> cancelled{false};
    const auto peaks = computeMusicPeaks(AssetBytes(bytes), QStringLiteral("SONG.") + testing::extensionOf(format), 2.0, cancelled);
    QVERIFY(peaks.has_value());
    QCOMPARE(peaks->size(), 200);
    // Encoder delay and the codec's smearing blur a few buckets around the step at 1 s.
    for (int i = 0; i < 95; ++i)
        QVERIFY2((*peaks)[i] < 0.02f, qPrintable(QStringLiteral("bucket %1: %2").arg(i).arg((*peaks)[i])));
    // Buckets 95 to 105, from 0.95 s to 1.06 s, go unchecked because the step is blurred there,
    // and so do the last two, at the end of the song.
    for (int i = 106; i < 198; ++i)
        QVERIFY2((*peaks)[i] > 0.9f, qPrintable(QStringLiteral("bucket %1: %2").arg(i).arg((*peaks)[i])));
    QCOMPARE(*std::max_element(peaks->cbegin(), peaks->cend()), 1.0f);
    QCOMPARE(leftoverPeakFiles(), QStringList());
}

void TestMusicPeaks::undecodableAssetGivesNoPeaksAndNoFile()
{
    std::atomic<bool> cancelled{false};
    // The expected warning has to be announced before the call that logs it. Qt Test also fails
    // the test if the warning never comes, so this checks the message as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no waveform for broken\\.mp3")));
    const auto peaks = computeMusicPeaks(AssetBytes(QByteArray("not audio at all").repeated(100)),
                                         QStringLiteral("broken.mp3"), 3.0, cancelled);
    QVERIFY(!peaks.has_value());
    QCOMPARE(leftoverPeakFiles(), QStringList());

    // A duration that is not a number is refused before anything is written, with its reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a finite number")));
    const auto none = computeMusicPeaks(AssetBytes(tone(ToneFormat::wav, 0.5, silenceThenTone)), QStringLiteral("a.wav"),
                                        std::numeric_limits<double>::quiet_NaN(), cancelled);
    QVERIFY(!none.has_value());
    QCOMPARE(leftoverPeakFiles(), QStringList());
}

void TestMusicPeaks::cancelledComputationGivesNothing()
{
    // The flag is set before the computation starts, so even a song that would decode well has to
    // give no result.
    std::atomic<bool> cancelled{true};
    const auto peaks = computeMusicPeaks(AssetBytes(tone(ToneFormat::wav, 1.0, silenceThenTone)), QStringLiteral("a.wav"),
                                         1.0, cancelled);
    QVERIFY(!peaks.has_value());
    QCOMPARE(leftoverPeakFiles(), QStringList());
}

void TestMusicPeaks::damagedSongKeepsItsTimeInTheWaveform_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<bool>("damaged");
    // 4 s of song, quiet until 3.019 s, then loud.
    const auto song = [](double t, int) { return (t < 3.019 ? 0.05 : 0.8) * std::sin(2 * M_PI * 440 * t); };
    // Each row holds a file name, an FFmpeg encoder and an FFmpeg container; "ipod" is the name of
    // FFmpeg's M4A writer.
    const char *kinds[][3] = {{"song.flac", "flac", "flac"},
                              {"song.mp3", "libmp3lame", "mp3"},
                              {"song.m4a", "aac", "ipod"},
                              {"lossless.m4a", "alac", "ipod"}};
    for (const auto &kind : kinds) {
        const QString path = m_dir.filePath(QString::fromLatin1(kind[0]));
        // The writer returns its error as text, so comparing with an empty string prints the
        // reason when it fails.
        QCOMPARE(testing::writeEncodedAudio(path, QString::fromLatin1(kind[1]), QString::fromLatin1(kind[2]), 44100, 2,
                                            4.0, song),
                 QString());
        const QByteArray whole = testing::readFile(path);
        // The doubled percent sign prints as one, since addRow takes a printf format. The plain C
        // string becomes a QString, which matches the type of the name column.
        QTest::addRow("%s damaged at 10 %%", kind[0]) << kind[0] << testing::overwrittenBytes(whole, 0.1, 3000) << whole << true;
        QTest::addRow("%s damaged at 50 %%", kind[0]) << kind[0] << testing::overwrittenBytes(whole, 0.5, 3000) << whole << true;
    }
    const QString wav = m_dir.filePath(QStringLiteral("cut.wav"));
    QCOMPARE(testing::writeWav(wav, 44100, 4.0, [&](double t) { return song(t, 0); }), QString());
    const QByteArray whole = testing::readFile(wav);
    // 88200 is a multiple of 4, so the 3 bytes kept beyond that cut leave the file ending inside a
    // frame, whether a frame has 2 or 4 bytes.
    QTest::newRow("WAV cut within a sample frame") << QStringLiteral("cut.wav") << whole.left(whole.size() - 88200 + 3)
                                                   << whole << false;
}

// The waveform of a song damaged in its middle draws what decodes after the damage at its own
// time, and says where the damage is; the end of a cut WAV is no damage.
void TestMusicPeaks::damagedSongKeepsItsTimeInTheWaveform()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, whole);
    QFETCH(bool, damaged);
    std::atomic<bool> cancelled{false};
    // The first loud bucket of 10 ms.
    const auto loudFrom = [](const QList<float> &peaks) {
        // After scaling, the quiet part is near 0.05 / 0.8 = 0.06 and the loud part near 1, so 0.5
        // separates them clearly. With no loud bucket the result is the size of the list, far from
        // the expected place.
        return std::find_if(peaks.cbegin(), peaks.cend(), [](float p) { return p > 0.5f; }) - peaks.cbegin();
    };
    std::optional<media::AudioDamage> wholeDamage;
    // The undamaged song serves as the reference instead of the nominal 3.019 s, so that a delay
    // from the codec shifts both sides alike. It also has to report no damage.
    const auto own = computeMusicPeaks(AssetBytes(whole), name, 4.0, cancelled, &wholeDamage);
    QVERIFY(own);
    QVERIFY(!wholeDamage);
    std::optional<media::AudioDamage> damage;
    const auto peaks = computeMusicPeaks(AssetBytes(file), name, 4.0, cancelled, &damage);
    QVERIFY(peaks);
    QCOMPARE(peaks->size(), own->size());
    const qsizetype loud = loudFrom(*peaks);
    const qsizetype ownLoud = loudFrom(*own);
    // The loud part is drawn at its own time, neither early nor late, where the damage took
    // the song's turn too.
    QVERIFY2(std::abs(loud - ownLoud) <= 1, qPrintable(QStringLiteral("loud from bucket %1, not %2").arg(loud).arg(ownLoud)));
    QCOMPARE(damage.has_value(), damaged);
    // The place is only bounded, because half of the bytes need not be half of the time: a quiet
    // stretch can pack into fewer bytes than a loud one.
    if (damage)
        QVERIFY2(damage->at >= 0 && damage->at < 3.1, qPrintable(QString::number(damage->at)));
}

void TestMusicPeaks::loaderPublishesOnMainThread()
{
    MusicPeaksLoader loader;
    // The spies are attached before the load, so no signal can be missed.
    QSignalSpy changed(&loader, &MusicPeaksLoader::peaksChanged);
    QSignalSpy finished(&loader, &MusicPeaksLoader::finished);
    QThread *mainThread = QThread::currentThread();
    QThread *publishedOn = nullptr;
    connect(&loader, &MusicPeaksLoader::peaksChanged, this, [&] { publishedOn = QThread::currentThread(); });

    loader.load(QStringLiteral("A.wav"), AssetBytes(tone(ToneFormat::wav, 2.0, silenceThenTone)), 2.0);
    QCOMPARE(loader.fileName(), QStringLiteral("A.wav"));
    QVERIFY(loader.isComputing());
    QVERIFY(!loader.peaks());
    QVERIFY(finished.wait(20000));
    QVERIFY(!loader.isComputing());
    QVERIFY(loader.peaks());
    QCOMPARE(loader.peaks()->size(), 200);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(publishedOn, mainThread);
}

void TestMusicPeaks::loaderKeepsRunningTaskForSameFile()
{
    MusicPeaksLoader loader;
    QSignalSpy finished(&loader, &MusicPeaksLoader::finished);
    const AssetBytes bytes(tone(ToneFormat::wav, 2.0, silenceThenTone));
    loader.load(QStringLiteral("A.wav"), bytes, 2.0);
    loader.load(QStringLiteral("A.wav"), bytes, 2.0); // keeps the first task
    QVERIFY(finished.wait(20000));
    QVERIFY(loader.peaks());
    const QList<float> first = *loader.peaks();

    // Attached after the first result has arrived, so any count here comes from the repeated load
    // alone.
    QSignalSpy changed(&loader, &MusicPeaksLoader::peaksChanged);
    loader.load(QStringLiteral("A.wav"), bytes, 2.0); // loaded: nothing to do, peaks kept
    QVERIFY(!loader.isComputing());
    QCOMPARE(*loader.peaks(), first);
    QCOMPARE(changed.count(), 0);
    // The order matters: once the pool is idle, whatever a worker had to send is already posted,
    // and delivering the posted events then brings out any second result. The other way round, a
    // late one could slip past the count.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.count(), 1);
}

void TestMusicPeaks::loaderDropsReplacedComputation()
{
    MusicPeaksLoader loader;
    QSignalSpy finished(&loader, &MusicPeaksLoader::finished);
    loader.load(QStringLiteral("long.wav"), AssetBytes(tone(ToneFormat::wav, 30.0, silenceThenTone)), 30.0);
    loader.load(QStringLiteral("short.wav"), AssetBytes(tone(ToneFormat::wav, 1.5, silenceThenTone)), 1.5);
    QCOMPARE(loader.fileName(), QStringLiteral("short.wav"));
    QVERIFY(finished.wait(20000));
    // 1.5 s gives 150 buckets, while the replaced 30 s song would give 3000, so the size tells
    // whose result was published.
    QCOMPARE(loader.peaks()->size(), 150);
    // Whatever the first computation still delivers is dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(loader.peaks()->size(), 150);
    QCOMPARE(leftoverPeakFiles(), QStringList());
}

void TestMusicPeaks::loaderClearReturnsToIdle()
{
    MusicPeaksLoader loader;
    QSignalSpy finished(&loader, &MusicPeaksLoader::finished);
    loader.load(QStringLiteral("A.wav"), AssetBytes(tone(ToneFormat::wav, 1.0, silenceThenTone)), 1.0);
    QVERIFY(finished.wait(20000));
    // Attached after the song has loaded, so the single change counted below is the one made by
    // clear().
    QSignalSpy changed(&loader, &MusicPeaksLoader::peaksChanged);
    loader.clear();
    QVERIFY(!loader.peaks());
    QVERIFY(loader.fileName().isEmpty());
    QCOMPARE(changed.count(), 1);

    // Clearing while computing: nothing is published afterwards.
    loader.load(QStringLiteral("B.wav"), AssetBytes(tone(ToneFormat::wav, 20.0, silenceThenTone)), 20.0);
    loader.clear();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!loader.peaks());
    // The one signal counted is from the first song; the cancelled second adds none.
    QCOMPARE(finished.count(), 1);
}

// The test class is declared in a source file, so its generated meta-object code has to be
// included below, or the program would not link.
KINORA_TEST_GUILESS_MAIN(TestMusicPeaks)
#include "tst_music_peaks.moc"
