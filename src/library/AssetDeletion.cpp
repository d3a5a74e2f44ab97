/*
 * Deletes library assets, either one with everything that shows it or a batch that nothing uses,
 * and registers the steps that undo it. Deleting one asset works through the scenes, then the
 * music track, then the manifest, each with its own undo step under a shared action name. Manifest
 * entries are taken out while their bytes stay in the document, so undo only has to put the
 * entries back. Each undo step registers its own inverse when it runs, which lets the change be
 * walked back and forth. Cursor sidecars go along when no remaining asset refers to them.
 */
#include "library/AssetDeletion.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "controller/UndoManager.h"
#include "library/AssetQueries.h"
#include "library/LibraryText.h"
#include "library/MusicCommands.h"
#include "preview/PreviewEngine.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace kinora::library {

namespace {

QString deleteAssetStep()
{
    return LibraryText::tr("Delete Asset");
}

QString cleanUpStep()
{
    return LibraryText::tr("Clean Up Unused Files");
}

// What a scene showed of deleted assets: its elements and background picture as they were.
struct SceneState
{
    QUuid sceneID;
    QList<SceneElement> elements;
    std::optional<SceneBackgroundImage> background;
};

// Puts each scene (by id; a scene gone is skipped) into its state and answers the states
// they left.
QList<SceneState> swapSceneStates(ProjectController &controller, const QList<SceneState> &states)
{
    // Scenes that are gone leave no record here: with three states and one missing scene, two come
    // back, and the inverse step covers just those two.
    QList<SceneState> previous;
    for (const SceneState &state : states) {
        const ScenePtr scene = sceneWithID(controller.project(), state.sceneID);
        if (!scene)
            continue;
        // Recorded before the setters below overwrite the scene, since this is what the inverse
        // step restores.
        previous.append({state.sceneID, scene->elements(), scene->backgroundImage()});
        scene->setElements(state.elements);
        scene->setBackgroundImage(state.background);
    }
    return previous;
}

// Registers a step that swaps the given states in and then registers itself again with the states
// it displaced. The swap runs first, as an argument of the inner call; if it answers an empty
// list, because no scene was left, no inverse is registered.
void registerSceneStatesUndo(ProjectController &controller, const QList<SceneState> &states, const QString &actionName)
{
    UndoManager *undo = controller.undoManager();
    if (!undo || states.isEmpty())
        return;
    QPointer<ProjectController> guard(&controller);
    // The step may run long after this call, so it owns copies of the states and the name and
    // reaches the controller through a QPointer that turns null with it.
    undo->registerUndo(&controller, actionName, [guard, states, actionName] {
        if (!guard)
            return;
        registerSceneStatesUndo(*guard, swapSceneStates(*guard, states), actionName);
        guard->previewSync().refresh();
    });
}

// A manifest entry taken out, with the place it held.
struct RemovedEntry
{
    // Position in the full manifest before any of the batch was taken out, not in the list that
    // remains.
    qsizetype index = 0;
    ProjectDocument::AssetEntry entry;
};

// Declared ahead because the two entry steps register each other: undoing a removal registers the
// return step, and running that registers the removal step again.
void registerEntriesRemovalUndo(ProjectController &controller, const QList<RemovedEntry> &removed,
                                const QString &actionName);

// Takes the entries with these names out of the manifest (their bytes stay in the document)
// and answers them with their places; none when the document is gone.
std::optional<QList<RemovedEntry>> removeEntries(ProjectController &controller, const QSet<QString> &names)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    QList<RemovedEntry> removed;
    // A reference to the document's own list, so the loop copies the matching entries and their
    // indexes before the removal changes it. The copies come out in ascending index order, which
    // returnEntries relies on.
    const QList<ProjectDocument::AssetEntry> &entries = document->assetEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (names.contains(entries.at(i).filename))
            removed.append({i, entries.at(i)});
    }
    // The document counts a removal as an edit even when nothing matched.
    if (!removed.isEmpty())
        document->removeAssetEntries(names);
    return removed;
}

