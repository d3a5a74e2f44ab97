// The scene strip: its lane gestures, its buttons and the music lane under the tiles.
#include "WindowCommandRig.h"

#include "inspector/MusicSection.h"

#include <QRandomGenerator>

namespace window_commands {

// The scene strip's commands besides its buttons and the tiles' menu: the gestures on the lane.
const QStringList kLaneGestures{QStringLiteral("lane:scrub"),     QStringLiteral("lane:tile 1"),
                                QStringLiteral("lane:resize 0"),   QStringLiteral("lane:reorder 1 0"),
                                QStringLiteral("lane:drop 1"),     QStringLiteral("plus:drop")};

namespace {

// The returned step holds its own copy of the state, so it can run long after this call. Some rows
// call the result directly, as in playbackIs(...)(r), to add checks of their own. A failed
// QCOMPARE returns only from this inner step, so the checks after it in such a row still run.
Step playbackIs(Project::PlaybackState state)
{
    return [state](WindowRig &rig) { QCOMPARE(rig.project().playbackState(), state); };
}

} // namespace

// ---- The music lane under the scene tiles
const QStringList kMusicLaneGestures{QStringLiteral("music:empty click"), QStringLiteral("music:select"),
                                     QStringLiteral("music:tail"),        QStringLiteral("music:head"),
                                     QStringLiteral("music:rename"),      QStringLiteral("music:drop"),
                                     QStringLiteral("music:drop cut short"), QStringLiteral("music:drop not audio")};

namespace {

// A 6 s tone stored in the window's document; its organizer item.
library::OrganizerItem storeWindowSong(WindowRig &rig)
{
    const QString path = rig.folder + QStringLiteral("/song.wav");
    // The tone is twice as long as the 3 s project, so added music is held to the project's length
    // and has source left over. Failures here and in the other store helpers end in qFatal,
    // because QVERIFY leaves a function with a plain return and these have a value to give back.
    const QString error = kinora::testing::writeTone(path, kinora::testing::ToneFormat::wav, 6,
                                                     [](double t) { return 0.4 * std::sin(2 * M_PI * 330 * t); });
    if (!error.isEmpty())
        qFatal("cannot write a song: %s", qPrintable(error));
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Song.wav");
    entry.originalName = QStringLiteral("Song.wav");
    entry.mediaType = QStringLiteral("audio/wav");
    auto bytes = AssetBytes::fromFile(path);
    if (!bytes || !rig.window->session().document()->addAsset(entry, *bytes))
        qFatal("cannot store a song");
    // The item is looked up by the asset's file name and dereferenced unchecked. That rests on
    // addAsset having succeeded just above, so keep the lookup after it and under the same name.
    return *library::organizerItem(*rig.window->session().document(), entry.filename);
}

// A 6 s M4A of which only the first third is left (as an interrupted copy leaves it), written
// as "Short.m4a" in the row's folder: its header states 6 s and about 2 s decode.
QString writeCutShortSong(WindowRig &rig)
{
    const QString path = rig.folder + QStringLiteral("/Short.m4a");
    const QString error = kinora::testing::writeTone(path, kinora::testing::ToneFormat::m4a, 6,
                                                     [](double t) { return 0.4 * std::sin(2 * M_PI * 330 * t); });
    QFile file(path);
    // Opening for ReadWrite keeps the contents, and resize then drops everything past the first
    // third, so 6 s of tone leaves roughly 2 s. The file must be complete before it is cut, which
    // is why a failed write stops the condition before the open.
    if (!error.isEmpty() || !file.open(QIODevice::ReadWrite) || !file.resize(file.size() / 3))
        qFatal("cannot write a song cut short: %s", qPrintable(error));
    return path;
}

// That song stored in the window's document; its organizer item.
library::OrganizerItem storeCutShortSong(WindowRig &rig)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Short.m4a");
    entry.originalName = QStringLiteral("Short.m4a");
    entry.mediaType = QStringLiteral("audio/mp4");
    // The cut file is written to the row's folder first and then read into the document. Rows that
    // import from a path call writeCutShortSong alone and leave the document without this asset.
    auto bytes = AssetBytes::fromFile(writeCutShortSong(rig));
    if (!bytes || !rig.window->session().document()->addAsset(entry, *bytes))
        qFatal("cannot store a song cut short");
    return *library::organizerItem(*rig.window->session().document(), entry.filename);
}

// 64 KiB of random bytes (the same on every run) stored as "notaudio.mp3", as File › Import
// Media… takes such a file into the Audio bucket; its organizer item.
library::OrganizerItem storeNotAudio(WindowRig &rig)
{
    QRandomGenerator random(95);
    // The buffer can start uninitialized because the next line overwrites all of it: 65536 bytes
    // are filled as 16384 words of four bytes. A size that is not a multiple of four would leave
    // its last bytes unset.
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("notaudio.mp3");
    entry.originalName = QStringLiteral("notaudio.mp3");
    entry.mediaType = QStringLiteral("audio/mpeg");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(bytes)))
        qFatal("cannot store a file that is not audio");
    return *library::organizerItem(*rig.window->session().document(), entry.filename);
}

