#pragma once

#include <QLatin1StringView>

namespace kinora {

// The names the application is known by: window titles, settings, folders.
inline constexpr QLatin1StringView kApplicationName{"Plinkwave Kinora"};
inline constexpr QLatin1StringView kBundleIdentifier{"com.plinkwave.kinora"};

} // namespace kinora
