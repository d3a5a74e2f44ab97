// Every command a user reaches in the document window: each menu item, each window key and
// each entry of the preview's element menu, on the real window, controller and document
// (offscreen, on a stand-in page; no hook is filled by the test). A row names how the
// command is reached, what is selected first, what must have changed in the model and the
// undo step it leaves. A new command gets a row here: `everyCommandHasARow` fails until it has.
#include "preview/FakeEnginePorts.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/KeyShortcuts.h"
#include "app/MainWindow.h"
#include "app/WindowOverlays.h"
#include "capture/CoordinatorFakes.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "app/RecoveryStore.h"
#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "document/ProjectDocument.h"
#include "editing/ElementClipboard.h"
#include "controller/ElementStyles.h"
#include "inspector/InspectorPanel.h"
#include "model/FrameCatalog.h"
#include "inspector/MotionTile.h"
#include "inspector/TextInspectorRules.h"
#include "inspector/TextInspectorSection.h"
#include "model/CameraPreset.h"
#include "model/Framing.h"
#include "model/Project.h"
#include "preview/InspectableWebView.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "strip/SceneLaneArea.h"
#include "strip/SceneStripView.h"
#include "strip/MusicLaneView.h"
#include "library/MusicCommands.h"
#include "library/ToneFile.h"
#include "strip/actionbar/ClipSpeedControl.h"
#include "strip/actionbar/DoubleSlider.h"
#include "strip/actionbar/LevelControls.h"
#include "strip/actionbar/TimelineActionBar.h"
#include "editing/ZoomEdits.h"
#include "library/MusicCommands.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "editing/ClipSlicing.h"
#include "timeline/panel/ClipMenus.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineRuler.h"
#include "timeline/panel/TimelineView.h"
#include "strip/inputs/HexColorField.h"
#include "strip/inputs/HexColorPicker.h"
#include "strip/inputs/ScrubField.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerScrubHover.h"
#include "organizer/OrganizerScrubStrip.h"
#include "library/AssetDeletion.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QHoverEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include "support/TestMain.h"
#include "app/FileDialogAnswer.h"

#include <functional>
#include <vector>

using namespace kinora;
using namespace kinora::app;

namespace window_commands {

// The window under test with the scene every row starts from: a centred title over media
// laid out beside it, a 3D model, one zoom and one callout.
struct WindowRig
{
    QPointer<MainWindow> window;
    WidgetPort *port = nullptr;
    ScenePtr scene;
    SceneElement title;
    SceneElement media;
    SceneElement model;
    ZoomSegment zoom;
    CalloutSegment callout;
    QString packagePath; // where File > Save writes
    QString folder;      // a folder of the row's own
    QStringList requests; // what the window asked of the application
    QStringList dialogs;  // the modal dialogs a row answered, by class

    ~WindowRig() { delete window.data(); }
    ProjectController &controller() { return window->controller(); }
    Project &project() { return window->controller().project(); }
    qsizetype count(SceneElement::Kind kind) const
    {
        const QList<SceneElement> elements = scene->elements();
        return std::count_if(elements.begin(), elements.end(), [kind](const SceneElement &e) { return e.kind == kind; });
    }
    std::optional<SceneElement> element(const QUuid &id) const
    {
        for (const SceneElement &e : scene->elements()) {
            if (e.id == id)
                return e;
        }
        return std::nullopt;
    }
};

using Step = std::function<void(WindowRig &)>;

struct CommandRow
{
    const char *name;
    QString trigger; // "menu:File/New", "key:Ctrl+D", "context:Delete"
    Step arrange;
    Step check;
    QString undoTitle; // the Edit menu's Undo item afterwards; empty: the window is gone
};

// The scene strip's commands besides its buttons and the tiles' menu: the gestures on the lane.
const QStringList kLaneGestures{QStringLiteral("lane:scrub"),     QStringLiteral("lane:tile 1"),
                                QStringLiteral("lane:resize 0"),   QStringLiteral("lane:reorder 1 0"),
                                QStringLiteral("lane:drop 1"),     QStringLiteral("plus:drop")};

// The timeline panel's gestures and rows: chips, empty lanes, add rows, the ruler and the empty
// panel's button.
const QStringList kTimelineGestures{
    QStringLiteral("timeline:select"),   QStringLiteral("timeline:trim"),     QStringLiteral("timeline:move"),
    QStringLiteral("timeline:wall"),     QStringLiteral("timeline:rename"),   QStringLiteral("timeline:empty tap"),
    QStringLiteral("timeline:add Text"), QStringLiteral("timeline:add Logo"), QStringLiteral("timeline:add Media"),
    QStringLiteral("timeline:scrub"),    QStringLiteral("timeline:add scene")};

// Menu items the table cannot drive without a live web page.
const QStringList kNeedsLivePage{QStringLiteral("View/Show Web Inspector")};

void selectTitle(WindowRig &rig)
{
    rig.controller().setSelectedElementID(rig.title.id);
}

// An edit through the controller, closed as one undo step.
void deleteTitle(WindowRig &rig)
{
    rig.controller().hooks().deleteElement(rig.title);
    QTRY_COMPARE(rig.window->undoAction()->text(), QStringLiteral("Undo Delete Launch day"));
}

void onlyTheTitle(WindowRig &rig)
{
    rig.scene->setElements({rig.title});
}

// Answers the next modal dialog once it shows: a file dialog with `path` (cancelled when
// empty).
void answerNextDialog(WindowRig &rig, const QString &path)
{
    auto *poll = new QTimer(rig.window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [&rig, path, poll] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->deleteLater();
        poll->stop();
        // Any kind of file dialog counts as one.
        rig.dialogs << (qobject_cast<QFileDialog *>(modal) ? QStringLiteral("QFileDialog")
                                                           : QLatin1String(modal->metaObject()->className()));
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (path.isEmpty()) {
                files->reject();
            } else {
                kinora::testing::answerFileDialog(*files, path);
            }
        }
    });
    poll->start();
}

timeline::TimelineView *timelineOf(WindowRig &rig)
{
    return rig.window->findChild<timeline::TimelineView *>();
}

// A press, moves on the way and a release, carrying the held button as a user's drag does.
void dragAcross(QWidget *widget, QPointF from, QPointF to)
{
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void titleTimed(WindowRig &rig)
{
    rig.scene->updateElements([&rig](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id == rig.title.id) {
                e.startTime = 0.5;
                e.endTime = 1.5;
            }
        }
    });
}

void requested(WindowRig &rig, const QString &what)
{
    QCOMPARE(rig.requests, QStringList{what});
}

// The card shows this bucket once its entrance ended, and the sidebar's row is selected.
Step cardShows(library::OrganizerBucket bucket)
{
    return [bucket](WindowRig &r) {
        QCOMPARE(r.window->organizerCard().bucket(), std::optional(bucket));
        QCOMPARE(r.window->organizerSidebar()->selection(), std::optional(bucket));
        organizer::FloatingOrganizerHost *host = r.window->organizerHost();
        QVERIFY(host->card());
        QCOMPARE(host->card()->bucket(), bucket);
        QTRY_VERIFY(host->card()->isVisible());
        QCOMPARE(host->card()->titleLabel()->text(), library::organizerBucketTitle(bucket));
    };
}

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

void titleDeleted(WindowRig &rig)
{
    QVERIFY(!rig.element(rig.title.id));
    QCOMPARE(rig.count(SceneElement::Kind::text), 0);
    QVERIFY(!rig.controller().selectedElementID());
    // The last text gone, the media beside it goes back to the middle.
    const std::optional<SceneElement> media = rig.element(rig.media.id);
    QVERIFY(media && media->framing && media->framing->spec);
    QCOMPARE(*media->framing->spec, PlacementPreset::preset(QStringLiteral("centered"))->spec);
    QVERIFY(rig.element(rig.model.id));
}

void titleDuplicated(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    const SceneElement copy = rig.scene->elements().last();
    QCOMPARE(copy.name, QStringLiteral("Text 1 Copy"));
    QCOMPARE(copy.x, std::optional<double>(984));
    QCOMPARE(rig.controller().selectedElementID(), std::optional<QUuid>(copy.id));
}

void titlePasted(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    QCOMPARE(rig.scene->elements().last().text, rig.title.text);
    QVERIFY(rig.scene->elements().last().id != rig.title.id);
}

void titleCopied(WindowRig &rig)
{
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("app.Plinkwave.Kinora.element")));
    QVERIFY(editing::ElementClipboard::shared().currentEntry());
    QCOMPARE(rig.scene->elements().size(), 3);
}

void titleSliced(WindowRig &rig)
{
    QCOMPARE(rig.count(SceneElement::Kind::text), 2);
    QVERIFY(rig.scene->elements().first().sliceGroupID);
}

void copyTitle(WindowRig &rig)
{
    selectTitle(rig);
    editing::ElementClipboard::shared().copy(rig.title, rig.controller().document());
}

Step sizeIs(int width, int height, double titleX, double titleWidth)
{
    return [=](WindowRig &rig) {
        QCOMPARE(rig.project().width(), width);
        QCOMPARE(rig.project().height(), height);
        const std::optional<SceneElement> title = rig.element(rig.title.id);
        QVERIFY(title);
        QCOMPARE(title->x, std::optional<double>(titleX));
        QCOMPARE(title->textMaxWidth, std::optional<double>(titleWidth));
        QVERIFY(rig.window->session().isEdited());
    };
}

Step fpsIs(int fps)
{
    return [fps](WindowRig &rig) { QCOMPARE(rig.project().fps(), fps); };
}

Step playheadAt(double time)
{
    return [time](WindowRig &rig) { QCOMPARE(rig.project().globalTime(), time); };
}

Step playheadFrom(double time)
{
    return [time](WindowRig &rig) { rig.project().setGlobalTime(time); };
}

Step playbackIs(Project::PlaybackState state)
{
    return [state](WindowRig &rig) { QCOMPARE(rig.project().playbackState(), state); };
}

void addSecondScene(WindowRig &rig)
{
    rig.project().addScene(QStringLiteral("Scene 2"), 2.0);
}

// The scene's camera move and the step that set it.
Step cameraMotionIs(std::optional<QString> preset)
{
    return [preset](WindowRig &rig) { QCOMPARE(rig.scene->cameraPreset(), preset); };
}

Step layoutIs(const QString &preset)
{
    return [preset](WindowRig &rig) {
        QCOMPARE(rig.scene->heroLayoutPresetID(), std::optional<QString>(preset));
    };
}

// The media becomes a 12.3 s video in the 3 s scene.
void mediaPlaysLonger(WindowRig &rig)
{
    rig.scene->updateElements([&rig](QList<SceneElement> &list) {
        for (SceneElement &element : list) {
            if (element.id != rig.media.id)
                continue;
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.src = QStringLiteral("plinkwave-asset://clip.mov");
            content.framesKey = QStringLiteral("frames-clip");
            content.frameCount = 1230;
            content.extractFps = 100;
            content.width = 1920;
            content.height = 1080;
            element.content = content;
        }
    });
}

// A picture of the document, dragged out of the organizer now.
library::OrganizerDragSlot::Started dragStoredPicture(WindowRig &rig)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Dropped.png");
    entry.originalName = QStringLiteral("Dropped.png");
    entry.mediaType = QStringLiteral("image/png");
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(bytes)))
        qFatal("cannot store a picture");
    const std::optional<library::OrganizerItem> item = library::organizerItem(*rig.window->session().document(),
                                                                              entry.filename);
    return library::sharedOrganizerDragSlot().start(rig.window->windowId(), *item);
}

// Sends a drag's arrival and drop at `at` of `target`, as the desktop does.
bool dropOn(QWidget *target, QPointF at, const QMimeData &data)
{
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void selectZoom(WindowRig &rig)
{
    rig.controller().setSelectedZoomSegmentID(rig.zoom.id);
}

void selectCallout(WindowRig &rig)
{
    rig.controller().setSelectedCalloutSegmentID(rig.callout.id);
}

// The media plays a video, and is selected.
void selectVideoClip(WindowRig &rig)
{
    rig.scene->updateElements([&](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id != rig.media.id)
                continue;
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.src = QStringLiteral("plinkwave-asset://clip.mov");
            content.frameCount = 180;
            content.extractFps = 60;
            e.content = content;
        }
    });
    rig.controller().setSelectedElementID(rig.media.id);
}

// ---- The zoom and callout lanes: their gestures, and their chips' menus (listed from the
// lanes themselves by the coverage check).
const QStringList kSegmentLaneGestures{
    QStringLiteral("segments:zoom add"),     QStringLiteral("segments:zoom select"),
    QStringLiteral("segments:zoom move"),    QStringLiteral("segments:zoom resize"),
    QStringLiteral("segments:zoom badge"),   QStringLiteral("segments:zoom edit"),
    QStringLiteral("segments:callout add"),  QStringLiteral("segments:callout select"),
    QStringLiteral("segments:callout move"), QStringLiteral("segments:callout resize"),
    QStringLiteral("segments:callout edit")};

timeline::SegmentLaneRow *segmentLaneOf(WindowRig &rig, const QString &kind)
{
    return timelineOf(rig)->segmentLane(kind == QLatin1String("zoom") ? timeline::LaneKind::zoom
                                                                      : timeline::LaneKind::callout);
}

