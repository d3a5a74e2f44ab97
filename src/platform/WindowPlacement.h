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

// Where a pop-up of `size` hangs from `anchor` (global): centred under it, `gap` below, or
// above it when the space below is too short; moved sideways as little as needed to lie inside
// `available`.
inline QRect hungFrom(QSize size, const QRect &anchor, const QRect &available, int gap = 2)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveTop(anchor.bottom() + 1 + gap);
    if (placed.bottom() > available.bottom() && anchor.top() - gap - size.height() >= available.top())
        placed.moveBottom(anchor.top() - 1 - gap);
    const int centre = anchor.left() + anchor.width() / 2;
    const int left = std::max(available.left(), std::min(centre - size.width() / 2, available.right() + 1 - size.width()));
    placed.moveLeft(left);
    return placed;
}

} // namespace kinora::platform
