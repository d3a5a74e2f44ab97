// The organizer: the bucket sidebar, the floating card, the items' menus, dialogs and scrubbing, the catalogue.
#include "WindowCommandRig.h"

namespace window_commands {

namespace {

Step openCard(library::OrganizerBucket bucket)
{
    return [bucket](WindowRig &r) {
        r.window->organizerCard().setBucket(bucket);
        QTRY_VERIFY(r.window->organizerHost()->card() && r.window->organizerHost()->card()->isVisible());
    };
}

void cardClosed(WindowRig &r)
{
    QVERIFY(!r.window->organizerCard().bucket());
    QVERIFY(!r.window->organizerSidebar()->selection());
    QVERIFY(!r.window->organizerHost()->card());
    QTRY_VERIFY(!r.window->findChild<organizer::FloatingOrganizerCard *>());
}

} // namespace

// ---- The organizer's item menus, dialogs and scrubbing
// "Cover.png", a picture no scene uses, listed in the Images card.
void organizerPictureListed(WindowRig &rig)
{
    storePicture(rig, QStringLiteral("Cover.png"), pngBytes(64, 36, QColor(200, 120, 40)));
    openCard(library::OrganizerBucket::images)(rig);
}

organizer::OrganizerEntry *organizerEntryOf(WindowRig &rig, const QString &filename)
{
    organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
    if (!card)
        return nullptr;
    for (int i = 0; i < card->list()->entryCount(); ++i) {
        QWidget *widget = card->list()->widgetAt(i);
        if (auto *row = qobject_cast<organizer::OrganizerItemRow *>(widget); row && row->item().filename == filename)
            return row;
        if (auto *tile = qobject_cast<organizer::OrganizerMediaTile *>(widget); tile && tile->item().filename == filename)
            return tile;
    }
    return nullptr;
}

namespace {

bool coverListed(WindowRig &rig)
{
    return library::organizerItem(*rig.window->session().document(), QStringLiteral("Cover.png")).has_value();
}

// The confirmation the organizer shows, answered with `button`.
void answerOrganizerBox(WindowRig &rig, const char *objectName, const QString &title, const QString &button)
{
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = rig.window->findChild<QMessageBox *>(QLatin1String(objectName))) && box->isVisible());
    QCOMPARE(box->text(), title);
    QAbstractButton *chosen = nullptr;
    for (QAbstractButton *candidate : box->buttons()) {
        if (candidate->text() == button)
            chosen = candidate;
    }
    QVERIFY2(chosen, qPrintable(button));
    chosen->click();
}

// A video tile of the Videos card under the pointer for longer than the hover delay.
void organizerVideoListed(WindowRig &rig)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Clip.mov");
    entry.originalName = QStringLiteral("Clip.mov");
    entry.mediaType = QStringLiteral("video/quicktime");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(QByteArray("not a movie"))))
        qFatal("cannot store a clip");
    openCard(library::OrganizerBucket::videos)(rig);
}

} // namespace

