/*
 * Draws a known set of colours, recovers RGB from decoded frames by plain arithmetic, and measures
 * how closely a colour survives in a picture. A movie check opens the file, decodes up to the
 * wanted picture and hands that frame, with the matrix and range of its stream, to the per-pixel
 * conversion. Failures come back as text in the result's error field with a null image, so callers
 * check that text before using the pixels. The patch search needs only a colour and a size, not
 * the place where the bars lie.
 */
#include "platform/ColourBars.h"

#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinora::testing {
using namespace kinora::media;

namespace {

struct LumaWeights
{
    double kr = 0;
    double kb = 0;
};

// Gives the red and blue shares of luma; green is what remains to 1, for BT.709 1 - 0.2126 -
// 0.0722 = 0.7152. An unspecified matrix reaches the default and yields no value, so an untagged
// picture becomes an error rather than a guess.
std::optional<LumaWeights> weightsOf(AVColorSpace matrix)
{
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return LumaWeights{0.2126, 0.0722};
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return LumaWeights{0.299, 0.114};
    case AVCOL_SPC_BT2020_NCL:
        return LumaWeights{0.2627, 0.0593};
    default:
        return std::nullopt;
    }
}

// Takes the largest channel difference, not a sum, so one number bounds all three channels; alpha
// is ignored. (250, 10, 0) against (253, 0, 0) gives 10.
int channelDeviation(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

QList<QRgb> colourBarColours()
{
    return {qRgb(253, 253, 253), qRgb(253, 253, 0), qRgb(0, 253, 253), qRgb(0, 254, 0),
            qRgb(253, 0, 253),   qRgb(253, 0, 0),   qRgb(0, 0, 254),   qRgb(128, 128, 128),
            qRgb(40, 90, 200)};
}

QImage colourBars(int width, int height)
{
    const QList<QRgb> colours = colourBarColours();
    QImage image(width, height, QImage::Format_RGB888);
    // Whole-pixel bars leave a remainder, which the clamp below gives to the last bar: at width 64
    // a bar is 7 pixels, and x = 63 gives index 9, held to 8. Below 9 pixels the quotient is 0, so
    // the divisor is raised to 1 and only the first colours appear.
    const int bar = width / int(colours.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours.at(std::min(int(colours.size()) - 1, x / std::max(1, bar))));
    return image;
}

FormulaPicture rgbByFormula(const AVFrame *frame, AVColorSpace matrix, AVColorRange range)
{
    FormulaPicture out;
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!d || (d->flags & AV_PIX_FMT_FLAG_RGB) || d->nb_components < 3) {
        out.error = QStringLiteral("not a YUV picture: %1").arg(QString::fromLatin1(d ? d->name : "unknown"));
        return out;
    }
    const auto weights = weightsOf(matrix);
    if (!weights) {
        out.error = QStringLiteral("no formula for matrix %1").arg(QString::fromLatin1(av_color_space_name(matrix)));
        return out;
    }
    // Any range but JPEG, unspecified included, is read as limited.
    const bool full = range == AVCOL_RANGE_JPEG;
    out.rgb = QImage(frame->width, frame->height, QImage::Format_RGB32);
    // Chroma planes may be smaller than the picture, so their coordinates are shifted: in 4:2:0,
    // luma pixels (6, 4) and (7, 5) both use chroma sample (3, 2).
    const auto sample = [&](int component, int x, int y) {
        uint16_t value = 0;
        const int cx = component == 0 ? x : x >> d->log2_chroma_w;
        const int cy = component == 0 ? y : y >> d->log2_chroma_h;
        av_read_image_line(&value, const_cast<const uint8_t **>(frame->data), frame->linesize, d, cx, cy, component,
                           1, 0);
        return double(value);
    };
    const int depth = d->comp[0].depth;
    // Brings deeper samples to the 8-bit scale of the limited-range constants: at 10 bits the
    // divisor is 4, so luma 940 becomes 235. The shift needs a depth of at least 8.
    const double scale = double(1 << (depth - 8));
    const double top = double((1 << depth) - 1);
    const double kg = 1.0 - weights->kr - weights->kb;
    // Clamping comes first because YUV values can describe colours outside the RGB range.
    const auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    for (int y = 0; y < frame->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.rgb.scanLine(y));
        for (int x = 0; x < frame->width; ++x) {
            // Limited 8-bit luma 126 gives 110 / 219 = 0.502, and with neutral chroma each channel
            // comes out as 128.
            const double yy = full ? sample(0, x, y) / top : (sample(0, x, y) / scale - 16.0) / 219.0;
            const double cb = full ? (sample(1, x, y) - (1 << (depth - 1))) / top : (sample(1, x, y) / scale - 128.0) / 224.0;
            const double cr = full ? (sample(2, x, y) - (1 << (depth - 1))) / top : (sample(2, x, y) / scale - 128.0) / 224.0;
            const double r = yy + 2.0 * (1.0 - weights->kr) * cr;
            const double b = yy + 2.0 * (1.0 - weights->kb) * cb;
            // Solves luma = kr * r + kg * g + kb * b for green, so it needs r and b before they
            // are clamped.
            const double g = (yy - weights->kr * r - weights->kb * b) / kg;
            line[x] = qRgb(level(r), level(g), level(b));
        }
    }
    return out;
}

