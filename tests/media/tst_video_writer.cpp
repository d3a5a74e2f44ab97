/*
 * Exercises VideoWriter end to end: synthetic BGRA pictures are appended, the movie is finished,
 * and the file is decoded again by probeMovie so that codec, tags, timing and colours are checked
 * from what was really written. A writer goes through start, append and finish, with cancel
 * possible at various points, and the tests pin down which calls are refused in which state.
 * picture() and kExpectedLuma belong together, because the luma checks compare a decoded point
 * with the flat colour that picture() paints. Much of the writer's work ends later, so the tests
 * wait on its ready signal or on the callback given to finish.
 */
#include "MovieProbe.h"
#include "WriterDriver.h"

#include "media/VideoEncoding.h"
#include "media/VideoWriter.h"
#include "platform/MediaConvert.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "media/ExportMetaTypes.h"
#include "support/TestMain.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace kinora::media;
using kinora::testing::MovieProbe;
using kinora::testing::appendWhenReady;
using kinora::testing::finishAndWait;
using kinora::testing::probeMovie;


namespace {

// A picture of width x height in B, G, R, A with `stride` bytes a row: the colour
// (R 200, G 60, B 30) everywhere but an 8 x 8 white square that moves with the index. The
// bytes between a row's end and the stride hold noise that must never reach the movie.
std::vector<uint8_t> picture(int width, int height, int stride, int index)
{
    // The whole buffer starts as noise and the loops overwrite only 4 * width bytes of each row,
    // so the noise survives exactly in the padding. The stride must be at least 4 * width, or a
    // row would write into the next one and the last row past the end.
    std::vector<uint8_t> bytes(std::size_t(stride) * height, 0x5a);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = bytes.data() + std::size_t(y) * stride + 4 * x;
            // With index 3 the square covers columns 19 to 26 and rows 16 to 23. It never reaches
            // a point left of column 16 or above row 16, which is why the tests can sample (4, 4)
            // in every frame and expect the flat colour.
            const bool square = x >= 16 + index && x < 24 + index && y >= 16 && y < 24;
            p[0] = square ? 255 : 30;
            p[1] = square ? 255 : 60;
            p[2] = square ? 255 : 200;
            p[3] = 255;
        }
    }
    return bytes;
}

// BT.709 luma of that colour in limited range (BT.601 would give about 100).
constexpr double kExpectedLuma = 16 + 219 * (0.2126 * 200 + 0.7152 * 60 + 0.0722 * 30) / 255;

// Appends `count` pictures in the size the writer was configured with and stops at the first
// error, which goes back to the caller. It neither starts nor finishes the writer.
kinora::Status<VideoWriterError> writeFrames(VideoWriter &writer, int count)
{
    const auto &c = writer.config();
    // The 16 extra bytes give each row a padding of noise, so a writer that took the stride to be
    // 4 * width would shear the picture. For a width of 64 the stride is 272 instead of 256.
    const int stride = c.width * 4 + 16;
    for (int i = 0; i < count; ++i) {
        // The buffer lives for one pass of the loop and no keeper goes with the frame, so this
        // relies on the writer having its own copy by the time the append returns.
        const auto bytes = picture(c.width, c.height, stride, i);
        if (auto appended = appendWhenReady(writer, BgraFrame{bytes.data(), c.width, c.height, stride}); !appended)
            return appended;
    }
    return kinora::Done{};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with _data fills
// the table for the test of the same name. Each test makes its own temporary directory, so none
// depends on a file left by another.
class TestVideoWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. Several tests provoke errors on purpose, and
    // FFmpeg's own messages about them would only clutter the output.
    void initTestCase() { kinora::media::setLogLevel(AV_LOG_QUIET); }

    void formatsRoundTrip_data();
    void formatsRoundTrip();
    void oddSizesArePaddedOrKept_data();
    void oddSizesArePaddedOrKept();
    void hevcWithAlphaIsRefusedBeforeTouchingTheFile();
    void existingFileIsReplaced();
    void cancelRemovesThePartialFile();
    void cancelLeavesUnstartedAndFinishedWritersAlone();
    void refusesWrongFramesAndBadSizes();
    void appendRefusesInsteadOfWaiting();
    void finishCompletesThroughItsCallback();
    void appendHandsTheFrameOver();
    void frameWithoutKeeperIsCopied();
    void cancelEndsAPendingFinish();
};