void organizerCommandRows(std::vector<CommandRow> &rows)
{
    const std::vector<CommandRow> fixed{
        // ---- The organizer: the bucket sidebar and the floating card
        {"Organizer Videos", QStringLiteral("organizer:Videos"), {}, cardShows(library::OrganizerBucket::videos), noStep},
        {"Organizer Screen Recordings", QStringLiteral("organizer:Screen Recordings"), {},
         cardShows(library::OrganizerBucket::screenRecordings), noStep},
        {"Organizer Images", QStringLiteral("organizer:Images"), {}, cardShows(library::OrganizerBucket::images), noStep},
        {"Organizer Audio", QStringLiteral("organizer:Audio"), {}, cardShows(library::OrganizerBucket::audio), noStep},
        {"Organizer Favorites", QStringLiteral("organizer:Favorites"), {},
         cardShows(library::OrganizerBucket::favorites), noStep},
        {"Organizer Music", QStringLiteral("organizer:Music"), {}, cardShows(library::OrganizerBucket::music), noStep},
        // Another part presents a bucket while one is shown: the same card switches, its row follows.
        {"Strip presents Music over Images", QStringLiteral("organizer:Images"), {},
         [](WindowRig &r) {
             r.window->organizerCard().openMusicBucket();
             cardShows(library::OrganizerBucket::music)(r);
         },
         noStep},
        {"Organizer New Screen Recording", QStringLiteral("organizer:New Screen Recording"), {},
         [](WindowRig &r) { requested(r, "newScreenRecording"); }, noStep},
        {"Organizer Import Media", QStringLiteral("organizer:Import Media\u2026"),
         [](WindowRig &r) { answerNextDialog(r, QString()); },
         [](WindowRig &r) { QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, noStep},
        {"Card Close", QStringLiteral("card:Close"), openCard(library::OrganizerBucket::images), cardClosed, noStep},
        // Escape closes an open card before it clears the selection.
        {"Escape closes the card", QStringLiteral("key:Esc"),
         [](WindowRig &r) {
             openCard(library::OrganizerBucket::audio)(r);
             selectTitle(r);
         },
         [](WindowRig &r) {
             cardClosed(r);
             QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(r.title.id));
         },
         noStep},
        {"Card New Screen Recording", QStringLiteral("card:New Screen Recording"),
         openCard(library::OrganizerBucket::screenRecordings), [](WindowRig &r) { requested(r, "newScreenRecording"); },
         noStep},
        {"Card Import Media", QStringLiteral("card:Import Media\u2026"),
         [](WindowRig &r) {
             openCard(library::OrganizerBucket::videos)(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) { QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, noStep},
        // ---- The organizer's item menus, dialogs and scrubbing
        {"Organizer item Delete", QStringLiteral("itemMenu:Delete\u2026"), organizerPictureListed,
         [](WindowRig &r) {
             QVERIFY(coverListed(r));
             answerOrganizerBox(r, "organizerDeleteConfirmation", QStringLiteral("Delete \u201CCover.png\u201D?"),
                                QStringLiteral("Delete"));
             QVERIFY(!coverListed(r));
         },
         QStringLiteral("Undo Delete Asset")},
        {"Organizer item Rename", QStringLiteral("itemMenu:Rename\u2026"), organizerPictureListed,
         [](WindowRig &r) {
             QDialog *dialog = nullptr;
             QTRY_VERIFY((dialog = r.window->findChild<QDialog *>(QStringLiteral("organizerRenameDialog")))
                         && dialog->isVisible());
             auto *field = dialog->findChild<QLineEdit *>();
             QCOMPARE(field->text(), QStringLiteral("Cover.png"));
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("Poster"));
             QTest::keyClick(field, Qt::Key_Return);
             QCOMPARE(library::organizerItem(*r.window->session().document(), QStringLiteral("Cover.png"))->originalName,
                      QStringLiteral("Poster"));
         },
         QStringLiteral("Undo Rename Asset")},
        {"Organizer item Replace File", QStringLiteral("itemMenu:Replace File\u2026"),
         [](WindowRig &r) {
             organizerPictureListed(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QVERIFY(coverListed(r));
         },
         noStep},
        {"Organizer item Add as New Scene", QStringLiteral("itemMenu:Add as New Scene"), organizerPictureListed,
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 2);
             QVERIFY(library::scenesUsingAsset(r.project(), QStringLiteral("Cover.png")).size() == 1);
         },
         QStringLiteral("Undo Add Media")},
        {"Organizer item Replace Media in Scene", QStringLiteral("itemMenu:Replace Media in Scene"),
         organizerPictureListed,
         [](WindowRig &r) {
             QTRY_COMPARE(r.element(r.media.id)->content->src, std::optional(library::assetUrl(QStringLiteral("Cover.png"))));
         },
         QStringLiteral("Undo Replace Media")},
        {"Organizer item Add to Scene as Logo", QStringLiteral("itemMenu:Add to Scene as Logo"), organizerPictureListed,
         [](WindowRig &r) { QTRY_COMPARE(r.count(SceneElement::Kind::logo), 1); }, QStringLiteral("Undo Add Logo")},
        {"Organizer Clean Up Unused Files", QStringLiteral("cardMenu:Clean Up Unused Files\u2026"),
         organizerPictureListed,
         [](WindowRig &r) {
             answerOrganizerBox(r, "organizerCleanUpConfirmation", QStringLiteral("Delete 1 unused file?"),
                                QStringLiteral("Delete"));
             QVERIFY(!coverListed(r));
         },
         QStringLiteral("Undo Clean Up Unused Files")},
        {"Organizer tile scrub", QStringLiteral("tile:scrub"), organizerVideoListed,
         [](WindowRig &r) {
             auto *tile = qobject_cast<organizer::OrganizerMediaTile *>(organizerEntryOf(r, QStringLiteral("Clip.mov")));
             QVERIFY(tile);
             QTRY_VERIFY(tile->scrub().strip());
             QVERIFY(tile->scrub().fraction());
             // The window's caches let go of a deleted file.
             QVERIFY(organizer::ScrubStripCache::shared().contains(QStringLiteral("Clip.mov")));
             library::deleteAsset(r.controller(), tile->item());
             QVERIFY(!organizer::ScrubStripCache::shared().contains(QStringLiteral("Clip.mov")));
         },
         QStringLiteral("Undo Delete Asset")},
        {"Catalogue track as the music", QStringLiteral("catalog:use track"), openCard(library::OrganizerBucket::music),
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             QCOMPARE(r.project().musicTrack()->originalName,
                      organizer::expectedOriginalName(MediaCatalog::shared().music.first()));
         },
         QStringLiteral("Undo Add Music")},
        {"Catalogue background", QStringLiteral("catalog:background"), openCard(library::OrganizerBucket::backgrounds),
         [](WindowRig &r) { QTRY_VERIFY(r.scene->backgroundImage()); }, QStringLiteral("Undo Set Background Image")},
    };
    rows.insert(rows.end(), fixed.begin(), fixed.end());
}

} // namespace window_commands
