/*
 * Turns an ease name into a curve, a mode and parameters, and evaluates the result at a given
 * progress. parseEase() does the text work; easeValue() clamps the progress, answers steps and
 * linear directly, and sends the other curves through OutForm. OutForm knows just the "out" shape
 * of a curve, and easeValue() derives "in" and "inOut" from it by mirroring. A new curve therefore
 * needs a name in curveNamed() and one formula in OutForm.
 */
#include "model/Ease.h"

#include "model/TextForms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kinora {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && isSpaceOrTab(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

// Strips the closing parenthesis along with spaces, in whatever order they stand at the ends. Tabs
// are left for the trim that parseEase() applies to each parameter.
QStringView trimParenAndSpace(QStringView text)
{
    const auto strip = [](QChar c) { return c == u')' || c == u' '; };
    while (!text.isEmpty() && strip(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && strip(text.back()))
        text.chop(1);
    return text;
}

// Expects a lower-case name, which parseEase() provides. Three names share the linear curve, so
// the spelling cannot be recovered from the parsed form.
std::optional<EaseCurve> curveNamed(QStringView name)
{
    struct Entry
    {
        const char16_t *name;
        EaseCurve curve;
    };
    static constexpr Entry table[] = {
        {u"none", EaseCurve::linear},   {u"linear", EaseCurve::linear}, {u"power0", EaseCurve::linear},
        {u"sine", EaseCurve::sine},     {u"power1", EaseCurve::power1}, {u"power2", EaseCurve::power2},
        {u"power3", EaseCurve::power3}, {u"power4", EaseCurve::power4}, {u"expo", EaseCurve::expo},
        {u"circ", EaseCurve::circ},     {u"back", EaseCurve::back},     {u"elastic", EaseCurve::elastic},
        {u"bounce", EaseCurve::bounce}, {u"steps", EaseCurve::steps},
    };
    for (const Entry &entry : table) {
        if (name == QStringView(entry.name))
            return entry.curve;
    }
    return std::nullopt;
}

// The i-th parameter when it is given and finite.
std::optional<double> parameter(const ParsedEase &ease, qsizetype i)
{
    if (i < ease.parameters.size() && std::isfinite(ease.parameters[i]))
        return ease.parameters[i];
    return std::nullopt;
}

// Divides the progress into n + 1 equal stretches with the values 0, 1/n and so on up to 1. With
// "steps(5)" a progress of 0.5 gives floor(0.5 * 6) = 3 and so 3/5 = 0.6. Fractions of a count are
// dropped, and counts below 1 become 1.
double stepsValue(const ParsedEase &ease, double t)
{
    // A step count that is not a finite number inside the 64-bit range counts as 1.
    double n = 1;
    if (const std::optional<double> given = parameter(ease, 0);
        given && *given > -9.2e18 && *given < 9.2e18)
        n = std::max(1.0, std::trunc(*given));
    if (std::isnan(t))
        t = 0;
    // The cap keeps t = 1 inside the last stretch: for n = 5 the product is just under 6 and
    // floors to 5, giving 1. Uncapped it would be 6/5.
    const double bucket = std::floor(std::min(t, 0.99999999) * (n + 1));
    return bucket / n;
}

// The "out" form of a curve for t from 0 to 1. The defaults are those of a name without
// parameters; easeValue() replaces them for back and elastic before the first call.
struct OutForm
{
    EaseCurve curve;
    double overshoot = 1.70158; // back
    double amplitude = 1;       // elastic
    double period = 0.3;        // elastic
    double phase = 0;           // elastic

    double operator()(double t) const
    {
        constexpr double pi = std::numbers::pi;
        switch (curve) {
        case EaseCurve::sine:
            return std::sin(t * pi * 0.5);
        case EaseCurve::power1:
            return 1 - std::pow(1 - t, 2);
        case EaseCurve::power2:
            return 1 - std::pow(1 - t, 3);
        case EaseCurve::power3:
            return 1 - std::pow(1 - t, 4);
        case EaseCurve::power4:
            return 1 - std::pow(1 - t, 5);
        case EaseCurve::expo:
            return 1 - ((1 - t) * std::exp2(-10 * t) + t * std::pow(1 - t, 6));
        case EaseCurve::circ:
            return std::sqrt(std::max(0.0, 1 - (t - 1) * (t - 1)));
        case EaseCurve::back: {
            const double s = overshoot;
            // Passes above 1 before it settles: with the default overshoot, t = 0.5 gives about
            // 1.088. Callers must not assume that eased progress stays between 0 and 1.
            return (t - 1) * (t - 1) * (s + (t - 1) * (s + 1)) + 1;
        }
        case EaseCurve::elastic:
            // The ends are returned exactly, since the decaying wave below still has a small
            // remainder at t = 1.
            if (t <= 0)
                return 0;
            if (t >= 1)
                return 1;
            return amplitude * std::exp2(-10 * t) * std::sin((t - phase) * 2 * pi / period) + 1;
        case EaseCurve::bounce: {
            constexpr double k = 7.5625;
            if (t < 1 / 2.75)
                return k * t * t;
            if (t < 2 / 2.75) {
                const double u = t - 1.5 / 2.75;
                return k * u * u + 0.75;
            }
            if (t < 2.5 / 2.75) {
                const double u = t - 2.25 / 2.75;
                return k * u * u + 0.9375;
            }
            const double u = t - 2.625 / 2.75;
            return k * u * u + 0.984375;
        }
        case EaseCurve::linear:
        case EaseCurve::steps:
            break;
        }
        return t;
    }
};

} // namespace

