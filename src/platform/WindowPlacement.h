#pragma once

#include <QRect>

#include <algorithm>

namespace kinora::platform {

// Where a window of `size` opens over another window (`over`, its frame): centred on it and
// moved as little as needed to lie inside `available` (the screen's usable area); a window
// larger than that area keeps its top-left corner on it.
inline QRect placedOver(QSize size, const QRect &over, const QRect &available)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    const int x = std::max(available.left(), std::min(placed.left(), available.right() + 1 - size.width()));
    const int y = std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - size.height()));
    placed.moveTopLeft(QPoint(x, y));
    return placed;
}

} // namespace kinora::platform
