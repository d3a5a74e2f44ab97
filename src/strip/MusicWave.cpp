/*
 * Maps the music's source time onto the clip's width and paints it as two layers that cross-fade.
 * Peaks become vertical bars, the gain envelope becomes a row of points, and both are sampled at
 * the same x positions so that the outline meets the bar tips. The painting function asks for this
 * geometry in coordinates starting at 0,0 and moves the painter to the clip. Where an adjustment
 * is under way, its track replaces the committed one for gain and played length.
 */
#include "strip/MusicWave.h"

#include <QPainter>

#include <algorithm>

namespace kinora::strip {

namespace {
constexpr double kWaveBarSpacing = 2;
constexpr double kWaveInset = 2;
constexpr double kWaveLeastHalf = 0.5;

// Guards the geometry below: a height above 6 keeps the half height left after the inset above 1
// px, and the width is a divisor.
bool musicWaveFits(const MusicWaveInput &input, QSizeF size)
{
    return input.shownDuration > 0.01 && size.width() > 4 && size.height() > 6;
}

// The time the music plays: the project cuts it.
double musicPlayedLength(const MusicWaveInput &input)
{
    // A 45 s track in a 30 s project plays for 30 s, so the envelope is worked out over 30.
    const MusicTrack &live = input.live ? *input.live : input.committed;
    return std::min(input.totalDuration, live.duration);
}
} // namespace

QPainterPath musicPeakBars(const QList<float> &peaks, const MusicWaveInput &input, const MusicTrack *envelope,
                           QSizeF size)
{
    QPainterPath path;
    const double sourceDuration = input.committed.sourceDuration;
    if (!musicWaveFits(input, size) || sourceDuration <= 0 || peaks.isEmpty())
        return path;
    const double w = size.width();
    const double mid = size.height() / 2;
    const double halfMax = mid - kWaveInset;
    const qsizetype n = peaks.size();
    const double played = musicPlayedLength(input);
    for (double x = 0; x <= w; x += kWaveBarSpacing) {
        const double t = input.shownDuration * x / w;
        const double source = input.shownStart + t;
        // With 20 s shown from second 10 across 200 px, x = 50 gives t = 5 and source 15; in a 60
        // s file with 600 peaks that is index 150. The clamp covers times outside the file.
        const qsizetype index = std::clamp<qsizetype>(qsizetype(source / sourceDuration * double(n)), 0, n - 1);
        double amplitude = peaks.at(index);
        // The gain takes the time since the left edge, not the source time used for the peak.
        if (envelope)
            amplitude *= envelope->volumeAt(t, played);
        // At height 40 the centre is 20 and the most a bar reaches is 18, so amplitude 0.5 draws
        // from 11 to 29.
        const double half = std::max(halfMax * amplitude, kWaveLeastHalf);
        path.moveTo(x, mid - half);
        path.lineTo(x, mid + half);
    }
    return path;
}

QList<QPointF> musicEnvelopePoints(const MusicWaveInput &input, QSizeF size)
{
    QList<QPointF> points;
    if (!musicWaveFits(input, size))
        return points;
    const MusicTrack &live = input.live ? *input.live : input.committed;
    const double w = size.width();
    const double mid = size.height() / 2;
    const double halfMax = mid - kWaveInset;
    const double played = musicPlayedLength(input);
    points.reserve(qsizetype(w / kWaveBarSpacing) + 1);
    for (double x = 0; x <= w; x += kWaveBarSpacing) {
        const double t = input.shownDuration * x / w;
        points.append(QPointF(x, mid - std::max(halfMax * live.volumeAt(t, played), kWaveLeastHalf)));
    }
    return points;
}

void paintMusicWave(QPainter &painter, const QRectF &rect, const MusicWaveInput &input, const MusicWaveLook &look,
                    double adjusting)
{
    const QSizeF size = rect.size();
    if (!musicWaveFits(input, size))
        return;
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, look.cornerRadius, look.cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    // Moved only after clipping, since the clip path is in the caller's coordinates while the bars
    // and points start at 0.
    painter.translate(rect.topLeft());
    painter.setBrush(Qt::NoBrush);
    // Bars sit on whole pixels: drawn without smoothing a 1 px line covers one column. A
    // cosmetic pen takes the raster engine's line path, twice as fast as stroking the path.
    QPen barPen(look.color, 1, Qt::SolidLine, Qt::FlatCap);
    barPen.setCosmetic(true);
    // Leaves smoothing off and its own pen and opacity set, so whatever is drawn afterwards must
    // set these again.
    const auto strokeBars = [&](const QPainterPath &bars, double opacity) {
        if (bars.isEmpty() || opacity <= 0)
            return;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setOpacity(opacity);
        painter.setPen(barPen);
        painter.drawPath(bars);
    };
    const double resting = 1 - std::clamp(adjusting, 0.0, 1.0);
    if (input.peaks)
        strokeBars(musicPeakBars(*input.peaks, input, nullptr, size), look.resting * resting);
    if (adjusting > 0) {
        const MusicTrack &live = input.live ? *input.live : input.committed;
        const QList<QPointF> upper = musicEnvelopePoints(input, size);
        QList<QPointF> lower;
        lower.reserve(upper.size());
        // Mirrors the point about the centre line: at height 40, y = 11 becomes 29.
        for (const QPointF &point : upper)
            lower.append(QPointF(point.x(), size.height() - point.y()));
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (input.peaks) {
            strokeBars(musicPeakBars(*input.peaks, input, &live, size), look.adjustingWave * adjusting);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setOpacity(look.hairline * adjusting);
            painter.setPen(QPen(look.color, 1));
            if (!upper.isEmpty()) {
                painter.drawPolyline(upper.constData(), int(upper.size()));
                painter.drawPolyline(lower.constData(), int(lower.size()));
            }
        } else if (!upper.isEmpty()) {
            // Upper points run left to right and lower ones back right to left, so the outline
            // closes without crossing itself.
            QPolygonF silhouette(upper);
            for (auto it = lower.crbegin(); it != lower.crend(); ++it)
                silhouette.append(*it);
            painter.setOpacity(look.silhouette * adjusting);
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.color);
            painter.drawPolygon(silhouette, Qt::WindingFill);
        }
    }
    painter.restore();
}

} // namespace kinora::strip
