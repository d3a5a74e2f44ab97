#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kinora::ui {

// A soft shadow under a rounded rectangle. Drawn from a blurred pixmap that is made once per
// size, shape and colour and then taken from the pixmap cache (a graphics effect would blur
// again on every paint).
struct ShadowStyle
{
    QColor color = QColor(0, 0, 0, 64);
    qreal radius = 8;       // blur radius: the shadow fades out over about this distance
    QPointF offset{0, 2};   // from the shape
    qreal cornerRadius = 0; // of the shape casting the shadow
};

// The shadow of a shape of `shapeSize`, with a margin of the blur radius on every side (the
// shape's top-left sits at (radius, radius) in logical pixels), at a device pixel ratio.
QPixmap shadowPixmap(const QSizeF &shapeSize, const ShadowStyle &style, qreal devicePixelRatio = 1);

// Paints the shadow of a shape at `shapeRect`; paint the shape itself afterwards.
void paintShadow(QPainter &painter, const QRectF &shapeRect, const ShadowStyle &style);

// The same for a shape that changes size (a panel that grows, animates or scrolls): one
// small pixmap is blurred per style and drawn in nine slices, the edges stretched, so a new
// size blurs nothing again.
void paintStretchedShadow(QPainter &painter, const QRectF &shapeRect, const ShadowStyle &style);

} // namespace kinora::ui
