// Copying and pasting elements through the system clipboard: what a copy puts there, when a
// held copy is stale, pasting within a project, into another project (the asset files come
// along) and after the asset was deleted (the files come back), and every refusal.
#include "controller/EditFixture.h"
#include "controller/Selection.h"
#include "editing/ElementAnimation.h"
#include "editing/ElementClipboard.h"
#include "library/AssetDeletion.h"
#include "library/AssetQueries.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// The three names share one stem. Nothing else in these tests ties the cursor image to the video:
// neither the element nor the asset record names it, yet a paste has to bring it along.
constexpr auto kVideo = "3F2504E0-4F89-41D3-9A0C-0305E82C3301.mov";
constexpr auto kTrack = "3F2504E0-4F89-41D3-9A0C-0305E82C3301.cursor.json";
constexpr auto kCursorImage = "3F2504E0-4F89-41D3-9A0C-0305E82C3301.cursor-arrow.png";

// The original name equals the file name unless a test overwrites it to tell two records apart.
ProjectDocument::AssetEntry assetEntry(const QString &name, const QString &type)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = name;
    entry.originalName = name;
    entry.mediaType = type;
    return entry;
}

// A recording in `document` (video, cursor track and one cursor image) and a media element
// showing it.
SceneElement addRecording(ProjectDocument &document)
{
    // The cursor track is referenced twice, by the video's asset record and by the element's
    // content. A paste must keep both, and the test of pasting into another project compares them.
    ProjectDocument::AssetEntry video = assetEntry(kVideo, QStringLiteral("video/quicktime"));
    video.cursorSrc = QStringLiteral("plinkwave-asset://") + kTrack;
    (void)document.addAsset(assetEntry(kTrack, QStringLiteral("application/json")), QByteArray("{\"v\":1}"));
    (void)document.addAsset(assetEntry(kCursorImage, QStringLiteral("image/png")), QByteArray("png bytes"));
    (void)document.addAsset(video, QByteArray("movie bytes"));
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1A2B3C4D"));
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://") + kVideo;
    content.cursorSrc = video.cursorSrc;
    e.content = content;
    e.x = 0.1;
    return e;
}

SceneElement textElement(const QString &text)
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-00000001"));
    e.text = text;
    e.x = 300;
    e.y = 200;
    return e;
}

// Sorted, so that two documents compare equal when they list the same files in a different order.
QStringList listed(const ProjectDocument &document)
{
    QStringList names;
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries())
        names << entry.filename;
    names.sort();
    return names;
}

} // namespace

