#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kinora::widgets {

// The head of a playhead marker: a tab with rounded top corners (radius 4) whose sides run
// straight down to 5 px above the bottom and then slant to a point at the bottom centre.
// The timeline's marker uses 14 × (ruler height − 2); the scene strip draws one too. Fill it.
struct PlayheadTab
{
    static QPainterPath path(const QRectF &rect);
};

} // namespace kinora::widgets
