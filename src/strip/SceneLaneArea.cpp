/*
 * Paints the scene tiles and turns pointer and drag events over them into resizes, scrubs, jumps
 * and reorders. A left press starts one of three gestures: on a resize handle a resize, on a tile
 * a pending click that becomes a drag once the pointer travels far enough, elsewhere a scrub.
 * Layout, hover, scrubbing and preview state live in the strip and drop state in its
 * SceneStripDrops; this widget keeps only the gesture under way and the fade amounts. Each fade
 * step writes an amount and repaints.
 */
#include "strip/SceneLaneArea.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "platform/ui/PointerStyles.h"
#include "strip/SceneDrops.h"
#include "strip/SceneStripView.h"
#include "strip/SceneTilePainter.h"
#include "widgets/StripLook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kinora::strip {

namespace {
constexpr double kLabelFadeSeconds = 0.15;
constexpr double kMarkerInSeconds = 0.2;
constexpr double kMarkerOutSeconds = 0.15;
constexpr double kDropLookSeconds = 0.15;
constexpr double kMarkerWidth = 3;

QString badgeText(library::AssetDropVerb verb)
{
    return verb == library::AssetDropVerb::replace ? SceneLaneArea::tr("Replace") : SceneLaneArea::tr("Add");
}
} // namespace

SceneLaneArea::SceneLaneArea(SceneStripView &strip, QWidget *parent) : QWidget(parent), m_strip(strip)
{
    setObjectName(QStringLiteral("sceneLane"));
    setAccessibleName(tr("Scenes"));
    setMouseTracking(true);
    setAcceptDrops(true);
    ui::setPointerStyle(*this, ui::PointerStyle::openHand);
    // The label shown so far is remembered here because the strip's getter already gives the new
    // scene when the signal arrives.
    connect(&strip, &SceneStripView::hoveredSceneChanged, this,
            [this] { fadeLabels(m_shownLabel, m_strip.hoveredSceneID()); });
    connect(&strip, &SceneStripView::scrubbingChanged, this,
            [this](bool scrubbing) {
        ui::setPointerStyle(*this, scrubbing ? ui::PointerStyle::closedHand : ui::PointerStyle::openHand);
    });
    m_markerFade = makeFade(&m_markerAmount);
    m_dropFade = makeFade(&m_dropAmount);
}

// The index must be that of an existing tile. Tiles start below the headroom, so they cover y from
// 16 to 72.
QRectF SceneLaneArea::tileRect(qsizetype index) const
{
    const TileSpan &tile = m_strip.laneLayout().tiles().at(index);
    return QRectF(tile.x, StripMetrics::playheadHeadroom, tile.width, StripMetrics::clipHeight);
}

// An empty rectangle means that no handle shows. Both painting and hit testing go by this, so a
// handle that is not drawn cannot be pressed.
QRectF SceneLaneArea::resizeHandleRect(qsizetype index) const
{
    const QList<TileSpan> &tiles = m_strip.laneLayout().tiles();
    if (index < 0 || index >= tiles.size())
        return {};
    const QUuid id = tiles.at(index).scene->id();
    if (!showsResizeHandle(id, m_strip.hoveredSceneID(), m_strip.drops().draggingSceneID(), m_strip.resizePreview()))
        return {};
    const QRectF tile = tileRect(index);
    return QRectF(tile.right() - ResizeHandleMetrics::hitWidth, tile.top(), ResizeHandleMetrics::hitWidth, tile.height());
}

// Only the tiles' own band counts; the headroom above them yields no tile, which is why a press
// there scrubs.
std::optional<qsizetype> SceneLaneArea::tileUnder(QPointF point) const
{
    if (point.y() < StripMetrics::playheadHeadroom || point.y() >= StripMetrics::laneAreaHeight)
        return std::nullopt;
    return m_strip.laneLayout().tileAt(point.x());
}

std::optional<qsizetype> SceneLaneArea::handleUnder(QPointF point) const
{
    for (qsizetype i = 0; i < m_strip.laneLayout().tiles().size(); ++i) {
        if (resizeHandleRect(i).contains(point))
            return i;
    }
    return std::nullopt;
}

