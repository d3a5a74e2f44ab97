#pragma once

#include <QList>
#include <QPointF>

// A calm camera aim for a zoom that follows the recorded cursor: finds where the cursor
// dwells, aims at each dwell, and moves between dwells with eased glides or slow drifts,
// keeping the aim far enough from the media's edges that the zoomed view stays on the media.
//
// Positions are fractions of the media's width (u) and height (v), 0 at the left and top
// edges; samples lie 1/60 s apart from the start of the stretch.
namespace kinora {

// A recorded cursor path: sample times in seconds (ascending) and positions as fractions of
// the captured area, origin top left. The three lists have one entry per sample.
struct CursorPath
{
    QList<double> t;
    QList<double> x;
    QList<double> y;

    // Equal lengths, finite numbers and times that never go back.
    bool isUsable() const;

    // The position at `time`: held at the first and last samples, linear in between;
    // (0.5, 0.5) for an empty path or lists of different lengths. Meant for usable paths
    // (checking one costs a pass over it); on others the answer is undefined but safe.
    QPointF position(double time) const;
};

class ZoomAutoPlanner
{
public:
    static constexpr double kSampleRate = 60;
    static constexpr double kSampleStep = 1.0 / 60.0;
    // Longest stretch that is planned; a longer one gives an empty plan.
    static constexpr double kLongestSpan = 3600;

    struct Plan
    {
        QList<double> u;
        QList<double> v;

        bool isEmpty() const { return u.isEmpty() && v.isEmpty(); }
        friend bool operator==(const Plan &, const Plan &) = default;
    };

    // Gaussian smoothing of samples 60 per second with deviation `sigma` seconds; the kernel
    // is cut and renormalised at both ends. A deviation that is not positive returns the
    // samples unchanged.
    static QList<double> smooth(const QList<double> &samples, double sigma);

    // The planned aim per sample. `marginU`/`marginV` are half the zoomed view's width and
    // height; an aim never comes closer to an edge than its margin, and a margin of 0.5 or
    // more fixes that coordinate at 0.5. Fewer than two samples, lists of different lengths
    // or a sample that is not a finite number give 0.5 for every sample of each list.
    static Plan plan(const QList<double> &u, const QList<double> &v, double marginU, double marginV);

    // Samples `path` 60 times a second over scene times `start`...`end` (ceil((end − start) × 60)
    // + 1 samples, at least 2, the last at `end`), at media time sourceOffset + speed × t, and
    // plans over them. An unusable path, non-finite or reversed times, or a stretch longer than
    // kLongestSpan give an empty plan.
    static Plan planPath(const CursorPath &path, double start, double end, double sourceOffset, double speed,
                         double marginU, double marginV);

private:
    enum class SegKind { hold, glide, drift };

    struct Aim
    {
        double u = 0.5, v = 0.5;
    };

    struct Shot
    {
        double u = 0.5, v = 0.5;
        double t0 = 0, t1 = 0;
    };

    struct Seg
    {
        SegKind kind = SegKind::hold;
        double t0 = 0, t1 = 0;
        double u0 = 0.5, v0 = 0.5;
        double u1 = 0.5, v1 = 0.5;
    };

    static QList<Seg> segmentsFor(const QList<Shot> &shots);
};

} // namespace kinora
