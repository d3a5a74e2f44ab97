/*
 * Makes page object keys for new elements and writes the keyframes of an entrance effect. An
 * entrance replaces the keyframes of the properties its recipe names, ends on the value each
 * property already rested at, and leaves the other properties alone.
 */
#include "model/ElementHelpers.h"

#include "model/TextForms.h"

#include <algorithm>
#include <cmath>

namespace kinora {

QString makeObjectKey(SceneElement::Kind kind)
{
    QString prefix;
    switch (kind) {
    case SceneElement::Kind::text:
        prefix = QStringLiteral("pw-text-");
        break;
    case SceneElement::Kind::model3D:
        prefix = QStringLiteral("pw-model-");
        break;
    case SceneElement::Kind::media:
        prefix = QStringLiteral("pw-media-");
        break;
    case SceneElement::Kind::logo:
        prefix = QStringLiteral("pw-logo-");
        break;
    }
    return prefix + text::uuidText(QUuid::createUuid()).left(8);
}

// Loops until a key is free, so `make` has to vary its result: one that keeps returning a taken
// key never lets this return.
QString makeFreeObjectKey(SceneElement::Kind kind, const QList<SceneElement> &taken,
                          const std::function<QString(SceneElement::Kind)> &make)
{
    for (;;) {
        QString key = make(kind);
        if (std::none_of(taken.begin(), taken.end(), [&](const SceneElement &e) { return e.key == key; }))
            return key;
    }
}

namespace {

// Scans for the latest time, so the keyframes need not be sorted. Of several at the same time the
// first in the list wins.
double restingValue(const AnimatedProperty &property)
{
    const Keyframe *latest = nullptr;
    for (const Keyframe &keyframe : property.keyframes) {
        if (!latest || keyframe.time > latest->time)
            latest = &keyframe;
    }
    return latest ? latest->value : property.defaultValue;
}

} // namespace

AnimationProps makeEntranceKeyframes(SceneElement::EntranceEffect effect, double visibleStart, double visibleEnd,
                                     double speed, AnimationProps animation)
{
    const SceneElement::EntranceRecipe &recipe = SceneElement::recipe(effect);
    // Written so that a NaN speed takes the slowest allowed speed instead of spreading NaN.
    const double effectiveSpeed = speed > 0.1 ? speed : 0.1;
    const double entranceEnd = std::min(visibleEnd, visibleStart + recipe.duration / effectiveSpeed);
    // For a recipe of 0.6 s at speed 2, an element visible from 4 to 10 arrives at 4.3. If it is
    // visible only until 4.02, arrival is 4.05, past its end, so that the two keyframes never
    // share a time.
    const double arrival = std::max(visibleStart + 0.05, entranceEnd);

    for (const auto &[name, startValue] : recipe.startValues) {
        AnimatedProperty *property = animation.property(name);
        if (!property) {
            const bool unitRest = name == u"scale" || name == u"opacity";
            animation.properties.append(AnimatedProperty{QUuid::createUuid(), name, unitRest ? 1.0 : 0.0, {}});
            // Fetched again after the append, as property() returned null for the missing name.
            property = &animation.properties.last();
        }
        // Must be read before the keyframes are replaced below. Since the new last keyframe holds
        // this same value, applying another entrance later finds the same resting value.
        const double rest = restingValue(*property);
        property->defaultValue = rest;
        property->keyframes = {
            Keyframe{QUuid::createUuid(), visibleStart, startValue, recipe.ease},
            Keyframe{QUuid::createUuid(), arrival, rest, recipe.ease},
        };
    }
    return animation;
}

} // namespace kinora
