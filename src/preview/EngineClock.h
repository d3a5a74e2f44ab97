#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace kinora::preview {

// Time as the engine's polls, deadlines and reload policy see it: a monotonic clock
// and single-shot timers. Tests inject a clock they advance by hand.
class EngineClock
{
public:
    virtual ~EngineClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `callback` once after `delay`, unless `context` is gone by then.
    virtual void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) = 0;
};

// The process's steady clock and Qt timers.
class SystemEngineClock final : public EngineClock
{
public:
    std::chrono::milliseconds now() const override;
    void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) override;
};

} // namespace kinora::preview
