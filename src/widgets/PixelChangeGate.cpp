/*
 * Remembers the last device pixel and ratio let through and refuses a position that rounds to the
 * same pair.
 */
#include "widgets/PixelChangeGate.h"

#include <cmath>

namespace kinora::widgets {

bool PixelChangeGate::pass(double x, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Infinity and NaN leave the shown position as it was.
    if (!std::isfinite(x))
        return false;
    // At ratio 2, 10.2 gives pixel 20 and 10.3 gives 21.
    const long long pixel = std::llround(x * ratio);
    if (m_pixel && *m_pixel == pixel && m_ratio == ratio)
        return false;
    m_pixel = pixel;
    m_ratio = ratio;
    return true;
}

double PixelChangeGate::shownX() const
{
    return m_pixel ? double(*m_pixel) / m_ratio : 0;
}

} // namespace kinora::widgets
