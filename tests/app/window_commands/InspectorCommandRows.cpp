// The inspector: the scene's sections, Background and Effects, the zoom, callout and music sections, text, media and logo.
#include "WindowCommandRig.h"

#include "app/RichTips.h"
#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"
#include "inspector/BackgroundRules.h"
#include "inspector/SegmentSections.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QEnterEvent>

namespace window_commands {

namespace {

// The scene's camera move and the step that set it.
Step cameraMotionIs(std::optional<QString> preset)
{
    // The wanted preset is optional, and an empty optional stands for a scene with no camera move.
    // The Camera None row relies on this: it sets `rise` first and then expects the optional to be
    // empty.
    return [preset](WindowRig &rig) { QCOMPARE(rig.scene->cameraPreset(), preset); };
}

// Compares the optional whole instead of dereferencing it, so a scene without a layout preset
// fails the check with a readable message rather than being read through an empty optional.
Step layoutIs(const QString &preset)
{
    // `preset` is captured by copy although it came in as a reference, because the returned step
    // runs long after the string built for the table row is gone.
    return [preset](WindowRig &rig) {
        QCOMPARE(rig.scene->heroLayoutPresetID(), std::optional<QString>(preset));
    };
}

// A side layout: the layout is the scene's, and the whole media lies inside the frame with its
// centre in `half` (fractions of the frame) the texts leave it.
Step layoutPutsTheMediaIn(const QString &preset, QRectF half)
{
    // The check works in fractions of the visible frame, with (0, 0) at the top left and (1, 1) at
    // the bottom right. That lets one step serve the side layouts whatever the project's pixel
    // size: QRectF(0.5, 0, 0.5, 1) is the right half, QRectF(0, 0, 1, 0.5) the top one.
    return [preset, half](WindowRig &rig) {
        layoutIs(preset)(rig);
        const std::optional<SceneElement> media = rig.element(rig.media.id);
        // The framing and both coordinates are optional and are dereferenced below, so they are
        // tested here first. A layout that leaves a coordinate unset therefore fails on this line.
        QVERIFY(media && media->framing && media->x && media->y);
        // The size on the world plane follows from the framing, the content and the frame
        // together. It can come back empty, hence the check before `size->width` is read.
        const std::optional<editing::PlaneSize> size = editing::mediaPlaneSize(*media->framing, media->content, media->frame);
        QVERIFY(size);
        // What the camera sees of the world plane, for the project's width and height. Dividing
        // world lengths by it gives the fractions of the frame used from here on.
        const editing::VisiblePlane plane =
            editing::visiblePlaneSize(rig.scene->camera(), {rig.project().width(), rig.project().height()});
        const double w = size->width / plane.visibleWidth, h = size->height / plane.visibleHeight;
        // The point the camera looks at is the middle of the frame, hence the 0.5. World y grows
        // upwards and the frame's y downwards, so the y term is subtracted. With a visible plane
        // of 16 by 9 and the camera looking at (0, 0), media at (4, 2.25) has its centre at 4 / 16
        // + 0.5 = 0.75 and 0.5 - 2.25 / 9 = 0.25, which is right of the middle and in the upper
        // half.
        const QPointF centre((*media->x - plane.camera.lookAtX) / plane.visibleWidth + 0.5,
                             0.5 - (*media->y - plane.camera.lookAtY) / plane.visibleHeight);
        // The media's position is its centre while QRectF wants the top left corner, so half the
        // size is taken off. A centre of 0.75 with a width of 0.4 spans 0.55 to 0.95.
        const QRectF shown(centre.x() - w / 2, centre.y() - h / 2, w, h);
        const QString where = QStringLiteral("media at %1,%2 size %3x%4").arg(shown.x()).arg(shown.y()).arg(w).arg(h);
        // The frame is widened by 1e-9 on each side, because media that exactly touches an edge
        // can come out a rounding error beyond it. The extent is 1 + 2e-9 since the rectangle also
        // starts 1e-9 early.
        QVERIFY2(QRectF(-1e-9, -1e-9, 1 + 2e-9, 1 + 2e-9).contains(shown), qPrintable(where));
        // Only the centre has to lie in the half, not the whole rectangle: wide media may reach
        // over the middle and still count as placed on its side.
        QVERIFY2(half.contains(centre), qPrintable(where));
    };
}

// The media becomes a 12.3 s video in the 3 s scene.
void mediaPlaysLonger(WindowRig &rig)
{
    // Edits the scene's own list in place. The loop takes the elements by reference, since a copy
    // would drop the change, and it leaves those with another id as they were.
    rig.scene->updateElements([&rig](QList<SceneElement> &list) {
        for (SceneElement &element : list) {
            if (element.id != rig.media.id)
                continue;
            // Starts from a blank content instead of changing the one that is there, so nothing of
            // the media's earlier source is mixed into the clip.
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.src = QStringLiteral("plinkwave-asset://clip.mov");
            content.framesKey = QStringLiteral("frames-clip");
            // The length comes from these two numbers: 1230 frames at 100 a second are 12.3 s. The
            // Match Media Length row expects a scene of 12.5 s, so the fitted length is not simply
            // the clip's own; change either number and that expectation has to be worked out
            // again.
            content.frameCount = 1230;
            content.extractFps = 100;
            content.width = 1920;
            content.height = 1080;
            element.content = content;
        }
    });
}

// The zoom selected in a scene that can follow the cursor: its section offers the mode.
void zoomFollowingSelected(WindowRig &rig)
{
    // The cursor mode is set up first and the zoom selected last, so the section shown for the
    // selection meets a scene that already offers Follow Cursor.
    mediaFollowsCursor(rig);
    rig.controller().setSelection(SelectedItem::zoomSegment(rig.zoom.id));
}

// A 2 s music track, selected.
void selectMusic(WindowRig &rig)
{
    // The track is built whole and handed to the project before it is selected. Its 2 s end short
    // of the 3 s project, unlike the track of `musicToTheEnd`, which reaches the end.
    MusicTrack track;
    track.assetFilename = QStringLiteral("song.m4a");
    track.originalName = QStringLiteral("Song.m4a");
    track.sourceDuration = 60;
    // The Fade In and Fade Out rows expect 2.0, which equals this length, so a change here touches
    // those rows too.
    track.duration = 2;
    rig.project().setMusicTrack(track);
    library::selectMusicTrack(rig.controller());
}

// Music as long as the project (3 s of a minute's song), not selected.
void musicToTheEnd(WindowRig &rig)
{
    MusicTrack track;
    track.assetFilename = QStringLiteral("song.m4a");
    track.originalName = QStringLiteral("Song.m4a");
    track.sourceDuration = 60;
    // Taken from the project rather than written as 3, so that the track ends exactly where the
    // project does. The rows that use this step depend on that starting point.
    track.duration = rig.project().totalDuration();
    rig.project().setMusicTrack(track);
}

// The project grew, and the music with it to its new end.
void musicFollowsTheEnd(WindowRig &rig)
{
    // Polls, so the growth may arrive a little after the action. The test is strict: a project
    // still at its starting 3 s fails here, and the equality below cannot pass merely because
    // nothing moved.
    QTRY_VERIFY(rig.project().totalDuration() > 3.0);
    QVERIFY(rig.project().musicTrack());
    QCOMPARE(rig.project().musicTrack()->duration, rig.project().totalDuration());
}

// Rests the pointer on `site` of the window's inspector until the window's tip bubble shows;
// the bubble must say `title` and draw `keyCap` (empty: no key cap). An eager tip never comes
// before its delay.
void inspectorTipShows(WindowRig &rig, QWidget *site, const QString &title, const QString &keyCap, bool eager)
{
    // The callers get `site` from lookups that can yield null, and a hidden widget is no place to
    // rest a pointer, so both are ruled out before an event is built from it.
    QVERIFY(site && site->isVisible());
    // Started before the enter event is sent, so the measured time covers the whole delay of the
    // tip plus some polling. It can therefore prove that a tip came too early, but not that it
    // came late.
    QElapsedTimer clock;
    clock.start();
    // One point, 2 pixels in from the widget's top left, given in the three coordinate systems
    // QEnterEvent wants: the widget's, the window's and the screen's. Sending the event directly
    // leaves the real mouse pointer out of the test.
    QEnterEvent enter(QPointF(2, 2), site->mapTo(site->window(), QPointF(2, 2)), site->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(site, &enter);
    RichTipController *tips = RichTipController::forWindow(rig.window);
    // Waits for this very site, not just for a visible bubble, so a tip left from another widget
    // does not count. The checks on the bubble's text must come after this line.
    QTRY_VERIFY_WITH_TIMEOUT(tips->visibleSite() == site, 10000);
    // Milliseconds. A tip that shows after, say, 90 ms fails, one after 200 ms passes. A tip that
    // is not eager gets no check of its timing here.
    if (eager)
        QVERIFY(clock.elapsed() >= 140);
    QCOMPARE(tips->bubble()->tip().eager, eager);
    QCOMPARE(tips->bubble()->findChild<QLabel *>(QStringLiteral("richTipTitle"))->text(), title);
    // `findChild` returns hidden children as well, so the label is found even when the tip has no
    // key cap, and its visibility can be compared instead of its existence.
    QLabel *shortcut = tips->bubble()->findChild<QLabel *>(QStringLiteral("richTipShortcut"));
    // `isVisible` is true only while the ancestors are shown too, so this comparison has to be
    // made while the bubble is up, ahead of the leave event below.
    QCOMPARE(shortcut->isVisible(), !keyCap.isEmpty());
    if (!keyCap.isEmpty())
        QCOMPARE(shortcut->text(), keyCap);
    // Ends the hover that the enter event began, so the row's own action does not start with the
    // pointer still resting on the site.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(site, &leave);
}

// The trash of a segment section names the Delete key in its tip; the key stays the window's.
Step trashTipNamesTheDeleteKey(void (*select)(WindowRig &), const QString &title)
{
    // Serves the zoom and the callout alike: `select` decides which section the inspector holds,
    // and the trash button is then taken from whichever of the two is found.
    return [select, title](WindowRig &rig) {
        // Has to run before the lookups, because the sections are searched for in the panel as it
        // stands after the selection.
        select(rig);
        auto *zoomSection = rig.window->inspectorPanel()->findChild<inspector::ZoomSegmentSection *>();
        auto *calloutSection = rig.window->inspectorPanel()->findChild<inspector::CalloutSegmentSection *>();
        // The zoom section is tried first, then the callout section. With neither in the panel the
        // pointer stays null and the next check fails, so nothing below dereferences it.
        QAbstractButton *trash = zoomSection ? zoomSection->deleteButton()
                               : calloutSection ? calloutSection->deleteButton()
                                                : nullptr;
        QVERIFY(trash);
        // The tip merely mentions Del. If the button also held the key as its shortcut, Qt would
        // see two claims on one key sequence in the window and treat it as ambiguous. The rows
        // that use this step press `key:Del` next and count on the window's handling of it.
        QVERIFY(trash->shortcut().isEmpty());
        inspectorTipShows(rig, trash, title, QStringLiteral("Del"), false);
    };
}

} // namespace

// The selections whose inspector sections the table must cover, besides the scene's.
const std::vector<void (*)(WindowRig &)> kSegmentSectionSelections{zoomFollowingSelected, selectZoom, selectCallout,
                                                                   selectMusic};

// ---- The text inspector: the title alone in its scene (so the layout leaves X free), changed
// by `tweak` and selected.
Step textSelected(std::function<void(SceneElement &)> tweak)
{
    // Setup for the text rows. `tweak` brings the title into the state a row must start from, for
    // instance with a background already on, and may be left empty when the rig's own title will
    // do.
    return [tweak](WindowRig &rig) {
        // Calling an empty std::function throws, hence the test. The tweak changes the rig's own
        // title and not a copy, and it must come before `setElements` for the scene to receive the
        // changed version.
        if (tweak)
            tweak(rig.title);
        // Replaces the scene's whole element list, so the media is gone for these rows. The
        // selection follows by id once the title is in place.
        rig.scene->setElements({rig.title});
        rig.controller().setSelection(SelectedItem::element(rig.title.id));
    };
}

namespace {

// Check for the text rows: `holds` is asked about the title as the scene has it now, not about
// `rig.title`, which is just the starting state.
Step titleIs(std::function<bool(const SceneElement &)> holds)
{
    // The element is looked up anew on each poll, so an edit that lands late is still seen. The
    // left operand guards the dereference when the title is missing from the scene.
    return [holds](WindowRig &rig) {
        QTRY_VERIFY(rig.element(rig.title.id) && holds(*rig.element(rig.title.id)));
    };
}

// The colour dialog the swatch opened, answered with `color`.
Step textColorPicked(const QString &pickerName, const QString &color, std::function<bool(const SceneElement &)> holds)
{
    // Runs as the check of a row, after the row's action has pressed the swatch. It completes the
    // edit by answering the dialog and then hands over to `titleIs` for the result.
    return [pickerName, color, holds](WindowRig &rig) {
        // The inspector can hold two pickers, for the text and for its background, so the object
        // name tells them apart.
        auto *picker = rig.window->inspectorPanel()->findChild<widgets::HexColorPicker *>(pickerName);
        QVERIFY(picker);
        // The dialog pointer may be null until the dialog opens, so it is tested before
        // `isVisible`. The limit of 60 s leaves room for a dialog that is slow to open.
        QTRY_VERIFY_WITH_TIMEOUT(picker->dialog() && picker->dialog()->isVisible(), 60000);
        // The colour has to be set before `accept`, since accepting closes the dialog with the
        // colour that is current at that moment.
        picker->dialog()->setCurrentColor(QColor(color));
        picker->dialog()->accept();
        titleIs(holds)(rig);
    };
}

// Appends a row for each control of the text inspector. A row reads from left to right: its name,
// the control to operate, the setup, the check and the undo text expected afterwards. Setup and
// check are steps on the same rig, so what the setup selects is what the check reads.
void textInspectorRows(std::vector<CommandRow> &rows)
{
    using E = SceneElement;
    using Effect = SceneElement::EntranceEffect;
    // The starting state for the background's colour, padding and radius rows, which adjust a
    // background that is already there. The Text Background row starts without it, because turning
    // it on is what that row tests.
    const auto background = [](E &e) { turnTextBackgroundOn(e); };
    // The starting state for the speed and exit rows, and also for the None row, which needs an
    // effect to take away.
    const auto entrance = [](E &e) { e.entranceEffect = Effect::fadeIn; };
    // Builds one entrance row. Choosing an effect starts from the plain title; choosing None
    // starts from `fadeIn`, as it would otherwise change nothing and leave no undo step to name.
    const auto effectRow = [&rows, entrance](const char *name, std::optional<Effect> effect) {
        // The control's address is built from the row's own name, so `name` must match the tile's
        // label exactly. `None` gives `inspector:None`, the same address as the Camera None row;
        // which control is meant depends on what the setup selected.
        rows.push_back({name, QStringLiteral("inspector:") + QLatin1String(name),
                        effect ? textSelected() : textSelected(entrance),
                        titleIs([effect](const E &e) { return e.entranceEffect == effect; }),
                        QStringLiteral("Undo Change Entrance")});
    };
    // Each row has to begin in a state that its action changes. Align Center therefore starts from
    // right alignment, and it expects `textAlign` to be unset, since centred text is stored as no
    // value. The opacity is compared with a tolerance because it is a computed fraction: 0.041 is
    // a hundredth of the 4.1 that X, Y and the font size expect. Renaming is expected to set
    // `hasCustomName` along with the name.
    const std::vector<CommandRow> fixed{
        {"Text Name", QStringLiteral("inspector:Name"), textSelected(),
         titleIs([](const E &e) { return e.name == QLatin1String("Renamed") && e.hasCustomName == true; }),
         QStringLiteral("Undo Rename")},
        {"Text X", QStringLiteral("inspector:X"), textSelected(), titleIs([](const E &e) { return e.x == 4.1; }),
         QStringLiteral("Undo Change Position")},
        {"Text Y", QStringLiteral("inspector:Y"), textSelected(), titleIs([](const E &e) { return e.y == 4.1; }),
         QStringLiteral("Undo Change Position")},
        {"Text Color", QStringLiteral("inspector:Text Color"), textSelected(),
         textColorPicked(QStringLiteral("textColor"), QStringLiteral("#102030"),
                         [](const E &e) { return e.color == QLatin1String("#102030"); }),
         QStringLiteral("Undo Change Text Color")},
        {"Text Color Code", QStringLiteral("inspector:Text Color Code"), textSelected(),
         titleIs([](const E &e) { return e.color == QLatin1String("#102030"); }), QStringLiteral("Undo Change Text Color")},
        {"Text Opacity", QStringLiteral("inspector:Opacity"), textSelected(),
         titleIs([](const E &e) { return std::abs(inspector::inspectorOpacity(e) - 0.041) < 1e-9; }),
         QStringLiteral("Undo Change Opacity")},
        {"Text Font", QStringLiteral("inspector:Font"), textSelected(),
         titleIs([](const E &e) { return e.fontFamily.has_value(); }), QStringLiteral("Undo Change Font")},
        {"Text Weight", QStringLiteral("inspector:Weight"), textSelected(),
         titleIs([](const E &e) { return e.fontWeight == 800; }), QStringLiteral("Undo Change Weight")},
        {"Text Italic", QStringLiteral("inspector:Italic"), textSelected(),
         titleIs([](const E &e) { return e.italic == true; }), QStringLiteral("Undo Toggle Italic")},
        {"Text Font Size", QStringLiteral("inspector:Font Size"), textSelected(),
         titleIs([](const E &e) { return e.fontSize == 4.1; }), QStringLiteral("Undo Change Size")},
        {"Text Line Height", QStringLiteral("inspector:Line Height"), textSelected(),
         titleIs([](const E &e) { return e.lineHeight == 1.5; }), QStringLiteral("Undo Change Line Height")},
        {"Text Letter Spacing", QStringLiteral("inspector:Letter Spacing"), textSelected(),
         titleIs([](const E &e) { return e.letterSpacing == 4.1; }), QStringLiteral("Undo Change Letter Spacing")},
        {"Text Align Left", QStringLiteral("inspector:Align Left"), textSelected(),
         titleIs([](const E &e) { return e.textAlign == E::TextAlign::left; }), QStringLiteral("Undo Change Alignment")},
        {"Text Align Center", QStringLiteral("inspector:Align Center"),
         textSelected([](E &e) { e.textAlign = E::TextAlign::right; }),
         titleIs([](const E &e) { return !e.textAlign; }), QStringLiteral("Undo Change Alignment")},
        {"Text Align Right", QStringLiteral("inspector:Align Right"), textSelected(),
         titleIs([](const E &e) { return e.textAlign == E::TextAlign::right; }), QStringLiteral("Undo Change Alignment")},
        {"Text Background", QStringLiteral("inspector:Background"), textSelected(),
         titleIs([](const E &e) { return e.backgroundColor == QLatin1String("#f6cf5e"); }),
         QStringLiteral("Undo Add Text Background")},
        {"Text Background Color", QStringLiteral("inspector:Background Color"), textSelected(background),
         textColorPicked(QStringLiteral("backgroundColor"), QStringLiteral("#102030"),
                         [](const E &e) { return e.backgroundColor == QLatin1String("#102030"); }),
         QStringLiteral("Undo Change Background Color")},
        {"Text Background Color Code", QStringLiteral("inspector:Background Color Code"), textSelected(background),
         titleIs([](const E &e) { return e.backgroundColor == QLatin1String("#102030"); }),
         QStringLiteral("Undo Change Background Color")},
        {"Text Horizontal Padding", QStringLiteral("inspector:Horizontal Padding"), textSelected(background),
         titleIs([](const E &e) { return e.backgroundPadLeft == 4.1 && e.backgroundPadRight == 4.1; }),
         QStringLiteral("Undo Change Background Padding")},
        {"Text Vertical Padding", QStringLiteral("inspector:Vertical Padding"), textSelected(background),
         titleIs([](const E &e) { return e.backgroundPadY == 4.1; }), QStringLiteral("Undo Change Background Padding")},
        {"Text Corner Radius", QStringLiteral("inspector:Corner Radius"), textSelected(background),
         titleIs([](const E &e) { return e.backgroundRadius == 4.1; }), QStringLiteral("Undo Change Background Radius")},
        {"Text Entrance Speed", QStringLiteral("inspector:Entrance Speed"), textSelected(entrance),
         titleIs([](const E &e) { return e.entranceSpeed && *e.entranceSpeed > 1.2; }),
         QStringLiteral("Undo Change Entrance Speed")},
        {"Text Exit Animation", QStringLiteral("inspector:Exit Animation"), textSelected(entrance),
         titleIs([](const E &e) { return e.exitEnabled == false; }), QStringLiteral("Undo Toggle Exit Animation")},
    };
    // Copied in one go, after which `effectRow` pushes straight into `rows`, so the entrance rows
    // come after the fixed ones.
    rows.insert(rows.end(), fixed.begin(), fixed.end());
    // Written out by hand because the loop below skips a tile that carries no effect.
    effectRow("None", std::nullopt);
    // The rows follow the inspector's own tile list, so a tile with a new effect gets its row
    // without a change here.
    for (const inspector::EntranceTile &tile : inspector::entranceTiles()) {
        if (tile.effect)
            effectRow(tile.name, tile.effect);
    }
}

} // namespace

// ---- The media and logo inspectors: the rig's media as a recording with a cursor track in
// `frame`, or a logo beside the title, selected.
Step mediaSelected(const QString &frameID, std::function<void(FrameDescriptor &)> tweak)
{
    // Setup for the media and cursor rows: a recording in the frame named by `frameID`, with the
    // title kept beside it. The rig's media is rewritten as well as the scene, so later steps find
    // it by the same id.
    return [frameID, tweak](WindowRig &rig) {
        // A blank content filled with just the kind, the recording and its cursor track. The
        // cursor track is what distinguishes this media from the clip of `mediaPlaysLonger`, and
        // the cursor rows all start from this step.
        ScreenContent content;
        content.type = ScreenContent::Kind::video;
        content.src = QStringLiteral("plinkwave-asset://take.mov");
        content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
        rig.media.content = content;
        // The catalogue's descriptor goes in first and `tweak` runs on it afterwards. In the other
        // order the assignment would wipe out the finish, shadow or colour that a row asked for.
        rig.media.frame = FrameCatalog::descriptor(frameID);
        if (tweak)
            tweak(*rig.media.frame);
        rig.scene->setElements({rig.title, rig.media});
        rig.controller().setSelection(SelectedItem::element(rig.media.id));
    };
}

namespace {

// The counterpart of `titleIs` for the media. It tests that the element exists, but a predicate
// that reads through `frame` or `content` relies on `mediaSelected` having filled them.
Step mediaIs(std::function<bool(const SceneElement &)> holds)
{
    return [holds](WindowRig &rig) { QTRY_VERIFY(rig.element(rig.media.id) && holds(*rig.element(rig.media.id))); };
}

// Builds the same logo on each call. The rig keeps no logo of its own, so the setup and the check
// both call this function to agree on what they are looking at.
SceneElement windowLogo()
{
    SceneElement logo;
    // A fixed id and not a generated one: `logoSelected` and `logoIs` build separate copies, and
    // with a random id neither the selection nor the lookup would match the logo put in the scene.
    logo.id = QUuid(QStringLiteral("{6a1c1d52-9f3e-4a53-8a59-2f55c1f0e001}"));
    logo.kind = SceneElement::Kind::logo;
    logo.key = QStringLiteral("pw-logo-brand");
    logo.name = QStringLiteral("Brand");
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://brand.png");
    // An image of 400 by 100, four times as wide as high. `logoWidth` is left unset, so the Logo
    // Width row has a value to bring in.
    content.width = 400;
    content.height = 100;
    logo.content = content;
    return logo;
}

} // namespace

// Defined outside the unnamed namespaces, unlike `windowLogo`, so it can be linked from other
// files. It is a plain function and not a step factory because the logo rows need no variation.
void logoSelected(WindowRig &rig)
{
    rig.scene->setElements({rig.title, windowLogo()});
    rig.controller().setSelection(SelectedItem::element(windowLogo().id));
}

namespace {

// Looks up the logo by the fixed id on each poll, with the same guard against a missing element as
// `titleIs` and `mediaIs`.
Step logoIs(std::function<bool(const SceneElement &)> holds)
{
    return [holds](WindowRig &rig) { QTRY_VERIFY(rig.element(windowLogo().id) && holds(*rig.element(windowLogo().id))); };
}

// Appends the media, cursor and logo rows: first the fixed table, then one row for each colourway
// of both finishes, made from the frame catalogue. The two devices of the table are a phone, which
// has finishes and colourways, and the flat frame, on which the corner radius and shadows are
// tested.
void mediaAndLogoInspectorRows(std::vector<CommandRow> &rows)
{
    using E = SceneElement;
    using Finish = FrameDescriptor::Finish;
    using Shadow = FrameDescriptor::ShadowPreset;
    const QString phone = QStringLiteral("iphone-17-pro-max");
    const QString flat = QStringLiteral("flat");
    // Wraps a setup so that the answer to the file dialog is prepared before the row's action
    // opens it. The wrapped step is captured by value, since the temporary passed in does not
    // outlive the table.
    const auto noDialog = [](const Step &select) {
        return Step([select](WindowRig &rig) {
            select(rig);
            answerNextDialog(rig, QString());
        });
    };
    // The file dialog opened and was cancelled: nothing changed.
    const Step cancelled = [](WindowRig &rig) { QTRY_COMPARE_WITH_TIMEOUT(rig.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000); };
    // Several defaults are stored as no value, and the checks follow that: Realistic expects
    // `finish` unset, No shadow expects `shadow` unset, and Pointer expects a cursor without a
    // `style`. The setups start from a different state for the same reason as in the text rows, so
    // Flat rectangle begins with the phone and Realistic with clay. The two Replace rows share
    // `cancelled` and expect a bare `Undo`, as a dismissed dialog must leave nothing to take back.
    const std::vector<CommandRow> fixed{
        {"Media Name", QStringLiteral("inspector:Name"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.name == QLatin1String("Renamed"); }), QStringLiteral("Undo Rename")},
        {"Media Replace…", QStringLiteral("inspector:Replace…"), noDialog(mediaSelected(flat)),
         cancelled, QStringLiteral("Undo")},
        {"Media Flat rectangle", QStringLiteral("inspector:Flat rectangle"), mediaSelected(phone),
         mediaIs([](const E &e) { return e.frame && e.frame->catalogID == QLatin1String("flat"); }),
         QStringLiteral("Undo Change Frame")},
        {"Media iPhone frame", QStringLiteral("inspector:iPhone 17 Pro Max"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.frame && e.frame->catalogID == QLatin1String("iphone-17-pro-max"); }),
         QStringLiteral("Undo Change Frame")},
        {"Media Finish Clay", QStringLiteral("inspector:Clay"), mediaSelected(phone),
         mediaIs([](const E &e) { return e.frame->finish == Finish::clay; }), QStringLiteral("Undo Change Finish")},
        {"Media Finish Realistic", QStringLiteral("inspector:Realistic"),
         mediaSelected(phone, [](FrameDescriptor &frame) { frame.finish = Finish::clay; }),
         mediaIs([](const E &e) { return !e.frame->finish; }), QStringLiteral("Undo Change Finish")},
        // By keyboard: Tab from the chosen option reaches the other, and Space presses it.
        {"Media Finish Clay by Tab and Space", QStringLiteral("inspectorTab:Clay"), mediaSelected(phone),
         [](WindowRig &r) {
             // `mediaIs` returns a step, so the second pair of parentheses runs it at once on this
             // rig.
             mediaIs([](const E &e) { return e.frame->finish == Finish::clay; })(r);
             // The Space key must stop at the focused option. Were it also taken as the command to
             // play, the finish would still change, and only this line would notice.
             QVERIFY(r.project().playbackState() != Project::PlaybackState::playing);
         },
         QStringLiteral("Undo Change Finish")},
        {"Media Camera Hardware", QStringLiteral("inspector:Show Dynamic Island"), mediaSelected(phone),
         mediaIs([](const E &e) { return e.frame->showsCameraHardware == true; }),
         QStringLiteral("Undo Show Dynamic Island")},
        {"Media Corner Radius", QStringLiteral("inspector:Corner Radius"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.frame->cornerRadius.value_or(0) > 0.3; }),
         QStringLiteral("Undo Change Corner Radius")},
        {"Media No shadow", QStringLiteral("inspector:No shadow"),
         mediaSelected(flat, [](FrameDescriptor &frame) { frame.shadow = Shadow::subtle; }),
         mediaIs([](const E &e) { return !e.frame->shadow; }), QStringLiteral("Undo Change Shadow")},
        {"Media Subtle shadow", QStringLiteral("inspector:Subtle"),
         mediaSelected(flat, [](FrameDescriptor &frame) { frame.shadow.reset(); }),
         mediaIs([](const E &e) { return e.frame->shadow == Shadow::subtle; }), QStringLiteral("Undo Change Shadow")},
        {"Media Intense shadow", QStringLiteral("inspector:Intense"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.frame->shadow == Shadow::intense; }), QStringLiteral("Undo Change Shadow")},
        {"Cursor Hidden", QStringLiteral("inspector:Hidden"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.content->cursor && !e.content->cursor->visible; }),
         QStringLiteral("Undo Change Cursor")},
        {"Cursor Pointer", QStringLiteral("inspector:Pointer"),
         [](WindowRig &r) {
             // Has to come first: it replaces the media's content whole, so a cursor set before it
             // would be lost.
             mediaSelected(QStringLiteral("flat"))(r);
             r.scene->updateElements([&r](QList<SceneElement> &list) {
                 for (SceneElement &e : list) {
                     // Both things the Pointer option has to change are set the other way, hidden
                     // and with the touch style. The check then needs the cursor visible and the
                     // style cleared, so an option that changed just one of the two would fail.
                     if (e.id == r.media.id)
                         e.content->cursor = CursorSettings{false, 1, 0.65, CursorStyle::touch};
                 }
             });
         },
         mediaIs([](const E &e) { return e.content->cursor->visible && !e.content->cursor->style; }),
         QStringLiteral("Undo Change Cursor")},
        {"Cursor Touch Circle", QStringLiteral("inspector:Touch Circle"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.content->cursor && e.content->cursor->style == CursorStyle::touch; }),
         QStringLiteral("Undo Change Cursor")},
        {"Cursor Size", QStringLiteral("inspector:Cursor Size"), mediaSelected(flat),
         mediaIs([](const E &e) { return e.content->cursor && e.content->cursor->size > 2; }),
         QStringLiteral("Undo Change Cursor")},
        {"Logo Name", QStringLiteral("inspector:Name"), logoSelected,
         logoIs([](const E &e) { return e.name == QLatin1String("Renamed"); }), QStringLiteral("Undo Rename")},
        {"Logo Replace Image…", QStringLiteral("inspector:Replace Image…"), noDialog(logoSelected),
         cancelled, QStringLiteral("Undo")},
        {"Logo X", QStringLiteral("inspector:X"), logoSelected, logoIs([](const E &e) { return e.x == 4.1; }),
         QStringLiteral("Undo Change Position")},
        {"Logo Y", QStringLiteral("inspector:Y"), logoSelected, logoIs([](const E &e) { return e.y == 4.1; }),
         QStringLiteral("Undo Change Position")},
        {"Logo Width", QStringLiteral("inspector:Width"), logoSelected,
         logoIs([](const E &e) { return e.logoWidth == 4.1; }), QStringLiteral("Undo Resize Logo")},
        {"Logo Opacity", QStringLiteral("inspector:Opacity"), logoSelected,
         logoIs([](const E &e) { return std::abs(inspector::inspectorOpacity(e) - 0.041) < 1e-9; }),
         QStringLiteral("Undo Change Opacity")},
    };
    rows.insert(rows.end(), fixed.begin(), fixed.end());
    // A swatch per colourway of each finish; the first (the default) from the second.
    static QList<QByteArray> names;
    // A copy of the phone's catalogue entry, taken by dereferencing the lookup, so the id in
    // `phone` must exist in the catalogue. The colourway list used in the loop refers into this
    // copy.
    const FrameCatalog::Entry device = *FrameCatalog::entry(phone);
    for (const Finish finish : {Finish::realistic, Finish::clay}) {
        // The two finishes have separate colour lists, and a swatch's index has a meaning only
        // within its own list.
        const QList<FrameCatalog::Colorway> &colorways = finish == Finish::clay ? device.clayColors : device.colorways;
        for (qsizetype i = 0; i < colorways.size(); ++i) {
            const FrameCatalog::Colorway &colorway = colorways.at(i);
            // The list is static so that the character pointers given to the rows outlive this
            // call. Appending may move the QByteArray objects, but their character data stays
            // where it is on the heap, so pointers taken earlier remain valid.
            names << "Swatch " + colorway.displayName.toUtf8();
            // The first colourway is the default and is stored as no value; the others are stored
            // by id. For i = 0 the check expects an empty optional, for i = 2 the id of the third
            // colourway.
            const std::optional<QString> stored = i == 0 ? std::optional<QString>() : std::optional<QString>(colorway.id);
            // The default swatch needs another colour to start from, or pressing it would change
            // nothing. That is why `at(1)` is read for i = 0, and why each list must have at least
            // two colourways.
            const QString from = i == 0 ? colorways.at(1).id : colorways.at(0).id;
            rows.push_back({names.last().constData(), QStringLiteral("inspector:") + colorway.displayName,
                            mediaSelected(phone,
                                          [finish, from, i](FrameDescriptor &frame) {
                                              // Set for clay alone, because the realistic finish
                                              // is stored as no value and the descriptor is left
                                              // as the catalogue gives it.
                                              if (finish == Finish::clay)
                                                  frame.finish = finish;
                                              // For the other swatches the frame keeps the
                                              // descriptor's colour, which their own click then
                                              // replaces.
                                              if (i == 0)
                                                  frame.colorwayID = from;
                                          }),
                            mediaIs([stored](const E &e) { return e.frame->colorwayID == stored; }),
                            QStringLiteral("Undo Change Frame Color")});
        }
    }
}