// One row per format, with what the finished file must report. The FFmpeg enums travel as int, and
// the types named here must match those in the QFETCH lines, since Qt Test checks them at run
// time.
void TestVideoWriter::formatsRoundTrip_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("pixelFormat");
    QTest::addColumn<uint32_t>("tag");

    // FFmpeg's ProRes decoder hands 4444 pictures out at 12 bits, alpha included.
    QTest::newRow("proRes4444") << VideoFormat::proRes4444 << int(AV_CODEC_ID_PRORES) << int(FF_PROFILE_PRORES_4444)
                                << int(AV_PIX_FMT_YUVA444P12LE) << uint32_t(MKTAG('a', 'p', '4', 'h'));
    QTest::newRow("h264") << VideoFormat::h264 << int(AV_CODEC_ID_H264) << int(FF_PROFILE_H264_HIGH)
                          << int(AV_PIX_FMT_YUV420P) << uint32_t(MKTAG('a', 'v', 'c', '1'));
    // The tag has to be hvc1 and not hev1, the other common tag for HEVC in this kind of file,
    // which Apple's players do not accept. MKTAG puts the first letter in the lowest byte, the
    // order in which FFmpeg stores codec tags.
    QTest::newRow("hevc") << VideoFormat::hevc << int(AV_CODEC_ID_HEVC) << int(FF_PROFILE_HEVC_MAIN_10)
                          << int(AV_PIX_FMT_YUV420P10LE) << uint32_t(MKTAG('h', 'v', 'c', '1'));
    QTest::newRow("h264Social") << VideoFormat::h264Social << int(AV_CODEC_ID_H264) << int(FF_PROFILE_H264_HIGH)
                                << int(AV_PIX_FMT_YUV420P) << uint32_t(MKTAG('a', 'v', 'c', '1'));
    QTest::newRow("h264Web") << VideoFormat::h264Web << int(AV_CODEC_ID_H264) << int(FF_PROFILE_H264_HIGH)
                             << int(AV_PIX_FMT_YUV420P) << uint32_t(MKTAG('a', 'v', 'c', '1'));
}

