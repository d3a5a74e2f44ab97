#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QString>
#include <QUuid>

// Keyframed numeric properties of elements and scene cameras. Times are seconds from the
// start of the scene. Every key is required in JSON and always written.
namespace kinora {

// One keyframe: the property's value at a time, reached through the named ease.
struct Keyframe
{
    QUuid id;
    double time = 0;
    double value = 0;
    QString ease; // ease name shaping the approach from the previous keyframe to this one

    friend bool operator==(const Keyframe &, const Keyframe &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("time", self.time);
        io.required("value", self.value);
        io.required("ease", self.ease);
    }
};

// One animated property: its resting value and its keyframes (stored in any order).
struct AnimatedProperty
{
    QUuid id;
    QString name; // "opacity", "scale", "position.x", "distance", ...; matched exactly
    double defaultValue = 0;
    QList<Keyframe> keyframes;

    friend bool operator==(const AnimatedProperty &, const AnimatedProperty &) = default;

    // The value at time t: the default without keyframes, held before the first and after the
    // last keyframe, eased in between by the later keyframe's ease. A NaN time gives the last
    // keyframe's value.
    double value(double t) const;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("name", self.name);
        io.required("defaultValue", self.defaultValue);
        io.required("keyframes", self.keyframes);
    }
};

// The animated properties of one element or scene camera, in the order they were added.
struct AnimationProps
{
    QList<AnimatedProperty> properties;

    friend bool operator==(const AnimationProps &, const AnimationProps &) = default;

    // The first property with exactly this name, or null.
    const AnimatedProperty *property(QStringView name) const;
    AnimatedProperty *property(QStringView name);

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("properties", self.properties);
    }
};

} // namespace kinora
