/*
 * Gathers the strip's colours from a palette once, then derives the playhead, selection and accent
 * colours from the dark flag alone. The fonts and the motion preference stand apart from the
 * palette and are looked up at each call.
 */
#include "widgets/StripLook.h"

#include "document/UserPreferences.h"
#include "widgets/HexColor.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QFontDatabase>

namespace kinora::widgets {

// The result is a snapshot: it does not follow later palette changes, so a widget whose palette
// changes has to ask again.
StripLook StripLook::of(const QPalette &palette)
{
    StripLook look;
    look.dark = widgets::colorSchemeOf(palette) == widgets::ColorScheme::dark;
    look.primary = widgets::hierarchicalColor(palette, Hierarchy::primary);
    look.secondary = widgets::hierarchicalColor(palette, Hierarchy::secondary);
    look.tertiary = widgets::hierarchicalColor(palette, Hierarchy::tertiary);
    look.quaternary = widgets::hierarchicalColor(palette, Hierarchy::quaternary);
    return look;
}

QColor StripLook::playheadColor() const
{
    return dark ? QColor(Qt::white) : widgets::colorFromHex(u"#2E2A21");
}

QColor StripLook::playheadShadow() const
{
    return widgets::withOpacity(Qt::black, dark ? 0.45 : 0.22);
}

QColor StripLook::selectionOuter() const
{
    return dark ? QColor(Qt::white) : widgets::colorFromHex(u"#2E2A21");
}

// The inner line contrasts with the outer one, black inside white in dark mode and white inside
// dark brown in light mode, so the outline shows over light and dark tiles alike.
QColor StripLook::selectionInner() const
{
    return dark ? widgets::withOpacity(Qt::black, 0.6) : widgets::withOpacity(Qt::white, 0.9);
}

QColor StripLook::brand() const
{
    return widgets::colorFor(widgets::ColorResource::brand, dark ? widgets::ColorScheme::dark : widgets::ColorScheme::light);
}

// The preference is read anew here, so a change applies to the next animation that asks.
ui::MotionPreference stripMotionPreference()
{
    return UserPreferences::shared().reduceMotion() ? ui::MotionPreference::reduced : ui::MotionPreference::full;
}

QFont readoutFont()
{
    // The system's fixed-width font is the starting point, so the readout does not shift sideways
    // as its digits change.
    return widgets::captionFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont tileLabelFont()
{
    return widgets::fontOfPixelSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 9, QFont::Medium);
}

} // namespace kinora::widgets