// ---- The inspector's Background and Effects sections
void backgroundRowsGradient(WindowRig &rig)
{
    // The second colour is black on purpose: the rows that should leave it alone, such as
    // Randomize and the first colour's code, compare `color2` with `#000000` afterwards.
    applyGradient(rig.controller(), QStringLiteral("#2149c9"), QStringLiteral("#000000"));
    // Handles the events that the change has queued before the row's action looks for the
    // gradient's controls in the inspector.
    QCoreApplication::processEvents();
}

void backgroundRowsPicture(WindowRig &rig)
{
    // Gives the Replace and Remove rows a picture to work on. It is set on the scene directly,
    // without the file dialog that a user would go through.
    SceneBackgroundImage picture;
    picture.src = QStringLiteral("plinkwave-asset://Backdrop.png");
    picture.originalName = QStringLiteral("Backdrop.png");
    picture.width = 960;
    picture.height = 540;
    rig.scene->setBackgroundImage(picture);
}

// The colour dialog the click opened, answered with `hex`.
Step backgroundRowsDialogAnswers(const QString &hex, const QString &expectColour, bool gradientKept)
{
    // Answers the colour dialog for the plain colour well and for both gradient wells.
    // `gradientKept` tells them apart: the plain well must leave no gradient, the other two must
    // leave it in place.
    return [hex, expectColour, gradientKept](WindowRig &r) {
        QColorDialog *dialog = nullptr;
        // The assignment sits inside the polled condition, so the search is repeated until the
        // dialog exists and is visible. Unlike `textColorPicked`, this looks through the whole
        // window for the dialog, not through a named picker.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = r.window->findChild<QColorDialog *>()) && dialog->isVisible(), 60000);
        dialog->setCurrentColor(QColor(hex));
        dialog->accept();
        // A gradient keeps its first colour in `backgroundColor` and its second in
        // `backgroundDynamic`. With a gradient present, a match in either place is accepted:
        // `#5b7fd4` from the first well lands in the base colour, `#1e4d47` from the second in
        // `color2`. Without a gradient the base colour alone is compared.
        QTRY_COMPARE(r.scene->backgroundDynamic() ? r.scene->backgroundDynamic()->color2 == expectColour
                                                         || r.scene->backgroundColor() == expectColour
                                                   : r.scene->backgroundColor() == expectColour,
                     true);
        // Comes after the wait above, so the gradient is examined once the new colour has arrived.
        QCOMPARE(r.scene->backgroundDynamic().has_value(), gradientKept);
    };
}

