// The menu bar's items, the window's keys and the preview's element menu.
#include "WindowCommandRig.h"

#include "export/ExportSheet.h"

namespace window_commands {

namespace {

// An edit through the controller, closed as one undo step.
void deleteTitle(WindowRig &rig)
{
    // The hook is called directly, not through a menu or key, so this works as preparation for
    // rows that test Undo and Redo themselves.
    rig.controller().hooks().deleteElement(rig.title);
    // The undo text may change only after the event loop has run, so this waits for it. Returning
    // earlier would let the caller's next edit or save start before the deletion is a step of its
    // own.
    QTRY_COMPARE(rig.window->undoAction()->text(), QStringLiteral("Undo Delete Launch day"));
}

// Relies on the title being the scene's one text before the command, so that two texts mean
// exactly one copy, and on the copy being appended at the end of the element list. The x of 984
// lies 24 to the right of 960, the centre of a 1920 wide project.
void titleDuplicated(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    const SceneElement copy = rig.scene->elements().last();
    QCOMPARE(copy.name, QStringLiteral("Text 1 Copy"));
    QCOMPARE(copy.x, std::optional<double>(984));
    // The selection moves to the copy, so a following command would act on the copy and not on the
    // title.
    QCOMPARE(rig.controller().selectedElementID(), std::optional<QUuid>(copy.id));
}

// Saved after deleting the title, then edited once more: the title shows the edited mark.
void savedThenEdited(WindowRig &rig)
{
    // The order places the saved state in the middle of the history: the deletion lies before it
    // and the duplication after it. One undo from here reaches the saved state, a second one goes
    // past it.
    deleteTitle(rig);
    // Shared with the callback and not a captured local: if the wait below times out, this
    // function returns while the save may still be going, and its late answer needs somewhere
    // valid to write.
    const auto saved = std::make_shared<bool>(false);
    rig.window->save([saved](bool ok) { *saved = ok; });
    QTRY_VERIFY(*saved);
    QVERIFY(!rig.window->isWindowModified());
    // The title is gone by now, so the model is duplicated. That also gives the later checks a
    // number to read: two model3D elements with this step applied, one with it undone.
    rig.controller().hooks().duplicateElement(rig.model);
    QTRY_COMPARE(rig.window->undoAction()->text(), QStringLiteral("Undo Duplicate Phone"));
    QVERIFY(rig.window->isWindowModified());
}

// The title's edited mark, also once what the command set going has settled.
Step editedMarkIs(bool edited, qsizetype models)
{
    // The values are captured by copy because the returned step runs after this function's
    // parameters are gone.
    return [=](WindowRig &rig) {
        // The count shows that the undo or redo itself happened. The mark alone could hold the
        // expected value without any command having run.
        QCOMPARE(rig.count(SceneElement::Kind::model3D), models);
        QTRY_COMPARE(rig.window->isWindowModified(), edited);
        // The wait above ends at the first match, which could be a passing state. Handling the
        // pending events and comparing again catches a mark that flips back afterwards.
        QCoreApplication::processEvents();
        QCOMPARE(rig.window->isWindowModified(), edited);
        QCOMPARE(rig.window->session().isEdited(), edited);
    };
}

// The expected title follows the width ratio alone. From 1920 to 1080 wide, x goes 960 * 1080 /
// 1920 = 540 and the text width 1728 * 1080 / 1920 = 972, whatever the new height is. The text
// width stays 90% of the project's width.
Step sizeIs(int width, int height, double titleX, double titleWidth)
{
    return [=](WindowRig &rig) {
        QCOMPARE(rig.project().width(), width);
        QCOMPARE(rig.project().height(), height);
        // The title is read again from the scene by its id, since the rig's own value is the one
        // from before the command. The check for a value must precede the two comparisons that
        // dereference it.
        const std::optional<SceneElement> title = rig.element(rig.title.id);
        QVERIFY(title);
        QCOMPARE(title->x, std::optional<double>(titleX));
        QCOMPARE(title->textMaxWidth, std::optional<double>(titleWidth));
        QVERIFY(rig.window->session().isEdited());
    };
}

// The row for 60 fps first sets 24, because the project already runs at 60: the Up and Down rows
// move by 1/60 of a second. Without that preparation the row would pass even if the command did
// nothing.
Step fpsIs(int fps)
{
    return [fps](WindowRig &rig) { QCOMPARE(rig.project().fps(), fps); };
}

} // namespace

void menuCommandRows(std::vector<CommandRow> &rows)
{
    // Each row holds its name, the command, a preparation, a check and the expected undo text. The
    // command's prefix tells how it is reached (menu, key, context menu or preview button) and the
    // rest is the label as displayed, ellipsis included. Menu labels can depend on state: "Undo
    // Delete Launch day" exists only once the preparation has deleted the title.
    const std::vector<CommandRow> fixed{
        // ---- File
        {"File > New", QStringLiteral("menu:File/New"), {}, [](WindowRig &r) { requested(r, "new"); }, noStep},
        {"File > Open", QStringLiteral("menu:File/Open…"), {}, [](WindowRig &r) { requested(r, "open"); }, noStep},
        {"File > New Screen Recording", QStringLiteral("menu:File/New Screen Recording"), {},
         [](WindowRig &r) { requested(r, "newScreenRecording"); }, noStep},
        {"File > Save", QStringLiteral("menu:File/Save"), [](WindowRig &r) { r.project().setFps(24); },
         [](WindowRig &r) {
             // The preparation changed the frame rate, so the project was edited beforehand and
             // the cleared mark is the work of this save. The file is looked for only after the
             // mark has cleared, as the save may end later than the command.
             QTRY_VERIFY(!r.window->session().isEdited());
             QVERIFY(QFileInfo::exists(r.packagePath + QStringLiteral("/project.json")));
         },
         noStep},
        {"File > Save As", QStringLiteral("menu:File/Save As…"),
         [](WindowRig &r) { answerNextDialog(r, r.folder + QStringLiteral("/Other")); },
         [](WindowRig &r) {
             // The dialog was answered with "Other", without a suffix, and the session must end up
             // at "Other.kinora". The package is a directory, hence isDir and not a mere test for
             // existence.
             QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QTRY_COMPARE(r.window->session().packagePath(), std::optional<QString>(r.folder + "/Other.kinora"));
             QVERIFY(QFileInfo(r.folder + QStringLiteral("/Other.kinora")).isDir());
         },
         noStep},
        {"File > Export", QStringLiteral("menu:File/Export…"), {},
         [](WindowRig &r) { QVERIFY(r.window->showExportSheet()); }, noStep},
        {"File > Close", QStringLiteral("menu:File/Close"), {}, [](WindowRig &r) { QTRY_VERIFY(r.window.isNull()); },
         QString()},
        {"File > Quit", QStringLiteral("menu:File/Quit"), {}, [](WindowRig &r) { requested(r, "quit"); }, noStep},
        // ---- Edit
        {"Edit > Undo", QStringLiteral("menu:Edit/Undo Delete Launch day"), deleteTitle,
         [](WindowRig &r) {
             // The title must return under its old id, since the selection and other lookups go by
             // id.
             QVERIFY(r.element(r.title.id));
             QCOMPARE(r.window->redoAction()->text(), QStringLiteral("Redo Delete Launch day"));
         },
         noStep},
        {"Edit > Redo", QStringLiteral("menu:Edit/Redo Delete Launch day"),
         [](WindowRig &r) {
             // The deletion is done and undone first, because the Redo entry carries this label
             // only while that step waits to be redone.
             deleteTitle(r);
             r.window->undoManager().undo();
             QTRY_COMPARE(r.window->redoAction()->text(), QStringLiteral("Redo Delete Launch day"));
         },
         [](WindowRig &r) { QVERIFY(!r.element(r.title.id)); }, deleteTitleStep},
        // The edited mark follows the history: back at the saved place the project is as saved.
        {"Edit > Undo back to the saved state", QStringLiteral("menu:Edit/Undo Duplicate Phone"), savedThenEdited,
         editedMarkIs(false, 1), deleteTitleStep},
        {"Edit > Redo away from the saved state", QStringLiteral("menu:Edit/Redo Duplicate Phone"),
         [](WindowRig &r) {
             // After this undo the project stands at the saved state with one model. The command
             // then redoes the duplication, which brings the second model and the edited mark
             // back.
             savedThenEdited(r);
             QVERIFY(r.window->undoManager().undo());
             QTRY_VERIFY(!r.window->isWindowModified());
         },
         editedMarkIs(true, 2), QStringLiteral("Undo Duplicate Phone")},
        {"Edit > Undo past the saved state", QStringLiteral("menu:Edit/Undo Delete Launch day"),
         [](WindowRig &r) {
             // The preparation undoes the duplication and so reaches the saved state; the command
             // then undoes the deletion made before the save. The project differs from the saved
             // one again, this time on the earlier side, so the mark must return although there is
             // still one model.
             savedThenEdited(r);
             QVERIFY(r.window->undoManager().undo());
             QTRY_VERIFY(!r.window->isWindowModified());
         },
         editedMarkIs(true, 1), noStep},
        {"Edit > Copy", QStringLiteral("menu:Edit/Copy Text"), selectTitle, titleCopied, noStep},
        {"Edit > Paste", QStringLiteral("menu:Edit/Paste Text"), copyTitle, titlePasted, pasteStep},
        {"Edit > Duplicate", QStringLiteral("menu:Edit/Duplicate Text"), selectTitle, titleDuplicated, duplicateStep},
        {"Edit > Slice at Playhead", QStringLiteral("menu:Edit/Slice at Playhead"),
         [](WindowRig &r) {
             // Slicing needs both the selection and a playhead inside the scene: 1.5 is the middle
             // of the first scene, which runs from 0 to 3 seconds.
             selectTitle(r);
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Edit > Settings", QStringLiteral("menu:Edit/Settings…"), {}, [](WindowRig &r) { requested(r, "settings"); },
         noStep},
        // ---- Project
        {"Frame rate 24", QStringLiteral("menu:Project/Project Settings/24 fps"), {}, fpsIs(24), noStep},
        {"Frame rate 30", QStringLiteral("menu:Project/Project Settings/30 fps"), {}, fpsIs(30), noStep},
        {"Frame rate 60", QStringLiteral("menu:Project/Project Settings/60 fps"),
         [](WindowRig &r) { r.project().setFps(24); }, fpsIs(60), noStep},
        {"Aspect 16:9", QStringLiteral("menu:Project/Project Settings/16:9 (1920×1080)"),
         [](WindowRig &r) {
             // The project starts out at 1920×1080, so it is made square first to give the command
             // something to change. The title is set to match, and the command must scale it back
             // up: 540 * 1920 / 1080 = 960 and 972 * 1920 / 1080 = 1728.
             onlyTheTitle(r);
             r.project().setWidth(1080);
             r.project().setHeight(1080);
             // Index 0 is the title only because the other elements were removed above.
             r.scene->updateElements([](QList<SceneElement> &list) {
                 list[0].x = 540;
                 list[0].textMaxWidth = 972;
             });
         },
         sizeIs(1920, 1080, 960, 1728), sizeStep},
        {"Aspect 9:16", QStringLiteral("menu:Project/Project Settings/9:16 (1080×1920)"), onlyTheTitle,
         sizeIs(1080, 1920, 540, 972), sizeStep},
        {"Aspect 1:1", QStringLiteral("menu:Project/Project Settings/1:1 (1080×1080)"), onlyTheTitle,
         sizeIs(1080, 1080, 540, 972), sizeStep},
        {"Aspect 4:5", QStringLiteral("menu:Project/Project Settings/4:5 (1080×1350)"), onlyTheTitle,
         sizeIs(1080, 1350, 540, 972), sizeStep},
        // ---- View, Window, Help
        {"View > Inspector", QStringLiteral("menu:View/Inspector"), {},
         [](WindowRig &r) { QVERIFY(!r.window->inspectorDock()->isVisible()); }, noStep},
        {"View > Organizer", QStringLiteral("menu:View/Organizer"), {},
         [](WindowRig &r) { QVERIFY(!r.window->organizerDock()->isVisible()); }, noStep},
        {"Window > Recover Mouse Input", QStringLiteral("menu:Window/Recover Mouse Input"),
         [](WindowRig &r) {
             // The comparison makes sure that the grab took hold. Otherwise the check for no
             // grabber would pass without the command having released anything.
             r.window->previewPanel().grabMouse();
             QCOMPARE(QWidget::mouseGrabber(), &r.window->previewPanel());
         },
         [](WindowRig &) { QCOMPARE(QWidget::mouseGrabber(), nullptr); }, noStep},
        {"Help > About", QStringLiteral("menu:Help/About Plinkwave Kinora"), {},
         [](WindowRig &r) { requested(r, "about"); }, noStep},
        {"Help > Check for Updates", QStringLiteral("menu:Help/Check for Updates…"),
         [](WindowRig &r) { r.window->checkForUpdatesAction()->setEnabled(true); },
         [](WindowRig &r) { requested(r, "checkForUpdates"); }, noStep},
        // ---- Window keys
        {"Escape", QStringLiteral("key:Esc"), selectTitle,
         [](WindowRig &r) { QVERIFY(!r.controller().selectedElementID()); }, noStep},
        {"Backspace deletes the element", QStringLiteral("key:Backspace"), selectTitle, titleDeleted, deleteTitleStep},
        {"Delete deletes the element", QStringLiteral("key:Del"), selectTitle, titleDeleted, deleteTitleStep},
        {"Delete takes the zoom first", QStringLiteral("key:Del"),
         [](WindowRig &r) {
             // The element is selected first and the zoom on top of it, so that Delete has two
             // candidates. The check then expects the title and the callout to survive.
             selectTitle(r);
             r.controller().setSelection(SelectedItem::zoomSegment(r.zoom.id));
         },
         [](WindowRig &r) {
             QVERIFY(r.scene->zoomSegments().isEmpty());
             QVERIFY(r.element(r.title.id));
             QCOMPARE(r.scene->calloutSegments().size(), 1);
         },
         QStringLiteral("Undo Delete Zoom")},
        {"Delete takes the callout", QStringLiteral("key:Backspace"),
         [](WindowRig &r) {
             selectTitle(r);
             r.controller().setSelection(SelectedItem::calloutSegment(r.callout.id));
         },
         [](WindowRig &r) {
             // The mirror of the zoom row: the callout goes, while the selected title and the zoom
             // stay.
             QVERIFY(r.scene->calloutSegments().isEmpty());
             QVERIFY(r.element(r.title.id));
             QCOMPARE(r.scene->zoomSegments().size(), 1);
         },
         QStringLiteral("Undo Delete Callout")},
        {"Ctrl+C", QStringLiteral("key:Ctrl+C"), selectTitle, titleCopied, noStep},
        {"Ctrl+V", QStringLiteral("key:Ctrl+V"), copyTitle, titlePasted, pasteStep},
        {"Ctrl+D", QStringLiteral("key:Ctrl+D"), selectTitle, titleDuplicated, duplicateStep},
        {"Ctrl+B", QStringLiteral("key:Ctrl+B"),
         [](WindowRig &r) {
             selectTitle(r);
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Space", QStringLiteral("key:Space"), {},
         [](WindowRig &r) { QCOMPARE(r.project().playbackState(), Project::PlaybackState::playing); }, noStep},
        {"[", QStringLiteral("key:["), playheadFrom(2.0), playheadAt(0.0), noStep},
        {"]", QStringLiteral("key:]"), playheadFrom(1.0), playheadAt(3.0), noStep},
        {"Left", QStringLiteral("key:Left"), playheadFrom(2.0), playheadAt(0.0), noStep},
        {"Right", QStringLiteral("key:Right"), playheadFrom(1.0), playheadAt(3.0), noStep},
        {"Up", QStringLiteral("key:Up"), playheadFrom(1.0), playheadAt(1.0 - 1.0 / 60), noStep},
        {"Down", QStringLiteral("key:Down"), playheadFrom(1.0), playheadAt(1.0 + 1.0 / 60), noStep},
        {"Down at a scene's start", QStringLiteral("key:Down"),
         [](WindowRig &r) {
             // The second scene begins at 3.0, exactly where the playhead is put. One step down
             // must enter it by a frame and not stick at the border between the scenes.
             addSecondScene(r);
             r.project().setGlobalTime(3.0);
         },
         [](WindowRig &r) {
             // playheadAt builds a step, which is run here at once. At 60 fps the playhead stands
             // at 3 + 1/60 seconds, and the timecode counts that as second 3, frame 1.
             playheadAt(3.0 + 1.0 / 60)(r);
             QCOMPARE(r.window->sceneStrip()->timecodeLabel()->text(), QStringLiteral("00:03:01"));
         },
         noStep},
        // ---- The preview's element menu
        {"Context Duplicate", QStringLiteral("context:Duplicate"), selectTitle, titleDuplicated, duplicateStep},
        {"Context Delete", QStringLiteral("context:Delete"), selectTitle, titleDeleted, deleteTitleStep},
        {"Context Replace", QStringLiteral("context:Replace…"),
         [](WindowRig &r) {
             r.controller().setSelection(SelectedItem::element(r.media.id));
             // An empty answer stands for a cancelled dialog, so the row tests that Replace asks
             // for a file and leaves the element alone when none is chosen.
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QCOMPARE(r.element(r.media.id), std::optional<SceneElement>(r.media));
         },
         noStep},
        // ---- The preview's own controls
        {"Reload Preview after a failed load", QStringLiteral("previewButton:Reload Preview"),
         [](WindowRig &r) {
             // Every load the window starts fails, until none is left running.
             preview::PreviewEngine &engine = r.controller().engine();
             // Called again on each poll, this both acts and tests: a load found running is failed
             // at once, so loads started in response to an earlier failure fail as well.
             const auto failedAndIdle = [&] {
                 if (engine.isLoading() && r.port->lastLoad() != 0)
                     r.port->listener->navigationFailed(r.port->lastLoad(), QStringLiteral("net::ERR_FAILED"));
                 // All three parts are needed. A recorded failure can coexist with a new load, and
                 // a rebuild in progress could still start one after the preparation has ended.
                 return engine.loadFailure() && !engine.isLoading() && !r.controller().previewSync().isRebuilding();
             };
             QTRY_VERIFY_WITH_TIMEOUT(failedAndIdle(), 60000);
             QVERIFY(r.window->previewPanel().showsStoppedPreview());
         },
         [](WindowRig &r) {
             // The row ends with the new load under way: the button has to start it, clear the
             // recorded failure and take away the stopped notice.
             preview::PreviewEngine &engine = r.controller().engine();
             QTRY_VERIFY_WITH_TIMEOUT(engine.isLoading(), 60000);
             QVERIFY(!engine.loadFailure());
             QVERIFY(!r.window->previewPanel().showsStoppedPreview());
         },
         noStep},
        // Without OpenGL nothing can be exported: the window says why instead of offering the sheet.
        {"File > Export without OpenGL", QStringLiteral("menu:File/Export…"),
         [](WindowRig &r) { r.controller().engine().handleOpenGLMissing(); },
         [](WindowRig &r) {
             // The box is looked up by its object name on each poll until it exists, as it may
             // open after the command has returned.
             QMessageBox *box = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((box = r.window->findChild<QMessageBox *>(QStringLiteral("exportNeedsOpenGL"))), 60000);
             QVERIFY(box->isVisible());
             QCOMPARE(box->text(), QStringLiteral("This display offers no OpenGL, and the preview and export need it."));
             // The message replaces the sheet: there must be no sheet next to it and no export
             // running behind it.
             QVERIFY(!r.window->findChild<exporting::ExportSheet *>());
             QVERIFY(!r.controller().isExporting());
             // With the box dismissed, asking for the sheet directly must still be refused, so the
             // refusal does not hang on the menu entry.
             box->accept();
             QTRY_VERIFY_WITH_TIMEOUT(!r.window->showExportSheet(), 60000);
         },
         noStep},
    };
    // The rows are appended, so whatever the caller has already collected keeps its place.
    rows.insert(rows.end(), fixed.begin(), fixed.end());
}

} // namespace window_commands
