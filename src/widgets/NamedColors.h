#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>

#include <optional>

namespace kinora::widgets {

// The application's named colours. Each lane kind has a hue ("Fill") and an ink ("Text");
// "Brand" is the accent of the scene strip, the timeline and the update pill. This table links
// only Qt Gui, so that drawing code below the shell (timeline, strip) can use it.
enum class ColorResource
{
    amberFill, amberText,         // text lane
    rosemaryFill, rosemaryText,   // media lane
    blueberryFill, blueberryText, // 3D object lane
    figFill, figText,             // logo lane
    spruceFill, spruceText,       // zoom lane
    plumFill, plumText,           // callout lane
    paprikaFill, paprikaText,     // music lane
    brand,
};

enum class ColorScheme { light, dark };

// Every named colour, in the order above.
const QList<ColorResource> &allColorResources();

// The catalogue name ("AmberFill", ..., "Brand"), and the colour of a name.
QString colorResourceName(ColorResource color);
std::optional<ColorResource> colorResourceNamed(const QString &name);

// The colour for a scheme; always opaque.
QColor colorFor(ColorResource color, ColorScheme scheme);

// The scheme a palette shows: a dark window background means the dark scheme. Widgets ask
// this of their own palette, so a view forced to one scheme draws in it.
ColorScheme colorSchemeOf(const QPalette &palette);

// A complete widget palette for a scheme, for when the theme overrides the system's look.
QPalette paletteFor(ColorScheme scheme);

// The red of a line that says why typed input was refused.
inline QColor refusalRed()
{
    return QColor(0xff, 0x3b, 0x30);
}

} // namespace kinora::widgets
