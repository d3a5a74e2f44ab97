/*
 * Runs asset deletion and unused-file clean-up against a fixture project, then checks what is left
 * in the scenes, the document's entry list, the organizer caches and a saved package. The usual
 * path is to fill the fixture, look up an organizer item by name, delete it through the
 * controller, compare the new state with values taken beforehand, and then undo or redo. Scenes,
 * entries and the music track change together in one undo step, so most tests check several of
 * them after the same call. Where two edits must stay separate undo steps, endEvent has to run
 * between them.
 */
#include "library/AssetFixture.h"

#include "library/AssetDeletion.h"
#include "library/AssetRename.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using kinora::testing::AssetFixture;
using kinora::testing::ControllerRig;
using kinora::testing::filenames;

namespace {

// The element ids of each scene, in order.
QList<QList<QUuid>> elementIDs(AssetFixture &f)
{
    QList<QList<QUuid>> ids;
    for (const ScenePtr &scene : f.project().scenes()) {
        QList<QUuid> scene_ids;
        for (const SceneElement &element : scene->elements())
            scene_ids << element.id;
        // A scene without elements still adds an empty list, so position i in the result is scene
        // i and an expected value such as {{text, kept}, {}, {}} can show emptied scenes.
        ids << scene_ids;
    }
    return ids;
}

// Reads the fixture's own document, not the controller's. A missing name ends the whole test
// program through qFatal, so the dereference is reached only with a value.
OrganizerItem itemNamed(AssetFixture &f, const QString &filename)
{
    const auto item = organizerItem(*f.document, filename);
    if (!item)
        qFatal("no such asset");
    return *item;
}

QStringList packageFiles(const QString &package)
{
    return QDir(package + QStringLiteral("/assets")).entryList(QDir::Files, QDir::Name);
}

// A file that cannot be opened gives the same empty bytes as an empty file, so compare the result
// with content that is not empty.
QByteArray packageFile(const QString &package, const QString &name)
{
    QFile file(package + QStringLiteral("/assets/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot builds its own fixture, so no entries, elements or undo steps carry over from one test
// to the next.
class TestAssetDeletion : public QObject
{
    Q_OBJECT

private slots:
    void deleteRecordingShownInTwoScenes();
    void sharedSidecarsGoWithTheLastAsset();
    void deleteMusicOnlyAsset();
    void deleteBackgroundKeepsElements();
    void undoKeepsEntriesAddedSince();
    void deleteWithoutDocument();
    void deletingWhatIsGoneKeepsTheUndoName();
    void deleteRefusedWhileExporting();
    void deletedAssetLeavesSavedPackage();
    void cleanUpDeletesWhatWasListed();
    void cleanUpWithNothingToDelete();
};

// Deletes a recording used by four elements in two scenes, and follows the effects through
// selection, caches, loading and the undo stack. Scene 1 stays empty throughout, which shows that
// untouched scenes keep their place.
void TestAssetDeletion::deleteRecordingShownInTwoScenes()
{
    AssetFixture f;
    f.scenes(3);
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.recording(QStringLiteral("REC"), 2);
    f.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    const QStringList entriesBefore = f.entryNames();
    // The text element names no existing asset and must survive, as must the logo below, which
    // shows a different asset in the same scene as the recording.
    const QUuid text = f.show(f.scene(0), QStringLiteral("none"), SceneElement::Kind::text);
    f.show(f.scene(0), QStringLiteral("REC.mov"));
    const QUuid kept = f.show(f.scene(0), QStringLiteral("A.png"), SceneElement::Kind::logo);
    // A clip sliced into three pieces.
    const QUuid piece = f.show(f.scene(2), QStringLiteral("REC.mov"));
    f.show(f.scene(2), QStringLiteral("REC.mov"));
    f.show(f.scene(2), QStringLiteral("REC.mov"));
    const QList<QList<QUuid>> idsBefore = elementIDs(f);
    const double durationBefore = f.scene(2)->duration();
    f.project().setSelectedSceneID(f.scene(2)->id());
    // Selects an element that the deletion will remove, in the selected scene, so that a selection
    // left behind would be noticed.
    f.controller().setSelection(SelectedItem::element(piece));
    f.controller().organizerHashCache().insert(QStringLiteral("REC.mov"), QStringLiteral("hash"));
    f.controller().organizerThumbCache().insert(QStringLiteral("REC.mov"), QImage(2, 2, QImage::Format_ARGB32));
    // The entry for A.png is the control: the deletion may evict only the names that belong to the
    // recording, not the whole cache.
    f.controller().organizerHashCache().insert(QStringLiteral("A.png"), QStringLiteral("kept"));
    QStringList forgotten;
    f.controller().hooks().forgetOrganizerAsset = [&forgotten](const QString &name) { forgotten << name; };
    const int changes = f.document->changeCount();
    // Both counters are read after the setup, so the setup's own edits are not mistaken for
    // effects of the deletion.
    const int loads = f.rig->loadCount();
    QSignalSpy evicted(&f.controller(), &ProjectController::organizerCachesEvicted);

    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("REC.mov"))));

    QCOMPARE(elementIDs(f), QList<QList<QUuid>>({{text, kept}, {}, {}}));
    // The scene keeps its length although all three of its elements are gone.
    QCOMPARE(f.scene(2)->duration(), durationBefore);
    QCOMPARE(f.controller().selectedElementID(), std::nullopt);
    // The two cursor images and the cursor track leave the entry list together with the movie,
    // since no other asset refers to them.
    QCOMPARE(f.entryNames(), QStringList({"A.png", "B.png"}));
    QVERIFY(f.document->changeCount() > changes);
    QVERIFY(f.document->assets().contains(QStringLiteral("REC.mov"))); // kept for undo
    QVERIFY(!f.controller().organizerHashCache().contains(QStringLiteral("REC.mov")));
    QVERIFY(!f.controller().organizerThumbCache().contains(QStringLiteral("REC.mov")));
    QVERIFY(f.controller().organizerHashCache().contains(QStringLiteral("A.png")));
    // The hook runs once per name, and the order of those calls is left open, so both lists are
    // sorted before they are compared.
    forgotten.sort();
    QCOMPARE(forgotten, QStringList({"REC.cursor-0.png", "REC.cursor-1.png", "REC.cursor.json", "REC.mov"}));
    // Shown thumbnails are told too, as after a replaced picture.
    QCOMPARE(evicted.count(), 1);
    QStringList announced = evicted.at(0).at(0).toStringList();
    announced.sort();
    QCOMPARE(announced, forgotten);
    // The reload comes later through the event loop, so the test waits for it. The count is then
    // checked again after settling, to show that removing four elements causes one load and not
    // several.
    QTRY_COMPARE(f.rig->loadCount(), loads + 1);
    ControllerRig::settle();
    QCOMPARE(f.rig->loadCount(), loads + 1);

    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Delete Asset"));
    QVERIFY(f.undo->undo());
    // One undo empties the stack: elements, entries and sidecars were all part of a single step.
    QVERIFY(!f.undo->canUndo());
    QCOMPARE(elementIDs(f), idsBefore);
    QCOMPARE(f.entryNames(), entriesBefore);
    // The newest asset comes first, so finding REC.mov between B.png and A.png means that undo put
    // the entry back in its old place and did not append it.
    QCOMPARE(filenames(organizerItems(f.controller())), QStringList({"B.png", "REC.mov", "A.png"}));

    QCOMPARE(f.undo->redoMenuTitle(), QStringLiteral("Redo Delete Asset"));
    QVERIFY(f.undo->redo());
    QCOMPARE(elementIDs(f), QList<QList<QUuid>>({{text, kept}, {}, {}}));
    QCOMPARE(f.entryNames(), QStringList({"A.png", "B.png"}));
    // Undoing a second time shows that redo recorded a complete reverse step of its own.
    QVERIFY(f.undo->undo());
    QCOMPARE(elementIDs(f), idsBefore);
    QCOMPARE(f.entryNames(), entriesBefore);
}

void TestAssetDeletion::sharedSidecarsGoWithTheLastAsset()
{
    AssetFixture f;
    const auto original = f.recording(QStringLiteral("REC"), 1);
    // The copy points at the same cursor track as the original, which makes the sidecars shared
    // between two movies.
    f.asset(QStringLiteral("COPY.mov"), QStringLiteral("video/quicktime"), QByteArray("movie"), original.cursorSrc);

    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("REC.mov"))));
    // Only the movie goes here. COPY.mov still refers to the track, so removing the json or the
    // image would leave the copy without its cursor.
    QCOMPARE(f.entryNames(), QStringList({"REC.cursor.json", "REC.cursor-0.png", "COPY.mov"}));
    // Closes the first undo step. Without this the two deletions could end up in one step, and the
    // two separate undos below would not hold.
    f.endEvent();
    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("COPY.mov"))));
    QVERIFY(f.entryNames().isEmpty());

    // Both deletions undo in turn, the second one first.
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), QStringList({"REC.cursor.json", "REC.cursor-0.png", "COPY.mov"}));
    QVERIFY(f.undo->undo());
    // REC.mov returns to its place between its sidecars and the copy, so the list is the same as
    // before either deletion.
    QCOMPARE(f.entryNames(), QStringList({"REC.cursor.json", "REC.cursor-0.png", "REC.mov", "COPY.mov"}));
}

