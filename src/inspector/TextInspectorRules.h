#pragma once

#include "model/SceneElement.h"

#include <QColor>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

// The text element's inspector apart from its widgets: the view state seeded from the element,
// the line height's value rules and scrub, and the checks that decide whether a change is a
// commit. Pure.
namespace kinora::inspector {

// What the text section shows and edits; seeded from the element on creation and on every
// change of it. The defaults are the ones the page draws an element with when a field is absent.
struct TextInspectorState
{
    QString name; // the custom name, else empty (the display name is the placeholder)
    std::optional<QString> fontFamily;
    qint64 fontWeight = 700;
    bool italic = false;
    double fontSize = 96;
    SceneElement::TextAlign align = SceneElement::TextAlign::center;
    std::optional<double> lineHeight; // absent: Auto
    double letterSpacing = 0;
    QColor textColor;
    bool hasBackground = false;
    QColor bgColor;
    double bgPadH = 0;
    double bgPadY = 0;
    double bgRadius = 0;
    double opacity = 1;
    double posX = 760;
    double posY = 480;
    double entranceSpeedLog = 0;

    friend bool operator==(const TextInspectorState &, const TextInspectorState &) = default;
};

TextInspectorState seedTextInspectorState(const SceneElement &element);

// True when the first "opacity" property has keyframes: the timeline then owns the opacity.
bool hasOpacityKeyframes(const SceneElement &element);
// The opacity to show: 1 without an "opacity" property, its resting value without keyframes,
// else the value of its earliest keyframe (the first in list order among equal times), or with
// an entrance animation its latest, the opacity the entrance arrives at.
double inspectorOpacity(const SceneElement &element);

// The colour commit's text: the colour as stored ("#rrggbb"), or nothing when it says the same
// as `stored` (`fallback` when absent). Case does not count, so re-seeding an upper-case colour
// is no edit.
std::optional<QString> changedColorText(const std::optional<QString> &stored, const QString &fallback,
                                        const QColor &color);
// The background colour commit: only while the element has a background.
std::optional<QString> changedBackgroundColorText(const SceneElement &element, const QColor &color);

// The name a Return hands to the rename: spaces and tabs trimmed at both ends (line breaks stay).
QString trimmedElementName(const QString &typed);

// The line height's single value rule: below 0.5 (or NaN) 0.5, else at most 3.0 on a grid of
// 0.05 (halves away from zero).
double normalizedLineHeight(double value);
inline constexpr double minimumLineHeight = 0.5;
inline constexpr double maximumLineHeight = 3.0;
inline constexpr double lineHeightStep = 0.05;
// An absent value counts as this where a step starts from the current value.
inline constexpr double autoLineHeightStart = 1.2;
// Up (+1) or Down (-1): 0.05 from the value (or from 1.2 when Auto), normalised.
double steppedLineHeight(std::optional<double> value, int direction);
// The value in the field: 0 to 2 decimals in `locale`, empty for Auto.
QString lineHeightText(std::optional<double> value, const QLocale &locale);
// What assistive technology reads: "Auto", or the value with two decimals in `locale` ("1.50").
QString spokenLineHeight(std::optional<double> value, const QLocale &locale);
// The number assistive technology adjusts: the value, or where a step from Auto starts.
double accessibleLineHeight(std::optional<double> value);
// Typed text: empty is Auto; unreadable text is nothing (the value stays). Not normalised.
std::optional<std::optional<double>> readLineHeightText(const QString &text, const QLocale &locale);

// One scrub drag on the line height handle. The first 2 pixels (both axes) start it; after that
// each pixel of horizontal travel is 0.02, times 10 with Shift or 0.1 with the fine modifier
// (Alt, or Ctrl where the window manager takes Alt-drags); both or neither 1. The sum dragged
// is not limited, so coming back from past an end first undoes the overshoot.
class LineHeightScrub
{
public:
    struct Update
    {
        bool began = false;
        std::optional<double> write;
    };

    Update moved(QPointF translation, std::optional<double> value, Qt::KeyboardModifiers modifiers);
    // True when a scrub was running (the owner commits then).
    bool end();
    bool isScrubbing() const { return m_scrubbing; }

    static double modifierFactor(Qt::KeyboardModifiers modifiers);

private:
    bool m_scrubbing = false;
    double m_start = 0;
    double m_accumulated = 0;
    double m_lastWidth = 0;
};

// The weight picker's rows, in order.
struct TextWeight
{
    qint64 value;
    const char *label;
};
const QList<TextWeight> &textWeights();
// The row showing `weight`, or -1 for a weight not in the list.
int textWeightIndex(qint64 weight);

// Installed families for the font picker, by the names the page draws them by (a family Qt lists
// once per maker, "Family [Maker]", as "Family"): sorted by UTF-16 code units, each once.
QStringList sortedFontFamilies(QStringList families);

// The entrance speed slider works on log2 of the speed; a release near 1x snaps to it.
double snappedEntranceSpeedLog(double speedLog);
// "Speed: 1.5×": the speed with two significant digits, a point as separator in every locale.
QString entranceSpeedCaption(double speedLog);

} // namespace kinora::inspector
