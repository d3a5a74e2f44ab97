/*
 * Tests the wrappers around the FFmpeg libraries by passing generated data through them and
 * measuring what comes out. Synthetic clips are written to a file or to memory, opened through
 * MediaInput and decoded to count pictures. Pictures of known colours go through Scaler into YUV
 * and back, and known samples go through Resampler and AudioFifo. The remaining tests check that
 * bad input, names, options and call order come back as error results. The test class has no data
 * members, so the tests share nothing but the process-wide log level.
 */
#include "platform/ClipMaker.h"
#include "platform/ColourBars.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"
#include "platform/MediaOutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

using namespace kinora::media;
using namespace kinora::testing;

namespace {

// Decodes every picture of the first video stream; -1 on any failure.
int countFrames(MediaInput &input)
{
    const int index = input.firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return -1;
    input.keepOnlyStream(index);
    auto decoder = CodecContext::openDecoder(input.stream(index));
    if (!decoder)
        return -1;
    Packet packet;
    Frame frame;
    int count = 0;
    // Set once when the input runs out and never cleared, so from then on nothing is read or sent
    // and the loop just collects the pictures the decoder still holds.
    bool draining = false;
    for (;;) {
        if (!draining) {
            auto more = input.readPacket(packet);
            // A failed result is a read error, while a successful result holding false is the
            // normal end of the input; the two must not be confused.
            if (!more)
                return -1;
            // *more is tested first because at the end of the input there is no packet whose
            // stream index could be compared.
            if (*more && packet->stream_index != index)
                continue;
            draining = !*more;
            // The null packet tells the decoder that no more input follows. Without it the
            // pictures held back for reordering would not be released and the count would come out
            // short.
            if (!decoder->sendPacket(draining ? nullptr : packet.get()))
                return -1;
        }
        // One packet may release no picture or several, so the decoder is emptied until it asks
        // for more input or reports its end.
        for (;;) {
            auto got = decoder->receiveFrame(frame);
            if (!got)
                return -1;
            if (*got == Received::end)
                return count;
            if (*got == Received::needMore)
                break;
            ++count;
        }
    }
}

} // namespace

class TestMediaLayer : public QObject
{
    Q_OBJECT

private slots:
    // Several tests hand FFmpeg damaged or missing media on purpose, and its own messages about
    // that would clutter the test output. The level holds for the whole process.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void writesAndReadsBackFromFileAndMemory()
    {
        QTemporaryDir dir;
        // The spaces and the colon are deliberate: FFmpeg also uses a colon to separate a protocol
        // from the rest of a URL, so the name has to survive both writing and opening.
        const QString path = dir.filePath(QStringLiteral("clip with: colon.mov"));
        ClipRecipe recipe;
        recipe.frames = 7;
        QCOMPARE(writeClip(path, recipe), QString());

        auto fromFile = MediaInput::openFile(path);
        // The message may be built even when the check passes, so error() is asked for only when
        // there is one.
        QVERIFY2(fromFile.ok(), qPrintable(fromFile.ok() ? QString() : fromFile.error().message));
        QCOMPARE(countFrames(*fromFile), 7);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto fromBytes = MediaInput::openBytes(file.readAll());
        QVERIFY(fromBytes.ok());
        QCOMPARE(fromBytes->firstStream(AVMEDIA_TYPE_AUDIO), -1);
        // Seven pictures at 60 per second last about 0.117 s. The tolerance is slightly more than
        // one picture (0.0167 s), so the exact number is left to the count below.
        QVERIFY(qAbs(fromBytes->durationSeconds() - 7.0 / 60) < 0.02);
        QCOMPARE(countFrames(*fromBytes), 7);
    }

