/*
 * Decides which decoded times become frames, which times are recorded for them, and the size and
 * key of the set. The selector and the recorder carry state between calls; the rest are plain
 * functions of their arguments. The number from orientationFor is what the two size functions
 * take.
 */
#include "media/FrameSelection.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kinora::media {

FrameSelector::Step FrameSelector::offer(double t)
{
    if (!m_holding) {
        m_holding = true;
        m_held = m_anchor = t;
        return Step::hold;
    }
    if (t < m_held)
        return Step::drop;
    // Measured from the group's first frame: with times 0, 4 and 8 ms, 4 replaces 0, but 8 opens a
    // new group.
    if (t - m_anchor < kGroupSpan) {
        m_held = t;
        return Step::replace;
    }
    m_held = m_anchor = t;
    return Step::writeAndHold;
}

double FrameTimeRecorder::record(double t)
{
    const double rounded = std::round(t * 1e6) / 1e6;
    // A repeated time of 1.0 is recorded as 1.000001.
    const double floor = m_times.isEmpty() ? -1.0 + 1e-6 : m_times.last() + 1e-6;
    const double recorded = std::max(rounded, floor);
    m_times.append(recorded);
    return recorded;
}

int orientationFor(const std::optional<std::array<double, 4>> &matrix)
{
    if (!matrix)
        return 1;
    const auto [a, b, c, d] = *matrix;
    if (a == 0 && b == 1 && c == -1 && d == 0)
        return 6;
    if (a == 0 && b == -1 && c == 1 && d == 0)
        return 8;
    if (a == -1 && d == -1)
        return 3;
    return 1;
}

QSize orientedSize(QSize scaled, int orientation)
{
    return orientation == 6 || orientation == 8 ? scaled.transposed() : scaled;
}

QSize scaledSize(QSize source, int orientation, double longEdge)
{
    const QSize turned = orientedSize(source, orientation);
    const double m = std::max(turned.width(), turned.height());
    // Written as a negation so that a NaN long edge keeps the source size.
    if (!(longEdge < m))
        return source;
    const double s = std::max(longEdge, 0.0) / m;
    // A very thin picture keeps at least one pixel: 4000x1 scaled to 1000 stays 1 high.
    const auto edge = [s](int length) { return std::max(1, int(std::round(length * s))); };
    return QSize(edge(source.width()), edge(source.height()));
}

double extractionRate(float nominalRate, double maximumRate)
{
    const double n = nominalRate > 0 ? double(nominalRate) : 30.0;
    // Without this check std::min would return the NaN.
    if (std::isnan(maximumRate))
        return n;
    return std::min(maximumRate, n);
}

QString framesKey(const QString &contentHash16, double rate, double longEdge)
{
    // Keep absurd inputs from overflowing the integer parts.
    const auto bounded = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e15, 1e15) : 0.0; };
    const qint64 ratePart = qint64(std::round(bounded(rate)));
    const qint64 edgePart = qint64(std::trunc(bounded(longEdge)));
    return QStringLiteral("%1_%2fps_%3").arg(contentHash16).arg(ratePart).arg(edgePart) + kFramesKeyTag;
}

bool isCurrentFramesKey(const QString &key)
{
    return key.endsWith(kFramesKeyTag);
}

bool isEarlierFramesKey(const QString &name)
{
    // A current key fits this shape too, hence the separate exclusion below.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{16}_-?[0-9]+fps_-?[0-9]+(_c[0-9]+)?$"));
    return !isCurrentFramesKey(name) && shape.match(name).hasMatch();
}

} // namespace kinora::media
