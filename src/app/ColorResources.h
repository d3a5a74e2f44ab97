#pragma once

#include "document/UserPreferences.h"
#include "widgets/NamedColors.h"

#include <QPalette>

namespace kinora::app {

// The scheme windows draw in: the theme when it names one, otherwise what the palette
// shows (a dark window background means the dark scheme).
widgets::ColorScheme colorSchemeFor(Theme theme, const QPalette &systemPalette);

} // namespace kinora::app