void TestVideoWriter::formatsRoundTrip()
{
    QFETCH(VideoFormat, format);
    QFETCH(int, codec);
    QFETCH(int, profile);
    QFETCH(int, pixelFormat);
    QFETCH(uint32_t, tag);

    QTemporaryDir dir;
    const int fps = 5;
    const int frames = 23; // key frames needed at 0, at most 10 and at most 20
    const QString path = dir.filePath(QStringLiteral("out.") + fileExtension(fileType(format)));
    VideoWriter writer({path, 128, 72, fps, format, false});
    auto started = writer.start();
    // QVERIFY2 may build its message even when the check passes, so error() is read only if there
    // is one. The same guard appears wherever a status is reported this way.
    QVERIFY2(started.ok(), qPrintable(started.ok() ? QString() : started.error().describe()));
    auto written = writeFrames(writer, frames);
    QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error().describe()));
    // Counts the frames accepted so far, so after frames 0 to 22 it stands at 23, the index the
    // next frame would get.
    QCOMPARE(writer.frameIndex(), frames);
    auto finished = finishAndWait(writer);
    QVERIFY2(finished.ok(), qPrintable(finished.ok() ? QString() : finished.error().describe()));

    const MovieProbe probe = probeMovie(path, 4, 4);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(int(probe.videoCodec), codec);
    QCOMPARE(probe.profile, profile);
    QCOMPARE(int(probe.pixelFormat), pixelFormat);
    QCOMPARE(probe.codecTag, tag);
    QCOMPARE(probe.primaries, AVCOL_PRI_BT709);
    QCOMPARE(probe.transfer, AVCOL_TRC_BT709);
    QCOMPARE(probe.matrix, AVCOL_SPC_BT709);
    QCOMPARE(probe.width, 128);
    QCOMPARE(probe.height, 72);
    QCOMPARE(probe.audioCodec, AV_CODEC_ID_NONE);

    // The count is checked first because the loops below index probe.frames up to this number.
    QCOMPARE(probe.frames.size(), frames);
    int lastKey = -1;
    int keys = 0;
    for (int i = 0; i < frames; ++i) {
        // Frame i must be shown at i / fps seconds, so frame 7 belongs at 1.4 s. The tolerance
        // leaves room only for floating-point rounding, not for a timestamp rounded to a coarser
        // time base.
        QVERIFY2(std::abs(probe.frames[i].seconds - double(i) / fps) < 1e-6,
                 qPrintable(QStringLiteral("frame %1 at %2 s").arg(i).arg(probe.frames[i].seconds)));
        if (probe.frames[i].key) {
            // Key frames may be at most two seconds apart, which is 10 frames at 5 fps. The first
            // key frame has no predecessor and passes here at any index; the check after the loop
            // makes sure that it is frame 0.
            QVERIFY2(i - lastKey <= 2 * fps || lastKey < 0, qPrintable(QStringLiteral("key frame gap before %1").arg(i)));
            lastKey = i;
            ++keys;
        }
    }
    QVERIFY(probe.frames[0].key);
    // The loop only sees gaps that end in a key frame, so the tail is checked here. With keys at
    // 0, 10 and 20 the tail is 22 - 20 = 2; a last key at 12 would leave 10 and fail.
    QVERIFY(frames - 1 - lastKey < 2 * fps);
    QVERIFY(keys >= 3);

    for (int i = 0; i < frames; ++i) {
        // The same expected value serves the 8, 10 and 12 bit formats, so lumaAt has to be on the
        // 8 bit scale whatever the pixel format.
        QVERIFY2(std::abs(probe.lumaAt[i] - kExpectedLuma) <= 3,
                 qPrintable(QStringLiteral("frame %1: luma %2, expected %3").arg(i).arg(probe.lumaAt[i]).arg(kExpectedLuma)));
        // A negative alpha is passed over. Any other value must be 255, because picture() paints
        // every pixel opaque.
        if (probe.alphaAt[i] >= 0)
            QCOMPARE(probe.alphaAt[i], 255);
    }
}

void TestVideoWriter::oddSizesArePaddedOrKept_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<int>("codedWidth");
    QTest::addColumn<int>("codedHeight");
    QTest::newRow("h264 pads to even") << VideoFormat::h264 << 64 << 48;
    QTest::newRow("hevc pads to even") << VideoFormat::hevc << 64 << 48;
    QTest::newRow("proRes keeps odd") << VideoFormat::proRes4444 << 63 << 47;
}

// Encodes 63 x 47, odd both ways. The H.264 and HEVC rows expect 64 x 48, as 4:2:0 chroma covers
// two pixels each way, while ProRes 4444 has full chroma resolution and stays at 63 x 47.
void TestVideoWriter::oddSizesArePaddedOrKept()
{
    QFETCH(VideoFormat, format);
    QFETCH(int, codedWidth);
    QFETCH(int, codedHeight);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.mov"));
    VideoWriter writer({path, 63, 47, 10, format, false});
    QVERIFY(writer.start().ok());
    // The coded size must be known as soon as start has succeeded, before any frame arrives. The
    // probe further down checks that the file agrees with it.
    QCOMPARE(writer.codedWidth(), codedWidth);
    QCOMPARE(writer.codedHeight(), codedHeight);
    QVERIFY(writeFrames(writer, 3).ok());
    QVERIFY(finishAndWait(writer).ok());

    // The padding repeats the edge, so the last column and row still show the colour.
    const MovieProbe probe = probeMovie(path, codedWidth - 1, codedHeight - 1);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.width, codedWidth);
    QCOMPARE(probe.height, codedHeight);
    QCOMPARE(probe.frames.size(), 3);
    QVERIFY2(std::abs(probe.lumaAt[0] - kExpectedLuma) <= 3, qPrintable(QString::number(probe.lumaAt[0])));
}

