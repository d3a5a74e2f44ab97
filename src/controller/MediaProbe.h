#pragma once

#include "controller/ImageProbe.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// Whether a picture can be shown and what a movie file holds, read without keeping any
// state; the helpers of export clean-up. Any thread. (Picture sizes, frame counts and
// down-scaling: ImageProbe.h.)
namespace kinora {

// Nothing larger can be shown by the preview (its texture limit), so nothing larger is imported.
inline constexpr int kLargestImportedSide = 16384;

// Why a still picture cannot be imported.
struct ImageRefusal
{
    enum class Kind {
        notAnImage, // no image format reads the bytes, or decoding them fails
        tooLarge,   // a side above kLargestImportedSide
    };
    Kind kind = Kind::notAnImage;
    QSize size; // tooLarge: the upright size
};

// Decodes the picture (scaled down while decoding where the format allows) to make sure it
// can be shown; answers its upright size.
Result<QSize, ImageRefusal> checkStillImage(const QByteArray &data);

// What the first video stream of a movie file declares.
struct VideoProbe
{
    double duration = 0;  // seconds; 0 when the file does not say
    int width = 0;        // coded size, before the rotation
    int height = 0;
    int rotation = 0;     // clockwise quarter turns in degrees: 0, 90, 180 or 270
    double frameRate = 0; // frames per second; 0 when the file does not say

    // The size as the movie is shown.
    QSize uprightSize() const
    {
        return rotation % 180 == 0 ? QSize(width, height) : QSize(height, width);
    }
};

// Opens the movie at `path` through the media layer and reads its first video stream's
// properties. Fails, with the media layer's reason, for a file that does not open as media,
// one without a video stream and one whose video has no size.
Result<VideoProbe, QString> probeVideoFile(const QString &path);

// Whether a file name's extension names a movie type ("mov", "MP4", "mkv", ...).
bool isMovieFileName(const QString &fileName);

// Removes a failed export's partial files, then the folder when nothing else is left in it.
// Every file-system error is ignored.
void removeExportArtifacts(const QString &folder, const QStringList &files);

} // namespace kinora