MoviePicture pictureByFormula(const QString &path, int index)
{
    MoviePicture picture;
    auto input = MediaInput::openFile(path);
    if (!input) {
        picture.error = input.error().message;
        return picture;
    }
    const int streamIndex = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (streamIndex < 0) {
        picture.error = QStringLiteral("no video stream");
        return picture;
    }
    AVStream *stream = input->stream(streamIndex);
    // The tags are copied before decoding starts, so they are filled in even when a later step
    // fails.
    picture.primaries = stream->codecpar->color_primaries;
    picture.transfer = stream->codecpar->color_trc;
    picture.matrix = stream->codecpar->color_space;
    picture.range = stream->codecpar->color_range;
    auto decoder = CodecContext::openDecoder(stream, 1);
    if (!decoder) {
        picture.error = decoder.error().message;
        return picture;
    }
    Packet packet;
    Frame frame;
    // Each round feeds one packet, then takes every frame the decoder has ready, since a packet
    // may yield none or several. At the end of the file a null packet flushes the frames still
    // held back; after that nothing more is read.
    for (bool draining = false;;) {
        if (!draining) {
            auto more = input->readPacket(packet);
            if (!more) {
                picture.error = more.error().message;
                return picture;
            }
            if (*more && packet->stream_index != streamIndex)
                continue;
            draining = !*more;
            if (auto sent = decoder->sendPacket(draining ? nullptr : packet.get()); !sent) {
                picture.error = sent.error().message;
                return picture;
            }
        }
        for (;;) {
            auto got = decoder->receiveFrame(frame);
            if (!got) {
                picture.error = got.error().message;
                return picture;
            }
            if (*got == Received::needMore)
                break;
            if (*got == Received::end) {
                picture.error = QStringLiteral("the movie has fewer pictures");
                return picture;
            }
            // Counts down over received frames: index 2 lets two pass and converts the third.
            if (index-- == 0) {
                auto converted = rgbByFormula(frame.get(), picture.matrix, picture.range);
                picture.rgb = converted.rgb;
                picture.error = converted.error;
                return picture;
            }
        }
    }
}

PatchMatch bestPatch(const QImage &picture, QRgb colour, int size)
{
    PatchMatch best;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // The default result, with deviation 256, means that no patch fits.
    if (w < size || h < size || size < 1)
        return best;
    // The deviation of each pixel, then its largest value over each run of `size` pixels
    // along a row, then over `size` such runs down a column.
    std::vector<int> deviation(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            deviation[size_t(y) * size_t(w) + size_t(x)] = channelDeviation(line[x], colour);
    }
    // A row of w pixels has w - size + 1 starting points: 10 pixels and size 3 give 8.
    const int columns = w - size + 1;
    std::vector<int> rows(size_t(columns) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < columns; ++x) {
            int worst = 0;
            for (int i = 0; i < size; ++i)
                worst = std::max(worst, deviation[size_t(y) * size_t(w) + size_t(x + i)]);
            rows[size_t(y) * size_t(columns) + size_t(x)] = worst;
        }
    // The maximum over a square equals the maximum of its rows' maxima, so each patch costs `size`
    // lookups here instead of size * size.
    for (int y = 0; y + size <= h; ++y)
        for (int x = 0; x < columns; ++x) {
            int worst = 0;
            for (int i = 0; i < size; ++i)
                worst = std::max(worst, rows[size_t(y + i) * size_t(columns) + size_t(x)]);
            // Real deviations end at 255, so the first patch beats the initial 256. The strict
            // comparison keeps the topmost, then leftmost, of equal patches.
            if (worst < best.deviation) {
                best.deviation = worst;
                best.at = QPoint(x, y);
                best.centre = image.pixel(x + size / 2, y + size / 2);
            }
        }
    return best;
}

QString describeColour(QRgb colour)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

} // namespace kinora::testing