// The refusal has to come before the output file is opened for writing, so an earlier export at
// the same path must survive with its bytes unchanged. The test makes sense only where no encoder
// takes alpha, hence the skip.
void TestVideoWriter::hevcWithAlphaIsRefusedBeforeTouchingTheFile()
{
    if (findAlphaHevcEncoder())
        QSKIP("this FFmpeg has an HEVC encoder that takes alpha");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alpha.mov"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier export");
    old.close();

    VideoWriter writer({path, 64, 48, 30, VideoFormat::hevcAlpha, true});
    auto started = writer.start();
    QVERIFY(!started.ok());
    QCOMPARE(started.error().kind, VideoWriterError::Kind::unsupportedFormat);
    QCOMPARE(started.error().format, VideoFormat::hevcAlpha);
    QVERIFY(started.error().describe().contains(QStringLiteral("unsupportedFormat(hevcAlpha)")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier export"));
    // Nothing started, so nothing can be appended.
    const auto bytes = picture(64, 48, 256, 0);
    QCOMPARE(writer.append(BgraFrame{bytes.data(), 64, 48, 256}).error().kind, VideoWriterError::Kind::writerStopped);
}

void TestVideoWriter::existingFileIsReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.mp4"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is no movie at all, so a file that opens and holds exactly four frames can
    // only come from the new export.
    old.write(QByteArray(100000, 'x'));
    old.close();
    VideoWriter writer({path, 64, 48, 30, VideoFormat::h264, false});
    QVERIFY(writer.start().ok());
    QVERIFY(writeFrames(writer, 4).ok());
    QVERIFY(finishAndWait(writer).ok());
    const MovieProbe probe = probeMovie(path);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.frames.size(), 4);
}

void TestVideoWriter::cancelRemovesThePartialFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancelled.mov"));
    VideoWriter writer({path, 64, 48, 30, VideoFormat::proRes4444, true});
    QVERIFY(writer.start().ok());
    QVERIFY(writeFrames(writer, 5).ok());
    // Shows that there is a partial file to remove; without this the check after cancel could pass
    // on a file that was never created.
    QVERIFY(QFile::exists(path));
    writer.cancel();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(finishAndWait(writer).error().kind, VideoWriterError::Kind::writerStopped);
    const auto bytes = picture(64, 48, 256, 0);
    QCOMPARE(writer.append(BgraFrame{bytes.data(), 64, 48, 256}).error().kind, VideoWriterError::Kind::writerStopped);

    // A writer dropped in the middle cancels itself.
    {
        // The path is free again after the first cancel, so the same name can be used. The
        // destructor runs at the closing brace, and the file must be gone right after it.
        VideoWriter dropped({path, 64, 48, 30, VideoFormat::h264, false});
        QVERIFY(dropped.start().ok());
        QVERIFY(writeFrames(dropped, 2).ok());
    }
    QVERIFY(!QFile::exists(path));
}

void TestVideoWriter::cancelLeavesUnstartedAndFinishedWritersAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.mp4"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    VideoWriter never({path, 64, 48, 30, VideoFormat::h264, false});
    // Nothing was started, so the file at this path is not this writer's to remove, even though
    // its config names it.
    never.cancel();
    QVERIFY(QFile::exists(path));

    VideoWriter done({path, 64, 48, 30, VideoFormat::h264, false});
    QVERIFY(done.start().ok());
    QVERIFY(writeFrames(done, 2).ok());
    QVERIFY(finishAndWait(done).ok());
    // After a successful finish the movie is complete, and a late cancel must not delete it. The
    // probe still has to find both frames.
    done.cancel();
    QCOMPARE(probeMovie(path).frames.size(), 2);
}

