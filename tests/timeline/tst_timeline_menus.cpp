// The timeline's clip menus, add-row menus and add-media popover: which items each holds
// for a clip never cut, pieces of a cut, a 3D model; when the paste entries are enabled by the
// element clipboard and the system clipboard; and what choosing an item does on a real
// controller, each edit one undo step.
#include "controller/EditFixture.h"

#include "editing/ClipSlicing.h"
#include "editing/ElementAnimation.h"
#include "editing/ElementClipboard.h"
#include "editing/SceneLayout.h"
#include "model/ElementHelpers.h"
#include "model/FrameCatalog.h"
#include "timeline/panel/ClipMenus.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include "support/TestMain.h"
#include "support/FileBytes.h"
#include "support/TestPictures.h"

using namespace kinora;
using namespace kinora::timeline;
using namespace kinora::testing;

namespace {

// Makes a clip without adding it to a scene; the tests store it themselves with setElements(). A
// start or end passed as std::nullopt stays unset, so the code that dereferences the times, as
// cutClip() and its sort do, needs a clip made with both.
SceneElement menuClip(SceneElement::Kind kind, const QString &key, std::optional<double> start,
                      std::optional<double> end)
{
    SceneElement e = makeElement(kind, key);
    e.startTime = start;
    e.endTime = end;
    // The text becomes the clip's name in the undo steps that actions() and copyThenPaste()
    // compare, such as "Slice Hello" and "Paste Hello"; another text here breaks those rows.
    if (kind == SceneElement::Kind::text)
        e.text = QStringLiteral("Hello");
    return e;
}

// The menu as one line per item: "—" for a separator, "▸" after a submenu, " (off)" after a
// disabled item.
QStringList menuLines(const QList<MenuEntry> &entries)
{
    // Flattens one level: a submenu gives a single line and its children are not visited. To
    // compare a submenu's content, pass its children, as mediaSubmenus() does with the "Frame"
    // entry.
    QStringList lines;
    for (const MenuEntry &entry : entries) {
        if (entry.type == MenuEntry::Type::separator)
            lines << QStringLiteral("—");
        else if (entry.type == MenuEntry::Type::submenu)
            lines << entry.title + QStringLiteral(" ▸");
        else
            lines << entry.title + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    }
    return lines;
}

// Compares the title with the part of the action's text before the tab, because buildMenu() puts
// the shortcut after one: "Copy\tCtrl+C" is found as "Copy". Gives the first match or null, and
// looks at the given menu's own level alone, so changeFrame() passes the submenu itself to find a
// frame.
QAction *menuAction(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == title)
            return action;
    }
    return nullptr;
}

