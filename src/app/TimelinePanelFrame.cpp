/*
 * Draws the panel outline as a single path and moves its arrow to the selected tile.
 * setSelectedSceneMidX() converts the strip's coordinate, then either places the arrow directly or
 * starts a glide, whose steps write m_shape.arrowX and ask for a repaint. Painting uses the whole
 * shape, while the content's mask uses the body without the arrow, so the mask needs renewing only
 * on a resize.
 */
#include "app/TimelinePanelFrame.h"

#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kinora::app {

// With the default sizes and a rectangle from 0 to 200, the tip stays within 20 and 180, so an
// arrowX of 5 gives 20. At a width of 30 the bounds cross (20 and 10) and the result is 10;
// std::clamp would be undefined there.
double TimelinePanelShape::arrowTipX(const QRectF &rect) const
{
    const double r = cornerRadius;
    const double w = arrowHalfWidth;
    return std::min(std::max(arrowX, rect.left() + r + w), rect.right() - r - w);
}

QPainterPath TimelinePanelShape::path(const QRectF &rect) const
{
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();
    const double r = cornerRadius;
    const double w = arrowHalfWidth;
    // The body's bottom edge: with a bottom at 100 it lies at 90 when the arrow shows, leaving the
    // last 10 for the tip.
    const double b = showsArrow ? maxY - kArrowHeight : maxY;

    QPainterPath path;
    path.moveTo(minX + r, minY);
    path.lineTo(maxX - r, minY);
    path.quadTo(maxX, minY, maxX, minY + r);
    path.lineTo(maxX, b - r);
    path.quadTo(maxX, b, maxX - r, b);
    // The outline runs clockwise, so the bottom edge is walked from right to left and the arrow's
    // right foot comes first.
    if (showsArrow) {
        const double x = arrowTipX(rect);
        path.lineTo(x + w, b);
        path.lineTo(x, maxY);
        path.lineTo(x - w, b);
    }
    path.lineTo(minX + r, b);
    path.quadTo(minX, b, minX, b - r);
    path.lineTo(minX, minY + r);
    path.quadTo(minX, minY, minX + r, minY);
    path.closeSubpath();
    return path;
}

TimelinePanelFrame::TimelinePanelFrame(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("timelinePanelFrame"));
    auto *layout = new QVBoxLayout(this);
    // Room for the outline and, at the bottom, for the arrow.
    layout->setContentsMargins(1, 1, 1, int(TimelinePanelShape::kArrowHeight));
    layout->addWidget(content);
    m_animation->setDuration(250);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shape.arrowX = value.toDouble();
        update();
    });
}

void TimelinePanelFrame::setSelectedSceneMidX(std::optional<double> midX)
{
    const bool shows = midX.has_value();
    // The strip's x, in the panel's own coordinates.
    const double target = midX.value_or(0) - kPanelPadding;
    if (shows != m_shape.showsArrow) {
        // The arrow appears or vanishes at once; only its position glides.
        m_animation->stop();
        m_shape.showsArrow = shows;
        m_shape.arrowX = target;
        m_targetX = target;
        update();
        return;
    }
    // Compared with the glide's goal, not the current position, so selecting the same tile again
    // does not restart a running glide.
    if (!shows || target == m_targetX)
        return;
    m_targetX = target;
    m_animation->stop();
    // Starts from where the arrow is drawn now, so a new selection during a glide causes no jump.
    m_animation->setStartValue(m_shape.arrowX);
    m_animation->setEndValue(target);
    m_animation->start();
}

bool TimelinePanelFrame::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void TimelinePanelFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel edge inside the widget and centred on whole pixels,
    // so straight edges stay sharp.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outline = m_shape.path(area);
    // The bench: the view's base colour; the edge: the palette's mid tone.
    painter.fillPath(outline, palette().color(QPalette::Base));
    QColor edge = palette().color(QPalette::Mid);
    edge.setAlphaF(0.7);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(outline);
}

void TimelinePanelFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    clipContent();
}

void TimelinePanelFrame::clipContent()
{
    // The content stays inside the body's rounded corners.
    TimelinePanelShape body = m_shape;
    // Works on a copy, so the painted shape keeps its arrow; with it off, the body fills the
    // content's full height.
    body.showsArrow = false;
    const QRectF area(QPointF(0, 0), QSizeF(m_content->size()));
    m_content->setMask(QRegion(body.path(area).toFillPolygon().toPolygon()));
}

} // namespace kinora::app
