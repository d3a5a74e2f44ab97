/*
 * Derives text colours and fonts from a widget's own palette and font, returning changed copies
 * and leaving the originals alone.
 */
#include "widgets/palette/TextStyles.h"

namespace kinora::widgets {

QColor hierarchicalColor(const QPalette &palette, Hierarchy level)
{
    QColor color = palette.color(QPalette::WindowText);
    double opacity = 1;
    switch (level) {
    case Hierarchy::primary: return color;
    case Hierarchy::secondary: opacity = 0.5; break;
    case Hierarchy::tertiary: opacity = 0.26; break;
    case Hierarchy::quaternary: opacity = 0.1; break;
    }
    // Scales the alpha the palette colour already has: 0.8 at secondary becomes 0.4.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont fontOfPixelSize(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font(base);
    // Replaces any point size that base had.
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont captionFont(const QFont &base, QFont::Weight weight)
{
    return fontOfPixelSize(base, kCaptionFontPixels, weight);
}

} // namespace kinora::widgets
