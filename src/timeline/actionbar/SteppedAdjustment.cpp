/*
 * Carries a slider value from its stored state through live previews to a single commit. A drag
 * runs begin, then change for the raw values, then end. Outside a drag, change still snaps and
 * moves the shown value, but previews nothing.
 */
#include "timeline/actionbar/SteppedAdjustment.h"

#include <cmath>
#include <utility>

namespace kinora::timeline {

double snappedToStep(double value, double step)
{
    // With a step of 0.25, 1.1 gives 4.4 steps, rounded to 4, so the result is 1.0.
    return step * std::round(value / step);
}

SteppedAdjustment::SteppedAdjustment(double stored, double step, Calls calls)
    : m_stored(stored)
    , m_value(stored)
    , m_step(step)
    , m_calls(std::move(calls))
{
}

void SteppedAdjustment::begin()
{
    if (m_calls.begin)
        m_calls.begin();
    m_adjusting = true;
}

bool SteppedAdjustment::change(double raw)
{
    const double snapped = snappedToStep(raw, m_step);
    if (snapped == m_value)
        return false;
    m_value = snapped;
    if (m_adjusting && m_calls.preview)
        m_calls.preview(m_value);
    return true;
}

void SteppedAdjustment::end()
{
    if (!m_adjusting)
        return;
    // Cleared before the callbacks run, so an end() called from inside one returns at once.
    m_adjusting = false;
    if (std::abs(m_value - m_stored) <= kLevelTolerance) {
        if (m_calls.preview)
            m_calls.preview(m_value);
    } else if (m_calls.commit) {
        m_calls.commit(m_value);
    }
}

bool SteppedAdjustment::setStored(double stored)
{
    if (stored == m_stored)
        return false;
    m_stored = stored;
    m_value = stored;
    return true;
}

} // namespace kinora::timeline
