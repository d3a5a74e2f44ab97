#include "app/ColorResources.h"

namespace kinora::app {

ColorScheme colorSchemeFor(Theme theme, const QPalette &systemPalette)
{
    switch (theme) {
    case Theme::light: return ColorScheme::light;
    case Theme::dark: return ColorScheme::dark;
    case Theme::automatic: break;
    }
    return colorSchemeOf(systemPalette);
}

} // namespace kinora::app
