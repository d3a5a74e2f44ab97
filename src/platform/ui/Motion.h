#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>

namespace kinora::ui {

// Whether animations run in full or are reduced to their end state. Views take it from the
// user's accessibility preference (UserPreferences::reduceMotion(), off by default).
enum class MotionPreference { full, reduced };

// The standard curves: ease-out for things that arrive, ease-in-out for things that move.
QEasingCurve easeOutCurve();   // cubic
QEasingCurve easeInOutCurve(); // cubic

// An animation's duration in milliseconds under the preference: reduced motion jumps.
int motionDurationMs(double seconds, MotionPreference preference);

// A damped spring, as interfaces describe them: `response` is the period of the undamped
// oscillation in seconds, `damping` the damping ratio (1 = critically damped, below 1 it
// overshoots and settles). Values below 0.01 count as 0.01 for both.
struct Spring
{
    double response = 0.55;
    double damping = 0.825;

    // ln(1000)·r / (2π·ζ): the time in which the spring's decay envelope falls to 0.1 % of
    // the way. An underdamped spring has then settled; a critically or overdamped one is still
    // creeping in and jumps the last bit at the end.
    double settlingSeconds() const;
    // The fraction of the way covered after `progress` (0…1) of settlingSeconds(): 0 at the
    // start, exactly 1 at the end, above 1 while an underdamped spring overshoots.
    double valueAt(double progress) const;
};

// A QVariantAnimation that moves along a spring: the start and end values and the value type
// are the caller's, the duration and the curve the spring's. Interpolation past the end value
// (the overshoot) works for the numeric and geometric types QVariantAnimation interpolates.
class SpringAnimation : public QVariantAnimation
{
    Q_OBJECT

public:
    explicit SpringAnimation(Spring spring, MotionPreference preference = MotionPreference::full,
                             QObject *parent = nullptr);

    const Spring &spring() const { return m_spring; }

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    Spring m_spring;
};

} // namespace kinora::ui