// The music track is a use outside the scenes, so the deletion must clear the track and its
// selection without touching what the scenes have loaded.
void TestAssetDeletion::deleteMusicOnlyAsset()
{
    AssetFixture f;
    f.asset(QStringLiteral("M.mp3"), QStringLiteral("audio/mpeg"));
    f.music(QStringLiteral("M.mp3"));
    const MusicTrack track = *f.project().musicTrack();
    f.controller().setSelection(SelectedItem::music());
    // Lets loads started by the setup finish first; otherwise one could arrive later and be
    // counted against the deletion.
    ControllerRig::settle();
    const int loads = f.rig->loadCount();

    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("M.mp3"))));
    QCOMPARE(f.project().musicTrack(), std::nullopt);
    QVERIFY(!f.controller().isMusicTrackSelected());
    QVERIFY(f.entryNames().isEmpty());
    ControllerRig::settle();
    QCOMPARE(f.rig->loadCount(), loads); // no scene showed it

    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Delete Asset"));
    QVERIFY(f.undo->undo());
    // The whole track is compared, not just its filename, so any other setting lost on the way
    // back would show.
    QCOMPARE(f.project().musicTrack(), std::optional<MusicTrack>(track));
    QCOMPARE(f.entryNames(), QStringList({"M.mp3"}));
    QVERIFY(f.undo->redo());
    QCOMPARE(f.project().musicTrack(), std::nullopt);
}