ProjectDocument::AssetEntry menuAssetEntry(const QString &name, const QString &type)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = name;
    entry.originalName = name;
    entry.mediaType = type;
    return entry;
}

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup() on its own
// fixture and element clipboard. The system clipboard outlives them, which is why init() clears
// it. Most tests build a menu from the scene's current state, compare it as text lines or trigger
// one of its actions, and then read the scene again.
class TimelineMenusTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // Wraps the application's system clipboard, so copy() here and a foreign setText() there meet
    // in the same place; pasteEnabling() relies on that.
    std::unique_ptr<editing::ElementClipboard> clipboard;
    // Lives as long as the test object, not one row, so a file URL put on the clipboard still
    // names an existing file when the menus look at it.
    QTemporaryDir files;

    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    // The first scene whatever is selected. Tests that select the second scene have to reach it
    // through scenes().at(1).
    ScenePtr scene() { return project().scenes().first(); }
    // Gives the list as it is at the call. A copy taken before an edit does not follow the edit,
    // so the tests call this again after one.
    QList<SceneElement> elements() { return scene()->elements(); }
    // Build a new context for each menu: it takes the clipboard's mime data at the moment of the
    // call, and that pointer must not be kept across a change of the clipboard.
    ClipMenuContext context() { return ClipMenuContext{controller(), *clipboard, QGuiApplication::clipboard()->mimeData()}; }
    QList<MenuEntry> menuOf(const SceneElement &e) { return clipMenu(context(), e, scene()); }

    // A 2 s..6 s clip of `kind` in the 8 s scene, cut at the given times (pieces in time order).
    QList<SceneElement> cutClip(SceneElement::Kind kind, const QList<double> &cuts)
    {
        // setElements() replaces whatever the scene held, so the clip is alone and the number of
        // pieces is the number of cuts plus one, which clipMenus() checks.
        const SceneElement e = menuClip(kind, makeObjectKey(kind), 2.0, 6.0);
        scene()->setElements({e});
        // The elements are read again for each cut, since the previous one changed them. With cuts
        // 3 and 5, the clip 2..6 becomes 2..3 and 3..6; the second round then finds 3..6 around 5
        // and leaves 2..3, 3..5 and 5..6.
        for (const double t : cuts) {
            const QList<SceneElement> now = elements();
            // Both comparisons are strict: a time on the edge of a piece lies in no piece, so
            // cutting at 4 twice finds nothing the second time.
            const auto piece = std::find_if(now.begin(), now.end(), [&](const SceneElement &p) {
                return *p.startTime < t && *p.endTime > t;
            });
            // An empty list marks cuts that cannot be made, and the caller's size check turns it
            // into a failure.
            if (piece == now.end())
                return {};
            editing::slice(controller(), piece->id, t);
            ControllerRig::settle();
        }
        QList<SceneElement> pieces = elements();
        // Sorted by start because rows name pieces by their place in time, while the order in the
        // scene's list is not something to count on.
        std::sort(pieces.begin(), pieces.end(),
                  [](const SceneElement &a, const SceneElement &b) { return *a.startTime < *b.startTime; });
        return pieces;
    }

    // A logo showing a PNG asset of `document` (none: of no document).
    SceneElement logoWithAsset(ProjectDocument *document)
    {
        // Without a document no file is stored, yet the logo below still names one. That is how
        // pasteEnabling() gets a logo whose picture is missing.
        if (document)
            (void)document->addAsset(menuAssetEntry(QStringLiteral("logo.png"), QStringLiteral("image/png")),
                                    pngBytes(4, 4));
        // Neither a start nor an end is set, so this logo must not go through the sorts that
        // dereference the start.
        SceneElement logo = menuClip(SceneElement::Kind::logo, QStringLiteral("pw-logo-00000001"), std::nullopt,
                                     std::nullopt);
        logo.content = ScreenContent{};
        logo.content->type = ScreenContent::Kind::image;
        // Has to name the same file as the asset entry above; the name is written twice and
        // nothing ties the two together.
        logo.content->src = QStringLiteral("plinkwave-asset://logo.png");
        return logo;
    }

    // Returns the path, ready for QUrl::fromLocalFile(), of a file inside the temporary directory.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return kinora::testing::writeTestFile(files.filePath(name), bytes);
    }