// The music section's red row says that "Short.m4a" ended early, with what of it decodes.
void cutShortSongIsSaid(WindowRig &rig)
{
    // The wait is for the name and not just for a track, since the import may finish after the
    // command returns and another song may be there before it. The pointer is tested first because
    // there may be no music yet.
    QTRY_VERIFY(rig.project().musicTrack() && rig.project().musicTrack()->originalName == QStringLiteral("Short.m4a"));
    const double decoded = rig.project().musicTrack()->sourceDuration;
    // A third of 6 s is 2 s, but where decoding stops depends on the encoded data, so a range is
    // accepted here and not an exact length.
    QVERIFY2(decoded > 1 && decoded < 3, qPrintable(QString::number(decoded)));
    // The expected sentence is built from the measured length, to one decimal: a track of 2.04 s
    // must be reported as "2.0 s". The same text is then required from the controller and from the
    // label.
    const QString said = QStringLiteral("The music \u201CShort.m4a\u201D ended early: only %1 s of its 6.0 s could be read, "
                                        "and only that much was imported.")
                             .arg(QString::number(decoded, 'f', 1));
    QCOMPARE(rig.controller().musicImportError(), std::optional<QString>(said));
    QVERIFY(rig.controller().isMusicTrackSelected());
    inspector::MusicSection *section = nullptr;
    // The section is looked up again on each try, because the inspector may build it only after
    // the selection has changed. The assignment inside the condition keeps the last result for the
    // lines below.
    QTRY_VERIFY((section = rig.window->inspectorPanel()->findChild<inspector::MusicSection *>()));
    QTRY_VERIFY(section->errorLabel()->isVisible());
    QCOMPARE(section->errorLabel()->text(), said);
}

// The song as the window's music (3 s, the project's length), not selected.
void windowMusic(WindowRig &rig)
{
    // The song is stored and added through the library, which leaves "Add Music" as the latest
    // undo step. Rows whose command changes nothing in the project expect to find that label still
    // there. Clearing the selection lets the select row prove that its click did the selecting.
    const library::OrganizerItem song = storeWindowSong(rig);
    QVERIFY(library::addMusic(rig.controller(), *library::musicCandidate(*rig.window->session().document(), song.filename)));
    rig.controller().setSelection({});
}

// Sends one left-button mouse event straight to the lane and returns once it has been handled.
// Pass as held the buttons that are down after the event: the left one for a press or a drag move,
// none for a hover or a release.
void musicLaneMouse(QWidget *lane, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // A move is caused by no button, so Qt expects NoButton here even during a drag; the held
    // buttons tell a drag from a hover.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, lane->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(lane, &event);
}

} // namespace

