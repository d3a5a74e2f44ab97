/*
 * Derives the colours of the strip from a palette and supplies its fonts and motion preference.
 * StripLook::of samples the palette once into a plain value; the playhead and selection accessors
 * then choose between a light and a dark variant from its dark flag alone, so a palette change
 * needs a new StripLook.
 */
#include "strip/StripLook.h"

#include "app/NamedColors.h"
#include "document/UserPreferences.h"
#include "inspector/color/HexColor.h"
#include "timeline/palette/SurfaceStyles.h"

#include <QFontDatabase>

namespace kinora::strip {

namespace {

// Replaces the colour's alpha and does not multiply it: a translucent input comes out at exactly
// `alpha`.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

StripLook StripLook::of(const QPalette &palette)
{
    StripLook look;
    look.dark = app::colorSchemeOf(palette) == app::ColorScheme::dark;
    // Read from the Active group, so the strip keeps its contrast while its window is inactive.
    look.primary = palette.color(QPalette::Active, QPalette::WindowText);
    look.secondary = withAlpha(look.primary, 0.5);
    look.tertiary = withAlpha(look.primary, 0.26);
    look.quaternary = withAlpha(look.primary, 0.10);
    return look;
}

QColor StripLook::playheadColor() const
{
    return dark ? QColor(Qt::white) : inspector::colorFromHex(u"#2E2A21");
}

QColor StripLook::playheadShadow() const
{
    return withAlpha(Qt::black, dark ? 0.45 : 0.22);
}

QColor StripLook::selectionOuter() const
{
    return dark ? QColor(Qt::white) : inspector::colorFromHex(u"#2E2A21");
}

// The opposite tone of selectionOuter, so that one of the two lines stands out on any tile.
QColor StripLook::selectionInner() const
{
    return dark ? withAlpha(Qt::black, 0.6) : withAlpha(Qt::white, 0.9);
}

ui::MotionPreference stripMotionPreference()
{
    return UserPreferences::shared().reduceMotion() ? ui::MotionPreference::reduced : ui::MotionPreference::full;
}

QFont readoutFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    return font;
}

QFont tileLabelFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace kinora::strip
