/*
 * Writes the page script that animates callouts on the timeline `tl`, by driving the `engagement`,
 * `trace` and `rise` values of one shared object between 0 and 1. Segments are filtered, sorted by
 * start and clipped to the duration, then written in turn, with P marking where the last written
 * one ended. Holds fill the gaps between ramps, so the values are also pinned where nothing moves.
 */
#include "editing/CalloutScript.h"

#include "preview/PageText.h"

#include <algorithm>

namespace kinora::editing {

using preview::jsNumber;

namespace {

constexpr double kMinimumLength = 0.05;
constexpr double kEdgeTolerance = 0.001;
constexpr double kEmitThreshold = 1e-6;
constexpr double kEngageIn = 0.6;
constexpr double kEngageOut = 0.55;
// A fraction of the engage-in ramp, not a time.
constexpr double kTraceStart = 0.85;
constexpr double kTraceDrawCap = 1.3;
constexpr double kRiseIn = 1.0;
constexpr double kRiseOut = 0.8;

class Writer
{
public:
    explicit Writer(QString &out) : m_out(out) {}

    // One tween of `name` from `from` to `to` (0 or 1), written only when it lasts.
    void tween(const char *name, int from, int to, double position, double duration, const char *ease)
    {
        // Zero, negative and NaN lengths all fail this test, so callers pass computed lengths
        // without checking them first.
        if (!(duration > kEmitThreshold))
            return;
        const QString n = QLatin1String(name);
        // Without immediateRender: false, fromTo would apply its start value as soon as it is
        // created, not when the playhead gets there. Names and eases are inserted unescaped, so
        // they must be plain literals.
        m_out += QStringLiteral("  tl.fromTo(co, { ") + n + QStringLiteral(": ") + QString::number(from)
                 + QStringLiteral(" }, { ") + n + QStringLiteral(": ") + QString::number(to)
                 + QStringLiteral(", duration: ") + jsNumber(duration) + QStringLiteral(", ease: '")
                 + QLatin1String(ease) + QStringLiteral("', immediateRender: false }, ") + jsNumber(position)
                 + QStringLiteral(");\n");
    }

    void hold(const char *name, int value, double position, double duration)
    {
        tween(name, value, value, position, duration, "none");
    }

    void values(const CalloutSegment &segment, double at)
    {
        // One object serves all segments, so each sets its own region and look at its start, and
        // these stay until the next segment's.
        m_out += QStringLiteral("  tl.set(co, { u0: ") + jsNumber(segment.u0) + QStringLiteral(", v0: ")
                 + jsNumber(segment.v0) + QStringLiteral(", u1: ") + jsNumber(segment.u1) + QStringLiteral(", v1: ")
                 + jsNumber(segment.v1) + QStringLiteral(", zoom: ") + jsNumber(segment.zoom)
                 + QStringLiteral(", dim: ") + jsNumber(segment.dim) + QStringLiteral(", glow: ")
                 + jsNumber(segment.glow) + QStringLiteral(", radius: ") + jsNumber(segment.cornerRadius)
                 + QStringLiteral(", immediateRender: false }, ") + jsNumber(at) + QStringLiteral(");\n");
    }

private:
    QString &m_out;
};

// Shortens an in and out pair proportionally to fit a segment of `length`.
void fit(double &in, double &out, double length)
{
    if (in + out > 0 && length < in + out) {
        // For ramps of 0.6 and 0.55 in a length of 0.5 the factor is 0.5 / 1.15, giving about 0.26
        // and 0.24. It is computed before either ramp changes.
        const double factor = length / (in + out);
        in *= factor;
        out *= factor;
    }
}

} // namespace

QString calloutTimelineScript(double duration, const QList<CalloutSegment> &segments)
{
    const double D = duration;
    QString out = QStringLiteral("var co = pwo['pw-callout'];\nif (co) {\n  co.engagement = 0;\n  co.trace = 0;\n  co.rise = 0;\n");

    QList<CalloutSegment> candidates;
    for (const CalloutSegment &segment : segments) {
        if (segment.start < D && segment.end - segment.start > kMinimumLength)
            candidates.append(segment);
    }
    // The resets to 0 are still returned, so the callout stays at rest.
    if (candidates.isEmpty())
        return out + QStringLiteral("}\n");
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CalloutSegment &a, const CalloutSegment &b) { return a.start < b.start; });

    Writer w(out);
    double P = 0;
    for (const CalloutSegment &segment : candidates) {
        const double s = segment.start <= 0 ? 0.0 : segment.start;
        const double e = std::min(segment.end, D);
        const double len = e - s;
        // Clipping can shorten a segment that passed the first filter: with a duration of 10, one
        // from 9.97 to 12 keeps only 0.03.
        if (len <= kMinimumLength)
            continue;
        // A segment touching either end of the timeline gets no ramp there: it is fully shown from
        // the first moment or up to the last.
        const bool atStart = s <= kEdgeTolerance;
        const bool atEnd = D - kEdgeTolerance <= e;

        double in = atStart ? 0.0 : kEngageIn;
        double outLength = atEnd ? 0.0 : kEngageOut;
        fit(in, outLength, len);

        w.values(segment, s);

        // A segment starting before P makes this length negative, and no hold is written.
        w.hold("engagement", 0, P, s - P);
        w.tween("engagement", 0, 1, s, in, "power2.inOut");
        w.hold("engagement", 1, s + in, (e - outLength) - (s + in));
        w.tween("engagement", 1, 0, e - outLength, outLength, "power2.inOut");

        const double traceEnd = atEnd ? e : e - outLength;
        if (atStart) {
            w.hold("trace", 1, s, traceEnd - s);
        } else {
            // For a segment from 2 to 6 in a duration of 10, the trace starts at 2 + 0.6 * 0.85 =
            // 2.51, draws for 1.3 until 3.81, holds until 5.45 and falls to 0 by 6.
            const double traceStart = std::min(traceEnd, s + in * kTraceStart);
            w.hold("trace", 0, P, traceStart - P);
            const double draw = std::min(traceEnd - traceStart, kTraceDrawCap);
            w.tween("trace", 0, 1, traceStart, draw, "power1.inOut");
            w.hold("trace", 1, traceStart + draw, traceEnd - (traceStart + draw));
        }
        if (!atEnd)
            w.tween("trace", 1, 0, traceEnd, outLength, "power2.inOut");

        double riseIn = atStart ? 0.0 : kRiseIn;
        double riseOut = atEnd ? 0.0 : kRiseOut;
        // Rise is fitted apart from engagement because its ramps are longer: a length of 1.5 holds
        // 0.6 + 0.55 unchanged but shrinks 1.0 and 0.8 to about 0.83 and 0.67.
        fit(riseIn, riseOut, len);
        w.hold("rise", 0, P, s - P);
        double holdStart = s;
        if (!atStart) {
            w.tween("rise", 0, 1, s, riseIn, "power3.inOut");
            holdStart = s + riseIn;
        }
        w.hold("rise", 1, holdStart, (e - riseOut) - holdStart);
        w.tween("rise", 1, 0, e - riseOut, riseOut, "power3.inOut");

        P = e;
    }
    // Keeps all three values at 0 from the last segment to the end of the timeline.
    if (D - P > kEmitThreshold) {
        w.hold("engagement", 0, P, D - P);
        w.hold("trace", 0, P, D - P);
        w.hold("rise", 0, P, D - P);
    }
    return out + QStringLiteral("}\n");
}

QString calloutTimelineScript(const VideoScene &scene)
{
    return calloutTimelineScript(scene.duration(), scene.calloutSegments());
}

} // namespace kinora::editing
