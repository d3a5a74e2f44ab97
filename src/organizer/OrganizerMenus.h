#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

// The context menus of the organizer's entries, as data: what a menu lists depends on the
// item and on the project at the moment the menu opens, so the entries are worked out then
// and shown in a QMenu built for that one opening. Every action goes to the window's
// controller, the favourites, or the host state (delete and rename only raise requests).
namespace kinora {
class ProjectController;
}

namespace kinora::organizer {

struct OrganizerServices;

struct OrganizerMenuEntry
{
    enum class Role { action, destructive, separator };
    Role role = Role::action;
    QString label;
    bool enabled = true;
    std::function<void()> action; // empty for separators and disabled entries

    static OrganizerMenuEntry separator() { return {Role::separator, {}, false, {}}; }
};
using OrganizerMenuEntries = QList<OrganizerMenuEntry>;

// Yields the project asset a scene-destination entry acts on, once that entry is chosen
// (a favourite is copied into the project only then); nothing when that failed.
using AssetResolver = std::function<void(std::function<void(std::optional<library::OrganizerItem>)> use)>;

// The section that puts an image or a video into the project: as the selected scene's media
// (added, replaced, or disabled while that media is sliced), as its logo (PNG and JPEG only,
// with a selected scene), or as a new scene.
OrganizerMenuEntries sceneDestinationEntries(library::OrganizerItem::Kind kind, const QString &mediaType,
                                             ProjectController &controller, AssetResolver resolve);

// The whole menu of a project asset: its destinations (images, videos) or "Use as Project
// Music" (audio), then rename, replace (images) and delete.
OrganizerMenuEntries assetMenuEntries(const library::OrganizerItem &item, OrganizerServices &env);

// The menu of a favourite: "Add to Project" while the project lacks it (`added` false), its
// destinations or music entry, as a project asset of its kind offers them; then rename and
// "Remove from Favorites" (`remove`).
OrganizerMenuEntries favoriteMenuEntries(const FavoriteItem &item, bool added, OrganizerServices &env,
                                         std::function<void()> remove);

// Makes the asset the project's music; reports "music_added" with `source` ("menu",
// "catalog") when it became the music. False when the asset is gone, not playable audio, or
// does not decode.
bool useAsProjectMusic(ProjectController &controller, const library::OrganizerItem &item, QStringView source);

// Fills `menu` with the entries.
void fillMenu(QMenu &menu, const OrganizerMenuEntries &entries);

} // namespace kinora::organizer
