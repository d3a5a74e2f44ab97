#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

// The project stores every colour as "#" and six hexadecimal digits; views work with QColor.
// These two conversions connect them. Both are pure and never fail.
namespace kinora::widgets {

// The opaque sRGB colour of a stored text. The runs of "#" at both ends are dropped (a "#"
// between other characters stays); the rest is read as one hexadecimal number: leading white
// space is skipped, an optional "0x"/"0X" is taken, digits of either case are read for as long as
// they go and whatever follows them is ignored. No digits read gives 0, black. Red is bits 16-23
// of the number, green 8-15, blue 0-7; higher bits are ignored, and a number too large for 64
// bits counts as all ones. Three digits are not expanded: "#fff" is 0x000fff, a strong blue.
QColor colorFromHex(QStringView text);

// The colour as "#rrggbb" in lower case: each sRGB component times 255, rounded with halves
// away from zero (0.5 gives 0x80). Components outside 0...1 are clamped; an invalid colour
// gives "#000000". Opacity plays no part.
QString hexString(const QColor &color);

} // namespace kinora::widgets
