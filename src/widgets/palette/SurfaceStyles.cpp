#include "widgets/palette/SurfaceStyles.h"

#include "widgets/HexColor.h"
#include "widgets/palette/ClipColors.h"

#include <QPalette>

namespace kinora::widgets {
namespace {

// The background and separator colours of the scheme's own widget palette: a view forced to a
// scheme draws them in that scheme even inside a window of the other one.
QColor schemeBackground(ColorScheme scheme)
{
    return widgets::paletteFor(scheme).color(QPalette::Active, QPalette::Window);
}

QColor schemeSeparator(ColorScheme scheme)
{
    return withOpacity(widgets::paletteFor(scheme).color(QPalette::Active, QPalette::WindowText), 0.1);
}

} // namespace

QColor TimelineBenchStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = widgets::colorFromHex(u"#FAF7ED");
    return scheme == ColorScheme::dark ? withOpacity(QColor(Qt::black), 0.15) : light;
}

QColor TimelineShelfStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = widgets::colorFromHex(u"#F2EDDD");
    return scheme == ColorScheme::dark ? withOpacity(schemeBackground(scheme), 0.35) : light;
}

QColor TimelineEdgeStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = widgets::colorFromHex(u"#D5CCB4");
    return scheme == ColorScheme::dark ? schemeSeparator(scheme) : light;
}

} // namespace kinora::widgets
