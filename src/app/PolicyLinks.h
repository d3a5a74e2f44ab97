#pragma once

// Where the windows' policy links lead.
namespace kinora::app {

inline constexpr char kTermsUrl[] = "https://plinkwave.com/legal";
inline constexpr char kPrivacyUrl[] = "https://plinkwave.com/privacy";
inline constexpr char kEulaUrl[] = "https://plinkwave.com/eula";

} // namespace kinora::app