// The media has a recorded cursor: zooms may follow it.
void mediaFollowsCursor(WindowRig &rig)
{
    rig.scene->updateElements([&](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id != rig.media.id)
                continue;
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.width = 1920;
            content.height = 1080;
            content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
            e.content = content;
        }
    });
}

void chooseFromContextMenu(QWidget *target, QPoint at, const QString &what);

// "segments:zoom move": a gesture on the zoom or callout lane of the rig's segment;
// "segmentMenu:zoom Delete": an item of its chip's menu.
void reachSegmentLane(WindowRig &rig, const QString &how, const QString &what)
{
    const QString kind = what.section(QLatin1Char(' '), 0, 0);
    const QString gesture = what.section(QLatin1Char(' '), 1);
    timeline::SegmentLaneRow *lane = segmentLaneOf(rig, kind);
    QVERIFY(lane && lane->isVisible());
    const QUuid id = kind == QLatin1String("zoom") ? rig.zoom.id : rig.callout.id;
    const QRectF chip = lane->chipRect(id);
    QVERIFY(!chip.isEmpty());
    const auto send = [lane](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, lane->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lane, &event);
    };
    if (how == QLatin1String("segmentMenu")) {
        chooseFromContextMenu(lane, chip.center().toPoint(), gesture);
    } else if (gesture == QLatin1String("add")) {
        // The free stretch after the segment.
        const QPointF at(lane->xOf((std::max(rig.zoom.end, rig.callout.end) + rig.scene->duration()) / 2),
                         chip.center().y());
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    } else if (gesture == QLatin1String("select")) {
        send(QEvent::MouseButtonPress, chip.center());
        send(QEvent::MouseButtonRelease, chip.center());
    } else if (gesture == QLatin1String("move")) {
        dragAcross(lane, chip.center(), chip.center() + QPointF(lane->trackWidth() / 10, 0));
    } else if (gesture == QLatin1String("resize")) {
        const QPointF handle(chip.right() - 3, chip.center().y());
        dragAcross(lane, handle, handle + QPointF(lane->trackWidth() / 10, 0));
    } else if (gesture == QLatin1String("badge")) {
        const QRectF badge = lane->badgeRect(id);
        QVERIFY(!badge.isEmpty());
        send(QEvent::MouseButtonPress, badge.center());
        send(QEvent::MouseButtonRelease, badge.center());
    } else if (gesture == QLatin1String("edit")) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            send(type, chip.center());
    } else {
        QFAIL(qPrintable(what));
    }
}

// The playhead moved into the segment: its aiming sheet or region editor is being opened.
Step playheadInto(double start, double end)
{
    return [start, end](WindowRig &r) {
        QTRY_VERIFY(r.project().globalTime() > start && r.project().globalTime() < end);
    };
}

// The menu items of both lanes' chips, as the table names them.
QStringList segmentMenuCommands(WindowRig &rig)
{
    QStringList commands;
    for (const QString kind : {QStringLiteral("zoom"), QStringLiteral("callout")}) {
        timeline::SegmentLaneRow *lane = segmentLaneOf(rig, kind);
        QMenu *menu = lane->makeChipMenu(kind == QLatin1String("zoom") ? rig.zoom.id : rig.callout.id, nullptr);
        for (QAction *action : menu->actions())
            commands << QStringLiteral("segmentMenu:") + kind + QLatin1Char(' ') + action->text();
        delete menu;
    }
    return commands;
}
// The zoom selected in a scene that can follow the cursor: its section offers the mode.
void zoomFollowingSelected(WindowRig &rig)
{
    mediaFollowsCursor(rig);
    rig.controller().setSelectedZoomSegmentID(rig.zoom.id);
}

// A 2 s music track, selected.
void selectMusic(WindowRig &rig)
{
    MusicTrack track;
    track.assetFilename = QStringLiteral("song.m4a");
    track.originalName = QStringLiteral("Song.m4a");
    track.sourceDuration = 60;
    track.duration = 2;
    rig.project().setMusicTrack(track);
    library::selectMusicTrack(rig.controller());
}

// The selections whose inspector sections the table must cover, besides the scene's.
const std::vector<void (*)(WindowRig &)> kSegmentSectionSelections{zoomFollowingSelected, selectZoom, selectCallout,
                                                                   selectMusic};
// ---- (end of the zoom and callout lanes' helpers)

// The selections whose action bar rows the table must cover.
const std::vector<void (*)(WindowRig &)> kBarSelections{selectTitle, selectZoom, selectCallout, selectVideoClip};

// A command of the action bar as the table names it: "bar:Split", "bar:Delete zoom",
// "bar:speed stop", "bar:Zoom level"; empty for a widget that is none.
QString barCommandName(QWidget *widget)
{
    if (qobject_cast<strip::SpeedStopButton *>(widget))
        return QStringLiteral("bar:speed stop");
    if (auto *row = qobject_cast<strip::LevelControlRow *>(widget))
        return QStringLiteral("bar:") + row->accessibleName();
    if (widget->objectName() == QLatin1String("actionBarSplit"))
        return QStringLiteral("bar:Split");
    if (widget->objectName() == QLatin1String("actionBarDelete")) {
        const QString mode = widget->parentWidget()->objectName();
        return QStringLiteral("bar:Delete ") + mode.mid(QStringLiteral("actionBar").size()).toLower();
    }
    return QString();
}

Step zoomLevelIs(double level)
{
    return [level](WindowRig &rig) { QVERIFY(std::abs(rig.scene->zoomSegments().first().level - level) < 1e-9); };
}


// ---- The timeline's clip and add-row menus, the media popover and organizer drops
// "timelineMenu:<target>/<item>[/<sub item>]", target one of title, media, model, logo (a
// logo is added first) or the add rows "add Logo", "add Text", "add Media";
// "timelinePopover:<option>"; "timelineDrop:<media|logo|empty>" (a stored picture).
void timelineMenuSliceTitle(WindowRig &rig, const QList<double> &cuts)
{
    for (const double t : cuts) {
        for (const SceneElement &e : rig.scene->elements()) {
            if (e.kind == SceneElement::Kind::text && e.startTime.value_or(0) < t
                && e.endTime.value_or(rig.scene->duration()) > t) {
                editing::slice(rig.controller(), e.id, t);
                break;
            }
        }
    }
}

// A small PNG picture.
QByteArray timelineMenuPng()
{
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG stored in the document as `name`, shown by `element`.
void timelineMenuStoredPicture(WindowRig &rig, SceneElement &element, const QString &name)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = name;
    entry.originalName = name;
    entry.mediaType = QStringLiteral("image/png");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(timelineMenuPng())))
        qFatal("cannot store a picture");
    ScreenContent content;
    content.src = QStringLiteral("plinkwave-asset://") + name;
    content.width = 32;
    content.height = 18;
    element.content = content;
}

// Image data on the system clipboard, as a screenshot tool leaves it; only the title in the scene.
void timelineMenuPictureOnClipboard(WindowRig &rig)
{
    rig.scene->setElements({rig.title});
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), timelineMenuPng());
    QGuiApplication::clipboard()->setMimeData(data);
}

SceneElement timelineMenuLogo(WindowRig &rig)
{
    SceneElement logo;
    logo.id = QUuid::createUuid();
    logo.kind = SceneElement::Kind::logo;
    logo.key = QStringLiteral("pw-logo-brand");
    logo.name = QStringLiteral("Brand");
    rig.scene->updateElements([&logo](QList<SceneElement> &list) { list.append(logo); });
    return logo;
}

