/*
 * Refuses or accepts pictures and movies, and clears up after an export. A picture is judged by
 * its size first and then by a trial decode, so bytes that announce a good size but hold broken
 * data are still refused. A movie is judged by the fields of its first video stream, or by its
 * name alone. The functions pass nothing to one another; the reader and the scaling helper serve
 * the picture check only.
 */
#include "controller/MediaProbe.h"

#include "media/FrameSelection.h"
#include "platform/MediaInput.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <cmath>

namespace kinora {
namespace {

// Pictures are checked at no more than this long side; formats that can decode scaled down
// (JPEG) then never hold the full picture.
constexpr int kCheckLongSide = 4096;

// A reader over the bytes (shared, not copied).
struct ByteReader
{
    explicit ByteReader(const QByteArray &data)
    {
        // The data has to be set before the buffer is opened, since QBuffer ignores `setData`
        // while open.
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAllocationLimit(kPictureDecodeLimitMiB);
    }
    // Declared before `reader`, so it is destroyed after the reader that points to it.
    QBuffer buffer;
    QImageReader reader;
};

// The raw (stored) size scaled so that its upright long side is `longSide`.
QSize scaledRaw(QSize raw, int longSide)
{
    // For 8000x6000 and 4096, `s` is 0.512 and the result 4096x3072. A very thin picture would
    // round to a side of 0, hence the minimum of 1.
    const double s = double(longSide) / std::max(raw.width(), raw.height());
    return QSize(std::max(1, int(std::lround(raw.width() * s))), std::max(1, int(std::lround(raw.height() * s))));
}

} // namespace

Result<QSize, ImageRefusal> checkStillImage(const QByteArray &data)
{
    const std::optional<QSize> size = imagePixelSize(data);
    if (!size)
        return Err(ImageRefusal{ImageRefusal::Kind::notAnImage, {}});
    if (size->width() > kLargestImportedSide || size->height() > kLargestImportedSide)
        return Err(ImageRefusal{ImageRefusal::Kind::tooLarge, *size});

    ByteReader in(data);
    const QSize raw = in.reader.size();
    // `size()` is the stored size, before any rotation, which is what `setScaledSize` expects. An
    // unknown size has sides of -1 and is left unscaled.
    if (std::max(raw.width(), raw.height()) > kCheckLongSide)
        in.reader.setScaledSize(scaledRaw(raw, kCheckLongSide));
    if (in.reader.read().isNull())
        return Err(ImageRefusal{ImageRefusal::Kind::notAnImage, *size});
    return *size;
}

Result<VideoProbe, QString> probeVideoFile(const QString &path)
{
    auto input = media::MediaInput::openFile(path);
    if (!input)
        return Err(input.error().message);
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return Err(QStringLiteral("the file has no video track"));
    const AVStream *stream = input->stream(index);
    VideoProbe probe;
    probe.width = stream->codecpar->width;
    probe.height = stream->codecpar->height;
    if (probe.width <= 0 || probe.height <= 0)
        return Err(QStringLiteral("the video track has no picture size"));
    // Codes other than these three, mirrored ones included, count as no rotation.
    switch (media::orientationFor(media::displayMatrix(stream))) {
    case 6: probe.rotation = 90; break;
    case 3: probe.rotation = 180; break;
    case 8: probe.rotation = 270; break;
    default: probe.rotation = 0; break;
    }
    // The average rate is preferred; 30000/1001 gives about 29.97. Requiring a positive
    // denominator keeps 0/0, FFmpeg's unknown rate, out of the division.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            probe.frameRate = av_q2d(rate);
            break;
        }
    }
    const double streamDuration = media::toSeconds(stream->duration, stream->time_base);
    probe.duration = std::isfinite(streamDuration) && streamDuration > 0 ? streamDuration : input->durationSeconds();
    return probe;
}

bool isMovieFileName(const QString &fileName)
{
    static const QMimeDatabase database;
    // Matches on the name alone, so the file need not exist.
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const auto isVideo = [](const QString &name) { return name.startsWith(QLatin1String("video/")); };
    if (isVideo(type.name()))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), isVideo);
}

void removeExportArtifacts(const QString &folder, const QStringList &files)
{
    for (const QString &file : files) {
        const QFileInfo info(file);
        // `isDir` follows links, so a link to a folder is sent to `QFile::remove`, which deletes
        // the link and leaves the folder's contents.
        if (info.isDir() && !info.isSymLink())
            QDir(file).removeRecursively();
        else
            QFile::remove(file);
    }
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden and system entries count as content, so a folder holding just a dotfile stays.
    if (dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        QDir().rmdir(folder);
}

} // namespace kinora
