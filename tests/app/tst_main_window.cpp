// The document window offscreen, on a stand-in page: its panes and their sizes, the toolbar,
// the project settings menu, the title, and closing with unsaved edits.
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "timeline/actionbar/TimelineActionBar.h"
#include "app/RecoveryStore.h"
#include "app/WindowKeyMonitor.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "export/ExportSheet.h"
#include "document/PackageTestSupport.h"
#include "document/ProjectDocument.h"
#include "model/Project.h"
#include "platform/ui/Symbols.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QJsonArray>
#include <QMimeData>
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include "app/FileDialogAnswer.h"
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

using namespace kinora;
using namespace kinora::app;

class MainWindowTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QPointer<MainWindow> makeWindow()
    {
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))));
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
        return new MainWindow(std::move(session), std::move(services));
    }

    // A window, shown, on the package at `place` as opening it makes one; a new package is
    // written there first where there is none.
    QPointer<MainWindow> shownWindowOn(const QString &place)
    {
        if (!QFileInfo::exists(place) && !ProjectDocument::write(ProjectDocument::createNew()->snapshot(), place))
            return nullptr;
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(place);
        if (!opened)
            return nullptr;
        auto session = std::make_unique<DocumentSession>(std::move(opened).value(), place, QStringLiteral("Untitled"),
                                                         RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))));
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
        QPointer<MainWindow> window = new MainWindow(std::move(session), std::move(services));
        window->show();
        return window;
    }

    // The window's File › Save, which Ctrl+S triggers.
    static QAction *saveAction(MainWindow &window)
    {
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->shortcut() == QKeySequence(QKeySequence::Save))
                return action;
        }
        return nullptr;
    }

    static QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // Notes the question a message box asks and answers it: with the button of that text, or
    // with the key "Escape".
    static void answerQuestion(QMessageBox &box, const QString &answer, QStringList &questions)
    {
        questions << box.text();
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(&box, Qt::Key_Escape);
        for (QAbstractButton *button : box.buttons()) {
            if (button->text().remove(QLatin1Char('&')) == answer)
                button->click();
        }
    }

    // Saves as Ctrl+S does, answering each question asked on the way with `answer` (see
    // answerQuestion()), its first line noted in `questions` and its second in `details`; what
    // the save said, or nothing where it did not end in time.
    static std::optional<bool> saveAnswering(MainWindow &window, const QString &answer, QStringList &questions,
                                             QStringList &details)
    {
        QTimer answers;
        QObject::connect(&answers, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                details << box->informativeText();
                answerQuestion(*box, answer, questions);
            }
        });
        answers.start(10);
        std::optional<bool> saved;
        window.save([&saved](bool ok) { saved = ok; });
        QTest::qWaitFor([&saved] { return saved.has_value(); }, 15000);
        return saved;
    }

    // Answers the next modal message box with the button of that text.
    static void answerNextMessageBox(const QString &buttonText, QString *seenTitle)
    {
        QTimer::singleShot(0, [buttonText, seenTitle] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            *seenTitle = box->windowTitle();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == buttonText)
                    button->click();
            }
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("main-window"));
    }

    void init()
    {
        // A window whose controller lacks a hook fails here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("controller hook .* not installed")));
    }

    void timelinePanelHeight_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("height");
        QTest::newRow("nothing stored") << QVariant() << 450;
        QTest::newRow("200") << QVariant(200.0) << 300;
        QTest::newRow("1000") << QVariant(1000.0) << 600;
        QTest::newRow("520") << QVariant(520.0) << 520;
    }
    void timelinePanelHeight()
    {
        QFETCH(QVariant, stored);
        if (stored.isValid())
            QSettings().setValue(QString(MainWindow::kTimelineHeightKey), stored);
        else
            QSettings().remove(QString(MainWindow::kTimelineHeightKey));
        QPointer<MainWindow> window = makeWindow();
        window->show();
        auto *panel = window->findChild<QFrame *>(QStringLiteral("timelinePanel"));
        QVERIFY(panel);
        QTEST(panel->height(), "height");
        // Only a drag writes the setting; showing the window leaves it as it was.
        QCOMPARE(QSettings().value(QString(MainWindow::kTimelineHeightKey)), stored);
        delete window;
    }

    void timelineMovesUpUnderASelectedScene()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        auto *panel = window->findChild<QFrame *>(QStringLiteral("timelinePanel"));
        Project *project = window->session().document()->project();
        QWidget *bar = window->actionBar();
        QVERIFY(bar);
        project->setSelectedSceneID(std::nullopt);
        QCOMPARE(panel->layout()->contentsMargins().top(), 8);
        QVERIFY(!bar->isVisible());
        project->setSelectedSceneID(project->scenes().first()->id());
        QCOMPARE(panel->layout()->contentsMargins().top(), 6);
        // The action bar stands above the timeline, 8 px below the panel's top and 6 px above
        // the timeline's frame.
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(bar->mapTo(panel, QPoint(0, 0)).y(), 8);
        QWidget *timeline = window->findChild<QWidget *>(QStringLiteral("timelineView"));
        QVERIFY(timeline);
        QCOMPARE(timeline->parentWidget()->mapTo(panel, QPoint(0, 0)).y(), 8 + bar->height() + 6);
        project->setSelectedSceneID(std::nullopt);
        QCOMPARE(panel->layout()->contentsMargins().top(), 8);
        QVERIFY(!bar->isVisible());
        delete window;
    }

    void panesAndToolbar()
    {
        QSettings().remove(QString(MainWindow::kTimelineHeightKey));
        QPointer<MainWindow> window = makeWindow();
        window->show();
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        for (const char *name : {"organizerSidebar", "inspector", "timelineView", "sceneStrip", "previewPanel"})
            QVERIFY2(window->findChild<QWidget *>(QLatin1String(name)), name);
        auto *organizer = window->findChild<QWidget *>(QStringLiteral("organizerSidebar"));
        QVERIFY(organizer->width() >= 200 && organizer->width() <= 280);
        auto *inspector = window->findChild<QWidget *>(QStringLiteral("inspector"));
        QCOMPARE(inspector->minimumWidth(), 220);
        QCOMPARE(inspector->maximumWidth(), 320);
        QVERIFY(inspector->width() >= 220 && inspector->width() <= 320);
        // The preview sits above the timeline panel, in the same column.
        auto *preview = window->findChild<QWidget *>(QStringLiteral("previewPanel"));
        auto *timeline = window->findChild<QWidget *>(QStringLiteral("timelinePanel"));
        QVERIFY(preview->mapTo(window, QPoint(0, preview->height())).y() <= timeline->mapTo(window, QPoint()).y());

        auto *toolbar = window->findChild<QToolBar *>(QStringLiteral("mainToolbar"));
        QVERIFY(toolbar);
        QStringList shown;
        QList<QImage> icons;
        for (QAction *action : toolbar->actions()) {
            QWidget *widget = toolbar->widgetForAction(action);
            if (!action->isVisible() || !widget || !qobject_cast<QToolButton *>(widget))
                continue;
            shown << qobject_cast<QToolButton *>(widget)->text();
            icons << qobject_cast<QToolButton *>(widget)->icon().pixmap(16, 16).toImage();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Project Settings"), QStringLiteral("Export"),
                                     QStringLiteral("Inspector")}));
        // The application's own symbols, whatever the desktop's icon theme holds.
        QCOMPARE(icons, (QList<QImage>{ui::symbolIcon(u"gearshape").pixmap(16, 16).toImage(),
                                       ui::symbolIcon(u"square.and.arrow.up").pixmap(16, 16).toImage(),
                                       ui::symbolIcon(u"sidebar.trailing").pixmap(16, 16).toImage()}));
        QVERIFY(window->findChild<QToolButton *>(QStringLiteral("updatePill")));

        // The inspector button shows and hides the inspector column.
        QVERIFY(window->inspectorDock()->isVisible());
        window->inspectorAction()->trigger();
        QVERIFY(!window->inspectorDock()->isVisible());
        window->inspectorAction()->trigger();
        QVERIFY(window->inspectorDock()->isVisible());
        delete window;
    }

    void exportNeedsAScene()
    {
        QPointer<MainWindow> window = makeWindow();
        QVERIFY(window->exportAction()->isEnabled());
        window->session().document()->project()->setScenes({});
        QVERIFY(!window->exportAction()->isEnabled());
        QVERIFY(window->previewPanel().showsNoScenes());
        delete window;
    }

    void projectSettingsMenu()
    {
        QPointer<MainWindow> window = makeWindow();
        Project *project = window->session().document()->project();
        QMenu *menu = window->projectSettingsMenu();
        QVERIFY(menuAction(menu, QStringLiteral("16:9 (1920×1080)"))->isChecked());
        QVERIFY(menuAction(menu, QStringLiteral("60 fps"))->isChecked());

        project->setWidth(1280);
        project->setHeight(720);
        QAction *custom = menuAction(menu, QStringLiteral("Custom (1280×720)"));
        QVERIFY(custom);
        QVERIFY(custom->isChecked());
        custom->trigger(); // changes nothing
        QCOMPARE(project->width(), 1280);
        QCOMPARE(project->height(), 720);

        menuAction(menu, QStringLiteral("9:16 (1080×1920)"))->trigger();
        QCOMPARE(project->width(), 1080);
        QCOMPARE(project->height(), 1920);
        QVERIFY(!menuAction(menu, QStringLiteral("Custom (1280×720)")));
        QVERIFY(menuAction(menu, QStringLiteral("9:16 (1080×1920)"))->isChecked());

        project->setFps(25);
        for (const QString &rate : {QStringLiteral("24 fps"), QStringLiteral("30 fps"), QStringLiteral("60 fps")})
            QVERIFY(!menuAction(menu, rate)->isChecked());
        menuAction(menu, QStringLiteral("30 fps"))->trigger();
        QCOMPARE(project->fps(), 30);
        delete window;
    }

    void exportAndEditingCommandsWaitForExportsAndExtraction()
    {
        QPointer<MainWindow> window = makeWindow();
        ProjectController &controller = window->controller();
        QVERIFY(window->exportAction()->isEnabled());
        controller.setIsExporting(true);
        QVERIFY(!window->exportAction()->isEnabled());
        QVERIFY(!window->duplicateAction()->isEnabled());
        controller.setIsExporting(false);
        QVERIFY(window->exportAction()->isEnabled());
        controller.setExportCompleted(true); // the result is still shown
        QVERIFY(!window->exportAction()->isEnabled());
        controller.setExportCompleted(false);
        controller.setIsExtractingMedia(true);
        QVERIFY(!window->exportAction()->isEnabled());
        controller.setIsExtractingMedia(false);
        QVERIFY(window->exportAction()->isEnabled());

        QSignalSpy sheet(window.data(), &MainWindow::showExportSheetChanged);
        window->exportAction()->trigger();
        QVERIFY(window->showExportSheet());
        QCOMPARE(sheet.count(), 1);
        // The sheet opens over the window; closing it clears the request.
        auto *exportSheet = window->findChild<exporting::ExportSheet *>();
        QVERIFY(exportSheet);
        QTRY_VERIFY_WITH_TIMEOUT(exportSheet->isVisible(), 60000);
        exportSheet->reject();
        QVERIFY(!window->showExportSheet());
        QCOMPARE(sheet.count(), 2);
        delete window;
    }

    // A screen recording ends in an edit of the project: it cannot start while an export
    // reads the project or shows its result.
    void screenRecordingWaitsForExports()
    {
        QPointer<MainWindow> window = makeWindow();
        ProjectController &controller = window->controller();
        QVERIFY(window->screenRecordingAction()->isEnabled());
        controller.setIsExporting(true);
        QVERIFY(!window->screenRecordingAction()->isEnabled());
        controller.setIsExporting(false);
        QVERIFY(window->screenRecordingAction()->isEnabled());
        controller.setExportCompleted(true);
        QVERIFY(!window->screenRecordingAction()->isEnabled());
        controller.setExportCompleted(false);
        QVERIFY(window->screenRecordingAction()->isEnabled());
        delete window;
    }

    void aspectRatioIsOneUndoStep()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        Project &project = window->controller().project();
        window->chooseAspectRatio(QStringLiteral("1080×1920"));
        QCOMPARE(project.width(), 1080);
        QCOMPARE(project.height(), 1920);
        QVERIFY(window->session().isEdited());
        QTRY_COMPARE(window->undoAction()->text(), QStringLiteral("Undo Change Aspect Ratio"));
        QVERIFY(window->undoAction()->isEnabled());

        window->undoAction()->trigger();
        QCOMPARE(project.width(), 1920);
        QCOMPARE(project.height(), 1080);
        QTRY_COMPARE(window->redoAction()->text(), QStringLiteral("Redo Change Aspect Ratio"));
        window->redoAction()->trigger();
        QCOMPARE(project.width(), 1080);
        QCOMPARE(project.height(), 1920);
        // While an export runs, nothing is undone from the menu.
        window->controller().setIsExporting(true);
        QVERIFY(!window->undoAction()->isEnabled());
        delete window;
    }

    // During an export the project's size and rate stay as the export reads them: the rows
    // are disabled, and a choice that still arrives changes nothing.
    void projectSettingsWaitForTheExport()
    {
        QPointer<MainWindow> window = makeWindow();
        Project &project = window->controller().project();
        window->controller().setIsExporting(true);
        QMenu *menu = window->projectSettingsMenu();
        for (const QString &row : {QStringLiteral("1:1 (1080×1080)"), QStringLiteral("30 fps")})
            QVERIFY(!menuAction(menu, row)->isEnabled());
        window->chooseAspectRatio(QStringLiteral("1080×1080"));
        window->chooseFrameRate(QStringLiteral("30"));
        QCOMPARE(project.width(), 1920);
        QCOMPARE(project.height(), 1080);
        QCOMPARE(project.fps(), 60);
        QVERIFY(!window->session().isEdited());
        QVERIFY(menuAction(menu, QStringLiteral("16:9 (1920×1080)"))->isChecked());

        window->controller().setIsExporting(false);
        QVERIFY(menuAction(menu, QStringLiteral("1:1 (1080×1080)"))->isEnabled());
        menuAction(menu, QStringLiteral("30 fps"))->trigger();
        QCOMPARE(project.fps(), 30);
        delete window;
    }

    void windowKeys()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(window->keyMonitor());
        Project &project = window->controller().project();
        QWidget *preview = &window->previewPanel();

        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(project.playbackState(), Project::PlaybackState::playing);
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);

        // "]" goes to the next scene's start: after the only scene, the project's end.
        QTest::keyClick(preview, Qt::Key_BracketRight);
        QCOMPARE(project.globalTime(), 3.0);
        QTest::keyClick(preview, Qt::Key_Left);
        QCOMPARE(project.globalTime(), 0.0);
        QTest::keyClick(preview, Qt::Key_Down); // one frame on
        QCOMPARE(project.globalTime(), 1.0 / project.fps());

        // Typing into a field of the window types: the key is left alone.
        auto *field = new QLineEdit(window->findChild<QWidget *>(QStringLiteral("inspector")));
        field->show();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Space);
        QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(field->text(), QStringLiteral(" "));

        // A window of its own (not a dialog of this one) is none of its business.
        QWidget other;
        other.show();
        QTest::keyClick(&other, Qt::Key_Space);
        QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);

        // An open menu keeps its keys: the arrows move through it, not the playhead.
        QMenu menu;
        menu.addAction(QStringLiteral("One"));
        menu.addAction(QStringLiteral("Two"));
        menu.popup(window->mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
        const double before = project.globalTime();
        QTest::keyClick(&menu, Qt::Key_Down);
        QCOMPARE(project.globalTime(), before);
        menu.close();

        // During an export the keys are swallowed and do nothing.
        window->controller().setIsExporting(true);
        QTest::keyClick(preview, Qt::Key_Space);
        QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);
        window->controller().setIsExporting(false);

        // Hidden, the window listens no more; shown again, it does.
        window->hide();
        QVERIFY(!window->keyMonitor());
        window->show();
        QVERIFY(window->keyMonitor());
        delete window;
    }

    // The card of an ended export takes the keyboard as it shows: Return and Escape close it
    // (the selection beneath stays), wherever the focus was before; a running export's card
    // keeps Escape from the window and does not cancel.
    void exportCardTakesTheKeys_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("key");
        QTest::newRow("completed, Return") << false << int(Qt::Key_Return);
        QTest::newRow("completed, Escape") << false << int(Qt::Key_Escape);
        QTest::newRow("failed, Return") << true << int(Qt::Key_Return);
        QTest::newRow("failed, Escape") << true << int(Qt::Key_Escape);
    }
    void exportCardTakesTheKeys()
    {
        QFETCH(bool, failed);
        QFETCH(int, key);
        QPointer<MainWindow> window = makeWindow();
        window->show();
        QVERIFY(kinora::testing::makeActive(*window));
        ProjectController &controller = window->controller();
        ZoomSegment zoom;
        zoom.id = QUuid::createUuid();
        controller.project().scenes().first()->setZoomSegments({zoom});
        const QUuid selected = zoom.id;
        controller.setSelection(SelectedItem::zoomSegment(selected));
        window->previewPanel().setFocus();

        controller.setIsExporting(true);
        auto *overlays = window->findChild<QWidget *>(QStringLiteral("windowOverlays"));
        QVERIFY(overlays && overlays->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(controller.isExporting());
        QCOMPARE(controller.selectedZoomSegmentID(), std::optional<QUuid>(selected));

        controller.setIsExporting(false);
        if (failed)
            controller.setExportFailureMessage(QStringLiteral("The disk is full."));
        else
            controller.setExportCompleted(true);
        QTRY_VERIFY_WITH_TIMEOUT(overlays->isVisible() && QApplication::focusWidget(), 60000);
        auto *done = overlays->findChild<QPushButton *>(QStringLiteral("exportDone"));
        QVERIFY(done && done->isVisible());
        QCOMPARE(QApplication::focusWidget(), done);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(!controller.exportCompleted());
        QVERIFY(!controller.exportFailureMessage());
        QVERIFY(!overlays->isVisible());
        QCOMPARE(controller.selectedZoomSegmentID(), std::optional<QUuid>(selected));
        delete window;
    }

    // Copy and Paste of the Edit menu, then a picture pasted once something else was copied,
    // and Ctrl+B slicing the clip under the playhead.
    void editMenuCopiesPastesAndSlices()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        QApplication::setActiveWindow(window);
        ProjectController &controller = window->controller();
        const ScenePtr scene = controller.project().scenes().first();
        SceneElement title;
        title.id = QUuid::createUuid();
        title.kind = SceneElement::Kind::text;
        title.key = QStringLiteral("pw-text-title");
        title.text = QStringLiteral("Launch day");
        scene->setElements({title});
        controller.project().setSelectedSceneID(scene->id());
        controller.setSelection(SelectedItem::element(title.id));
        QGuiApplication::clipboard()->clear();
        QTRY_COMPARE(window->copyAction()->text(), QStringLiteral("Copy Text"));

        window->copyAction()->trigger();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("app.Plinkwave.Kinora.element")));
        QTRY_COMPARE(window->pasteAction()->text(), QStringLiteral("Paste Text"));
        QVERIFY(window->pasteAction()->isEnabled());
        window->pasteAction()->trigger();
        QCOMPARE(scene->elements().size(), 2);
        QCOMPARE(scene->elements().at(1).text, title.text);
        QVERIFY(scene->elements().at(1).id != title.id);
        QTRY_COMPARE(window->undoAction()->text(), QStringLiteral("Undo Paste ") + title.displayName());

        // A picture copied since is pasted as media, not the element.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "png").write(picture));
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        window->pasteAction()->trigger();
        QTRY_COMPARE(scene->elements().size(), 3); // read in the background
        QCOMPARE(scene->elements().at(2).kind, SceneElement::Kind::media);

        // Ctrl+B cuts the clip under the playhead in two.
        QCOMPARE(window->sliceAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        controller.project().setGlobalTime(1.5);
        controller.setSelection(SelectedItem::element(title.id));
        const qsizetype before = scene->elements().size();
        QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
        QTRY_COMPARE(scene->elements().size(), before + 1);
        QGuiApplication::clipboard()->clear();
        delete window;
    }

    void titleShowsTheNameAndTheEditedMark()
    {
        QPointer<MainWindow> window = makeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Untitled[*]"));
        QVERIFY(!window->isWindowModified());
        window->session().document()->project()->setFps(24);
        QVERIFY(window->isWindowModified());
        delete window;
    }

    void closingWithUnsavedEditsAsks()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        window->session().document()->project()->setFps(24);

        QString title;
        answerNextMessageBox(QStringLiteral("Cancel"), &title);
        QVERIFY(!window->close());
        QCOMPARE(title, QStringLiteral("Unsaved Changes"));
        QVERIFY(window);
        QVERIFY(window->isVisible());

        title.clear();
        answerNextMessageBox(QStringLiteral("Don't Save"), &title);
        window->close();
        QCOMPARE(title, QStringLiteral("Unsaved Changes"));
        QTRY_VERIFY(window.isNull()); // closed and deleted
    }

    // Goes to `folder`, selects `name` in the dialog's list once the folder is listed and
    // presses Return, as a user picking it would; nothing happens while the listing has not
    // come in yet.
    static void pickInFileDialogList(QFileDialog &dialog, const QString &folder, const QString &name)
    {
        if (dialog.directory() != QDir(folder)) {
            dialog.setDirectory(folder);
            return;
        }
        auto *list = dialog.findChild<QListView *>(QStringLiteral("listView"));
        if (!list || !list->model())
            return;
        QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() != name)
                continue;
            list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            list->setCurrentIndex(index);
            static_cast<QDialog &>(dialog).accept();
            return;
        }
    }

    // Typing "Demo" where "Demo.kinora" exists asks about "Demo.kinora", the package the
    // save would replace; a new name asks nothing.
    void saveAsAsksBeforeReplacingThePackage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickedInTheList"); // the package chosen in the dialog's list, then Return
        QTest::addColumn<QString>("answer"); // to the question; empty: none is expected
        QTest::addColumn<int>("fpsOnDisk");
        QTest::newRow("without extension, kept") << QStringLiteral("Demo") << false << QStringLiteral("Cancel") << 60;
        QTest::newRow("without extension, replaced") << QStringLiteral("Demo") << false << QStringLiteral("Replace") << 24;
        QTest::newRow("a new name") << QStringLiteral("Fresh") << false << QString() << 24;
        // The dialog would step into the package folder instead of choosing it.
        QTest::newRow("the package picked, replaced") << QStringLiteral("Demo") << true << QStringLiteral("Replace") << 24;
    }
    void saveAsAsksBeforeReplacingThePackage()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pickedInTheList);
        QFETCH(QString, answer);
        QFETCH(int, fpsOnDisk);
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("Demo.kinora"));
        QVERIFY(ProjectDocument::write(ProjectDocument::createNew()->snapshot(), existing));
        QPointer<MainWindow> window = makeWindow();
        window->show();
        window->session().document()->project()->setFps(24);

        QStringList questions;
        QElapsedTimer dialogSince;
        QTimer answers;
        connect(&answers, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                // A dialog that will not close fails the test instead of holding it.
                if (!dialogSince.isValid())
                    dialogSince.start();
                if (dialogSince.hasExpired(20000)) {
                    files->reject();
                    return;
                }
                if (pickedInTheList)
                    pickInFileDialogList(*files, folder.path(), typed + QStringLiteral(".kinora"));
                else
                    kinora::testing::answerFileDialog(*files, folder.filePath(typed));
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                answerQuestion(*box, answer, questions);
            }
        });
        answers.start(10);
        std::optional<bool> saved;
        window->saveAs([&saved](bool ok) { saved = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 15000);
        answers.stop();

        const QString written = folder.filePath(typed + QStringLiteral(".kinora"));
        if (answer.isEmpty()) {
            QCOMPARE(questions, QStringList());
        } else {
            QCOMPARE(questions.size(), 1);
            QCOMPARE(questions.first(), QStringLiteral("“Demo.kinora” already exists. Do you want to replace it?"));
        }
        QCOMPARE(*saved, fpsOnDisk == 24);
        Result<std::unique_ptr<ProjectDocument>, DocumentError> onDisk = ProjectDocument::open(written);
        QVERIFY(onDisk);
        QCOMPARE((*onDisk)->project()->fps(), fpsOnDisk);
        delete window;
    }

    // Ctrl+S on a project renamed while open, with another project put under its old name since:
    // asked as a Save As asks before replacing a package; replaced only when the answer says so.
    void saveAsksBeforeReplacingAnotherProjectAtItsPlace_data()
    {
        QTest::addColumn<QString>("answer"); // a button's text, or a key
        QTest::newRow("cancelled") << QStringLiteral("Cancel");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("replaced") << QStringLiteral("Replace");
    }
    void saveAsksBeforeReplacingAnotherProjectAtItsPlace()
    {
        QFETCH(QString, answer);
        QTemporaryDir folder;
        const QString place = folder.filePath(QStringLiteral("a.kinora"));
        QPointer<MainWindow> window = shownWindowOn(place);
        QVERIFY(window);
        window->session().document()->project()->setFps(24);
        QVERIFY(window->session().isEdited());

        const QString moved = folder.filePath(QStringLiteral("moved.kinora"));
        QVERIFY(QDir().rename(place, moved));
        // Another project, with a picture of its own listed in its manifest.
        QVERIFY(test::makePackage(place, test::withAssets(test::minimalManifest(),
                                                          QJsonArray{test::assetJson(QStringLiteral("mine.png"), QStringLiteral("image/png"))}),
                                  {{QStringLiteral("mine.png"), QByteArray(5000, 'm')}}));
        const QMap<QString, QByteArray> anotherBefore = test::treeListing(place);
        const QMap<QString, QByteArray> movedBefore = test::treeListing(moved);
        QVERIFY(anotherBefore.contains(QStringLiteral("assets/mine.png")) && movedBefore.contains(QStringLiteral("project.json")));

        QStringList questions;
        QStringList details;
        const std::optional<bool> saved = saveAnswering(*window, answer, questions, details);
        QVERIFY(saved);

        QCOMPARE(questions, QStringList{QStringLiteral("“a.kinora” already exists. Do you want to replace it?")});
        const bool replaced = answer == QLatin1String("Replace");
        QCOMPARE(*saved, replaced);
        QCOMPARE(window->session().isEdited(), !replaced);
        QCOMPARE(test::treeListing(moved), movedBefore);
        if (replaced) {
            Result<std::unique_ptr<ProjectDocument>, DocumentError> onDisk = ProjectDocument::open(place);
            QVERIFY(onDisk);
            QCOMPARE((*onDisk)->project()->fps(), 24);
        } else {
            // The other project whole, file for file and byte for byte.
            QCOMPARE(test::treeListing(place), anotherBefore);
            QCOMPARE(test::entriesOf(folder.path()), (QStringList{QStringLiteral("a.kinora"), QStringLiteral("moved.kinora")}));
        }
        delete window;
    }

    // The question says what is at the place, naming the folder the save would replace, in each
    // way another folder comes to be there with nothing renamed; Cancel leaves it whole.
    void saveAsksInWordsOfWhatIsAtItsPlace_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("said"); // the question's second line; %1 is the folder "a.kinora"
        const QString aProject = QStringLiteral("The folder “%1/a.kinora” is not the one this window opened or last saved. "
                                                "It holds a project; replacing it will overwrite that project's contents.");
        QTest::newRow("the folder re-created empty")
            << QStringLiteral("re-created empty")
            << QStringLiteral("The folder “%1/a.kinora” is not the one this window opened or last saved. It is empty.");
        QTest::newRow("saved meanwhile by another window of the same project")
            << QStringLiteral("saved by another window") << aProject;
        QTest::newRow("a backup of the same project restored") << QStringLiteral("backup restored") << aProject;
        QTest::newRow("the package this window wrote one save earlier put back")
            << QStringLiteral("one save earlier put back") << aProject;
        QTest::newRow("a link swapped in")
            << QStringLiteral("link swapped in")
            << QStringLiteral("The folder “%1/b.kinora” (where the link “a.kinora” leads) is not the one this window "
                              "opened or last saved. It holds a project; replacing it will overwrite that project's "
                              "contents.");
    }
    void saveAsksInWordsOfWhatIsAtItsPlace()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QString place = folder.filePath(QStringLiteral("a.kinora"));
        const QString aside = folder.filePath(QStringLiteral("aside.kinora"));
        QPointer<MainWindow> window = shownWindowOn(place);
        QVERIFY(window);
        QStringList questions;
        QStringList details;
        const auto saveWaiting = [&](MainWindow &saving) {
            return saveAnswering(saving, QStringLiteral("Cancel"), questions, details) == std::optional<bool>(true);
        };
        if (meanwhile == QLatin1String("backup restored"))
            QVERIFY(test::copyFolder(place, aside));
        window->session().document()->project()->setFps(24);
        if (meanwhile == QLatin1String("re-created empty")) {
            QVERIFY(QDir(place).removeRecursively() && QDir().mkdir(place));
            QCOMPARE(test::entriesOf(place), QStringList());
        } else if (meanwhile == QLatin1String("saved by another window")) {
            QPointer<MainWindow> other = shownWindowOn(place);
            QVERIFY(other);
            other->session().document()->project()->setFps(30);
            QVERIFY(saveWaiting(*other));
            delete other;
            QCOMPARE(test::manifestOf(place).value(QStringLiteral("fps")).toInt(), 30);
        } else if (meanwhile == QLatin1String("backup restored")) {
            QVERIFY(QDir(place).removeRecursively() && QDir().rename(aside, place));
        } else if (meanwhile == QLatin1String("one save earlier put back")) {
            // Saved, that package moved aside, saved again where it was, then put back over the second.
            QVERIFY(saveWaiting(*window));
            QVERIFY(QDir().rename(place, aside));
            window->session().document()->project()->setFps(25);
            QVERIFY(saveWaiting(*window));
            QVERIFY(QDir(place).removeRecursively() && QDir().rename(aside, place));
            QCOMPARE(test::manifestOf(place).value(QStringLiteral("fps")).toInt(), 24);
            window->session().document()->project()->setFps(30);
        } else if (meanwhile == QLatin1String("link swapped in")) {
            QVERIFY(ProjectDocument::write(ProjectDocument::createNew()->snapshot(), folder.filePath(QStringLiteral("b.kinora"))));
            QVERIFY(QDir().rename(place, aside) && QFile::link(folder.filePath(QStringLiteral("b.kinora")), place));
        }
        const QMap<QString, QByteArray> before = test::treeListing(place);
        QCOMPARE(questions, QStringList());

        const std::optional<bool> saved = saveAnswering(*window, QStringLiteral("Cancel"), questions, details);
        QVERIFY(saved);
        QCOMPARE(questions, QStringList{QStringLiteral("“a.kinora” already exists. Do you want to replace it?")});
        QCOMPARE(details, QStringList{said.arg(folder.path())});
        QVERIFY(!*saved);
        QVERIFY(window->session().isEdited());
        QCOMPARE(test::treeListing(place), before);
        delete window;
    }

    // Ctrl+S pressed again while the first save is finishing, its folder already at the place and
    // the window not yet told: no question, and both saves are written.
    void aSecondSaveDuringASaveDoesNotAsk()
    {
        QTemporaryDir folder;
        const QString place = folder.filePath(QStringLiteral("a.kinora"));
        QPointer<MainWindow> window = shownWindowOn(place);
        QVERIFY(window);
        QSignalSpy finished(&window->session(), &DocumentSession::saveFinished);
        const auto folderAtThePlace = [&place] {
            struct stat status{};
            return ::stat(QFile::encodeName(place).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const ino_t opened = folderAtThePlace();
        QVERIFY(opened != 0);

        QStringList questions;
        QTimer answers;
        connect(&answers, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                answerQuestion(*box, QStringLiteral("Cancel"), questions);
        });
        answers.start(10);
        QAction *save = saveAction(*window);
        QVERIFY(save);
        window->session().document()->project()->setFps(24);
        save->trigger();
        // Held here, the event loop not running, until the first save's folder is at the place:
        // the window hears of it only once this returns.
        QElapsedTimer waited;
        waited.start();
        while (folderAtThePlace() == opened && !waited.hasExpired(30000))
            QThread::yieldCurrentThread();
        QVERIFY(folderAtThePlace() != opened);
        QVERIFY(window->session().isSaving());
        QCOMPARE(finished.count(), 0);
        window->session().document()->project()->setFps(30);
        save->trigger();

        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 2 || !questions.isEmpty(), 15000);
        answers.stop();
        QCOMPARE(questions, QStringList());
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(0).first().toBool(), true);
        QCOMPARE(finished.at(1).first().toBool(), true);
        QVERIFY(!window->session().isEdited());
        QCOMPARE(test::manifestOf(place).value(QStringLiteral("fps")).toInt(), 30);
        delete window;
    }

    // A part of the controller that waits in an event loop of its own as it goes (a sound output
    // does), with the window asking for a repaint just then: nothing paints the going controller.
    void aControllerWaitingAsItGoesIsNotPainted()
    {
        // Counts the paints that reach the window or anything in it, and holds them back: a
        // widget painting from a controller that is gone would crash instead of failing here.
        struct PaintCounter : QObject
        {
            QPointer<QWidget> window;
            int paints = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() != QEvent::Paint || !window || !watched->isWidgetType())
                    return false;
                auto *widget = static_cast<QWidget *>(watched);
                if (widget != window && !window->isAncestorOf(widget))
                    return false;
                ++paints;
                return true;
            }
        };
        struct WaitsAsItGoes : QObject
        {
            PaintCounter *counter = nullptr;
            bool *waited = nullptr;
            ~WaitsAsItGoes() override
            {
                if (!counter->window)
                    return;
                qApp->installEventFilter(counter);
                counter->window->update();
                QCoreApplication::processEvents();
                qApp->removeEventFilter(counter);
                *waited = true;
            }
        };
        QPointer<MainWindow> window = makeWindow();
        window->controller().project().addScene(QStringLiteral("Scene"), 3);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        PaintCounter counter;
        counter.window = window.data();
        // The counter does see the window's repaints while it is shown.
        qApp->installEventFilter(&counter);
        window->update();
        QTRY_VERIFY(counter.paints > 0);
        qApp->removeEventFilter(&counter);
        counter.paints = 0;

        bool waited = false;
        auto *part = new WaitsAsItGoes;
        part->counter = &counter;
        part->waited = &waited;
        part->setParent(&window->controller());
        delete window;
        QVERIFY(window.isNull());
        QVERIFY(waited);
        QCOMPARE(counter.paints, 0);
    }

    void closingWithoutEditsDoesNotAsk()
    {
        QPointer<MainWindow> window = makeWindow();
        window->show();
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
    }
};

KINORA_TEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