// The animation writes through `value` on every step, so it must point to something that stays in
// place as long as this widget, such as a member. Label opacities live in a table and get their
// own connection in fadeLabels.
QVariantAnimation *SceneLaneArea::makeFade(double *value)
{
    auto *animation = new QVariantAnimation(this);
    animation->setEasingCurve(ui::easeInOutCurve());
    connect(animation, &QVariantAnimation::valueChanged, this, [this, value](const QVariant &v) {
        *value = v.toDouble();
        update();
    });
    return animation;
}

void SceneLaneArea::fade(QVariantAnimation *animation, double *value, double target, double seconds)
{
    animation->stop();
    if (!isVisible()) { // nothing to watch: there at once
        *value = target;
        update();
        return;
    }
    // The fade starts from the current value, so one reversed halfway turns back from there
    // without a jump.
    animation->setDuration(ui::motionDurationMs(seconds, widgets::stripMotionPreference()));
    animation->setStartValue(*value);
    animation->setEndValue(target);
    animation->start();
}

void SceneLaneArea::showInsertion()
{
    if (const std::optional<qsizetype> index = m_strip.drops().dropInsertionIndex()) {
        // The index changes only when there is a marker to show; while fading out, the marker
        // stays in the gap where it last stood.
        m_markerIndex = *index;
        fade(m_markerFade, &m_markerAmount, 1, kMarkerInSeconds);
    } else {
        fade(m_markerFade, &m_markerAmount, 0, kMarkerOutSeconds);
    }
    update();
}

void SceneLaneArea::showAssetDrop()
{
    const SceneStripDrops &drops = m_strip.drops();
    if (drops.assetDropSceneID() && drops.assetDropVerb()) {
        // The look starts from nothing on another tile, so the amount reached on the previous one
        // is not carried over. On the same tile a fade under way simply continues.
        if (m_dropScene != *drops.assetDropSceneID())
            m_dropAmount = 0;
        m_dropScene = *drops.assetDropSceneID();
        m_dropBadge = badgeText(*drops.assetDropVerb());
        fade(m_dropFade, &m_dropAmount, 1, kDropLookSeconds);
    } else {
        // Scene and badge are kept, since the painter needs them until the amount has reached 0.
        fade(m_dropFade, &m_dropAmount, 0, kDropLookSeconds);
    }
    update();
}

// ---- Painting

void SceneLaneArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Project &project = m_strip.controller().project();
    const widgets::StripLook look = widgets::StripLook::of(palette());
    const std::optional<QUuid> selected = project.selectedSceneID();
    const QRectF dirty = QRectF(event->rect());
    const QList<TileSpan> &tiles = m_strip.laneLayout().tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const TileSpan &tile = tiles.at(i);
        SceneTileState state;
        state.rect = tileRect(i);
        // Tiles outside the repainted area are skipped, as painting a filmstrip for each of them
        // would be wasted.
        if (!state.rect.intersects(dirty))
            continue;
        const QUuid id = tile.scene->id();
        state.selected = selected == id;
        state.labelOpacity = labelOpacity(id);
        state.projectWidth = project.width();
        state.projectHeight = project.height();
        if (m_strip.resizePreview() && m_strip.resizePreview()->id == id)
            state.preview = m_strip.resizePreview();
        // m_dropScene still names the last target after a drag has gone, so the amount decides
        // whether the badge is drawn.
        if (id == m_dropScene && m_dropAmount > 0) {
            state.dropBadge = m_dropBadge;
            state.dropOpacity = m_dropAmount;
        }
        paintSceneTile(painter, *tile.scene, state, look);
        if (!resizeHandleRect(i).isEmpty())
            paintResizeHandle(painter, i);
    }
    if (m_markerAmount > 0)
        paintInsertionMarker(painter);
}

