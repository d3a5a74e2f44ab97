#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The text forms of values that are stored in files or written into page scripts.
// Every subsystem uses these, so a value has exactly one spelling everywhere.
namespace kinora::text {

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": 36 characters, upper-case, no braces.
QString uuidText(const QUuid &uuid);

// Reads the 36-character hyphenated form in either letter case (no braces, no spaces);
// anything else gives nothing.
std::optional<QUuid> parseUuid(QStringView text);

// "2026-12-13T07:22:33Z": the moment in UTC, whole seconds (fractions are dropped).
// An invalid date time gives an empty string.
QString isoDateText(const QDateTime &moment);

// Reads exactly the form isoDateText writes: "YYYY-MM-DDTHH:MM:SSZ" with an upper-case "T"
// and "Z", whole seconds, in UTC. Anything else (an offset, fractional seconds, lower-case
// letters) gives nothing.
std::optional<QDateTime> parseIsoDate(QStringView text);

// A finite stand-in for a number: NaN becomes 0, infinities the largest finite double of
// their sign. Numbers that reach a file or a page script go through this.
double clampToFinite(double value);

// The shortest text that reads back to exactly the same double, always in the C locale
// ("0.1", "1e+21", "-0", "3"). Non-finite values are first made finite with clampToFinite.
QString doubleText(double value);

// Reads a whole text as a double in the C locale: optional sign, digits, fraction, exponent,
// or the spellings "inf", "infinity" and "nan" in any case. No surrounding spaces, no
// thousands separators; out-of-range magnitudes read as infinity or zero as strtod does.
// Callers that store the number must check std::isfinite themselves.
std::optional<double> parseDouble(QStringView text);

} // namespace kinora::text
