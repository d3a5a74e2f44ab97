/*
 * Works out how large a document window opens and where it goes on the screen.
 * documentWindowGeometry() takes a wanted size, such as the one from defaultDocumentWindowSize(),
 * fits it to the room inside the window frame, then cascades or centres it. Neither keeps any
 * state.
 */
#include "app/WindowSizing.h"

#include <algorithm>
#include <cmath>

namespace kinora::app {
namespace {

int clampedShare(double screenExtent, int lower, int upper)
{
    // A width of 1920 gives 1632, inside 1280 to 1720; a width of 1366 gives 1161 and is raised to
    // 1280.
    const double share = 0.85 * screenExtent;
    if (!std::isfinite(share))
        return lower;
    return static_cast<int>(std::lround(std::clamp(share, double(lower), double(upper))));
}

} // namespace

QSize defaultDocumentWindowSize(std::optional<QSizeF> availableScreenArea)
{
    if (!availableScreenArea)
        return {1280, 800};
    return {clampedShare(availableScreenArea->width(), 1280, 1720),
            clampedShare(availableScreenArea->height(), 800, 1080)};
}

QRect documentWindowGeometry(QSize size, const QRect &available, const QMargins &frame,
                             std::optional<QRect> previousFrame)
{
    const QRect room = available.marginsRemoved(frame);
    // The minimum is applied last, so it wins over a screen that is too small.
    QRect placed(QPoint(0, 0), size.boundedTo(room.size()).expandedTo(kDocumentWindowMinimumSize));
    if (previousFrame) {
        placed.moveTopLeft(previousFrame->topLeft() + QPoint(frame.left(), frame.top()) + kDocumentWindowCascade);
        if (!room.contains(placed))
            placed.moveTopLeft(room.topLeft());
    } else {
        placed.moveCenter(room.center());
    }
    // Only a window that cannot shrink enough still overhangs: it keeps its top-left corner,
    // and with it the title bar, on the screen.
    const int x = std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width()));
    const int y = std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height()));
    placed.moveTopLeft(QPoint(x, y));
    return placed;
}

} // namespace kinora::app
