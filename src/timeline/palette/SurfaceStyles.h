#pragma once

#include "app/NamedColors.h"

#include <QColor>
#include <QStringView>

namespace kinora::timeline {

using app::ColorScheme;

// The colour of a text of hexadecimal digits ("#D5CCB4", "F2EDDD"): every "#" at either end
// is dropped, the digits up to the first other character are read, and the low 24 bits of
// their value give red, green and blue. Opaque; text that does not begin with a digit gives
// black; short forms ("#abc") are not expanded.
QColor colorFromHex(QStringView text);

// The timeline's three surfaces. Each resolves against the scheme of the view it is drawn in
// (its palette, see app::colorSchemeOf), so the same style follows that view's appearance.

// Fill of the timeline area's outline shape in the main window.
struct TimelineBenchStyle
{
    QColor resolve(ColorScheme scheme) const;
};

// Background of the timeline's ruler row.
struct TimelineShelfStyle
{
    QColor resolve(ColorScheme scheme) const;
};

// Outline stroke of the timeline area's shape.
struct TimelineEdgeStyle
{
    QColor resolve(ColorScheme scheme) const;
};

} // namespace kinora::timeline
