#pragma once

#include "document/AssetBytes.h"
#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The organizer's slow answers about a project asset: its content hash, its thumbnail, and a
// copy of it kept in the favourites. Asked on the main thread; the hashing, decoding and
// writing run on worker threads and the answers come back on the main thread.
//
// Each operation answers through `done`, at once when the answer is known (a cached value,
// a missing document), otherwise later. `done` runs only while `requester` lives, so a row
// that goes away is never called back. Work still running when the window's controller goes
// away is told to stop and answers nobody. Hashes and thumbnails are kept in the controller's
// caches (organizerHashCache, organizerThumbCache) by file name; absent answers are not kept.
namespace kinora {

class FavoritesStore;
class ProjectController;

namespace library {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits, read in pieces; none when they
// cannot be read or `stop` became true. Touches no shared state: any thread.
std::optional<QString> contentHashOf(const AssetBytes &bytes, const std::atomic<bool> &stop);

// The hash of the asset's bytes; none when the document or its bytes are gone. A hash worked
// out for bytes that the asset no longer holds when it arrives (its file was replaced) is
// answered but not kept.
void contentHash(ProjectController &controller, const QString &filename, QObject *requester,
                 std::function<void(std::optional<QString>)> done);

// The asset's small picture: pictures at most kAssetThumbnailSide on the longer side; videos
// by the first frame of their extracted frame set when an element shows them, else by a
// poster of their bytes. None for audio and other files and when no picture can be made.
void organizerThumbnail(ProjectController &controller, const OrganizerItem &item, QObject *requester,
                        std::function<void(std::optional<QImage>)> done);

// The favourite holding the asset's content: the store's existing one with the same hash, or
// a new one whose file (and the recording's cursor sidecars) is written into the store's
// folder before it is listed and the index saved. None when the bytes are gone or a write
// failed. A write that finishes after the window closed is still listed.
void saveItemToFavorites(ProjectController &controller, const OrganizerItem &item, FavoritesStore &store,
                         QObject *requester, std::function<void(std::optional<FavoriteItem>)> done);

} // namespace library
} // namespace kinora
