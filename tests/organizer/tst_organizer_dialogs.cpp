/*
 * Drives the organizer's delete, rename and clean-up dialogs the way a user does, with keys and
 * button clicks, and checks texts, layout and effect. A test fills an OrganizerRig with assets and
 * favourites, puts a DialogHost over it, and then sets a request on rig.state, such as a pending
 * delete, which makes the matching dialog open. The answer has to clear that request and change
 * only what was confirmed. Assets and their uses are set up before the request. The rig is created
 * before the host, so it outlives the window and the dialogs that work on its state.
 */
#include "OrganizerRig.h"

#include "library/AssetQueries.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerDialogs.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextLayout>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Compares the whole text and returns null when no button matches. Tests that click the result
// directly depend on the label being exactly as written.
QAbstractButton *buttonNamed(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A host window with its dialogs over the rig's state.
struct DialogHost
{
    // The initialiser already uses the window, so that member has to stay declared before the
    // dialogs: members are constructed in the order of their declaration.
    explicit DialogHost(OrganizerRig &rig) : dialogs(new OrganizerDialogs(window, rig.env))
    {
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
    OrganizerDialogs *dialogs;
};

} // namespace

class TestOrganizerDialogs : public QObject
{
    Q_OBJECT

private slots:
    void deleteMessages_data();
    void deleteMessages();
    void deleteConfirmsAndEscapeCancels_data();
    void deleteConfirmsAndEscapeCancels();
    void renameAsset_data();
    void renameAsset();
    void renameFavoriteTouchesOnlyTheFavorites();
    void renamedAssetNamesItsFavorite_data();
    void renamedAssetNamesItsFavorite();
    void renameSaysWhyItRefuses_data();
    void renameSaysWhyItRefuses();
    void renameTitleIsWhole_data();
    void renameTitleIsWhole();
    void cleanUpTexts_data();
    void cleanUpTexts();
    void cleanUpKeepsAFileThatArrivedMeanwhile();
    void cleanUpListsEveryFileItDeletes();
    void cleanUpHoldsALongName();
};

void TestOrganizerDialogs::deleteMessages_data()
{
    // Counts scenes from the first one: 2 means that Scene 1 and Scene 2 both use the asset.
    QTest::addColumn<int>("scenes");
    QTest::addColumn<bool>("music");
    QTest::addColumn<QString>("message");
    // Undo puts a deleted asset back, in its uses: no message says otherwise.
    QTest::newRow("unused") << 0 << false << QString();
    // Music is named on its own only when no scene uses the asset; together with scenes the
    // message ends in "everywhere" instead.
    QTest::newRow("music only") << 0 << true
                                << QStringLiteral("It\u2019s the project\u2019s music track; deleting removes the "
                                                  "music.");
    QTest::newRow("one scene") << 1 << false
                               << QStringLiteral("It\u2019s used in Scene 1; deleting removes it from that scene.");
    QTest::newRow("one scene and music")
        << 1 << true
        << QStringLiteral("It\u2019s used in Scene 1 and as the project\u2019s music track; deleting removes it "
                          "everywhere.");
    QTest::newRow("two scenes") << 2 << false
                                << QStringLiteral("It\u2019s used in Scene 1, Scene 2; deleting removes it from those "
                                                  "scenes.");
    QTest::newRow("two scenes and music")
        << 2 << true
        << QStringLiteral("It\u2019s used in Scene 1, Scene 2 and as the project\u2019s music track; deleting "
                          "removes it everywhere.");
}

// Builds the uses the data row asks for, then requests the delete and reads the dialog that opens.
// The uses come first, so that the message has them to report.
void TestOrganizerDialogs::deleteMessages()
{
    QFETCH(int, scenes);
    QFETCH(bool, music);
    QFETCH(QString, message);
    OrganizerRig rig;
    DialogHost host(rig);
    // The rows use two scenes at most, so the message also has to leave out a scene that does not
    // use the asset.
    rig.assets.scenes(3);
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    // The first scene twice (two elements), the second by its background: each named once.
    if (scenes >= 1) {
        rig.assets.show(rig.assets.scene(0), QStringLiteral("a.png"));
        rig.assets.show(rig.assets.scene(0), QStringLiteral("a.png"));
    }
    if (scenes >= 2)
        rig.assets.background(rig.assets.scene(1), QStringLiteral("a.png"));
    if (music)
        rig.assets.music(QStringLiteral("a.png"));
    // The dialog is looked up right after this call, without a wait: setting the request opens it
    // at once.
    rig.state.setPendingDelete(rig.item(QStringLiteral("a.png")));
    QMessageBox *box = host.dialogs->deleteBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    // The title shows the asset's original name, not its filename; the rig names its assets "Name
    // of " followed by the filename.
    QCOMPARE(box->text(), QStringLiteral("Delete \u201CName of a.png\u201D?"));
    QCOMPARE(box->informativeText(), message);
}

void TestOrganizerDialogs::deleteConfirmsAndEscapeCancels_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Delete") << "Delete" << true;
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("Escape") << "Escape" << false;
    // Return must not delete, so an unthinking key press costs nothing.
    QTest::newRow("Return takes the default") << "Return" << false;
}

