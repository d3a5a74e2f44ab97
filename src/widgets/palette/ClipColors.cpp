/*
 * Turns a tint's hue and ink into the colours a lane or chip is painted with, on top of two
 * general operations, scaling alpha and mixing in OKLab. The ClipColors methods choose a base
 * colour, often at reduced opacity, by scheme and, where they take one, by clip state; waveColor
 * alone also mixes. A mix runs from sRGB through linear light to OKLab, interpolates there and
 * comes back the same way. Nothing is cached or modified, so the calls need no order.
 */
#include "widgets/palette/ClipColors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kinora::widgets {
namespace {

bool isDark(ColorScheme scheme)
{
    return scheme == ColorScheme::dark;
}

double srgbToLinear(double c)
{
    // The branches of the two transfer functions meet at matching points: 0.04045 / 12.92 is about
    // 0.0031308, the limit linearToSrgb tests, so each undoes the other.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    // A negative input, which a mix can yield, takes the linear branch, so pow never gets a
    // negative base and returns no NaN.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

using OklabTriple = std::array<double, 3>;

// Björn Ottosson's matrices (sRGB primaries, D65).
OklabTriple oklabFromSrgb(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const double r = srgbToLinear(rgb.redF());
    const double g = srgbToLinear(rgb.greenF());
    const double b = srgbToLinear(rgb.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor srgbFromOklab(const OklabTriple &lab, double alpha)
{
    const double l = std::pow(lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2], 3);
    const double m = std::pow(lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2], 3);
    const double s = std::pow(lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2], 3);
    // A mix of two sRGB colours can land slightly outside sRGB, so each channel is cut to 0..1
    // before QColor gets it.
    const auto channel = [](double linear) { return std::clamp(linearToSrgb(linear), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
                            float(channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
                            float(channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)),
                            float(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    // Alpha is multiplied, not replaced: 0.5 at opacity 0.4 gives 0.2, and a transparent colour
    // stays transparent.
    result.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

QColor mixPerceptual(const QColor &from, const QColor &to, double fraction)
{
    const double t = std::clamp(fraction, 0.0, 1.0);
    const OklabTriple a = oklabFromSrgb(from);
    const OklabTriple b = oklabFromSrgb(to);
    OklabTriple mixed;
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = a[i] + (b[i] - a[i]) * t;
    return srgbFromOklab(mixed, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

QColor ClipColors::fill(ClipState state) const
{
    if (state == ClipState::unselected)
        return withOpacity(hue(), 0.16);
    return withOpacity(hue(), isDark(m_scheme) ? 0.35 : 0.4);
}

QColor ClipColors::border(ClipState state) const
{
    if (state == ClipState::unselected)
        return withOpacity(hue(), 0.35);
    return withOpacity(hue(), isDark(m_scheme) ? 0.8 : 0.95);
}

QColor ClipColors::waveColor(ClipState state) const
{
    if (state == ClipState::unselected)
        return ink();
    // Black is zero on all three OKLab axes, so moving 0.25 towards it scales the ink's lightness
    // and chroma to 0.75 and keeps its hue.
    return isDark(m_scheme) ? QColor(Qt::white) : mixPerceptual(ink(), QColor(Qt::black), 0.25);
}

QColor ClipColors::laneTitle() const
{
    return isDark(m_scheme) ? withOpacity(hue(), 0.55) : withOpacity(ink(), 0.85);
}

QColor ClipColors::laneSymbol() const
{
    return isDark(m_scheme) ? withOpacity(hue(), 0.9) : ink();
}

QColor ClipColors::laneAccent() const
{
    return withOpacity(hue(), isDark(m_scheme) ? 0.6 : 0.75);
}

QColor ClipColors::handleFill() const
{
    return withOpacity(hue(), isDark(m_scheme) ? 0.45 : 0.55);
}

QColor ClipColors::handleGrip() const
{
    return isDark(m_scheme) ? withOpacity(QColor(Qt::white), 0.7) : withOpacity(QColor(Qt::black), 0.32);
}

} // namespace kinora::widgets
