/*
 * Takes an asset from one project document to another in two phases. carryAsset() copies records
 * and bytes when a drag starts, so the receiving side needs nothing from the source document.
 * receiveOrganizerDrop() takes the drag from the slot and, if it carries files, has
 * copyCarriedAsset() store them before it answers a payload. The item answered then is the copy's,
 * whose file name the target document knows.
 */
#include "library/AssetTransfer.h"

#include "controller/ProjectController.h"
#include "document/FileNames.h"
#include "library/AssetQueries.h"
#include "library/MusicEditing.h"

#include <QDateTime>

namespace kinora::library {

std::shared_ptr<const CarriedAsset> carryAsset(const ProjectDocument &document, const QString &filename)
{
    const QList<ProjectDocument::AssetEntry> &entries = document.assetEntries();
    const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                    [&](const ProjectDocument::AssetEntry &e) { return e.filename == filename; });
    const auto bytes = document.assets().constFind(filename);
    if (entry == entries.cend() || bytes == document.assets().cend())
        return nullptr;
    auto carried = std::make_shared<CarriedAsset>();
    carried->main = {*entry, *bytes};
    if (entry->cursorSrc) {
        for (const QString &name : sidecarNames(document, *entry->cursorSrc)) {
            const auto sidecarBytes = document.assets().constFind(name);
            const auto sidecar = std::find_if(entries.cbegin(), entries.cend(),
                                              [&](const ProjectDocument::AssetEntry &e) { return e.filename == name; });
            // A sidecar needs both its record and its bytes; one that lacks either is left out and
            // the asset travels without it.
            if (sidecarBytes != document.assets().cend() && sidecar != entries.cend())
                carried->sidecars.append({*sidecar, *sidecarBytes});
        }
    }
    return carried;
}

OrganizerDragSlot::Started startAssetDrag(OrganizerDragSlot &slot, const QUuid &sourceWindow,
                                          const ProjectDocument &source, const OrganizerItem &item)
{
    return slot.start(sourceWindow, item, carryAsset(source, item.filename));
}

std::optional<OrganizerItem> copyCarriedAsset(ProjectController &target, const CarriedAsset &carried)
{
    ProjectDocument *document = target.document();
    if (!document)
        return std::nullopt;
    ProjectDocument::AssetEntry entry = carried.main.entry;
    // A fresh name lets the same asset be dropped twice and give two entries. The sidecars keep
    // their names, because the copied record's cursorSrc still refers to them.
    entry.filename = importedAssetName(carried.main.entry.filename);
    // Checked before anything is stored, so that a refusal leaves the document as it was.
    if (!files::isSingleFileName(entry.filename))
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    entry.addedAt = now;

    // Collected once and extended as sidecars go in, so a name carried twice is stored once.
    QSet<QString> listed;
    for (const ProjectDocument::AssetEntry &held : document->assetEntries())
        listed.insert(held.filename);
    // The sidecars go before the asset that refers to them, as an import stores them.
    for (const CarriedAsset::File &sidecar : carried.sidecars) {
        if (listed.contains(sidecar.entry.filename))
            continue;
        ProjectDocument::AssetEntry sidecarEntry = sidecar.entry;
        sidecarEntry.addedAt = now;
        if (document->addAsset(sidecarEntry, sidecar.bytes))
            listed.insert(sidecarEntry.filename);
    }
    if (!document->addAsset(entry, carried.main.bytes))
        return std::nullopt;
    // Read back from the document, so the item describes what was stored, with the new file name
    // and the new added time.
    return organizerItem(*document, entry.filename);
}

Result<OrganizerDragPayload, DragRefusal> receiveOrganizerDrop(OrganizerDragSlot &slot, ProjectController &target,
                                                               const QMimeData &data, const QUuid &targetWindow)
{
    auto drop = slot.takeAcrossWindows(data, targetWindow);
    if (!drop)
        return Err(drop.error());
    // With no files carried the payload is usable as it stands, and nothing is copied.
    if (!drop.value().carried)
        return std::move(drop.value().payload);
    // The copy takes the place of the original payload, whose file name means something in the
    // source project, not in this one.
    const std::optional<OrganizerItem> copy = copyCarriedAsset(target, *drop.value().carried);
    if (!copy)
        return Err(DragRefusal::notCopied);
    return OrganizerDragPayload(*copy);
}

} // namespace kinora::library