// Each test starts with two 4 s scenes, the first one selected. A copy goes through
// ElementClipboard, which holds the element and marks the system clipboard.
// pasteableClipboardEntry() tells whether a paste is possible, and pasteElement() puts the element
// into the selected scene of the given controller and reports the outcome. The clipboard object is
// tied to no controller, so tests can paste the same copy into several projects.
class ElementClipboardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // The system clipboard behind this object is shared by the whole process, so its content
    // outlives a single test. Tests make their own copy before they paste.
    std::unique_ptr<ElementClipboard> clipboard;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene(int i = 0) { return project().scenes().at(i); }

    // Another project window.
    std::unique_ptr<EditFixture> other()
    {
        // Has its own document, controller and undo stack, with one 5 s scene. The caller owns it,
        // so it closes at the end of the test.
        auto g = std::make_unique<EditFixture>();
        installSceneAnimation(g->controller());
        g->scenes({QStringLiteral("X")}, {5});
        return g;
    }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 4});
        clipboard = std::make_unique<ElementClipboard>(QGuiApplication::clipboard());
    }
    void cleanup()
    {
        clipboard.reset();
        f.reset();
    }

    // The text put on the clipboard is the element's name: the first line that isn't blank,
    // trimmed. Here the line of two spaces is skipped and "Launch day" is taken.
    void copyWritesNameAndNonce()
    {
        const SceneElement text = textElement(QStringLiteral("  \nLaunch day\nsecond line"));
        clipboard->copy(text, f->document.get());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("Launch day"));
        // The bytes are copied out because the QMimeData belongs to the clipboard and may be gone
        // after the next copy. That is also why mimeData() is called again below.
        const QByteArray first = data->data(QString(kElementMimeType));
        QVERIFY(!first.isEmpty());
        QVERIFY(clipboard->currentEntry());
        QCOMPARE(clipboard->currentEntry()->element, text);

        // Each copy has a nonce of its own, and anything copied since makes the entry stale.
        clipboard->copy(text, f->document.get());
        QVERIFY(QGuiApplication::clipboard()->mimeData()->data(QString(kElementMimeType)) != first);
        // Replacing the clipboard's content removes the mark that the held copy is compared with.
        // currentEntry() then gives null while entry() still has the element, and a paste must
        // follow the former.
        QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
        QCOMPARE(clipboard->currentEntry(), nullptr);
        QVERIFY(clipboard->entry()); // still held, only stale
        QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::refused);
        QCOMPARE(scene()->elements().size(), 0);
    }

    void pasteTextTwice()
    {
        SceneElement text = textElement(QStringLiteral("Hello"));
        // The slice group and the authored flag belong to the original alone, so a paste drops
        // them. The times 1 and 2 fit the 4 s target scene and are kept.
        text.sliceGroupID = QUuid::createUuid();
        text.isAuthored = true;
        text.startTime = 1;
        text.endTime = 2;
        scene(0)->setElements({text});
        controller().setSelection(SelectedItem::element(text.id));
        QCOMPARE(copyableSelectedElement(controller()), std::optional(text));
        clipboard->copy(text, f->document.get());
        // The paste goes to the selected scene, not to the one the element was copied from.
        project().setSelectedSceneID(scene(1)->id());
        QVERIFY(pasteableClipboardEntry(controller(), *clipboard));

        // Both elements are still there after two round trips, so each trip ends with its edit
        // applied and the second paste adds to the first.
        f->roundTrip([&] { QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::pasted); },
                     QStringLiteral("Paste Hello"));
        ControllerRig::settle();
        f->roundTrip([&] { QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::pasted); },
                     QStringLiteral("Paste Hello"));
        const QList<SceneElement> pasted = scene(1)->elements();
        QCOMPARE(pasted.size(), 2);
        // Ids and keys must be new for each paste. A second element with the same key or id in the
        // project could not be told from the first.
        QVERIFY(pasted.at(0).id != pasted.at(1).id && pasted.at(0).id != text.id);
        QVERIFY(pasted.at(0).key != pasted.at(1).key && pasted.at(0).key != text.key);
        for (const SceneElement &e : pasted) {
            // A new key keeps the prefix of the element's kind, followed by eight uppercase hex
            // digits.
            QVERIFY(QRegularExpression(QStringLiteral("^pw-text-[0-9A-F]{8}$")).match(e.key).hasMatch());
            QVERIFY(!e.isAuthored);
            QCOMPARE(e.sliceGroupID, std::nullopt);
            QCOMPARE(e.startTime, std::optional<double>(1));
            QCOMPARE(e.endTime, std::optional<double>(2));
            QCOMPARE(e.x, text.x);
            QCOMPARE(e.text, text.text);
        }
        // The latest paste becomes the selection, and the selected scene stays the same.
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(pasted.at(1).id));
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(1)->id()));
    }

    // The target scene is 4 s long. A start of 3.99 or later is cleared, and 3.98 is kept, so an
    // element that would begin at the very end is shown from the scene's start instead.
    void startAtTheSceneEnd_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("5 in a 4 s scene") << 5.0 << true;
        QTest::newRow("3.995") << 3.995 << true;
        QTest::newRow("3.99") << 3.99 << true;
        QTest::newRow("3.98") << 3.98 << false;
    }
    void startAtTheSceneEnd()
    {
        QFETCH(double, start);
        QFETCH(bool, cleared);
        SceneElement text = textElement(QStringLiteral("Late"));
        text.startTime = start;
        // The end lies past the scene in all rows, 4.98 even for a start of 3.98. It is the start
        // that decides, and both times are kept or cleared together.
        text.endTime = start + 1;
        clipboard->copy(text, f->document.get());
        QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::pasted);
        // A pasted element is appended, so it is the last one in the scene.
        const SceneElement pasted = scene()->elements().constLast();
        QCOMPARE(pasted.startTime.has_value(), !cleared);
        QCOMPARE(pasted.endTime.has_value(), !cleared);
    }

    // The number selects the case in the switch of refusals(), so rows and cases must be changed
    // together.
    void refusals_data()
    {
        QTest::addColumn<int>("why");
        QTest::newRow("exporting") << 0;
        QTest::newRow("export result showing") << 1;
        QTest::newRow("extracting media") << 2;
        QTest::newRow("no selected scene") << 3;
        QTest::newRow("the scene has a logo") << 4;
        QTest::newRow("another kind asked for") << 5;
    }
    void refusals()
    {
        QFETCH(int, why);
        SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-00000001"));
        (void)f->document->addAsset(assetEntry(QStringLiteral("logo.png"), QStringLiteral("image/png")),
                                    QByteArray("png"));
        logo.content = ScreenContent{};
        logo.content->src = QStringLiteral("plinkwave-asset://logo.png");
        scene(0)->setElements({logo});
        clipboard->copy(logo, f->document.get());
        // The second scene has no logo, so the paste is possible at this point. What the switch
        // changes next is then the one reason for the refusal.
        project().setSelectedSceneID(scene(1)->id());
        QVERIFY(pasteableClipboardEntry(controller(), *clipboard, SceneElement::Kind::logo));
        // Left empty, it accepts whatever kind is held. Case 5 asks for text while a logo is held.
        std::optional<SceneElement::Kind> kind;
        switch (why) {
        case 0: controller().setIsExporting(true); break;
        case 1: controller().setExportCompleted(true); break;
        case 2: controller().setIsExtractingMedia(true); break;
        case 3: project().setSelectedSceneID(std::nullopt); break;
        // Goes back to the scene that already has a logo, since a scene takes no second one.
        case 4: project().setSelectedSceneID(scene(0)->id()); break;
        case 5: kind = SceneElement::Kind::text; break;
        }
        // The first three cases concern the state of the controller and are checked on the paste
        // alone. From case 3 on, the query must give null as well.
        if (why >= 3)
            QCOMPARE(pasteableClipboardEntry(controller(), *clipboard, kind), nullptr);
        // The whole project state is compared, so a refusal that changed something before giving
        // up would show. It also leaves no undo step and no error message, unlike a paste whose
        // files are missing.
        const QJsonObject before = f->state();
        QCOMPARE(pasteElement(controller(), *clipboard, kind), PasteOutcome::refused);
        ControllerRig::settle();
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(controller().mediaImportError(), std::nullopt);
    }

    // The selection offers no model for copying, and neither does an empty selection. The limit
    // lies in that query: the clipboard itself accepts a model.
    void modelsAreNotOfferedForCopy()
    {
        const SceneElement model = makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-00000001"));
        scene()->setElements({model});
        controller().setSelection(SelectedItem::element(model.id));
        QCOMPARE(copyableSelectedElement(controller()), std::nullopt);
        controller().setSelection({});
        QCOMPARE(copyableSelectedElement(controller()), std::nullopt);
        // A timeline clip's menu copies it directly; it pastes as any element.
        clipboard->copy(model, f->document.get());
        QCOMPARE(pasteElement(controller(), *clipboard, SceneElement::Kind::model3D), PasteOutcome::pasted);
    }

    void mediaWithinTheProject()
    {
        const SceneElement media = addRecording(*f->document);
        scene(0)->setElements({media});
        // Taken before the paste, so that an extra file under a new name would show in the
        // comparison below.
        const QStringList files = listed(*f->document);
        clipboard->copy(media, f->document.get());
        project().setSelectedSceneID(scene(1)->id());
        f->roundTrip([&] { QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::pasted); },
                     QStringLiteral("Paste ") + media.displayName());
        QCOMPARE(scene(1)->elements().at(0).content, media.content); // shares the asset
        QCOMPARE(listed(*f->document), files);                         // nothing copied
    }

    void mediaIntoAnotherProject()
    {
        // The copy is made before the second project exists, so it can't depend on where it will
        // be pasted.
        const SceneElement media = addRecording(*f->document);
        scene(0)->setElements({media});
        clipboard->copy(media, f->document.get());

        std::unique_ptr<EditFixture> g = other();
        QVERIFY(pasteableClipboardEntry(g->controller(), *clipboard));
        g->roundTrip([&] { QCOMPARE(pasteElement(g->controller(), *clipboard), PasteOutcome::pasted); },
                     QStringLiteral("Paste ") + media.displayName());
        const SceneElement pasted = g->project().scenes().at(0)->elements().at(0);
        QCOMPARE(pasted.content, media.content);
        // The bytes came along, and a save of the other project keeps them.
        QCOMPARE(listed(*g->document), listed(*f->document));
        for (const QString &name : {QString(kVideo), QString(kTrack), QString(kCursorImage)}) {
            // The pasted asset shares its storage with the source, so a long recording isn't
            // duplicated in memory.
            QVERIFY(g->document->assets().value(name).sharesStorageWith(f->document->assets().value(name)));
            QVERIFY(g->document->snapshot().assets.contains(name));
        }
        // The asset record has to come with its cursor reference, not just the bytes, or the video
        // would be listed without its track.
        QCOMPARE(library::organizerItem(*g->document, kVideo)->cursorSrc, media.content->cursorSrc);

        // One undo takes the element and the files away again.
        QVERIFY(g->undo.undo());
        // Element and files form one undo step. If the files stayed, the project would keep assets
        // that no element uses; if redo left them out, the element would point to nothing.
        QVERIFY(g->project().scenes().at(0)->elements().isEmpty());
        QVERIFY(listed(*g->document).isEmpty());
        QVERIFY(g->undo.redo());
        QCOMPARE(listed(*g->document), listed(*f->document));

        // The source project closing changes nothing: the copy holds its bytes.
        f->rig.reset();
        // From here on the test uses just the clipboard and a third project.
        f->document.reset();
        std::unique_ptr<EditFixture> h = other();
        QCOMPARE(pasteElement(h->controller(), *clipboard), PasteOutcome::pasted);
        // Reading the content shows that the bytes themselves are still there, which the file list
        // alone would not.
        QVERIFY(h->document->assets().value(kVideo).readAll().value() == QByteArray("movie bytes"));
    }

    // A package that lists the video without its bytes gets the bytes from the paste; the
    // record was the package's own, and the paste's undo leaves it listed.
    void mediaIntoAPackageListingItWithoutBytes()
    {
        const SceneElement media = addRecording(*f->document);
        scene(0)->setElements({media});
        clipboard->copy(media, f->document.get());

        std::unique_ptr<EditFixture> g = other();
        // Appending the entry adds the record without bytes, as the check on assets() confirms.
        // The different original name shows later whose record is listed.
        ProjectDocument::AssetEntry own = assetEntry(kVideo, QStringLiteral("video/quicktime"));
        own.originalName = QStringLiteral("Their own name");
        QVERIFY(g->document->appendAssetEntry(own));
        QVERIFY(!g->document->assets().contains(kVideo));

        QCOMPARE(pasteElement(g->controller(), *clipboard), PasteOutcome::pasted);
        // The video is listed once, under the record that was there before. The track and the
        // image are new.
        QCOMPARE(listed(*g->document), listed(*f->document));
        QVERIFY(g->document->assets().contains(kVideo));
        QCoreApplication::processEvents();

        QVERIFY(g->undo.undo());
        QVERIFY(g->project().scenes().at(0)->elements().isEmpty());
        // Undo removes the two files that the paste added and leaves the video's record, still
        // with the package's own name.
        QCOMPARE(listed(*g->document), QStringList{kVideo});
        QCOMPARE(library::organizerItem(*g->document, kVideo)->originalName, QStringLiteral("Their own name"));
        QVERIFY(g->undo.redo());
        QCOMPARE(listed(*g->document), listed(*f->document));
        // A second undo checks that redo remembers the difference too. If it took the video's
        // record for its own, the list would now be empty.
        QVERIFY(g->undo.undo());
        QCOMPARE(listed(*g->document), QStringList{kVideo});
    }

    void mediaAfterItsAssetWasDeleted()
    {
        const SceneElement media = addRecording(*f->document);
        scene(0)->setElements({media});
        clipboard->copy(media, f->document.get());
        // Deletion works on the organizer's item, so it is looked up while the asset is still
        // listed.
        const std::optional<library::OrganizerItem> item = library::organizerItem(*f->document, kVideo);
        QVERIFY(item);
        QVERIFY(library::deleteAsset(controller(), *item));
        ControllerRig::settle();
        QVERIFY(!listed(*f->document).contains(kVideo));
        // Deleting the asset also removed the element that showed it, so the held copy is the one
        // source left for both element and files.
        QVERIFY(scene(0)->elements().isEmpty());

        QVERIFY(pasteableClipboardEntry(controller(), *clipboard));
        QCOMPARE(pasteElement(controller(), *clipboard), PasteOutcome::pasted);
        QCOMPARE(scene(0)->elements().size(), 1);
        // The files must be in the snapshot again, because a save takes its assets from there.
        for (const QString &name : {QString(kVideo), QString(kTrack), QString(kCursorImage)})
            QVERIFY(f->document->snapshot().assets.contains(name));
    }

    // The copy itself is accepted although the source document has no such file. The lack shows
    // when pasting into a project that doesn't have it either.
    void mediaWhoseFilesWereNeverThere()
    {
        SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-00000002"));
        media.content = ScreenContent{};
        media.content->src = QStringLiteral("plinkwave-asset://gone.png");
        clipboard->copy(media, f->document.get());
        std::unique_ptr<EditFixture> g = other();
        QCOMPARE(pasteableClipboardEntry(g->controller(), *clipboard), nullptr);
        const QJsonObject before = g->state();
        // This outcome differs from a plain refusal: the project is equally unchanged, but the
        // controller gets an error that names the element, so the user learns why nothing
        // appeared.
        QCOMPARE(pasteElement(g->controller(), *clipboard), PasteOutcome::assetsMissing);
        QCOMPARE(g->state(), before);
        QVERIFY(g->controller().mediaImportError());
        QVERIFY(g->controller().mediaImportError()->contains(media.displayName()));
        QVERIFY(listed(*g->document).isEmpty());
    }
};

KINORA_TEST_MAIN(ElementClipboardTest)
#include "tst_element_clipboard.moc"
