/*
 * Turns the page's straight RGBA bytes into premultiplied frames, images and PNG data.
 * readFrameAnswer() checks the answer's member types and decodes its Base64 into a PageFrame,
 * which frameFromPage() or imageFromPage() then converts. Both run checkPixels() before they build
 * a SourceRows, because the row reader does no bounds checks of its own. Failures come back as a
 * CaptureError or an empty optional, so callers test each result before using it.
 */
#include "preview/FrameBuffer.h"

#include <QBuffer>
#include <QVariantMap>

#include <bit>
#include <cstring>
#include <limits>

namespace kinora::preview {

// B, G, R, A in memory is QImage's ARGB32 only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

CaptureError error(CaptureError::Kind kind, QString detail)
{
    return {kind, std::move(detail)};
}

qsizetype alignedStride(int width)
{
    // Rounds the packed row up to the next multiple of rowAlignment. A width of 17 packs to 68
    // bytes and gets a stride of 128; a width of 1920 packs to 7680, already a multiple of 64, and
    // stays there.
    const qsizetype packed = qsizetype(width) * 4;
    return (packed + FrameBuffer::rowAlignment - 1) / FrameBuffer::rowAlignment * FrameBuffer::rowAlignment;
}

// round(c * a / 255) for 8-bit c and a.
inline std::uint32_t premultiply(std::uint32_t c, std::uint32_t a)
{
    // Gives the rounded quotient without a division. For c = 200 and a = 128, t is 25728, t >> 8
    // is 100, and 25828 >> 8 is 100, where 25600 / 255 is 100.39. With a = 255 the colour comes
    // back unchanged.
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// One row of straight RGBA to premultiplied B, G, R, A.
void premultiplyRow(const std::uint8_t *src, std::uint8_t *dst, int width)
{
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
        const std::uint32_t a = src[3];
        // Red and blue swap places here, so src and dst must not be the same memory: dst[0] would
        // overwrite the red that dst[2] still needs.
        dst[0] = std::uint8_t(premultiply(src[2], a));
        dst[1] = std::uint8_t(premultiply(src[1], a));
        dst[2] = std::uint8_t(premultiply(src[0], a));
        dst[3] = std::uint8_t(a);
    }
}

// Sides valid and the byte count exactly width x height x 4.
std::optional<CaptureError> checkPixels(const QByteArray &rgba, int width, int height)
{
    if (width < 1 || height < 1 || width > FrameBuffer::maxSide || height > FrameBuffer::maxSide)
        return error(CaptureError::Kind::badSize, QStringLiteral("frame size %1 x %2").arg(width).arg(height));
    // Too many bytes are refused as well as too few: a 2 x 3 frame takes 24 and nothing else. The
    // row pointers formed later stay inside the array only because of this.
    const qint64 expected = qint64(width) * height * 4;
    if (rgba.size() != expected)
        return error(CaptureError::Kind::lengthMismatch,
                     QStringLiteral("%1 bytes for a %2 x %3 frame (%4 expected)")
                         .arg(rgba.size())
                         .arg(width)
                         .arg(height)
                         .arg(expected));
    return std::nullopt;
}

// The source rows of a page frame, top row first whatever order the page sent them in.
// This is the only place that knows the page's row order.
class SourceRows
{
public:
    // Borrows the frame's bytes, so the frame must outlive this object and stay unmodified
    // meanwhile.
    explicit SourceRows(const PageFrame &frame)
        : m_bytes(reinterpret_cast<const std::uint8_t *>(frame.rgba.constData())),
          m_stride(qsizetype(frame.srcWidth) * 4),
          m_height(frame.srcHeight),
          m_bottomFirst(frame.rows == RowOrder::bottomFirst)
    {
    }
    const std::uint8_t *row(int y) const
    {
        // With three rows sent bottom first, y = 0 reads stored row 2 and y = 2 reads stored row
        // 0.
        return m_bytes + qsizetype(m_bottomFirst ? m_height - 1 - y : y) * m_stride;
    }

private:
    const std::uint8_t *m_bytes;
    qsizetype m_stride;
    int m_height;
    bool m_bottomFirst;
};

// Averages each factor x factor block of straight RGBA source pixels into one premultiplied
// output pixel: colours weighted by their alpha, so transparent pixels add no colour. The
// sums are 64-bit: a block of n pixels adds up to n x 255 x 255 per channel.
void reduceByBlocks(const SourceRows &rows, int factor, FrameBuffer &out)
{
    // The colour sums already carry a factor of alpha, so dividing by 255 x n gives the
    // premultiplied average. With factor 2, one opaque red pixel and three transparent ones, r is
    // 65025 and (65025 + 510) / 1020 gives 64; alpha is (255 + 2) / 4, also 64.
    const std::uint64_t n = std::uint64_t(factor) * std::uint64_t(factor);
    const std::uint64_t cd = 255 * n;
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t *dst = out.row(y);
        for (int x = 0; x < out.width(); ++x, dst += 4) {
            std::uint64_t r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < factor; ++dy) {
                // Reads stay inside the source only if its sides are exactly factor times the
                // output's, which frameFromPage() checks before calling.
                const std::uint8_t *p = rows.row(y * factor + dy) + qsizetype(x) * factor * 4;
                for (int dx = 0; dx < factor; ++dx, p += 4) {
                    const std::uint32_t pa = p[3];
                    r += p[0] * pa;
                    g += p[1] * pa;
                    b += p[2] * pa;
                    a += pa;
                }
            }
            dst[0] = std::uint8_t((b + cd / 2) / cd);
            dst[1] = std::uint8_t((g + cd / 2) / cd);
            dst[2] = std::uint8_t((r + cd / 2) / cd);
            dst[3] = std::uint8_t((a + n / 2) / n);
        }
    }
}

