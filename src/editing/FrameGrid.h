#pragma once

#include <algorithm>
#include <cmath>

namespace kinora::editing {

// A time on the project's frame grid (fps below 1 counts as 1; halves away from zero).
inline double snappedToFrame(double t, int fps)
{
    const double f = std::max(fps, 1);
    return std::round(t * f) / f;
}

} // namespace kinora::editing
