/*
 * Checks that renaming an asset changes the shown name held in every copy: the asset entry, the
 * elements and the backgrounds that use the file. Each test builds a fixture, calls renameAsset
 * through its controller and compares the names gathered by namesOf before and after. Besides the
 * names, the document's change count and the undo manager show whether anything happened: a real
 * rename moves both, while a refused or needless one moves neither. The two data functions feed
 * the tests of the same name, row by row.
 */
#include "library/AssetFixture.h"

#include "library/AssetRename.h"

#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

using namespace kinora;
using namespace kinora::library;
using kinora::testing::AssetFixture;


namespace {

// The names the asset "A.png" goes by: its entry, then each element and background showing
// it, in scene order.
QStringList namesOf(AssetFixture &f, const QString &filename = QStringLiteral("A.png"))
{
    QStringList names;
    for (const auto &entry : f.document->assetEntries()) {
        if (entry.filename == filename)
            names << entry.originalName;
    }
    // Entries are matched by file name, but elements and backgrounds refer to the asset by its
    // URL, so the lookup needs both forms.
    const QString url = assetUrl(filename);
    for (const ScenePtr &scene : f.project().scenes()) {
        for (const SceneElement &element : scene->elements()) {
            if (showsAsset(element, url))
                names << element.content->originalName.value_or(QStringLiteral("<none>"));
        }
        if (showsAsset(*scene, url))
            names << scene->backgroundImage()->originalName.value_or(QStringLiteral("<none>"));
    }
    return names;
}

} // namespace

class TestAssetRename : public QObject
{
    Q_OBJECT

private slots:
    void renameUndoRedo();
    void refusedNames_data();
    void refusedNames();
    void nothingToDo_data();
    void nothingToDo();
    void undoRestoresEachCopyAsItWas();
    void withoutUndoManager();
};

void TestAssetRename::renameUndoRedo()
{
    AssetFixture f;
    // Scene 1 stays without the asset, so the rename has to reach past a scene that has nothing to
    // change.
    f.scenes(3);
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("B.png"), QStringLiteral("image/png"));
    const QUuid media = f.show(f.scene(0), QStringLiteral("A.png"));
    f.show(f.scene(0), QStringLiteral("B.png"));
    f.show(f.scene(2), QStringLiteral("A.png"), SceneElement::Kind::logo);
    f.background(f.scene(2), QStringLiteral("A.png"));
    // The music uses the same file but keeps a name of its own. namesOf doesn't collect it, so it
    // gets separate checks below.
    f.music(QStringLiteral("A.png"));
    const QStringList before = namesOf(f);
    // One entry, the media element, the logo and the background of scene 2 make four names.
    QCOMPARE(before.size(), 4);
    const QStringList otherBefore = namesOf(f, QStringLiteral("B.png"));
    const int changes = f.document->changeCount();

    // The blanks, tab and line break around the typed name are trimmed, while the space inside
    // "Hero shot" stays.
    QVERIFY(renameAsset(f.controller(), QStringLiteral("A.png"), QStringLiteral("  Hero shot \t\n")).ok());
    QCOMPARE(namesOf(f), QStringList(4, QStringLiteral("Hero shot")));
    QCOMPARE(namesOf(f, QStringLiteral("B.png")), otherBefore);
    QVERIFY(f.document->changeCount() > changes);
    // The file name, the element's own label and the music's name stay.
    QCOMPARE(f.scene(0)->elements().at(0).id, media);
    QCOMPARE(f.scene(0)->elements().at(0).name, QStringLiteral("el-0"));
    QCOMPARE(f.project().musicTrack()->originalName, QStringLiteral("Music A.png"));
    QCOMPARE(f.project().musicTrack()->assetFilename, QStringLiteral("A.png"));
    QCOMPARE(f.entryNames(), QStringList({"A.png", "B.png"}));

    QVERIFY(f.undo->canUndo());
    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Rename Asset"));
    QVERIFY(f.undo->undo());
    QCOMPARE(namesOf(f), before);
    // Four names changed, yet a single undo empties the stack, which proves the rename was
    // recorded as one step.
    QVERIFY(!f.undo->canUndo());
    QCOMPARE(f.undo->redoMenuTitle(), QStringLiteral("Redo Rename Asset"));
    QVERIFY(f.undo->redo());
    QCOMPARE(namesOf(f), QStringList(4, QStringLiteral("Hero shot")));
    QCOMPARE(f.undo->undoMenuTitle(), QStringLiteral("Undo Rename Asset"));
    QVERIFY(f.undo->undo());
    QCOMPARE(namesOf(f), before);
}

