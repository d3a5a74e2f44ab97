/*
 * Takes time from the steady clock, so wall-clock changes do not move deadlines.
 */
#include "preview/EngineClock.h"

#include <QTimer>

namespace kinora::preview {

std::chrono::milliseconds SystemEngineClock::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemEngineClock::callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)
{
    // Qt's default coarse timer may be off by 5 percent.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(callback));
}

} // namespace kinora::preview