void TestOrganizerDialogs::deleteConfirmsAndEscapeCancels()
{
    QFETCH(QString, answer);
    QFETCH(bool, deleted);
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    // Set beforehand to see that it stays as it is, also when the asset it names has been deleted.
    rig.state.setSelection(OrganizerSelection::asset(QStringLiteral("a.png")));
    rig.state.setPendingDelete(rig.item(QStringLiteral("a.png")));
    // A guarded pointer, as the box may be destroyed once it is answered. It then turns null, and
    // the wait below accepts that as closed.
    QPointer<QMessageBox> box = host.dialogs->deleteBox();
    QVERIFY(box);
    QAbstractButton *remove = buttonNamed(box, QStringLiteral("Delete"));
    QVERIFY(remove);
    QCOMPARE(box->buttonRole(remove), QMessageBox::DestructiveRole);
    // Return triggers the default button, so this is the rule behind the "Return" row.
    QVERIFY(box->defaultButton() != remove);
    if (answer == QLatin1String("Escape"))
        QTest::keyClick(box, Qt::Key_Escape);
    else if (answer == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else
        buttonNamed(box, answer)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!box || !box->isVisible(), 60000);
    QVERIFY(!rig.state.pendingDelete());
    // The project holds this one asset, so the list is empty exactly when the delete went through.
    QCOMPARE(rig.assets.entryNames().isEmpty(), deleted);
    // The selection is not the dialog's business.
    QCOMPARE(rig.state.selection(), std::optional(OrganizerSelection::asset(QStringLiteral("a.png"))));
}

void TestOrganizerDialogs::renameAsset_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("name");
    QTest::newRow("Return renames") << "Intro" << true << "Intro";
    // Spaces are cut off by the rename and not while typing: the field's text keeps them, as the
    // check of renameText() shows.
    QTest::newRow("trimmed by the rename") << "  Intro  " << true << "Intro";
    QTest::newRow("cancel changes nothing") << "Intro" << false << "Name of a.png";
}

