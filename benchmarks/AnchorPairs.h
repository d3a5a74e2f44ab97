#pragma once

#include "BenchStats.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

// A capture's cost against its anchor (the same frame drawn plainly once), measured in pairs: the
// anchor, then the capture, then the anchor again... On a shared machine either alone swings by
// several times between runs as other work comes and goes; the two of one pair run seconds apart
// under nearly the same load, so the ratio of each pair holds where the times do not.
namespace kinora::bench {

// How many pairs to measure: KINORA_BENCH_PAIRS when it is a count, otherwise `fallback`.
inline int anchorPairCount(int fallback)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("KINORA_BENCH_PAIRS", &ok);
    return ok && asked > 0 ? asked : fallback;
}

struct AnchorPairs {
    std::vector<double> anchorMs, captureMs, ratios, loads;

    void add(double anchor, double capture, double load)
    {
        if (!(anchor > 0) || !(capture >= 0))
            return;
        anchorMs.push_back(anchor);
        captureMs.push_back(capture);
        ratios.push_back(capture / anchor);
        loads.push_back(load);
    }
    int count() const { return int(ratios.size()); }
};

// One timed step of a pair: its milliseconds, or nothing when it failed.
using TimedStep = std::function<std::optional<double>()>;

// `pairs` pairs of anchor then capture; a pair either of whose steps failed is left out.
inline AnchorPairs measureAnchorPairs(int pairs, const TimedStep &anchor, const TimedStep &capture)
{
    AnchorPairs measured;
    for (int i = 0; i < pairs; ++i) {
        const double load = loadAverage();
        const std::optional<double> a = anchor();
        const std::optional<double> c = capture();
        if (a && c)
            measured.add(*a, *c, load);
    }
    return measured;
}

inline void printAnchorPairsHeader()
{
    std::printf("    %-20s %5s %10s %10s %7s %13s %13s %11s\n", "configuration", "pairs", "anchor ms", "capture ms",
                "ratio", "ratio 25-75%", "ratio min-max", "load");
}

// One row: the medians of the anchors, the captures and the pairs' ratios, then how far the
// ratios spread (middle half, all) and the load the pairs ran at.
inline void printAnchorPairs(const char *label, const AnchorPairs &pairs)
{
    if (pairs.count() == 0) {
        std::printf("    %-20s no pair measured\n", label);
        return;
    }
    const auto range = [](const std::vector<double> &values, double low, double high, int decimals, const char *unit) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*f-%.*f%s", decimals, percentile(values, low), decimals,
                      percentile(values, high), unit);
        return QByteArray(text);
    };
    std::printf("    %-20s %5d %10.1f %10.1f %6.2fx %13s %13s %11s\n", label, pairs.count(), median(pairs.anchorMs),
                median(pairs.captureMs), median(pairs.ratios), range(pairs.ratios, 0.25, 0.75, 2, "x").constData(),
                range(pairs.ratios, 0, 1, 2, "x").constData(), range(pairs.loads, 0, 1, 1, "").constData());
}

} // namespace kinora::bench
