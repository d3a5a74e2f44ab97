/*
 * Builds the timeline panel and connects it to the project. Lane gestures come in through
 * callbacks and go out as controller or editing operations; model signals come back to refresh(),
 * which hands the selected scene to the ruler and lanes, switches between the scene view and the
 * empty state, and places the parts again. The playhead also moves by itself when the global time
 * changes. Menus, the media popover and organizer drags are handled here too, with drags passed to
 * a drop helper that exists only after setDropServices. The add-a-scene button paints and animates
 * itself.
 */
#include "timeline/panel/TimelineView.h"

#include "controller/ElementEdits.h"
#include "controller/ElementStyles.h"
#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/ElementClipboard.h"
#include "editing/SceneFit.h"
#include "editing/TextInsertion.h"
#include "model/SceneWatch.h"
#include "model/VideoScene.h"
#include "platform/WindowPlacement.h"
#include "platform/ui/Motion.h"
#include "platform/ui/Shadows.h"
#include "platform/ui/Symbols.h"
#include "timeline/panel/DropOverlay.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineRuler.h"
#include "timeline/rules/TimelineMapping.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVariantAnimation>

namespace kinora::timeline {

namespace {
constexpr double kAddSceneHoverSeconds = 0.14;
constexpr double kAddSceneHoverGrowth = 0.02;
} // namespace

AddSceneButton::AddSceneButton(QWidget *parent) : QAbstractButton(parent), m_hoverAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("addSceneButton"));
    setText(tr("Add a scene"));
    setToolTip(tr("Add a scene"));
    setAccessibleName(tr("Add a scene"));
    setCursor(Qt::PointingHandCursor);
    m_hoverAnimation->setEasingCurve(ui::easeOutCurve());
    // The animated value is copied into m_hoverAmount, which painting, scale() and the next fade
    // all read. The animation itself is not consulted elsewhere.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

double AddSceneButton::scale() const
{
    // At full hover the factor is 1.02, so a capsule 150 px wide is drawn 153 px wide, 1.5 px more
    // on each side.
    return m_grows ? 1.0 + kAddSceneHoverGrowth * m_hoverAmount : 1.0;
}

void AddSceneButton::fadeHover(double target)
{
    // Stops a fade still under way, then starts the new one from the amount reached so far. If the
    // pointer leaves at 0.6, the button eases from 0.6 to 0 without first jumping to 1.
    m_hoverAnimation->stop();
    const int ms = ui::motionDurationMs(kAddSceneHoverSeconds, timelineMotionPreference());
    // With no time to animate, the end state is set directly. The animation is not started, so
    // valueChanged cannot be relied on for the repaint.
    if (ms <= 0) {
        m_hoverAmount = target;
        update();
        return;
    }
    m_hoverAnimation->setDuration(ms);
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

QSize AddSceneButton::sizeHint() const
{
    // The font has to match the one in paintEvent, or the text is measured for another size than
    // it is drawn in. The width is padding 18, symbol 12, gap 6, the text and padding 18. The
    // further 24 is the 12 px inset on each side that paintEvent takes off again.
    const QFont font = widgets::fontOfPixelSize(this->font(), 13, QFont::DemiBold);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Room for the hover shadow around the 18 × 10 padded capsule.
    return QSize(int(std::ceil(18 + 12 + 6 + textWidth + 18)) + 24,
                 int(std::ceil(QFontMetricsF(font).height() + 20)) + 24);
}

void AddSceneButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = widgets::fontOfPixelSize(this->font(), 13, QFont::DemiBold);
    const QColor brand = widgets::colorFor(widgets::ColorResource::brand, widgets::colorSchemeOf(palette()));
    // The capsule at rest, inside the 12 px border kept for the shadow and the growth. Only
    // painting scales; the widget's geometry stays fixed, so hovering causes no new layout.
    const QRectF rest = QRectF(rect()).adjusted(12, 12, -12, -12);
    const double grown = scale();
    const QRectF capsule(rest.center().x() - rest.width() * grown / 2, rest.center().y() - rest.height() * grown / 2,
                         rest.width() * grown, rest.height() * grown);
    const double radius = capsule.height() / 2;
    ui::ShadowStyle shadow;
    shadow.color = widgets::withOpacity(brand, 0.35);
    // Goes from 7 at rest to 12 under the pointer. The offset stays the same, so the lift comes
    // from the blur alone.
    shadow.radius = 7 + 5 * m_hoverAmount;
    shadow.offset = QPointF(0, 3);
    shadow.cornerRadius = radius;
    ui::paintShadow(painter, capsule, shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brand);
    painter.drawRoundedRect(capsule, radius, radius);
    if (m_hoverAmount > 0) {
        painter.setBrush(widgets::withOpacity(Qt::white, 0.14 * m_hoverAmount));
        painter.drawRoundedRect(capsule, radius, radius);
    }
    const QColor ink = widgets::withOpacity(Qt::black, 0.85);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double contentWidth = 12 + 6 + textWidth;
    const double left = capsule.center().x() - contentWidth / 2;
    ui::paintSymbol(painter, QRectF(left, capsule.center().y() - 6, 12, 12), QStringLiteral("plus"), ink,
                    ui::SymbolWeight::bold);
    painter.setFont(font);
    painter.setPen(ink);
    // The text starts 18 px in, after the 12 px symbol and the 6 px gap. The extra pixel of width
    // leaves slack for rounding of the measured advance.
    painter.drawText(QRectF(left + 18, capsule.top(), textWidth + 1, capsule.height()), Qt::AlignVCenter, text());
}

