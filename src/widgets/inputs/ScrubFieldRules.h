#pragma once

#include <QLocale>
#include <QPointF>
#include <QString>
#include <Qt>

#include <optional>

// The rules of the scrub field apart from its widget: the range and step every write obeys,
// the modifier factors, one scrub drag from press to release, and the number as text in the
// user's locale. Pure.
namespace kinora::widgets {

// A closed range; every value the field writes is clamped into it.
struct ScrubRange
{
    double lower = 0;
    double upper = 0;
    friend bool operator==(const ScrubRange &, const ScrubRange &) = default;
};

class ScrubValueRules
{
public:
    ScrubValueRules() = default;
    ScrubValueRules(std::optional<ScrubRange> range, double step) : m_range(range), m_step(step) {}

    const std::optional<ScrubRange> &range() const { return m_range; }
    double step() const { return m_step; }

    // Into the range, lower bound first; unchanged without one.
    double clamp(double value) const;
    // Alt alone 0.1, Shift alone 10, both or neither 1.
    static double modifierFactor(Qt::KeyboardModifiers modifiers);
    // An arrow key or an accessible increment: `direction` (+1 or -1) steps times the modifier
    // factor, clamped, not snapped to a grid.
    double nudged(double value, int direction, Qt::KeyboardModifiers modifiers) const;

private:
    std::optional<ScrubRange> m_range;
    double m_step = 1;
};

// One drag on the label, from press to release. The first 2 pixels of movement do not count;
// after them one pixel is one step (times the modifier factor), values snap to multiples of the
// step (of a tenth of it with Alt), and the amount dragged is kept unclamped, so a drag past
// the range's end has to come back the whole way before the value moves again.
class ScrubDrag
{
public:
    static constexpr double startDistance = 2;

    struct Update
    {
        bool began = false;          // the scrub started with this update
        std::optional<double> write; // the value to write, when the update moved it
    };

    // Whether a press that is `translation` away begins the scrub (when it has not yet).
    static bool reachesStart(QPointF translation);
    // The pointer is `translation` away from the press point; `value` is the field's value now.
    Update moved(QPointF translation, double value, Qt::KeyboardModifiers modifiers,
                 const ScrubValueRules &rules);
    // The pointer was moved `jump` pixels by the edge warp: the update that sees the jump in
    // its translation discounts it.
    void pointerWarped(double jump) { m_armedWarpJump += jump; }
    // The press ended or the field went away; true when a scrub was running.
    bool end();

    bool isScrubbing() const { return m_scrubbing; }
    double armedWarpJump() const { return m_armedWarpJump; }

private:
    bool m_scrubbing = false;
    double m_start = 0;
    double m_accumulated = 0;
    double m_lastWidth = 0;
    double m_armedWarpJump = 0;
};

// The number as the field shows it: the locale's digits and decimal sign, no group separators,
// 0 to 3 fraction digits.
QString scrubFieldText(double value, const QLocale &locale);
// The number as read out by assistive technology: as shown, with the locale's group separators.
QString scrubFieldSpokenValue(double value, const QLocale &locale);
// A typed number in the same locale; none when it cannot be read or is not finite ("nan",
// "inf" would otherwise reach the project).
std::optional<double> parseScrubFieldText(const QString &text, const QLocale &locale);
// What a field says under itself when the number typed as `typed` lay outside `range` and was
// held to it: the range, with the field's unit. None when it lay inside or there is no range.
std::optional<QString> scrubClampNote(const QString &typed, double value, const std::optional<ScrubRange> &range,
                                      const QString &suffix, const QLocale &locale);
// Whether that note still speaks of the field when its owner sets `value` over `held`, the value
// the note is about: only while the field shows the same number (an undo or another value
// takes the note away; a value that differs in a digit the field does not show keeps it).
bool scrubClampNoteStays(double held, double value, const QLocale &locale);

} // namespace kinora::widgets
