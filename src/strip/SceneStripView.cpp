/*
 * Lays out the scene strip and keeps it in step with the project: transport and add buttons, scene
 * lane, music lane, playhead and time readout. User actions go out to the controller's edit
 * functions, and the project's change signals come back to refresh the widgets. The lane layout is
 * the shared state: relayout rebuilds it from the scenes, the resize preview and the lane's width,
 * and the playhead, scrubbing, the total and the selected tile's centre are read from it. A resize
 * lives as a preview until it is committed or cancelled.
 */
#include "strip/SceneStripView.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "model/SceneWatch.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Symbols.h"
#include "strip/MusicLaneView.h"
#include "strip/PlaybackClock.h"
#include "strip/PlayheadOverlay.h"
#include "strip/SceneDrops.h"
#include "strip/SceneLaneArea.h"
#include "strip/StripButtons.h"
#include "widgets/StripLook.h"
#include "widgets/TimeLabels.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <cmath>

namespace kinora::strip {

namespace {

constexpr int kSideMargin = 16;
constexpr int kRowSpacing = 12;
constexpr int kTimeRowSpacing = 6;
// The time row starts below this height, so the buttons and both lanes are placed within it.
constexpr int kControlsHeight = int(StripMetrics::playheadHeight); // lane area, gap, music lane

void tintLabel(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The order of construction matters: the drag services need both lanes and the add button, and the
// first relayout needs every child widget, the playhead and the labels included.
SceneStripView::SceneStripView(ProjectController &controller, std::function<void()> onOpenMusicBucket, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_onOpenMusicBucket(std::move(onOpenMusicBucket)),
      m_clock(std::make_unique<PlaybackClock>(controller))
{
    setObjectName(QStringLiteral("sceneStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *play = new TransportButton(this);
    m_playButton = play;
    connect(play, &QAbstractButton::clicked, this, &SceneStripView::togglePlayback);

    m_lane = new SceneLaneArea(*this, this);
    m_musicLane = new MusicLaneView(controller, m_onOpenMusicBucket, this);

    m_addButton = new AddSceneButton(this);
    connect(m_addButton, &QAbstractButton::clicked, this, &SceneStripView::addScene);
    m_addButton->setAcceptDrops(true);
    // The strip answers the add button's drags itself, in eventFilter.
    m_addButton->installEventFilter(this);
    // Empty services select the defaults, so the drop handler exists before a drag can arrive.
    setDragServices({});

    m_playhead = new PlayheadOverlay(this);
    // Keeps the playhead above the lanes, which it crosses.
    m_playhead->raise();

    m_timeRow = new QWidget(this);
    m_timeRow->setObjectName(QStringLiteral("timeReadout"));
    auto *row = new QHBoxLayout(m_timeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTimeRowSpacing);
    m_timecode = new QLabel(m_timeRow);
    m_timecode->setObjectName(QStringLiteral("timecode"));
    m_timecode->setAccessibleName(tr("Playhead"));
    m_slash = new QLabel(QStringLiteral("/"), m_timeRow);
    m_total = new QLabel(m_timeRow);
    m_total->setObjectName(QStringLiteral("totalDuration"));
    m_total->setAccessibleName(tr("Total length"));
    for (QLabel *label : {m_timecode, m_slash, m_total}) {
        label->setFont(widgets::readoutFont());
        row->addWidget(label);
    }

    Project &project = controller.project();
    auto *sceneWatch = new SceneWatch(project, SceneWatch::Follow::everyScene, this);
    // A length moves the tiles after it and changes the scale, so it needs a new layout; the looks
    // below need just a repaint.
    sceneWatch->onSceneSignals({&VideoScene::durationChanged}, [this] { relayout(); });
    sceneWatch->onSceneSignals({&VideoScene::labelChanged, &VideoScene::backgroundColorChanged,
                                &VideoScene::filmstripChanged, &VideoScene::elementsChanged},
                               [this] { m_lane->update(); });
    sceneWatch->onScenesChanged([this] {
        updateShown();
        relayout();
    });
    // Selecting moves no tile, so the layout stays and only the published centre can change.
    connect(&project, &Project::selectedSceneIDChanged, this, [this] {
        m_lane->update();
        publishSelectedTileCentre();
    });
    connect(&project, &Project::globalTimeChanged, this, [this] {
        updatePlayhead();
        updateReadout();
    });
    connect(&project, &Project::playbackStateChanged, this, &SceneStripView::updatePlayButton);
    connect(&project, &Project::fpsChanged, this, &SceneStripView::updateReadout);
    for (auto signal : {&Project::widthChanged, &Project::heightChanged})
        connect(&project, signal, m_lane, qOverload<>(&QWidget::update));

    updatePlayButton();
    tintReadout();
    updateShown();
    relayout();
}

SceneStripView::~SceneStripView() = default;

ProjectController &SceneStripView::controller() const
{
    return *m_controller;
}

QWidget *SceneStripView::playhead() const
{
    return m_playhead;
}

QString SceneStripView::playButtonTitle(bool playing)
{
    return playing ? tr("Pause") : tr("Play");
}

QSize SceneStripView::sizeHint() const
{
    return QSize(480, kControlsHeight + kTimeRowSpacing + m_timeRow->sizeHint().height());
}

QSize SceneStripView::minimumSizeHint() const
{
    // Margins, buttons, gaps and a 40 pixel lane: 32 + 34 + 48 + 24 + 40 = 178 pixels.
    return QSize(2 * kSideMargin + 34 + 48 + 2 * kRowSpacing + 40, sizeHint().height());
}

// Fills each service left out with its default, then hands the same set to the music lane and to a
// new drop handler. It can be called again to replace the set. The strip keeps plain pointers to
// the slot, favorites and haptics, so these must outlive its use of them.
void SceneStripView::setDragServices(StripDragServices services)
{
    if (!services.slot)
        services.slot = &library::sharedOrganizerDragSlot();
    // Without a given window, each call makes a fresh identity for the strip.
    if (services.window.isNull())
        services.window = QUuid::createUuid();
    if (!services.favorites)
        services.favorites = &FavoritesStore::shared();
    if (!services.haptics)
        services.haptics = &ui::systemHapticPerformer();
    m_dragServices = std::move(services);
    m_musicLane->setDragServices(*m_dragServices.slot, m_dragServices.window, *m_dragServices.favorites,
                                 *m_dragServices.haptics);
    // Deleting the old handler also ends its connections, so a second call does not deliver its
    // signals twice.
    delete m_drops;
    m_drops = new SceneStripDrops(*m_controller, *m_dragServices.slot, m_dragServices.window, *m_dragServices.favorites,
                                  *m_dragServices.haptics, this);
    connect(m_drops, &SceneStripDrops::insertionChanged, m_lane, &SceneLaneArea::showInsertion);
    connect(m_drops, &SceneStripDrops::assetDropChanged, m_lane, &SceneLaneArea::showAssetDrop);
    connect(m_drops, &SceneStripDrops::draggingChanged, m_lane, qOverload<>(&QWidget::update));
    connect(m_drops, &SceneStripDrops::plusTargetedChanged, this, [this] {
        // The cast holds because the constructor creates this button as an AddSceneButton.
        static_cast<AddSceneButton *>(m_addButton)->setDropTargeted(m_drops->plusDropTargeted());
    });
}

ui::HapticPerformer &SceneStripView::haptics() const
{
    return *m_dragServices.haptics;
}

Qt::DropAction SceneStripView::execDrag(QDrag &drag) const
{
    // A supplied function replaces the real drag loop; otherwise QDrag::exec runs, which returns
    // after the drag has ended.
    if (m_dragServices.execDrag)
        return m_dragServices.execDrag(drag);
    return drag.exec(Qt::MoveAction);
}

bool SceneStripView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_addButton)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (m_drops->enterPlus(*drag->mimeData()) == DropAnswer::copy) {
            // The action is set before accepting, so the source is told of a copy even when it
            // proposed a move.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true ends the event here, whether accepted or ignored; the button's own
        // handlers do not see it.
        return true;
    }
    case QEvent::DragLeave:
        m_drops->leavePlus();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (m_drops->dropOnPlus(*drop->mimeData())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// ---- What the user does

void SceneStripView::togglePlayback()
{
    kinora::togglePlayback(*m_controller);
}

void SceneStripView::addScene()
{
    kinora::addScene(*m_controller);
}

void SceneStripView::jumpToScene(const ScenePtr &scene)
{
    ProjectController &controller = *m_controller;
    clearSelection(controller);
    // A scene no longer in the project has no start: the selection is still cleared, but the
    // playhead stays.
    const std::optional<double> start = controller.project().sceneStart(scene->id());
    if (start)
        seek(controller, *start);
}

void SceneStripView::scrub(double laneX)
{
    // The first position of a scrub announces it before the seek, so listeners already know of the
    // scrub when the time changes. Later positions just seek.
    if (!m_isScrubbing) {
        m_isScrubbing = true;
        emit scrubbingChanged(true);
    }
    seek(*m_controller, m_layout.timeAt(laneX));
}

void SceneStripView::endScrub()
{
    // A call without a running scrub does nothing, which keeps the true and false signals in
    // pairs.
    if (!m_isScrubbing)
        return;
    m_isScrubbing = false;
    emit scrubbingChanged(false);
}

void SceneStripView::previewResize(const QUuid &scene, double duration, bool snapped)
{
    setResizePreview(ResizePreview{scene, duration, snapped});
}

void SceneStripView::commitResize(const QUuid &scene, double duration)
{
    // The length is set while the preview still stands. Clearing the preview first would lay the
    // tile out at its old length for a moment.
    if (const ScenePtr found = sceneWithID(m_controller->project(), scene))
        setSceneDuration(*m_controller, found, duration, SceneRefresh::rebuild);
    // Also cleared when the scene has gone, so that no preview outlives its drag.
    setResizePreview(std::nullopt);
}

void SceneStripView::cancelResize()
{
    setResizePreview(std::nullopt);
}

SceneResizeContext SceneStripView::resizeContext(qsizetype index) const
{
    // Takes the width from the layout in use, so the drag's scale fits the lane the tiles were
    // laid out in.
    return SceneResizeContext::of(m_controller->project().scenes(), index, m_layout.width());
}

void SceneStripView::duplicateScene(const ScenePtr &scene)
{
    kinora::duplicateScene(*m_controller, scene);
}

void SceneStripView::deleteScene(const ScenePtr &scene)
{
    kinora::deleteScene(*m_controller, scene);
}

QMenu *SceneStripView::sceneContextMenu(const ScenePtr &scene, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sceneTileMenu"));
    // The scene is looked up again when an entry is chosen: it may have gone meanwhile.
    const QUuid id = scene->id();
    // The menu may belong to another parent and outlive the strip; the pointer then turns null and
    // the entry does nothing.
    QPointer<SceneStripView> self(this);
    // Builds the handler for one menu entry: it finds the scene by its id and calls the given
    // strip method on it.
    const auto onScene = [self, id](void (SceneStripView::*command)(const ScenePtr &)) {
        return [self, id, command] {
            if (!self)
                return;
            if (const ScenePtr found = sceneWithID(self->controller().project(), id))
                (self->*command)(found);
        };
    };
    menu->addAction(ui::symbolIcon(u"plus.square.on.square"), tr("Duplicate"), this,
                    onScene(&SceneStripView::duplicateScene));
    menu->addSeparator();
    menu->addAction(ui::symbolIcon(u"trash"), tr("Delete"), this, onScene(&SceneStripView::deleteScene));
    return menu;
}

// ---- View state

void SceneStripView::setHoveredSceneID(const std::optional<QUuid> &id)
{
    if (id == m_hoveredSceneID)
        return;
    m_hoveredSceneID = id;
    emit hoveredSceneChanged();
}

void SceneStripView::setResizePreview(const std::optional<ResizePreview> &preview)
{
    // An unchanged preview needs no relayout, as when the pointer moves within the same tenth of a
    // second.
    if (preview == m_resizePreview)
        return;
    m_resizePreview = preview;
    relayout();
}

// ---- Layout and updates

QRectF SceneStripView::laneRect() const
{
    // The lane fills what the buttons leave. In a 600 pixel strip with buttons 34 and 48 wide it
    // runs from 62 to 524.
    const double left = kSideMargin + m_playButton->width() + kRowSpacing;
    const double right = width() - kSideMargin - m_addButton->width() - kRowSpacing;
    // A strip narrower than its buttons and margins gets a lane of width zero, not a negative one.
    return QRectF(left, 0, std::max(0.0, right - left), StripMetrics::laneAreaHeight);
}

// Places the children first, then builds the layout from the lane's new width, then refreshes what
// reads the layout. Building it earlier would measure the tiles against the old width.
void SceneStripView::relayout()
{
    const QRectF lane = laneRect();
    // Puts the play button's bottom edge level with the bottom of the scene lane, above the gap
    // and the music lane.
    const int buttonTop = kControlsHeight - int(StripMetrics::musicLaneHeight + StripMetrics::musicLaneSpacing)
        - m_playButton->height();
    m_playButton->move(kSideMargin, buttonTop);
    m_addButton->move(width() - kSideMargin - m_addButton->width(), buttonTop);
    m_lane->setGeometry(lane.toRect());
    m_musicLane->setGeometry(QRectF(lane.left(), lane.bottom() + StripMetrics::musicLaneSpacing, lane.width(),
                                    StripMetrics::musicLaneHeight)
                                 .toRect());
    const QSize readout = m_timeRow->sizeHint();
    m_timeRow->setGeometry((width() - readout.width()) / 2, kControlsHeight + kTimeRowSpacing, readout.width(),
                           readout.height());

    // During a resize the preview stands in for the scene's length, so the tiles follow the
    // pointer while the project stays unchanged.
    m_layout = LaneLayout(m_controller->project().scenes(), m_resizePreview, m_lane->width());
    updatePlayhead();
    updateReadout();
    m_lane->update();
    m_musicLane->update();
    publishSelectedTileCentre();
}

void SceneStripView::updatePlayhead()
{
    // The layout counts from the lane's left edge and the overlay from the strip's: with the lane
    // at 62, a playhead at 100 is placed at 162.
    const double x = m_lane->x() + m_layout.playheadX(m_controller->project().globalTime());
    m_playhead->placeAt(x, 0);
}

void SceneStripView::updatePlayButton()
{
    static_cast<TransportButton *>(m_playButton)
        ->setPlaying(m_controller->project().playbackState() == Project::PlaybackState::playing);
}

void SceneStripView::updateReadout()
{
    const Project &project = m_controller->project();
    m_timecode->setText(timecodeText(project.globalTime(), project.fps()));
    // The total comes from the layout, not the project, so it follows a resize while it is
    // dragged.
    m_total->setText(widgets::formatLengthLabel(m_layout.previewedTotal()));
    const QSize readout = m_timeRow->sizeHint();
    // The row is centred again only when the new text changes its size; its height in the strip
    // stays.
    if (readout != m_timeRow->size())
        m_timeRow->setGeometry((width() - readout.width()) / 2, m_timeRow->y(), readout.width(), readout.height());
}

void SceneStripView::updateShown()
{
    // Only what the strip hid itself it shows again: a strip its owner hid, or a top-level
    // one not shown yet, stays as it is.
    const bool shown = !m_controller->project().scenes().isEmpty();
    if (!shown && !isHidden()) {
        m_hiddenWithoutScenes = true;
        hide();
    } else if (shown && m_hiddenWithoutScenes) {
        m_hiddenWithoutScenes = false;
        show();
    }
    // Hidden explicitly, the strip gets no hide event of its own when it was never shown.
    m_clock->setActive(shown && isVisible());
    publishSelectedTileCentre();
}

void SceneStripView::publishSelectedTileCentre()
{
    // Stays empty without a selection, or when the selected scene has no tile in the layout.
    std::optional<double> centre;
    const std::optional<QUuid> selected = m_controller->project().selectedSceneID();
    if (selected) {
        for (const TileSpan &tile : m_layout.tiles()) {
            if (tile.scene->id() == *selected) {
                centre = m_lane->x() + tile.midX();
                break;
            }
        }
    }
    // Listeners hear of a centre only when it changes. The flag lets the first call through even
    // if the centre is empty, which would otherwise equal the initial value.
    if (m_centrePublished && centre == m_publishedCentre)
        return;
    m_centrePublished = true;
    m_publishedCentre = centre;
    emit selectedTileCentreChanged(centre);
}

void SceneStripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SceneStripView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starts the clock that updateShown left inactive while the strip was not visible.
    m_clock->setActive(!m_controller->project().scenes().isEmpty());
}

void SceneStripView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window still shows the strip: playback goes on.
    if (!isVisible())
        m_clock->setActive(false);
}

void SceneStripView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels carry colours of their own, which do not follow a new palette. Tinting changes
    // the labels' palettes and not the strip's, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        tintReadout();
}

void SceneStripView::tintReadout()
{
    const widgets::StripLook look = widgets::StripLook::of(palette());
    tintLabel(m_timecode, look.primary);
    tintLabel(m_slash, look.quaternary);
    tintLabel(m_total, look.tertiary);
}

} // namespace kinora::strip
