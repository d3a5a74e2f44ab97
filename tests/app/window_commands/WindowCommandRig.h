// The window the command table drives, the row type and the steps rows share. Each panel's
// rows live in a file of their own (*CommandRows.cpp); commandTable() joins them.
#pragma once

#include "app/DocumentSession.h"
#include "app/KeyShortcuts.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "app/WindowOverlays.h"
#include "capture/CoordinatorFakes.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "controller/SceneEdits.h"
#include "document/ProjectDocument.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementClipboard.h"
#include "editing/CalloutRegionSheet.h"
#include "editing/ZoomEdits.h"
#include "editing/ZoomTargetPickerSheet.h"
#include "inspector/InspectorPanel.h"
#include "inspector/MotionTile.h"
#include "inspector/TextInspectorRules.h"
#include "inspector/TextInspectorSection.h"
#include "library/AssetDeletion.h"
#include "library/AssetQueries.h"
#include "library/MusicCommands.h"
#include "library/OrganizerDrag.h"
#include "library/ToneFile.h"
#include "model/CameraPreset.h"
#include "model/FrameCatalog.h"
#include "model/Framing.h"
#include "model/Project.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerScrubHover.h"
#include "organizer/OrganizerScrubStrip.h"
#include "preview/FakeEnginePorts.h"
#include "preview/InspectableWebView.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "preview/WidgetEnginePort.h"
#include "strip/MusicLaneView.h"
#include "strip/SceneLaneArea.h"
#include "strip/SceneStripView.h"
#include "timeline/actionbar/ClipSpeedControl.h"
#include "timeline/actionbar/LevelControls.h"
#include "timeline/actionbar/TimelineActionBar.h"
#include "timeline/panel/ClipMenus.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineRuler.h"
#include "timeline/panel/TimelineView.h"
#include "widgets/DoubleSlider.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"
#include <QAbstractButton>
#include <QToolButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QHoverEvent>
#include <QJsonObject>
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
#include "app/FileDialogAnswer.h"
#include "support/TestPictures.h"
#include <functional>
#include <vector>

using namespace kinora;
using namespace kinora::app;

namespace window_commands {

using kinora::testing::pngBytes;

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

// The Edit menu's Undo item after a row: plain "Undo" when the row left no step.
inline const QString noStep = QStringLiteral("Undo");
inline const QString deleteTitleStep = QStringLiteral("Undo Delete Launch day");
inline const QString duplicateStep = QStringLiteral("Undo Duplicate Launch day");
inline const QString pasteStep = QStringLiteral("Undo Paste Launch day");
inline const QString sizeStep = QStringLiteral("Undo Change Aspect Ratio");

// Every row of every panel, built once.
const std::vector<CommandRow> &commandTable();
void menuCommandRows(std::vector<CommandRow> &rows);
void stripCommandRows(std::vector<CommandRow> &rows);
void timelineCommandRows(std::vector<CommandRow> &rows);
void inspectorCommandRows(std::vector<CommandRow> &rows);
void organizerCommandRows(std::vector<CommandRow> &rows);

// Steps and gestures the panels share.
extern const QStringList kNeedsLivePage;
void selectTitle(WindowRig &rig);
void onlyTheTitle(WindowRig &rig);
void answerNextDialog(WindowRig &rig, const QString &path);
void dragAcross(QWidget *widget, QPointF from, QPointF to);
void requested(WindowRig &rig, const QString &what);
Step cardShows(library::OrganizerBucket bucket);
void titleDeleted(WindowRig &rig);
void titlePasted(WindowRig &rig);
void titleCopied(WindowRig &rig);
void titleSliced(WindowRig &rig);
void copyTitle(WindowRig &rig);
Step playheadAt(double time);
Step playheadFrom(double time);
void addSecondScene(WindowRig &rig);
// Stores a PNG in the document under `name`, as an import would.
ProjectDocument::AssetEntry storePicture(WindowRig &rig, const QString &name, const QByteArray &png);
library::OrganizerDragSlot::Started dragStoredPicture(WindowRig &rig);
bool dropOn(QWidget *target, QPointF at, const QMimeData &data);
void selectZoom(WindowRig &rig);
void selectCallout(WindowRig &rig);
// The page reports `element` (a description as the page sends it) picked in the rig's scene.
void pickInPage(WindowRig &rig, QJsonObject element);
// What the inspector shows now.
inspector::InspectorContent inspectorShows(WindowRig &rig);
void mediaFollowsCursor(WindowRig &rig);
Step playheadInto(double start, double end);
void chooseFromContextMenu(QWidget *target, QPoint at, const QString &what);

// Defined with the strip rows, used by the table's tests.
extern const QStringList kLaneGestures;
extern const QStringList kMusicLaneGestures;
void reachMusicLane(WindowRig &rig, const QString &how, const QString &what);

// Defined with the timeline rows, used by the table's tests.
extern const QStringList kTimelineGestures;
timeline::TimelineView *timelineOf(WindowRig &rig);
extern const QStringList kSegmentLaneGestures;
void reachSegmentLane(WindowRig &rig, const QString &how, const QString &what);
QStringList segmentMenuCommands(WindowRig &rig);
extern const std::vector<void (*)(WindowRig &)> kBarSelections;
QString barCommandName(QWidget *widget);
void reachTimelineMenus(WindowRig &rig, const QString &how, const QString &what);
QStringList timelineMenuCommands(WindowRig &rig);
QString timelineMenuCommandOf(const QString &trigger);

// Defined with the inspector rows, used by the table's tests.
extern const std::vector<void (*)(WindowRig &)> kSegmentSectionSelections;
Step textSelected(std::function<void(SceneElement &)> tweak = {});
Step mediaSelected(const QString &frameID, std::function<void(FrameDescriptor &)> tweak = {});
void logoSelected(WindowRig &rig);

// Defined with the organizer rows, used by the table's tests.
void organizerPictureListed(WindowRig &rig);
organizer::OrganizerEntry *organizerEntryOf(WindowRig &rig, const QString &filename);
// Reaches "favoriteMenu:<entry>" of a favourite's row and "preview:<row>" buttons.
void reachOrganizerFavorites(WindowRig &rig, const QString &how, const QString &what);
// Every favourite-menu entry and preview button the window offers, as triggers.
QStringList organizerFavoriteCommands(WindowRig &rig);

} // namespace window_commands