// The page's pixels premultiplied into an image of the source size.
std::optional<QImage> premultipliedImage(const PageFrame &frame)
{
    QImage image(frame.srcWidth, frame.srcHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const SourceRows rows(frame);
    for (int y = 0; y < frame.srcHeight; ++y)
        premultiplyRow(rows.row(y), image.scanLine(y), frame.srcWidth);
    return image;
}

std::optional<int> readSize(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    bool ok = false;
    const double number = value.toDouble(&ok);
    const int type = value.metaType().id();
    const bool isNumber = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                          || type == QMetaType::UInt || type == QMetaType::ULongLong || type == QMetaType::Float;
    // NaN fails both comparisons and is refused here. The bound also keeps the conversion to int
    // within range; zero and negative sizes pass and are caught later by checkPixels() or make().
    if (!isNumber || !ok || !(number > -1e9 && number < 1e9))
        return std::nullopt;
    return int(number); // the fraction is dropped
}

} // namespace

std::optional<FrameBuffer> FrameBuffer::make(int width, int height)
{
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return std::nullopt;
    FrameBuffer buffer;
    buffer.m_width = width;
    buffer.m_height = height;
    buffer.m_stride = alignedStride(width);
    const qint64 total = qint64(buffer.m_stride) * height;
    if (total > std::numeric_limits<qsizetype>::max())
        return std::nullopt;
    buffer.m_bytes = QByteArray(qsizetype(total), Qt::Uninitialized);
    if (buffer.m_bytes.size() != total)
        return std::nullopt;
    // Clears the padding at the row ends too, which the row copies below leave untouched.
    std::memset(buffer.m_bytes.data(), 0, size_t(total));
    return buffer;
}