void TestVideoWriter::refusesWrongFramesAndBadSizes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sizes.mp4"));
    {
        // A zero width and a zero frame rate are both turned down by start, and neither attempt
        // may leave a file behind.
        VideoWriter zero({path, 0, 48, 30, VideoFormat::h264, false});
        QCOMPARE(zero.start().error().kind, VideoWriterError::Kind::unsupportedFormat);
        VideoWriter noRate({path, 64, 48, 0, VideoFormat::h264, false});
        QCOMPARE(noRate.start().error().kind, VideoWriterError::Kind::unsupportedFormat);
        QVERIFY(!QFile::exists(path));
    }
    VideoWriter writer({path, 64, 48, 30, VideoFormat::h264, false});
    QVERIFY(writer.start().ok());
    const auto small = picture(32, 48, 128, 0);
    QCOMPARE(writer.append(BgraFrame{small.data(), 32, 48, 128}).error().kind, VideoWriterError::Kind::appendFailed);
    const auto tight = picture(64, 48, 256, 0);
    // The buffer itself is big enough; only the stated stride is wrong, as 64 pixels need 256
    // bytes a row and 200 would make rows overlap.
    QCOMPARE(writer.append(BgraFrame{tight.data(), 64, 48, 200}).error().kind, VideoWriterError::Kind::appendFailed);
    // Refused frames do not count and do not stop the writer: the correct frame that follows is
    // accepted and is the only one in the movie.
    QCOMPARE(writer.frameIndex(), 0);
    QVERIFY(appendWhenReady(writer, BgraFrame{tight.data(), 64, 48, 256}).ok());
    QVERIFY(finishAndWait(writer).ok());
    QCOMPARE(probeMovie(path).frames.size(), 1);
}

// HEVC at 1080p encodes far slower than a frame converts, so frames offered back to back
// soon find the encoder behind.
void TestVideoWriter::appendRefusesInsteadOfWaiting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.mp4"));
    VideoWriter writer({path, 1920, 1080, 30, VideoFormat::hevc, false});
    QVERIFY(writer.start().ok());
    const auto bytes = picture(1920, 1080, 1920 * 4, 0);
    const BgraFrame frame{bytes.data(), 1920, 1080, 1920 * 4};
    int refused = 0;
    int offered = 0;
    // The loop ends at the first refusal, and the limit of 500 keeps it from running on if none
    // comes; the check on `refused` below then fails.
    while (refused == 0 && offered < 500) {
        ++offered;
        // The spy has to be connected before the append, so that it is already listening when the
        // writer reports room again.
        QSignalSpy ready(&writer, &VideoWriter::ready);
        auto appended = writer.append(frame);
        if (appended)
            continue;
        QCOMPARE(appended.error().kind, VideoWriterError::Kind::notReady);
        ++refused;
        // Nothing was taken, and the writer says so until it has room again.
        QCOMPARE(writer.frameIndex(), offered - 1);
        QVERIFY(!writer.readyForMoreFrames());
        // The wait runs an event loop on this thread, so that the signal can be delivered while
        // the encoder catches up.
        QVERIFY(ready.wait(60000));
        QVERIFY(writer.readyForMoreFrames());
        QVERIFY(writer.append(frame).ok());
    }
    QCOMPARE(refused, 1);
    QCOMPARE(writer.frameIndex(), offered);
    auto finished = finishAndWait(writer);
    QVERIFY2(finished.ok(), qPrintable(finished.ok() ? QString() : finished.error().describe()));
    QCOMPARE(probeMovie(path).frames.size(), offered);
}

