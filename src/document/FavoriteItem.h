#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {

// One media file the user keeps as a favourite, outside any project. Its file and sidecars lie
// directly in the favourites folder under the names recorded here.
struct FavoriteItem
{
    QUuid id;
    QString filename;     // the stored file, inside the favourites folder
    QString originalName; // the name shown to the user
    QString mediaType;    // MIME type of the file
    QString contentHash;  // hash of the file's bytes: recognises content already kept
    qint64 byteCount = 0;
    QDateTime addedAt;
    std::optional<QString> cursorSrc;                // a recording's cursor-track sidecar
    std::optional<QList<QString>> sidecarFilenames; // the item's other files in the folder

    friend bool operator==(const FavoriteItem &, const FavoriteItem &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("filename", self.filename);
        io.required("originalName", self.originalName);
        io.required("mediaType", self.mediaType);
        io.required("contentHash", self.contentHash);
        io.required("byteCount", self.byteCount);
        io.required("addedAt", self.addedAt);
        io.optional("cursorSrc", self.cursorSrc);
        io.optional("sidecarFilenames", self.sidecarFilenames);
    }
};

} // namespace kinora
