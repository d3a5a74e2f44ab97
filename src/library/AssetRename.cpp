/*
 * Changes the displayed name of an asset in its manifest entry and in the copies that scenes hold,
 * undoably. renameAsset() lists the places that show the asset and passes them to writeNames(),
 * which puts the new names in and answers the old ones. registerNamesUndo() stores that answer,
 * and its undo action calls writeNames() again, so renaming and undoing share one writer.
 * nameFavoriteAfterAsset() stands apart and does its lookups once the content hash arrives.
 */
#include "library/AssetRename.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "controller/UndoManager.h"
#include "document/FavoritesStore.h"
#include "library/AssetQueries.h"
#include "library/LibraryText.h"
#include "library/OrganizerAssets.h"

#include <QPointer>
#include <QUuid>

namespace kinora::library {

namespace {

QString renameAssetStep()
{
    return LibraryText::tr("Rename Asset");
}

// The asset's name as the entry and each copy held it. Undo puts back exactly what each
// place held, also where a copy had drifted from the entry's name.
struct NamePlace
{
    QUuid sceneID;
    std::optional<QUuid> elementID; // none: the scene's background picture
    std::optional<QString> name;
};

// One full set of names to write, or the set that was replaced. If the entry said "Clip" and one
// copy "Old clip", renaming to "Intro" answers a set with "Clip" and "Old clip"; undoing writes
// those and answers one with "Intro" twice.
struct AssetNames
{
    QString filename;
    QString entryName;
    QList<NamePlace> places;
};

// Writes `names` into the document and the scenes, answering what they held before; none
// (changing nothing) when the document is gone or no longer lists the asset.
std::optional<AssetNames> writeNames(ProjectController &controller, const AssetNames &names)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    // The list is edited as a copy and handed back whole. This happens before the scenes are
    // touched, so when the document refuses the list no scene has changed.
    QList<ProjectDocument::AssetEntry> entries = document->assetEntries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const ProjectDocument::AssetEntry &e) { return e.filename == names.filename; });
    if (entry == entries.end())
        return std::nullopt;

    AssetNames previous{names.filename, entry->originalName, {}};
    entry->originalName = names.entryName;
    if (!document->setAssetEntries(entries))
        return std::nullopt;

    const QString url = assetUrl(names.filename);
    for (const NamePlace &place : names.places) {
        const ScenePtr scene = sceneWithID(controller.project(), place.sceneID);
        // A place whose scene has gone, or that shows another asset by now, is passed over and
        // left out of `previous`, so the reverse step covers just what was written here.
        if (!scene)
            continue;
        if (!place.elementID) {
            if (!showsAsset(*scene, url))
                continue;
            // The old name is read before the update overwrites it. showsAsset() has established
            // that there is a background, which the dereferences here and in the callback rely on.
            previous.places.append({place.sceneID, std::nullopt, scene->backgroundImage()->originalName});
            scene->updateBackgroundImage([&place](std::optional<SceneBackgroundImage> &picture) {
                picture->originalName = place.name;
            });
            continue;
        }
        scene->updateElements([&](QList<SceneElement> &elements) {
            for (SceneElement &element : elements) {
                // Id and URL must both match: an element that has been given other content since
                // keeps that content's name.
                if (element.id == *place.elementID && showsAsset(element, url)) {
                    previous.places.append({place.sceneID, element.id, element.content->originalName});
                    element.content->originalName = place.name;
                    // Leaves the callback, not writeNames(); the loop over the places goes on.
                    return;
                }
            }
        });
    }
    return previous;
}

void registerNamesUndo(ProjectController &controller, const AssetNames &previous)
{
    // The entry's change has marked the document edited already.
    UndoManager *undo = controller.undoManager();
    if (!undo)
        return;
    // The stored action may outlive the controller, so it captures a guarded pointer instead of a
    // reference.
    QPointer<ProjectController> guard(&controller);
    const QString step = renameAssetStep();
    // The action answers false when nothing could be written. On success it registers the names it
    // has just replaced, which is the data the opposite step needs.
    undo->registerFallibleUndo(&controller, step, [guard, previous] {
        if (!guard)
            return false;
        const std::optional<AssetNames> replaced = writeNames(*guard, previous);
        if (!replaced)
            return false;
        registerNamesUndo(*guard, *replaced);
        return true;
    });
    undo->setActionName(step);
}

} // namespace

Status<AssetNameRefusal> renameAsset(ProjectController &controller, const QString &filename, const QString &typed)
{
    const Result<QString, AssetNameRefusal> name = checkedAssetName(typed);
    if (!name)
        return Err(name.error());
    const ProjectDocument *document = controller.document();
    if (!document)
        return Done{};
    const auto entry = std::find_if(document->assetEntries().cbegin(), document->assetEntries().cend(),
                                    [&](const ProjectDocument::AssetEntry &e) { return e.filename == filename; });
    // The comparison looks at the entry's name alone: when that is equal, copies that have drifted
    // from it stay as they are.
    if (entry == document->assetEntries().cend() || entry->originalName == *name)
        return Done{};

    AssetNames renamed{filename, *name, {}};
    const QString url = assetUrl(filename);
    for (const ScenePtr &scene : controller.project().scenes()) {
        for (const SceneElement &element : scene->elements()) {
            if (showsAsset(element, url))
                renamed.places.append({scene->id(), element.id, *name});
        }
        if (showsAsset(*scene, url))
            renamed.places.append({scene->id(), std::nullopt, *name});
    }
    if (const std::optional<AssetNames> previous = writeNames(controller, renamed))
        registerNamesUndo(controller, *previous);
    return Done{};
}

void nameFavoriteAfterAsset(ProjectController &controller, const QString &filename, FavoritesStore &favorites,
                            QObject *requester)
{
    // Waiting for the hash keeps neither object alive, so both are watched and tested again when
    // it arrives.
    const QPointer<ProjectController> owner(&controller);
    const QPointer<FavoritesStore> store(&favorites);
    contentHash(controller, filename, requester, [owner, store, filename](std::optional<QString> hash) {
        if (!owner || !store || !hash || !owner->document())
            return;
        const std::optional<FavoriteItem> favorite = store->itemWithContentHash(*hash);
        // Looked up now rather than captured at the call, so a rename made during the wait is the
        // one the favourite gets.
        const std::optional<OrganizerItem> asset = organizerItem(*owner->document(), filename);
        if (favorite && asset)
            store->rename(favorite->id, asset->originalName);
    });
}

} // namespace kinora::library