QAction *timelineMenuAction(QMenu *menu, const QStringList &path)
{
    for (QAction *action : menu->actions()) {
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        if (text != path.first() && !(action->menu() && action->menu()->title() == path.first()))
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? timelineMenuAction(action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

void reachTimelineMenus(WindowRig &rig, const QString &how, const QString &what)
{
    timeline::TimelineView *view = timelineOf(rig);
    QVERIFY(view && view->isVisible());
    timeline::TimelineLanes *lanes = view->lanes();
    if (how == QLatin1String("timelineDrop")) {
        const auto drag = dragStoredPicture(rig);
        const timeline::DropBandFrames frames = view->dropBandFrames();
        const QPointF at = what == QLatin1String("logo") ? frames.logo.value_or(QRectF()).center()
                         : what == QLatin1String("media") ? frames.media.value_or(QRectF()).center()
                                                          : QPointF(view->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        QVERIFY(drop.isAccepted());
        return;
    }
    if (how == QLatin1String("timelinePopover")) {
        const QRectF row = lanes->rowRect(timeline::LaneRow::Type::addPopover, timeline::LaneKind::media);
        QVERIFY(row.isValid());
        QTest::mouseClick(lanes, Qt::LeftButton, Qt::NoModifier, row.center().toPoint());
        QTRY_VERIFY(view->mediaPopover() && view->mediaPopover()->isVisible());
        for (timeline::PopoverOptionRow *option : view->mediaPopover()->optionRows()) {
            if (option->text() == what) {
                QVERIFY(option->isEnabled());
                option->click();
                QTRY_VERIFY(!view->mediaPopover());
                return;
            }
        }
        QFAIL(qPrintable(what));
    }
    const QStringList path = what.split(QLatin1Char('/'));
    const QString target = path.first();
    QRectF where;
    if (target == QLatin1String("add Logo"))
        where = lanes->rowRect(timeline::LaneRow::Type::addRow, timeline::LaneKind::logo);
    else if (target == QLatin1String("add Text"))
        where = lanes->rowRect(timeline::LaneRow::Type::addRow, timeline::LaneKind::text);
    else if (target == QLatin1String("add Media"))
        where = lanes->rowRect(timeline::LaneRow::Type::addPopover, timeline::LaneKind::media);
    else {
        // The first chip of that kind.
        const SceneElement::Kind kind = target == QLatin1String("media")   ? SceneElement::Kind::media
                                        : target == QLatin1String("model") ? SceneElement::Kind::model3D
                                        : target == QLatin1String("logo")  ? SceneElement::Kind::logo
                                                                           : SceneElement::Kind::text;
        QList<SceneElement> ofKind;
        for (const SceneElement &e : rig.scene->elements()) {
            if (e.kind == kind)
                ofKind << e;
        }
        QVERIFY2(!ofKind.isEmpty(), qPrintable(target));
        std::sort(ofKind.begin(), ofKind.end(), [](const SceneElement &a, const SceneElement &b) {
            return a.startTime.value_or(0) < b.startTime.value_or(0);
        });
        where = lanes->chipRect(ofKind.first().id);
    }
    QVERIFY2(where.isValid(), qPrintable(target));
    const QPoint at = where.center().toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, lanes->mapToGlobal(at));
    QApplication::sendEvent(lanes, &event);
    QTRY_VERIFY(view->openMenu() && view->openMenu()->isVisible());
    QMenu *menu = view->openMenu();
    QAction *action = timelineMenuAction(menu, path.mid(1));
    QVERIFY2(action, qPrintable(what));
    QVERIFY2(action->isEnabled(), qPrintable(what));
    const QPointer<QMenu> open(menu);
    action->trigger();
    if (open)
        open->close();
}

// The menu items and popover options the table must cover: each title once.
QStringList timelineMenuCommands(WindowRig &rig)
{
    const SceneElement logo = timelineMenuLogo(rig);
    editing::ElementClipboard &clipboard = editing::ElementClipboard::shared();
    const timeline::ClipMenuContext context{rig.controller(), clipboard, nullptr};
    QList<timeline::MenuEntry> entries;
    for (const SceneElement &e : rig.scene->elements())
        entries += timeline::clipMenu(context, e, rig.scene);
    entries += timeline::logoAddMenu(context) + timeline::textAddMenu(context) + timeline::mediaAddMenu(context);
    QStringList commands;
    for (const timeline::MenuEntry &entry : std::as_const(entries)) {
        if (entry.type != timeline::MenuEntry::Type::separator)
            commands << QStringLiteral("timelineMenu:") + entry.title;
    }
    for (const timeline::PopoverOption &option : timeline::addMediaOptions(context, {}))
        commands << QStringLiteral("timelinePopover:") + option.title;
    commands << QStringLiteral("timelineDrop:media") << QStringLiteral("timelineDrop:logo")
             << QStringLiteral("timelineDrop:empty");
    commands.removeDuplicates();
    return commands;
}

// The menu item a trigger reaches, as timelineMenuCommands names it.
QString timelineMenuCommandOf(const QString &trigger)
{
    if (!trigger.startsWith(QLatin1String("timelineMenu:")))
        return trigger;
    const QStringList path = trigger.mid(13).split(QLatin1Char('/'));
    return QStringLiteral("timelineMenu:") + path.value(1);
}

void timelineMenuPictureTaken(WindowRig &rig, SceneElement::Kind kind, int count)
{
    QTRY_COMPARE(rig.count(kind), count);
}

// ---- The text inspector: the title alone in its scene (so the layout leaves X free), changed
// by `tweak` and selected.
Step textSelected(std::function<void(SceneElement &)> tweak = {})
{
    return [tweak](WindowRig &rig) {
        if (tweak)
            tweak(rig.title);
        rig.scene->setElements({rig.title});
        rig.controller().setSelectedElementID(rig.title.id);
    };
}

Step titleIs(std::function<bool(const SceneElement &)> holds)
{
    return [holds](WindowRig &rig) {
        QTRY_VERIFY(rig.element(rig.title.id) && holds(*rig.element(rig.title.id)));
    };
}

// The colour dialog the swatch opened, answered with `color`.
Step textColorPicked(const QString &pickerName, const QString &color, std::function<bool(const SceneElement &)> holds)
{
    return [pickerName, color, holds](WindowRig &rig) {
        auto *picker = rig.window->inspectorPanel()->findChild<strip::HexColorPicker *>(pickerName);
        QVERIFY(picker);
        QTRY_VERIFY(picker->dialog() && picker->dialog()->isVisible());
        picker->dialog()->setCurrentColor(QColor(color));
        picker->dialog()->accept();
        titleIs(holds)(rig);
    };
}

void textInspectorRows(std::vector<CommandRow> &rows)
{
    using E = SceneElement;
    using Effect = SceneElement::EntranceEffect;
    const auto background = [](E &e) { turnTextBackgroundOn(e); };
    const auto entrance = [](E &e) { e.entranceEffect = Effect::fadeIn; };
    const auto effectRow = [&rows, entrance](const char *name, std::optional<Effect> effect) {
        rows.push_back({name, QStringLiteral("inspector:") + QLatin1String(name),
                        effect ? textSelected() : textSelected(entrance),
                        titleIs([effect](const E &e) { return e.entranceEffect == effect; }),
                        QStringLiteral("Undo Change Entrance")});
    };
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
    rows.insert(rows.end(), fixed.begin(), fixed.end());
    effectRow("None", std::nullopt);
    for (const inspector::EntranceTile &tile : inspector::entranceTiles()) {
        if (tile.effect)
            effectRow(tile.name, tile.effect);
    }
}

// ---- The media and logo inspectors: the rig's media as a recording with a cursor track in
// `frame`, or a logo beside the title, selected.
Step mediaSelected(const QString &frameID, std::function<void(FrameDescriptor &)> tweak = {})
{
    return [frameID, tweak](WindowRig &rig) {
        ScreenContent content;
        content.type = ScreenContent::Kind::video;
        content.src = QStringLiteral("plinkwave-asset://take.mov");
        content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
        rig.media.content = content;
        rig.media.frame = FrameCatalog::descriptor(frameID);
        if (tweak)
            tweak(*rig.media.frame);
        rig.scene->setElements({rig.title, rig.media});
        rig.controller().setSelectedElementID(rig.media.id);
    };
}

Step mediaIs(std::function<bool(const SceneElement &)> holds)
{
    return [holds](WindowRig &rig) { QTRY_VERIFY(rig.element(rig.media.id) && holds(*rig.element(rig.media.id))); };
}

SceneElement windowLogo()
{
    SceneElement logo;
    logo.id = QUuid(QStringLiteral("{6a1c1d52-9f3e-4a53-8a59-2f55c1f0e001}"));
    logo.kind = SceneElement::Kind::logo;
    logo.key = QStringLiteral("pw-logo-brand");
    logo.name = QStringLiteral("Brand");
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://brand.png");
    content.width = 400;
    content.height = 100;
    logo.content = content;
    return logo;
}

void logoSelected(WindowRig &rig)
{
    rig.scene->setElements({rig.title, windowLogo()});
    rig.controller().setSelectedElementID(windowLogo().id);
}

Step logoIs(std::function<bool(const SceneElement &)> holds)
{
    return [holds](WindowRig &rig) { QTRY_VERIFY(rig.element(windowLogo().id) && holds(*rig.element(windowLogo().id))); };
}

void mediaAndLogoInspectorRows(std::vector<CommandRow> &rows)
{
    using E = SceneElement;
    using Finish = FrameDescriptor::Finish;
    using Shadow = FrameDescriptor::ShadowPreset;
    const QString phone = QStringLiteral("iphone-17-pro-max");
    const QString flat = QStringLiteral("flat");
    const auto noDialog = [](const Step &select) {
        return Step([select](WindowRig &rig) {
            select(rig);
            answerNextDialog(rig, QString());
        });
    };
    // The file dialog opened and was cancelled: nothing changed.
    const Step cancelled = [](WindowRig &rig) { QTRY_COMPARE(rig.dialogs, QStringList{QStringLiteral("QFileDialog")}); };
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
        {"Media Camera Hardware", QStringLiteral("inspector:Show Dynamic Island"), mediaSelected(phone),
         mediaIs([](const E &e) { return e.frame->showsCameraHardware == true; }),
         QStringLiteral("Undo Change Camera Hardware")},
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
             mediaSelected(QStringLiteral("flat"))(r);
             r.scene->updateElements([&r](QList<SceneElement> &list) {
                 for (SceneElement &e : list) {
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
    const FrameCatalog::Entry device = *FrameCatalog::entry(phone);
    for (const Finish finish : {Finish::realistic, Finish::clay}) {
        const QList<FrameCatalog::Colorway> &colorways = finish == Finish::clay ? device.clayColors : device.colorways;
        for (qsizetype i = 0; i < colorways.size(); ++i) {
            const FrameCatalog::Colorway &colorway = colorways.at(i);
            names << "Swatch " + colorway.displayName.toUtf8();
            const std::optional<QString> stored = i == 0 ? std::optional<QString>() : std::optional<QString>(colorway.id);
            const QString from = i == 0 ? colorways.at(1).id : colorways.at(0).id;
            rows.push_back({names.last().constData(), QStringLiteral("inspector:") + colorway.displayName,
                            mediaSelected(phone,
                                          [finish, from, i](FrameDescriptor &frame) {
                                              if (finish == Finish::clay)
                                                  frame.finish = finish;
                                              if (i == 0)
                                                  frame.colorwayID = from;
                                          }),
                            mediaIs([stored](const E &e) { return e.frame->colorwayID == stored; }),
                            QStringLiteral("Undo Change Frame Color")});
        }
    }
}

// ---- The organizer's item menus, dialogs and scrubbing
// "Cover.png", a picture no scene uses, listed in the Images card.
void organizerPictureListed(WindowRig &rig)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = QStringLiteral("Cover.png");
    entry.originalName = QStringLiteral("Cover.png");
    entry.mediaType = QStringLiteral("image/png");
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (!rig.window->session().document()->addAsset(entry, AssetBytes(bytes)))
        qFatal("cannot store a picture");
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

// ---- The music lane under the scene tiles
const QStringList kMusicLaneGestures{QStringLiteral("music:empty click"), QStringLiteral("music:select"),
                                     QStringLiteral("music:tail"),        QStringLiteral("music:head"),
                                     QStringLiteral("music:rename"),      QStringLiteral("music:drop")};

// A 6 s tone stored in the window's document; its organizer item.
library::OrganizerItem storeWindowSong(WindowRig &rig)
{
    const QString path = rig.folder + QStringLiteral("/song.wav");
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
    return *library::organizerItem(*rig.window->session().document(), entry.filename);
}

// The song as the window's music (3 s, the project's length), not selected.
void windowMusic(WindowRig &rig)
{
    const library::OrganizerItem song = storeWindowSong(rig);
    QVERIFY(library::addMusic(rig.controller(), *library::musicCandidate(*rig.window->session().document(), song.filename)));
    rig.controller().setIsMusicTrackSelected(false);
}

void musicLaneMouse(QWidget *lane, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, lane->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(lane, &event);
}

// Opens `target`'s context menu at `at` as a secondary click does and chooses the entry `what`.
void chooseFromContextMenu(QWidget *target, QPoint at, const QString &what)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QAction *found = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == what)
            found = action;
    }
    QVERIFY2(found, qPrintable(what));
    found->trigger();
    menu->close();
}

void reachMusicLane(WindowRig &rig, const QString &how, const QString &what)
{
    strip::MusicLaneView *lane = rig.window->sceneStrip()->musicLane();
    QVERIFY(lane->isVisible());
    const QPointF clip = lane->clipRect().center();
    if (how == QLatin1String("musicMenu")) {
        chooseFromContextMenu(lane, clip.toPoint(), what);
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
        musicLaneMouse(lane, QEvent::MouseMove, clip, Qt::NoButton);
        const bool tail = what == QLatin1String("tail");
        const QPointF press = tail ? lane->tailHandleRect().center() : lane->headHandleRect().center();
        const QPointF to = tail ? QPointF(lane->width() / 3.0, press.y()) : press + QPointF(lane->width() / 3.0, 0);
        musicLaneMouse(lane, QEvent::MouseButtonPress, press, Qt::LeftButton);
        musicLaneMouse(lane, QEvent::MouseMove, to, Qt::LeftButton);
        musicLaneMouse(lane, QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (what == QLatin1String("rename")) {
        QTest::mouseDClick(lane, Qt::LeftButton, Qt::NoModifier, clip.toPoint());
        QTRY_VERIFY(lane->nameField()->isVisible());
        lane->nameField()->selectAll();
        QTest::keyClicks(lane->nameField(), QStringLiteral("Theme"));
        QTest::keyClick(lane->nameField(), Qt::Key_Return);
    } else if (what == QLatin1String("drop")) {
        const auto drag = library::sharedOrganizerDragSlot().start(rig.window->windowId(), storeWindowSong(rig));
        QVERIFY(dropOn(lane, QPointF(lane->rect().center()), *drag.data));
    } else {
        QFAIL(qPrintable(what));
    }
}

Step musicIs(double sourceStart, double duration)
{
    return [=](WindowRig &r) {
        QVERIFY(r.project().musicTrack());
        QVERIFY(std::abs(r.project().musicTrack()->sourceStart - sourceStart) < 1e-9);
        QVERIFY(std::abs(r.project().musicTrack()->duration - duration) < 1e-9);
        QVERIFY(!r.controller().musicAdjustmentPreview());
    };
}

Step musicNamed(const QString &name)
{
    return [=](WindowRig &r) {
        QTRY_VERIFY(!r.window->sceneStrip()->musicLane()->isRenaming());
        QCOMPARE(r.project().musicTrack()->originalName, name);
    };
}
// ---- end of the music lane


// ---- The inspector's Background and Effects sections
void backgroundRowsGradient(WindowRig &rig)
{
    applyGradient(rig.controller(), QStringLiteral("#2149c9"), QStringLiteral("#000000"));
    QCoreApplication::processEvents();
}

void backgroundRowsPicture(WindowRig &rig)
{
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
    return [hex, expectColour, gradientKept](WindowRig &r) {
        QColorDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = r.window->findChild<QColorDialog *>()) && dialog->isVisible());
        dialog->setCurrentColor(QColor(hex));
        dialog->accept();
        QTRY_COMPARE(r.scene->backgroundDynamic() ? r.scene->backgroundDynamic()->color2 == expectColour
                                                         || r.scene->backgroundColor() == expectColour
                                                   : r.scene->backgroundColor() == expectColour,
                     true);
        QCOMPARE(r.scene->backgroundDynamic().has_value(), gradientKept);
    };
}

Step backgroundRowsPresetApplied(const QString &first, const QString &second)
{
    return [first, second](WindowRig &r) {
        QCOMPARE(r.scene->backgroundColor().value_or(QString()).toLower(), first);
        QVERIFY(r.scene->backgroundDynamic());
        QCOMPARE(r.scene->backgroundDynamic()->color2, second);
    };
}

Step backgroundRowsCatalogPicked(const QString &name)
{
    return [name](WindowRig &r) {
        QTRY_VERIFY(r.scene->backgroundImage());
        QCOMPARE(r.scene->backgroundImage()->originalName, std::optional<QString>(name + QStringLiteral(".png")));
    };
}

Step backgroundRowsEffectOn(const QString &effect)
{
    return [effect](WindowRig &r) {
        QVERIFY(r.scene->postProcessing());
        QVERIFY(r.scene->postProcessing()->value(effect).enabled);
    };
}

const std::vector<CommandRow> &commandTable()
{
    const QString none = QStringLiteral("Undo");
    const QString deleteTitleStep = QStringLiteral("Undo Delete Launch day");
    const QString duplicateStep = QStringLiteral("Undo Duplicate Launch day");
    const QString pasteStep = QStringLiteral("Undo Paste Launch day");
    const QString sizeStep = QStringLiteral("Undo Change Aspect Ratio");
    static const std::vector<CommandRow> rows{
        // ---- File
        {"File > New", QStringLiteral("menu:File/New"), {}, [](WindowRig &r) { requested(r, "new"); }, none},
        {"File > Open", QStringLiteral("menu:File/Open…"), {}, [](WindowRig &r) { requested(r, "open"); }, none},
        {"File > New Screen Recording", QStringLiteral("menu:File/New Screen Recording"), {},
         [](WindowRig &r) { requested(r, "newScreenRecording"); }, none},
        {"File > Save", QStringLiteral("menu:File/Save"), [](WindowRig &r) { r.project().setFps(24); },
         [](WindowRig &r) {
             QTRY_VERIFY(!r.window->session().isEdited());
             QVERIFY(QFileInfo::exists(r.packagePath + QStringLiteral("/project.json")));
         },
         none},
        {"File > Save As", QStringLiteral("menu:File/Save As…"),
         [](WindowRig &r) { answerNextDialog(r, r.folder + QStringLiteral("/Other")); },
         [](WindowRig &r) {
             QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QTRY_COMPARE(r.window->session().packagePath(), std::optional<QString>(r.folder + "/Other.kinora"));
             QVERIFY(QFileInfo(r.folder + QStringLiteral("/Other.kinora")).isDir());
         },
         none},
        {"File > Export", QStringLiteral("menu:File/Export…"), {},
         [](WindowRig &r) { QVERIFY(r.window->showExportSheet()); }, none},
        {"File > Close", QStringLiteral("menu:File/Close"), {}, [](WindowRig &r) { QTRY_VERIFY(r.window.isNull()); },
         QString()},
        {"File > Quit", QStringLiteral("menu:File/Quit"), {}, [](WindowRig &r) { requested(r, "quit"); }, none},
        // ---- Edit
        {"Edit > Undo", QStringLiteral("menu:Edit/Undo Delete Launch day"), deleteTitle,
         [](WindowRig &r) {
             QVERIFY(r.element(r.title.id));
             QCOMPARE(r.window->redoAction()->text(), QStringLiteral("Redo Delete Launch day"));
         },
         none},
        {"Edit > Redo", QStringLiteral("menu:Edit/Redo Delete Launch day"),
         [](WindowRig &r) {
             deleteTitle(r);
             r.window->undoManager().undo();
             QTRY_COMPARE(r.window->redoAction()->text(), QStringLiteral("Redo Delete Launch day"));
         },
         [](WindowRig &r) { QVERIFY(!r.element(r.title.id)); }, deleteTitleStep},
        {"Edit > Copy", QStringLiteral("menu:Edit/Copy Text"), selectTitle, titleCopied, none},
        {"Edit > Paste", QStringLiteral("menu:Edit/Paste Text"), copyTitle, titlePasted, pasteStep},
        {"Edit > Duplicate", QStringLiteral("menu:Edit/Duplicate Text"), selectTitle, titleDuplicated, duplicateStep},
        {"Edit > Slice at Playhead", QStringLiteral("menu:Edit/Slice at Playhead"),
         [](WindowRig &r) {
             selectTitle(r);
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Edit > Settings", QStringLiteral("menu:Edit/Settings…"), {}, [](WindowRig &r) { requested(r, "settings"); },
         none},
        // ---- Project
        {"Frame rate 24", QStringLiteral("menu:Project/Project Settings/24 fps"), {}, fpsIs(24), none},
        {"Frame rate 30", QStringLiteral("menu:Project/Project Settings/30 fps"), {}, fpsIs(30), none},
        {"Frame rate 60", QStringLiteral("menu:Project/Project Settings/60 fps"),
         [](WindowRig &r) { r.project().setFps(24); }, fpsIs(60), none},
        {"Aspect 16:9", QStringLiteral("menu:Project/Project Settings/16:9 (1920×1080)"),
         [](WindowRig &r) {
             onlyTheTitle(r);
             r.project().setWidth(1080);
             r.project().setHeight(1080);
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
         [](WindowRig &r) { QVERIFY(!r.window->inspectorDock()->isVisible()); }, none},
        {"View > Organizer", QStringLiteral("menu:View/Organizer"), {},
         [](WindowRig &r) { QVERIFY(!r.window->organizerDock()->isVisible()); }, none},
        {"Window > Recover Mouse Input", QStringLiteral("menu:Window/Recover Mouse Input"),
         [](WindowRig &r) {
             r.window->previewPanel().grabMouse();
             QCOMPARE(QWidget::mouseGrabber(), &r.window->previewPanel());
         },
         [](WindowRig &) { QCOMPARE(QWidget::mouseGrabber(), nullptr); }, none},
        {"Help > About", QStringLiteral("menu:Help/About Plinkwave Kinora"), {},
         [](WindowRig &r) { requested(r, "about"); }, none},
        {"Help > Check for Updates", QStringLiteral("menu:Help/Check for Updates…"),
         [](WindowRig &r) { r.window->checkForUpdatesAction()->setEnabled(true); },
         [](WindowRig &r) { requested(r, "checkForUpdates"); }, none},
        // ---- Window keys
        {"Escape", QStringLiteral("key:Esc"), selectTitle,
         [](WindowRig &r) { QVERIFY(!r.controller().selectedElementID()); }, none},
        {"Backspace deletes the element", QStringLiteral("key:Backspace"), selectTitle, titleDeleted, deleteTitleStep},
        {"Delete deletes the element", QStringLiteral("key:Del"), selectTitle, titleDeleted, deleteTitleStep},
        {"Delete takes the zoom first", QStringLiteral("key:Del"),
         [](WindowRig &r) {
             selectTitle(r);
             r.controller().setSelectedZoomSegmentID(r.zoom.id);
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
             r.controller().setSelectedCalloutSegmentID(r.callout.id);
         },
         [](WindowRig &r) {
             QVERIFY(r.scene->calloutSegments().isEmpty());
             QVERIFY(r.element(r.title.id));
             QCOMPARE(r.scene->zoomSegments().size(), 1);
         },
         QStringLiteral("Undo Delete Callout")},
        {"Ctrl+C", QStringLiteral("key:Ctrl+C"), selectTitle, titleCopied, none},
        {"Ctrl+V", QStringLiteral("key:Ctrl+V"), copyTitle, titlePasted, pasteStep},
        {"Ctrl+D", QStringLiteral("key:Ctrl+D"), selectTitle, titleDuplicated, duplicateStep},
        {"Ctrl+B", QStringLiteral("key:Ctrl+B"),
         [](WindowRig &r) {
             selectTitle(r);
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Space", QStringLiteral("key:Space"), {},
         [](WindowRig &r) { QCOMPARE(r.project().playbackState(), Project::PlaybackState::playing); }, none},
        {"[", QStringLiteral("key:["), playheadFrom(2.0), playheadAt(0.0), none},
        {"]", QStringLiteral("key:]"), playheadFrom(1.0), playheadAt(3.0), none},
        {"Left", QStringLiteral("key:Left"), playheadFrom(2.0), playheadAt(0.0), none},
        {"Right", QStringLiteral("key:Right"), playheadFrom(1.0), playheadAt(3.0), none},
        {"Up", QStringLiteral("key:Up"), playheadFrom(1.0), playheadAt(1.0 - 1.0 / 60), none},
        {"Down", QStringLiteral("key:Down"), playheadFrom(1.0), playheadAt(1.0 + 1.0 / 60), none},
        // ---- The scene strip
        {"Strip Play", QStringLiteral("strip:Play"), {},
         [](WindowRig &r) {
             playbackIs(Project::PlaybackState::playing)(r);
             // The button's tip names what it does now, with the window's key for it.
             QCOMPARE(r.window->sceneStrip()->playButton()->accessibleDescription(),
                      QStringLiteral("Pause. Shortcut: Space."));
         },
         none},
        {"Strip Pause", QStringLiteral("strip:Pause"),
         [](WindowRig &r) { r.project().setPlaybackState(Project::PlaybackState::playing); },
         [](WindowRig &r) {
             playbackIs(Project::PlaybackState::stopped)(r);
             QCOMPARE(r.window->sceneStrip()->playButton()->accessibleDescription(),
                      QStringLiteral("Play. Shortcut: Space."));
         },
         none},
        {"Strip Add scene", QStringLiteral("strip:Add scene"), {},
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().last());
         },
         QStringLiteral("Undo Add Scene")},
        {"Strip scrub", QStringLiteral("lane:scrub"), playheadFrom(0.5), playheadAt(1.5), none},
        {"Strip tile click", QStringLiteral("lane:tile 1"),
         [](WindowRig &r) {
             addSecondScene(r);
             selectTitle(r);
             r.project().setGlobalTime(0.5);
         },
         [](WindowRig &r) {
             QCOMPARE(r.project().globalTime(), 3.0);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().at(1));
             QVERIFY(!r.controller().selectedElementID());
         },
         none},
        // ---- The timeline panel
        {"Timeline chip click", QStringLiteral("timeline:select"), {},
         [](WindowRig &r) { QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(r.title.id)); }, none},
        {"Timeline trim", QStringLiteral("timeline:trim"), {},
         [](WindowRig &r) {
             const std::optional<SceneElement> title = r.element(r.title.id);
             QVERIFY(title && title->endTime && *title->endTime < 2.8);
         },
         QStringLiteral("Undo Trim Launch day")},
        {"Timeline move", QStringLiteral("timeline:move"), titleTimed,
         [](WindowRig &r) {
             const std::optional<SceneElement> title = r.element(r.title.id);
             QVERIFY(title && title->startTime && *title->startTime > 0.6);
             QCOMPARE(*title->endTime - *title->startTime, 1.0);
         },
         QStringLiteral("Undo Move Launch day")},
        {"Timeline wall resize", QStringLiteral("timeline:wall"), {},
         [](WindowRig &r) {
             QVERIFY(r.scene->duration() > 3.2);
             QVERIFY(!r.element(r.media.id)->endTime);
         },
         QStringLiteral("Undo Resize Scene to Media")},
        {"Timeline rename", QStringLiteral("timeline:rename"), {},
         [](WindowRig &r) { QCOMPARE(r.element(r.title.id)->displayName(), QStringLiteral("Opening")); },
         QStringLiteral("Undo Rename")},
        {"Timeline empty tap", QStringLiteral("timeline:empty tap"), selectTitle,
         [](WindowRig &r) { QVERIFY(!r.controller().selectedElementID()); }, none},
        {"Timeline add Text", QStringLiteral("timeline:add Text"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 2); }, QStringLiteral("Undo Add Text")},
        {"Timeline add Logo", QStringLiteral("timeline:add Logo"), {},
         [](WindowRig &r) {
             QCOMPARE(r.window->organizerCard().bucket(), std::optional(library::OrganizerBucket::images));
         },
         none},
        {"Timeline add Media", QStringLiteral("timeline:add Media"), onlyTheTitle,
         [](WindowRig &r) {
             timeline::MediaAddPopover *popover = timelineOf(r)->mediaPopover();
             QVERIFY(popover);
             QTRY_VERIFY(popover->isVisible());
             QCOMPARE(popover->width(), 260);
             popover->close();
         },
         none},
        {"Timeline scrub", QStringLiteral("timeline:scrub"), playheadFrom(0.2), playheadAt(1.5), none},
        {"Timeline add scene", QStringLiteral("timeline:add scene"),
         [](WindowRig &r) { r.project().setSelectedSceneID(std::nullopt); },
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().last());
         },
         QStringLiteral("Undo Add Scene")},
        // ---- The timeline's clip and add-row menus, the media popover and organizer drops
        {"Clip menu Slice", QStringLiteral("timelineMenu:title/Slice at Playhead"), playheadFrom(1.0), titleSliced,
         QStringLiteral("Undo Slice Launch day")},
        {"Clip menu Re-join", QStringLiteral("timelineMenu:title/Re-join Slices"),
         [](WindowRig &r) { timelineMenuSliceTitle(r, {1.0}); },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 1); }, QStringLiteral("Undo Re-join Slices")},
        {"Clip menu Revert", QStringLiteral("timelineMenu:title/Revert Slicing"),
         [](WindowRig &r) { timelineMenuSliceTitle(r, {1.0, 2.0}); },
         [](WindowRig &r) {
             QCOMPARE(r.count(SceneElement::Kind::text), 1);
             QVERIFY(!r.scene->elements().first().sliceGroupID);
         },
         QStringLiteral("Undo Revert Slicing")},
        {"Clip menu Copy", QStringLiteral("timelineMenu:title/Copy"), {}, titleCopied, none},
        {"Clip menu Duplicate", QStringLiteral("timelineMenu:title/Duplicate"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 2); }, duplicateStep},
        {"Clip menu Delete", QStringLiteral("timelineMenu:title/Delete"), {}, titleDeleted, deleteTitleStep},
        {"Clip menu Duplicate model", QStringLiteral("timelineMenu:model/Duplicate"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::model3D), 2); },
         QStringLiteral("Undo Duplicate Phone")},
        {"Media menu Frame", QStringLiteral("timelineMenu:media/Frame/iPhone 17 Pro Max"), {},
         [](WindowRig &r) {
             QCOMPARE(r.element(r.media.id)->frame->catalogID, std::optional<QString>(QStringLiteral("iphone-17-pro-max")));
         },
         QStringLiteral("Undo Change Frame")},
        {"Media menu Playback Speed", QStringLiteral("timelineMenu:media/Playback Speed/2×"), selectVideoClip,
         [](WindowRig &r) { QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2.0)); },
         QStringLiteral("Undo Retime Clip")},
        {"Media menu Replace Media", QStringLiteral("timelineMenu:media/Replace Media…"),
         [](WindowRig &r) { answerNextDialog(r, QString()); },
         [](WindowRig &r) {
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QCOMPARE(r.element(r.media.id), std::optional<SceneElement>(r.media));
         },
         none},
        {"Logo menu Replace Image", QStringLiteral("timelineMenu:logo/Replace Image…"),
         [](WindowRig &r) {
             timelineMenuLogo(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) { QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, none},
        {"Add row Paste Text", QStringLiteral("timelineMenu:add Text/Paste Text"), copyTitle, titlePasted, pasteStep},
        {"Add row Paste Logo", QStringLiteral("timelineMenu:add Logo/Paste Logo"),
         [](WindowRig &r) {
             SceneElement logo = timelineMenuLogo(r);
             timelineMenuStoredPicture(r, logo, QStringLiteral("Brand.png"));
             editing::ElementClipboard::shared().copy(logo, r.controller().document());
             r.scene->updateElements(
                 [&logo](QList<SceneElement> &list) { list.removeIf([&](const SceneElement &e) { return e.id == logo.id; }); });
         },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::logo), 1); }, QStringLiteral("Undo Paste Brand")},
        {"Add row Paste Media", QStringLiteral("timelineMenu:add Media/Paste Media"),
         [](WindowRig &r) {
             SceneElement media = r.media;
             timelineMenuStoredPicture(r, media, QStringLiteral("Shown.png"));
             editing::ElementClipboard::shared().copy(media, r.controller().document());
             onlyTheTitle(r);
         },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::media), 1); }, QStringLiteral("Undo Paste Clip")},
        {"Add row Paste from Clipboard", QStringLiteral("timelineMenu:add Media/Paste from Clipboard"),
         timelineMenuPictureOnClipboard,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Popover Paste from Clipboard", QStringLiteral("timelinePopover:Paste from Clipboard"),
         timelineMenuPictureOnClipboard,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Popover New Screen Recording", QStringLiteral("timelinePopover:New Screen Recording…"), onlyTheTitle,
         [](WindowRig &r) { QTRY_COMPARE(r.requests, QStringList{QStringLiteral("newScreenRecording")}); }, none},
        {"Popover Choose File", QStringLiteral("timelinePopover:Choose File…"),
         [](WindowRig &r) {
             onlyTheTitle(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QCOMPARE(r.count(SceneElement::Kind::media), 0);
         },
         none},
        {"Drop on the media band", QStringLiteral("timelineDrop:media"), onlyTheTitle,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Drop on the logo band", QStringLiteral("timelineDrop:logo"), {},
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::logo, 1); }, QStringLiteral("Undo Add Logo")},
        {"Drop on the empty panel", QStringLiteral("timelineDrop:empty"),
         [](WindowRig &r) { r.project().setSelectedSceneID(std::nullopt); },
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().scenes().last()->elements().size(), 1);
         },
         QStringLiteral("Undo Add Media")},
        // ---- The inspector's Background and Effects sections
        {"Background preset 1", QStringLiteral("inspector:Quenla to Terracotta"), {},
         backgroundRowsPresetApplied("#f9d54b", "#c75d3a"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 2", QStringLiteral("inspector:Blueberry to Spruce"), {},
         backgroundRowsPresetApplied("#5b7fd4", "#1e4d47"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 3", QStringLiteral("inspector:Plum to Fig"), {},
         backgroundRowsPresetApplied("#7b57c9", "#43263e"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 4", QStringLiteral("inspector:Spruce to Rosemary"), {},
         backgroundRowsPresetApplied("#33573b", "#8b9a80"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 5", QStringLiteral("inspector:Caramel to Brick"), {},
         backgroundRowsPresetApplied("#b08557", "#933f28"), QStringLiteral("Undo Apply Gradient")},
        {"Background preset 6", QStringLiteral("inspector:Navy to Plum Deep"), {},
         backgroundRowsPresetApplied("#263a66", "#43263e"), QStringLiteral("Undo Apply Gradient")},
        {"Background catalogue 1", QStringLiteral("inspector:Amber Dusk"), {}, backgroundRowsCatalogPicked("Amber Dusk"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 2", QStringLiteral("inspector:Deep Ocean"), {}, backgroundRowsCatalogPicked("Deep Ocean"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 3", QStringLiteral("inspector:Mint Haze"), {}, backgroundRowsCatalogPicked("Mint Haze"),
         QStringLiteral("Undo Set Background Image")},
        {"Background catalogue 4", QStringLiteral("inspector:Graphite"), {}, backgroundRowsCatalogPicked("Graphite"),
         QStringLiteral("Undo Set Background Image")},
        {"Background colour well", QStringLiteral("inspector:Background color"), {},
         backgroundRowsDialogAnswers("#2149c9", "#2149c9", false), QStringLiteral("Undo Change Background Color")},
        {"Background colour code", QStringLiteral("inspector:Background color code"), backgroundRowsGradient,
         [](WindowRig &r) {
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
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QVERIFY(!r.scene->backgroundImage());
         },
         none},
        {"Background Replace", QStringLiteral("inspector:Replace…"),
         [](WindowRig &r) {
             backgroundRowsPicture(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QVERIFY(r.scene->backgroundImage());
         },
         QStringLiteral("Undo")},
        {"Background Remove", QStringLiteral("inspector:Remove"), backgroundRowsPicture,
         [](WindowRig &r) { QVERIFY(!r.scene->backgroundImage()); }, QStringLiteral("Undo Remove Background Image")},
        {"Effects depth of field", QStringLiteral("inspector:Depth of Field"), {}, backgroundRowsEffectOn("dof"), none},
        {"Effects motion blur", QStringLiteral("inspector:Motion Blur"), {}, backgroundRowsEffectOn("motionBlur"), none},
        // ---- The action bar above the timeline
        {"Bar Delete element", QStringLiteral("bar:Delete element"), selectTitle, titleDeleted, deleteTitleStep},
        {"Bar Delete zoom", QStringLiteral("bar:Delete zoom"), selectZoom,
         [](WindowRig &r) {
             QVERIFY(r.scene->zoomSegments().isEmpty());
             QVERIFY(!r.controller().selectedZoomSegmentID());
         },
         QStringLiteral("Undo Delete Zoom")},
        {"Bar Delete callout", QStringLiteral("bar:Delete callout"), selectCallout,
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().isEmpty()); }, QStringLiteral("Undo Delete Callout")},
        {"Bar Split", QStringLiteral("bar:Split"),
         [](WindowRig &r) {
             selectTitle(r);
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Bar speed stop", QStringLiteral("bar:speed stop"), selectVideoClip,
         [](WindowRig &r) { QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2)); },
         QStringLiteral("Undo Retime Clip")},
        {"Bar Zoom level", QStringLiteral("bar:Zoom level"), selectZoom, zoomLevelIs(1.55),
         QStringLiteral("Undo Change Zoom Level")},
        {"Bar Callout zoom", QStringLiteral("bar:Callout zoom"), selectCallout,
         [](WindowRig &r) { QVERIFY(std::abs(r.scene->calloutSegments().first().zoom - 1.05) < 1e-9); },
         QStringLiteral("Undo Change Callout Zoom")},
        // ---- The zoom and callout lanes
        {"Zoom lane add", QStringLiteral("segments:zoom add"), {},
         [](WindowRig &r) {
             QCOMPARE(r.scene->zoomSegments().size(), 2);
             QCOMPARE(r.controller().selectedZoomSegmentID(), std::optional<QUuid>(r.scene->zoomSegments().last().id));
         },
         QStringLiteral("Undo Add Zoom")},
        {"Zoom lane chip click", QStringLiteral("segments:zoom select"), {},
         [](WindowRig &r) { QCOMPARE(r.controller().selectedZoomSegmentID(), std::optional<QUuid>(r.zoom.id)); },
         none},
        {"Zoom lane move", QStringLiteral("segments:zoom move"), {},
         [](WindowRig &r) {
             const ZoomSegment z = r.scene->zoomSegments().first();
             QVERIFY(z.start > 0.6);
             QVERIFY(std::abs(z.end - z.start - 1.0) < 1e-6);
         },
         QStringLiteral("Undo Edit Zoom")},
        {"Zoom lane resize", QStringLiteral("segments:zoom resize"), {},
         [](WindowRig &r) {
             QCOMPARE(r.scene->zoomSegments().first().start, 0.5);
             QVERIFY(r.scene->zoomSegments().first().end > 1.6);
         },
         QStringLiteral("Undo Edit Zoom")},
        {"Zoom lane badge", QStringLiteral("segments:zoom badge"), mediaFollowsCursor,
         [](WindowRig &r) {
             QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false));
         },
         QStringLiteral("Undo Change Zoom Target")},
        {"Zoom lane double click", QStringLiteral("segments:zoom edit"), playheadFrom(2.5), playheadInto(0.5, 1.5),
         none},
        {"Zoom menu Edit", QStringLiteral("segmentMenu:zoom Edit\u2026"), playheadFrom(2.5), playheadInto(0.5, 1.5),
         none},
        {"Zoom menu Delete", QStringLiteral("segmentMenu:zoom Delete"), {},
         [](WindowRig &r) { QVERIFY(r.scene->zoomSegments().isEmpty()); }, QStringLiteral("Undo Delete Zoom")},
        {"Callout lane add", QStringLiteral("segments:callout add"), {},
         [](WindowRig &r) {
             QCOMPARE(r.scene->calloutSegments().size(), 2);
             const CalloutSegment added = r.scene->calloutSegments().last();
             QCOMPARE(r.controller().selectedCalloutSegmentID(), std::optional<QUuid>(added.id));
             playheadInto(added.start, added.end)(r); // the region editor opens for it
         },
         QStringLiteral("Undo Add Callout")},
        {"Callout lane chip click", QStringLiteral("segments:callout select"), {},
         [](WindowRig &r) {
             QCOMPARE(r.controller().selectedCalloutSegmentID(), std::optional<QUuid>(r.callout.id));
         },
         none},
        {"Callout lane move", QStringLiteral("segments:callout move"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().first().start > 1.1); },
         QStringLiteral("Undo Edit Callout")},
        {"Callout lane resize", QStringLiteral("segments:callout resize"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().first().end > 2.1); },
         QStringLiteral("Undo Edit Callout")},
        {"Callout lane double click", QStringLiteral("segments:callout edit"), playheadFrom(2.5),
         playheadInto(1.0, 2.0), none},
        {"Callout menu Edit Region", QStringLiteral("segmentMenu:callout Edit Region\u2026"), playheadFrom(2.5),
         playheadInto(1.0, 2.0), none},
        {"Callout menu Delete", QStringLiteral("segmentMenu:callout Delete"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().isEmpty()); }, QStringLiteral("Undo Delete Callout")},
        // ---- The selected zoom's and callout's inspector sections
        {"Inspector zoom Level", QStringLiteral("inspector:Level"), selectZoom,
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().level, 3.0); },
         QStringLiteral("Undo Change Zoom Level")},
        {"Inspector zoom Manual", QStringLiteral("inspector:Manual"), zoomFollowingSelected,
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false)); },
         QStringLiteral("Undo Change Zoom Target")},
        {"Inspector zoom Follow Cursor", QStringLiteral("inspector:Follow Cursor"),
         [](WindowRig &r) {
             zoomFollowingSelected(r);
             editing::setZoomFollowsCursor(r.controller(), r.scene, r.zoom.id, false);
         },
         [](WindowRig &r) { QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>()); },
         QStringLiteral("Undo Change Zoom Target")},
        {"Inspector zoom Edit", QStringLiteral("inspector:Edit\u2026"),
         [](WindowRig &r) {
             selectZoom(r);
             r.project().setGlobalTime(2.5);
         },
         playheadInto(0.5, 1.5), none},
        {"Inspector zoom Delete", QStringLiteral("inspector:Delete Zoom"), selectZoom,
         [](WindowRig &r) {
             QVERIFY(r.scene->zoomSegments().isEmpty());
             QVERIFY(!r.controller().selectedZoomSegmentID());
         },
         QStringLiteral("Undo Delete Zoom")},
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
             r.project().setGlobalTime(2.5);
         },
         playheadInto(1.0, 2.0), none},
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
             QTRY_COMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QVERIFY(r.project().musicTrack());
         },
         none},
        {"Inspector music Remove", QStringLiteral("inspector:Remove"), selectMusic,
         [](WindowRig &r) { QVERIFY(!r.project().musicTrack()); }, QStringLiteral("Undo Remove Music")},
        {"Inspector callout Delete", QStringLiteral("inspector:Delete this callout"), selectCallout,
         [](WindowRig &r) {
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
             QCOMPARE(r.project().scenes().at(1), r.scene);
         },
         QStringLiteral("Undo Move Scene")},
        {"Strip organizer drop on a tile", QStringLiteral("lane:drop 1"), addSecondScene,
         [](WindowRig &r) {
             const ScenePtr second = r.project().scenes().at(1);
             QTRY_COMPARE(second->elements().size(), qsizetype(1));
             QCOMPARE(second->elements().first().kind, SceneElement::Kind::media);
             QCOMPARE(r.project().selectedScene(), second);
         },
         QStringLiteral("Undo Add Media")},
        {"Strip organizer drop on Add scene", QStringLiteral("plus:drop"), {},
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), qsizetype(2));
             QCOMPARE(r.project().scenes().at(1)->elements().size(), qsizetype(1));
         },
         QStringLiteral("Undo Add Media")},
        {"Tile Duplicate", QStringLiteral("tileMenu:Duplicate"), {},
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().scenes().at(1)->label(), QStringLiteral("Scene 1 Copy"));
             QCOMPARE(r.project().scenes().at(1)->elements().size(), 3);
         },
         QStringLiteral("Undo Duplicate Scene")},
        {"Tile Delete", QStringLiteral("tileMenu:Delete"), addSecondScene,
         [](WindowRig &r) {
             QCOMPARE(r.project().scenes().size(), 1);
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
        {"Layout Text Left", QStringLiteral("inspector:Text Left"), {}, layoutIs(QStringLiteral("right-panel")),
         QStringLiteral("Undo Change Layout")},
        {"Layout Text Right (the current one)", QStringLiteral("inspector:Text Right"),
         [](WindowRig &r) {
             r.scene->updateElements([](QList<SceneElement> &list) {
                 for (SceneElement &element : list) {
                     if (element.kind == SceneElement::Kind::media)
                         element.framing->spec->presetID = QStringLiteral("left-panel");
                 }
             });
         },
         layoutIs(QStringLiteral("centered")), QStringLiteral("Undo Change Layout")},
        {"Layout Text Top", QStringLiteral("inspector:Text Top"), {}, layoutIs(QStringLiteral("bottom-panel")),
         QStringLiteral("Undo Change Layout")},
        {"Layout Text Bottom", QStringLiteral("inspector:Text Bottom"), {}, layoutIs(QStringLiteral("top-panel")),
         QStringLiteral("Undo Change Layout")},
        {"Layout Overlay", QStringLiteral("inspector:Overlay"), {}, layoutIs(QStringLiteral("fill")),
         QStringLiteral("Undo Change Layout")},
        // ---- The organizer: the bucket sidebar and the floating card
        {"Organizer Videos", QStringLiteral("organizer:Videos"), {}, cardShows(library::OrganizerBucket::videos), none},
        {"Organizer Screen Recordings", QStringLiteral("organizer:Screen Recordings"), {},
         cardShows(library::OrganizerBucket::screenRecordings), none},
        {"Organizer Images", QStringLiteral("organizer:Images"), {}, cardShows(library::OrganizerBucket::images), none},
        {"Organizer Audio", QStringLiteral("organizer:Audio"), {}, cardShows(library::OrganizerBucket::audio), none},
        {"Organizer Favorites", QStringLiteral("organizer:Favorites"), {},
         cardShows(library::OrganizerBucket::favorites), none},
        {"Organizer Music", QStringLiteral("organizer:Music"), {}, cardShows(library::OrganizerBucket::music), none},
        // Another part presents a bucket while one is shown: the same card switches, its row follows.
        {"Strip presents Music over Images", QStringLiteral("organizer:Images"), {},
         [](WindowRig &r) {
             r.window->organizerCard().openMusicBucket();
             cardShows(library::OrganizerBucket::music)(r);
         },
         none},
        {"Organizer New Screen Recording", QStringLiteral("organizer:New Screen Recording"), {},
         [](WindowRig &r) { requested(r, "newScreenRecording"); }, none},
        {"Organizer Import Media", QStringLiteral("organizer:Import Media\u2026"),
         [](WindowRig &r) { answerNextDialog(r, QString()); },
         [](WindowRig &r) { QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, none},
        {"Card Close", QStringLiteral("card:Close"), openCard(library::OrganizerBucket::images), cardClosed, none},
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
         none},
        {"Card New Screen Recording", QStringLiteral("card:New Screen Recording"),
         openCard(library::OrganizerBucket::screenRecordings), [](WindowRig &r) { requested(r, "newScreenRecording"); },
         none},
        {"Card Import Media", QStringLiteral("card:Import Media\u2026"),
         [](WindowRig &r) {
             openCard(library::OrganizerBucket::videos)(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) { QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")}); }, none},
        // ---- The preview's element menu
        {"Context Duplicate", QStringLiteral("context:Duplicate"), selectTitle, titleDuplicated, duplicateStep},
        {"Context Delete", QStringLiteral("context:Delete"), selectTitle, titleDeleted, deleteTitleStep},
        {"Context Replace", QStringLiteral("context:Replace…"),
         [](WindowRig &r) {
             r.controller().setSelectedElementID(r.media.id);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QCOMPARE(r.dialogs, QStringList{QStringLiteral("QFileDialog")});
             QCOMPARE(r.element(r.media.id), std::optional<SceneElement>(r.media));
         },
         none},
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
         none},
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
        // ---- The music lane under the scene tiles
        {"Music lane empty click", QStringLiteral("music:empty click"), {}, cardShows(library::OrganizerBucket::music),
         none},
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
        {"Music menu Rename", QStringLiteral("musicMenu:Rename…"), windowMusic, musicNamed(QStringLiteral("Theme")),
         QStringLiteral("Undo Rename Music")},
        {"Music menu Delete", QStringLiteral("musicMenu:Delete"), windowMusic,
         [](WindowRig &r) {
             QVERIFY(!r.project().musicTrack());
             QVERIFY(!r.controller().isMusicTrackSelected());
         },
         QStringLiteral("Undo Remove Music")},
        // ---- end of the music lane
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
    static const std::vector<CommandRow> all = [] {
        std::vector<CommandRow> joined = rows;
        textInspectorRows(joined);
        mediaAndLogoInspectorRows(joined);
        return joined;
    }();
    return all;
}

QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QString keyName(const QKeyCombination &key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace window_commands


Q_DECLARE_METATYPE(window_commands::Step)

class WindowCommandsTest : public QObject
{
    Q_OBJECT
private:
    using WindowRig = window_commands::WindowRig;
    using Step = window_commands::Step;
    using CommandRow = window_commands::CommandRow;

    QTemporaryDir m_dir;
    int m_rigCount = 0;

    std::unique_ptr<WindowRig> makeRig()
    {
        auto rig = std::make_unique<WindowRig>();
        rig->folder = m_dir.filePath(QStringLiteral("rig-%1").arg(++m_rigCount));
        QDir().mkpath(rig->folder);
        rig->packagePath = rig->folder + QStringLiteral("/Demo.kinora");
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), rig->packagePath,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(rig->folder + QStringLiteral("/Recovery")));
        ControllerServices services;
        WindowRig *raw = rig.get();
        services.makeEngine = [raw] {
            auto port = std::make_unique<WidgetPort>();
            raw->port = port.get();
            auto engine = std::make_unique<preview::PreviewEngine>(std::move(port), std::make_unique<FakeClock>());
            engine->setPrinter([](const QString &) {});
            return engine;
        };
        rig->window = new MainWindow(std::move(session), std::move(services));
        MainWindow *window = rig->window;
        const auto record = [raw, window](void (MainWindow::*signal)(), const char *name) {
            QObject::connect(window, signal, window, [raw, name] { raw->requests << QLatin1String(name); });
        };
        record(&MainWindow::newRequested, "new");
        record(&MainWindow::openRequested, "open");
        record(&MainWindow::newScreenRecordingRequested, "newScreenRecording");
        record(&MainWindow::quitRequested, "quit");
        record(&MainWindow::settingsRequested, "settings");
        record(&MainWindow::aboutRequested, "about");
        record(&MainWindow::checkForUpdatesRequested, "checkForUpdates");

        Project &project = rig->project();
        rig->scene = project.scenes().first();
        rig->title.id = QUuid::createUuid();
        rig->title.kind = SceneElement::Kind::text;
        rig->title.key = QStringLiteral("pw-text-title");
        rig->title.name = QStringLiteral("Text 1");
        rig->title.text = QStringLiteral("Launch day");
        rig->title.fontSize = 96;
        rig->title.x = 960;
        rig->title.y = 480;
        rig->title.textMaxWidth = 1728;
        rig->media.id = QUuid::createUuid();
        rig->media.kind = SceneElement::Kind::media;
        rig->media.key = QStringLiteral("pw-media-clip");
        rig->media.name = QStringLiteral("Clip");
        FramingState framing;
        framing.planeHeight = 1;
        framing.solvedAspect = 16.0 / 9;
        framing.spec = PlacementPreset::preset(QStringLiteral("left-panel"))->spec;
        rig->media.framing = framing;
        rig->model.id = QUuid::createUuid();
        rig->model.kind = SceneElement::Kind::model3D;
        rig->model.key = QStringLiteral("pw-model-phone");
        rig->model.name = QStringLiteral("Phone");
        rig->scene->setElements({rig->title, rig->media, rig->model});
        rig->zoom = ZoomSegment{QUuid::createUuid(), 0.5, 1.5, 1.5};
        rig->scene->setZoomSegments({rig->zoom});
        rig->callout.id = QUuid::createUuid();
        rig->callout.start = 1.0;
        rig->callout.end = 2.0;
        rig->callout.u1 = rig->callout.v1 = 0.5;
        rig->scene->setCalloutSegments({rig->callout});
        project.setSelectedSceneID(rig->scene->id());
        project.setGlobalTime(0);
        window->show();
        QApplication::setActiveWindow(window);
        return rig;
    }

    // The inspector's controls a user edits with: its buttons and tiles, its number fields and
    // its text fields (the typed part of a number field is the field's own).
    static QList<QWidget *> inspectorControls(WindowRig &rig)
    {
        QList<QWidget *> controls;
        inspector::InspectorPanel *panel = rig.window->inspectorPanel();
        for (QWidget *widget : panel->findChildren<QWidget *>()) {
            bool insideField = false;
            for (QWidget *up = widget->parentWidget(); up && up != panel; up = up->parentWidget())
                insideField = insideField || qobject_cast<strip::ScrubField *>(up);
            if (insideField)
                continue;
            if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<strip::ScrubField *>(widget)
                || qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget)
                || qobject_cast<strip::DoubleSlider *>(widget))
                controls << widget;
        }
        return controls;
    }
    static QWidget *inspectorControl(WindowRig &rig, const QString &name)
    {
        for (QWidget *control : inspectorControls(rig)) {
            if (control->accessibleName() == name)
                return control;
        }
        return nullptr;
    }

    // The item at `path` ("Edit/Duplicate Text") with each menu on the way opened as a
    // user opens it; null when there is none.
    static QAction *menuItem(MainWindow &window, const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        QList<QAction *> actions = window.menuBar()->actions();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *action : actions) {
                if (!action->isSeparator() && window_commands::plainText(action->text()) == parts.at(i)) {
                    found = action;
                    break;
                }
            }
            if (!found || i == parts.size() - 1)
                return found;
            QMenu *menu = found->menu();
            if (!menu)
                return nullptr;
            emit menu->aboutToShow();
            actions = menu->actions();
        }
        return nullptr;
    }

    // Each item of the menu bar (submenus walked, headers and separators left out) as
    // "menu path#index".
    static QStringList menuSlots(QMenu *menu, const QString &path)
    {
        QStringList found;
        emit menu->aboutToShow();
        const QList<QAction *> actions = menu->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction *action = actions.at(i);
            if (action->isSeparator())
                continue;
            if (QMenu *sub = action->menu())
                found += menuSlots(sub, path + QLatin1Char('/') + window_commands::plainText(sub->title()));
            else if (!window_commands::kNeedsLivePage.contains(path + QLatin1Char('/') + window_commands::plainText(action->text())))
                found << path + QLatin1Char('#') + QString::number(i);
        }
        return found;
    }

    static QString slotOf(MainWindow &window, QAction *item)
    {
        const std::function<QString(QMenu *, const QString &)> find = [&](QMenu *menu, const QString &path) {
            const QList<QAction *> actions = menu->actions();
            for (qsizetype i = 0; i < actions.size(); ++i) {
                if (actions.at(i) == item)
                    return path + QLatin1Char('#') + QString::number(i);
                if (QMenu *sub = actions.at(i)->menu()) {
                    const QString inner = find(sub, path + QLatin1Char('/') + window_commands::plainText(sub->title()));
                    if (!inner.isEmpty())
                        return inner;
                }
            }
            return QString();
        };
        for (QAction *top : window.menuBar()->actions()) {
            if (QMenu *menu = top->menu()) {
                const QString inner = find(menu, window_commands::plainText(menu->title()));
                if (!inner.isEmpty())
                    return inner;
            }
        }
        return QString();
    }

    static void reach(WindowRig &rig, const QString &trigger)
    {
        const QString how = trigger.section(QLatin1Char(':'), 0, 0);
        const QString what = trigger.section(QLatin1Char(':'), 1);
        if (how == QLatin1String("menu")) {
            QAction *item = menuItem(*rig.window, what);
            QVERIFY2(item, qPrintable(what));
            QVERIFY2(item->isEnabled() && item->isVisible(), qPrintable(what));
            item->trigger();
        } else if (how == QLatin1String("key")) {
            const QKeySequence sequence = QKeySequence::fromString(what, QKeySequence::PortableText);
            QCOMPARE(sequence.count(), 1);
            const QKeyCombination key = sequence[0];
            QTest::keyClick(&rig.window->previewPanel(), key.key(), key.keyboardModifiers());
        } else if (how == QLatin1String("strip")) {
            // A button of the scene strip, by the name it shows now.
            QAbstractButton *button = nullptr;
            for (QAbstractButton *candidate : rig.window->sceneStrip()->findChildren<QAbstractButton *>()) {
                if (candidate->accessibleName() == what && candidate->isVisible())
                    button = candidate;
            }
            QVERIFY2(button, qPrintable(what));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("lane")) {
            QWidget *lane = rig.window->sceneStrip()->laneArea();
            QVERIFY(lane->isVisible());
            if (what == QLatin1String("scrub")) {
                // From the band above the tiles to the lane's middle.
                QTest::mousePress(lane, Qt::LeftButton, Qt::NoModifier, QPoint(2, 4));
                QMouseEvent move(QEvent::MouseMove, QPointF(lane->width() / 2.0, 4), lane->mapToGlobal(QPointF(0, 4)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(lane, &move);
                QTest::mouseRelease(lane, Qt::LeftButton, Qt::NoModifier, QPoint(lane->width() / 2, 4));
            } else if (what.startsWith(QLatin1String("resize"))) {
                // The tile's right end, dragged 100 px to the right.
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                strip::SceneLaneArea *area = rig.window->sceneStrip()->laneArea();
                const auto mouse = [area](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
                    QMouseEvent event(type, at, area->mapToGlobal(at),
                                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
                    QApplication::sendEvent(area, &event);
                };
                mouse(QEvent::MouseMove, area->tileRect(tile).center(), Qt::NoButton);
                const QRectF handle = area->resizeHandleRect(tile);
                QVERIFY(!handle.isEmpty());
                mouse(QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
                mouse(QEvent::MouseMove, handle.center() + QPointF(100, 0), Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, handle.center() + QPointF(100, 0), Qt::NoButton);
            } else if (what.startsWith(QLatin1String("reorder"))) {
                // The first tile dragged onto the second; the drag runs here, not on the desktop.
                const int from = what.section(QLatin1Char(' '), 1, 1).toInt();
                const int onto = what.section(QLatin1Char(' '), 2, 2).toInt();
                strip::SceneStripView *stripView = rig.window->sceneStrip();
                strip::SceneLaneArea *area = stripView->laneArea();
                strip::StripDragServices services = stripView->dragServices();
                services.execDrag = [area, onto](QDrag &drag) {
                    return window_commands::dropOn(area, area->tileRect(onto).center(), *drag.mimeData()) ? Qt::MoveAction
                                                                                          : Qt::IgnoreAction;
                };
                stripView->setDragServices(services);
                const QPointF start = area->tileRect(from).center();
                QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, start.toPoint());
                QMouseEvent move(QEvent::MouseMove, start + QPointF(QApplication::startDragDistance() + 4, 0),
                                 area->mapToGlobal(start), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(area, &move);
                QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, start.toPoint());
            } else if (what.startsWith(QLatin1String("drop"))) {
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                const auto drag = window_commands::dragStoredPicture(rig);
                QVERIFY(window_commands::dropOn(lane, rig.window->sceneStrip()->laneArea()->tileRect(tile).center(), *drag.data));
            } else {
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                const QPoint at = rig.window->sceneStrip()->laneArea()->tileRect(tile).center().toPoint();
                QTest::mouseClick(lane, Qt::LeftButton, Qt::NoModifier, at);
            }
        } else if (how == QLatin1String("timeline")) {
            timeline::TimelineView *view = window_commands::timelineOf(rig);
            QVERIFY(view && view->isVisible());
            timeline::TimelineLanes *lanes = view->lanes();
            const auto chip = [lanes](const SceneElement &e) { return lanes->chipRect(e.id); };
            const auto clickAt = [](QWidget *widget, QPointF at) {
                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            };
            if (what == QLatin1String("select")) {
                clickAt(lanes, chip(rig.title).center());
            } else if (what == QLatin1String("trim")) {
                const QPointF handle(chip(rig.title).right() - 3, chip(rig.title).center().y());
                window_commands::dragAcross(lanes, handle, handle - QPointF(lanes->trackWidth() / 4, 0));
            } else if (what == QLatin1String("move")) {
                const QPointF body = chip(rig.title).center();
                window_commands::dragAcross(lanes, body, body + QPointF(lanes->trackWidth() / 10, 0));
            } else if (what == QLatin1String("wall")) {
                const QPointF handle(chip(rig.media).right() - 3, chip(rig.media).center().y());
                window_commands::dragAcross(lanes, handle, handle + QPointF(lanes->trackWidth() / 4, 0));
            } else if (what == QLatin1String("rename")) {
                const QPointF at = chip(rig.title).center();
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, lanes->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                      Qt::NoModifier);
                    QApplication::sendEvent(lanes, &event);
                }
                QLineEdit *field = lanes->renameField();
                QVERIFY(field);
                field->setText(QStringLiteral("Opening"));
                QTest::keyClick(field, Qt::Key_Return);
            } else if (what == QLatin1String("empty tap")) {
                clickAt(lanes, lanes->rowRect(timeline::LaneRow::Type::segments, timeline::LaneKind::zoom).center());
            } else if (what.startsWith(QLatin1String("add "))) {
                const QString name = what.mid(4);
                if (name == QLatin1String("scene")) {
                    QTRY_VERIFY(view->addSceneButton()->isVisible());
                    QTest::mouseClick(view->addSceneButton(), Qt::LeftButton);
                    return;
                }
                std::optional<QRectF> row;
                for (const timeline::LaneRow &candidate : lanes->rows()) {
                    if ((candidate.type == timeline::LaneRow::Type::addRow
                         || candidate.type == timeline::LaneRow::Type::addPopover)
                        && candidate.name == name)
                        row = candidate.rect;
                }
                QVERIFY2(row, qPrintable(name));
                clickAt(lanes, row->center());
            } else if (what == QLatin1String("scrub")) {
                timeline::TimelineRuler *ruler = view->ruler();
                window_commands::dragAcross(ruler, QPointF(60, 10), QPointF(8 + ruler->trackWidth() / 2, 10));
            } else {
                QFAIL(qPrintable(trigger));
            }
        } else if (how == QLatin1String("segments") || how == QLatin1String("segmentMenu")) {
            window_commands::reachSegmentLane(rig, how, what);
        } else if (how.startsWith(QLatin1String("timeline"))) {
            window_commands::reachTimelineMenus(rig, how, what);
        } else if (how == QLatin1String("inspector")) {
            // A control of the inspector, by its accessible name, used as a user does.
            QWidget *control = inspectorControl(rig, what);
            QVERIFY2(control && control->isVisible(), qPrintable(what));
            if (auto *field = qobject_cast<strip::ScrubField *>(control)) {
                QTest::mouseClick(field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
                auto *number = field->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
                QTRY_VERIFY(number->hasSelectedText());
                QTest::keyClicks(number, QStringLiteral("4.1"));
                QTest::keyClick(number, Qt::Key_Return);
            } else if (auto *choice = qobject_cast<QComboBox *>(control)) {
                // The row below the current one, picked from the open list (the window's arrow
                // keys move the playhead).
                choice->showPopup();
                QAbstractItemView *list = choice->view();
                QTRY_VERIFY(list->isVisible());
                const QModelIndex next = list->model()->index(std::max(choice->currentIndex(), -1) + 1, 0);
                list->scrollTo(next);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(next).center());
            } else if (auto *slider = qobject_cast<strip::DoubleSlider *>(control)) {
                QSlider *groove = slider->slider();
                QTest::mouseClick(groove, Qt::LeftButton, Qt::NoModifier, QPoint(groove->width() * 3 / 4, groove->height() / 2));
            } else if (auto *typed = qobject_cast<QLineEdit *>(control);
                       typed && (qobject_cast<strip::HexColorField *>(typed->parentWidget())
                                 || typed->objectName() == QLatin1String("lineHeightField"))) {
                // A colour code or a number, not a name.
                typed->setFocus();
                typed->selectAll();
                QTest::keyClicks(typed, typed->objectName() == QLatin1String("lineHeightField") ? QStringLiteral("1.5")
                                                                                                 : QStringLiteral("102030"));
                QTest::keyClick(typed, Qt::Key_Return);
            } else if (auto *text = qobject_cast<QLineEdit *>(control)) {
                text->setFocus();
                text->selectAll();
                QTest::keyClicks(text, QStringLiteral("Renamed"));
                QTest::keyClick(text, Qt::Key_Return);
            } else {
                QTest::mouseClick(control, Qt::LeftButton);
            }
        } else if (how == QLatin1String("bar")) {
            // The bar's widget of that command: a click, a stop's click (2×), a slider's key step.
            QWidget *target = nullptr;
            for (QWidget *candidate : rig.window->actionBar()->currentContent()->findChildren<QWidget *>()) {
                if (window_commands::barCommandName(candidate) == trigger && candidate->isVisible()
                    && candidate->isEnabled()
                    && (!qobject_cast<strip::SpeedStopButton *>(candidate) || candidate->accessibleName() == "2× speed"))
                    target = candidate;
            }
            QVERIFY2(target, qPrintable(trigger));
            if (auto *row = qobject_cast<strip::LevelControlRow *>(target)) {
                // A click on the groove one step above the value (the window's keys move the playhead).
                strip::DoubleSlider *slider = row->slider();
                int x = 0;
                while (x < slider->slider()->width() && slider->valueAtX(x) < slider->value() + 0.04)
                    ++x;
                QTest::mouseClick(slider->slider(), Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->slider()->height() / 2));
            } else
                QTest::mouseClick(target, Qt::LeftButton);
        } else if (how == QLatin1String("plus")) {
            QAbstractButton *button = rig.window->sceneStrip()->addSceneButton();
            const auto drag = window_commands::dragStoredPicture(rig);
            QVERIFY(window_commands::dropOn(button, QPointF(button->rect().center()), *drag.data));
        } else if (how == QLatin1String("tileMenu")) {
            strip::SceneLaneArea *lane = rig.window->sceneStrip()->laneArea();
            window_commands::chooseFromContextMenu(lane, lane->tileRect(0).center().toPoint(), what);
        } else if (how == QLatin1String("organizer")) {
            // A row or button of the bucket sidebar, clicked.
            organizer::FloatingOrganizerSidebar *sidebar = rig.window->organizerSidebar();
            QVERIFY(sidebar->isVisible());
            if (const auto bucket = organizer::bucketFromText(what)) {
                QListWidgetItem *row = sidebar->rowOf(*bucket);
                QVERIFY2(row, qPrintable(what));
                QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  sidebar->list()->visualItemRect(row).center());
            } else {
                QPushButton *button = nullptr;
                for (QPushButton *candidate : sidebar->findChildren<QPushButton *>()) {
                    if (candidate->text() == what)
                        button = candidate;
                }
                QVERIFY2(button, qPrintable(what));
                QTest::mouseClick(button, Qt::LeftButton);
            }
        } else if (how == QLatin1String("card")) {
            organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
            QVERIFY(card && card->isVisible());
            QAbstractButton *button = what == QLatin1String("Close") ? static_cast<QAbstractButton *>(card->closeButton())
                                                                    : card->bottomButton();
            QVERIFY2(button->isVisible() && (what == QLatin1String("Close") || button->text() == what), qPrintable(what));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("catalog")) {
            // The first track's use button, shown by the pointer over its row, or a click on
            // the first background.
            organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
            QVERIFY(card && card->isVisible());
            if (what == QLatin1String("use track")) {
                organizer::CatalogMusicRow *row = nullptr;
                QTRY_VERIFY((row = card->findChild<organizer::CatalogMusicRow *>()) && row->isVisible());
                QHoverEvent enter(QEvent::HoverEnter, QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), QPointF(-1, -1));
                QApplication::sendEvent(row, &enter);
                QVERIFY(row->useButton()->isVisible());
                QTest::mouseClick(row->useButton(), Qt::LeftButton);
            } else {
                organizer::CatalogBackgroundTile *tile = nullptr;
                QTRY_VERIFY((tile = card->findChild<organizer::CatalogBackgroundTile *>()) && tile->isVisible());
                QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
            }
        } else if (how == QLatin1String("itemMenu") || how == QLatin1String("cardMenu") || how == QLatin1String("tile")) {
            // An organizer entry's context menu, the card's "More actions" menu, or the
            // pointer resting on a tile's poster.
            QMenu *menu = nullptr;
            if (how == QLatin1String("cardMenu")) {
                menu = rig.window->organizerHost()->card()->moreButton()->menu();
                emit menu->aboutToShow();
            } else {
                const QString file = how == QLatin1String("tile") ? QStringLiteral("Clip.mov") : QStringLiteral("Cover.png");
                organizer::OrganizerEntry *entry = nullptr;
                QTRY_VERIFY((entry = window_commands::organizerEntryOf(rig, file)) && entry->isVisible());
                if (how == QLatin1String("tile")) {
                    auto *tile = static_cast<organizer::OrganizerMediaTile *>(entry);
                    QTest::mouseMove(tile, tile->posterRect().center());
                    return;
                }
                const QPoint at = entry->rect().center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, entry->mapToGlobal(at));
                QApplication::sendEvent(entry, &event);
                QTRY_VERIFY((menu = entry->findChild<QMenu *>(QStringLiteral("organizerItemMenu"))));
            }
            QAction *found = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == what && action->isEnabled())
                    found = action;
            }
            QVERIFY2(found, qPrintable(what));
            found->trigger();
            if (how == QLatin1String("itemMenu"))
                menu->close();
        } else if (how == QLatin1String("context")) {
            const preview::ContextMenuHooks &hooks = rig.port->menuHooks;
            const QList<preview::ElementMenuItem> items = preview::elementMenuItems(hooks);
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const preview::ElementMenuItem &i) { return i.title == what; });
            QVERIFY2(item != items.end(), qPrintable(what));
            switch (item->action) {
            case preview::ElementMenuItem::Action::duplicate: hooks.duplicate(); break;
            case preview::ElementMenuItem::Action::replace: hooks.replace(); break;
            case preview::ElementMenuItem::Action::remove: hooks.remove(); break;
            }
        } else if (how == QLatin1String("music") || how == QLatin1String("musicMenu")) {
            window_commands::reachMusicLane(rig, how, what);
        } else {
            QFAIL(qPrintable(trigger));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("window-commands"));
    }

    void init()
    {
        // A window whose controller lacks a hook fails here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("controller hook .* not installed")));
        QGuiApplication::clipboard()->clear();
    }

    void everyHookIsInstalled()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        QCOMPARE(rig->controller().hooks().missing(), QStringList());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<Step>("arrange");
        QTest::addColumn<Step>("check");
        QTest::addColumn<QString>("undoTitle");
        for (const CommandRow &row : window_commands::commandTable())
            QTest::newRow(row.name) << row.trigger << row.arrange << row.check << row.undoTitle;
    }
    void commands()
    {
        QFETCH(QString, trigger);
        QFETCH(Step, arrange);
        QFETCH(Step, check);
        QFETCH(QString, undoTitle);
        const std::unique_ptr<WindowRig> rig = makeRig();
        if (arrange)
            arrange(*rig);
        if (QTest::currentTestFailed())
            return;
        // Whatever the arrangement did is one step of its own, closed before the command.
        QCoreApplication::processEvents();
        reach(*rig, trigger);
        if (QTest::currentTestFailed())
            return;
        check(*rig);
        if (QTest::currentTestFailed() || undoTitle.isEmpty())
            return;
        QTRY_COMPARE(rig->window->undoAction()->text(), undoTitle);
        QCOMPARE(rig->window->undoAction()->isEnabled(), undoTitle != QLatin1String("Undo"));
    }

    // A stopped take whose writer is stuck: the window's processing card shows how far the
    // movie got, then offers "Discard"; pressing it ends the take without a file, leaves the
    // project as it was and gives the window back.
    void aStuckTakeIsDiscardedFromTheWindow()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        const QList<SceneElement> elementsBefore = rig->scene->elements();
        auto desk = std::make_unique<kinora::testing::FakeDesk>();
        auto backend = std::make_unique<kinora::testing::FakeBackend>();
        kinora::testing::FakeDesk *d = desk.get();
        kinora::testing::FakeBackend *b = backend.get();
        b->content.displays = {x11::DisplayInfo{1, QStringLiteral("D1"), QRect(0, 0, 1920, 1080), true}};
        capture::ScreenRecordingCoordinator coordinator(std::move(desk), std::move(backend));
        qint64 now = 0;
        coordinator.setClock([&now] { return now; });
        int imports = 0;
        coordinator.setTakeImporter([&imports](ProjectController &, const capture::TakeImport &,
                                               std::function<void(bool)>) { ++imports; });
        coordinator.setEventSink([](const QString &, const QMap<QString, QString> &) {});

        coordinator.begin(rig->controller());
        QTRY_VERIFY(coordinator.hasContent());
        d->picks.display(b->content.displays.front());
        QTRY_VERIFY(b->last() && b->last()->started);
        kinora::testing::FakeSession *session = b->last();
        session->reportStarted();
        const QString movie = session->options.outputPath;
        d->hud.onStop();
        session->reportFinalising(40);
        now = 500;
        session->reportFinalising(30);

        auto *overlays = rig->window->findChild<WindowOverlays *>();
        QVERIFY(overlays);
        QTRY_COMPARE(overlays->shown(), WindowOverlay::mediaProcessing);
        MediaProcessingCard *card = overlays->mediaCard();
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("mediaHeading"))->text(),
                 QStringLiteral("Finishing Recording\u2026"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("mediaDetail"))->text(),
                 QStringLiteral("Writing the recording: 25%"));
        QVERIFY(card->cancelButton()->isHidden());

        now = 500 + capture::TakeFinishingWatch::kStallMs;
        session->reportFinalising(30);
        QTRY_VERIFY(!card->cancelButton()->isHidden());
        QCOMPARE(card->cancelButton()->text(), QStringLiteral("Discard"));
        card->cancelButton()->click();

        QTRY_COMPARE(overlays->shown(), WindowOverlay::none);
        QCOMPARE(session->abandonCalls, 1);
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(!coordinator.isActive());
        QVERIFY(!rig->controller().isExtractingMedia());
        QCOMPARE(rig->scene->elements(), elementsBefore);
        QCOMPARE(rig->window->undoAction()->text(), QStringLiteral("Undo"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(d->alerts, QStringList());
        QCOMPARE(imports, 0);
        // The window takes commands again, and a new take can begin.
        selectTitle(*rig);
        rig->controller().hooks().duplicateElement(rig->title);
        QCOMPARE(rig->count(SceneElement::Kind::text), 2);
        coordinator.begin(rig->controller());
        QTRY_VERIFY(coordinator.hasContent());
    }

    // Each item of the timeline's menus and popover, and each drop target, has a row.
    void everyTimelineMenuItemHasARow()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        QSet<QString> reached;
        for (const CommandRow &row : window_commands::commandTable())
            reached.insert(window_commands::timelineMenuCommandOf(row.trigger));
        QStringList missing;
        for (const QString &command : window_commands::timelineMenuCommands(*rig)) {
            if (!reached.contains(command))
                missing << command;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u',')));
    }

    // Each menu item, window key and element-menu entry has a row in the table.
    void everyCommandHasARow()
    {
        QStringList reached;
        QSet<QString> triggers;
        for (const CommandRow &row : window_commands::commandTable()) {
            triggers.insert(row.trigger);
            if (!row.trigger.startsWith(QLatin1String("menu:")))
                continue;
            const std::unique_ptr<WindowRig> rig = makeRig();
            if (row.arrange)
                row.arrange(*rig);
            QAction *item = menuItem(*rig->window, row.trigger.mid(5));
            QVERIFY2(item, qPrintable(row.trigger));
            reached << slotOf(*rig->window, item);
        }
        const std::unique_ptr<WindowRig> rig = makeRig();
        QStringList missing;
        for (QAction *top : rig->window->menuBar()->actions()) {
            if (QMenu *menu = top->menu()) {
                for (const QString &slot : menuSlots(menu, window_commands::plainText(menu->title()))) {
                    if (!reached.contains(slot))
                        missing << slot;
                }
            }
        }
        QStringList keys;
        for (const KeyCodeRow &row : keyCodeTable())
            keys << window_commands::keyName(QKeyCombination(row.qtKey));
        for (const QKeyCombination ctrl : {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_D})
            keys << window_commands::keyName(ctrl);
        for (const QString &key : std::as_const(keys)) {
            if (!triggers.contains(QStringLiteral("key:") + key))
                missing << QStringLiteral("key:") + key;
        }
        // The strip's buttons in both playback states, the tiles' menu and the lane's gestures.
        strip::SceneStripView *strip = rig->window->sceneStrip();
        QStringList stripCommands = window_commands::kLaneGestures;
        for (int pass = 0; pass < 2; ++pass) {
            for (QAbstractButton *button : strip->findChildren<QAbstractButton *>())
                stripCommands << QStringLiteral("strip:") + button->accessibleName();
            rig->project().togglePlayback();
        }
        QMenu *tileMenu = strip->sceneContextMenu(rig->project().scenes().first(), nullptr);
        for (QAction *action : tileMenu->actions()) {
            if (!action->isSeparator())
                stripCommands << QStringLiteral("tileMenu:") + action->text();
        }
        delete tileMenu;
        // The music lane's gestures and its clip's menu.
        stripCommands += window_commands::kMusicLaneGestures;
        QMenu *musicMenu = strip->musicLane()->contextMenu(nullptr);
        for (QAction *action : musicMenu->actions()) {
            if (!action->isSeparator())
                stripCommands << QStringLiteral("musicMenu:") + action->text();
        }
        delete musicMenu;
        stripCommands += window_commands::kTimelineGestures;
        stripCommands += window_commands::kSegmentLaneGestures + window_commands::segmentMenuCommands(*rig);
        for (const QString &command : std::as_const(stripCommands)) {
            if (!triggers.contains(command))
                missing << command;
        }
        for (QWidget *control : inspectorControls(*rig)) {
            if (!triggers.contains(QStringLiteral("inspector:") + control->accessibleName()))
                missing << QStringLiteral("inspector:") + control->accessibleName();
        }
        // A selected text's section, with its background and entrance rows shown.
        {
            const std::unique_ptr<WindowRig> textRig = makeRig();
            window_commands::textSelected([](SceneElement &e) {
                turnTextBackgroundOn(e);
                e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
            })(*textRig);
            QVERIFY(textRig->window->inspectorPanel()->findChild<inspector::TextInspectorSection *>());
            for (QWidget *control : inspectorControls(*textRig)) {
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The selected zoom's and callout's sections, in each of their layouts.
        for (const auto select : window_commands::kSegmentSectionSelections) {
            const std::unique_ptr<WindowRig> sectionRig = makeRig();
            select(*sectionRig);
            for (QWidget *control : inspectorControls(*sectionRig)) {
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // A selected recording in a device frame and in the flat one, and a selected logo.
        for (const Step &select : {window_commands::mediaSelected(QStringLiteral("iphone-17-pro-max")),
                                   window_commands::mediaSelected(QStringLiteral("flat")),
                                   Step(window_commands::logoSelected)}) {
            const std::unique_ptr<WindowRig> itemRig = makeRig();
            select(*itemRig);
            for (QWidget *control : inspectorControls(*itemRig)) {
                if (!control->isVisibleTo(itemRig->window->inspectorPanel()))
                    continue; // a row of another frame kind: the other rig's
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The action bar's buttons, stops and sliders for each kind of selection.
        for (const auto select : window_commands::kBarSelections) {
            const std::unique_ptr<WindowRig> barRig = makeRig();
            select(*barRig);
            for (QWidget *widget : barRig->window->actionBar()->currentContent()->findChildren<QWidget *>()) {
                const QString command = window_commands::barCommandName(widget);
                if (!command.isEmpty() && !triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The organizer: every sidebar row and button, and each button of the card in every bucket.
        organizer::FloatingOrganizerSidebar *sidebar = rig->window->organizerSidebar();
        QStringList organizerCommands;
        for (const organizer::SidebarSection &section : organizer::sidebarSections()) {
            for (library::OrganizerBucket bucket : section.buckets)
                organizerCommands << QStringLiteral("organizer:") + organizer::bucketText(bucket);
        }
        for (QPushButton *button : sidebar->findChildren<QPushButton *>())
            organizerCommands << QStringLiteral("organizer:") + button->text();
        organizerCommands << QStringLiteral("card:Close");
        for (library::OrganizerBucket bucket : organizer::allBuckets()) {
            if (const auto button = organizer::bucketBottomButton(bucket))
                organizerCommands << QStringLiteral("card:") + button->title;
        }
        for (const QString &command : std::as_const(organizerCommands)) {
            if (!triggers.contains(command))
                missing << command;
        }
        // The organizer: the menu of a picture's row and the card's "More actions".
        {
            const std::unique_ptr<WindowRig> organizerRig = makeRig();
            window_commands::organizerPictureListed(*organizerRig);
            organizer::OrganizerEntry *entry = nullptr;
            QTRY_VERIFY((entry = window_commands::organizerEntryOf(*organizerRig, QStringLiteral("Cover.png"))));
            QStringList itemCommands;
            for (const organizer::OrganizerMenuEntry &item : entry->menuEntries()) {
                if (item.role != organizer::OrganizerMenuEntry::Role::separator && item.enabled)
                    itemCommands << QStringLiteral("itemMenu:") + item.label;
            }
            for (QAction *action : organizerRig->window->organizerHost()->card()->moreButton()->menu()->actions())
                itemCommands << QStringLiteral("cardMenu:") + action->text();
            for (const QString &command : std::as_const(itemCommands)) {
                if (!triggers.contains(command))
                    missing << command;
            }
        }
        preview::ContextMenuHooks offered;
        offered.canDuplicate = [] { return true; };
        offered.canReplace = [] { return true; };
        for (const preview::ElementMenuItem &item : preview::elementMenuItems(offered)) {
            if (!triggers.contains(QStringLiteral("context:") + item.title))
                missing << QStringLiteral("context:") + item.title;
        }
        QCOMPARE(missing, QStringList());
    }
};

KINORA_TEST_MAIN(WindowCommandsTest)
#include "tst_window_commands.moc"
