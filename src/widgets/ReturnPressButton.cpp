#include "widgets/ReturnPressButton.h"

#include <QKeyEvent>
#include <QPainter>

namespace kinora::widgets {

void ReturnPressButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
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
    const double inset = width / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace kinora::widgets
