/*
 * Draws the keyboard focus rings, one for marked controls and one for plain buttons, and turns
 * Return and Enter into clicks.
 */
#include "widgets/ReturnPressButton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace kinora::widgets {

MarkedFocusRing markedFocusRing(const QPalette &palette)
{
    return {palette.color(QPalette::Base), palette.color(QPalette::WindowText)};
}

void paintMarkedFocusRing(QPainter &painter, const QPalette &palette, const QPainterPath &ring, double bandWidth)
{
    const MarkedFocusRing look = markedFocusRing(palette);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The solid band goes first because the dashes follow the same path: it shows in their gaps
    // and on both sides of them.
    painter.setPen(QPen(look.band, bandWidth));
    painter.drawPath(ring);
    painter.setPen(QPen(look.line, 1, Qt::DashLine));
    painter.drawPath(ring);
    painter.restore();
}

void ReturnPressButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A click made this way emits the same signals as one by mouse, and the key does not go on
        // to the base class.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ReturnPressButton::paintFocusRing(QPainter &painter, const QRectF &area, double radius, double width,
                                       Qt::PenStyle style) const
{
    if (!hasFocus())
        return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), width, style));
    painter.setBrush(Qt::NoBrush);
    // A pen covers half its width on each side of the path, so a width of 2 needs an inset of 1 to
    // stay inside the area.
    const double inset = width / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace kinora::widgets