void SceneLaneArea::paintResizeHandle(QPainter &painter, qsizetype index) const
{
    const QRectF tile = tileRect(index);
    const VideoScene &scene = *m_strip.laneLayout().tiles().at(index).scene;
    const double h = tile.height();
    const QRectF bar(tile.right() - ResizeHandleMetrics::visualWidth, tile.top(), ResizeHandleMetrics::visualWidth, h);
    paintHandleBar(painter, bar, HandleEdge::trailing);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    const std::optional<MediaDuration> longest = scene.longestMediaDuration();
    // The dot compares the media with the scene's committed length, not with the length being
    // previewed.
    if (showsMediaDot(scene.duration(), longest ? std::optional<double>(longest->duration) : std::nullopt))
        painter.drawEllipse(QRectF(bar.center().x() - 1.5, bar.top() + 4, 3, 3));
    painter.restore();
}

void SceneLaneArea::paintInsertionMarker(QPainter &painter) const
{
    const QList<TileSpan> &tiles = m_strip.laneLayout().tiles();
    if (tiles.isEmpty())
        return;
    // In the gap before the tile at the index, or after the last tile.
    double centre = 0;
    // Before a tile at x = 100 the marker is centred on 98.5, the middle of the 3 px gap. An index
    // equal to the tile count stands for the end of the row.
    if (m_markerIndex < tiles.size())
        centre = tiles.at(m_markerIndex).x - StripMetrics::tileSpacing / 2;
    else
        centre = tiles.last().x + tiles.last().width + StripMetrics::tileSpacing / 2;
    // The marker grows from 80 % to full size as it fades in: at an amount of 0.5 it is 2.7 by
    // 50.4 px.
    const double scale = 0.8 + 0.2 * m_markerAmount;
    const QSizeF size(kMarkerWidth * scale, StripMetrics::clipHeight * scale);
    const QPointF middle(centre, StripMetrics::playheadHeadroom + StripMetrics::clipHeight / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_markerAmount);
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::StripLook::of(palette()).brand());
    painter.drawRoundedRect(QRectF(middle - QPointF(size.width() / 2, size.height() / 2), size), 1, 1);
    painter.restore();
}

QPixmap SceneLaneArea::tilePicture(qsizetype index) const
{
    const QRectF tile = tileRect(index);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and then given the ratio, so the painter still works in
    // logical ones: at a ratio of 2 a tile of 100 by 56 gets 200 by 112 pixels. Selection, label,
    // preview and badge are left at their defaults.
    QPixmap picture((tile.size() * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    SceneTileState state;
    state.rect = QRectF(QPointF(), tile.size());
    state.projectWidth = m_strip.controller().project().width();
    state.projectHeight = m_strip.controller().project().height();
    paintSceneTile(painter, *m_strip.laneLayout().tiles().at(index).scene, state, widgets::StripLook::of(palette()));
    return picture;
}

// ---- Pointer

void SceneLaneArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedTile.reset();
    // The handle is asked first because it lies inside its tile, which would otherwise take the
    // press.
    if (const std::optional<qsizetype> handle = handleUnder(event->position())) {
        const ScenePtr &scene = m_strip.laneLayout().tiles().at(*handle).scene;
        // The gesture keeps the scene's id rather than its index, as the row can change before the
        // release.
        m_resize.emplace(Resize{scene->id(), SceneResizeDrag(m_strip.resizeContext(*handle))});
        m_snapCue.emplace(m_strip.haptics());
        // A press without a move previews the length under it already.
        resizeTo(event->position().x());
        return;
    }
    // Nothing happens yet: a release over the same scene jumps to it, and enough movement turns
    // the press into a drag.
    if (const std::optional<qsizetype> tile = tileUnder(event->position())) {
        m_pressedTile = m_strip.laneLayout().tiles().at(*tile).scene->id();
        m_pressedAt = event->position();
        return;
    }
    // A press in a gap, in the headroom or beside the row moves the playhead there.
    m_strip.scrub(event->position().x());
}

void SceneLaneArea::mouseMoveEvent(QMouseEvent *event)
{
    const bool held = event->buttons() & Qt::LeftButton;
    if (m_resize) {
        // A release we never saw (a popup took it, the window lost the pointer): nothing is
        // committed and the preview goes.
        if (!held)
            abandonResize();
        else
            resizeTo(event->position().x());
        return;
    }
    if (m_strip.isScrubbing() && held) {
        m_strip.scrub(event->position().x());
        return;
    }
    if (m_pressedTile && held
        && (event->position() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // The pressed scene is forgotten before the drag runs, since the drag takes the release
        // and a leftover press could start another drag or a jump later.
        const QUuid scene = *std::exchange(m_pressedTile, std::nullopt);
        startTileDrag(scene, m_pressedAt);
        return;
    }
    // Reached with no gesture under way, or with a tile pressed but not yet moved far enough to
    // drag.
    hover(event->position());
    if (!m_strip.isScrubbing())
        ui::setPointerStyle(*this, handleUnder(event->position()) ? ui::PointerStyle::columnResize
                                                                   : ui::PointerStyle::openHand);
}

void SceneLaneArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_resize) {
        endResize();
        return;
    }
    if (m_strip.isScrubbing()) {
        m_strip.endScrub();
        return;
    }
    // Cleared on every left release, also one that leads to no jump, so the press cannot pair with
    // a later release.
    const std::optional<QUuid> pressed = std::exchange(m_pressedTile, std::nullopt);
    const std::optional<qsizetype> tile = tileUnder(event->position());
    if (!pressed || !tile)
        return;
    const ScenePtr scene = m_strip.laneLayout().tiles().at(*tile).scene;
    // Compared by id: the tile under the pointer has to show the scene that was pressed, even if
    // the row has changed in between.
    if (scene->id() == *pressed)
        m_strip.jumpToScene(scene);
}