std::uint32_t FrameBuffer::pixel(int x, int y) const
{
    // Does no range check: x and y must lie inside the frame. Bytes 10 20 30 40 (hex) in memory
    // give 0x40302010.
    const std::uint8_t *p = row(y) + qsizetype(x) * 4;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

QImage FrameBuffer::view() const
{
    if (isNull())
        return {};
    // bits() is the const overload here, so the shared bytes are not detached, and a QImage made
    // over const data copies them before it writes.
    return QImage(bits(), m_width, m_height, m_stride, QImage::Format_ARGB32_Premultiplied);
}

QImage FrameBuffer::toImage() const
{
    return view().copy();
}

QByteArray FrameBuffer::toPng() const
{
    if (isNull())
        return {};
    QByteArray png;
    QBuffer device(&png);
    // A failed save may leave part of a file in `png`, so the failure path returns a fresh empty
    // array instead.
    if (!device.open(QIODevice::WriteOnly) || !view().convertToFormat(QImage::Format_ARGB32).save(&device, "PNG"))
        return {};
    return png;
}

Result<QByteArray, CaptureError> decodeBase64Strict(const QString &text)
{
    // Standard alphabet, padded to a multiple of four, '=' only at the very end.
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return Err(error(CaptureError::Kind::malformed, QStringLiteral("Base64 length is not a multiple of 4")));
    qsizetype padding = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                              || c == u'+' || c == u'/';
        // Only the last two places may hold '='. "QQ==" passes, "Q=Q=" fails at offset 1, and
        // "QQ=Q" fails at offset 3 because a letter follows padding. Empty text passes and decodes
        // to no bytes, which checkPixels() later refuses.
        if (c == u'=' && i >= length - 2) {
            ++padding;
            continue;
        }
        if (!alphabet || padding > 0)
            return Err(error(CaptureError::Kind::malformed, QStringLiteral("invalid Base64 at offset %1").arg(i)));
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Err(error(CaptureError::Kind::malformed, QStringLiteral("invalid Base64")));
    return decoded.decoded;
}

Result<PageFrame, CaptureError> readFrameAnswer(const QVariant &answer, OutSize outSize)
{
    if (answer.isNull() || !answer.isValid())
        return Err(error(CaptureError::Kind::noFrame, QStringLiteral("the page has no frame")));
    if (answer.metaType().id() != QMetaType::QVariantMap)
        return Err(error(CaptureError::Kind::malformed, QStringLiteral("the answer is not an object")));
    const QVariantMap map = answer.toMap();
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.metaType().id() != QMetaType::QString)
        return Err(error(CaptureError::Kind::malformed, QStringLiteral("no pixel data")));
    PageFrame frame;
    // The sizes are read before the Base64 is decoded, so an answer without them is refused before
    // that larger work. Their range is not checked here.
    const auto srcWidth = readSize(map, "srcWidth");
    const auto srcHeight = readSize(map, "srcHeight");
    if (!srcWidth || !srcHeight)
        return Err(error(CaptureError::Kind::malformed, QStringLiteral("no source size")));
    frame.srcWidth = *srcWidth;
    frame.srcHeight = *srcHeight;
    if (outSize == OutSize::required) {
        const auto outWidth = readSize(map, "outWidth");
        const auto outHeight = readSize(map, "outHeight");
        if (!outWidth || !outHeight)
            return Err(error(CaptureError::Kind::malformed, QStringLiteral("no output size")));
        frame.outWidth = *outWidth;
        frame.outHeight = *outHeight;
    } else {
        frame.outWidth = frame.srcWidth;
        frame.outHeight = frame.srcHeight;
    }
    auto bytes = decodeBase64Strict(data.toString());
    if (!bytes)
        return Err(bytes.error());
    frame.rgba = std::move(bytes.value());
    frame.rows = rowOrderOf(map);
    return frame;
}

RowOrder rowOrderOf(const QVariantMap &answer)
{
    // A missing member or one of another type, such as the number 1, counts as top first.
    const QVariant bottomUp = answer.value(QStringLiteral("bottomUp"));
    return bottomUp.metaType().id() == QMetaType::Bool && bottomUp.toBool() ? RowOrder::bottomFirst
                                                                             : RowOrder::topFirst;
}

Result<FrameBuffer, CaptureError> frameFromRGBA(const QByteArray &rgba, int width, int height)
{
    // Equal source and output sizes select the unscaled path, and `rows` keeps its default of top
    // first.
    return frameFromPage(PageFrame{rgba, width, height, width, height});
}