// Trimming comes before the checks, so a name of blanks counts as blank, and " .. " is refused
// just as ".." would be. Anything with a slash or backslash is not a single path component.
void TestAssetRename::refusedNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<AssetNameRefusal>("refusal");
    QTest::newRow("empty") << "" << AssetNameRefusal::blank;
    QTest::newRow("blanks and line breaks") << " \t\r\n " << AssetNameRefusal::blank;
    QTest::newRow("slash") << "clips/hero" << AssetNameRefusal::notOneComponent;
    QTest::newRow("backslash") << "clips\\hero" << AssetNameRefusal::notOneComponent;
    QTest::newRow("parent") << " .. " << AssetNameRefusal::notOneComponent;
    QTest::newRow("dot") << "." << AssetNameRefusal::notOneComponent;
    QTest::newRow("climbing out") << "../../etc/passwd" << AssetNameRefusal::notOneComponent;
}

void TestAssetRename::refusedNames()
{
    QFETCH(QString, typed);
    QFETCH(AssetNameRefusal, refusal);
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    const QStringList before = namesOf(f);
    const int changes = f.document->changeCount();

    const auto renamed = renameAsset(f.controller(), QStringLiteral("A.png"), typed);
    QVERIFY(!renamed.ok());
    QCOMPARE(renamed.error(), refusal);
    QCOMPARE(namesOf(f), before);
    // A refusal must come before the first write. An equal change count shows that the document
    // wasn't even touched and put back.
    QCOMPARE(f.document->changeCount(), changes);
    QVERIFY(!f.undo->canUndo());
}

// These cases count as success, not as refusals: the name is already right, no entry has that file
// name, or the controller has no document.
void TestAssetRename::nothingToDo_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("same name") << "A.png" << "Name of A.png" << true;
    QTest::newRow("same name once trimmed") << "A.png" << " Name of A.png\n" << true;
    QTest::newRow("unknown file name") << "Z.png" << "New" << true;
    QTest::newRow("cursor file of no entry") << "A.cursor.json" << "New" << true;
    QTest::newRow("document gone") << "A.png" << "New" << false;
}

void TestAssetRename::nothingToDo()
{
    QFETCH(QString, filename);
    QFETCH(QString, typed);
    QFETCH(bool, withDocument);
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    const QStringList before = namesOf(f);
    const int changes = f.document->changeCount();
    // Only the controller loses the document. The fixture still owns it, so the names and the
    // change count can be read afterwards.
    if (!withDocument)
        f.controller().setDocument(nullptr);

    QVERIFY(renameAsset(f.controller(), filename, typed).ok());
    QCOMPARE(namesOf(f), before);
    QCOMPARE(f.document->changeCount(), changes);
    QVERIFY(!f.undo->canUndo());
}

void TestAssetRename::undoRestoresEachCopyAsItWas()
{
    AssetFixture f;
    f.scenes(2);
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    f.show(f.scene(1), QStringLiteral("A.png"));
    // The element just shown is the last in its list. Its name is removed altogether, so undo must
    // bring back an absent name and not an empty one.
    f.scene(1)->updateElements([](QList<SceneElement> &elements) { elements.last().content->originalName.reset(); });
    f.background(f.scene(1), QStringLiteral("A.png"));
    f.scene(1)->updateBackgroundImage([](std::optional<SceneBackgroundImage> &picture) {
        picture->originalName = QStringLiteral("older name");
    });
    const QStringList before = namesOf(f);
    // The order is the entry, scene 0's element, then scene 1's element and background. Three
    // different values among the four show that undo restores each copy separately and doesn't
    // write one old name everywhere.
    QCOMPARE(before, QStringList({"Name of A.png", "Name of A.png", "<none>", "older name"}));

    QVERIFY(renameAsset(f.controller(), QStringLiteral("A.png"), QStringLiteral("New")).ok());
    QCOMPARE(namesOf(f), QStringList(4, QStringLiteral("New")));
    QVERIFY(f.undo->undo());
    QCOMPARE(namesOf(f), before);
    QVERIFY(f.undo->redo());
    QCOMPARE(namesOf(f), QStringList(4, QStringLiteral("New")));
}

void TestAssetRename::withoutUndoManager()
{
    AssetFixture f;
    // The fixture's undo manager still exists but is no longer attached, so it can show at the end
    // that no step reached it.
    f.controller().setUndoManager(nullptr);
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    const int changes = f.document->changeCount();
    QVERIFY(renameAsset(f.controller(), QStringLiteral("A.png"), QStringLiteral("New")).ok());
    // One entry and one element give two names.
    QCOMPARE(namesOf(f), QStringList(2, QStringLiteral("New")));
    QVERIFY(f.document->changeCount() > changes);
    QVERIFY(!f.undo->canUndo());
}

KINORA_TEST_GUILESS_MAIN(TestAssetRename)
#include "tst_asset_rename.moc"