// Needs a resize under way. The scene is looked up again on each move because it may have left the
// project since the press; the resize is then dropped.
void SceneLaneArea::resizeTo(double laneX)
{
    const ScenePtr scene = sceneWithID(m_strip.controller().project(), m_resize->scene);
    if (!scene) {
        abandonResize();
        return;
    }
    const std::optional<SceneResizeDrag::Step> step = m_resize->drag.move(laneX, scene->duration());
    if (!step)
        return;
    m_snapCue->setSnapped(step->snapped);
    m_strip.previewResize(m_resize->scene, step->duration, step->snapped);
}

// The caller has checked that a resize is under way. It is taken out of m_resize before the
// commit, so a hide or a window deactivation set off by the commit finds nothing to abandon and
// does not cancel it.
void SceneLaneArea::endResize()
{
    const std::optional<Resize> resize = std::exchange(m_resize, std::nullopt);
    m_snapCue.reset();
    Resize finished = *resize;
    if (const std::optional<double> length = finished.drag.finish())
        m_strip.commitResize(finished.scene, *length);
    else
        m_strip.cancelResize();
}

// Does nothing without a resize, so the event handlers can call it unconditionally.
void SceneLaneArea::abandonResize()
{
    if (!m_resize)
        return;
    m_resize.reset();
    m_snapCue.reset();
    m_strip.cancelResize();
}

bool SceneLaneArea::event(QEvent *event)
{
    // A window that loses activation may never get the release, so the resize ends here without a
    // commit.
    if (event->type() == QEvent::WindowDeactivate)
        abandonResize();
    return QWidget::event(event);
}

void SceneLaneArea::hideEvent(QHideEvent *event)
{
    abandonResize();
    QWidget::hideEvent(event);
}

void SceneLaneArea::leaveEvent(QEvent *event)
{
    m_strip.setHoveredSceneID(std::nullopt);
    QWidget::leaveEvent(event);
}

void SceneLaneArea::hover(QPointF point)
{
    const std::optional<qsizetype> tile = tileUnder(point);
    m_strip.setHoveredSceneID(tile ? std::optional<QUuid>(m_strip.laneLayout().tiles().at(*tile).scene->id())
                                   : std::nullopt);
}

