#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Ease names in the notation of the page's animation library ("power2.out", "back.out(1.7)",
// "steps(5)") and their evaluation, so the editor computes the same curves as the page.
namespace kinora {

enum class EaseCurve { linear, sine, power1, power2, power3, power4, expo, circ, back, elastic, bounce, steps };
enum class EaseMode { in, out, inOut };

// One ease name taken apart. Parameters keep the numbers as written, including
// non-finite spellings ("inf", "nan"); evaluation treats those as not given.
struct ParsedEase
{
    EaseCurve curve = EaseCurve::power1;
    EaseMode mode = EaseMode::out;
    QList<double> parameters;

    friend bool operator==(const ParsedEase &, const ParsedEase &) = default;
};

// The parsed form of an ease name, or nothing when the name is not understood.
std::optional<ParsedEase> parseEase(QStringView name);

// Eased progress of `name` at progress t (clamped to 0...1); 0 at t = 0 and 1 at t = 1 for
// every curve. A name that does not parse evaluates as "power1.out". A progress that is not a
// number evaluates as 0, and the result is always a finite number.
double easeValue(QStringView name, double t);

// The same for an ease already parsed.
double easeValue(const ParsedEase &ease, double t);

} // namespace kinora