// Checks that finish returns at once and delivers its outcome exactly once, through the event loop
// that QTRY_VERIFY keeps turning.
void TestVideoWriter::finishCompletesThroughItsCallback()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("later.mp4"));
    VideoWriter writer({path, 1280, 720, 30, VideoFormat::hevc, false});
    QVERIFY(writer.start().ok());
    QVERIFY(writeFrames(writer, 12).ok());
    std::optional<VideoWriterStatus> outcome;
    int calls = 0;
    writer.finish([&](const VideoWriterStatus &status) {
        outcome = status;
        ++calls;
    });
    // The call has returned with the encoder still at work; the outcome comes later.
    QVERIFY(writer.isFinishing());
    QVERIFY(!outcome.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 120000);
    QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().describe()));
    QVERIFY(!writer.isFinishing());
    QCOMPARE(probeMovie(path).frames.size(), 12);
    // A second finish only reports that the writer is done.
    std::optional<VideoWriterStatus> again;
    writer.finish([&](const VideoWriterStatus &status) { again = status; });
    QTRY_VERIFY(again.has_value());
    QCOMPARE(again->error().kind, VideoWriterError::Kind::writerStopped);
    // The second finish has its own callback, so a count still at 1 shows that the first one was
    // not called again.
    QCOMPARE(calls, 1);
    QCOMPARE(probeMovie(path).frames.size(), 12);
}

// The caller's thread only hands a frame over: converting a 1080p frame into ProRes 4444's
// pixels (measured here, on this thread, with the same conversion) takes far longer than an
// append. The writer holds the frame until it has read it, and lets go of every frame.
void TestVideoWriter::appendHandsTheFrameOver()
{
    constexpr int width = 1920;
    constexpr int height = 1080;
    constexpr int frames = 6;
    const auto choice = encoderFor(codec(VideoFormat::proRes4444));
    QVERIFY(choice);
    // Goes from full-range BGRA to limited-range BT.709 in the pixel format the ProRes encoder
    // takes, so that the time measured is that of a real conversion for this format.
    auto scaler = kinora::media::Scaler::create(
        {width, height, AV_PIX_FMT_BGRA, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
        {width, height, choice->pixelFormat, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG});
    QVERIFY(scaler.ok());
    auto converted = kinora::media::Frame::allocateVideo(width, height, choice->pixelFormat);
    QVERIFY(converted.ok());

    std::vector<std::shared_ptr<const std::vector<uint8_t>>> pictures;
    for (int i = 0; i < frames; ++i)
        pictures.push_back(std::make_shared<const std::vector<uint8_t>>(picture(width, height, width * 4, i)));
    // Takes its list by value, so sorting leaves the caller's order alone. For six times it
    // returns the fourth smallest; the list must not be empty. A median keeps one slow outlier
    // from deciding the comparison.
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };

    std::vector<double> conversions;
    kinora::media::Frame source;
    for (int i = 0; i < frames; ++i) {
        // The frame only borrows the bytes from `pictures`. FFmpeg's data pointers are not const,
        // hence the cast, although the frame serves purely as the source of the conversion.
        source->data[0] = const_cast<uint8_t *>(pictures[i]->data());
        source->linesize[0] = width * 4;
        source->width = width;
        source->height = height;
        source->format = AV_PIX_FMT_BGRA;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(scaler->scale(source.get(), (*converted)->data, (*converted)->linesize).ok());
        conversions.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Drops the borrowed pointer so that the frame no longer refers to memory it does not own.
    source->data[0] = nullptr;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("handed.mov"));
    std::vector<double> appends;
    {
        VideoWriter writer({path, width, height, 30, VideoFormat::proRes4444, false});
        QVERIFY(writer.start().ok());
        // The index moves on only when a frame is accepted, so a refused picture is offered again
        // after the ready signal. Only accepted appends are timed, which leaves one time for each
        // picture.
        for (int i = 0; i < frames;) {
            QSignalSpy ready(&writer, &VideoWriter::ready);
            QElapsedTimer clock;
            clock.start();
            // The second argument is the keeper: it shares ownership of the picture, so the pixels
            // stay valid without a copy for as long as the writer holds on to it.
            auto appended = writer.append(BgraFrame{pictures[i]->data(), width, height, width * 4}, pictures[i]);
            const double ms = clock.nsecsElapsed() / 1e6;
            if (appended) {
                appends.push_back(ms);
                ++i;
                continue;
            }
            QCOMPARE(appended.error().kind, VideoWriterError::Kind::notReady);
            QVERIFY(ready.wait(60000));
        }
        auto finished = finishAndWait(writer);
        QVERIFY2(finished.ok(), qPrintable(finished.ok() ? QString() : finished.error().describe()));
        // Every frame was let go of once read, before the writer itself goes.
        for (const auto &held : pictures)
            QCOMPARE(held.use_count(), 1L);
    }
    // An append must take less than a quarter of a conversion: if a conversion takes 8 ms, the
    // median append has to stay under 2 ms. Both are measured on the same machine, so no fixed
    // time limit is needed.
    QVERIFY2(median(appends) * 4 < median(conversions),
             qPrintable(QStringLiteral("append %1 ms, a conversion %2 ms (medians)")
                            .arg(median(appends))
                            .arg(median(conversions))));
    const MovieProbe probe = probeMovie(path, 4, 4);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.frames.size(), frames);
    for (int i = 0; i < frames; ++i)
        QVERIFY2(std::abs(probe.lumaAt[i] - kExpectedLuma) <= 3, qPrintable(QString::number(probe.lumaAt[i])));
}

