#include "app/WindowSizing.h"

#include <algorithm>
#include <cmath>

namespace kinora::app {
namespace {

int clampedShare(double screenExtent, int lower, int upper)
{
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

} // namespace kinora::app