Result<FrameBuffer, CaptureError> frameFromPage(const PageFrame &frame)
{
    if (const auto bad = checkPixels(frame.rgba, frame.srcWidth, frame.srcHeight))
        return Err(*bad);
    auto out = FrameBuffer::make(frame.outWidth, frame.outHeight);
    if (!out) {
        // make() returns nothing both for bad sides and for lack of memory, so the sides are
        // tested again to report the right kind.
        if (frame.outWidth < 1 || frame.outHeight < 1 || frame.outWidth > FrameBuffer::maxSide
            || frame.outHeight > FrameBuffer::maxSide)
            return Err(error(CaptureError::Kind::badSize,
                             QStringLiteral("output size %1 x %2").arg(frame.outWidth).arg(frame.outHeight)));
        return Err(error(CaptureError::Kind::noMemory, QStringLiteral("no memory for the frame")));
    }
    const SourceRows rows(frame);
    if (frame.srcWidth == frame.outWidth && frame.srcHeight == frame.outHeight) {
        for (int y = 0; y < out->height(); ++y)
            premultiplyRow(rows.row(y), out->row(y), out->width());
        return std::move(*out);
    }
    // make() has succeeded, so outWidth is at least 1. From 3840 x 2160 to 1920 x 1080 the factor
    // is 2 and both sides match, so blocks are averaged. To 1920 x 1000 the height would need 2000
    // rows, so smooth scaling takes over. A source narrower than the output gives factor 0 and is
    // scaled smoothly too.
    const int factor = frame.srcWidth / frame.outWidth;
    if (factor >= 1 && frame.srcWidth == frame.outWidth * factor && frame.srcHeight == frame.outHeight * factor) {
        reduceByBlocks(rows, factor, *out);
        return std::move(*out);
    }
    // Premultiplied before scaling, so the hidden colour of transparent pixels does not bleed into
    // their neighbours.
    const auto source = premultipliedImage(frame);
    const QImage scaled = source ? source->scaled(frame.outWidth, frame.outHeight, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)
                                 : QImage();
    if (scaled.isNull())
        return Err(error(CaptureError::Kind::noMemory, QStringLiteral("the frame could not be scaled")));
    // Copied row by row because the strides can differ: 17 pixels take 128 bytes per row in the
    // frame but 68 in the QImage.
    for (int y = 0; y < out->height(); ++y)
        std::memcpy(out->row(y), scaled.constScanLine(y), size_t(out->width()) * 4);
    return std::move(*out);
}

Result<QImage, CaptureError> imageFromPage(const PageFrame &frame)
{
    // The output sizes play no part here, so they may hold anything.
    if (const auto bad = checkPixels(frame.rgba, frame.srcWidth, frame.srcHeight))
        return Err(*bad);
    auto image = premultipliedImage(frame);
    if (!image)
        return Err(error(CaptureError::Kind::noMemory, QStringLiteral("no memory for the image")));
    return std::move(*image);
}

std::optional<FrameBuffer> makeStackedAlpha(const FrameBuffer &source, int gap)
{
    if (source.isNull() || gap < 0)
        return std::nullopt;
    // Summed in 64 bits so that a huge gap cannot overflow before the limit is tested. A 1080-row
    // source with a gap of 8 gives 2168 rows, with the matte starting at row 1088.
    const qint64 height = qint64(source.height()) * 2 + gap;
    if (height > FrameBuffer::maxSide)
        return std::nullopt;
    auto out = FrameBuffer::make(source.width(), int(height));
    if (!out)
        return std::nullopt;
    const int w = source.width();
    const int h = source.height();
    const size_t rowBytes = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(out->row(y), source.row(y), rowBytes);
    // The guard rows are already zero (make() clears the buffer).
    for (int y = 0; y < h; ++y) {
        // Whole 32-bit pixels, so the compiler can handle several per instruction.
        const auto *in = reinterpret_cast<const std::uint32_t *>(source.row(y));
        auto *matte = reinterpret_cast<std::uint32_t *>(out->row(h + gap + y));
        for (int x = 0; x < w; ++x) {
            // Alpha is the fourth byte in memory, hence the top eight bits of the little-endian
            // word. An alpha of 0x80 becomes 0xff808080, an opaque grey.
            const std::uint32_t a = in[x] >> 24;
            matte[x] = 0xff000000u | a << 16 | a << 8 | a;
        }
    }
    return out;
}

} // namespace kinora::preview
