#pragma once

#include "library/AssetNames.h"
#include "platform/Result.h"

#include <QString>

namespace kinora {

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

} // namespace library
} // namespace kinora
