#pragma once

#include "library/OrganizerItem.h"

#include <QList>
#include <QStringList>

namespace kinora {

class ProjectController;

namespace library {

// Deletes an asset of the project as one undo step "Delete Asset": the elements that show
// it leave their scenes (a scene may be left empty; durations stay), a scene background
// that shows it is cleared, the music track goes when it plays it, and its entry leaves the
// manifest with its cursor sidecars unless another asset still refers to them. Only the
// entries go: the document keeps the bytes, so undo puts everything back, and a save writes
// only what the manifest lists. A selected element that goes is deselected; the organizer's
// caches (the controller's and, through the forgetOrganizerAsset hook, the process-wide
// ones) forget the files; the preview is rebuilt when a scene changed.
//
// Refused while an export reads the project (answers false, changing nothing); true
// otherwise, also when the document is gone (then only the scenes and music change).
bool deleteAsset(ProjectController &controller, const OrganizerItem &item);

// Deletes, as one undo step "Clean Up Unused Files", the assets the user was shown as
// unused (`listed`, from unusedAssets()) that are still listed and still unused now, with
// the cursor sidecars that no remaining asset refers to. Nothing outside `listed` is
// deleted, whatever has become unused since. No scene changes. Answers the file names taken
// out of the manifest; none (and no undo step) when there is nothing to delete.
QStringList cleanUpUnusedFiles(ProjectController &controller, const QList<OrganizerItem> &listed);

} // namespace library
} // namespace kinora
