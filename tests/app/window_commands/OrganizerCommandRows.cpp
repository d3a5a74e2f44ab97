// The organizer: the bucket sidebar, the floating card, the items' menus, dialogs and scrubbing, the catalogue.
#include "WindowCommandRig.h"

#include "document/FavoritesStore.h"
#include "organizer/OrganizerAudioPreview.h"
#include "support/TestFavorites.h"

#include <QFile>


namespace window_commands {

namespace {

// Returns a step, so it can stand in a row as the preparation. Other helpers run the result at
// once, as in openCard(bucket)(rig).
Step openCard(library::OrganizerBucket bucket)
{
    return [bucket](WindowRig &r) {
        // Only the bucket is set here; the card widget is reached through its host, and callers
        // may look for rows in it only once it is visible.
        r.window->organizerCard().setBucket(bucket);
        QTRY_VERIFY(r.window->organizerHost()->card() && r.window->organizerHost()->card()->isVisible());
    };
}

// The bucket, the sidebar's selection and the host's card must all be cleared as soon as the
// command returns. The widget itself may be destroyed a little later, so only its disappearance
// from the window is waited for.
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
    // Stored before the card opens, so the first listing already has it. The size and colour
    // matter to the row of the hearted rename, which builds a favourite from the same bytes.
    storePicture(rig, QStringLiteral("Cover.png"), pngBytes(64, 36, QColor(200, 120, 40)));
    openCard(library::OrganizerBucket::images)(rig);
}

// Finds an entry by its stored filename, not by the name shown. Depending on the bucket the list
// holds rows or tiles, and both are tried. The result is null while no card is open or the file is
// not listed, and the widget belongs to the card, so callers look it up again and do not keep it.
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

// Asks the document and not the card, so the answer does not depend on when the list is refreshed.
// The key is the stored filename, which stays "Cover.png" after a rename.
bool coverListed(WindowRig &rig)
{
    return library::organizerItem(*rig.window->session().document(), QStringLiteral("Cover.png")).has_value();
}

// The confirmation the organizer shows, answered with `button`.
void answerOrganizerBox(WindowRig &rig, const char *objectName, const QString &title, const QString &button)
{
    // Waits for a box that is both present and visible, found by its object name so that another
    // message box cannot be answered by mistake.
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = rig.window->findChild<QMessageBox *>(QLatin1String(objectName))) && box->isVisible(), 60000);
    QCOMPARE(box->text(), title);
    QAbstractButton *chosen = nullptr;
    // The button is found by its displayed text. If none matches, the row fails with the wanted
    // label in the message.
    for (QAbstractButton *candidate : box->buttons()) {
        if (candidate->text() == button)
            chosen = candidate;
    }
    QVERIFY2(chosen, qPrintable(button));
    // The click runs the answer straight away. The callers check the document on the next line
    // without waiting, so the deletion has to be finished when this returns.
    chosen->click();
}

// A video tile of the Videos card under the pointer for longer than the hover delay.
void organizerVideoListed(WindowRig &rig)
{
    // The bytes are no real movie; the entry's name and media type present them as a video. If the
    // document refuses them the process ends, since the rows that need the clip would have nothing
    // to act on.
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Clip.mov");
    entry.originalName = QStringLiteral("Clip.mov");
    entry.mediaType = QStringLiteral("video/quicktime");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(QByteArray("not a movie"))))
        qFatal("cannot store a clip");
    openCard(library::OrganizerBucket::videos)(rig);
}

// ---- Favourites outside the project and the audio preview buttons

// A favourite of the process's store, kept until the rig's window goes.
FavoriteItem storeFavorite(WindowRig &rig, const QString &name, const QString &mediaType, const QByteArray &bytes)
{
    // The store is shared by the whole process and outlives the rig's window, so a favourite left
    // behind would be listed in the rows that follow.
    FavoritesStore &store = FavoritesStore::shared();
    const FavoriteItem item = kinora::testing::testFavorite(name, mediaType, bytes, QDateTime::currentDateTime());
    // The file is written before the item is announced, so that whoever reacts to the changed list
    // finds the content in place.
    kinora::testing::writeTestFavoriteFile(store, item, bytes);
    store.setItems(store.items() + QList<FavoriteItem>{item});
    // The cleanup runs when the window is destroyed, whether or not the row passed. It goes by id
    // because a row may have renamed the favourite; if a row has removed it already, nothing
    // matches and the rest of the list stays.
    QObject::connect(rig.window, &QObject::destroyed, &store, [&store, id = item.id] {
        QList<FavoriteItem> items = store.items();
        items.removeIf([id](const FavoriteItem &kept) { return kept.id == id; });
        store.setItems(items);
    });
    return item;
}

