#pragma once

#include "widgets/palette/TrackTint.h"

#include <QColor>

namespace kinora::widgets {

enum class ClipState { unselected, selected };

// The colours a lane or chip draws with, derived from its tint for one colour scheme. Built per
// paint and thrown away; every colour is computed on demand.
class ClipColors
{
public:
    ClipColors(const TrackTint &tint, ColorScheme scheme) : m_tint(tint), m_scheme(scheme) {}

    const TrackTint &tint() const { return m_tint; }
    ColorScheme scheme() const { return m_scheme; }

    // Body of element, zoom and callout chips and of the music clip.
    QColor fill(ClipState state) const;
    // Outline of the same bodies (line widths are the chips' own).
    QColor border(ClipState state) const;
    // Waveform strokes; also the base colour of a chip's label and symbols.
    QColor waveColor(ClipState state) const;
    // Title text of add-track rows and of the zoom and callout lane labels.
    QColor laneTitle() const;
    // The symbol beside such a title.
    QColor laneSymbol() const;
    // The 2-point bar under such a title and under the "3D Object" header.
    QColor laneAccent() const;
    // The trim handles at a chip's ends, and the grip mark drawn on them.
    QColor handleFill() const;
    QColor handleGrip() const;

private:
    QColor hue() const { return m_tint.hue.resolved(m_scheme); }
    QColor ink() const { return m_tint.ink.resolved(m_scheme); }

    TrackTint m_tint;
    ColorScheme m_scheme;
};

// The colour at an opacity: its own alpha multiplied by opacity.
QColor withOpacity(const QColor &color, double opacity);

// `from` moved the fraction (0..1) of the way towards `to` in OKLab, the perceptual colour
// space: equal steps there look like equal steps of lightness and hue. Alpha moves linearly.
QColor mixPerceptual(const QColor &from, const QColor &to, double fraction);

} // namespace kinora::widgets