Step backgroundRowsPresetApplied(const QString &first, const QString &second)
{
    // The pair is checked where the scene keeps it, the first colour as the base colour and the
    // second in the gradient. There is no polling here, so a preset has to be applied by the time
    // the row's action returns.
    return [first, second](WindowRig &r) {
        // The stored colour is brought to lower case first, so `first` must be given in lower
        // case. `value_or` lets a scene without a colour fail the comparison rather than be
        // dereferenced.
        QCOMPARE(r.scene->backgroundColor().value_or(QString()).toLower(), first);
        QVERIFY(r.scene->backgroundDynamic());
        QCOMPARE(r.scene->backgroundDynamic()->color2, second);
    };
}

Step backgroundRowsCatalogPicked(const QString &name)
{
    return [name](WindowRig &r) {
        // Waits, since the picture may be set some time after the click; the name can be compared
        // once it is there.
        QTRY_VERIFY(r.scene->backgroundImage());
        // The catalogue's display name plus `.png` is the expected original name: the Amber Dusk
        // row looks for `Amber Dusk.png`.
        QCOMPARE(r.scene->backgroundImage()->originalName, std::optional<QString>(name + QStringLiteral(".png")));
    };
}

Step backgroundRowsEffectOn(const QString &effect)
{
    return [effect](WindowRig &r) {
        // The effects as a whole are optional on a scene, so their presence is tested before one
        // of them is read by its key, `dof` or `motionBlur`.
        QVERIFY(r.scene->postProcessing());
        QVERIFY(r.scene->postProcessing()->value(effect).enabled);
    };
}

} // namespace