// Carries out one music command on the lane. With "musicMenu" as how, what is the text of a
// context menu entry; with any other how, it is the part of a kMusicLaneGestures entry after the
// colon. The lane must already be visible, and the results are left for the row's own check.
void reachMusicLane(WindowRig &rig, const QString &how, const QString &what)
{
    strip::MusicLaneView *lane = rig.window->sceneStrip()->musicLane();
    QVERIFY(lane->isVisible());
    const QPointF clip = lane->clipRect().center();
    if (how == QLatin1String("musicMenu")) {
        chooseFromContextMenu(lane, clip.toPoint(), what);
        // Rename… only opens the name field, so the new name has to be typed and confirmed here.
        // Delete needs nothing more after the menu choice.
        if (what == QStringLiteral("Rename…")) {
            QTRY_VERIFY(lane->nameField()->isVisible());
            lane->nameField()->setText(QStringLiteral("Theme"));
            QTest::keyClick(lane->nameField(), Qt::Key_Return);
        }
        return;
    }
    if (what == QLatin1String("empty click")) {
        QTest::mouseClick(lane, Qt::LeftButton, Qt::NoModifier, lane->rect().center());
    } else if (what == QLatin1String("select")) {
        QTest::mouseClick(lane, Qt::LeftButton, Qt::NoModifier, clip.toPoint());
    } else if (what == QLatin1String("tail") || what == QLatin1String("head")) {
        // The lane sees the pointer over the clip before the handle rectangles are read, so keep
        // the hover ahead of them.
        musicLaneMouse(lane, QEvent::MouseMove, clip, Qt::NoButton);
        const bool tail = what == QLatin1String("tail");
        const QPointF press = tail ? lane->tailHandleRect().center() : lane->headHandleRect().center();
        // The lane's width stands for the project's 3 s, so a third of it is 1 s. The tail is
        // dragged to the 1 s mark, leaving a start of 0 and a duration of 1. The head is dragged
        // right by 1 s from where it was, leaving a start of 1 and a duration of 2. The rows
        // expect exactly these numbers.
        const QPointF to = tail ? QPointF(lane->width() / 3.0, press.y()) : press + QPointF(lane->width() / 3.0, 0);
        musicLaneMouse(lane, QEvent::MouseButtonPress, press, Qt::LeftButton);
        musicLaneMouse(lane, QEvent::MouseMove, to, Qt::LeftButton);
        musicLaneMouse(lane, QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (what == QLatin1String("rename")) {
        QTest::mouseDClick(lane, Qt::LeftButton, Qt::NoModifier, clip.toPoint());
        QTRY_VERIFY(lane->nameField()->isVisible());
        // Typing goes in at the cursor, so the old name is selected first to be replaced;
        // otherwise the result would mix both names.
        lane->nameField()->selectAll();
        QTest::keyClicks(lane->nameField(), QStringLiteral("Theme"));
        QTest::keyClick(lane->nameField(), Qt::Key_Return);
    } else if (what == QLatin1String("drop not audio")) {
        const auto drag = library::sharedOrganizerDragSlot().start(rig.window->windowId(), storeNotAudio(rig));
        // The drop itself must report that it was not taken. The words shown to the user come
        // later and are checked by the row.
        QVERIFY(!dropOn(lane, QPointF(lane->rect().center()), *drag.data));
    } else if (what == QLatin1String("drop") || what == QLatin1String("drop cut short")) {
        // The song is stored as part of the gesture, so a row without a setup still starts with no
        // music in the project.
        const library::OrganizerItem song = what == QLatin1String("drop") ? storeWindowSong(rig) : storeCutShortSong(rig);
        const auto drag = library::sharedOrganizerDragSlot().start(rig.window->windowId(), song);
        QVERIFY(dropOn(lane, QPointF(lane->rect().center()), *drag.data));
    } else {
        // A gesture added to the list but not handled above fails its row instead of passing
        // without doing anything.
        QFAIL(qPrintable(what));
    }
}

namespace {

// Both values are in seconds and compared within 1e-9, as they come from pixel positions. The last
// check requires that no adjustment preview is left, so the trim has to be in the project itself
// and not just shown during the drag.
Step musicIs(double sourceStart, double duration)
{
    return [=](WindowRig &r) {
        QVERIFY(r.project().musicTrack());
        QVERIFY(std::abs(r.project().musicTrack()->sourceStart - sourceStart) < 1e-9);
        QVERIFY(std::abs(r.project().musicTrack()->duration - duration) < 1e-9);
        QVERIFY(!r.controller().musicAdjustmentPreview());
    };
}

// A new empty scene, selected, with nothing of the scene before it shown over it.
void newSceneShown(WindowRig &rig)
{
    // The project starts with one scene, so two means that exactly one was added, and it must be
    // the last. The selection is checked in the controller, in its engine and in the inspector,
    // since each could still hold on to the earlier scene's element.
    QCOMPARE(rig.project().scenes().size(), 2);
    QCOMPARE(rig.project().selectedScene(), rig.project().scenes().last());
    QVERIFY(rig.controller().selection().isNone());
    QVERIFY(!rig.controller().engine().selectedElement());
    QCOMPARE(inspectorShows(rig), inspector::InspectorContent::scene);
}

// Waits for the name field to close before comparing, because the name is settled only when
// editing ends. A rename shows in the track's originalName.
Step musicNamed(const QString &name)
{
    return [=](WindowRig &r) {
        QTRY_VERIFY(!r.window->sceneStrip()->musicLane()->isRenaming());
        QCOMPARE(r.project().musicTrack()->originalName, name);
    };
}

} // namespace

// Appends the strip's rows and keeps those already in the vector. A row gives its title, the
// command as "how:what", a setup step ({} for none), a check to run after the command, and the
// undo text expected then, with noStep where no undo step is expected. When a command adds no step
// of its own, the text is the one left by the setup.
void stripCommandRows(std::vector<CommandRow> &rows)
{
    const std::vector<CommandRow> fixed{
        // ---- The scene strip
        {"Strip Play", QStringLiteral("strip:Play"), {},
         [](WindowRig &r) {
             playbackIs(Project::PlaybackState::playing)(r);
             // The button's tip names what it does now, with the window's key for it.
             QCOMPARE(r.window->sceneStrip()->playButton()->accessibleDescription(),
                      QStringLiteral("Pause. Shortcut: Space."));
         },
         noStep},
        {"Strip Pause", QStringLiteral("strip:Pause"),
         [](WindowRig &r) { r.project().setPlaybackState(Project::PlaybackState::playing); },
         [](WindowRig &r) {
             // The setup starts playback so that the same button acts as Pause. Pausing is
             // expected to leave the project in the stopped state.
             playbackIs(Project::PlaybackState::stopped)(r);
             QCOMPARE(r.window->sceneStrip()->playButton()->accessibleDescription(),
                      QStringLiteral("Play. Shortcut: Space."));
         },
         noStep},
        {"Strip Add scene", QStringLiteral("strip:Add scene"), {},
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().last());
         },
         QStringLiteral("Undo Add Scene")},
        // An add selects what it added, or nothing: the new scene shows as itself.
        {"Strip Add scene over a selected zoom", QStringLiteral("strip:Add scene"), selectZoom, newSceneShown,
         QStringLiteral("Undo Add Scene")},
        {"Strip Add scene over a logo picked in the page", QStringLiteral("strip:Add scene"),
         [](WindowRig &r) {
             SceneElement logo;
             logo.id = QUuid::createUuid();
             logo.kind = SceneElement::Kind::logo;
             logo.key = QStringLiteral("pw-logo-brand");
             logo.name = QStringLiteral("Brand");
             // The logo goes into the scene before the pick, because the pick in the page has to
             // find an element with the same key. The two checks after it confirm that the logo
             // really is selected; without them the row could pass with nothing to clear.
             r.scene->updateElements([&logo](QList<SceneElement> &list) { list.append(logo); });
             pickInPage(r, QJsonObject{{"tag", "img"}, {"id", "pw-logo-brand"}, {"pwKey", "pw-logo-brand"}});
             QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(logo.id));
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::logo);
         },
         newSceneShown, QStringLiteral("Undo Add Scene")},
        {"Strip scrub", QStringLiteral("lane:scrub"), playheadFrom(0.5), playheadAt(1.5), noStep},
        {"Strip tile click", QStringLiteral("lane:tile 1"),
         [](WindowRig &r) {
             // The title is selected and the playhead put at 0.5 s so that the click has both to
             // change. The second scene starts where the 3 s first one ends, hence the expected
             // time of 3.0.
             addSecondScene(r);
             selectTitle(r);
             r.project().setGlobalTime(0.5);
         },
         [](WindowRig &r) {
             QCOMPARE(r.project().globalTime(), 3.0);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().at(1));
             QVERIFY(!r.controller().selectedElementID());
         },
         noStep},
        // ---- The music lane under the scene tiles
        {"Music lane empty click", QStringLiteral("music:empty click"), {}, cardShows(library::OrganizerBucket::music),
         noStep},
        {"Music lane select", QStringLiteral("music:select"), windowMusic,
         [](WindowRig &r) { QVERIFY(r.controller().isMusicTrackSelected()); }, QStringLiteral("Undo Add Music")},
        {"Music lane tail", QStringLiteral("music:tail"), windowMusic, musicIs(0, 1),
         QStringLiteral("Undo Trim Music")},
        {"Music lane head", QStringLiteral("music:head"), windowMusic, musicIs(1, 2),
         QStringLiteral("Undo Trim Music")},
        {"Music lane rename", QStringLiteral("music:rename"), windowMusic, musicNamed(QStringLiteral("Theme")),
         QStringLiteral("Undo Rename Music")},
        {"Music lane drop", QStringLiteral("music:drop"), {},
         [](WindowRig &r) {
             QTRY_VERIFY(r.project().musicTrack());
             QVERIFY(r.controller().isMusicTrackSelected());
         },
         QStringLiteral("Undo Add Music")},
        // Music from the organizer says it ended early as Replace… does.
        {"Music lane drop of a file cut short", QStringLiteral("music:drop cut short"), {}, cutShortSongIsSaid,
         QStringLiteral("Undo Add Music")},
        // What was said of the music goes with it.
        {"Music lane drop over music that ended early", QStringLiteral("music:drop"),
         [](WindowRig &r) {
             // The setup runs the full check of the notice, which also waits for the import to
             // finish. Only then does its absence after the drop show that the new song cleared
             // it.
             library::importMusicFile(r.controller(), writeCutShortSong(r));
             cutShortSongIsSaid(r);
         },
         [](WindowRig &r) {
             // A track exists before the drop too, so the wait has to be for the new name.
             QTRY_COMPARE(r.project().musicTrack()->originalName, QStringLiteral("Song.wav"));
             QCOMPARE(r.controller().musicImportError(), std::nullopt);
             inspector::MusicSection *section = nullptr;
             QTRY_VERIFY((section = r.window->inspectorPanel()->findChild<inspector::MusicSection *>()));
             // The section is seen to be visible first, and the label is then tested with
             // isHidden, which is true only if the label itself was hidden. A plain "not visible"
             // would also hold when the whole section is out of sight.
             QTRY_VERIFY(section->isVisible());
             QVERIFY(section->errorLabel()->isHidden());
         },
         QStringLiteral("Undo Replace Music")},
        // A file that is not audio is refused as Replace… refuses it, in words.
        {"Music lane drop of a file that is not audio", QStringLiteral("music:drop not audio"), windowMusic,
         [](WindowRig &r) {
             const QString said = QStringLiteral("\u201Cnotaudio.mp3\u201D can\u2019t be played. The file may be damaged.");
             QMessageBox *box = nullptr;
             // The alert is found by its object name and given up to 60 s, well over the default
             // wait, as the file has to be tried before it can be refused. The null test comes
             // first, so isVisible is called only on a box that was found.
             QTRY_VERIFY_WITH_TIMEOUT((box = r.window->findChild<QMessageBox *>(QStringLiteral("mediaImportAlert"))) && box->isVisible(), 60000);
             QCOMPARE(box->informativeText(), said);
             QCOMPARE(r.controller().mediaImportError(), std::optional<QString>(said));
             // The refused file must leave the setup's song in place, which is also why the undo
             // text is still that of adding it.
             QCOMPARE(r.project().musicTrack()->originalName, QStringLiteral("Song.wav"));
             // Dismissing the alert is part of the check: the controller's message must go away
             // with it, and no open box is left behind for what runs next.
             box->reject();
             QTRY_COMPARE(r.controller().mediaImportError(), std::nullopt);
         },
         QStringLiteral("Undo Add Music")},
        {"Music menu Rename", QStringLiteral("musicMenu:Rename…"), windowMusic, musicNamed(QStringLiteral("Theme")),
         QStringLiteral("Undo Rename Music")},
        {"Music menu Delete", QStringLiteral("musicMenu:Delete"), windowMusic,
         [](WindowRig &r) {
             QVERIFY(!r.project().musicTrack());
             QVERIFY(!r.controller().isMusicTrackSelected());
         },
         QStringLiteral("Undo Remove Music")},
        // ---- end of the music lane
    };
    rows.insert(rows.end(), fixed.begin(), fixed.end());
}

} // namespace window_commands