void AddSceneButton::enterEvent(QEnterEvent *event)
{
    // Read once on entry and kept for the fade out as well, so the capsule shrinks by the same
    // rule it grew by even if the preference changes while the pointer is over it.
    m_grows = timelineMotionPreference() == ui::MotionPreference::full;
    fadeHover(1.0);
    QAbstractButton::enterEvent(event);
}

void AddSceneButton::leaveEvent(QEvent *event)
{
    fadeHover(0.0);
    QAbstractButton::leaveEvent(event);
}

TimelineView::TimelineView(ProjectController &controller, std::function<void()> openImagesBucket, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_openImagesBucket(std::move(openImagesBucket))
{
    setObjectName(QStringLiteral("timelineView"));
    // Sibling widgets stack in the order they are created, so the ruler lies lowest and the
    // marker, made last, lies above the ruler and the scroll area.
    m_ruler = new TimelineRuler(this);

    // The lanes change nothing in the model themselves: each gesture calls one of these functions.
    // They capture this, which is sound because the lanes end up as children of the panel and are
    // destroyed with it.
    LaneServices callbacks;
    callbacks.select = [this](const SceneElement &e) { selectElement(m_controller, e); };
    callbacks.trim = [this](const SceneElement &e, std::optional<double> start, std::optional<double> end) {
        setElementTiming(m_controller, e, start, end);
    };
    callbacks.move = [this](const SceneElement &e, double shift) { moveElement(m_controller, e, shift); };
    callbacks.wallResize = [this](const SceneElement &e, double end) {
        editing::resizeSceneToMedia(m_controller, e, end);
    };
    callbacks.rename = [this](const SceneElement &e, const QString &name) { renameElement(m_controller, e.id, name); };
    callbacks.clearSelection = [this] { clearSelection(m_controller); };
    callbacks.add = [this](LaneKind kind, const QRect &globalRow) { add(kind, globalRow); };
    callbacks.contextMenu = [this](const std::optional<SceneElement> &element, LaneKind kind, const QPoint &global) {
        openContextMenu(element, kind, global);
    };

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("timelineScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_lanes = new TimelineLanes(std::move(callbacks));
    // The scroll area takes ownership of the lanes, which were created without a parent.
    m_scroll->setWidget(m_lanes);
    attachSegmentLanes();

    m_addScene = new AddSceneButton(this);
    connect(m_addScene, &QAbstractButton::clicked, this, [this] { addScene(m_controller); });

    m_marker = new TimelinePlayheadMarker(this);

    Project &project = m_controller.project();
    // Follows whichever scene is selected, so these four signals need no reconnecting here when
    // the selection moves to another scene. Changes to the list of scenes lead to a refresh as
    // well, which covers the step to and from the empty state.
    auto *sceneWatch = new SceneWatch(project, SceneWatch::Follow::selectedScene, this);
    sceneWatch->onSceneSignals({&VideoScene::durationChanged, &VideoScene::elementsChanged,
                                &VideoScene::zoomSegmentsChanged, &VideoScene::calloutSegmentsChanged},
                               [this] { refresh(); });
    sceneWatch->onScenesChanged([this] { refresh(); });
    connect(&project, &Project::scenesChanged, this, &TimelineView::placePlayhead);
    connect(&project, &Project::globalTimeChanged, this, &TimelineView::placePlayhead);
    // Refreshes only when the lanes show another selection than the controller holds. After a
    // refresh that already passed on the new id, this signal then costs nothing.
    connect(&m_controller, &ProjectController::selectionChanged, this, [this] {
        if (m_lanes->selectedElement() != m_controller.selectedElementID())
            refresh();
    });
    // Must come last: it uses the ruler, scroll area, lanes, button and marker, whose pointers
    // have no initial value until the lines above set them.
    refresh();
}

void TimelineView::setHapticPerformer(ui::HapticPerformer &performer)
{
    m_lanes->setHapticPerformer(performer);
    for (SegmentLaneRow *lane : std::as_const(m_segmentLanes))
        lane->setHapticPerformer(performer);
}

void TimelineView::refresh()
{
    const ScenePtr scene = m_controller.project().selectedScene();
    m_ruler->setDuration(scene ? scene->duration() : TimelineMetrics::emptyStateDuration);
    if (scene) {
        // The track width is read when a scrub happens, not when the handler is set, so a resize
        // in between still maps x to the right time.
        m_ruler->setScrubHandler([this](double x) {
            seek(m_controller, scrubTime(m_controller.project(), x, m_ruler->trackWidth()));
        });
    } else {
        // An empty function turns scrubbing off, as both mouse handlers of the ruler test it
        // before use.
        m_ruler->setScrubHandler({});
    }
    // Also called without a scene, so that the lanes let go of the one shown before. The selected
    // id goes along and is what the selectionChanged handler compares against later.
    m_lanes->setScene(scene, m_controller.selectedElementID());
    for (SegmentLaneRow *lane : std::as_const(m_segmentLanes))
        lane->setScene(scene);
    m_scroll->setVisible(scene != nullptr);
    m_addScene->setVisible(scene == nullptr);
    m_marker->setVisible(scene != nullptr);
    layoutParts();
    placePlayhead();
}

void TimelineView::resizeEvent(QResizeEvent *)
{
    // The track width depends on the panel's width, so the playhead's x has to be worked out again
    // after each resize, even though the time is unchanged.
    layoutParts();
    placePlayhead();
}

void TimelineView::layoutParts()
{
    const int rulerHeight = int(TimelineMetrics::rulerHeight);
    m_ruler->setGeometry(0, 0, width(), rulerHeight);
    // A panel lower than the ruler would give a negative height; the scroll area then gets 0.
    m_scroll->setGeometry(0, rulerHeight, width(), std::max(height() - rulerHeight, 0));
    const QSize button = m_addScene->sizeHint();
    // Centred in the space below the ruler, not in the whole panel: in a panel 600 wide, a button
    // 180 wide starts at 210.
    m_addScene->setGeometry((width() - button.width()) / 2, rulerHeight + (height() - rulerHeight - button.height()) / 2,
                            button.width(), button.height());
}

void TimelineView::placePlayhead()
{
    // Only the track width is taken from this mapping. The position in time comes separately, as
    // the fraction from playheadFraction, so no duration is passed.
    const double track = TrackMapping::ofPanel(width(), 0).trackWidth;
    const double left = playheadMarkerLeft(playheadFraction(m_controller.project()), track);
    // The computed left edge is that of the drawn marker, while the widget starts one shadow
    // margin earlier: for 100 the widget goes to 97 and paints its head from 100.
    m_marker->setGeometry(int(std::lround(left)) - TimelinePlayheadMarker::kShadowMargin, 0, m_marker->width(),
                          height());
    // Siblings created later, such as the drop overlay, would otherwise stay above the marker.
    m_marker->raise();
}

void TimelineView::add(LaneKind kind, const QRect &globalRow)
{
    switch (kind) {
    case LaneKind::text: editing::addText(m_controller); break;
    case LaneKind::logo:
        if (m_openImagesBucket)
            m_openImagesBucket();
        break;
    case LaneKind::media: {
        // At most one popover is open at a time. The guarded pointer turns null when the popover
        // is destroyed, so no stale pointer is closed here.
        if (m_mediaPopover)
            m_mediaPopover->close();
        auto *popover = new MediaAddPopover(this);
        m_mediaPopover = popover;
        // The options are worked out for each opening, so whether one is enabled reflects the
        // project and the clipboard at this moment.
        for (const PopoverOption &option : addMediaOptions(menuContext(), m_addMediaServices))
            popover->addOption(option.symbol, option.title, option.subtitle, option.action)->setEnabled(option.enabled);
        // The size must be final before the popover is placed, because hungFrom works from
        // popover->size().
        popover->adjustSize();
        // Hangs from the row, under its "+", and stays on the row's screen.
        const QScreen *screen = QGuiApplication::screenAt(globalRow.center());
        // When no screen contains the row's centre, a huge rectangle stands in, which in practice
        // puts no limit on the placement.
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(-100000, -100000), QSize(200000, 200000));
        popover->move(platform::hungFrom(popover->size(), globalRow, available).topLeft());
        popover->show();
        break;
    }
    default: break;
    }
}

ClipMenuContext TimelineView::menuContext() const
{
    // The clipboard owns the mime data, and the pointer may become invalid when its contents
    // change. The context is therefore built anew for each menu or popover and should not be
    // stored.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return ClipMenuContext{m_controller, editing::ElementClipboard::shared(), clipboard ? clipboard->mimeData() : nullptr};
}

void TimelineView::openContextMenu(const std::optional<SceneElement> &element, LaneKind kind, const QPoint &global)
{
    const ScenePtr scene = m_controller.project().selectedScene();
    if (!scene)
        return;
    QList<MenuEntry> entries;
    // A clip's own menu goes before the lane's add menu. A spot without a clip in any other kind
    // of lane leaves the list empty, and no menu opens.
    if (element)
        entries = clipMenu(menuContext(), *element, scene);
    else if (kind == LaneKind::logo)
        entries = logoAddMenu(menuContext());
    else if (kind == LaneKind::text)
        entries = textAddMenu(menuContext());
    else if (kind == LaneKind::media)
        entries = mediaAddMenu(menuContext());
    if (entries.isEmpty())
        return;
    if (m_openMenu)
        m_openMenu->close();
    QMenu *menu = buildMenu(entries, this);
    // popup() returns at once, so the menu has to outlive this call. It deletes itself on closing,
    // and m_openMenu then turns null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    menu->popup(global);
}

void TimelineView::setDropServices(library::OrganizerDragSlot &slot, const QUuid &window,
                                   const FavoritesStore &favorites)
{
    // A repeated call replaces the helper. Deleting the old one also drops its connection, so
    // targetingChanged is connected afresh below, while the overlay is kept and reused.
    delete m_assetDrops;
    m_assetDrops = new TimelineAssetDrops(m_controller, slot, window, favorites, this);
    if (!m_dropOverlay)
        m_dropOverlay = new TimelineDropOverlay(this);
    connect(m_assetDrops, &TimelineAssetDrops::targetingChanged, this, &TimelineView::showDropTargeting);
    setAcceptDrops(true);
}

DropBandFrames TimelineView::dropBandFrames() const
{
    DropBandFrames frames;
    if (!m_controller.project().selectedScene())
        return frames;
    // The lanes scroll inside the viewport, so the offset is taken at each call. The resulting
    // frames follow the scroll position and can reach beyond the visible part.
    const QPoint offset = m_lanes->mapTo(this, QPoint(0, 0));
    for (const LaneRow &row : m_lanes->rows()) {
        // Several rows of one kind merge into a single band: media rows covering y 40 to 64 and 64
        // to 88 give one frame from 40 to 88. A kind without rows keeps an empty optional, and
        // other kinds are skipped.
        std::optional<QRectF> *frame = row.kind == LaneKind::media ? &frames.media
                                       : row.kind == LaneKind::logo ? &frames.logo
                                                                    : nullptr;
        if (!frame)
            continue;
        const QRectF rect = row.rect.translated(offset);
        *frame = *frame ? (*frame)->united(rect) : rect;
    }
    return frames;
}

void TimelineView::showDropTargeting()
{
    if (!m_dropOverlay || !m_assetDrops)
        return;
    const bool hasScene = m_controller.project().selectedScene() != nullptr;
    m_dropOverlay->present(m_assetDrops->targeting(), dropBandFrames(), hasScene);
    // The zone's hint takes the add-a-scene button's place while a drag is over the empty panel.
    m_addScene->setVisible(!hasScene && !m_assetDrops->targeting());
}

void TimelineView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_assetDrops || !event->mimeData()) {
        event->ignore();
        return;
    }
    // The frames are computed for each enter and move, so lanes that change or scroll during a
    // drag are matched where they are now. Only the pointer's y is passed on.
    const TimelineDropAnswer answer = m_assetDrops->enter(*event->mimeData(), event->position().y(), dropBandFrames());
    if (answer == TimelineDropAnswer::refused) {
        event->ignore();
        return;
    }
    // A live organizer drag is taken in even when forbidden here, so that its moves keep
    // arriving; the move answers forbidden.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TimelineView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_assetDrops || !event->mimeData()) {
        event->ignore();
        return;
    }
    // Every answer but copy ignores this move, which shows the drag as not allowed at this spot.
    // Qt goes on sending moves, so a later one can still be accepted.
    if (m_assetDrops->move(*event->mimeData(), event->position().y(), dropBandFrames()) == TimelineDropAnswer::copy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TimelineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_assetDrops)
        m_assetDrops->leave();
    event->accept();
}

void TimelineView::dropEvent(QDropEvent *event)
{
    if (!m_assetDrops || !event->mimeData()) {
        event->ignore();
        return;
    }
    // No position is passed, unlike in enter and move: the helper has to know the target from the
    // calls made before the drop.
    if (m_assetDrops->drop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace kinora::timeline
