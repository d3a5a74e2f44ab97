#pragma once

#include <optional>

namespace kinora::widgets {

// Lets a clock-driven marker repaint only when its new position shows something new. The
// marker is drawn on whole device pixels, so a position that rounds to the pixel already
// shown needs no repaint; at 60 ticks a second a slow playhead mostly stays on its pixel.
class PixelChangeGate
{
public:
    // Whether `x` (logical pixels) lands on another device pixel than the position last let
    // through, or the ratio changed; always for the first. When it does, it is the shown one.
    bool pass(double x, double devicePixelRatio);
    // The shown position in logical pixels, on the device pixel grid; 0 before the first.
    double shownX() const;

private:
    std::optional<long long> m_pixel;
    double m_ratio = 1;
};

} // namespace kinora::widgets
