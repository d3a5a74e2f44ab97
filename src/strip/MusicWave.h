#pragma once

#include "model/MusicTrack.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// The waveform inside the music clip. At rest the song's peaks show faintly; while the music
// is adjusted (a volume or fade slider, a handle drag) a brighter picture of the adjustment
// shows instead: the peaks scaled by the gain envelope with the envelope's outline, or, while
// no peaks have been read, the envelope as a filled silhouette.
namespace kinora::strip {

struct MusicWaveInput
{
    const QList<float> *peaks = nullptr; // over the whole file from its start; none not read yet
    MusicTrack committed;
    std::optional<MusicTrack> live; // the adjustment being made
    double shownStart = 0;          // the source time at the left edge
    double shownDuration = 0;       // the music shown across the whole width
    double totalDuration = 0.01;    // the project's length
};

// One layer's bars: a 1 px bar every 2 px from x = 0, as tall as the peak at its source time
// (past the file's end the last peak, before its start the first), at least 1 px, reaching
// at most 2 px from the edges. With `envelope` each peak is scaled by that track's gain over
// the time it plays. Empty for a layer 4 px wide or 6 px high or less, or without peaks.
QPainterPath musicPeakBars(const QList<float> &peaks, const MusicWaveInput &input, const MusicTrack *envelope,
                           QSizeF size);

// The upper points of the gain envelope of the live track, every 2 px, at least 0.5 px above
// the centre line. Empty where musicPeakBars would draw nothing for the size.
QList<QPointF> musicEnvelopePoints(const MusicWaveInput &input, QSizeF size);

// The waveform's opacities.
struct MusicWaveLook
{
    QColor color;
    double resting = 0.2;
    double adjustingWave = 0.32;
    double hairline = 0.8;
    double silhouette = 0.22;
    double cornerRadius = 5;
};

// Draws both layers in `rect`, clipped to its rounded shape. `adjusting` is the cross-fade
// between them, 0 at rest and 1 while adjusting.
void paintMusicWave(QPainter &painter, const QRectF &rect, const MusicWaveInput &input, const MusicWaveLook &look,
                    double adjusting);

} // namespace kinora::strip