// Writes a tone into the rig's folder and returns the file's bytes. With t in seconds the wave is
// a sine of 2600 radians per second, about 414 Hz, at an amplitude of 0.3. The helper reports a
// failure as text, so an empty result means the file was written.
QByteArray toneBytes(WindowRig &rig)
{
    const QString path = rig.folder + QStringLiteral("/Theme.wav");
    const QString error =
        kinora::testing::writeTone(path, kinora::testing::ToneFormat::wav, 2, [](double t) { return 0.3 * std::sin(t * 2600); });
    if (!error.isEmpty())
        qFatal("cannot write a tone: %s", qPrintable(error));
    return kinora::testing::readFile(path);
}

namespace {
QByteArray posterBytes()
{
    // One fixed picture for everything called "Poster.png". Equal bytes are what lets a project
    // asset and a favourite count as the same content.
    return pngBytes(64, 36, QColor(40, 120, 200));
}
} // namespace

// "Poster.png", a picture favourited in another project, listed in the Favorites card.
void favoritePictureListed(WindowRig &rig)
{
    // The favourite goes into the store only, not into the project, so the commands run on it have
    // to bring the content in themselves.
    storeFavorite(rig, QStringLiteral("Poster.png"), QStringLiteral("image/png"), posterBytes());
    openCard(library::OrganizerBucket::favorites)(rig);
}

// "Theme.wav", a sound favourited in another project, listed in the Favorites card.
void favoriteSoundListed(WindowRig &rig)
{
    storeFavorite(rig, QStringLiteral("Theme.wav"), QStringLiteral("audio/wav"), toneBytes(rig));
    openCard(library::OrganizerBucket::favorites)(rig);
}

// "Theme.wav", a sound of the project, listed in the Audio card.
void projectSoundListed(WindowRig &rig)
{
    // The sound belongs to the project alone and no favourite is made, so its row is an ordinary
    // item row and is found by filename.
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Theme.wav");
    entry.originalName = QStringLiteral("Theme.wav");
    entry.mediaType = QStringLiteral("audio/wav");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(toneBytes(rig))))
        qFatal("cannot store a sound");
    openCard(library::OrganizerBucket::audio)(rig);
}

// Looks a favourite up by its original name, the one shown to the user. Null means no open card or
// no such row yet; since the list can lag behind the store, callers poll this and fetch the row
// anew each time.
organizer::FavoriteItemRow *favoriteRowOf(WindowRig &rig, const QString &name)
{
    organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
    if (!card)
        return nullptr;
    for (int i = 0; i < card->list()->entryCount(); ++i) {
        auto *row = qobject_cast<organizer::FavoriteItemRow *>(card->list()->widgetAt(i));
        if (row && row->item().originalName == name)
            return row;
    }
    return nullptr;
}

// The favourite `name` listed in the Favorites card while the project holds its content too
// (the user hearted it in this project): its row counts as added.
void favoriteHeldByTheProject(WindowRig &rig, const QString &name, const QString &mediaType, const QByteArray &bytes)
{
    // The same bytes go into the store and into the project; the two are tied by content, as the
    // filenames differ.
    storeFavorite(rig, name, mediaType, bytes);
    ProjectDocument::AssetEntry entry;
    // The prefix lets checks tell what a command used: a source of "held-Poster.png" can only be
    // the asset stored here, not a fresh copy of the favourite.
    entry.filename = QStringLiteral("held-") + name;
    entry.originalName = name;
    entry.mediaType = mediaType;
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(bytes)))
        qFatal("cannot store the favourite's content");
    openCard(library::OrganizerBucket::favorites)(rig);
    // The row may be listed before it is known to be held by the project. A command sent in that
    // gap would meet a row that does not count as added, so the preparation ends only once it
    // does.
    organizer::FavoriteItemRow *row = nullptr;
    QTRY_VERIFY((row = favoriteRowOf(rig, name)) && row->isAdded());
}

void favoritePictureHeld(WindowRig &rig)
{
    favoriteHeldByTheProject(rig, QStringLiteral("Poster.png"), QStringLiteral("image/png"),
                             pngBytes(64, 36, QColor(40, 120, 200)));
}

void favoriteSoundHeld(WindowRig &rig)
{
    favoriteHeldByTheProject(rig, QStringLiteral("Theme.wav"), QStringLiteral("audio/wav"), toneBytes(rig));
}

// Reads the store itself, so it can tell whether a favourite exists even while the card still
// shows an older list.
std::optional<FavoriteItem> favoriteNamed(const QString &name)
{
    for (const FavoriteItem &item : FavoritesStore::shared().items()) {
        if (item.originalName == name)
            return item;
    }
    return std::nullopt;
}