void TestAssetDeletion::deleteBackgroundKeepsElements()
{
    AssetFixture f;
    f.scenes(2);
    f.asset(QStringLiteral("BG.png"), QStringLiteral("image/png"));
    f.background(f.scene(1), QStringLiteral("BG.png"));
    const auto picture = f.scene(1)->backgroundImage();
    // This element shows another name and shares the scene with the background. Its id must be the
    // same after the deletion and after the undo.
    f.show(f.scene(1), QStringLiteral("other.png"));
    const QList<QList<QUuid>> ids = elementIDs(f);

    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("BG.png"))));
    QCOMPARE(f.scene(1)->backgroundImage(), std::nullopt);
    QCOMPARE(elementIDs(f), ids);
    QVERIFY(f.undo->undo());
    QCOMPARE(f.scene(1)->backgroundImage(), picture);
    QCOMPARE(elementIDs(f), ids);
}

// Undo has to insert the removed entry into the current list. Putting back the list as it was
// before the deletion would lose D.png: from A, C, D the expected result is A, B, C, D.
void TestAssetDeletion::undoKeepsEntriesAddedSince()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("C.png"), QStringLiteral("image/png"));
    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("B.png"))));
    // Files imported as assets only register no undo step of their own.
    f.asset(QStringLiteral("D.png"), QStringLiteral("image/png"));
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), QStringList({"A.png", "B.png", "C.png", "D.png"}));
}

void TestAssetDeletion::deleteWithoutDocument()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    const OrganizerItem item = itemNamed(f, QStringLiteral("A.png"));
    // Only the controller loses the document; the fixture still holds it, so the entry list can be
    // read afterwards. The element goes and can be undone, while the entry stays.
    f.controller().setDocument(nullptr);
    QVERIFY(deleteAsset(f.controller(), item));
    QVERIFY(f.scene(0)->elements().isEmpty());
    QCOMPARE(f.entryNames(), QStringList({"A.png"}));
    QVERIFY(f.undo->undo());
    QCOMPARE(f.scene(0)->elements().size(), 1);
}

