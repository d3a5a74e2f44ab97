/*
 * Turns the theme preference into a concrete light or dark scheme, consulting the system palette
 * only for automatic.
 */
#include "app/ColorResources.h"

namespace kinora::app {

widgets::ColorScheme colorSchemeFor(Theme theme, const QPalette &systemPalette)
{
    switch (theme) {
    case Theme::light: return widgets::ColorScheme::light;
    case Theme::dark: return widgets::ColorScheme::dark;
    case Theme::automatic: break;
    }
    return widgets::colorSchemeOf(systemPalette);
}

} // namespace kinora::app
