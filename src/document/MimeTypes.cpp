/*
 * Looks extensions up in one constant table by a linear search. The other functions build on that
 * lookup and differ in what they fall back on: the generic type, or the type the record already
 * had. Only the repair lowers the case first; other callers must do so themselves.
 */
#include "document/MimeTypes.h"

#include <array>
#include <utility>

namespace kinora {
namespace {

// The row count is part of the type. A further row does not compile until 25 is raised, and a
// missing one would leave an empty pair that matches an empty extension.
constexpr std::array<std::pair<QLatin1StringView, QLatin1StringView>, 25> kTable{{
    {QLatin1StringView("png"), QLatin1StringView("image/png")},
    {QLatin1StringView("jpg"), QLatin1StringView("image/jpeg")},
    {QLatin1StringView("jpeg"), QLatin1StringView("image/jpeg")},
    {QLatin1StringView("gif"), QLatin1StringView("image/gif")},
    {QLatin1StringView("webp"), QLatin1StringView("image/webp")},
    {QLatin1StringView("svg"), QLatin1StringView("image/svg+xml")},
    {QLatin1StringView("heic"), QLatin1StringView("image/heic")},
    {QLatin1StringView("heif"), QLatin1StringView("image/heif")},
    {QLatin1StringView("mp4"), QLatin1StringView("video/mp4")},
    {QLatin1StringView("webm"), QLatin1StringView("video/webm")},
    {QLatin1StringView("mov"), QLatin1StringView("video/quicktime")},
    {QLatin1StringView("mp3"), QLatin1StringView("audio/mpeg")},
    {QLatin1StringView("wav"), QLatin1StringView("audio/wav")},
    {QLatin1StringView("ogg"), QLatin1StringView("audio/ogg")},
    {QLatin1StringView("aac"), QLatin1StringView("audio/aac")},
    {QLatin1StringView("m4a"), QLatin1StringView("audio/mp4")},
    {QLatin1StringView("flac"), QLatin1StringView("audio/flac")},
    {QLatin1StringView("aiff"), QLatin1StringView("audio/aiff")},
    {QLatin1StringView("aif"), QLatin1StringView("audio/aiff")},
    {QLatin1StringView("woff"), QLatin1StringView("font/woff")},
    {QLatin1StringView("woff2"), QLatin1StringView("font/woff2")},
    {QLatin1StringView("ttf"), QLatin1StringView("font/ttf")},
    {QLatin1StringView("otf"), QLatin1StringView("font/otf")},
    {QLatin1StringView("css"), QLatin1StringView("text/css")},
    {QLatin1StringView("js"), QLatin1StringView("application/javascript")},
}};

} // namespace

std::optional<QString> knownMimeType(QStringView extension)
{
    for (const auto &[ext, type] : kTable) {
        if (extension == ext)
            return QString(type);
    }
    return std::nullopt;
}

QString mimeTypeForPathExtension(QStringView extension)
{
    return knownMimeType(extension).value_or(QString(kGenericMediaType));
}

QString pathExtension(QStringView fileName)
{
    // "a.tar.gz" gives "gz" and ".png" gives "png"; "clip." gives an empty text, as "clip" does.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toString();
}

QString repairedMediaType(const QString &mediaType, QStringView fileName)
{
    if (mediaType != kGenericMediaType)
        return mediaType;
    // "PHOTO.JPG" becomes "jpg" and so "image/jpeg"; an extension the table lacks leaves the
    // generic type in place.
    return knownMimeType(pathExtension(fileName).toLower()).value_or(mediaType);
}

} // namespace kinora
