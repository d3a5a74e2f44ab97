#pragma once

#include <QString>

namespace kinora::widgets {

// Durations and playback rates written the same way throughout the window. The texts are not
// localised: "." is the decimal point whatever the user's locale.

// Seconds with at most two decimals: 1.5 → "1.5s", 10 → "10s", 0.004 → "0s", -0.001 → "-0s".
QString formatSecondsLabel(double seconds);

// Whole seconds as minutes and seconds: 59.4 → "59s", 59.5 → "1m", 61 → "1m 1s",
// 3661 → "61m 1s" (no hours). Negative durations keep the seconds form.
QString formatMinutesSecondsLabel(double seconds);

// A length as minutes and seconds, the seconds as formatSecondsLabel writes them (at most two
// decimals): 0.25 → "0.25s", 10.25 → "10.25s", 60 → "1m", 61.5 → "1m 1.5s", 59.999 → "1m".
// Negative lengths keep the seconds form.
QString formatLengthLabel(double seconds);

// A playback rate (1 = normal): 0.75 → "3/4×", 0.25 → "1/4×", 1.5 → "1.5×", 2 → "2×";
// other rates below 1 whose reciprocal is not whole with six significant digits.
QString formatSpeedLabel(double rate);

// A factor as "%g×" writes it: 1.25 → "1.25×", 1.0 → "1×", 0.05 × 24 → "1.2×".
QString formatFactorLabel(double factor);

} // namespace kinora::widgets
