#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The one table of file-name extensions to MIME types (25 rows) that the package reader, the
// favourites store and every import share.
namespace kinora {

inline constexpr QLatin1StringView kGenericMediaType{"application/octet-stream"};

// The MIME type of an extension given without its dot, matched exactly and case-sensitively
// ("png" is known, "PNG" is not); nothing when the table does not hold it.
std::optional<QString> knownMimeType(QStringView extension);

// The MIME type of an extension, "application/octet-stream" when the table does not hold it.
QString mimeTypeForPathExtension(QStringView extension);

// The text after the last "." of a file name; empty when there is none.
QString pathExtension(QStringView fileName);

// The media-type repair of stored records: a record typed exactly "application/octet-stream"
// takes the table's type for the lower-cased extension of its file name, when there is one.
// Any other type is returned unchanged.
QString repairedMediaType(const QString &mediaType, QStringView fileName);

} // namespace kinora