// The asset of the project copied from a favourite, by its content.
std::optional<library::OrganizerItem> projectCopyOf(WindowRig &rig, const QString &favoriteName)
{
    // A missing favourite gives nullopt at once. Otherwise the first project item with the same
    // original name is returned, or nullopt if the project has none yet, which is why callers
    // poll.
    const std::optional<FavoriteItem> favorite = favoriteNamed(favoriteName);
    if (!favorite)
        return std::nullopt;
    for (const library::OrganizerItem &item : library::organizerItems(*rig.window->session().document())) {
        if (item.originalName == favoriteName)
            return item;
    }
    return std::nullopt;
}

// Answers the next message box with the button of this text.
void answerNextBox(WindowRig &rig, const QString &button)
{
    // Must be called before the command. A modal box runs its own event loop and holds up the code
    // that opened it, so the answer has to come from a timer that fires inside that loop. As a
    // child of the window the timer goes with it if no box ever opens.
    auto *poll = new QTimer(rig.window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&rig, button, poll] {
        // Other modal widgets and the time before the box opens give null here, and the timer
        // simply tries again 10 ms later.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The timer is stopped before the click, so it answers one box only. It is deleted later
        // and not at once because this code is running in its own slot.
        poll->deleteLater();
        poll->stop();
        // The text is recorded before the click closes the box. Rows compare this list to see
        // which question was asked, or that none was.
        rig.dialogs << box->text();
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button)
                candidate->click();
        }
    });
    poll->start();
}

// The preview button of a row, as the pointer over the row shows it.
organizer::OrganizerAudioPreviewButton *previewButtonOf(WindowRig &rig, const QString &which)
{
    // Gives null as long as the wanted row is missing, so that callers can poll. Three kinds are
    // told apart: a catalogue track, a favourite, and for any other value the project's own sound.
    organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
    if (!card)
        return nullptr;
    if (which == QLatin1String("catalogue track")) {
        auto *row = card->findChild<organizer::CatalogMusicRow *>();
        if (!row || !row->isVisible())
            return nullptr;
        // The event places the pointer at (20, 20) inside the row, coming from (-1, -1) outside
        // it. It is delivered before sendEvent returns, so the button is asked for after the row
        // has handled the hover.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), QPointF(-1, -1));
        QApplication::sendEvent(row, &enter);
        return row->previewButton();
    }
    if (which == QLatin1String("favourite")) {
        organizer::FavoriteItemRow *row = favoriteRowOf(rig, QStringLiteral("Theme.wav"));
        return row ? row->previewButton() : nullptr;
    }
    // The lookup can also return a tile, which has no place here; the cast turns that, and a
    // missing entry, into null.
    auto *row = qobject_cast<organizer::OrganizerItemRow *>(organizerEntryOf(rig, QStringLiteral("Theme.wav")));
    return row ? row->previewButton() : nullptr;
}

// Without a sound output the press reads the sound and makes a player, which nobody hears:
// the button never shows "Pause", and says that there is no output.
void previewPressedInSilence(WindowRig &rig, const QString &which)
{
    organizer::OrganizerAudioPreview &preview = organizer::OrganizerAudioPreview::shared();
    // Nothing can be playing while the sound is still being read, so the key says something only
    // after the reading has ended.
    QTRY_VERIFY(!preview.isReading());
    QVERIFY(!preview.playingKey());
    // The button is looked up again after the wait and not kept from the press, as the list may
    // have replaced its rows meanwhile.
    organizer::OrganizerAudioPreviewButton *button = previewButtonOf(rig, which);
    QVERIFY(button);
    QTRY_COMPARE(button->toolTip(), organizer::OrganizerAudioPreviewButton::noOutputText());
    // Checked a second time because the tooltip may arrive later than the end of the reading; the
    // player must not have started playing in between.
    QVERIFY(!preview.playingKey());
}

} // namespace

