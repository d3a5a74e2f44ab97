#pragma once

// Captured frames and their conversions.
//
// Alpha convention: every FrameBuffer and every QImage made here holds PREMULTIPLIED alpha
// (8-bit B, G, R, A in memory order, the layout of QImage::Format_ARGB32_Premultiplied on
// a little-endian machine and of the video writer's frames). The page hands over straight
// (not premultiplied) RGBA; it is premultiplied once, on decoding, on every path: a frame
// at its own size, a reduced supersampled frame and a still image alike.

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace kinora::preview {

// Why a frame could not be had.
struct CaptureError
{
    enum class Kind {
        notLoaded,      // no page is loaded and ready (a load failed, timed out or is under way)
        pageFailed,     // the page call failed, timed out or the page is gone
        noFrame,        // the page has no frame for that composition (it answered null)
        malformed,      // the answer lacks a member, has one of the wrong type, or bad Base64
        badSize,        // a size below 1 or too large to address
        lengthMismatch, // the pixel bytes are not width x height x 4
        noMemory,       // the output buffer could not be allocated
    };
    Kind kind = Kind::pageFailed;
    QString detail;
};

// One frame in memory: B, G, R, A with premultiplied alpha, rows from the top, each row
// `stride` bytes after the previous one (at least width x 4; rows are aligned to 64 bytes,
// so the stride may exceed it). Owns its bytes; cheap to move, copies share the bytes
// until written (QByteArray).
class FrameBuffer
{
public:
    static constexpr qsizetype rowAlignment = 64;
    // Sides above this are refused (a 16384 x 16384 frame is already 1 GiB).
    static constexpr int maxSide = 16384;

    FrameBuffer() = default;
    // A zero-filled buffer; none when a side is below 1 or above maxSide, or memory is short.
    static std::optional<FrameBuffer> make(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    qsizetype stride() const { return m_stride; }
    bool isNull() const { return m_width == 0; }
    const std::uint8_t *bits() const { return reinterpret_cast<const std::uint8_t *>(m_bytes.constData()); }
    std::uint8_t *bits() { return reinterpret_cast<std::uint8_t *>(m_bytes.data()); }
    const std::uint8_t *row(int y) const { return bits() + qsizetype(y) * m_stride; }
    std::uint8_t *row(int y) { return bits() + qsizetype(y) * m_stride; }
    // The B, G, R, A bytes of one pixel, as one value 0xAARRGGBB.
    std::uint32_t pixel(int x, int y) const;

    // A QImage over the same bytes (Format_ARGB32_Premultiplied), valid while this
    // buffer lives and is not written.
    QImage view() const;
    // A deep copy as an image of the same format.
    QImage toImage() const;
    // The frame as PNG bytes (straight alpha, as PNG stores it); empty when encoding fails.
    QByteArray toPng() const;

private:
    int m_width = 0;
    int m_height = 0;
    qsizetype m_stride = 0;
    QByteArray m_bytes;
};

// The order of the rows in the page's pixel bytes. The GL read-back delivers the bottom
// row first; every conversion below reads rows through this, so what it makes always has
// row 0 at the top.
enum class RowOrder { topFirst, bottomFirst };

// The pixel bytes the page sent (straight RGBA, rows packed) and the sizes it gave for them.
struct PageFrame
{
    QByteArray rgba;
    int srcWidth = 0;
    int srcHeight = 0;
    int outWidth = 0;
    int outHeight = 0;
    RowOrder rows = RowOrder::topFirst;
};

// Decodes strict standard Base64 (with padding, no line breaks or spaces).
Result<QByteArray, CaptureError> decodeBase64Strict(const QString &text);

// Reads the page's frame answer {data, srcWidth, srcHeight, outWidth, outHeight, bottomUp};
// the out sizes are required only when `needOutSize` is set (else they copy the src sizes).
// Sizes are read as integers (fraction dropped); "bottomUp" true says the rows come bottom
// first (absent: top first).
enum class OutSize { required, ignored };
Result<PageFrame, CaptureError> readFrameAnswer(const QVariant &answer, OutSize outSize);
// The row order a frame answer's "bottomUp" member gives.
RowOrder rowOrderOf(const QVariantMap &answer);

// The frame at its output size, row 0 at the top: the bytes are checked to be exactly
// srcWidth x srcHeight x 4, premultiplied and reordered into B, G, R, A. A larger source is reduced to the output
// size: whole ratios by averaging each block of source pixels (weighted by their alpha),
// other ratios by smooth scaling.
Result<FrameBuffer, CaptureError> frameFromPage(const PageFrame &frame);
// The page's pixels at the source size as an image (Format_ARGB32_Premultiplied, row 0 at
// the top).
Result<QImage, CaptureError> imageFromPage(const PageFrame &frame);
// A frame from straight RGBA bytes of exactly width x height x 4 (rows packed).
Result<FrameBuffer, CaptureError> frameFromRGBA(const QByteArray &rgba, int width, int height);

// The double-height frame of the web export: rows 0..H-1 the source byte for byte, `gap`
// rows of zero bytes, then the matte whose pixel (x, H + gap + y) is (A, A, A, 255) for the
// alpha A of source pixel (x, y). None for a null source, a negative gap or a frame too
// tall to make.
std::optional<FrameBuffer> makeStackedAlpha(const FrameBuffer &source, int gap);

} // namespace kinora::preview