void TestAssetDeletion::deletingWhatIsGoneKeepsTheUndoName()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    // Taken before the deletion and used again after it, like a row the organizer has not
    // refreshed yet.
    const OrganizerItem item = itemNamed(f, QStringLiteral("A.png"));
    f.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    QVERIFY(deleteAsset(f.controller(), item));
    f.endEvent();
    QVERIFY(renameAsset(f.controller(), QStringLiteral("B.png"), QStringLiteral("Bee")).ok());
    f.endEvent();
    QCOMPARE(f.undo->undoCount(), 2);
    // The organizer's stale row of the asset deleted first: nothing left to delete.
    const int changes = f.document->changeCount();
    // Deleting something already gone counts as success, but it must leave no change and no undo
    // step. A step opened needlessly would also replace the rename's title in the menu.
    QVERIFY(deleteAsset(f.controller(), item));
    f.endEvent();
    QCOMPARE(f.document->changeCount(), changes);
    QCOMPARE(f.undo->undoCount(), 2);
    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Rename Asset"));
    QVERIFY(f.undo->undo());
    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Delete Asset"));
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), QStringList({"A.png", "B.png"}));
}

// The refusal is reported by a false result and has to come before any edit: element, entry and
// undo stack are all as they were.
void TestAssetDeletion::deleteRefusedWhileExporting()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    f.controller().setIsExporting(true);
    QVERIFY(!deleteAsset(f.controller(), itemNamed(f, QStringLiteral("A.png"))));
    QCOMPARE(f.scene(0)->elements().size(), 1);
    QCOMPARE(f.entryNames(), QStringList({"A.png"}));
    QVERIFY(!f.undo->canUndo());
}

void TestAssetDeletion::deletedAssetLeavesSavedPackage()
{
    // Declared before the fixture, so the folder is removed only after the document that saves
    // into it has been destroyed.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Deleting.kinora"));
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"), QByteArray("picture A"));
    f.recording(QStringLiteral("REC"), 1);
    f.show(f.scene(0), QStringLiteral("REC.mov"));
    QVERIFY(f.document->save(package).ok());
    QCOMPARE(packageFiles(package), QStringList({"A.png", "REC.cursor-0.png", "REC.cursor.json", "REC.mov"}));

    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("REC.mov"))));
    // Deleting changes only the document; it is the next save that removes the movie and both
    // sidecars from the package folder.
    QVERIFY(f.document->save(package).ok());
    QCOMPARE(packageFiles(package), QStringList({"A.png"}));
    {
        // Kept in its own scope, so this second document is gone before the first one saves to the
        // same path again.
        auto reopened = ProjectDocument::open(package);
        QVERIFY(reopened.ok());
        QCOMPARE(filenames(organizerItems(*reopened.value())), QStringList({"A.png"}));
        QVERIFY(reopened.value()->project()->scenes().at(0)->elements().isEmpty());
    }

    // Undone after the save, the asset is written again by the next one.
    QVERIFY(f.undo->undo());
    QVERIFY(f.document->save(package).ok());
    QCOMPARE(packageFiles(package), QStringList({"A.png", "REC.cursor-0.png", "REC.cursor.json", "REC.mov"}));
    // The save before this one removed the file from the package, so the document must have kept
    // the bytes itself while the deletion could be undone.
    QCOMPARE(packageFile(package, QStringLiteral("REC.mov")), QByteArray("movie"));
    QCOMPARE(packageFile(package, QStringLiteral("A.png")), QByteArray("picture A"));
    auto reopened = ProjectDocument::open(package);
    QVERIFY(reopened.ok());
    QCOMPARE(filenames(organizerItems(*reopened.value())), QStringList({"REC.mov", "A.png"}));
    QCOMPARE(reopened.value()->project()->scenes().at(0)->elements().size(), 1);
}

