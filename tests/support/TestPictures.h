#pragma once

// Picture files made on the spot for tests that import, paste or replace pictures.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
#include <QtGlobal>

namespace kinora::testing {

// A `width` x `height` picture of one `colour`, encoded as `format` ("png", "jpg", "tiff"...).
inline QByteArray encodedPicture(int width, int height, const char *format, QColor colour = QColor(200, 60, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// The same as a PNG file.
inline QByteArray pngBytes(int width, int height, QColor colour = QColor(200, 60, 40))
{
    return encodedPicture(width, height, "png", colour);
}

// The bytes of `image` as a `format` file, optionally stored with an orientation tag. A picture
// the writer cannot encode stops the test program: every test built on these bytes would fail
// for a reason of its own harness.
inline QByteArray encodedImage(const QImage &image, const char *format,
                               QImageIOHandler::Transformations transformation =
                                   QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    if (!writer.write(image))
        qFatal("cannot encode a %s picture: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// A 1 x 1 GIF with two frames.
inline QByteArray animatedGif()
{
    QByteArray bytes = QByteArray::fromHex("474946383961"
                                           "01000100"
                                           "800000"
                                           "000000ffffff");
    for (int frame = 0; frame < 2; ++frame)
        bytes += QByteArray::fromHex("21f90400640000002c0000000001000100000202440100");
    return bytes + QByteArray::fromHex("3b");
}

} // namespace kinora::testing
