#pragma once

#include <functional>

// One value adjusted by a slider in whole steps: shown at once, previewed live while the
// user adjusts it, stored once when the adjustment ends. Main thread.
namespace kinora::timeline {

// `value` on the grid of `step`: step × n with n = value ÷ step rounded half away from zero.
double snappedToStep(double value, double step);

// Two levels closer than this are the same level.
inline constexpr double kLevelTolerance = 1e-9;

// The life of one adjusted value (a zoom level, a callout's zoom). The value starts at the
// stored one; during an adjustment each change of the snapped value is previewed; the end
// stores a changed value, or previews the unchanged one once more so the preview shows the
// stored state again. Only a new stored value from the model moves the value otherwise.
class SteppedAdjustment
{
public:
    struct Calls
    {
        std::function<void()> begin;                 // an adjustment starts
        std::function<void(double value)> preview;   // live, and at an unchanged end
        std::function<void(double value)> commit;    // at a changed end
    };

    SteppedAdjustment(double stored, double step, Calls calls);

    double value() const { return m_value; }
    double stored() const { return m_stored; }
    bool isAdjusting() const { return m_adjusting; }

    void begin();
    // A value the slider wrote; snapped. Whether the shown value changed.
    bool change(double raw);
    void end();
    // The model's value as the host passes it again: a different one moves the shown value.
    // Whether it moved.
    bool setStored(double stored);

private:
    double m_stored;
    double m_value;
    double m_step;
    bool m_adjusting = false;
    Calls m_calls;
};

} // namespace kinora::timeline