void TestOrganizerDialogs::renameAsset()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, name);
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    rig.state.requestRename(rig.item(QStringLiteral("a.png")));
    QDialog *dialog = host.dialogs->renameDialog();
    QLineEdit *field = host.dialogs->renameField();
    QVERIFY(dialog && field);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // The field starts with the present name, all of it selected, so that typing replaces it.
    QCOMPARE(field->text(), QStringLiteral("Name of a.png"));
    QCOMPARE(field->selectedText(), QStringLiteral("Name of a.png"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Name"));
    // Being the default button is what lets Return in the field confirm the rename.
    QVERIFY(qobject_cast<QPushButton *>(buttonNamed(dialog, QStringLiteral("Rename")))->isDefault());

    field->selectAll();
    QTest::keyClicks(field, typed);
    // The state follows the field with each key, before anything is confirmed, and holds the text
    // untrimmed.
    QCOMPARE(rig.state.renameText(), typed);
    if (confirm)
        QTest::keyClick(field, Qt::Key_Return);
    else
        buttonNamed(dialog, QStringLiteral("Cancel"))->click();
    // The request ends with either answer; whether the name changed is checked apart from it.
    QVERIFY(!rig.state.pendingRename());
    QCOMPARE(rig.item(QStringLiteral("a.png")).originalName, name);
    // Renaming an asset that has no favourite must not create one.
    QVERIFY(rig.favorites->items().isEmpty());
}

// The opposite direction of renamedAssetNamesItsFavorite: a favourite's new name stays with the
// favourite, and the project's asset keeps its own.
void TestOrganizerDialogs::renameFavoriteTouchesOnlyTheFavorites()
{
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    const FavoriteItem favorite = rig.favorite(QStringLiteral("Shot.png"), QStringLiteral("image/png"), "png");
    // The same call takes an asset or a favourite, and the same dialog serves both.
    rig.state.requestRename(favorite);
    QCOMPARE(host.dialogs->renameField()->text(), QStringLiteral("Shot.png"));
    host.dialogs->renameField()->selectAll();
    QTest::keyClicks(host.dialogs->renameField(), QStringLiteral("Hero"));
    buttonNamed(host.dialogs->renameDialog(), QStringLiteral("Rename"))->click();
    QCOMPARE(rig.favorites->items().first().originalName, QStringLiteral("Hero"));
    QCOMPARE(rig.item(QStringLiteral("a.png")).originalName, QStringLiteral("Name of a.png"));
}

// The favourite of the same content shows the asset's new name; one of other content, a
// rename that changed nothing, or a cancelled one leave the favourites alone.
void TestOrganizerDialogs::renamedAssetNamesItsFavorite_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("favoriteName");
    QTest::newRow("renamed") << "Chord Theme.m4a" << true << "Chord Theme.m4a";
    // Confirming the name the asset already has is no rename: the favourite stays "music" and does
    // not take over "Name of a.m4a".
    QTest::newRow("same name") << "Name of a.m4a" << true << "music";
    QTest::newRow("cancelled") << "Chord Theme.m4a" << false << "music";
}

void TestOrganizerDialogs::renamedAssetNamesItsFavorite()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, favoriteName);
    OrganizerRig rig;
    DialogHost host(rig);
    // The asset and the first favourite share their bytes but not their names, so it can only be
    // the content that links them.
    rig.assets.asset(QStringLiteral("a.m4a"), QStringLiteral("audio/mp4"), QByteArray("the theme"));
    const FavoriteItem same = rig.favorite(QStringLiteral("music"), QStringLiteral("audio/mp4"), "the theme");
    const FavoriteItem other = rig.favorite(QStringLiteral("other"), QStringLiteral("audio/mp4"), "another theme");
    rig.state.requestRename(rig.item(QStringLiteral("a.m4a")));
    host.dialogs->renameField()->selectAll();
    QTest::keyClicks(host.dialogs->renameField(), typed);
    buttonNamed(host.dialogs->renameDialog(), confirm ? QStringLiteral("Rename") : QStringLiteral("Cancel"))->click();
    // Looks items up by id, since the name is the thing that changes. It reads the list anew on
    // each call, as the wait below needs, and an id that is gone gives an empty string, which
    // matches none of the expected names.
    const auto nameOf = [&rig](const QUuid &id) {
        for (const FavoriteItem &item : rig.favorites->items()) {
            if (item.id == id)
                return item.originalName;
        }
        return QString();
    };
    QTRY_COMPARE(nameOf(same.id), favoriteName);
    QCOMPARE(nameOf(other.id), QStringLiteral("other"));
    // Kept in the index too, for the next start.
    FavoritesStore reread(rig.favorites->directory());
    QCOMPARE(reread.items().size(), 2);
    QVERIFY(std::any_of(reread.items().begin(), reread.items().end(),
                        [&](const FavoriteItem &item) { return item.originalName == favoriteName; }));
}

void TestOrganizerDialogs::renameSaysWhyItRefuses_data()
{
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    // One sentence covers both kinds of refusal: a separator anywhere in the name, and a name that
    // is just one or two dots.
    const QString part = QStringLiteral("A name can\u2019t contain \u201C/\u201D or \u201C\\\u201D, or be \u201C.\u201D or "
                                        "\u201C..\u201D.");
    QTest::newRow("empty") << false << "" << "Type a name.";
    // Once trimmed, nothing is left of the spaces, so the reason is the same as for an empty name.
    QTest::newRow("spaces only") << false << "   " << "Type a name.";
    QTest::newRow("slash") << false << "a/b" << part;
    QTest::newRow("parent folder") << false << "../x" << part;
    QTest::newRow("dot dot") << false << ".." << part;
    // Favourites go through the same check of the name as assets.
    QTest::newRow("favourite, empty") << true << "" << "Type a name.";
}

