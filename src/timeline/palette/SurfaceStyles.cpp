#include "timeline/palette/SurfaceStyles.h"

#include "timeline/palette/ClipColors.h"

#include <QPalette>

namespace kinora::timeline {
namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The background and separator colours of the scheme's own widget palette: a view forced to a
// scheme draws them in that scheme even inside a window of the other one.
QColor schemeBackground(ColorScheme scheme)
{
    return app::paletteFor(scheme).color(QPalette::Active, QPalette::Window);
}

QColor schemeSeparator(ColorScheme scheme)
{
    return withOpacity(app::paletteFor(scheme).color(QPalette::Active, QPalette::WindowText), 0.1);
}

} // namespace

QColor colorFromHex(QStringView text)
{
    while (text.startsWith(u'#'))
        text = text.mid(1);
    while (text.endsWith(u'#'))
        text.chop(1);
    // Only the low 32 bits are kept, so unsigned wrap-around of longer texts is what we want.
    quint32 value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        value = (value << 4) | quint32(digit);
    }
    return QColor::fromRgb(int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255));
}

QColor TimelineBenchStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = colorFromHex(u"#FAF7ED");
    return scheme == ColorScheme::dark ? withOpacity(QColor(Qt::black), 0.15) : light;
}

QColor TimelineShelfStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = colorFromHex(u"#F2EDDD");
    return scheme == ColorScheme::dark ? withOpacity(schemeBackground(scheme), 0.35) : light;
}

QColor TimelineEdgeStyle::resolve(ColorScheme scheme) const
{
    static const QColor light = colorFromHex(u"#D5CCB4");
    return scheme == ColorScheme::dark ? schemeSeparator(scheme) : light;
}

} // namespace kinora::timeline
