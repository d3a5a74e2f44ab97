#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace kinora::widgets {

// The foreground levels of text and symbols: primary is the palette's window text, the others
// the same colour at 50, 26 and 10 % (the alpha it has, times that).
enum class Hierarchy { primary, secondary, tertiary, quaternary };

// The level's colour in the palette's current colour group (a widget's palette() is in the
// disabled group while the widget is disabled).
QColor hierarchicalColor(const QPalette &palette, Hierarchy level);

// Sizes are logical pixels: `base` (the widget's font, for its family) at `pixels` and weight.
QFont fontOfPixelSize(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal);

// The caption text style: 10 px.
constexpr int kCaptionFontPixels = 10;
QFont captionFont(const QFont &base, QFont::Weight weight = QFont::Normal);

} // namespace kinora::widgets
