/*
 * Computes a track's loudness at a moment as the clamped volume multiplied by both fade ramps, so
 * overlapping fades lower it together.
 */
#include "model/MusicTrack.h"

#include <algorithm>

namespace kinora {

double MusicTrack::volumeAt(double t, double playDuration) const
{
    // Written with negated comparisons so that NaN anywhere gives silence.
    if (!(playDuration > 0) || !(t >= 0) || !(t < playDuration))
        return 0;
    double level = volume > 0 ? std::min(volume, 1.0) : 0.0;
    if (fadeIn > 0)
        level *= std::min(t / fadeIn, 1.0);
    if (fadeOut > 0) {
        const double remaining = playDuration - t > 0 ? playDuration - t : 0.0;
        // With playDuration 10, fadeOut 4 and t 9, the factor is 0.25.
        level *= std::min(remaining / fadeOut, 1.0);
    }
    if (!(level > 0))
        return 0;
    return std::min(level, 1.0);
}

} // namespace kinora