// A frame handed over without a keeper is the caller's again once append returns: what the
// caller then writes into it never reaches the movie.
void TestVideoWriter::frameWithoutKeeperIsCopied()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copied.mp4"));
    VideoWriter writer({path, 64, 48, 10, VideoFormat::h264, false});
    QVERIFY(writer.start().ok());
    for (int i = 0; i < 3; ++i) {
        auto bytes = picture(64, 48, 256, i);
        QVERIFY(appendWhenReady(writer, BgraFrame{bytes.data(), 64, 48, 256}).ok());
        // A writer that read the buffer late would encode black, with a luma of 16 instead of
        // about 91, far outside the tolerance of 3 below.
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    }
    QVERIFY(finishAndWait(writer).ok());
    const MovieProbe probe = probeMovie(path, 4, 4);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.frames.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(probe.lumaAt[i] - kExpectedLuma) <= 3, qPrintable(QString::number(probe.lumaAt[i])));
}

void TestVideoWriter::cancelEndsAPendingFinish()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abandoned.mp4"));
    {
        VideoWriter writer({path, 1920, 1080, 30, VideoFormat::hevc, false});
        QVERIFY(writer.start().ok());
        QVERIFY(writeFrames(writer, 8).ok());
        std::optional<VideoWriterStatus> outcome;
        writer.finish([&](const VideoWriterStatus &status) { outcome = status; });
        writer.cancel();
        // Cancel takes effect before it returns: the writer is no longer finishing and the file is
        // gone, although the callback may still be on its way.
        QVERIFY(!writer.isFinishing());
        QVERIFY(!QFile::exists(path));
        // The pending finish ends as stopped, without waiting for the encoder to drain.
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(outcome->error().kind, VideoWriterError::Kind::writerStopped);
        const auto bytes = picture(1920, 1080, 1920 * 4, 0);
        QCOMPARE(writer.append(BgraFrame{bytes.data(), 1920, 1080, 1920 * 4}).error().kind,
                 VideoWriterError::Kind::writerStopped);
    }
    // Checked again after the destructor, so that nothing still under way in the writer can have
    // brought the file back.
    QVERIFY(!QFile::exists(path));
}

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class is complete.
KINORA_TEST_GUILESS_MAIN(TestVideoWriter)
#include "tst_video_writer.moc"