// A refused name keeps the alert open with the reason under the field, changes nothing, and
// the next name typed is taken.
void TestOrganizerDialogs::renameSaysWhyItRefuses()
{
    QFETCH(bool, favorite);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    if (favorite)
        rig.state.requestRename(rig.favorite(QStringLiteral("Shot.png"), QStringLiteral("image/png"), "png"));
    else
        rig.state.requestRename(rig.item(QStringLiteral("a.png")));
    // Guarded because the dialog may be destroyed after the accepted rename at the end. Until then
    // a null pointer here means that a refused name closed it.
    QPointer<QDialog> dialog = host.dialogs->renameDialog();
    QLineEdit *field = host.dialogs->renameField();
    QVERIFY(dialog && field);
    auto *refusal = dialog->findChild<QLabel *>(QStringLiteral("renameRefusal"));
    // The label exists from the start and is only hidden, so the same object can be watched
    // through the whole test.
    QVERIFY(refusal && refusal->isHidden());

    field->selectAll();
    // Clears the name the field starts with. In the "empty" row no key follows, and without this
    // step Return would confirm the old name.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(dialog && dialog->isVisible());
    // The request has to survive the refusal, or the second attempt would have nothing to rename.
    QVERIFY(rig.state.pendingRename());
    QVERIFY(refusal->isVisible());
    QCOMPARE(refusal->text(), reason);
    // Read through the label's own foreground role, which is the palette entry its text is drawn
    // with.
    QCOMPARE(refusal->palette().color(refusal->foregroundRole()), QColor(0xff, 0x3b, 0x30));
    QCOMPARE(rig.item(QStringLiteral("a.png")).originalName, QStringLiteral("Name of a.png"));

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Hero"));
    // The reason goes away with the typing, before Return is pressed, so it does not stand beside
    // a name that has not been judged yet.
    QVERIFY(refusal->isHidden());
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 60000);
    QVERIFY(!rig.state.pendingRename());
    if (favorite)
        QCOMPARE(rig.favorites->items().first().originalName, QStringLiteral("Hero"));
    else
        QCOMPARE(rig.item(QStringLiteral("a.png")).originalName, QStringLiteral("Hero"));
}

// The title is whole: the alert is at least as wide as its bold title needs, up to a limit.
// The window's title bar, where the window manager adds the application's name after a dash,
// is whole beside its buttons too, however long the name.
void TestOrganizerDialogs::renameTitleIsWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("long") << QStringLiteral("a-rather-long-file-name-of-a-screen-recording.png");
    // 296 letters and the four characters of ".png" make 300.
    QTest::newRow("300 characters") << QString(296, QLatin1Char('p')) + QStringLiteral(".png");
}

void TestOrganizerDialogs::renameTitleIsWhole()
{
    QFETCH(QString, name);
    // The display name belongs to the whole process. The guard puts it back also when a check
    // fails, as the QtTest macros then return from the function early.
    const QString displayName = QGuiApplication::applicationDisplayName();
    // Set before the dialog opens, because the width the dialog chooses has to allow for this name
    // in the title bar.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plinkwave Kinora"));
    const auto restore = qScopeGuard([displayName] { QGuiApplication::setApplicationDisplayName(displayName); });
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(name, QStringLiteral("image/png"));
    rig.state.requestRename(rig.item(name));
    QDialog *dialog = host.dialogs->renameDialog();
    QVERIFY(dialog);
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("renameTitle"));
    QVERIFY(title);
    QTRY_VERIFY(title->isVisible());
    QVERIFY(title->text().contains(name));
    // The first name has 49 characters and has to fit on one line. The one with 300 would go
    // beyond the width limit, so for it only the text and the title bar are checked.
    if (name.size() < 100) {
        QVERIFY2(title->width() >= QFontMetrics(title->font()).horizontalAdvance(title->text()),
                 qPrintable(QStringLiteral("%1 px for a title of %2 px").arg(title->width())
                                .arg(QFontMetrics(title->font()).horizontalAdvance(title->text()))));
    }
    // Pixels set aside for the buttons of the title bar, added to the width of its text.
    constexpr int kTitleBarButtons = 120;
    const QString bar = dialog->windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    // The window manager draws the bar in a font of its own; the font of the dialog's title serves
    // as the measure here.
    const int needed = QFontMetrics(title->font()).horizontalAdvance(bar) + kTitleBarButtons;
    QVERIFY2(dialog->width() >= needed,
             qPrintable(QStringLiteral("%1 px for the title bar \u201C%2\u201D of %3 px").arg(dialog->width()).arg(bar).arg(needed)));
}

