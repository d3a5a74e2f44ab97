#pragma once

#include <QLatin1StringView>

namespace kinora {

// The names the application is known by: window titles, settings, folders.
inline constexpr QLatin1StringView kApplicationName{"Plinkwave Kinora"};
inline constexpr QLatin1StringView kBundleIdentifier{"com.plinkwave.kinora"};
// The desktop entry's name without ".desktop": the launcher, the icon theme and the window
// list know the application by it.
inline constexpr QLatin1StringView kDesktopEntryName{"plinkwave-kinora"};

} // namespace kinora
