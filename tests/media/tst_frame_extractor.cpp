/*
 * Runs ScreenFrameExtractor on clips encoded in memory and checks what reaches the disk: frames,
 * their times, sizes, colours, access rights, and what is left after an error or a cancelled run.
 * Most tests share one cache folder. A set is named after the clip's bytes, the rate and the long
 * edge, so recipes differ in small ways, such as a width of 72, 74 or 76, to keep one test from
 * being answered with another's frames. Tests that need an untouched folder make their own.
 */
#include "media/FrameCache.h"
#include "media/FrameSelection.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/ClipMaker.h"
#include "platform/ColourBars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <QtTest>
#include "support/TestMain.h"

#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

using namespace kinora::media;
using namespace kinora::testing;
using Kind = ExtractError::Kind;

namespace {

// Paints two colours side by side, so that a turned picture can be told from an upright one. With
// an odd width the right half gets the extra column.
QImage halves(int width, int height, QRgb left, QRgb right)
{
    QImage image = flat(width, height, left);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, right);
    return image;
}

// Compares channel by channel and ignores alpha. Video coding and JPEG both lose a little, so
// tests state how far a colour may drift.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
           && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// A file that is missing and one that cannot be decoded both give an empty list, so callers check
// the number of times before using them.
QList<double> readTimes(const FrameCache &cache, const QString &key)
{
    QFile file(cache.path(FrameCache::timesFileName(key)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto times = FrameTimesFile::decode(file.readAll());
    return times ? times->times : QList<double>{};
}

// The process's resident memory now, from /proc.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size in pages, hence the factor of the page size.
    // The first would be the whole address space, which says little about memory in use.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

QString errorText(const ExtractError &e)
{
    return QStringLiteral("kind %1: %2").arg(int(e.kind)).arg(e.message);
}

// The clip's only picture of frame `index` in one colour.
ClipRecipe coloured(QList<QRgb> colours)
{
    ClipRecipe recipe;
    recipe.frames = int(colours.size());
    // The colours are captured by value because the recipe outlives this function. An index past
    // the end gives value 0 instead of reading outside the list.
    recipe.paint = [colours](int i, int w, int h) { return flat(w, h, colours.value(i)); };
    return recipe;
}

} // namespace

// Holds the folder that most tests write to. What one test stores stays there for the following
// ones, so a new test needs a clip or limits of its own unless it means to find an existing set.
class TestFrameExtractor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Builds a new object for the same folder on each call, so whatever a test finds again was
    // kept on the disk and not in memory. The folder below m_dir is not created here; the
    // extraction does that.
    FrameCache cache() const { return FrameCache(m_dir.filePath(QStringLiteral("ScreenFrames"))); }

private slots:
    void initTestCase()
    {
        // Several tests feed in broken clips on purpose, and FFmpeg's complaints about them would
        // bury the test output.
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_dir.isValid());
    }

    void writesEveryFrameWithTimesAndProgress()
    {
        ClipRecipe recipe;
        recipe.frames = 12;
        const QByteArray clip = makeClip(recipe);
        QList<double> progress;
        auto result = ScreenFrameExtractor::extract(cache(), clip, [&](double p) { progress.append(p); }, 1750, 60);
        // The inner condition keeps error() from being called on a result that succeeded. The same
        // pattern is used throughout this class.
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));

        // The first 16 hexadecimal digits of the SHA-256 go into the key, not all 64.
        const QString hash = ScreenFrameExtractor::sha256Hex(clip).left(16);
        QCOMPARE(result->framesKey, hash + QStringLiteral("_60fps_1750_c4"));
        QCOMPARE(result->frameCount, 12);
        QCOMPARE(result->extractFps, 60.0);
        QCOMPARE(result->width, 64);
        QCOMPARE(result->height, 36);
        for (int i = 0; i < 12; ++i)
            QVERIFY(QFileInfo::exists(cache().path(FrameCache::frameFileName(result->framesKey, i))));
        // Index 12 would be a thirteenth frame, so this catches a last picture written twice when
        // the clip ends.
        QVERIFY(!QFileInfo::exists(cache().path(FrameCache::frameFileName(result->framesKey, 12))));

        const QList<double> times = readTimes(cache(), result->framesKey);
        QCOMPARE(times.size(), 12);
        QCOMPARE(times.first(), 0.0);
        for (int i = 1; i < times.size(); ++i) {
            QVERIFY(times[i] > times[i - 1]);
            // Recorded times are whole microseconds: frame 1 is stored as 0.016667 where 1 / 60
            // goes on for ever. The tolerance leaves room for that and is far below the length of
            // a frame.
            QVERIFY(qAbs(times[i] - i / 60.0) < 1e-5);
        }

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // 1.0 is the sign that the set is complete. It comes once, at the end, and not also for
        // the last frame.
        QCOMPARE(progress.count(1.0), 1);
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);

        // No temporary file is left behind.
        const QStringList hidden = QDir(cache().folder()).entryList(QDir::Hidden | QDir::Files);
        // The listing holds ordinary files as well, so names with a leading dot are picked out
        // here.
        QVERIFY2(hidden.filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty(), qPrintable(hidden.join(' ')));
    }

    // The key carries a rounded rate and the result the exact one. A cap of 29.5 shows both: the
    // name says 30fps while extractFps stays 29.5.
    void rateAndKey_data()
    {
        QTest::addColumn<int>("rateNum");
        QTest::addColumn<int>("rateDen");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("keyPart");
        QTest::addColumn<double>("extractFps");
        QTest::newRow("59.94 under 60") << 60000 << 1001 << 60.0 << "_60fps_" << double(float(60000.0 / 1001));
        QTest::newRow("60 capped at 24") << 60 << 1 << 24.0 << "_24fps_" << 24.0;
        QTest::newRow("30 under 60") << 30 << 1 << 60.0 << "_30fps_" << 30.0;
        QTest::newRow("cap 29.5 rounds up") << 60 << 1 << 29.5 << "_30fps_" << 29.5;
    }

    void rateAndKey()
    {
        QFETCH(int, rateNum);
        QFETCH(int, rateDen);
        QFETCH(double, maximum);
        QFETCH(QString, keyPart);
        QFETCH(double, extractFps);
        ClipRecipe recipe;
        recipe.frames = 5;
        // The time base is the inverse of the rate, which makes one tick one frame: 1001 / 60000
        // s, or about 16.683 ms, in the first row.
        recipe.timeBase = {rateDen, rateNum};
        recipe.frameRate = {rateNum, rateDen};
        // The fraction of the long edge is there to be dropped: the key has to say 1400.
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 1400.9, maximum);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        QVERIFY2(result->framesKey.contains(keyPart + QStringLiteral("1400_c4")), qPrintable(result->framesKey));
        QCOMPARE(result->extractFps, extractFps);
        QCOMPARE(result->frameCount, 5); // the rate names the set; every frame is kept
        const QList<double> times = readTimes(cache(), result->framesKey);
        QCOMPARE(times.size(), 5);
        // Capping the rate must not stretch the times. In the row capped at 24, the second frame
        // still comes after 1 / 60 s, as in the source.
        QVERIFY(qAbs(times[1] - double(rateDen) / rateNum) < 1e-6);
    }

    // The four numbers are the display matrix stored with the video. The size is the one after
    // turning, so the quarter turns swap 64 x 32 to 32 x 64, and the red side tells the two
    // directions apart, which the size alone cannot.
    void turnsFramesUpright_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("d");
        QTest::addColumn<QSize>("size");
        // Where the source's left (red) half ends up.
        QTest::addColumn<QString>("redSide");
        QTest::newRow("clockwise, HEVC") << "libx265" << 0.0 << 1.0 << -1.0 << 0.0 << QSize(32, 64) << "top";
        QTest::newRow("counter-clockwise") << "libx264" << 0.0 << -1.0 << 1.0 << 0.0 << QSize(32, 64) << "bottom";
        QTest::newRow("half turn") << "libx264" << -1.0 << 0.0 << 0.0 << -1.0 << QSize(64, 32) << "right";
        QTest::newRow("identity") << "libx264" << 1.0 << 0.0 << 0.0 << 1.0 << QSize(64, 32) << "left";
    }

    void turnsFramesUpright()
    {
        QFETCH(QString, codec);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(double, d);
        QFETCH(QSize, size);
        QFETCH(QString, redSide);
        ClipRecipe recipe;
        recipe.codec = codec;
        recipe.width = 64;
        recipe.height = 32;
        recipe.frames = 3;
        recipe.displayMatrix = kinora::media::DisplayMatrix{a, b, c, d};
        recipe.paint = [](int, int w, int h) { return halves(w, h, qRgb(220, 30, 30), qRgb(30, 30, 220)); };
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 1750, 60);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        // The reported size and that of the stored picture are checked separately, since either
        // could be left as it was before turning.
        QCOMPARE(QSize(int(result->width), int(result->height)), size);
        const QImage frame(cache().path(FrameCache::frameFileName(result->framesKey, 0)));
        QCOMPARE(frame.size(), size);
        const int w = frame.width(), h = frame.height();
        // Takes the middle of the red half, well away from the border where coding blends the two
        // colours.
        const QPoint red = redSide == "top"      ? QPoint(w / 2, h / 4)
                           : redSide == "bottom" ? QPoint(w / 2, 3 * h / 4)
                           : redSide == "left"   ? QPoint(w / 4, h / 2)
                                                 : QPoint(3 * w / 4, h / 2);
        // The same point mirrored through the centre lies in the middle of the other half. In a 32
        // x 64 picture, red at (16, 16) gives blue at (15, 47).
        const QPoint blue(w - 1 - red.x(), h - 1 - red.y());
        QVERIFY2(near(frame.pixel(red), qRgb(220, 30, 30), 24), qPrintable(describe(frame.pixel(red))));
        QVERIFY2(near(frame.pixel(blue), qRgb(30, 30, 220), 24), qPrintable(describe(frame.pixel(blue))));
    }

    // The same colour is coded with different matrices, with and without a tag that says which.
    // Without a tag the extraction has to assume BT.601, and the row for that is encoded
    // accordingly.
    void convertsColourWithTheSourcesMatrix_data()
    {
        QTest::addColumn<int>("matrix");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("pixelFormat");
        QTest::newRow("BT.709 tagged") << int(AVCOL_SPC_BT709) << true << "libx264" << int(AV_PIX_FMT_YUV420P);
        QTest::newRow("BT.601 tagged") << int(AVCOL_SPC_SMPTE170M) << true << "libx264" << int(AV_PIX_FMT_YUV420P);
        QTest::newRow("untagged, read as BT.601")
            << int(AVCOL_SPC_SMPTE170M) << false << "libx264" << int(AV_PIX_FMT_YUV420P);
        QTest::newRow("10-bit HEVC") << int(AVCOL_SPC_BT709) << true << "libx265" << int(AV_PIX_FMT_YUV420P10LE);
    }

    void convertsColourWithTheSourcesMatrix()
    {
        QFETCH(int, matrix);
        QFETCH(bool, tagged);
        QFETCH(QString, codec);
        QFETCH(int, pixelFormat);
        // A colour on which the two matrices clearly disagree. Coded as BT.709 and read as BT.601
        // it would come out near (187, 20, 89), well outside the tolerance of 6, whereas a grey
        // would look right either way.
        const QRgb colour = qRgb(200, 40, 90);
        ClipRecipe recipe = coloured({colour, colour});
        recipe.matrix = AVColorSpace(matrix);
        recipe.tagged = tagged;
        recipe.codec = codec;
        recipe.pixelFormat = AVPixelFormat(pixelFormat);
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 1750, 60);
        QVERIFY(result.ok());
        const QImage frame(cache().path(FrameCache::frameFileName(result->framesKey, 1)));
        const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
        QVERIFY2(near(centre, colour, 6), qPrintable(describe(centre)));
    }

    void keepsColourBars_data()
    {
        QTest::addColumn<int>("matrix");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("pixelFormat");
        // With 4:2:0, colour is stored at half the resolution in both directions; with 4:4:4 it is
        // stored for every pixel. Having both separates errors of the matrix from errors in
        // scaling the colour planes up.
        QTest::newRow("BT.709, 4:2:0, as takes are") << int(AVCOL_SPC_BT709) << true << "libx265" << int(AV_PIX_FMT_YUV420P);
        QTest::newRow("BT.709, 4:4:4") << int(AVCOL_SPC_BT709) << true << "libx264" << int(AV_PIX_FMT_YUV444P);
        QTest::newRow("BT.601, 4:4:4") << int(AVCOL_SPC_SMPTE170M) << true << "libx264" << int(AV_PIX_FMT_YUV444P);
        QTest::newRow("10-bit HEVC") << int(AVCOL_SPC_BT709) << true << "libx265" << int(AV_PIX_FMT_YUV420P10LE);
        // What FFmpeg's tools write when nobody sets the colours: BT.601 without a tag.
        QTest::newRow("untagged BT.601") << int(AVCOL_SPC_SMPTE170M) << false << "libx264" << int(AV_PIX_FMT_YUV420P);
    }

    void keepsColourBars()
    {
        // Each bar of a recording of colour bars is a flat patch of its colour in the frame
        // written to the cache.
        QFETCH(int, matrix);
        QFETCH(bool, tagged);
        QFETCH(QString, codec);
        QFETCH(int, pixelFormat);
        ClipRecipe recipe;
        recipe.width = 720;
        recipe.height = 64;
        recipe.frames = 2;
        recipe.matrix = AVColorSpace(matrix);
        recipe.tagged = tagged;
        recipe.codec = codec;
        recipe.pixelFormat = AVPixelFormat(pixelFormat);
        recipe.paint = [](int, int w, int h) { return colourBars(w, h); };
        // Lossless, so that what is measured is the extraction's own conversion.
        recipe.encoderOptions = codec == QLatin1String("libx265")
                                    ? QMap<QString, QString>{{QStringLiteral("x265-params"), QStringLiteral("log-level=none:lossless=1")}}
                                    : QMap<QString, QString>{{QStringLiteral("qp"), QStringLiteral("0")}};
        // The limit is above the clip's 720 pixels, so nothing is scaled and no bar is mixed with
        // its neighbour.
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 2500, 60);
        QVERIFY(result.ok());
        const QImage frame(cache().path(FrameCache::frameFileName(result->framesKey, 1)));
        QVERIFY(!frame.isNull());
        // Bars that are off are collected first, so one failed run names them together. A pattern,
        // such as red and blue swapped, is easier to see that way.
        QStringList wrong;
        for (const QRgb colour : colourBarColours()) {
            const PatchMatch match = bestPatch(frame, colour, 6);
            // The search accepts a rough match, so that the message can say what a bar turned
            // into, but more than 2 off its colour is a failure.
            if (match.deviation > 2)
                wrong << QStringLiteral("%1 as %2").arg(describeColour(colour), describeColour(match.centre));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    void collapsesFramesCloserThanAGroup()
    {
        // Frames at 0, 3, 5 and 8 ms: the first three are one group shown as the 5 ms
        // picture; the 8 ms frame starts the next group.
        ClipRecipe recipe = coloured({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
        // One tick is a millisecond, so the pts below read directly as times. They are given one
        // by one because the gaps are uneven.
        recipe.timeBase = {1, 1000};
        recipe.frameRate = {120, 1};
        recipe.pts = {0, 3, 5, 8};
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 1750, 60);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        QCOMPARE(result->frameCount, 2);
        // A group carries the time of the picture that stands for it, 5 ms, and not the time at
        // which it began.
        QCOMPARE(readTimes(cache(), result->framesKey), (QList<double>{0.005, 0.008}));
        const QImage first(cache().path(FrameCache::frameFileName(result->framesKey, 0)));
        // Blue is the third colour, the one at 5 ms. Red would mean that the first frame of the
        // group was kept, green the second.
        QVERIFY2(near(first.pixel(10, 10), qRgb(0, 0, 255), 24), qPrintable(describe(first.pixel(10, 10))));
    }

    void limitsTheLongEdge_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<double>("longEdge");
        QTest::addColumn<QSize>("expected");
        // 180 * 100 / 320 is 56.25, so the short edge becomes 56.
        QTest::newRow("scaled down") << QSize(320, 180) << int(AV_PIX_FMT_YUV420P) << 100.0 << QSize(100, 56);
        QTest::newRow("never enlarged") << QSize(320, 180) << int(AV_PIX_FMT_YUV420P) << 5000.0 << QSize(320, 180);
        // Odd sizes need 4:4:4, because 4:2:0 stores colour for blocks of two by two pixels and
        // the encoder wants even sides.
        QTest::newRow("odd size kept") << QSize(33, 17) << int(AV_PIX_FMT_YUV444P) << 1750.0 << QSize(33, 17);
        // 17 * 20 / 33 is about 10.3, which gives 10.
        QTest::newRow("odd size scaled") << QSize(33, 17) << int(AV_PIX_FMT_YUV444P) << 20.0 << QSize(20, 10);
    }

    void limitsTheLongEdge()
    {
        QFETCH(QSize, source);
        QFETCH(int, pixelFormat);
        QFETCH(double, longEdge);
        QFETCH(QSize, expected);
        ClipRecipe recipe;
        recipe.width = source.width();
        recipe.height = source.height();
        recipe.pixelFormat = AVPixelFormat(pixelFormat);
        recipe.frames = 2;
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, longEdge, 60);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        QCOMPARE(QSize(int(result->width), int(result->height)), expected);
        QCOMPARE(QImage(cache().path(FrameCache::frameFileName(result->framesKey, 1))).size(), expected);
    }

    // A frame is held until a later one begins a new group. Here none follows, so the end of the
    // clip has to write the held frame, or the set would be empty.
    void singleFrameVideo()
    {
        ClipRecipe recipe;
        recipe.frames = 1;
        auto result = ScreenFrameExtractor::extract(cache(), makeClip(recipe), nullptr, 1750, 60);
        QVERIFY(result.ok());
        QCOMPARE(result->frameCount, 1);
        QVERIFY(cache().framesExist(result->framesKey, 1));
    }

    void reusesACompleteSet()
    {
        ClipRecipe recipe;
        recipe.frames = 4;
        recipe.width = 48;
        const QByteArray clip = makeClip(recipe);
        auto first = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
        QVERIFY(first.ok());
        // The last frame is the one to watch: asking for a set may renew the time of its first
        // frame even when nothing is extracted.
        const QString lastFrame = cache().path(FrameCache::frameFileName(first->framesKey, 3));
        QFile marker(lastFrame);
        // ReadWrite leaves the content alone, where WriteOnly would empty the file. Only the time
        // is to change.
        QVERIFY(marker.open(QIODevice::ReadWrite));
        // Two days back, so that a frame written again would stand out by its present time.
        const QDateTime old = QDateTime::currentDateTime().addDays(-2);
        QVERIFY(marker.setFileTime(old, QFileDevice::FileModificationTime));
        marker.close();

        QList<double> progress;
        auto second = ScreenFrameExtractor::extract(cache(), clip, [&](double p) { progress.append(p); }, 1750, 60);
        QVERIFY(second.ok());
        QCOMPARE(second->framesKey, first->framesKey);
        QCOMPARE(second->frameCount, first->frameCount);
        QCOMPARE(second->width, first->width);
        QCOMPARE(second->height, first->height);
        // A set found on the disk reports its end at once, with no steps in between.
        QCOMPARE(progress, QList<double>{1.0});
        QCOMPARE(QFileInfo(lastFrame).lastModified(), old); // not written again

        // Another limit is another set.
        auto other = ScreenFrameExtractor::extract(cache(), clip, nullptr, 20, 60);
        QVERIFY(other.ok());
        QVERIFY(other->framesKey != first->framesKey);
        QVERIFY(other->framesKey.endsWith(QStringLiteral("_60fps_20_c4")));

        // A set with a frame missing is extracted again.
        QVERIFY(QFile::remove(lastFrame));
        progress.clear();
        auto again = ScreenFrameExtractor::extract(cache(), clip, [&](double p) { progress.append(p); }, 1750, 60);
        QVERIFY(again.ok());
        QVERIFY(QFileInfo::exists(lastFrame));
        // More than one report means that frames were really decoded, since a reused set gives the
        // single 1.0 seen above.
        QVERIFY(progress.size() > 1);
    }

    // Each row has its own width and so its own clip. At the end a row leaves a complete set
    // behind, and with the same clip the next row would be answered from it without ever reaching
    // the flag.
    void stopsWhenCancelled_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("framesBeforeCancel"); // 0: raised before the call
        QTest::newRow("raised before the call") << 72 << 0;
        QTest::newRow("after the first frame") << 74 << 1;
        QTest::newRow("after five frames") << 76 << 5;
    }

    void stopsWhenCancelled()
    {
        QFETCH(int, width);
        QFETCH(int, framesBeforeCancel);
        ClipRecipe recipe;
        recipe.frames = 40;
        recipe.width = width;
        const QByteArray clip = makeClip(recipe);
        // Worked out beforehand, because a cancelled run returns an error and no key.
        const QString key = framesKey(ScreenFrameExtractor::sha256Hex(clip).left(16), 60, 1750);
        // Looks at the folder anew on each call. Frames and the frame-time file both start with
        // the key, so one pattern finds them.
        const auto filesOfSet = [&] {
            return QDir(cache().folder()).entryList({key + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
        };

        std::atomic_bool cancelled = framesBeforeCancel == 0;
        QList<double> progress;
        auto result = ScreenFrameExtractor::extract(
            cache(), clip,
            [&](double p) {
                progress.append(p);
                // The flag is raised from within the progress report, which stops the run at a
                // known number of frames without depending on timing.
                if (progress.size() >= framesBeforeCancel)
                    cancelled = true;
            },
            1750, 60, &cancelled);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, Kind::cancelled);
        // Frames already decoded together may still be written; the rest are not.
        QVERIFY2(progress.size() >= framesBeforeCancel && progress.size() < 40, qPrintable(QString::number(progress.size())));
        if (framesBeforeCancel == 0)
            QVERIFY(progress.isEmpty());
        QVERIFY(!progress.contains(1.0));
        // Frames already written when the flag was seen are removed again, not left as part of a
        // set.
        QVERIFY2(filesOfSet().isEmpty(), qPrintable(filesOfSet().join(' ')));

        // Nothing of the stopped run is in the way of the next.
        auto whole = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
        QVERIFY(whole.ok());
        QCOMPARE(whole->framesKey, key);
        QCOMPARE(whole->frameCount, 40);
        // Forty frames and one frame-time file.
        QCOMPARE(filesOfSet().size(), 41);

        // A complete set is answered even to a cancelled caller, and left as it is.
        std::atomic_bool raised = true;
        auto reused = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60, &raised);
        // The cache is consulted before the flag, so a cancelled caller still gets what costs no
        // decoding.
        QVERIFY(reused.ok());
        QCOMPARE(reused->frameCount, 40);
        QVERIFY(cache().framesExist(key, 40));
    }

    // A kind of -1 stands for either of two errors, for input whose failure depends on details of
    // the file.
    void refusesWhatCannotBeDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::newRow("audio only") << makeAudioOnly() << int(Kind::noVideoTrack);
        QTest::newRow("not media") << QByteArray(4096, 'x') << int(Kind::media);
        QTest::newRow("empty") << QByteArray() << int(Kind::media);
        QByteArray truncated = makeClip(ClipRecipe{});
        truncated.truncate(truncated.size() / 2);
        // Depending on where the cut falls the file does not open or holds no frame.
        QTest::newRow("truncated") << truncated << -1;
        // Wider than anything the preview can show: refused before a frame is decoded.
        ClipRecipe wide;
        wide.codec = QStringLiteral("mjpeg");
        wide.pixelFormat = AV_PIX_FMT_YUVJ420P;
        wide.width = 16400;
        wide.height = 16;
        wide.frames = 1;
        QTest::newRow("too wide") << makeClip(wide) << int(Kind::media);
    }

    // JPEG-based video is decoded at a reduced size where that still gives the long edge;
    // the frames come out as they would at full size.
    void jpegVideoIsDecodedSmallWhereItCan()
    {
        ClipRecipe recipe;
        recipe.codec = QStringLiteral("mjpeg");
        recipe.pixelFormat = AV_PIX_FMT_YUVJ444P;
        recipe.width = 1024;
        recipe.height = 512;
        recipe.frames = 2;
        recipe.paint = [](int, int w, int h) { return halves(w, h, qRgb(220, 30, 30), qRgb(30, 30, 220)); };
        const QByteArray clip = makeClip(recipe);
        // Halving 1024 twice gives 256, which still covers the 200 asked for; a third time would
        // give 128, from which the picture would have to be enlarged.
        auto result = ScreenFrameExtractor::extract(cache(), clip, nullptr, 200, 60);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        QCOMPARE(QSize(int(result->width), int(result->height)), QSize(200, 100));
        // A limit equal to the clip's width yields the same pictures at full size, as a second set
        // to compare with.
        auto full = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1024, 60);
        QVERIFY(full.ok());
        QCOMPARE(full->width, 1024);
        const QImage small(cache().path(FrameCache::frameFileName(result->framesKey, 0)));
        const QImage large(cache().path(FrameCache::frameFileName(full->framesKey, 0)));
        QCOMPARE(small.size(), QSize(200, 100));
        // One point in the middle of each half, carried over to the large picture by the ratio of
        // the widths: (40, 50) becomes (205, 256), far from the border at 512.
        for (const QPoint p : {QPoint(40, 50), QPoint(160, 50)}) {
            const QRgb expected = large.pixel(p * 1024 / 200);
            QVERIFY2(near(small.pixel(p), expected, 12),
                     qPrintable(describe(small.pixel(p)) + QStringLiteral(" against ") + describe(expected)));
        }
        // The comparison above would also pass if both sets were wrong in the same way, so the
        // halves are checked against what was painted.
        QVERIFY(qRed(small.pixel(40, 50)) > qBlue(small.pixel(40, 50)));
        QVERIFY(qBlue(small.pixel(160, 50)) > qRed(small.pixel(160, 50)));
    }

    void refusesWhatCannotBeDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        auto result = ScreenFrameExtractor::extract(cache(), bytes, nullptr, 1750, 60);
        QVERIFY(!result.ok());
        if (kind >= 0)
            QCOMPARE(int(result.error().kind), kind);
        else
            QVERIFY(result.error().kind == Kind::media || result.error().kind == Kind::noVideoTrack);
        // Whatever the kind, the caller gets a text to show.
        QVERIFY(!result.error().message.isEmpty());
    }

    void damagedPicturesLeaveNoCompleteLookingSet()
    {
        // A well-formed file whose picture data is zeroed: nothing decodes.
        ClipRecipe recipe;
        recipe.frames = 4;
        recipe.width = 40;
        QByteArray clip = makeClip(recipe);
        // In an MP4 file the pictures lie in a box whose four-letter type follows its size, so the
        // four bytes in front of the match are that size. The check after this makes sure that a
        // match was found and that those bytes exist.
        const qsizetype mdat = clip.indexOf("mdat");
        QVERIFY(mdat > 4);
        // The size is stored with its highest byte first. Going through uchar keeps bytes of 0x80
        // and above from turning negative and spilling into the higher bits.
        const quint32 boxSize = quint32(uchar(clip[mdat - 4])) << 24 | quint32(uchar(clip[mdat - 3])) << 16
                                | quint32(uchar(clip[mdat - 2])) << 8 | quint32(uchar(clip[mdat - 1]));
        // The size counts from its own first byte, four before the type, so the box ends at mdat -
        // 4 + boxSize. Its header and the other boxes stay intact, and the file still opens as a
        // video.
        for (qsizetype i = mdat + 4; i < mdat - 4 + qsizetype(boxSize) && i < clip.size(); ++i)
            clip[i] = 0;

        // What is left of an earlier set of the same name: its frame-time file names two
        // frames, the second is gone. Once the new extraction fails, no frame-time file may
        // remain to make the left-over frames look like a set.
        const QString key = framesKey(ScreenFrameExtractor::sha256Hex(clip).left(16), 60, 1750);
        // The test writes into the folder before any extraction does, and it may be run by itself.
        QVERIFY(cache().ensureExists().ok());
        const QString timesPath = cache().path(FrameCache::timesFileName(key));
        QFile stale(timesPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(FrameTimesFile{1, {0.0, 0.5}}.encode());
        stale.close();
        QVERIFY(flat(8, 8, 0).save(cache().path(FrameCache::frameFileName(key, 0)), "JPEG"));

        // Two frames are named but one is there, so the set is not reused and the extraction goes
        // ahead, only to find nothing it can decode.
        auto result = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
        QVERIFY(!result.ok());
        // A track that yields no picture is reported like a missing one.
        QCOMPARE(result.error().kind, Kind::noVideoTrack);
        QVERIFY(!QFileInfo::exists(timesPath));
        // Asked for one frame, the cache would accept the left-over picture if the frame-time file
        // were still beside it.
        QVERIFY(!cache().framesExist(key, 1));
    }

    // Both calls may find the set missing and write it at the same moment, or one may find what
    // the other has finished. Either way both must succeed with the same answer and leave whole
    // files.
    void sameSetFromTwoThreads()
    {
        ClipRecipe recipe;
        recipe.frames = 30;
        recipe.width = 96;
        recipe.height = 54;
        const QByteArray clip = makeClip(recipe);
        const FrameCache shared = cache();
        // Each thread fills its own variable, and they are read after both joins, so no lock is
        // needed.
        std::optional<kinora::Result<ScreenFrameExtractor::Result, ExtractError>> a, b;
        std::thread one([&] { a.emplace(ScreenFrameExtractor::extract(shared, clip, nullptr, 1750, 60)); });
        std::thread two([&] { b.emplace(ScreenFrameExtractor::extract(shared, clip, nullptr, 1750, 60)); });
        one.join();
        two.join();
        QVERIFY(a->ok() && b->ok());
        QCOMPARE(a->value().framesKey, b->value().framesKey);
        QCOMPARE(a->value().frameCount, 30);
        QCOMPARE(b->value().frameCount, 30);
        QCOMPARE(readTimes(shared, a->value().framesKey).size(), 30);
        // Loading each picture goes further than testing for the file: two writers mixed up in one
        // file would leave something that does not decode.
        for (int i = 0; i < 30; ++i)
            QVERIFY(!QImage(shared.path(FrameCache::frameFileName(a->value().framesKey, i))).isNull());
    }

    void aFrameThatCannotBeWrittenFailsTheSet()
    {
        ClipRecipe recipe;
        recipe.frames = 6;
        recipe.width = 56;
        const QByteArray clip = makeClip(recipe);
        // Needed before the extraction, to know which name to block.
        const QString key = framesKey(ScreenFrameExtractor::sha256Hex(clip).left(16), 60, 1750);
        // A folder where frame 3 should go: the rename into place fails.
        QVERIFY(QDir().mkpath(cache().path(FrameCache::frameFileName(key, 2))));
        QList<double> progress;
        auto result = ScreenFrameExtractor::extract(cache(), clip, [&](double p) { progress.append(p); }, 1750, 60);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, Kind::writeFailed);
        // Without the frame-time file, the frames already stored cannot be taken for a complete
        // set later.
        QVERIFY(!QFileInfo::exists(cache().path(FrameCache::timesFileName(key))));
        QVERIFY(!progress.contains(1.0));
        // Clears the way for others that use this folder. Removing it succeeds only while it is
        // empty, so this also shows that nothing was put inside.
        QVERIFY(QDir().rmdir(cache().path(FrameCache::frameFileName(key, 2))));
    }

    void readersNeverSeeAHalfWrittenFrame()
    {
        ClipRecipe recipe;
        recipe.frames = 2;
        recipe.width = 1280;
        recipe.height = 720;
        // Busy pictures make large JPEG files, which take a while to write.
        QImage busy(recipe.width, recipe.height, QImage::Format_RGB888);
        // Three bytes a pixel, mixed so that neighbours differ strongly. JPEG shrinks smooth areas
        // well and this kind of noise badly.
        for (int y = 0; y < busy.height(); ++y) {
            uchar *line = busy.scanLine(y);
            for (int x = 0; x < busy.width() * 3; ++x)
                line[x] = uchar((x * 7) ^ (y * 13) ^ (x * y));
        }
        recipe.paint = [busy](int, int, int) { return busy; };
        const QByteArray clip = makeClip(recipe);
        auto first = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
        QVERIFY(first.ok());
        const QString framePath = cache().path(FrameCache::frameFileName(first->framesKey, 0));
        const QString timesPath = cache().path(FrameCache::timesFileName(first->framesKey));
        QFile reference(framePath);
        QVERIFY(reference.open(QIODevice::ReadOnly));
        // The reference for every later read. The comparison relies on the same clip and limits
        // giving the same bytes each time.
        const QByteArray expected = reference.readAll();
        reference.close();

        // Without its frame-time file the set is written again on every call, while a reader
        // keeps reading frame 1: each read must give the whole file.
        std::atomic<bool> done{false};
        // Counted so that the test cannot pass without the reader having seen the file at all.
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (!done) {
                QFile file(framePath);
                // A failed open counts neither as a read nor as a torn one; the test is about what
                // a reader gets once the file is open.
                if (file.open(QIODevice::ReadOnly)) {
                    if (file.readAll() != expected)
                        ++torn;
                    ++reads;
                }
            }
        });
        for (int round = 0; round < 8; ++round) {
            // Makes the set incomplete, or the next call would reuse it and write nothing for the
            // reader to collide with.
            QVERIFY(QFile::remove(timesPath));
            auto again = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
            QVERIFY(again.ok());
        }
        // Has to come before the join, since the reader loops until it sees the flag.
        done = true;
        reader.join();
        QVERIFY(reads > 0);
        QCOMPARE(torn.load(), 0);
    }

    // Memory does not grow with the frame size beyond a few frames: the frames waiting for
    // the JPEG workers are bounded by bytes and the decoder runs fewer threads for huge
    // pictures. An 8192 x 4096 clip holds 48 MiB a decoded frame.
    void hugeFramesStayWithinAMemoryBound()
    {
        ClipRecipe recipe;
        recipe.width = 8192;
        recipe.height = 4096;
        recipe.frames = 16;
        // Flat pictures keep the clip itself small, though each still takes its full size once
        // decoded.
        recipe.paint = [](int i, int w, int h) { return flat(w, h, qRgb(10 * i, 100, 200)); };
        const QByteArray clip = makeClip(recipe);
        QVERIFY(!clip.isEmpty());

        std::atomic<bool> done{false};
        std::atomic<qint64> peak{0};
        // Taken after the clip was made, so the clip and what encoding left behind are not counted
        // as growth.
        const qint64 before = residentBytes();
        std::thread sampler([&] {
            while (!done) {
                // Reading the peak and storing it again are two steps, which is fine because no
                // other thread writes to it.
                peak = std::max(peak.load(), residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QTemporaryDir dir;
        auto result = ScreenFrameExtractor::extract(FrameCache(dir.path()), clip, {}, 2500, 60);
        done = true;
        sampler.join();
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : errorText(result.error())));
        QCOMPARE(result->frameCount, 16);
        QCOMPARE(result->width, 2500);
        // Converts bytes to MiB. Sixteen decoded frames of 48 MiB would be 768 MiB, so keeping the
        // whole clip in memory would exceed the limit below.
        const double grown = double(peak - before) / (1 << 20);
        // About nine decoded pictures (a quarter of a GiB for the pool and the decoder, the
        // held frame) and the JPEG workers' canvases; without the bounds it was twice that.
        QVERIFY2(grown < 680, qPrintable(QStringLiteral("%1 MiB more at the peak").arg(grown)));
    }

    // The frames come from private recordings: only their owner may read them, also when
    // the folder was made readable by others before.
    void framesAreForTheOwnerOnly()
    {
        QTemporaryDir dir;
        const FrameCache open(dir.filePath(QStringLiteral("ScreenFrames")));
        QVERIFY(QDir().mkpath(open.folder()));
        // This is mode 0705. The extraction must tighten a folder it finds, not merely create new
        // ones with the right mode.
        QVERIFY(QFile::setPermissions(open.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther));
        ClipRecipe recipe;
        recipe.frames = 3;
        auto result = ScreenFrameExtractor::extract(open, makeClip(recipe), {}, 1750, 60);
        QVERIFY(result.ok());
        // Gives the nine permission bits, or -1 when the file cannot be examined, which matches no
        // expected mode.
        const auto mode = [](const QString &path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(open.folder()), 0700);
        const QStringList files = QDir(open.folder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 4); // three frames and their times
        for (const QString &name : files)
            QVERIFY2(mode(open.path(name)) == 0600, qPrintable(QStringLiteral("%1: %2").arg(name).arg(mode(open.path(name)), 0, 8)));
    }

    void keyIsStableForTheSameBytes()
    {
        // The content hash is the SHA-256 of the bytes themselves.
        QCOMPARE(ScreenFrameExtractor::sha256Hex("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        ClipRecipe recipe;
        recipe.frames = 2;
        recipe.width = 24;
        const QByteArray clip = makeClip(recipe);
        // With a second folder the clip is extracted anew, so equal keys come from the clip and
        // not from a shared cache.
        QTemporaryDir other;
        auto here = ScreenFrameExtractor::extract(cache(), clip, nullptr, 1750, 60);
        auto there = ScreenFrameExtractor::extract(FrameCache(other.path()), clip, nullptr, 1750, 60);
        QVERIFY(here.ok() && there.ok());
        QCOMPARE(here->framesKey, there->framesKey);
        QCOMPARE(here->framesKey, ScreenFrameExtractor::sha256Hex(clip).left(16) + QStringLiteral("_60fps_1750_c4"));
        // A byte after the end of the last box does not stop the clip from decoding, so the hash
        // is the one thing that changes.
        QByteArray changed = clip;
        changed.append('\0'); // one more byte: another video as far as the cache knows
        auto another = ScreenFrameExtractor::extract(FrameCache(other.path()), changed, nullptr, 1750, 60);
        QVERIFY(another.ok());
        QVERIFY(another->framesKey != here->framesKey);
    }

    void rootFolderUnderTheApplicationData()
    {
        // Qt's test mode points the standard locations at separate folders, so the test stays out
        // of the user's own data. It applies to the whole process and is switched off again at the
        // end.
        QStandardPaths::setTestModeEnabled(true);
        const QString root = ScreenFrameExtractor::framesRootDirectory();
        QVERIFY(root.endsWith(QStringLiteral("/com.plinkwave.kinora/ScreenFrames")));
        // Both sides are asked while test mode is on; a path taken outside it would not match.
        QVERIFY(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QCOMPARE(ScreenFrameExtractor::defaultCache().folder(), root);
        QStandardPaths::setTestModeEnabled(false);
    }
};

KINORA_TEST_GUILESS_MAIN(TestFrameExtractor)
#include "tst_frame_extractor.moc"