void registerEntriesReturnUndo(ProjectController &controller, const QSet<QString> &names, const QString &actionName)
{
    UndoManager *undo = controller.undoManager();
    if (!undo)
        return;
    QPointer<ProjectController> guard(&controller);
    // The step answers false when the controller or the document is gone, and then registers no
    // inverse. It looks the names up afresh, so the indexes recorded are those of the manifest as
    // it stands at that moment.
    undo->registerFallibleUndo(&controller, actionName, [guard, names, actionName] {
        if (!guard)
            return false;
        const std::optional<QList<RemovedEntry>> removed = removeEntries(*guard, names);
        if (!removed)
            return false;
        registerEntriesRemovalUndo(*guard, *removed, actionName);
        return true;
    });
}

// Puts the entries back where they stood; entries added since keep their order around them.
bool returnEntries(ProjectController &controller, const QList<RemovedEntry> &removed)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return false;
    QList<ProjectDocument::AssetEntry> entries = document->assetEntries();
    // Entries must go in by ascending index. With A and B taken from A, B, C, inserting A at 0 and
    // then B at 1 rebuilds A, B, C; B first would give A, C, B. The index is capped at the current
    // size, because the manifest may have become shorter and an insert past the end is not
    // allowed.
    for (const RemovedEntry &gone : removed)
        entries.insert(std::min(gone.index, entries.size()), gone.entry);
    return document->setAssetEntries(entries).ok();
}

void registerEntriesRemovalUndo(ProjectController &controller, const QList<RemovedEntry> &removed,
                                const QString &actionName)
{
    UndoManager *undo = controller.undoManager();
    if (!undo || removed.isEmpty())
        return;
    QPointer<ProjectController> guard(&controller);
    // The inverse is registered only after the entries went back; if the document refuses the
    // list, the step answers false and leaves none behind.
    undo->registerFallibleUndo(&controller, actionName, [guard, removed, actionName] {
        if (!guard || !returnEntries(*guard, removed))
            return false;
        QSet<QString> names;
        for (const RemovedEntry &gone : removed)
            names.insert(gone.entry.filename);
        registerEntriesReturnUndo(*guard, names, actionName);
        return true;
    });
}

// The names to delete with their cursor sidecars, where no asset outside them still refers
// to the sidecars.
QSet<QString> withUnsharedSidecars(const ProjectDocument *document, const QList<OrganizerItem> &items)
{
    QSet<QString> names;
    for (const OrganizerItem &item : items)
        names.insert(item.filename);
    if (!document)
        return names;
    // A copy of the asset names alone, taken before sidecars are added to the growing set. Two
    // items deleted together that refer to the same sidecar are both in it, so neither keeps the
    // sidecar alive for the other.
    const QSet<QString> assets = names;
    for (const OrganizerItem &item : items) {
        if (item.cursorSrc && !cursorSidecarShared(*document, *item.cursorSrc, assets)) {
            const QStringList sidecars = sidecarNames(*document, *item.cursorSrc);
            names.unite(QSet<QString>(sidecars.cbegin(), sidecars.cend()));
        }
    }
    return names;
}

void forgetCached(ProjectController &controller, const QSet<QString> &names)
{
    controller.evictOrganizerCaches(QStringList(names.cbegin(), names.cend()));
}

} // namespace

