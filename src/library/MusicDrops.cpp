/*
 * Decides whether a dragged organizer item may become the project's music, and makes it so. An
 * asset of the document goes straight to addMusic, while a favourite or a catalogue track is first
 * brought in as an asset and carries on in a callback. These ways meet in addDocumentAssetAsMusic,
 * whose result reaches `done`.
 */
#include "library/MusicDrops.h"

#include "controller/ProjectController.h"
#include "document/MimeTypes.h"
#include "library/LibraryImports.h"
#include "library/MusicCommands.h"
#include "library/MusicEditing.h"

#include <QPointer>

namespace kinora::library {

namespace {

bool addDocumentAssetAsMusic(ProjectController &controller, const QString &filename)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return false;
    const std::optional<MusicCandidate> candidate = musicCandidate(*document, filename);
    return candidate && addMusic(controller, *candidate);
}

} // namespace

bool canBecomeMusic(const OrganizerDragPayload &payload)
{
    if (const auto *item = std::get_if<OrganizerItem>(&payload))
        return item->kind == OrganizerItem::Kind::audio && isMusicMediaType(item->mediaType);
    if (const auto *favorite = std::get_if<FavoriteItem>(&payload))
        return isMusicMediaType(favorite->mediaType);
    // std::get throws for anything but a Track, so a further kind of payload would have to be
    // handled above.
    const auto &track = std::get<MediaCatalog::Track>(payload);
    return isMusicMediaType(mimeTypeForPathExtension(pathExtension(track.filename)));
}

void addMusicFromOrganizer(ProjectController &controller, const OrganizerDragPayload &payload,
                           const FavoritesStore &favorites, QObject *requester, std::function<void(bool)> done)
{
    // Tested before anything is copied or imported. Here, and for an asset of the document, `done`
    // runs before this function returns.
    if (!canBecomeMusic(payload) || controller.refusesEdits())
        return done(false);
    if (const auto *item = std::get_if<OrganizerItem>(&payload))
        return done(addDocumentAssetAsMusic(controller, item->filename));
    // The controller may be gone by the time a copy or an import finishes; the callbacks then
    // report false.
    QPointer<ProjectController> guard(&controller);
    if (const auto *favorite = std::get_if<FavoriteItem>(&payload)) {
        copyFavoriteIntoProject(controller, *favorite, favorites, requester,
                                [guard, done](std::optional<FavoriteCopy> copy) {
                                    if (!guard || !copy)
                                        return done(false);
                                    // The asset has to be in the document for addMusic to find it,
                                    // so whether the copy stays is settled only afterwards.
                                    const bool added = addDocumentAssetAsMusic(*guard, copy->item().filename);
                                    if (added)
                                        copy->keep(*guard);
                                    else
                                        copy->discard(*guard);
                                    done(added);
                                });
        return;
    }
    importCatalogTrack(controller, std::get<MediaCatalog::Track>(payload), requester,
                       [guard, done](std::optional<OrganizerItem> item) {
                           done(guard && item && addDocumentAssetAsMusic(*guard, item->filename));
                       });
}

} // namespace kinora::library
