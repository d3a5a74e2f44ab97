#pragma once

#include "library/OrganizerDrag.h"

#include <QMimeData>
#include <QUuid>

#include <memory>
#include <optional>

// Organizer drags between windows. An asset belongs to the project of the window that lists
// it; dropped in another window it must become an asset of that window's project, never a
// reference to the other project's file. So an asset drag carries the asset's files, and the
// receiving window copies them in before it uses the payload.
namespace kinora {

class ProjectController;
class ProjectDocument;

namespace library {

// The asset's files as its document holds them now: its record and bytes, and the records
// and bytes of its cursor sidecars that the document holds. None when the document does not
// list the asset or lacks its bytes.
std::shared_ptr<const CarriedAsset> carryAsset(const ProjectDocument &document, const QString &filename);

// Starts an organizer drag of an asset of `source` (the document of the window `sourceWindow`),
// carrying its files when there are any to carry.
OrganizerDragSlot::Started startAssetDrag(OrganizerDragSlot &slot, const QUuid &sourceWindow,
                                          const ProjectDocument &source, const OrganizerItem &item);

// Copies a carried asset into the controller's document as a new asset: its bytes under a
// new name (an upper-case UUID and the file's extension), its record's name, type, origin
// and cursor track, added now; its cursor sidecars under their own names, unless the
// document already lists one of that name (a copy made before). Registers no undo step and
// adds nothing to a scene: the caller does that with the answered item. None, changing
// nothing, when the document is gone or the asset cannot be stored.
std::optional<OrganizerItem> copyCarriedAsset(ProjectController &target, const CarriedAsset &carried);

// The drop of an organizer drag into the window `targetWindow`, whose controller is
// `target`: the payload to use there. An asset dragged out of another window arrives as
// the copy copyCarriedAsset() makes (refused with notCopied when that fails); everything
// else as the slot hands it over. Refusals are the slot's.
Result<OrganizerDragPayload, DragRefusal> receiveOrganizerDrop(OrganizerDragSlot &slot, ProjectController &target,
                                                               const QMimeData &data, const QUuid &targetWindow);

} // namespace library
} // namespace kinora
