/*
 * Supplies easing curves, converts seconds to milliseconds, and animates along the closed-form
 * response of a damped spring. SpringAnimation takes its duration from the spring's settling time,
 * and each interpolation maps linear progress through valueAt() before the base class blends the
 * two end values.
 */
#include "platform/ui/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kinora::ui {
namespace {

constexpr double kSpringFloor = 0.01;

} // namespace

QEasingCurve easeOutCurve()
{
    return QEasingCurve(QEasingCurve::OutCubic);
}

QEasingCurve easeInOutCurve()
{
    return QEasingCurve(QEasingCurve::InOutCubic);
}

int motionDurationMs(double seconds, MotionPreference preference)
{
    // The negated comparison also sends NaN to 0. Further down, the cap of 3600 s keeps the result
    // at 3,600,000 ms at most, well within int.
    if (preference == MotionPreference::reduced || !(seconds > 0))
        return 0;
    return int(std::lround(std::min(seconds, 3600.0) * 1000));
}

double Spring::settlingSeconds() const
{
    const double r = std::max(response, kSpringFloor);
    const double zeta = std::max(damping, kSpringFloor);
    return std::log(1000.0) * r / (2 * std::numbers::pi * zeta);
}

double Spring::valueAt(double progress) const
{
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    const double omega = 2 * std::numbers::pi / std::max(response, kSpringFloor);
    const double zeta = std::max(damping, kSpringFloor);
    const double t = progress * settlingSeconds();
    const double decay = std::exp(-zeta * omega * t);
    // The general formulas divide by damped, which goes to 0 as zeta nears 1, so critical damping
    // needs its own form.
    if (std::abs(zeta - 1) < 1e-6)
        return 1 - decay * (1 + omega * t);
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
    }
    const double damped = omega * std::sqrt(zeta * zeta - 1);
    return 1 - decay * (std::cosh(damped * t) + zeta * omega / damped * std::sinh(damped * t));
}

SpringAnimation::SpringAnimation(Spring spring, MotionPreference preference, QObject *parent)
    : QVariantAnimation(parent), m_spring(spring)
{
    // Progress must arrive linear because valueAt() already shapes it; another curve would bend it
    // twice.
    setEasingCurve(QEasingCurve::Linear);
    setDuration(motionDurationMs(spring.settlingSeconds(), preference));
}

QVariant SpringAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    return QVariantAnimation::interpolated(from, to, m_spring.valueAt(progress));
}

} // namespace kinora::ui