void TestOrganizerDialogs::cleanUpTexts_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // The amount counts in thousands: 1000 bytes are 1 KB.
    QTest::newRow("one file") << QList<int>{1000} << "Delete 1 unused file?"
                              << QStringLiteral("Images: Name of f0.png\n\n"
                                                "Frees 1 KB. Favorites are kept.");
    // 1000, 1500 and 500 bytes add up to 3 KB. The names come in the reverse of the order in which
    // the files were added.
    QTest::newRow("three files") << QList<int>{1000, 1500, 500} << "Delete 3 unused files?"
                                 << QStringLiteral("Images: Name of f2.png, Name of f1.png, Name of f0.png\n\n"
                                                   "Frees 3 KB. Favorites are kept.");
}

void TestOrganizerDialogs::cleanUpTexts()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QString, title);
    QFETCH(QString, message);
    OrganizerRig rig;
    DialogHost host(rig);
    // The position in the list gives the filename and the value its length in bytes, so the second
    // of 1000, 1500 and 500 becomes f1.png with 1500 bytes.
    for (int i = 0; i < sizes.size(); ++i)
        rig.assets.asset(QStringLiteral("f%1.png").arg(i), QStringLiteral("image/png"), QByteArray(sizes.at(i), 'x'));
    // No scene uses these files, so all of them become candidates; handing the list over opens the
    // dialog.
    rig.state.setCleanupCandidates(library::unusedAssets(rig.assets.controller()));
    QMessageBox *box = host.dialogs->cleanUpBox();
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    QCOMPARE(box->informativeText(), message);
    // Escape drops the request and leaves the files in place, so the count afterwards is that of
    // the data row.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!rig.state.cleanupCandidates());
    QCOMPARE(rig.assets.entryNames().size(), sizes.size());
}

// The files to delete are settled when the dialog opens. Looking for unused files again on
// confirmation would also remove one that the user was never shown.
void TestOrganizerDialogs::cleanUpKeepsAFileThatArrivedMeanwhile()
{
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("old.png"), QStringLiteral("image/png"));
    rig.assets.asset(QStringLiteral("used.png"), QStringLiteral("image/png"));
    rig.assets.show(rig.assets.scene(0), QStringLiteral("used.png"));
    rig.state.setCleanupCandidates(library::unusedAssets(rig.assets.controller()));
    QMessageBox *box = host.dialogs->cleanUpBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Delete 1 unused file?"));
    // Arrives, unused, while the dialog is open.
    rig.assets.asset(QStringLiteral("new.png"), QStringLiteral("image/png"));
    buttonNamed(box, QStringLiteral("Delete"))->click();
    QVERIFY(!rig.state.cleanupCandidates());
    // Of the two files that were there at first only the unused one is gone, and the late one
    // stays although it is unused too.
    QCOMPARE(rig.assets.entryNames(), (QStringList{"used.png", "new.png"}));
}

