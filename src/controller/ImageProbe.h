#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// Small probes and conversions of picture bytes shared by the imports. They hold no
// state and may run on any thread.
namespace kinora {

// The memory one picture decoder may take, in MiB (QImageReader::setAllocationLimit): enough
// for a picture of the largest accepted side (16384² RGBA, 1 GiB) and its reader's overhead.
// Every decoder of user pictures sets it; Qt's own default refuses pictures above about 33
// megapixels.
inline constexpr int kPictureDecodeLimitMiB = 1024 + 64;

// The size of the picture as it shows upright: an EXIF orientation that turns it by a
// quarter turn swaps the sides. Reads the header only. None for bytes that are not a
// readable picture.
std::optional<QSize> imagePixelSize(const QByteArray &bytes);

// How many images the bytes hold: the frames of an animated GIF, WebP or PNG (APNG), 1 for
// a still picture, 0 for bytes that are not a picture.
int imageFrameCount(const QByteArray &bytes);

struct DownscaledImage
{
    QByteArray bytes;
    int width = 0;
    int height = 0;
    QString extension; // without the dot
};

// The picture fitted within `maxPixelSize` on its longer side. One that fits comes back
// byte for byte with its own extension ("png" when it has none); a larger one is redrawn
// upright with its longer side at the limit and stored as PNG when `extension` is "png",
// else as JPEG of quality 90 with the extension "jpg". None for bytes that do not decode
// whole (also when they would be kept as they are).
std::optional<DownscaledImage> downscaledImageData(const QByteArray &bytes, int maxPixelSize, const QString &extension);

} // namespace kinora
