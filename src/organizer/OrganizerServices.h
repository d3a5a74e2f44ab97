#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;

namespace kinora {
class FavoritesStore;
class ProjectController;
namespace library {
class OrganizerDragSlot;
}
} // namespace kinora

namespace kinora::organizer {

class OrganizerHostState;
class ScrubStripCache;
class OrganizerAudioPreview;

// What every tile and row of one organizer host works with: the window's controller, the
// host's state, the favourites, the drag slot, and the few outside effects tests replace.
struct OrganizerServices
{
    ProjectController &controller;
    OrganizerHostState &state;
    FavoritesStore &favorites;
    library::OrganizerDragSlot &dragSlot;
    QUuid windowId; // names the window in drag tokens

    // The clock of relative dates.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Asked before a favourite whose content the project lacks is removed (its file is then
    // the only copy): true removes it. Empty: a message box.
    std::function<bool(QWidget *parent, const FavoriteItem &item)> confirmFavoriteRemoval;
    // Runs a drag with this data from `source` until it ends. Empty: QDrag.
    std::function<void(QWidget *source, std::unique_ptr<QMimeData> data)> runDrag;
    // "Replace File…" of an image asset: the window's open panel. Empty: nothing.
    std::function<void(const library::OrganizerItem &item)> chooseReplacementFile;
    // The video strips tiles scrub through. Null: the process's cache.
    ScrubStripCache *scrubStrips = nullptr;
    // The audio preview rows play. Null: the process's one.
    OrganizerAudioPreview *audioPreview = nullptr;
};

} // namespace kinora::organizer
