/*
 * Constants for a quiet NaN, unequal even to itself, and positive infinity.
 */
#pragma once

#include <limits>

namespace kinora::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace kinora::testing