void SceneLaneArea::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<qsizetype> tile = tileUnder(event->pos());
    if (!tile) {
        // Ignoring the event passes it on to the parent widget.
        event->ignore();
        return;
    }
    QMenu *menu = m_strip.sceneContextMenu(m_strip.laneLayout().tiles().at(*tile).scene, this);
    // popup returns while the menu is still open, so the menu has to delete itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- Drags

void SceneLaneArea::startTileDrag(const QUuid &scene, QPointF pressedAt)
{
    std::optional<qsizetype> index;
    const QList<TileSpan> &tiles = m_strip.laneLayout().tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles.at(i).scene->id() == scene)
            index = i;
    }
    // The scene may have gone between the press and the move; no drag starts then.
    if (!index)
        return;
    // Qt deletes the drag once it has run.
    auto *drag = new QDrag(this);
    // QDrag takes ownership of the mime data, hence the release.
    drag->setMimeData(m_strip.drops().beginTileDrag(scene).release());
    drag->setPixmap(tilePicture(*index));
    // The picture hangs from the point that was pressed: with the tile's corner at (100, 16), a
    // press at (130, 40) gives (30, 24).
    drag->setHotSpot((pressedAt - tileRect(*index).topLeft()).toPoint());
    m_strip.execDrag(*drag);
    // Dropped or not, the drag is over: nothing of it may outlive it.
    m_strip.drops().endTileDrag();
}

// Serves enter and move events alike, as the enter event derives from the move event. The result
// tells whether a drop here would be taken; the cursor's action follows from the one set on the
// event.
bool SceneLaneArea::answerDrag(QDragMoveEvent *event)
{
    switch (m_strip.drops().hoverTiles(tileUnder(event->position()), *event->mimeData())) {
    case DropAnswer::move:
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return true;
    case DropAnswer::copy:
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    case DropAnswer::refused:
    case DropAnswer::forbidden:
        break;
    }
    event->ignore();
    return false;
}

void SceneLaneArea::dragEnterEvent(QDragEnterEvent *event)
{
    // Entered over a gap or a tile that cannot take it, a drag we may take elsewhere on the
    // lane is still let in, so that its moves reach us; it shows no drop until it can.
    if (!answerDrag(event) && m_strip.drops().wantsDrag(*event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void SceneLaneArea::dragMoveEvent(QDragMoveEvent *event)
{
    answerDrag(event);
}

void SceneLaneArea::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_strip.drops().leaveTiles();
    QWidget::dragLeaveEvent(event);
}

void SceneLaneArea::dropEvent(QDropEvent *event)
{
    const std::optional<qsizetype> tile = tileUnder(event->position());
    // Tells a reorder from an added item by the data's format alone, for the action reported back
    // to the drag's source.
    const bool moved = sceneDragData(*event->mimeData()).has_value();
    if (tile && m_strip.drops().dropOnTile(*tile, *event->mimeData())) {
        event->setDropAction(moved ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Qt sends no leave event after a drop, so marker and badge are cleared here, whether the drop
    // was taken or not.
    m_strip.drops().leaveTiles();
}

void SceneLaneArea::fadeLabels(std::optional<QUuid> from, std::optional<QUuid> to)
{
    m_shownLabel = to;
    const auto fadeLabel = [this](const QUuid &id, double target) {
        // One animation per scene, made at its first fade and reused afterwards, so labels of
        // several scenes can fade at the same time and a returning pointer reverses the one still
        // running.
        QVariantAnimation *&animation = m_labelFades[id];
        if (!animation) {
            animation = new QVariantAnimation(this);
            animation->setEasingCurve(ui::easeInOutCurve());
            // Looked up on each step: the table's storage moves as labels are added.
            connect(animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
                m_labelOpacity[id] = value.toDouble();
                update();
            });
        }
        // The address of a table entry is good enough here because fade uses it only until it
        // returns; the later steps go through the id.
        fade(animation, &m_labelOpacity[id], target, kLabelFadeSeconds);
    };
    // When both name the same scene only the fade in runs, so its label does not flicker.
    if (from && from != to)
        fadeLabel(*from, 0.0);
    if (to)
        fadeLabel(*to, 1.0);
}

} // namespace kinora::strip
