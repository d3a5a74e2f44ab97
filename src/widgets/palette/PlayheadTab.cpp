#include "widgets/palette/PlayheadTab.h"

namespace kinora::widgets {

QPainterPath PlayheadTab::path(const QRectF &rect)
{
    constexpr double radius = 4;
    constexpr double slant = 5;
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath path;
    path.moveTo(radius, 0);
    path.lineTo(w - radius, 0);
    // Qt's angles run counter-clockwise with y pointing down: 90° is the top of the circle.
    path.arcTo(QRectF(w - 2 * radius, 0, 2 * radius, 2 * radius), 90, -90);
    path.lineTo(w, h - slant);
    path.lineTo(w / 2, h);
    path.lineTo(0, h - slant);
    path.lineTo(0, radius);
    path.arcTo(QRectF(0, 0, 2 * radius, 2 * radius), 180, -90);
    path.closeSubpath();
    path.translate(rect.topLeft());
    return path;
}

} // namespace kinora::widgets
