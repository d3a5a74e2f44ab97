#pragma once

#include <QList>
#include <QString>

// The time ruler's scale: which steps its ticks take for a span and a width, what its labels
// read and where they anchor.
namespace kinora::timeline {

struct RulerSteps
{
    double major = 0;
    double minor = 0;
    friend bool operator==(const RulerSteps &, const RulerSteps &) = default;
};

// The first step pair whose major step leaves at most one label per 140 px (at least one
// label); a minute per label once even that is too many.
RulerSteps rulerSteps(double duration, double width);

// A major tick's label: "0s", "12s", "7.5s", whole minutes and more as "1:30".
QString rulerLabel(double t);

// Where a label stands against its tick: right of it at the track's start, left of it at the
// end, centred elsewhere.
enum class LabelAnchor { leading, centre, trailing };
LabelAnchor rulerLabelAnchor(double x, double trackWidth);

struct RulerTick
{
    double time = 0;
    double x = 0;
    bool major = false;
};

// Every tick from 0 to the end of the span, minor steps apart.
QList<RulerTick> rulerTicks(double duration, double trackWidth);

} // namespace kinora::timeline