// Carries out a favourites or preview command. The two arguments correspond to the parts of a
// row's command around the colon: "favoriteDrag:music lane" gives the route "favoriteDrag" and the
// target "music lane". Anything but a drag or a preview is taken as an entry of the favourite's
// context menu.
void reachOrganizerFavorites(WindowRig &rig, const QString &how, const QString &what)
{
    if (how == QLatin1String("favoriteDrag")) {
        // Dragged out of its row with the mouse; the desktop's drag loop is the drop on the
        // timeline's media band or on the music lane.
        const bool music = what == QLatin1String("music lane");
        organizer::FavoriteItemRow *row = nullptr;
        QTRY_VERIFY((row = favoriteRowOf(rig, music ? QStringLiteral("Theme.wav") : QStringLiteral("Poster.png")))
                    && row->isVisible());
        // The drag works on the project's copy, so the row must already count as added before the
        // mouse goes down.
        QTRY_VERIFY(row->isAdded());
        bool dropped = false;
        // The desktop's drag loop would wait for a real pointer. This function takes its place and
        // delivers the drop directly. It owns the mime data, which lives until it returns and so
        // outlasts the events that only borrow it.
        rig.window->organizerHost()->card()->environment().runDrag = [&rig, &dropped, music](QWidget *,
                                                                                             std::unique_ptr<QMimeData> data) {
            if (music) {
                strip::MusicLaneView *lane = rig.window->sceneStrip()->musicLane();
                dropped = dropOn(lane, QPointF(lane->rect().center()), *data);
                return;
            }
            timeline::TimelineView *view = timelineOf(rig);
            // The target is the middle of the timeline's media band. If the view reports no band,
            // the empty rectangle gives the point (0, 0).
            const QPointF at = view->dropBandFrames().media.value_or(QRectF()).center();
            // Enter, move and drop are sent in the order a real drag has, since a widget decides
            // on the first two whether it will take the drop.
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &drop);
            // Both must be accepted: a drop on a target that had refused the move would not be
            // delivered in a real drag.
            dropped = move.isAccepted() && drop.isAccepted();
        };
        const QPoint start(row->width() / 3, row->height() / 2);
        QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, start);
        // Qt's drag distance is the least movement that counts as a drag, so 6 pixels more are
        // clearly beyond it: with a distance of 10 the pointer moves 16. The event is built by
        // hand to report the left button as held, with no button as the cause of the move.
        QMouseEvent moved(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 6, 0),
                          row->mapToGlobal(QPointF(start)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &moved);
        QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, start);
        // The replaced drag function runs inside the move event, so the result is known here
        // without waiting. It stays false if the row never started a drag.
        QVERIFY(dropped);
        return;
    }
    if (how == QLatin1String("preview")) {
        organizer::OrganizerAudioPreviewButton *button = nullptr;
        // Each attempt fetches the button again, and for a catalogue track also repeats the hover,
        // until the button is visible and can take a click.
        QTRY_VERIFY((button = previewButtonOf(rig, what)) && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // The press only finds the bytes; the preview reads them on its own thread.
        QVERIFY(organizer::OrganizerAudioPreview::shared().isReading());
        return;
    }
    // The label decides which favourite is meant: only "Use as Project Music" needs the sound,
    // every other entry is run on the picture.
    organizer::FavoriteItemRow *row = nullptr;
    QTRY_VERIFY((row = favoriteRowOf(rig, what == QLatin1String("Use as Project Music") ? QStringLiteral("Theme.wav")
                                                                                        : QStringLiteral("Poster.png")))
                && row->isVisible());
    const QPoint at = row->rect().center();
    // Sent as a right click in the middle of the row would arrive. The menu is then searched among
    // the row's children by its object name.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = row->findChild<QMenu *>(QStringLiteral("organizerItemMenu"))));
    QAction *found = nullptr;
    // An entry that is present but disabled counts as not found, as a user could not choose it
    // either.
    for (QAction *action : menu->actions()) {
        if (action->text() == what && action->isEnabled())
            found = action;
    }
    QVERIFY2(found, qPrintable(what));
    // Chosen in the open menu as a user does: the menu runs the entry and closes itself.
    menu->popup(row->mapToGlobal(at));
    QTRY_VERIFY(menu->isVisible());
    // Return runs the active entry. The command may remove the very row that owns the menu, as
    // removing a favourite does, so neither the row nor the menu is touched after the key.
    menu->setActiveAction(found);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Lists the commands that the favourites' menus and the preview buttons offer, in the spelling the
// rows use. The menu part is read from the live rows, so an entry added to a menu shows up here
// without a change.
QStringList organizerFavoriteCommands(WindowRig &rig)
{
    favoritePictureListed(rig);
    // The sound is stored while the card is already open. Both favourites are needed, because a
    // picture and a sound offer different entries.
    storeFavorite(rig, QStringLiteral("Theme.wav"), QStringLiteral("audio/wav"), toneBytes(rig));
    QStringList commands;
    for (const QString &name : {QStringLiteral("Poster.png"), QStringLiteral("Theme.wav")}) {
        organizer::FavoriteItemRow *row = nullptr;
        // The QTRY macros leave the function with a plain return, which one with a result cannot
        // use, so the wait is written out. On a timeout the list holds a single made-up command
        // that names the missing row.
        if (!QTest::qWaitFor([&] { return (row = favoriteRowOf(rig, name)) != nullptr; }, 5000))
            return {QStringLiteral("favoriteMenu:(no row for ") + name + QLatin1Char(')')};
        for (const organizer::OrganizerMenuEntry &item : row->menuEntries()) {
            // Separators and disabled entries cannot be run and are left out. An entry both rows
            // share, such as Rename, is listed once.
            if (item.role != organizer::OrganizerMenuEntry::Role::separator && item.enabled
                && !commands.contains(QStringLiteral("favoriteMenu:") + item.label))
                commands << QStringLiteral("favoriteMenu:") + item.label;
        }
    }
    // The preview buttons are not menu entries and cannot be read from the rows above, so their
    // names are written out. They must match the ones previewButtonOf tells apart.
    for (const char *which : {"project sound", "favourite", "catalogue track"})
        commands << QStringLiteral("preview:") + QLatin1String(which);
    return commands;
}

void organizerCommandRows(std::vector<CommandRow> &rows)
{
    // The prefix names the part of the organizer a command is reached through: the sidebar, the
    // open card, an item's or the card's menu, a tile, the catalogue, or a favourite's menu, drag
    // or preview button.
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
             // The command has just opened Images. Asking for Music from elsewhere must switch
             // that card, so the usual check is reused with the other bucket.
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
             // Both things Escape could act on are set up: an open card and a selected title.
             openCard(library::OrganizerBucket::audio)(r);
             selectTitle(r);
         },
         [](WindowRig &r) {
             cardClosed(r);
             // The title is still selected, so one press did one thing only; clearing the
             // selection would take another press.
             QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(r.title.id));
         },
         noStep},
        {"Card New Screen Recording", QStringLiteral("card:New Screen Recording"),
         openCard(library::OrganizerBucket::screenRecordings), [](WindowRig &r) { requested(r, "newScreenRecording"); },
         noStep},
        {"Card Import Media", QStringLiteral("card:Import Media\u2026"),
         [](WindowRig &r) {
             openCard(library::OrganizerBucket::videos)(r);
             // The answer is arranged before the command because the dialog opens during it. An
             // empty one cancels, so the row only proves that the dialog was asked for.
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) { QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, noStep},
        // Two sounds named alike come in while the card shows videos: the card turns to what
        // came in, and tells the two apart by their formats.
        {"Card Import Media of two sounds", QStringLiteral("card:Import Media\u2026"),
         [](WindowRig &r) {
             // Several files are given to the dialog as quoted paths separated by spaces, the form
             // "…/music.m4a" "…/music.mp3". The quotes keep a path with a space in one piece.
             QStringList quoted;
             for (const char *name : {"music.m4a", "music.mp3"}) {
                 QFile file(r.folder + QLatin1Char('/') + QLatin1String(name));
                 // Both files hold the same five bytes, so only their names can tell the formats
                 // apart. A write of fewer than 5 bytes counts as a failure.
                 if (!file.open(QIODevice::WriteOnly) || file.write("sound") != 5)
                     qFatal("cannot write %s", name);
                 quoted << QLatin1Char('"') + file.fileName() + QLatin1Char('"');
             }
             openCard(library::OrganizerBucket::videos)(r);
             answerNextDialog(r, quoted.join(QLatin1Char(' ')));
         },
         [](WindowRig &r) {
             // The card was opened on Videos, so this change can only come from the import.
             QTRY_COMPARE(r.window->organizerCard().bucket(), std::optional(library::OrganizerBucket::audio));
             QStringList titles;
             // The lambda is called inside the macro, so each poll counts afresh. The titles are
             // cleared and the card is fetched again every time, and a card that is missing for a
             // moment simply gives no titles.
             QTRY_VERIFY([&] {
                 titles.clear();
                 organizer::FloatingOrganizerCard *card = r.window->organizerHost()->card();
                 for (int i = 0; card && i < card->list()->entryCount(); ++i) {
                     if (auto *row = qobject_cast<organizer::OrganizerItemRow *>(card->list()->widgetAt(i)))
                         titles << row->title();
                 }
                 return titles.size() == 2;
             }());
             // Sorted because the list's own order is not under test. "M4A" comes before "MP3", as
             // digits sort before letters.
             titles.sort();
             QCOMPARE(titles, (QStringList{QStringLiteral("music \u00B7 M4A"), QStringLiteral("music \u00B7 MP3")}));
         },
         noStep},
        // ---- The organizer's item menus, dialogs and scrubbing
        {"Organizer item Delete", QStringLiteral("itemMenu:Delete\u2026"), organizerPictureListed,
         [](WindowRig &r) {
             // The picture must still be there while the question is open; choosing Delete in the
             // menu may not remove it by itself.
             QVERIFY(coverListed(r));
             answerOrganizerBox(r, "organizerDeleteConfirmation", QStringLiteral("Delete \u201CCover.png\u201D?"),
                                QStringLiteral("Delete"));
             QVERIFY(!coverListed(r));
         },
         QStringLiteral("Undo Delete Asset")},
        {"Organizer item Rename", QStringLiteral("itemMenu:Rename\u2026"), organizerPictureListed,
         [](WindowRig &r) {
             QDialog *dialog = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((dialog = r.window->findChild<QDialog *>(QStringLiteral("organizerRenameDialog")))
                         && dialog->isVisible(), 60000);
             auto *field = dialog->findChild<QLineEdit *>();
             QCOMPARE(field->text(), QStringLiteral("Cover.png"));
             // The whole old name is selected, extension included, so the typed text replaces it
             // and the result is "Poster" and not "Poster.png".
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("Poster"));
             QTest::keyClick(field, Qt::Key_Return);
             // The asset is still found under its stored filename: renaming changes the original
             // name alone, so scenes that point at the file keep working.
             QCOMPARE(library::organizerItem(*r.window->session().document(), QStringLiteral("Cover.png"))->originalName,
                      QStringLiteral("Poster"));
         },
         QStringLiteral("Undo Rename Asset")},
        // Hearted under another name: the favourite takes the new name with the asset.
        {"Organizer item Rename, hearted", QStringLiteral("itemMenu:Rename\u2026"),
         [](WindowRig &r) {
             // The favourite has the name "music" but the very bytes of "Cover.png", so nothing
             // but the content connects the two. Changing the picture in organizerPictureListed
             // without this one would break the row.
             storeFavorite(r, QStringLiteral("music"), QStringLiteral("image/png"), pngBytes(64, 36, QColor(200, 120, 40)));
             organizerPictureListed(r);
         },
         [](WindowRig &r) {
             QDialog *dialog = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((dialog = r.window->findChild<QDialog *>(QStringLiteral("organizerRenameDialog")))
                         && dialog->isVisible(), 60000);
             auto *field = dialog->findChild<QLineEdit *>();
             // Typed into the active dialog, so that its space is text.
             QApplication::setActiveWindow(dialog);
             QTRY_COMPARE(QApplication::focusWidget(), field);
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("Chord Theme.png"));
             QTest::keyClick(field, Qt::Key_Return);
             // The new name must appear and the old one must go: together they show that the
             // favourite was renamed and no second one was added.
             QTRY_VERIFY(favoriteNamed(QStringLiteral("Chord Theme.png")));
             QVERIFY(!favoriteNamed(QStringLiteral("music")));
         },
         QStringLiteral("Undo Rename Asset")},
        {"Organizer item Replace File", QStringLiteral("itemMenu:Replace File\u2026"),
         [](WindowRig &r) {
             organizerPictureListed(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             // The empty answer cancels the choice of a file, so the asset must still be there and
             // no step be recorded.
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             QVERIFY(coverListed(r));
         },
         noStep},
        {"Organizer item Add as New Scene", QStringLiteral("itemMenu:Add as New Scene"), organizerPictureListed,
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 2);
             // Exactly one scene uses the picture, so the new scene has it and the first scene was
             // left as it was.
             QVERIFY(library::scenesUsingAsset(r.project(), QStringLiteral("Cover.png")).size() == 1);
         },
         QStringLiteral("Undo Add Media")},
        {"Organizer item Replace Media in Scene", QStringLiteral("itemMenu:Replace Media in Scene"),
         organizerPictureListed,
         [](WindowRig &r) {
             // The element is looked up by its old id: the media is exchanged inside the existing
             // element, not by deleting it and adding another.
             QTRY_COMPARE(r.element(r.media.id)->content->src, std::optional(library::assetUrl(QStringLiteral("Cover.png"))));
         },
         QStringLiteral("Undo Replace Media")},
        {"Organizer item Add to Scene as Logo", QStringLiteral("itemMenu:Add to Scene as Logo"), organizerPictureListed,
         [](WindowRig &r) { QTRY_COMPARE(r.count(SceneElement::Kind::logo), 1); }, QStringLiteral("Undo Add Logo")},
        {"Organizer Clean Up Unused Files", QStringLiteral("cardMenu:Clean Up Unused Files\u2026"),
         organizerPictureListed,
         [](WindowRig &r) {
             // The count in the question is part of the test: "Cover.png" is the one asset that no
             // scene uses.
             answerOrganizerBox(r, "organizerCleanUpConfirmation", QStringLiteral("Delete 1 unused file?"),
                                QStringLiteral("Delete"));
             QVERIFY(!coverListed(r));
         },
         QStringLiteral("Undo Clean Up Unused Files")},
        {"Organizer tile scrub", QStringLiteral("tile:scrub"), organizerVideoListed,
         [](WindowRig &r) {
             auto *tile = qobject_cast<organizer::OrganizerMediaTile *>(organizerEntryOf(r, QStringLiteral("Clip.mov")));
             QVERIFY(tile);
             // The strip is made after the pointer has reached the tile, so it is waited for; the
             // position under the pointer must be known by then.
             QTRY_VERIFY(tile->scrub().strip());
             QVERIFY(tile->scrub().fraction());
             // The window's caches let go of a deleted file.
             QVERIFY(organizer::ScrubStripCache::shared().contains(QStringLiteral("Clip.mov")));
             // The asset is deleted directly, without the menu and its question. This call, and
             // not the scrubbing, makes the undo step the row expects. The cache is checked
             // without waiting, so the strip has to be dropped during the deletion.
             library::deleteAsset(r.controller(), tile->item());
             QVERIFY(!organizer::ScrubStripCache::shared().contains(QStringLiteral("Clip.mov")));
         },
         QStringLiteral("Undo Delete Asset")},
        {"Catalogue track as the music", QStringLiteral("catalog:use track"), openCard(library::OrganizerBucket::music),
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             // The expected name is taken from the first track of the catalogue and not written
             // out, so the row holds when the catalogue changes.
             QCOMPARE(r.project().musicTrack()->originalName,
                      organizer::expectedOriginalName(MediaCatalog::shared().music.first()));
         },
         QStringLiteral("Undo Add Music")},
        {"Catalogue background", QStringLiteral("catalog:background"), openCard(library::OrganizerBucket::backgrounds),
         [](WindowRig &r) { QTRY_VERIFY(r.scene->backgroundImage()); }, QStringLiteral("Undo Set Background Image")},
        // ---- Favourites outside the project: their menu, and the preview buttons
        {"Favourite Add to Project", QStringLiteral("favoriteMenu:Add to Project"), favoritePictureListed,
         [](WindowRig &r) { QTRY_VERIFY(projectCopyOf(r, QStringLiteral("Poster.png"))); }, noStep},
        {"Favourite Replace Media in Scene", QStringLiteral("favoriteMenu:Replace Media in Scene"), favoritePictureListed,
         [](WindowRig &r) {
             // The favourite has to be copied into the project first. The scene must then point at
             // that copy under whatever filename it was given, so the filename is read from the
             // copy.
             std::optional<library::OrganizerItem> copy;
             QTRY_VERIFY((copy = projectCopyOf(r, QStringLiteral("Poster.png"))));
             QTRY_COMPARE(r.element(r.media.id)->content->src, std::optional(library::assetUrl(copy->filename)));
         },
         QStringLiteral("Undo Replace Media")},
        {"Favourite Add to Scene as Logo", QStringLiteral("favoriteMenu:Add to Scene as Logo"), favoritePictureListed,
         [](WindowRig &r) { QTRY_COMPARE(r.count(SceneElement::Kind::logo), 1); }, QStringLiteral("Undo Add Logo")},
        {"Favourite Add as New Scene", QStringLiteral("favoriteMenu:Add as New Scene"), favoritePictureListed,
         [](WindowRig &r) { QTRY_COMPARE(r.project().scenes().size(), 2); }, QStringLiteral("Undo Add Media")},
        {"Favourite Use as Project Music", QStringLiteral("favoriteMenu:Use as Project Music"), favoriteSoundListed,
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             // The track keeps the favourite's original name; the filename of the project's copy
             // is left open here.
             QCOMPARE(r.project().musicTrack()->originalName, QStringLiteral("Theme.wav"));
         },
         QStringLiteral("Undo Add Music")},
        {"Favourite Rename", QStringLiteral("favoriteMenu:Rename\u2026"), favoritePictureListed,
         [](WindowRig &r) {
             QDialog *dialog = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((dialog = r.window->findChild<QDialog *>(QStringLiteral("organizerRenameDialog")))
                         && dialog->isVisible(), 60000);
             auto *field = dialog->findChild<QLineEdit *>();
             QCOMPARE(field->text(), QStringLiteral("Poster.png"));
             // Typed into the active dialog, as a user types: its space is text, not the
             // window's playback key.
             QApplication::setActiveWindow(dialog);
             QTRY_COMPARE(QApplication::focusWidget(), field);
             field->selectAll();
             QTest::keyClicks(field, QStringLiteral("Cover Art"));
             QTest::keyClick(field, Qt::Key_Return);
             // Compared without waiting: the store has to hold the new name once Return has been
             // handled.
             QVERIFY(favoriteNamed(QStringLiteral("Cover Art")));
             QVERIFY(!favoriteNamed(QStringLiteral("Poster.png")));
         },
         noStep},
        // The project lacks its content: removing deletes the only copy, so it asks first.
        {"Favourite Remove from Favorites", QStringLiteral("favoriteMenu:Remove from Favorites"),
         [](WindowRig &r) {
             favoritePictureListed(r);
             // Set up before the command, as the question is modal and the command would otherwise
             // wait for an answer that nobody gives.
             answerNextBox(r, QStringLiteral("Remove"));
         },
         [](WindowRig &r) {
             QTRY_VERIFY(!favoriteNamed(QStringLiteral("Poster.png")));
             // Exactly one question was asked, and it names the favourite. The row in the card is
             // waited for separately, since the list may follow the store with a delay.
             QCOMPARE(r.dialogs, QStringList{QStringLiteral("Remove \u201CPoster.png\u201D from Favorites?")});
             QTRY_VERIFY(!favoriteRowOf(r, QStringLiteral("Poster.png")));
         },
         noStep},
        // The project holds its content: it goes at once, and with it the row whose menu ran it.
        {"Favourite Remove from Favorites, held by the project", QStringLiteral("favoriteMenu:Remove from Favorites"),
         [](WindowRig &r) {
             // The asset and the favourite are both made of posterBytes, so the project holds the
             // content. That is what makes the difference to the row before, where the question
             // has to come.
             ProjectDocument::AssetEntry entry;
             entry.filename = QStringLiteral("Poster.png");
             entry.originalName = QStringLiteral("Poster.png");
             entry.mediaType = QStringLiteral("image/png");
             if (!r.window->session().document()->addAsset(entry, AssetBytes(posterBytes())))
                 qFatal("cannot store a picture");
             favoritePictureListed(r);
             organizer::FavoriteItemRow *row = nullptr;
             // Waits until the row knows about the project's copy. A command run sooner could
             // still ask, and no answer is prepared here.
             QTRY_VERIFY((row = favoriteRowOf(r, QStringLiteral("Poster.png"))) && row->isAdded());
         },
         [](WindowRig &r) {
             QTRY_VERIFY(!favoriteNamed(QStringLiteral("Poster.png")));
             // The empty list alone does not prove a removal, so it is read after the favourite
             // has gone from the store.
             QVERIFY(r.dialogs.isEmpty());
             QTRY_VERIFY(!favoriteRowOf(r, QStringLiteral("Poster.png")));
             const QList<library::OrganizerItem> items = library::organizerItems(*r.window->session().document());
             // Removing the favourite must leave the project's own copy in place.
             QVERIFY(std::any_of(items.cbegin(), items.cend(), [](const library::OrganizerItem &item) {
                 return item.originalName == QLatin1String("Poster.png");
             }));
         },
         noStep},
        // ---- Favourites the project holds too: they drag, and offer what their kind offers,
        // on the project's copy
        {"Held favourite dragged onto the timeline", QStringLiteral("favoriteDrag:timeline"),
         [](WindowRig &r) {
             // The scene's own media is removed first, so a single media element afterwards is the
             // one that was dropped.
             onlyTheTitle(r);
             favoritePictureHeld(r);
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.count(SceneElement::Kind::media), 1);
             const QList<SceneElement> elements = r.scene->elements();
             const auto media = std::find_if(elements.begin(), elements.end(),
                                             [](const SceneElement &e) { return e.kind == SceneElement::Kind::media; });
             QCOMPARE(media->content->src, std::optional(library::assetUrl(QStringLiteral("held-Poster.png"))));
             // Still one asset: the drop used the copy the project already held and did not store
             // the same content twice.
             QCOMPARE(library::organizerItems(*r.window->session().document()).size(), 1);
         },
         QStringLiteral("Undo Add Media")},
        {"Held favourite dragged onto the music lane", QStringLiteral("favoriteDrag:music lane"), favoriteSoundHeld,
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             // The stored filename is compared, not the original name, because both copies are
             // called "Theme.wav" to the user and only the "held-" prefix shows that the project's
             // own was taken.
             QCOMPARE(r.project().musicTrack()->assetFilename, QStringLiteral("held-Theme.wav"));
         },
         QStringLiteral("Undo Add Music")},
        {"Held favourite Add as New Scene", QStringLiteral("favoriteMenu:Add as New Scene"), favoritePictureHeld,
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 2);
             // The new scene is expected at the end of the list, with the picture as its first
             // element.
             const SceneElement added = r.project().scenes().last()->elements().first();
             QCOMPARE(added.content->src, std::optional(library::assetUrl(QStringLiteral("held-Poster.png"))));
         },
         QStringLiteral("Undo Add Media")},
        {"Held favourite Use as Project Music", QStringLiteral("favoriteMenu:Use as Project Music"), favoriteSoundHeld,
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             // The menu entry must lead to the same asset as the drag onto the music lane: the
             // held file and no new copy.
             QCOMPARE(r.project().musicTrack()->assetFilename, QStringLiteral("held-Theme.wav"));
         },
         QStringLiteral("Undo Add Music")},
        {"Preview of a project sound", QStringLiteral("preview:project sound"), projectSoundListed,
         [](WindowRig &r) { previewPressedInSilence(r, QStringLiteral("project sound")); }, noStep},
        {"Preview of a favourite sound", QStringLiteral("preview:favourite"), favoriteSoundListed,
         [](WindowRig &r) { previewPressedInSilence(r, QStringLiteral("favourite")); }, noStep},
        {"Preview of a catalogue track", QStringLiteral("preview:catalogue track"),
         openCard(library::OrganizerBucket::music),
         [](WindowRig &r) { previewPressedInSilence(r, QStringLiteral("catalogue track")); }, noStep},
    };
    // Appended like the other rows, so the order in which the caller collects its groups is kept.
    rows.insert(rows.end(), fixed.begin(), fixed.end());
}

} // namespace window_commands
