#pragma once

#include "widgets/NamedColors.h"

#include <QColor>

namespace kinora::widgets {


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

} // namespace kinora::widgets
