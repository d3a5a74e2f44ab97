#include "controller/ImageProbe.h"

#include "controller/PictureDecode.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinora {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray::fromRawData(kPngSignature, 8));
}

// The frame count an APNG's animation control chunk gives; none for a PNG without one. The
// chunk stands before the first image data, so the walk stops there.
std::optional<int> apngFrameCount(const QByteArray &bytes)
{
    qsizetype at = 8;
    while (at + 8 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "acTL") {
            if (length < 8 || at + 8 + 4 > bytes.size())
                return std::nullopt;
            const quint32 frames = qFromBigEndian<quint32>(bytes.constData() + at + 8);
            return int(std::min<quint32>(frames, quint32(std::numeric_limits<int>::max())));
        }
        // length + type + data + checksum; a length past the end ends the walk.
        if (qint64(length) > bytes.size() - at - 12)
            return std::nullopt;
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace

std::optional<QSize> imagePixelSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        return stored.transposed();
    return stored;
}

int imageFrameCount(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return 0;
    if (isPng(bytes)) {
        // The PNG reader knows nothing of APNG animation and reports one image.
        if (const std::optional<int> frames = apngFrameCount(bytes))
            return std::max(*frames, 1);
        return 1;
    }
    return std::max(reader.imageCount(), 1);
}

std::optional<DownscaledImage> downscaledImageData(const QByteArray &bytes, int maxPixelSize, const QString &extension)
{
    const std::optional<QSize> size = imagePixelSize(bytes);
    if (!size)
        return std::nullopt;
    // Decoded in every case: a picture whose header reads but whose data does not is refused
    // even when it would be stored as it is.
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize upright = *size;
    const int longSide = std::max(upright.width(), upright.height());
    const bool fits = longSide <= maxPixelSize;
    if (!fits && maxPixelSize < 1)
        return std::nullopt;
    QSize target = upright;
    if (!fits) {
        const double scale = double(maxPixelSize) / longSide;
        target = QSize(std::max(1, int(std::lround(upright.width() * scale))),
                       std::max(1, int(std::lround(upright.height() * scale))));
    }
    const QImage scaled = readPictureScaled(reader, target);
    if (scaled.isNull())
        return std::nullopt;
    if (fits)
        return DownscaledImage{bytes, scaled.width(), scaled.height(),
                               extension.isEmpty() ? QStringLiteral("png") : extension};

    const bool png = extension == QLatin1String("png");
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, png ? "png" : "jpeg");
    writer.setQuality(90);
    if (!writer.write(png ? scaled : scaled.convertToFormat(QImage::Format_RGB32)))
        return std::nullopt;
    return DownscaledImage{output.data(), scaled.width(), scaled.height(),
                           png ? QStringLiteral("png") : QStringLiteral("jpg")};
}

} // namespace kinora
