#pragma once

#include "library/AssetNames.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>

namespace kinora {

class FavoritesStore;
class ProjectController;

namespace library {

// Renames the asset stored under `filename`: the name shown for it in the organizer, and
// the copies of that name in every element and scene background that show it, as one undo
// step "Rename Asset". The file name itself never changes, so nothing loses its asset; the
// music track keeps its own name, and the page shows none of these names, so it is not
// rebuilt.
//
// `typed` is trimmed of white space and line breaks; a blank result, or one that is not a
// single path component, is refused and changes nothing. A name equal to the current one,
// a file name the document does not list, or a window whose document is gone change
// nothing either, without a refusal. Main thread.
Status<AssetNameRefusal> renameAsset(ProjectController &controller, const QString &filename, const QString &typed);

// The favourite that holds the same content as the asset takes the asset's present name, so
// the Favorites bucket calls it what the project calls it. Once the asset's content hash is
// known (it may be worked out off the main thread first), and only while `requester` lives.
// The favourites' names are no part of the project: undoing the asset's rename leaves the
// favourite's name.
void nameFavoriteAfterAsset(ProjectController &controller, const QString &filename, FavoritesStore &favorites,
                            QObject *requester);

} // namespace library
} // namespace kinora