    void refusesWhatIsNotMedia_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a movie at all, just some words");
        QByteArray truncated = makeClip(ClipRecipe{});
        // The first third of a real clip still begins like proper media, unlike the two rows
        // above, so it can get further into the demuxer before anything is missed.
        truncated.truncate(truncated.size() / 3);
        QTest::newRow("truncated") << truncated;
    }

    void refusesWhatIsNotMedia()
    {
        QFETCH(QByteArray, bytes);
        auto input = MediaInput::openBytes(bytes);
        // Either outcome may pass. If opening succeeds, a count of 0 or -1 is accepted, and the
        // test fails only when at least one picture decodes and the end is reached without an
        // error.
        if (input.ok()) {
            // Some demuxers accept a damaged file; then it must at least have no video.
            QCOMPARE(countFrames(*input) > 0, false);
            return;
        }
        QVERIFY(input.error().code < 0);
        QVERIFY(input.error().message.startsWith(QStringLiteral("opening media: ")));
        // Being longer than the prefix proves that some reason follows it.
        QVERIFY(input.error().message.size() > int(qstrlen("opening media: ")));
    }

    void missingFileNamesTheReason()
    {
        auto input = MediaInput::openFile(QStringLiteral("/nonexistent/clip.mov"));
        QVERIFY(!input.ok());
        // FFmpeg passes on system errors as negated errno values, so callers can tell a missing
        // file from damaged media by the code.
        QCOMPARE(input.error().code, AVERROR(ENOENT));
        QVERIFY(input.error().message.contains(QStringLiteral("No such file")));
    }

    void displayMatrixRoundTrip()
    {
        ClipRecipe recipe;
        // A quarter turn. Its transpose {0, -1, 1, 0} is a different matrix, so swapping the two
        // middle entries or losing a sign on the way shows up here, as it would not with the
        // identity.
        recipe.displayMatrix = DisplayMatrix{0, 1, -1, 0};
        auto input = MediaInput::openBytes(makeClip(recipe));
        QVERIFY(input.ok());
        const auto matrix = displayMatrix(input->stream(input->firstStream(AVMEDIA_TYPE_VIDEO)));
        QVERIFY(matrix.has_value());
        QCOMPARE(*matrix, (DisplayMatrix{0, 1, -1, 0}));

        auto plain = MediaInput::openBytes(makeClip(ClipRecipe{}));
        QVERIFY(plain.ok());
        const auto none = displayMatrix(plain->stream(0));
        // A clip without a recipe matrix may carry none or an explicit identity; both mean that
        // the picture is shown as stored.
        QVERIFY(!none.has_value() || *none == (DisplayMatrix{1, 0, 0, 1}));
    }

    void scalerUsesTheMatrixItIsGiven()
    {
        // One saturated colour through YUV and back: the same matrix both ways restores it,
        // a different matrix on the way back shifts it visibly.
        auto rgb = Frame::allocateVideo(16, 16, AV_PIX_FMT_RGB24);
        QVERIFY(rgb.ok());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Rows are found through linesize because FFmpeg may pad them beyond the 16 * 3 =
                // 48 bytes that the pixels take.
                uint8_t *p = rgb.value()->data[0] + y * rgb.value()->linesize[0] + x * 3;
                p[0] = 200, p[1] = 40, p[2] = 90;
            }
        const PictureFormat rgbFormat{16, 16, AV_PIX_FMT_RGB24, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG};
        const PictureFormat yuv709{16, 16, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
        auto toYuv = Scaler::create(rgbFormat, yuv709);
        QVERIFY(toYuv.ok());
        auto yuv = Frame::allocateVideo(16, 16, AV_PIX_FMT_YUV420P);
        QVERIFY(yuv.ok());
        QVERIFY(toYuv->scale(rgb.value().get(), *yuv).ok());

        // Converts the same YUV picture back while claiming the given matrix for it, so a
        // difference between two results comes from the matrix alone.
        const auto back = [&](AVColorSpace matrix) {
            PictureFormat source = yuv709;
            source.matrix = matrix;
            auto toRgb = Scaler::create(source, rgbFormat);
            auto out = Frame::allocateVideo(16, 16, AV_PIX_FMT_RGB24);
            // QVERIFY returns without a value and so cannot be used in a lambda that returns one.
            // The -1 triple reports the failure instead and misses the first closeness check by
            // far: |-1 - 200| = 201.
            if (!toRgb || !out || !toRgb->scale(yuv.value().get(), *out))
                return std::array<int, 3>{-1, -1, -1};
            const uint8_t *p = out.value()->data[0] + 8 * out.value()->linesize[0] + 8 * 3;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        const auto same = back(AVCOL_SPC_BT709);
        QVERIFY2(qAbs(same[0] - 200) <= 4 && qAbs(same[1] - 40) <= 4 && qAbs(same[2] - 90) <= 4,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(same[0]).arg(same[1]).arg(same[2])));
        const auto other = back(AVCOL_SPC_SMPTE170M);
        // Three channels off by 4 each add up to 12, the most that the check above lets through,
        // so a result beyond 12 cannot be mere rounding.
        QVERIFY(qAbs(other[0] - 200) + qAbs(other[1] - 40) + qAbs(other[2] - 90) > 12);
    }

    void scalerFollowsTheStandardFormulas_data()
    {
        // The enum values travel through the table as plain ints and are cast back where the
        // formats are built.
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<int>("matrix");
        QTest::addColumn<int>("range");
        QTest::newRow("8-bit 4:2:0, BT.709") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG);
        QTest::newRow("8-bit 4:2:0, BT.601") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_SMPTE170M) << int(AVCOL_RANGE_MPEG);
        QTest::newRow("8-bit 4:2:0, BT.709 full range") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_JPEG);
        QTest::newRow("10-bit 4:2:0, BT.709") << int(AV_PIX_FMT_YUV420P10LE) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG);
        QTest::newRow("10-bit 4:4:4 with alpha, BT.709") << int(AV_PIX_FMT_YUVA444P10LE) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG);
    }

    void scalerFollowsTheStandardFormulas()
    {
        // Colour bars from BGRA (as the movie writer has them) into YUV read back by the
        // textbook formulas of the matrix and range, and back into BGRA through the scaler:
        // both ways hold each bar within a level or two.
        QFETCH(int, pixelFormat);
        QFETCH(int, matrix);
        QFETCH(int, range);
        const QList<QRgb> colours = colourBarColours();
        // In 4:2:0 one chroma sample covers two pixels each way. With bars 8 pixels wide, the
        // centres read below (x = 4, 12, 20 and so on) stay clear of colour bleeding in from the
        // neighbours.
        const int bar = 8;
        const int w = bar * int(colours.size());
        const int h = 16;
        // On a little-endian machine Format_RGB32 lies in memory as blue, green, red and a filler
        // byte, the order of AV_PIX_FMT_BGRA, so rows can be copied as they are.
        const QImage bars = colourBars(w, h).convertToFormat(QImage::Format_RGB32);
        auto bgra = Frame::allocateVideo(w, h, AV_PIX_FMT_BGRA);
        QVERIFY(bgra.ok());
        // Copied row by row, w * 4 bytes each, since the image and the frame may pad their rows
        // differently.
        for (int y = 0; y < h; ++y)
            memcpy(bgra.value()->data[0] + y * bgra.value()->linesize[0], bars.constScanLine(y), size_t(w) * 4);
        const PictureFormat rgbFormat{w, h, AV_PIX_FMT_BGRA, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG};
        const PictureFormat yuvFormat{w, h, AVPixelFormat(pixelFormat), AVColorSpace(matrix), AVColorRange(range)};
        auto toYuv = Scaler::create(rgbFormat, yuvFormat);
        QVERIFY(toYuv.ok());
        auto yuv = Frame::allocateVideo(w, h, AVPixelFormat(pixelFormat));
        QVERIFY(yuv.ok());
        QVERIFY(toYuv->scale(bgra.value().get(), *yuv).ok());
        // This reading does not go through Scaler. An error made equally in both directions would
        // cancel out in the round trip but is caught here.
        const FormulaPicture read = rgbByFormula(yuv.value().get(), AVColorSpace(matrix), AVColorRange(range));
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));

        auto toRgb = Scaler::create(yuvFormat, rgbFormat);
        QVERIFY(toRgb.ok());
        QImage back(w, h, QImage::Format_RGB32);
        // BGRA is packed into a single plane, so the other three stay null. The scaler writes
        // straight into the memory of the image.
        uint8_t *planes[4] = {back.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(back.bytesPerLine()), 0, 0, 0};
        QVERIFY(toRgb->scale(yuv.value().get(), planes, strides).ok());

        for (int i = 0; i < colours.size(); ++i) {
            const QPoint centre(i * bar + bar / 2, h / 2);
            const QRgb expected = colours.at(i);
            for (const auto &[how, picture] : {std::pair{"formula", read.rgb}, std::pair{"scaler", back}}) {
                const QRgb got = picture.pixel(centre);
                QVERIFY2(qAbs(qRed(got) - qRed(expected)) <= 2 && qAbs(qGreen(got) - qGreen(expected)) <= 2
                             && qAbs(qBlue(got) - qBlue(expected)) <= 2,
                         qPrintable(QStringLiteral("bar %1 read by %2: %3, written %4")
                                        .arg(i)
                                        .arg(QLatin1String(how), describeColour(got), describeColour(expected))));
            }
        }
    }

    void pictureFormatFillsUntaggedGaps()
    {
        // The frame has no buffers, just the fields set here, so the answers have to come from the
        // fields and not from picture data.
        Frame frame;
        frame->width = 4;
        frame->height = 4;
        frame->format = AV_PIX_FMT_YUV420P;
        // Untagged: what FFmpeg's own conversion writes.
        PictureFormat f = pictureFormatOf(frame.get());
        QCOMPARE(f.matrix, AVCOL_SPC_SMPTE170M);
        QCOMPARE(f.range, AVCOL_RANGE_MPEG);
        // The J formats imply full range by themselves, which has to hold while color_range is
        // still unset.
        frame->format = AV_PIX_FMT_YUVJ420P;
        QCOMPARE(pictureFormatOf(frame.get()).range, AVCOL_RANGE_JPEG);
        // Explicit tags win over the guesses: the format is still YUVJ420P, yet the range now has
        // to come back as limited.
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        f = pictureFormatOf(frame.get());
        QCOMPARE(f.matrix, AVCOL_SPC_BT709);
        QCOMPARE(f.range, AVCOL_RANGE_MPEG);
    }

    void resamplerConvertsRateAndLayout()
    {
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        auto resampler = Resampler::create({AV_SAMPLE_FMT_S16, stereo, 48000}, {AV_SAMPLE_FMT_FLT, mono, 24000});
        QVERIFY(resampler.ok());
        auto input = Frame::allocateAudio(4800, AV_SAMPLE_FMT_S16, stereo, 48000);
        QVERIFY(input.ok());
        auto *samples = reinterpret_cast<int16_t *>(input.value()->data[0]);
        // S16 is interleaved, so both channels lie in the first plane: 4800 * 2 values.
        for (int i = 0; i < 4800 * 2; ++i)
            samples[i] = 16384; // half scale on both channels
        int total = 0;
        auto out = resampler->convert(input.value().get());
        QVERIFY(out.ok());
        QCOMPARE(out.value()->format, int(AV_SAMPLE_FMT_FLT));
        QCOMPARE(out.value()->ch_layout.nb_channels, 1);
        total += out.value()->nb_samples;
        // The resampling filter ramps up at the start of the signal, so the level is read from the
        // middle, and only if the block is long enough to have a settled one.
        if (out.value()->nb_samples > 100) {
            // 16384 of 32768 is 0.5. Two such channels at -3 dB give 0.5 * 0.707 * 2 = 0.707, or
            // 0.5 if the mix is normalised; the limits admit both.
            const float middle = reinterpret_cast<float *>(out.value()->data[0])[out.value()->nb_samples / 2];
            // Both channels at half scale, mixed down with the usual -3 dB.
            QVERIFY2(middle > 0.45f && middle < 0.75f, qPrintable(QString::number(middle)));
        }
        // Converting null flushes the samples that the filter still holds. Both parts together
        // should give 4800 * 24000 / 48000 = 2400, give or take the filter's edges.
        auto rest = resampler->convert(nullptr);
        QVERIFY(rest.ok());
        total += rest.value()->nb_samples;
        QVERIFY2(qAbs(total - 2400) <= 32, qPrintable(QString::number(total)));
    }

    void audioFifoHandsOutFixedBlocks()
    {
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        auto fifo = AudioFifo::create({AV_SAMPLE_FMT_FLTP, stereo, 48000});
        QVERIFY(fifo.ok());
        // The samples form one ramp across all three blocks, negated on the second channel, so
        // each value tells its position and channel and a lost or repeated sample shows.
        for (int block = 0; block < 3; ++block) {
            auto frame = Frame::allocateAudio(700, AV_SAMPLE_FMT_FLTP, stereo, 48000);
            QVERIFY(frame.ok());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 700; ++i)
                    reinterpret_cast<float *>(frame.value()->data[ch])[i] = float(block * 700 + i) * (ch ? -1 : 1);
            QVERIFY(fifo->push(frame.value().get()).ok());
        }
        QCOMPARE(fifo->size(), 2100);
        auto first = fifo->pop(1024);
        QVERIFY(first.ok());
        QCOMPARE(first.value()->nb_samples, 1024);
        QCOMPARE(reinterpret_cast<float *>(first.value()->data[1])[1023], -1023.0f);
        // This block straddles pushes: it starts at sample 1024, which is number 324 of the second
        // push, and runs to 2047 in the third.
        auto second = fifo->pop(1024);
        QCOMPARE(reinterpret_cast<float *>(second.value()->data[0])[0], 1024.0f);
        // Asking for more than is left is no error: 2100 - 2 * 1024 = 52 samples come back and the
        // queue is empty.
        auto rest = fifo->pop(1024);
        QCOMPARE(rest.value()->nb_samples, 52);
        QCOMPARE(fifo->size(), 0);
        // Interleaved 16-bit samples do not fit a queue of planar floats and must be refused, not
        // reinterpreted.
        auto wrong = Frame::allocateAudio(10, AV_SAMPLE_FMT_S16, stereo, 48000);
        QVERIFY(!fifo->push(wrong.value().get()).ok());
    }

    void encoderRefusesUnknownNamesAndOptions()
    {
        auto missing = CodecContext::openEncoder(QStringLiteral("no-such-encoder"), nullptr);
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().code, AVERROR_ENCODER_NOT_FOUND);

        // The settings are complete so that the option is the one thing to object to. FFmpeg
        // leaves unknown options in the dictionary instead of failing, so the error naming the
        // option has to come from the wrapper.
        auto badOption = CodecContext::openEncoder(
            QStringLiteral("libx264"),
            [](AVCodecContext *c) {
                c->width = 32;
                c->height = 32;
                c->pix_fmt = AV_PIX_FMT_YUV420P;
                c->time_base = {1, 30};
            },
            {{QStringLiteral("not-an-option"), QStringLiteral("1")}});
        QVERIFY(!badOption.ok());
        QVERIFY(badOption.error().message.contains(QStringLiteral("not-an-option")));
    }

    void outputRefusesPacketsBeforeItsHeader()
    {
        QTemporaryDir dir;
        auto output = MediaOutput::create(dir.filePath(QStringLiteral("x.mp4")));
        QVERIFY(output.ok());
        Packet packet;
        // No stream was added and no header written, so both calls must return an error rather
        // than reach the muxer, even with a null stream.
        QVERIFY(!output->writePacket(packet, nullptr, {1, 30}).ok());
        QVERIFY(!output->finish().ok());
        // The missing folder has to be reported by create itself, before any encoding work is
        // spent on the output.
        auto badFolder = MediaOutput::create(QStringLiteral("/nonexistent/folder/x.mp4"));
        QVERIFY(!badFolder.ok());
    }
};

KINORA_TEST_GUILESS_MAIN(TestMediaLayer)
#include "tst_media_layer.moc"