// A clean-up acts on the list the user was shown, but checks each asset's use again. An asset is
// deleted only if it was listed and is still unused.
void TestAssetDeletion::cleanUpDeletesWhatWasListed()
{
    AssetFixture f;
    f.scenes(2);
    const auto shared = f.recording(QStringLiteral("SHARED"), 1);
    // This copy is shown in a scene and shares the cursor track of SHARED.mov, so that movie can
    // go but its sidecars cannot.
    f.asset(QStringLiteral("USED-COPY.mov"), QStringLiteral("video/quicktime"), QByteArray("movie"), shared.cursorSrc);
    f.recording(QStringLiteral("IDLE"), 1);
    f.asset(QStringLiteral("idle.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("later.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("music.mp3"), QStringLiteral("audio/mpeg"));
    f.music(QStringLiteral("music.mp3"));
    f.show(f.scene(0), QStringLiteral("USED-COPY.mov"));
    const QUuid later = f.show(f.scene(1), QStringLiteral("later.png"));
    f.show(f.scene(1), QStringLiteral("soon-used.png"));
    f.asset(QStringLiteral("soon-used.png"), QStringLiteral("image/png"));
    // Takes away the element just added for soon-used.png, leaving the asset unused for now; the
    // element showing later.png stays.
    f.scene(1)->updateElements([](QList<SceneElement> &elements) { elements.removeLast(); });

    // What the confirmation lists.
    const QList<OrganizerItem> listed = unusedAssets(f.controller());
    // Newest first. USED-COPY.mov, later.png and music.mp3 are in use and therefore missing, and
    // sidecars are not listed as items.
    QCOMPARE(filenames(listed), QStringList({"soon-used.png", "idle.png", "IDLE.mov", "SHARED.mov"}));

    // Before the user confirms: one listed asset is put in use, another becomes unused.
    f.show(f.scene(0), QStringLiteral("soon-used.png"));
    f.scene(1)->updateElements([&later](QList<SceneElement> &elements) {
        elements.removeIf([&later](const SceneElement &e) { return e.id == later; });
    });
    const QStringList entriesBefore = f.entryNames();
    const int changes = f.document->changeCount();

    QStringList forgotten;
    f.controller().hooks().forgetOrganizerAsset = [&forgotten](const QString &name) { forgotten << name; };
    QStringList deleted = cleanUpUnusedFiles(f.controller(), listed);
    deleted.sort();
    forgotten.sort();
    QCOMPARE(forgotten, deleted);
    // The result names sidecars as well as movies: IDLE brings its two along, SHARED does not.
    // soon-used.png is spared because it is in use again, later.png because it was never listed.
    QCOMPARE(deleted, QStringList({"IDLE.cursor-0.png", "IDLE.cursor.json", "IDLE.mov", "SHARED.mov", "idle.png"}));
    QCOMPARE(f.entryNames(),
             QStringList({"SHARED.cursor.json", "SHARED.cursor-0.png", "USED-COPY.mov", "later.png", "music.mp3",
                          "soon-used.png"}));
    QVERIFY(f.document->changeCount() > changes);
    QCOMPARE(f.project().musicTrack()->assetFilename, QStringLiteral("music.mp3"));

    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Clean Up Unused Files"));
    // A single undo restores five entries, so the whole clean-up is one step however many assets
    // it removes.
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), entriesBefore);
    QVERIFY(f.undo->redo());
    QCOMPARE(f.entryNames(),
             QStringList({"SHARED.cursor.json", "SHARED.cursor-0.png", "USED-COPY.mov", "later.png", "music.mp3",
                          "soon-used.png"}));
}

// By the time of the clean-up both listed assets have dropped out: B.png is already deleted and
// A.png is shown in a scene.
void TestAssetDeletion::cleanUpWithNothingToDelete()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    const QList<OrganizerItem> listed = unusedAssets(f.controller());
    // An earlier edit stays undoable.
    QVERIFY(deleteAsset(f.controller(), itemNamed(f, QStringLiteral("B.png"))));
    f.endEvent();
    QCOMPARE(f.undo->undoCount(), 1);
    f.show(f.scene(0), QStringLiteral("A.png"));
    const int changes = f.document->changeCount();

    QVERIFY(cleanUpUnusedFiles(f.controller(), listed).isEmpty());
    // An empty list means nothing to delete; it is not taken as a request to clean up every unused
    // asset.
    QVERIFY(cleanUpUnusedFiles(f.controller(), {}).isEmpty());
    QCOMPARE(f.entryNames(), QStringList({"A.png"}));
    QCOMPARE(f.document->changeCount(), changes);
    f.endEvent();
    QCOMPARE(f.undo->undoCount(), 1);
    // An empty clean-up must not open a step, or its title would cover the earlier deletion in the
    // menu.
    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Delete Asset"));
}

KINORA_TEST_GUILESS_MAIN(TestAssetDeletion)
#include "tst_asset_deletion.moc"
