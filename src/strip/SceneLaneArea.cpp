#include "strip/SceneLaneArea.h"

#include "controller/ProjectController.h"
#include "strip/SceneStripView.h"
#include "strip/SceneTilePainter.h"
#include "strip/StripLook.h"
#include "platform/ui/PointerStyles.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kinora::strip {

namespace {
constexpr double kLabelFadeSeconds = 0.15;
} // namespace

SceneLaneArea::SceneLaneArea(SceneStripView &strip, QWidget *parent) : QWidget(parent), m_strip(strip)
{
    setObjectName(QStringLiteral("sceneLane"));
    setAccessibleName(tr("Scenes"));
    setMouseTracking(true);
    ui::setPointerStyle(*this, ui::PointerStyle::openHand);
    connect(&strip, &SceneStripView::hoveredSceneChanged, this,
            [this] { fadeLabels(m_shownLabel, m_strip.hoveredSceneID()); });
    connect(&strip, &SceneStripView::scrubbingChanged, this,
            [this](bool scrubbing) {
        ui::setPointerStyle(*this, scrubbing ? ui::PointerStyle::closedHand : ui::PointerStyle::openHand);
    });
}

QRectF SceneLaneArea::tileRect(qsizetype index) const
{
    const TileSpan &tile = m_strip.laneLayout().tiles().at(index);
    return QRectF(tile.x, StripMetrics::playheadHeadroom, tile.width, StripMetrics::clipHeight);
}

std::optional<qsizetype> SceneLaneArea::tileUnder(QPointF point) const
{
    if (point.y() < StripMetrics::playheadHeadroom || point.y() >= StripMetrics::laneAreaHeight)
        return std::nullopt;
    return m_strip.laneLayout().tileAt(point.x());
}

void SceneLaneArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Project &project = m_strip.controller().project();
    const StripLook look = StripLook::of(palette());
    const std::optional<QUuid> selected = project.selectedSceneID();
    const QRectF dirty = QRectF(event->rect());
    const QList<TileSpan> &tiles = m_strip.laneLayout().tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const TileSpan &tile = tiles.at(i);
        SceneTileState state;
        state.rect = tileRect(i);
        if (!state.rect.intersects(dirty))
            continue;
        const QUuid id = tile.scene->id();
        state.selected = selected == id;
        state.labelOpacity = labelOpacity(id);
        state.projectWidth = project.width();
        state.projectHeight = project.height();
        if (m_strip.resizePreview() && m_strip.resizePreview()->id == id)
            state.preview = m_strip.resizePreview();
        paintSceneTile(painter, *tile.scene, state, look);
    }
}

void SceneLaneArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedTile.reset();
    if (const std::optional<qsizetype> tile = tileUnder(event->position())) {
        m_pressedTile = m_strip.laneLayout().tiles().at(*tile).scene->id();
        return;
    }
    m_strip.scrub(event->position().x());
}

void SceneLaneArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_strip.isScrubbing() && (event->buttons() & Qt::LeftButton)) {
        m_strip.scrub(event->position().x());
        return;
    }
    hover(event->position());
}

void SceneLaneArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_strip.isScrubbing()) {
        m_strip.endScrub();
        return;
    }
    const std::optional<QUuid> pressed = std::exchange(m_pressedTile, std::nullopt);
    const std::optional<qsizetype> tile = tileUnder(event->position());
    if (!pressed || !tile)
        return;
    const ScenePtr scene = m_strip.laneLayout().tiles().at(*tile).scene;
    if (scene->id() == *pressed)
        m_strip.jumpToScene(scene);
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
        event->ignore();
        return;
    }
    QMenu *menu = m_strip.sceneContextMenu(m_strip.laneLayout().tiles().at(*tile).scene, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SceneLaneArea::fadeLabels(std::optional<QUuid> from, std::optional<QUuid> to)
{
    m_shownLabel = to;
    const auto fade = [this](const QUuid &id, double target) {
        if (!isVisible()) { // nothing to watch: the label is there at once
            if (QVariantAnimation *running = m_labelFades.value(id))
                running->stop();
            m_labelOpacity[id] = target;
            update();
            return;
        }
        QVariantAnimation *&animation = m_labelFades[id];
        if (!animation) {
            animation = new QVariantAnimation(this);
            animation->setEasingCurve(ui::easeInOutCurve());
            connect(animation, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
                m_labelOpacity[id] = value.toDouble();
                update();
            });
        }
        animation->stop();
        animation->setDuration(ui::motionDurationMs(kLabelFadeSeconds, stripMotionPreference()));
        animation->setStartValue(m_labelOpacity.value(id, 0.0));
        animation->setEndValue(target);
        animation->start();
    };
    if (from && from != to)
        fade(*from, 0.0);
    if (to)
        fade(*to, 1.0);
}

} // namespace kinora::strip