// Reads "Back.Out( 1.7 )" as the curve back, the mode out and the parameter 1.7. A name without a
// mode keeps the default of ParsedEase, which is out. An unknown curve or mode rejects the whole
// name, whereas a parameter that is not a number is merely left out.
std::optional<ParsedEase> parseEase(QStringView name)
{
    const QStringView text = trimSpacesAndTabs(name);
    if (text.isEmpty())
        return std::nullopt;

    ParsedEase ease;
    QStringView namePart = text;
    if (const qsizetype open = text.indexOf(u'('); open >= 0) {
        namePart = text.first(open);
        const QStringView parameterPart = trimParenAndSpace(text.sliced(open + 1));
        for (const QStringView piece : parameterPart.split(u',', Qt::SkipEmptyParts)) {
            if (const std::optional<double> number = text::parseDouble(trimSpacesAndTabs(piece)))
                ease.parameters.append(*number);
        }
    }

    // The pieces are views into this string, so it has to stay a named variable for as long as
    // they are used.
    const QString lowered = namePart.toString().toLower();
    const QList<QStringView> pieces = QStringView(lowered).split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const std::optional<EaseCurve> curve = curveNamed(pieces[0]);
    if (!curve)
        return std::nullopt;
    ease.curve = *curve;
    if (pieces.size() > 1) {
        if (pieces[1] == u"in")
            ease.mode = EaseMode::in;
        else if (pieces[1] == u"out")
            ease.mode = EaseMode::out;
        else if (pieces[1] == u"inout")
            ease.mode = EaseMode::inOut;
        else
            return std::nullopt;
    }
    return ease;
}

double easeValue(const ParsedEase &ease, double t)
{
    // This test must come before the clamp, because std::clamp passes NaN through.
    if (std::isnan(t))
        t = 0;
    t = std::clamp(t, 0.0, 1.0);

    // Steps and linear return here, so the mode has no effect on them.
    if (ease.curve == EaseCurve::steps)
        return stepsValue(ease, t);
    if (ease.curve == EaseCurve::linear)
        return t;

    OutForm f{ease.curve};
    if (ease.curve == EaseCurve::back) {
        f.overshoot = parameter(ease, 0).value_or(1.70158);
    } else if (ease.curve == EaseCurve::elastic) {
        // An amplitude below 1 would put 1 / amplitude outside the domain of asin when the phase
        // is computed.
        f.amplitude = std::max(parameter(ease, 0).value_or(1.0), 1.0);
        const std::optional<double> period = ease.parameters.size() >= 2 ? parameter(ease, 1) : std::nullopt;
        // The lower limit keeps a zero or negative period out of the division in the elastic
        // formula.
        f.period = std::max(period.value_or(ease.mode == EaseMode::inOut ? 0.45 : 0.3), 0.01);
        // Shifts the wave so that the formula starts at 0. For amplitude 1 and period 0.3 the
        // phase is 0.075, where the sine at t = 0 is -1 and cancels the added 1.
        f.phase = f.period / (2 * std::numbers::pi) * std::asin(1 / f.amplitude);
    }

    double result = 0;
    switch (ease.mode) {
    case EaseMode::out:
        result = f(t);
        break;
    case EaseMode::in:
        result = 1 - f(1 - t);
        break;
    case EaseMode::inOut:
        // Each half runs the curve at double speed and half height, mirrored in the first half.
        // For "power1.inOut", t = 0.25 gives (1 - 0.75) * 0.5 = 0.125 and t = 0.75 gives (0.75 +
        // 1) * 0.5 = 0.875, and the halves meet at 0.5.
        result = t < 0.5 ? (1 - f(1 - 2 * t)) * 0.5 : (f(2 * t - 1) + 1) * 0.5;
        break;
    }
    // Extreme parameters (an overshoot near the largest double) must not hand NaN or
    // infinity to a keyframe or a page script.
    return std::isfinite(result) ? result : t;
}

double easeValue(QStringView name, double t)
{
    static const ParsedEase fallback{EaseCurve::power1, EaseMode::out, {}};
    const std::optional<ParsedEase> parsed = parseEase(name);
    return easeValue(parsed ? *parsed : fallback, t);
}

} // namespace kinora
