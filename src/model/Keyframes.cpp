/*
 * Evaluates keyframed numbers and finds properties by name. value() sorts a copy on every call, so
 * the stored keyframes may stand in any order and stay as they are. The lookups return a pointer
 * into the property list itself, which a later change to that list can invalidate.
 */
#include "model/Keyframes.h"

#include "model/Ease.h"

#include <algorithm>
#include <cmath>

namespace kinora {

namespace {

// Ascending by time; NaN times sort after every number so the order stays a strict weak one.
bool earlier(const Keyframe &a, const Keyframe &b)
{
    if (std::isnan(a.time))
        return false;
    if (std::isnan(b.time))
        return true;
    return a.time < b.time;
}

} // namespace

double AnimatedProperty::value(double t) const
{
    if (keyframes.isEmpty())
        return defaultValue;
    QList<Keyframe> sorted = keyframes;
    std::stable_sort(sorted.begin(), sorted.end(), earlier);

    if (t <= sorted.front().time)
        return sorted.front().value;
    if (t >= sorted.back().time)
        return sorted.back().value;
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
        const Keyframe &a = sorted[i];
        const Keyframe &b = sorted[i + 1];
        // Negated so that a NaN time matches no segment and falls through to the last keyframe.
        if (!(t <= b.time))
            continue;
        const double span = b.time - a.time;
        if (!(span > 0))
            return a.value;
        const double progress = (t - a.time) / span;
        // From 10 at 1 s to 20 at 3 s, t = 1.5 gives progress 0.25; an eased 0.25 yields 12.5.
        return a.value + easeValue(b.ease, progress) * (b.value - a.value);
    }
    return sorted.back().value;
}

const AnimatedProperty *AnimationProps::property(QStringView name) const
{
    for (const AnimatedProperty &item : properties) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

AnimatedProperty *AnimationProps::property(QStringView name)
{
    for (AnimatedProperty &item : properties) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

} // namespace kinora