// Puts one unused file into each group and adds one that is in use, so the list has to show four
// groups and leave out used.png.
void TestOrganizerDialogs::cleanUpListsEveryFileItDeletes()
{
    OrganizerRig rig;
    DialogHost host(rig);
    rig.assets.asset(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
    rig.assets.asset(QStringLiteral("shot.png"), QStringLiteral("image/png"));
    rig.assets.asset(QStringLiteral("used.png"), QStringLiteral("image/png"));
    rig.assets.asset(QStringLiteral("tune.m4a"), QStringLiteral("audio/mp4"));
    rig.assets.asset(QStringLiteral("notes.pdf"), QStringLiteral("application/pdf"));
    rig.assets.show(rig.assets.scene(0), QStringLiteral("used.png"));
    rig.state.setCleanupCandidates(library::unusedAssets(rig.assets.controller()));
    QMessageBox *box = host.dialogs->cleanUpBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Delete 4 unused files?"));
    // A blank line separates the list from the sentence about the space it frees. The part before
    // it holds one line for each group.
    const QStringList listed = box->informativeText().split(QStringLiteral("\n\n")).first().split(u'\n');
    // The groups come in this fixed order, and a type that is neither video, image nor audio goes
    // to "Other Files".
    QCOMPARE(listed, (QStringList{"Videos: Name of clip.mp4", "Images: Name of shot.png", "Audio: Name of tune.m4a",
                                  "Other Files: Name of notes.pdf"}));
    buttonNamed(box, QStringLiteral("Delete"))->click();
    QCOMPARE(rig.assets.entryNames(), QStringList{"used.png"});
}

// A name of 300 characters without a space is shortened in its middle, keeping its start and its
// extension, and the dialog holds every word of its text.
void TestOrganizerDialogs::cleanUpHoldsALongName()
{
    OrganizerRig rig;
    DialogHost host(rig);
    // 7 characters, 285 and 4 make 296, and ".png" brings the filename to 300. The distinct start
    // and end show later which parts were kept.
    const QString stem = QStringLiteral("Launch-") + QString(285, u'x') + QStringLiteral("-end");
    rig.assets.asset(stem + QStringLiteral(".png"), QStringLiteral("image/png"));
    rig.assets.asset(QStringLiteral("short.png"), QStringLiteral("image/png"));
    rig.state.setCleanupCandidates(library::unusedAssets(rig.assets.controller()));
    QMessageBox *box = host.dialogs->cleanUpBox();
    QVERIFY(box);
    const QString listing = box->informativeText().split(QStringLiteral("\n\n")).first();
    QVERIFY2(listing.startsWith(QStringLiteral("Images: ")), qPrintable(listing));
    // What the dialog says, without the places it may wrap at.
    QStringList names = listing.mid(QStringLiteral("Images: ").size()).remove(QChar(0x200B)).split(QStringLiteral(", "));
    // Removing exactly one entry shows that the short name is listed once and in full; what
    // remains has to be the long one.
    QVERIFY2(names.removeAll(QStringLiteral("Name of short.png")) == 1, qPrintable(listing));
    QCOMPARE(names.size(), 1);
    const QString shortened = names.first();
    // The limit covers the whole shortened name, with the ellipsis and the extension counted in.
    QCOMPARE(shortened.size(), kListedNameLength);
    // The start includes the "Name of " the rig puts in front. A single ellipsis means that the
    // name was cut in one place, between the parts that were kept.
    QVERIFY2(shortened.startsWith(QStringLiteral("Name of Launch-xxx")) && shortened.endsWith(QStringLiteral("xxx-end.png"))
                 && shortened.count(QChar(0x2026)) == 1,
             qPrintable(shortened));

    // Laid out as the box's label lays it out, every line lies within the label.
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 60000);
    // This is the object name Qt itself gives to the label of the informative text; QMessageBox
    // has no accessor for it.
    auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(text && text->wordWrap());
    const int width = text->contentsRect().width();
    QTextLayout layout(text->text(), text->font());
    QTextOption option;
    // Breaks lines only where the text allows it. A piece without such a place then sticks out and
    // is found by its width, whereas wrapping anywhere would make every line fit.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // createLine() gives an invalid line once the text is used up, which ends the loop. A line has
    // to be given its width before its natural width can be read.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QVERIFY2(line.naturalTextWidth() <= width,
                 qPrintable(QStringLiteral("a line of %1 px in %2 px: %3")
                                .arg(line.naturalTextWidth())
                                .arg(width)
                                .arg(text->text().mid(line.textStart(), line.textLength()))));
    }
    layout.endLayout();
    // Growing the box to hold a long name is no way out: it also has to fit on the screen it is
    // shown on.
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width(), qPrintable(QStringLiteral("%1 px on a %2 px screen").arg(box->width()).arg(screen.width())));
}

KINORA_TEST_MAIN(TestOrganizerDialogs)
#include "tst_organizer_dialogs.moc"
