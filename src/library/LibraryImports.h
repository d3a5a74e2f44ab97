#pragma once

#include "document/FavoriteItem.h"
#include "document/MediaCatalog.h"
#include "document/ProjectDocument.h"
#include "library/OrganizerItem.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Media from outside the document (a favourite, a built-in music track) becoming an asset of
// it, before the caller shows it in a scene or makes it the music. Main thread.
//
// Content the document already lists is not copied again: when a listed asset has the same
// bytes (by content hash) its item is answered and nothing changes. Otherwise the bytes are
// stored under "<UUID>.<extension>" with their manifest entry, as one undoable step without a
// name of its own: the caller's edit that follows in the same event (adding the media, making
// it the music) names it, and undoing it takes the asset out of the document again.
//
// `done` runs with the asset's item, or nothing when the source cannot be read or the
// document is gone (nothing is changed then); at once when no asset's hash has to be worked
// out first, otherwise once the hashing done off the main thread ends. It runs only while
// `requester` lives.
namespace kinora {

class FavoritesStore;
class ProjectController;

namespace library {

// The favourite's file from the store's folder, and before it, under their own names, the
// cursor sidecars the document does not hold yet (one that cannot be read is left out). The
// new asset takes the favourite's name, type, cursor track and hash.
void addFavoriteToProject(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                          QObject *requester, std::function<void(std::optional<OrganizerItem>)> done);

// A favourite's copy for a use that may still fail (a drop): listed in the document, but not
// yet undoable. keep() registers the step that takes it out again, in the event of the edit
// that uses it so that both undo as one; discard() takes it out and leaves no undo step.
// Neither does anything when the favourite's content was listed before.
class FavoriteCopy
{
public:
    FavoriteCopy(OrganizerItem item, QList<ProjectDocument::AssetEntry> added)
        : m_item(std::move(item)), m_added(std::move(added))
    {
    }

    const OrganizerItem &item() const { return m_item; }
    bool isNew() const { return !m_added.isEmpty(); }
    void keep(ProjectController &controller) const;
    void discard(ProjectController &controller) const;

private:
    OrganizerItem m_item;
    QList<ProjectDocument::AssetEntry> m_added; // what the copy listed: sidecars, then the file
};

// As addFavoriteToProject(), with the undo step left to the answered copy.
void copyFavoriteIntoProject(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                             QObject *requester, std::function<void(std::optional<FavoriteCopy>)> done);

// The track's file among the application's resources, shown as the track's name with the
// file's extension, of origin "catalog" and kind audio.
void importCatalogTrack(ProjectController &controller, const MediaCatalog::Track &track, QObject *requester,
                        std::function<void(std::optional<OrganizerItem>)> done);

} // namespace library
} // namespace kinora
