/*
 * Builds the folder path and file names of extracted video frames by joining strings.
 */
#include "preview/FrameCache.h"

#include "platform/AppPaths.h"

namespace kinora::preview::framecache {

QString rootDirectory()
{
    return kinora::paths::appSupportDir() + QStringLiteral("/ScreenFrames");
}

QString frameFileName(const QString &framesKey, qint64 frameNumber)
{
    // Six is a minimum width: frame 42 becomes 000042, while 1234567 keeps its seven digits.
    return framesKey + QLatin1Char('_') + QStringLiteral("%1").arg(frameNumber, 6, 10, QLatin1Char('0'))
           + QStringLiteral(".jpg");
}

QString frameTimesFileName(const QString &framesKey)
{
    return framesKey + QStringLiteral("_times.json");
}

} // namespace kinora::preview::framecache
