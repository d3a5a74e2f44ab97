/*
 * Finds the content type for a file name or a bare extension in one fixed table.
 */
#include "preview/MimeTypes.h"

#include <QHash>
#include <QString>

namespace kinora::preview {

QByteArray mimeTypeForExtension(QStringView extension)
{
    // Built on the first call and only read afterwards; the keys must be lower case, because the
    // lookup lowers its argument.
    static const QHash<QString, QByteArray> table = {
        {QStringLiteral("png"), "image/png"},        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},      {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("webp"), "image/webp"},      {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("heic"), "image/heic"},      {QStringLiteral("heif"), "image/heif"},
        {QStringLiteral("mp4"), "video/mp4"},        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("mov"), "video/quicktime"},  {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("wav"), "audio/wav"},        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("aac"), "audio/aac"},        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("woff"), "font/woff"},       {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("ttf"), "font/ttf"},         {QStringLiteral("otf"), "font/otf"},
        {QStringLiteral("css"), "text/css"},         {QStringLiteral("js"), "application/javascript"},
        {QStringLiteral("json"), "application/json"}, {QStringLiteral("glb"), "model/gltf-binary"},
        {QStringLiteral("gltf"), "model/gltf+json"},
    };
    // "PNG" finds the entry for "png". An unknown or empty extension gets the generic binary type,
    // so the result is never empty.
    return table.value(extension.toString().toLower(), QByteArrayLiteral("application/octet-stream"));
}

QByteArray mimeTypeForFileName(QStringView fileName)
{
    // Only the part after the last dot counts: "app.min.js" is looked up as "js". With no dot, or
    // with the dot at the end, the extension is empty and the generic type results.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return mimeTypeForExtension(dot < 0 ? QStringView() : fileName.mid(dot + 1));
}

} // namespace kinora::preview
