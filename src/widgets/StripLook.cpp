#include "widgets/StripLook.h"

#include "document/UserPreferences.h"
#include "widgets/HexColor.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QFontDatabase>

namespace kinora::strip {

StripLook StripLook::of(const QPalette &palette)
{
    StripLook look;
    look.dark = app::colorSchemeOf(palette) == app::ColorScheme::dark;
    using timeline::Hierarchy;
    look.primary = timeline::hierarchicalColor(palette, Hierarchy::primary);
    look.secondary = timeline::hierarchicalColor(palette, Hierarchy::secondary);
    look.tertiary = timeline::hierarchicalColor(palette, Hierarchy::tertiary);
    look.quaternary = timeline::hierarchicalColor(palette, Hierarchy::quaternary);
    return look;
}

QColor StripLook::playheadColor() const
{
    return dark ? QColor(Qt::white) : inspector::colorFromHex(u"#2E2A21");
}

QColor StripLook::playheadShadow() const
{
    return timeline::withOpacity(Qt::black, dark ? 0.45 : 0.22);
}

QColor StripLook::selectionOuter() const
{
    return dark ? QColor(Qt::white) : inspector::colorFromHex(u"#2E2A21");
}

QColor StripLook::selectionInner() const
{
    return dark ? timeline::withOpacity(Qt::black, 0.6) : timeline::withOpacity(Qt::white, 0.9);
}

QColor StripLook::brand() const
{
    return app::colorFor(app::ColorResource::brand, dark ? app::ColorScheme::dark : app::ColorScheme::light);
}

ui::MotionPreference stripMotionPreference()
{
    return UserPreferences::shared().reduceMotion() ? ui::MotionPreference::reduced : ui::MotionPreference::full;
}

QFont readoutFont()
{
    return timeline::captionFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont tileLabelFont()
{
    return timeline::fontOfPixelSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 9, QFont::Medium);
}

} // namespace kinora::strip
