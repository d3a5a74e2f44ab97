/*
 * Holds the arithmetic and text rules of a scrub field, apart from any widget. ScrubValueRules
 * clamps and nudges, ScrubDrag turns pointer travel into numbers on the step's grid, and the free
 * functions format, parse and explain values in a given locale. A drag keeps state between calls:
 * moved() starts it once the pointer has gone far enough, and end() closes it.
 */
#include "widgets/inputs/ScrubFieldRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kinora::widgets {

namespace {

// "12.500" -> "12.5", "3.000" -> "3", in the locale's own digits and decimal sign.
QString scrubFieldTrimmedFraction(QString text, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    // Without a decimal sign the zeros count: "100" must not become "1".
    if (!text.contains(point))
        return text;
    while (text.endsWith(zero))
        text.chop(zero.size());
    if (text.endsWith(point))
        text.chop(point.size());
    return text;
}

QString scrubFieldFormatted(double value, QLocale locale)
{
    // A value that shows as zero shows without a sign.
    if (std::abs(value) < 0.0005)
        value = 0;
    return scrubFieldTrimmedFraction(locale.toString(value, 'f', 3), locale);
}

} // namespace

double ScrubValueRules::clamp(double value) const
{
    if (!m_range)
        return value;
    return std::min(std::max(m_range->lower, value), m_range->upper);
}

double ScrubValueRules::modifierFactor(Qt::KeyboardModifiers modifiers)
{
    // The factors multiply, so Shift and Alt together cancel out to 1.
    double factor = 1;
    if (modifiers.testFlag(Qt::ShiftModifier))
        factor *= 10;
    if (modifiers.testFlag(Qt::AltModifier))
        factor *= 0.1;
    return factor;
}

double ScrubValueRules::nudged(double value, int direction, Qt::KeyboardModifiers modifiers) const
{
    return clamp(value + direction * m_step * modifierFactor(modifiers));
}

bool ScrubDrag::reachesStart(QPointF translation)
{
    // Distance in any direction counts, so a vertical drag starts a scrub too, though only
    // sideways travel changes the number.
    return std::hypot(translation.x(), translation.y()) >= startDistance;
}

ScrubDrag::Update ScrubDrag::moved(QPointF translation, double value, Qt::KeyboardModifiers modifiers,
                                   const ScrubValueRules &rules)
{
    if (!m_scrubbing) {
        if (!reachesStart(translation))
            return {};
        m_scrubbing = true;
        m_start = rules.clamp(value);
        m_accumulated = 0;
        // Travel up to this point is left out, so the number does not jump when the scrub begins.
        m_lastWidth = translation.x();
        m_armedWarpJump = 0;
        return {.began = true, .write = std::nullopt};
    }

    double delta = translation.x() - m_lastWidth;
    m_lastWidth = translation.x();
    // Updates already on their way when the pointer was warped do not carry the jump yet; the
    // first one that moves more than half of it in its direction does.
    if (m_armedWarpJump != 0 && std::abs(delta) > std::abs(m_armedWarpJump) / 2
        && (delta < 0) == (m_armedWarpJump < 0)) {
        delta -= m_armedWarpJump;
        m_armedWarpJump = 0;
    }
    if (delta == 0)
        return {};

    const double step = rules.step();
    // The sum stays unrounded and unclamped, so slow movement is not lost to rounding. From 90
    // with a maximum of 100, dragging 30 pixels at step 1 sums to 120, and the number falls again
    // after 20 pixels back.
    m_accumulated += delta * step * ScrubValueRules::modifierFactor(modifiers);
    // The grid is multiples of q, not the start value plus multiples of q.
    const double grid = modifiers.testFlag(Qt::AltModifier) ? step * 0.1 : step;
    double next = m_start + m_accumulated;
    // From 2.3 with step 1, three pixels give 5.3, which lands on 5. A zero step skips the
    // division.
    if (grid > 0)
        next = grid * std::round(next / grid);
    // Clamped after rounding, so a bound off the grid can be reached: with an upper bound of 10.5,
    // 11 becomes 10.5.
    return {.began = false, .write = rules.clamp(next)};
}

bool ScrubDrag::end()
{
    const bool wasScrubbing = m_scrubbing;
    m_scrubbing = false;
    return wasScrubbing;
}

QString scrubFieldText(double value, const QLocale &locale)
{
    QLocale shown(locale);
    // Group separators are left out of the text to be edited; the spoken form puts them back.
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return scrubFieldFormatted(value, shown);
}

QString scrubFieldSpokenValue(double value, const QLocale &locale)
{
    QLocale spoken(locale);
    spoken.setNumberOptions(spoken.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    return scrubFieldFormatted(value, spoken);
}

std::optional<double> parseScrubFieldText(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Empty or unreadable text clears ok; infinities and NaN are refused as well.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> scrubClampNote(const QString &typed, double value, const std::optional<ScrubRange> &range,
                                      const QString &suffix, const QLocale &locale)
{
    if (!range || (value >= range->lower && value <= range->upper))
        return std::nullopt;
    // A percent sign sits on its number; a word of a unit after a space.
    const QString unit = suffix.isEmpty() ? QString() : suffix == QLatin1String("%") ? suffix : u' ' + suffix;
    // One arg() call fills all the places at once, so a "%2" in the typed text is not taken for a
    // place. Typing 150 with a range of 0 to 100 and a "%" suffix ends in "held to 0–100%."
    return QCoreApplication::translate("kinora::widgets::ScrubField",
                                       "\u201C%1\u201D is out of range: held to %2\u2013%3%4.")
        .arg(typed.trimmed(), scrubFieldText(range->lower, locale), scrubFieldText(range->upper, locale), unit);
}

bool scrubClampNoteStays(double held, double value, const QLocale &locale)
{
    // Compares what the user sees, so differences beyond the third decimal do not count.
    return scrubFieldText(held, locale) == scrubFieldText(value, locale);
}

} // namespace kinora::widgets