// Answers false only when the controller refuses edits. Scenes are changed first, and their former
// states are collected along the way for a single undo step.
bool deleteAsset(ProjectController &controller, const OrganizerItem &item)
{
    if (controller.refusesEdits())
        return false;
    const QString url = assetUrl(item.filename);
    const QString step = deleteAssetStep();

    QList<SceneState> before;
    for (const ScenePtr &scene : controller.project().scenes()) {
        // The background and the elements are tested separately, because a scene can show the
        // asset in either or both, and each part is touched only if it does.
        const bool background = showsAsset(*scene, url);
        const QList<SceneElement> &elements = scene->elements();
        const bool shown = std::any_of(elements.cbegin(), elements.cend(),
                                       [&url](const SceneElement &element) { return showsAsset(element, url); });
        if (!background && !shown)
            continue;
        // The state is saved whole, elements and background together, before either is changed,
        // since undo puts both back.
        before.append({scene->id(), elements, scene->backgroundImage()});
        if (background)
            scene->setBackgroundImage(std::nullopt);
        if (!shown)
            continue;
        // Looked at while the elements are still in the scene: after the removal below, the
        // selected id could no longer be matched to the asset. A selection on another element is
        // left alone.
        const std::optional<QUuid> selected = controller.selectedElementID();
        if (selected && std::any_of(elements.cbegin(), elements.cend(), [&](const SceneElement &element) {
                return element.id == *selected && showsAsset(element, url);
            })) {
            clearSelection(controller);
        }
        scene->updateElements([&url](QList<SceneElement> &list) {
            list.removeIf([&url](const SceneElement &element) { return showsAsset(element, url); });
        });
    }
    registerSceneStatesUndo(controller, before, step);

    // Tracks whether a step was registered: for the scenes here, for the music or the manifest
    // further down.
    bool changed = !before.isEmpty();
    const QSet<QString> names = withUnsharedSidecars(controller.document(), {item});
    const std::optional<MusicTrack> music = controller.project().musicTrack();
    // Compared with the whole set of names, as the track refers to its file by name and not by the
    // URL the scenes use.
    if (music && names.contains(music->assetFilename)) {
        registerMusicUndo(controller, std::nullopt, step);
        changed = true;
    }

    if (const auto removed = removeEntries(controller, names)) {
        registerEntriesRemovalUndo(controller, *removed, step);
        changed = changed || !removed->isEmpty();
    }
    // With an undo manager the action is named only if something changed; without one there are no
    // steps, so the document is marked as edited directly.
    UndoManager *undo = controller.undoManager();
    // Naming a group that got no step would rename the edit before it.
    if (undo && changed)
        undo->setActionName(step);
    else if (!undo)
        controller.markDocumentEdited();

    forgetCached(controller, names);
    if (!before.isEmpty())
        controller.previewSync().refresh();
    return true;
}

// Answers the file names of the manifest entries it took out, cursor sidecars included, or an
// empty list when nothing could be done.
QStringList cleanUpUnusedFiles(ProjectController &controller, const QList<OrganizerItem> &listed)
{
    ProjectDocument *document = controller.document();
    if (!document || controller.refusesEdits())
        return {};
    // Only what was listed and is, now as then, an asset that nothing uses; its entry as it
    // stands now says which cursor sidecars go with it.
    QSet<QString> wanted;
    for (const OrganizerItem &item : listed)
        wanted.insert(item.filename);
    // Keeps the overlap of the two lists: if A, B and C were listed and B, C and D are unused now,
    // B and C are deleted. A has come into use since, and D was not on the list.
    QList<OrganizerItem> items = unusedAssets(controller);
    items.removeIf([&wanted](const OrganizerItem &item) { return !wanted.contains(item.filename); });
    if (items.isEmpty())
        return {};

    const QSet<QString> names = withUnsharedSidecars(document, items);
    const std::optional<QList<RemovedEntry>> removed = removeEntries(controller, names);
    if (!removed)
        return {};
    const QString step = cleanUpStep();
    registerEntriesRemovalUndo(controller, *removed, step);
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(step);
    else
        controller.markDocumentEdited();
    // Given the full set of names, so cached data of the sidecars is dropped along with that of
    // the assets.
    forgetCached(controller, names);

    // Built from the entries really removed rather than from the names asked for, so a name
    // without a manifest entry is not reported.
    QStringList deleted;
    for (const RemovedEntry &gone : *removed)
        deleted.append(gone.entry.filename);
    return deleted;
}

} // namespace kinora::library