private slots:
    // The order matters: the installers need the controller, which comes from the fixture. Scene A
    // lasts 8 s and B 3 s, so a global time in A is also its scene time, and B starts at 8 s.
    void init()
    {
        f = std::make_unique<EditFixture>();
        editing::installSceneAnimation(controller());
        editing::installSceneLayout(controller());
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {8, 3});
        project().setFps(60);
        clipboard = std::make_unique<editing::ElementClipboard>(QGuiApplication::clipboard());
        // Clears what an earlier row left on the shared clipboard. Without it the "nothing" row of
        // pasteboardEnabling() and the empty clipboard in popoverInThePanel() would depend on
        // which test ran before.
        QGuiApplication::clipboard()->clear();
    }
    // Releases in the reverse order of init(): copy() is given the fixture's document, so the
    // element clipboard goes while that document still exists.
    void cleanup()
    {
        clipboard.reset();
        f.reset();
    }

    // In each row the clip is cut first, then pieces are re-joined or deleted as rejoinFirst says,
    // and only then does `piece` index the pieces that are left.
    void clipMenus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<double>>("cuts");
        QTest::addColumn<int>("piece");        // which piece's menu, in time order
        QTest::addColumn<int>("rejoinFirst");  // re-join pieces 0 and 1 first (1) or delete piece 1 (2)
        QTest::addColumn<double>("playhead");
        QTest::addColumn<QStringList>("lines");
        const int text = int(SceneElement::Kind::text);
        const int logo = int(SceneElement::Kind::logo);
        const int media = int(SceneElement::Kind::media);
        // Starts with the separator, so it can be appended to any group of slicing items.
        const QStringList textTail{"—", "Copy", "Duplicate", "Delete"};
        // The expected list begins with a separator because a 3D model has no slicing item above
        // it; it has no "Copy" either.
        QTest::newRow("3D object") << int(SceneElement::Kind::model3D) << QList<double>{} << 0 << 0 << 4.0
                                   << QStringList{"—", "Duplicate", "Delete"};
        QTest::newRow("text, playhead inside") << text << QList<double>{} << 0 << 0 << 4.0
                                               << QStringList{"Slice at Playhead"} + textTail;
        QTest::newRow("text, playhead before it") << text << QList<double>{} << 0 << 0 << 1.0
                                                  << QStringList{"Slice at Playhead (off)"} + textTail;
        QTest::newRow("text, playhead after it") << text << QList<double>{} << 0 << 0 << 7.0
                                                 << QStringList{"Slice at Playhead (off)"} + textTail;
        // Inside the clip but 0.05 s from its start at 2 s; the next row is as near to the end at
        // 6 s. Both must be off even though the playhead is over the clip.
        QTest::newRow("text, too near its start") << text << QList<double>{} << 0 << 0 << 2.05
                                                  << QStringList{"Slice at Playhead (off)"} + textTail;
        QTest::newRow("text, too near its end") << text << QList<double>{} << 0 << 0 << 5.95
                                                << QStringList{"Slice at Playhead (off)"} + textTail;
        QTest::newRow("logo") << logo << QList<double>{} << 0 << 0 << 4.0
                              << QStringList{"Slice at Playhead", "—", "Copy", "Replace Image…", "Delete"};
        QTest::newRow("media") << media << QList<double>{} << 0 << 0 << 4.0
                               << QStringList{"Slice at Playhead", "—", "Copy", "Playback Speed ▸", "Frame ▸",
                                              "Replace Media…", "—", "Delete"};
        // The rows using this put the playhead at 7 s, after the last piece, so "Slice at
        // Playhead" is off and what varies is the re-joining.
        const QStringList pieceHead{"Slice at Playhead (off)", "Re-join Slices", "Revert Slicing"};
        // The cut at 4 gives 2..4 and 4..6. Each piece has a touching neighbour on one side, so
        // the first and the second must offer the same items.
        QTest::newRow("two touching pieces, first") << text << QList<double>{4} << 0 << 0 << 7.0
                                                    << pieceHead + textTail;
        QTest::newRow("two touching pieces, second") << text << QList<double>{4} << 1 << 0 << 7.0
                                                     << pieceHead + textTail;
        // Cuts at 3 and 5 give 2..3, 3..5 and 5..6; re-joining the first two leaves 2..5 and 5..6.
        // Still a cut clip, so both remaining pieces keep the re-join and revert items.
        QTest::newRow("three pieces, one re-join, first") << text << QList<double>{3, 5} << 0 << 1 << 7.0
                                                          << pieceHead + textTail;
        QTest::newRow("three pieces, one re-join, last") << text << QList<double>{3, 5} << 1 << 1 << 7.0
                                                         << pieceHead + textTail;
        // Deleting 3..5 leaves 2..3 and 5..6, which no longer touch: there is nothing to re-join,
        // but the slicing can still be reverted.
        QTest::newRow("pieces with a gap") << text << QList<double>{3, 5} << 0 << 2 << 7.0
                                           << QStringList{"Slice at Playhead (off)", "Re-join Slices (off)",
                                                          "Revert Slicing"}
                + textTail;
        // The second piece is 4..6 and the playhead at 5 is inside it, so a piece can be sliced
        // again; the slicing items come before the usual media ones.
        QTest::newRow("media piece") << media << QList<double>{4} << 1 << 0 << 5.0
                                     << QStringList{"Slice at Playhead", "Re-join Slices", "Revert Slicing", "—",
                                                    "Copy", "Playback Speed ▸", "Frame ▸", "Replace Media…", "—",
                                                    "Delete"};
    }
    void clipMenus()
    {
        QFETCH(int, kind);
        QFETCH(QList<double>, cuts);
        QFETCH(int, piece);
        QFETCH(int, rejoinFirst);
        QFETCH(double, playhead);
        QFETCH(QStringList, lines);
        QList<SceneElement> pieces = cutClip(SceneElement::Kind(kind), cuts);
        // Ends the row here when a cut was not made, before the at() calls below could run past
        // the list.
        QCOMPARE(pieces.size(), cuts.size() + 1);
        if (rejoinFirst == 1) {
            editing::rejoinSlices(controller(), pieces.at(0).id, pieces.at(1).id);
        } else if (rejoinFirst == 2) {
            // Takes the middle piece out of the list directly instead of through an editing call,
            // so the row depends on the gap alone and not on how deleting works.
            QList<SceneElement> kept = elements();
            kept.removeIf([&](const SceneElement &e) { return e.id == pieces.at(1).id; });
            scene()->setElements(kept);
        }
        // The pieces taken before are out of date after either change, so they are read and sorted
        // again. Both changes turn three pieces into two.
        if (rejoinFirst) {
            pieces = elements();
            std::sort(pieces.begin(), pieces.end(),
                      [](const SceneElement &a, const SceneElement &b) { return *a.startTime < *b.startTime; });
            QCOMPARE(pieces.size(), 2);
        }
        // Set last, because the menu reads the playhead while it is being built.
        project().setGlobalTime(playhead);
        QCOMPARE(menuLines(menuOf(pieces.at(piece))), lines);
    }

    // The playhead counts from the selected scene's start; without a selected scene it is 0.
    void playheadIsTheSceneTime()
    {
        // 9.5 s lies in scene B, which starts after the 8 s of A: 9.5 - 8 = 1.5.
        project().setGlobalTime(9.5);
        project().setSelectedSceneID(project().scenes().at(1)->id());
        QCOMPARE(playheadSceneTime(project()), 1.5);
        project().setSelectedSceneID(std::nullopt);
        QCOMPARE(playheadSceneTime(project()), 0.0);
    }

    // An empty symbol or shortcut means that the entry has none.
    void shortcutsAndSymbols_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("shortcut");
        const int text = int(SceneElement::Kind::text);
        const int media = int(SceneElement::Kind::media);
        QTest::newRow("slice") << text << "Slice at Playhead" << "scissors" << "Ctrl+B";
        QTest::newRow("copy") << text << "Copy" << "doc.on.doc" << "Ctrl+C";
        QTest::newRow("duplicate") << text << "Duplicate" << "plus.square.on.square" << "Ctrl+D";
        QTest::newRow("delete") << text << "Delete" << "trash" << "Del";
        QTest::newRow("replace image") << int(SceneElement::Kind::logo) << "Replace Image…"
                                       << "arrow.triangle.2.circlepath" << "";
        QTest::newRow("frame") << media << "Frame" << "rectangle.inset.filled" << "";
        // Takes the title from the catalogue, so the row holds when frames are added. It also
        // needs findMenuEntry() to look into submenus, because a frame is listed under "Frame".
        QTest::newRow("frame entry") << media << FrameCatalog::entries().last().displayName << "" << "";
    }
    void shortcutsAndSymbols()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, shortcut);
        scene()->setElements({menuClip(SceneElement::Kind(kind), QStringLiteral("pw-x-1"), 2.0, 6.0)});
        // Inside the clip 2..6, so that "Slice at Playhead" is enabled when its row compares the
        // QAction with the entry.
        project().setGlobalTime(4);
        const QList<MenuEntry> entries = menuOf(elements().first());
        // Points into `entries`, which therefore has to stay alive and unchanged to the end of the
        // test.
        const MenuEntry *entry = findMenuEntry(entries, title);
        QVERIFY(entry);
        QCOMPARE(entry->symbol, symbol);
        QCOMPARE(entry->shortcut, shortcut);
        // Among the titles in the table, "Delete" alone is expected to be marked destructive.
        QCOMPARE(entry->destructive, title == QLatin1String("Delete"));

        // The QMenu shows the shortcut after the title and the same enabling.
        std::unique_ptr<QMenu> menu(buildMenu(entries, nullptr));
        // Skips the two rows that have no plain action at the top level: "Frame" is a submenu, and
        // a single frame sits inside it, where menuAction() does not look.
        if (entry->type == MenuEntry::Type::action && menuAction(menu.get(), title)) {
            QAction *action = menuAction(menu.get(), title);
            // "Copy" with "Ctrl+C" becomes "Copy\tCtrl+C"; without a shortcut there must be no
            // trailing tab.
            QCOMPARE(action->text(), shortcut.isEmpty() ? title : title + QLatin1Char('\t') + shortcut);
            QCOMPARE(action->isEnabled(), entry->enabled);
            QCOMPARE(action->icon().isNull(), symbol.isEmpty());
        }
    }

    // The frame submenu lists the catalogue in order; a video clip gets the speed menu.
    void mediaSubmenus()
    {
        SceneElement media = menuClip(SceneElement::Kind::media, QStringLiteral("pw-media-1"), 0.0, 8.0);
        media.content = ScreenContent{};
        media.content->type = ScreenContent::Kind::video;
        // 480 frames at an extractFps of 60 make 8 s, the same length as the clip and its scene.
        media.content->frameCount = 480;
        media.content->extractFps = 60;
        scene()->setElements({media});
        const QList<MenuEntry> entries = menuOf(media);
        const MenuEntry *frame = findMenuEntry(entries, QStringLiteral("Frame"));
        QVERIFY(frame);
        QStringList titles;
        for (const FrameCatalog::Entry &e : FrameCatalog::entries())
            titles << e.displayName;
        // Also proves that each frame can be chosen, as a disabled one would carry " (off)" and
        // differ from its title.
        QCOMPARE(menuLines(frame->children), titles);
        std::unique_ptr<QMenu> menu(buildMenu(entries, nullptr));
        QStringList submenus;
        // QAction::menu() is null for a plain action, which leaves just the submenus, in menu
        // order.
        for (QAction *action : menu->actions()) {
            if (action->menu())
                submenus << action->menu()->title();
        }
        QCOMPARE(submenus, (QStringList{"Playback Speed", "Frame"}));
        QCOMPARE(menuAction(menu.get(), QStringLiteral("Delete"))->isEnabled(), true);
    }

    // `setup` picks the path through pasteEnabling(); the cases are listed below.
    void pasteEnabling_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("pasteLogo");
        // 0: a logo copied here, the scene without one; 1: copied from another document that
        // holds its file; 2: from another document that lost its file; 3: something else was
        // copied since; 4: the scene already has a logo.
        QTest::newRow("copied here") << 0 << true;
        QTest::newRow("another document with its file") << 1 << true;
        QTest::newRow("another document without its file") << 2 << false;
        QTest::newRow("another copy since") << 3 << false;
        QTest::newRow("the scene has a logo") << 4 << false;
    }
    void pasteEnabling()
    {
        QFETCH(int, setup);
        QFETCH(bool, pasteLogo);
        if (setup == 1 || setup == 2) {
            // The other document is gone at the end of this block, before the menu is built. Row 1
            // therefore also asks that a copied logo can be pasted after its source document was
            // closed.
            EditFixture other;
            // For setup 2 the logo is made without a document but copied as coming from one, so
            // that document is asked for a file it does not hold.
            const SceneElement logo = logoWithAsset(setup == 1 ? other.document.get() : nullptr);
            clipboard->copy(logo, other.document.get());
        } else {
            const SceneElement logo = logoWithAsset(f->document.get());
            clipboard->copy(logo, f->document.get());
            // The copy stays valid; what turns the entry off is the logo already in the scene.
            if (setup == 4)
                scene()->setElements({logo});
        }
        // Has to come after copy(): new content on the system clipboard makes the element copied
        // earlier stale.
        if (setup == 3)
            QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
        const QList<MenuEntry> entries = logoAddMenu(context());
        // The element paste is the first entry of the menu, and the system clipboard's own entry
        // the last, which pasteboardEnabling() reads.
        QCOMPARE(menuLines(entries).first(), pasteLogo ? QStringLiteral("Paste Logo") : QStringLiteral("Paste Logo (off)"));
        QCOMPARE(entries.first().symbol, QStringLiteral("doc.on.clipboard"));
        // A logo is no text or media: those entries stay off.
        QCOMPARE(menuLines(textAddMenu(context())), QStringList{"Paste Text (off)"});
        QCOMPARE(menuLines(mediaAddMenu(context())).first(), QStringLiteral("Paste Media (off)"));
    }

    // The GIF row separates the two menus: media takes it, a logo does not. An empty file name
    // leaves the clipboard as init() cleared it.
    void pasteboardEnabling_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("media");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("a movie") << "Take.mov" << false << true;
        QTest::newRow("a JPEG picture") << "Shot.jpg" << true << true;
        QTest::newRow("a GIF picture") << "Anim.gif" << false << true;
        QTest::newRow("a text file") << "notes.txt" << false << false;
    }
    void pasteboardEnabling()
    {
        QFETCH(QString, file);
        QFETCH(bool, logo);
        QFETCH(bool, media);
        if (!file.isEmpty()) {
            // These bytes are for notes.txt; the other names get content that fits their
            // extension, so that name and content agree whichever of them is looked at.
            QByteArray bytes = "plain words\n";
            if (file.endsWith(QLatin1String(".jpg")))
                bytes = encodedPicture(8, 8, "jpg");
            else if (file.endsWith(QLatin1String(".gif")))
                bytes = animatedGif();
            else if (file.endsWith(QLatin1String(".mov")))
                bytes = QByteArray::fromHex("0000001466747970717420200000000071742020"); // an ftyp box
            // Allocated with new and never deleted here because QClipboard::setMimeData() takes
            // ownership.
            auto *data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(writeFile(file, bytes))});
            QGuiApplication::clipboard()->setMimeData(data);
        }
        const QString on = QStringLiteral("Paste from Clipboard");
        const QString off = on + QStringLiteral(" (off)");
        QCOMPARE(menuLines(logoAddMenu(context())).last(), logo ? on : off);
        QCOMPARE(menuLines(mediaAddMenu(context())).last(), media ? on : off);
        // The popover's paste option must be enabled exactly when the media menu's is; no window
        // actions are needed to judge that, hence the empty braces.
        const QList<PopoverOption> options = addMediaOptions(context(), {});
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.last().title, on);
        QCOMPARE(options.last().enabled, media);
    }

    void popoverOptions()
    {
        int recordings = 0;
        int chosen = 0;
        // The two callbacks are told apart by position alone: recording first, choosing a file
        // second. The counters below would show them swapped.
        const QList<PopoverOption> options = addMediaOptions(context(), {[&] { ++recordings; }, [&] { ++chosen; }});
        QStringList lines;
        // Joins symbol, title and subtitle into one line per option, so a single comparison covers
        // their texts and their order.
        for (const PopoverOption &o : options)
            lines << o.symbol + QLatin1Char('|') + o.title + QLatin1Char('|') + o.subtitle;
        QCOMPARE(lines, (QStringList{"record.circle|New Screen Recording…|Capture a window or a whole display",
                                     "folder|Choose File…|Import a video or image from your computer",
                                     "doc.on.clipboard|Paste from Clipboard|Add the image or file on your clipboard"}));
        // The third option is left out because it depends on the clipboard, which
        // pasteboardEnabling() covers.
        QVERIFY(options.at(0).enabled && options.at(1).enabled);
        options.at(0).action();
        options.at(1).action();
        QCOMPARE(recordings, 1);
        QCOMPARE(chosen, 1);
        // Without the window's actions the options do nothing rather than fail.
        addMediaOptions(context(), {}).at(0).action();
    }

    // Choosing items of built menus on the controller: each one undo step, undone and redone.
    void actions_data()
    {
        // `undoName` is the name of the one undo step. Slicing, duplicating and deleting name the
        // clip; re-joining and reverting do not.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("undoName");
        QTest::newRow("slice") << "Slice at Playhead" << "Slice Hello";
        QTest::newRow("re-join") << "Re-join Slices" << "Re-join Slices";
        QTest::newRow("revert") << "Revert Slicing" << "Revert Slicing";
        QTest::newRow("duplicate") << "Duplicate" << "Duplicate Hello";
        QTest::newRow("delete") << "Delete" << "Delete Hello";
    }
    void actions()
    {
        QFETCH(QString, item);
        QFETCH(QString, undoName);
        // True for "Re-join Slices" and "Revert Slicing", which a menu offers just for a piece of
        // a cut clip. A new row for an uncut clip has to be excluded here too.
        const bool cut = item != QLatin1String("Slice at Playhead") && item != QLatin1String("Duplicate")
                         && item != QLatin1String("Delete");
        const QList<SceneElement> pieces = cutClip(SceneElement::Kind::text, cut ? QList<double>{4} : QList<double>{});
        // 3 s lies inside the whole clip 2..6 and also inside the first piece 2..4, so the slice
        // item is enabled where it is wanted.
        project().setGlobalTime(3);
        const int before = elements().size();
        std::unique_ptr<QMenu> menu(buildMenu(menuOf(pieces.first()), nullptr));
        QAction *action = menuAction(menu.get(), item);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        f->roundTrip([&] { action->trigger(); }, undoName);
        // Slicing and duplicating turn 1 element into 2, deleting turns 1 into 0, and re-joining
        // or reverting turns 2 pieces into 1. The count is read after the round trip, so the edit
        // has to be in place again by then.
        const int expected = item == QLatin1String("Slice at Playhead") || item == QLatin1String("Duplicate")
            ? before + 1
            : before - 1;
        QCOMPARE(elements().size(), expected);
    }

    void copyThenPaste()
    {
        scene()->setElements({menuClip(SceneElement::Kind::text, QStringLiteral("pw-text-1"), 2.0, 6.0)});
        std::unique_ptr<QMenu> menu(buildMenu(menuOf(elements().first()), nullptr));
        menuAction(menu.get(), QStringLiteral("Copy"))->trigger();
        // Copying changes no project data and so leaves no undo step.
        QCOMPARE(f->undo.undoCount(), 0);
        // Another program can paste the clip's name: copying also puts it on the system clipboard
        // as plain text.
        QCOMPARE(QGuiApplication::clipboard()->text(), elements().first().displayName());

        // Selects the scene without the text, to show that the paste goes to the selected scene
        // and not to the one copied from.
        project().setSelectedSceneID(project().scenes().at(1)->id());
        // Uses a context made after the copy; an earlier one would still hold the old clipboard
        // content.
        std::unique_ptr<QMenu> add(buildMenu(textAddMenu(context()), nullptr));
        QAction *paste = menuAction(add.get(), QStringLiteral("Paste Text"));
        QVERIFY(paste->isEnabled());
        f->roundTrip([&] { paste->trigger(); }, QStringLiteral("Paste Hello"));
        QCOMPARE(project().scenes().at(1)->elements().size(), 1);
    }

    void changeFrame()
    {
        SceneElement media = menuClip(SceneElement::Kind::media, QStringLiteral("pw-media-1"), 0.0, 8.0);
        ScreenContent content;
        content.width = 1920;
        content.height = 1080;
        media.content = content;
        // Starts from "flat" and then picks the last catalogue entry, so that choosing it is a
        // real change and gives an undo step.
        media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
        scene()->setElements({media});
        const FrameCatalog::Entry device = FrameCatalog::entries().last();
        std::unique_ptr<QMenu> menu(buildMenu(menuOf(media), nullptr));
        QMenu *frames = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->menu()->title() == QLatin1String("Frame"))
                frames = action->menu();
        }
        QVERIFY(frames);
        QAction *choice = menuAction(frames, device.displayName);
        QVERIFY(choice);
        f->roundTrip([&] { choice->trigger(); }, QStringLiteral("Change Frame"));
        // The frame stores the catalogue's id, not the title shown in the menu.
        QCOMPARE(elements().first().frame->catalogID, device.id);
    }

    // Replace items go to the window's panels through the controller's hooks.
    void replaceItemsUseTheHooks()
    {
        // Empty until the hook runs, so a hook that was never called fails the comparison instead
        // of matching some default id.
        std::optional<QUuid> replacedImage;
        std::optional<QUuid> replacedMedia;
        // The lambdas write to locals of this test, so the hooks must not be called after it
        // returns; cleanup() then resets the fixture that holds the controller.
        controller().hooks().replaceImage = [&](const SceneElement &e) { replacedImage = e.id; };
        controller().hooks().presentAddMediaPanel = [&](const SceneElement &e) { replacedMedia = e.id; };
        const SceneElement logo = menuClip(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"), 0.0, 8.0);
        const SceneElement media = menuClip(SceneElement::Kind::media, QStringLiteral("pw-media-1"), 0.0, 8.0);
        scene()->setElements({logo, media});
        std::unique_ptr<QMenu> logoMenu(buildMenu(menuOf(logo), nullptr));
        menuAction(logoMenu.get(), QStringLiteral("Replace Image…"))->trigger();
        std::unique_ptr<QMenu> mediaMenu(buildMenu(menuOf(media), nullptr));
        menuAction(mediaMenu.get(), QStringLiteral("Replace Media…"))->trigger();
        QCOMPARE(replacedImage, std::optional(logo.id));
        QCOMPARE(replacedMedia, std::optional(media.id));
    }

    // In the panel: a right click on a chip opens its menu, one on an add row the row's menu,
    // and the media row's popover lists the three options; choosing one closes the popover
    // before its action runs.
    void panelOpensTheMenus_data()
    {
        // `actions` are the raw QAction texts, so shortcuts follow a tab and a separator is an
        // empty string. Enabling is not compared: "Paste Text" is listed even with an empty
        // clipboard.
        QTest::addColumn<int>("target"); // 0: a text chip, 1: the "Text" add row, 2: the "Media" row
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("text chip") << 0 << QStringList{"Slice at Playhead\tCtrl+B", "", "Copy\tCtrl+C",
                                                       "Duplicate\tCtrl+D", "Delete\tDel"};
        QTest::newRow("text add row") << 1 << QStringList{"Paste Text"};
        QTest::newRow("media add row") << 2 << QStringList{"Paste Media", "Paste from Clipboard"};
    }
    void panelOpensTheMenus()
    {
        QFETCH(int, target);
        QFETCH(QStringList, actions);
        const SceneElement text = menuClip(SceneElement::Kind::text, QStringLiteral("pw-text-1"), 2.0, 6.0);
        scene()->setElements({text});
        project().setGlobalTime(4);
        TimelineView view(controller(), [] {});
        view.resize(1016, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TimelineLanes *lanes = view.lanes();
        // The media row has a row type of its own, addPopover, because a click on it opens the
        // popover; asking for addRow would not name it.
        const QRectF where = target == 0 ? lanes->chipRect(text.id)
            : target == 1                ? lanes->rowRect(LaneRow::Type::addRow, LaneKind::text)
                                         : lanes->rowRect(LaneRow::Type::addPopover, LaneKind::media);
        QVERIFY(where.isValid());
        const QPoint at = where.center().toPoint();
        // Carries the point twice, in the lanes' coordinates to find what was hit and in screen
        // coordinates for placing a menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, lanes->mapToGlobal(at));
        QApplication::sendEvent(lanes, &event);
        // Polled, so the test does not depend on the menu being open by the time sendEvent()
        // returns.
        QTRY_VERIFY(view.openMenu() && view.openMenu()->isVisible());
        QStringList shown;
        for (QAction *action : view.openMenu()->actions())
            shown << action->text();
        QCOMPARE(shown, actions);
        // Closed while the view still exists; the wait that follows checks that the panel lets go
        // of the closed menu.
        view.openMenu()->close();
        QTRY_VERIFY(!view.openMenu());
    }

    void popoverInThePanel()
    {
        TimelineView view(controller(), [] {});
        int chosen = 0;
        bool popoverGoneFirst = false;
        // The recording callback is left empty, as this test chooses the file option. The lambda
        // notes the popover's state at the moment it runs, since afterwards it would be too late
        // to tell the order.
        view.setAddMediaServices({{}, [&] {
                                     ++chosen;
                                     popoverGoneFirst = !view.mediaPopover() || !view.mediaPopover()->isVisible();
                                 }});
        view.resize(1016, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRectF media = view.lanes()->rowRect(LaneRow::Type::addPopover, LaneKind::media);
        QTest::mouseClick(view.lanes(), Qt::LeftButton, Qt::NoModifier, media.center().toPoint());
        QTRY_VERIFY(view.mediaPopover() && view.mediaPopover()->isVisible());
        const QList<PopoverOptionRow *> rows = view.mediaPopover()->optionRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1)->text(), QStringLiteral("Choose File…"));
        QCOMPARE(rows.at(1)->subtitle(), QStringLiteral("Import a video or image from your computer"));
        QVERIFY(!rows.at(2)->isEnabled()); // the clipboard is empty
        // A subtitle wider than its row wraps to a taller row instead of being cut off.
        PopoverOptionRow shortRow(QStringLiteral("folder"), QStringLiteral("Choose File…"), QStringLiteral("A file"), {});
        // Both rows stand alone and are never shown; their size hints are enough. They differ in
        // the subtitle alone, so an equal width with a greater height means that it wrapped.
        PopoverOptionRow longRow(QStringLiteral("folder"), QStringLiteral("Choose File…"),
                                 QStringLiteral("Import a video or image from your computer, or from a shared folder"),
                                 {});
        QCOMPARE(longRow.sizeHint().width(), shortRow.sizeHint().width());
        QVERIFY(longRow.sizeHint().height() > shortRow.sizeHint().height());
        rows.at(1)->click();
        // Waited for, because the action may run on a later turn of the event loop than the click.
        QTRY_COMPARE(chosen, 1);
        QVERIFY(popoverGoneFirst);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file instead
// of a header.
KINORA_TEST_MAIN(TimelineMenusTest)
#include "tst_timeline_menus.moc"
