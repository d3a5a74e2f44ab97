#pragma once

#include "document/AssetBytes.h"
#include "library/OrganizerItem.h"

#include <QHash>
#include <QList>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

struct AVFrame;

// The small pictures and titles the organizer shows for assets, favourites and catalogue
// backgrounds. The picture makers hold no state and may run on any thread; each answers no
// picture for anything it cannot read, never an error.
namespace kinora::library {

// Longer side of the thumbnails of project pictures.
inline constexpr int kAssetThumbnailSide = 160;
// Longer side of the organizer's catalogue background pictures.
inline constexpr int kCatalogThumbnailSide = 400;
// Video posters fit this square.
inline constexpr int kVideoPosterSide = 480;

// The picture of the file at `path`, upright (its orientation tag applied), fitted so that
// its longer side is at most `maxPixelSize`; smaller pictures keep their size.
std::optional<QImage> makeThumbnail(const QString &path, int maxPixelSize);
// The same from picture bytes, at most kAssetThumbnailSide on the longer side.
std::optional<QImage> makeThumbnail(const QByteArray &data);

// The first frame of the movie at `path`, turned upright as its display matrix asks and
// fitted into kVideoPosterSide × kVideoPosterSide. None for a file without a video track
// or whose first frame does not decode.
std::optional<QImage> makeVideoPoster(const QString &path);
// The same for a movie held by the document: the bytes are written to a private temporary
// file "organizer-poster-<UUID>.<extension>" ("mov" without an extension) that is removed
// again before this returns.
std::optional<QImage> makeVideoPoster(const AssetBytes &bytes, const QString &pathExtension);

// A decoded video picture turned upright for `orientation` (as capture::orientationFor gives
// it) and fitted so that its longer side is at most `maxSide`. None when it cannot be
// converted.
std::optional<QImage> uprightVideoPicture(const AVFrame *frame, int orientation, int maxSide);

// An extracted frame file as it is, not resized.
std::optional<QImage> loadFrameImage(const QString &path);

// The title shown for a stored name: `name` without a trailing "." and extension of
// `fileName` (compared ignoring case), unless nothing else would remain of it.
QString assetDisplayTitle(const QString &name, const QString &fileName);

// The titles a list of assets shows, by stored file name: each one's assetDisplayTitle, and
// where two or more of the list would read alike (ignoring case), each of those followed by
// its format, the stored file's extension in capitals ("music · M4A", "music · MP3").
QHash<QString, QString> listedAssetTitles(const QList<OrganizerItem> &items);

} // namespace kinora::library
