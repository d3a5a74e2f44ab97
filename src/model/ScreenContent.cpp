/*
 * Divides a video's frame count by its extraction rate: 90 frames at 30 per second last 3 seconds.
 */
#include "model/ScreenContent.h"

namespace kinora {

std::optional<double> ScreenContent::videoDuration() const
{
    if (type != Kind::video)
        return std::nullopt;
    if (!frameCount || *frameCount < 1 || !extractFps)
        return std::nullopt;
    // Negated so that NaN fails too.
    if (!(*extractFps > 0))
        return std::nullopt;
    return double(*frameCount) / *extractFps;
}

} // namespace kinora