// Appends the inspector's rows to the caller's table, along with those for the strip and the scene
// tiles. Control addresses are shared between selections: `inspector:Name` occurs for the scene, a
// text, the media and the logo, and the setup step decides which section answers to it. A row with
// an empty setup works on the rig as it comes.
void inspectorCommandRows(std::vector<CommandRow> &rows)
{
    // Columns as in the text rows. `noStep` in place of an undo text marks actions that are
    // expected to add no undo step, such as switching an effect on or moving the playhead. The
    // preset and catalogue rows name their tiles by label, so a renamed tile has to be renamed
    // here too.
    const std::vector<CommandRow> fixed{
        // ---- The inspector's Background and Effects sections
        {"Background preset 1", QStringLiteral("inspector:Quenla to Terracotta gradient"), {},
         backgroundRowsPresetApplied("#f9d54b", "#c75d3a"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 2", QStringLiteral("inspector:Blueberry to Spruce gradient"), {},
         backgroundRowsPresetApplied("#5b7fd4", "#1e4d47"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 3", QStringLiteral("inspector:Plum to Fig gradient"), {},
         backgroundRowsPresetApplied("#7b57c9", "#43263e"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 4", QStringLiteral("inspector:Spruce to Rosemary gradient"), {},
         backgroundRowsPresetApplied("#33573b", "#8b9a80"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 5", QStringLiteral("inspector:Caramel to Brick gradient"), {},
         backgroundRowsPresetApplied("#b08557", "#933f28"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 6", QStringLiteral("inspector:Navy to Plum Deep gradient"), {},
         backgroundRowsPresetApplied("#263a66", "#43263e"), QStringLiteral("Undo Apply Gradient")},
        {"Background catalogue 1", QStringLiteral("inspector:Amber Dusk background"), {}, backgroundRowsCatalogPicked("Amber Dusk"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 2", QStringLiteral("inspector:Deep Ocean background"), {}, backgroundRowsCatalogPicked("Deep Ocean"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 3", QStringLiteral("inspector:Mint Haze background"), {}, backgroundRowsCatalogPicked("Mint Haze"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 4", QStringLiteral("inspector:Graphite background"), {}, backgroundRowsCatalogPicked("Graphite"),
         QStringLiteral("Undo Set Background Image")},
        {"Background colour well", QStringLiteral("inspector:Background color"), {},
         backgroundRowsDialogAnswers("#2149c9", "#2149c9", false), QStringLiteral("Undo Change Background Color")},
        {"Background colour code", QStringLiteral("inspector:Background color code"), backgroundRowsGradient,
         [](WindowRig &r) {
             // The plain colour's code replaces the background altogether, so this row demands
             // that the gradient is gone. The code of the gradient's first colour, tested further
             // down, sets the same field and must keep the gradient.
             QCOMPARE(r.scene->backgroundColor(), std::optional<QString>(QStringLiteral("#102030")));
             QVERIFY(!r.scene->backgroundDynamic());
         },
         QStringLiteral("Undo Change Background Color")},
        {"Gradient noise", QStringLiteral("inspector:Gradient noise amount"), backgroundRowsGradient,
         [](WindowRig &r) { QCOMPARE(r.scene->backgroundDynamic()->noise, 0.04); },
         QStringLiteral("Undo Change Gradient Noise")},
        {"Gradient speed", QStringLiteral("inspector:Gradient drift speed"), backgroundRowsGradient,
         [](WindowRig &r) { QCOMPARE(r.scene->backgroundDynamic()->speed, 0.04); },
         QStringLiteral("Undo Change Gradient Speed")},
        {"Gradient randomize", QStringLiteral("inspector:Randomize"), backgroundRowsGradient,
         [](WindowRig &r) { QCOMPARE(r.scene->backgroundDynamic()->color2, QStringLiteral("#000000")); },
         QStringLiteral("Undo Randomize Gradient")},
        {"Gradient first colour", QStringLiteral("inspector:First gradient color"), backgroundRowsGradient,
         backgroundRowsDialogAnswers("#5b7fd4", "#5b7fd4", true), QStringLiteral("Undo Change Background Color")},
        {"Gradient first colour code", QStringLiteral("inspector:First gradient color code"), backgroundRowsGradient,
         [](WindowRig &r) {
             // Same base colour as in the plain colour code row, but here `color2` must still hold
             // the black of the setup, which shows that the gradient survived.
             QCOMPARE(r.scene->backgroundColor(), std::optional<QString>(QStringLiteral("#102030")));
             QCOMPARE(r.scene->backgroundDynamic()->color2, QStringLiteral("#000000"));
         },
         QStringLiteral("Undo Change Background Color")},
        {"Gradient second colour", QStringLiteral("inspector:Second gradient color"), backgroundRowsGradient,
         backgroundRowsDialogAnswers("#1e4d47", "#1e4d47", true), QStringLiteral("Undo Change Gradient Color")},
        {"Gradient second colour code", QStringLiteral("inspector:Second gradient color code"), backgroundRowsGradient,
         [](WindowRig &r) { QCOMPARE(r.scene->backgroundDynamic()->color2, QStringLiteral("#102030")); },
         QStringLiteral("Undo Change Gradient Color")},
        {"Background Choose Image", QStringLiteral("inspector:Choose Image…"),
         [](WindowRig &r) { answerNextDialog(r, QString()); },
         [](WindowRig &r) {
             // The entire list of dialogs is compared, so a second dialog would fail the row just
             // as a missing one would.
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             QVERIFY(!r.scene->backgroundImage());
         },
         noStep},
        {"Background Replace", QStringLiteral("inspector:Replace…"),
         [](WindowRig &r) {
             // The picture comes first, as Replace acts on a picture the scene already has, and
             // the dialog's answer is prepared last, just before the action.
             backgroundRowsPicture(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             // Cancelling must keep the old picture; the row for Choose Image checks the opposite
             // case, where there was none and none may appear.
             QVERIFY(r.scene->backgroundImage());
         },
         QStringLiteral("Undo")},
        {"Background Remove", QStringLiteral("inspector:Remove"), backgroundRowsPicture,
         [](WindowRig &r) { QVERIFY(!r.scene->backgroundImage()); }, QStringLiteral("Undo Remove Background Image")},
        {"Effects depth of field", QStringLiteral("inspector:Depth of Field"), {}, backgroundRowsEffectOn("dof"), noStep},
        {"Effects motion blur", QStringLiteral("inspector:Motion Blur"), {}, backgroundRowsEffectOn("motionBlur"), noStep},
        // ---- The selected zoom's and callout's inspector sections
        {"Inspector zoom Level", QStringLiteral("inspector:Level"), selectZoom,
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().level, 3.0); },
         QStringLiteral("Undo Change Zoom Level")},
        {"Inspector zoom Manual", QStringLiteral("inspector:Manual"), zoomFollowingSelected,
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false)); },
         QStringLiteral("Undo Change Zoom Target")},
        {"Inspector zoom Manual by Tab and Space", QStringLiteral("inspectorTab:Manual"), zoomFollowingSelected,
         [](WindowRig &r) {
             // Manual is stored as an explicit false, while following the cursor is stored as no
             // value. The Follow Cursor row therefore compares with an empty optional and not with
             // true.
             QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false));
             // The same guard as in the finish row worked by keyboard: Space has to press the
             // option without starting playback.
             QVERIFY(r.project().playbackState() != Project::PlaybackState::playing);
         },
         QStringLiteral("Undo Change Zoom Target")},
        {"Inspector zoom Follow Cursor", QStringLiteral("inspector:Follow Cursor"),
         [](WindowRig &r) {
             // Selects the zoom in the following state and then switches it to manual, so that
             // pressing Follow Cursor has something to change.
             zoomFollowingSelected(r);
             editing::setZoomFollowsCursor(r.controller(), r.scene, r.zoom.id, false);
         },
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>()); },
         QStringLiteral("Undo Change Zoom Target")},
        {"Inspector zoom Edit", QStringLiteral("inspector:Edit\u2026"),
         [](WindowRig &r) {
             selectZoom(r);
             // 2.5 s lies in the 3 s scene but outside the 0.5 to 1.5 range the check wants, so
             // the check can pass only if the button really moves the playhead.
             r.project().setGlobalTime(2.5);
         },
         playheadInto(0.5, 1.5), noStep},
        {"Inspector zoom Delete", QStringLiteral("inspector:Delete Zoom"), selectZoom,
         [](WindowRig &r) {
             // Deleting has to clear the selection too, otherwise the controller would go on
             // naming a segment that the scene no longer has.
             QVERIFY(r.scene->zoomSegments().isEmpty());
             QVERIFY(!r.controller().selectedZoomSegmentID());
         },
         QStringLiteral("Undo Delete Zoom")},
        {"Inspector zoom Manual, explained by the glyph beside it", QStringLiteral("inspector:Manual"),
         [](WindowRig &r) {
             // The tip is examined during the setup and the Manual option pressed afterwards, so
             // the row also shows that hovering the glyph does not get in the way of the control
             // beside it.
             zoomFollowingSelected(r);
             auto *section = r.window->inspectorPanel()->findChild<inspector::ZoomSegmentSection *>();
             QVERIFY(section);
             // This tip is an eager one without a key cap, the reverse on both counts of the trash
             // button's tip.
             inspectorTipShows(r, section->modeInfoGlyph(), QStringLiteral("Zoom Aim"), QString(), true);
         },
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false)); },
         QStringLiteral("Undo Change Zoom Target")},
        {"Delete, the key the zoom's trash names", QStringLiteral("key:Del"),
         trashTipNamesTheDeleteKey(selectZoom, QStringLiteral("Delete Zoom")),
         [](WindowRig &r) { QVERIFY(r.scene->zoomSegments().isEmpty()); }, QStringLiteral("Undo Delete Zoom")},
        {"Delete, the key the callout's trash names", QStringLiteral("key:Del"),
         trashTipNamesTheDeleteKey(selectCallout, QStringLiteral("Delete this callout")),
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().isEmpty()); }, QStringLiteral("Undo Delete Callout")},
        {"Inspector callout Zoom", QStringLiteral("inspector:Zoom"), selectCallout,
         [](WindowRig &r) { QCOMPARE(r.scene->calloutSegments().first().zoom, 1.5); },
         QStringLiteral("Undo Change Callout Zoom")},
        {"Inspector callout Dim", QStringLiteral("inspector:Dim"), selectCallout,
         [](WindowRig &r) { QCOMPARE(r.scene->calloutSegments().first().dim, 1.0); },
         QStringLiteral("Undo Change Callout Dim")},
        {"Inspector callout Glow", QStringLiteral("inspector:Glow"), selectCallout,
         [](WindowRig &r) { QCOMPARE(r.scene->calloutSegments().first().glow, 1.0); },
         QStringLiteral("Undo Change Callout Glow")},
        {"Inspector callout Radius", QStringLiteral("inspector:Radius"), selectCallout,
         [](WindowRig &r) { QCOMPARE(r.scene->calloutSegments().first().cornerRadius, 0.5); },
         QStringLiteral("Undo Change Callout Radius")},
        {"Inspector callout Edit Region", QStringLiteral("inspector:Edit Region\u2026"),
         [](WindowRig &r) {
             selectCallout(r);
             // Again a time outside the expected range, here 1.0 to 2.0, so a playhead that stays
             // put fails.
             r.project().setGlobalTime(2.5);
         },
         playheadInto(1.0, 2.0), noStep},
        {"Inspector music Volume", QStringLiteral("inspector:Volume"), selectMusic,
         [](WindowRig &r) { QCOMPARE(r.project().musicTrack()->volume, 0.041); },
         QStringLiteral("Undo Change Music Volume")},
        {"Inspector music Fade In", QStringLiteral("inspector:Fade In"), selectMusic,
         [](WindowRig &r) { QCOMPARE(r.project().musicTrack()->fadeIn, 2.0); }, QStringLiteral("Undo Change Music Fade")},
        {"Inspector music Fade Out", QStringLiteral("inspector:Fade Out"), selectMusic,
         [](WindowRig &r) { QCOMPARE(r.project().musicTrack()->fadeOut, 2.0); },
         QStringLiteral("Undo Change Music Fade")},
        {"Inspector music Replace", QStringLiteral("inspector:Replace\u2026"),
         [](WindowRig &r) {
             selectMusic(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             // The track must outlast a cancelled dialog, and the row expects no undo step from
             // it.
             QVERIFY(r.project().musicTrack());
         },
         noStep},
        {"Inspector music Remove", QStringLiteral("inspector:Remove"), selectMusic,
         [](WindowRig &r) { QVERIFY(!r.project().musicTrack()); }, QStringLiteral("Undo Remove Music")},
        {"Inspector callout Delete", QStringLiteral("inspector:Delete this callout"), selectCallout,
         [](WindowRig &r) {
             // As with the zoom's deletion, both the segment and the selection that pointed to it
             // have to go.
             QVERIFY(r.scene->calloutSegments().isEmpty());
             QVERIFY(!r.controller().selectedCalloutSegmentID());
         },
         QStringLiteral("Undo Delete Callout")},
        {"Strip resize", QStringLiteral("lane:resize 0"), {},
         [](WindowRig &r) { QVERIFY2(r.scene->duration() > 3.0, qPrintable(QString::number(r.scene->duration()))); },
         QStringLiteral("Undo Change Scene Duration")},
        {"Strip reorder", QStringLiteral("lane:reorder 1 0"), addSecondScene,
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().at(0)->label(), QStringLiteral("Scene 2"));
             // Compares the scene object itself and not its label, which shows that the move kept
             // the scene instead of putting a copy in its place.
             QCOMPARE(r.project().scenes().at(1), r.scene);
         },
         QStringLiteral("Undo Move Scene")},
        {"Strip organizer drop on a tile", QStringLiteral("lane:drop 1"), addSecondScene,
         [](WindowRig &r) {
             // Held in a variable so that the checks below stay with one scene while the drop is
             // awaited.
             const ScenePtr second = r.project().scenes().at(1);
             // The dropped media may arrive late, so the count is polled. The line after it reads
             // the first element and depends on this check having passed.
             QTRY_COMPARE(second->elements().size(), qsizetype(1));
             QCOMPARE(second->elements().first().kind, SceneElement::Kind::media);
             // A drop on a tile must also select that tile's scene, which was not necessarily the
             // selected one before.
             QCOMPARE(r.project().selectedScene(), second);
         },
         QStringLiteral("Undo Add Media")},
        {"Strip organizer drop on Add scene", QStringLiteral("plus:drop"), {},
         [](WindowRig &r) {
             // The drop makes the scene and fills it. Both belong to one undo step named for the
             // media, so a single undo is expected to cover the two.
             QTRY_COMPARE(r.project().scenes().size(), qsizetype(2));
             QCOMPARE(r.project().scenes().at(1)->elements().size(), qsizetype(1));
         },
         QStringLiteral("Undo Add Media")},
        {"Tile Duplicate", QStringLiteral("tileMenu:Duplicate"), {},
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().scenes().at(1)->label(), QStringLiteral("Scene 1 Copy"));
             // The copy has to bring its contents along: three elements are expected, not an empty
             // scene with a new label.
             QCOMPARE(r.project().scenes().at(1)->elements().size(), 3);
         },
         QStringLiteral("Undo Duplicate Scene")},
        {"Tile Delete", QStringLiteral("tileMenu:Delete"), addSecondScene,
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 1);
             // The label shows which scene is left, as the count alone would also be right if the
             // wrong one had been deleted.
             QCOMPARE(r.project().scenes().first()->label(), QStringLiteral("Scene 2"));
         },
         QStringLiteral("Undo Delete Scene")},
        // ---- The inspector (the selected scene's sections)
        {"Inspector Name", QStringLiteral("inspector:Name"), {},
         [](WindowRig &r) { QCOMPARE(r.scene->label(), QStringLiteral("Renamed")); }, QStringLiteral("Undo Rename Scene")},
        {"Inspector Duration", QStringLiteral("inspector:Duration in seconds"), {},
         [](WindowRig &r) { QCOMPARE(r.scene->duration(), 4.0); }, QStringLiteral("Undo Change Scene Duration")},
        {"Inspector Match Media Length", QStringLiteral("inspector:Match Media Length"), mediaPlaysLonger,
         [](WindowRig &r) { QCOMPARE(r.scene->duration(), 12.5); }, QStringLiteral("Undo Fit Scene to Media")},
        {"Camera None", QStringLiteral("inspector:None"),
         [](WindowRig &r) { r.scene->setCameraPreset(QStringLiteral("rise")); }, cameraMotionIs(std::nullopt),
         QStringLiteral("Undo Change Camera Motion")},
        {"Camera Slow Push", QStringLiteral("inspector:Slow Push"), {}, cameraMotionIs(QStringLiteral("slow-push")),
         QStringLiteral("Undo Change Camera Motion")},
        {"Camera Pull Back", QStringLiteral("inspector:Pull Back"), {}, cameraMotionIs(QStringLiteral("pull-back")),
         QStringLiteral("Undo Change Camera Motion")},
        {"Camera Orbit Drift", QStringLiteral("inspector:Orbit Drift"), {}, cameraMotionIs(QStringLiteral("orbit-drift")),
         QStringLiteral("Undo Change Camera Motion")},
        {"Camera Push + Drift", QStringLiteral("inspector:Push + Drift"), {},
         cameraMotionIs(QStringLiteral("push-drift")), QStringLiteral("Undo Change Camera Motion")},
        {"Camera Pan Across", QStringLiteral("inspector:Pan Across"), {}, cameraMotionIs(QStringLiteral("pan-across")),
         QStringLiteral("Undo Change Camera Motion")},
        {"Camera Rise", QStringLiteral("inspector:Rise"), {}, cameraMotionIs(QStringLiteral("rise")),
         QStringLiteral("Undo Change Camera Motion")},
        {"Layout Text Left", QStringLiteral("inspector:Text Left"), {},
         layoutPutsTheMediaIn(QStringLiteral("right-panel"), QRectF(0.5, 0, 0.5, 1)),
         QStringLiteral("Undo Change Layout")},
        {"Layout Text Right (the current one)", QStringLiteral("inspector:Text Right"),
         [](WindowRig &r) {
             // Puts the scene into the layout that the Text Right button stands for. The presets
             // are named for the media's side and the buttons for the text's, so Text Right goes
             // with `left-panel`. Pressing the button of the current layout is then expected to
             // lead to `centered`.
             r.scene->updateElements([](QList<SceneElement> &list) {
                 for (SceneElement &element : list) {
                     // The preset is written straight into the framing, so the rig's media must
                     // already have a framing with a spec.
                     if (element.kind == SceneElement::Kind::media)
                         element.framing->spec->presetID = QStringLiteral("left-panel");
                 }
             });
         },
         layoutIs(QStringLiteral("centered")), QStringLiteral("Undo Change Layout")},
        {"Layout Text Top", QStringLiteral("inspector:Text Top"), {},
         layoutPutsTheMediaIn(QStringLiteral("bottom-panel"), QRectF(0, 0.5, 1, 0.5)),
         QStringLiteral("Undo Change Layout")},
        {"Layout Text Bottom", QStringLiteral("inspector:Text Bottom"), {},
         layoutPutsTheMediaIn(QStringLiteral("top-panel"), QRectF(0, 0, 1, 0.5)),
         QStringLiteral("Undo Change Layout")},
        {"Layout Overlay", QStringLiteral("inspector:Overlay"), {}, layoutIs(QStringLiteral("fill")),
         QStringLiteral("Undo Change Layout")},
        // Music that ran to the project's end follows a longer scene, in the step of the scene's
        // edit, named for that edit.
        {"Strip resize with music to the end", QStringLiteral("lane:resize 0"), musicToTheEnd, musicFollowsTheEnd,
         QStringLiteral("Undo Change Scene Duration")},
        {"Tile Duplicate with music to the end", QStringLiteral("tileMenu:Duplicate"), musicToTheEnd,
         musicFollowsTheEnd, QStringLiteral("Undo Duplicate Scene")},
        {"Inspector Duration with music to the end", QStringLiteral("inspector:Duration in seconds"), musicToTheEnd,
         musicFollowsTheEnd, QStringLiteral("Undo Change Scene Duration")},
        {"Media Hide Dynamic Island", QStringLiteral("inspector:Show Dynamic Island"),
         mediaSelected(QStringLiteral("iphone-17-pro-max"),
                       [](FrameDescriptor &frame) { frame.showsCameraHardware = true; }),
         [](WindowRig &r) { QTRY_VERIFY(!r.element(r.media.id)->frame->showsCameraHardware); },
         QStringLiteral("Undo Hide Dynamic Island")},
    };
    // The fixed rows go in first, then the swatches, then the text, media and logo rows; the table
    // keeps this order.
    rows.insert(rows.end(), fixed.begin(), fixed.end());
    // Each colour swatch, chosen over a colour that none of them is.
    static QList<QByteArray> swatchNames;
    for (const QString &hex : inspector::backgroundSwatches()) {
        // Static for the same reason as the colourway names: the row is given a pointer to these
        // characters, which must stay valid after the function has returned.
        swatchNames << "Background swatch " + hex.toUtf8();
        // The address carries the hex in upper case, while the check compares in lower case. A
        // swatch listed as `#abcdef` is pressed as `#ABCDEF` and looked for as `#abcdef`.
        rows.push_back({swatchNames.last().constData(), QStringLiteral("inspector:Background color ") + hex.toUpper(),
                        [](WindowRig &r) { r.scene->setBackgroundColor(QStringLiteral("#123457")); },
                        [hex](WindowRig &r) {
                            // The stored colour is lowered but `hex` is not, so the inspector's
                            // swatch list has to be in lower case for these rows to pass.
                            QCOMPARE(r.scene->backgroundColor().value_or(QString()).toLower(), hex);
                        },
                        QStringLiteral("Undo Change Background Color")});
    }
    // These rows bring their own selection in the setup, so they do not depend on the scene rows
    // before them.
    textInspectorRows(rows);
    mediaAndLogoInspectorRows(rows);
}

} // namespace window_commands
