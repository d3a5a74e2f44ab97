/*
 * Draws a glyph with QPainter on a transparent pixmap and returns it as an icon. Coordinates are
 * fractions of the requested size, so the same numbers serve every size. One round-capped pen is
 * set up first, and the switch changes it only where a glyph needs dashes or a filled shape.
 */
#include "capture/CaptureGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kinora::capture {

QIcon captureGlyph(Glyph glyph, int size, QColor colour)
{
    const qreal scale = 2; // drawn at twice the size for sharp scaling
    QPixmap pixmap(int(size * scale), int(size * scale));
    // Set before the painter opens, so drawing uses 0 to `size`: at 22 the pixmap is 44 pixels
    // wide, yet its middle is 11.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // Lines grow with the glyph but never get thinner than 1.5: size 22 gives 2, size 11 gives
    // 1.5.
    QPen pen(colour, std::max<qreal>(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::close:
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        break;
    case Glyph::display:
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.54), s * 0.06, s * 0.06);
        p.drawLine(QPointF(s * 0.5, s * 0.7), QPointF(s * 0.5, s * 0.84));
        p.drawLine(QPointF(s * 0.32, s * 0.86), QPointF(s * 0.68, s * 0.86));
        break;
    case Glyph::window:
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.18, s * 0.8, s * 0.64), s * 0.08, s * 0.08);
        p.drawLine(QPointF(s * 0.1, s * 0.34), QPointF(s * 0.9, s * 0.34));
        break;
    case Glyph::area:
        pen.setStyle(Qt::DashLine);
        // The painter holds its own copy of the pen, so the changed style must be set again.
        p.setPen(pen);
        p.drawRect(QRectF(s * 0.14, s * 0.2, s * 0.72, s * 0.6));
        break;
    case Glyph::phone:
        p.drawRoundedRect(QRectF(s * 0.3, s * 0.08, s * 0.4, s * 0.84), s * 0.08, s * 0.08);
        p.drawLine(QPointF(s * 0.44, s * 0.16), QPointF(s * 0.56, s * 0.16));
        break;
    case Glyph::record:
        p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
        break;
    case Glyph::restart: {
        QPainterPath arc;
        const QRectF r(s * 0.18, s * 0.18, s * 0.64, s * 0.64);
        // Angles run counter-clockwise from three o'clock: 280 degrees from 120 end at 40, leaving
        // a gap of 80 at the top.
        arc.arcMoveTo(r, 120);
        arc.arcTo(r, 120, 280);
        p.drawPath(arc);
        // The arc's starting point, from the cosine (-0.5) and sine (0.866) of 120 degrees, with y
        // negated because it grows downward. The two strokes from it form the arrowhead.
        const QPointF tip = r.center() + QPointF(-r.width() / 2 * 0.5, -r.height() / 2 * 0.866);
        p.drawLine(tip, tip + QPointF(s * 0.02, -s * 0.18));
        p.drawLine(tip, tip + QPointF(s * 0.18, s * 0.02));
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace kinora::capture
