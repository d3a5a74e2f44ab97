/*
 * Translates between a stored text element and what the inspector shows, and decides which typed,
 * dragged or picked values are fit to commit. Seeding fills absent fields with defaults and moves
 * the entrance speed onto a log2 scale. Line height steps and scrubs end in normalizedLineHeight,
 * while typed text is only parsed here and is normalised separately. Apart from LineHeightScrub,
 * which remembers one drag between calls, the functions depend on their arguments and on tables or
 * patterns built once.
 */
#include "inspector/TextInspectorRules.h"

#include "widgets/HexColor.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kinora::inspector {


TextInspectorState seedTextInspectorState(const SceneElement &element)
{
    TextInspectorState state;
    state.name = element.hasCustomName.value_or(false) ? element.name : QString();
    state.fontFamily = element.fontFamily;
    state.fontWeight = element.fontWeight.value_or(700);
    state.italic = element.italic.value_or(false);
    state.fontSize = element.fontSize.value_or(96);
    state.align = element.textAlign.value_or(SceneElement::TextAlign::center);
    state.lineHeight = element.lineHeight;
    state.letterSpacing = element.letterSpacing.value_or(0);
    state.textColor = widgets::colorFromHex(element.color.value_or(QStringLiteral("#ffffff")));
    // The stored background colour is itself the switch: its presence means on. The next line
    // still seeds a colour while it is absent, so the hidden colour row has one to show.
    state.hasBackground = element.backgroundColor.has_value();
    state.bgColor = widgets::colorFromHex(element.backgroundColor.value_or(QStringLiteral("#f6cf5e")));
    state.bgPadH = element.backgroundPadLeft.value_or(0);
    state.bgPadY = element.backgroundPadY.value_or(0);
    state.bgRadius = element.backgroundRadius.value_or(0);
    state.opacity = inspectorOpacity(element);
    state.posX = element.x.value_or(760);
    state.posY = element.y.value_or(480);
    // Zero and negative speeds have no usable logarithm, so they count as 0, which is 1x.
    // Otherwise 2x seeds 1 and 0.5x seeds -1.
    state.entranceSpeedLog = element.entranceSpeed && *element.entranceSpeed > 0 ? std::log2(*element.entranceSpeed) : 0;
    return state;
}

bool hasOpacityKeyframes(const SceneElement &element)
{
    const AnimatedProperty *opacity = element.animation ? element.animation->property(u"opacity") : nullptr;
    return opacity && !opacity->keyframes.isEmpty();
}

double inspectorOpacity(const SceneElement &element)
{
    const AnimatedProperty *opacity = element.animation ? element.animation->property(u"opacity") : nullptr;
    if (!opacity)
        return 1.0;
    if (opacity->keyframes.isEmpty())
        return opacity->defaultValue;
    // The keyframes need not be stored in time order, hence the searches. With 0 at the start and
    // 1 half a second later, an element with an entrance shows 1 and one without shows 0.
    const auto byTime = [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; };
    // An entrance starts from nothing; the element's own opacity is where it arrives.
    if (element.entranceEffect)
        return std::max_element(opacity->keyframes.begin(), opacity->keyframes.end(), byTime)->value;
    return std::min_element(opacity->keyframes.begin(), opacity->keyframes.end(), byTime)->value;
}

std::optional<QString> changedColorText(const std::optional<QString> &stored, const QString &fallback,
                                        const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QString text = widgets::hexString(color);
    // Comparing with the fallback means that picking the default colour on an element that stores
    // none writes nothing.
    if (text.compare(stored.value_or(fallback), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return text;
}

std::optional<QString> changedBackgroundColorText(const SceneElement &element, const QColor &color)
{
    if (!element.backgroundColor)
        return std::nullopt;
    // The empty fallback is never consulted, because the check above guarantees a stored colour.
    return changedColorText(element.backgroundColor, QString(), color);
}

QString trimmedElementName(const QString &typed)
{
    // QString::trimmed would also remove line breaks, so the blanks are spelled out here.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = typed.size();
    while (from < to && blank(typed.at(from)))
        ++from;
    while (to > from && blank(typed.at(to - 1)))
        --to;
    return typed.mid(from, to - from);
}

double normalizedLineHeight(double value)
{
    // NaN needs its own test: it compares false with everything and would pass through the min and
    // the rounding below.
    if (std::isnan(value) || value < minimumLineHeight)
        return minimumLineHeight;
    // Twentieths are the 0.05 grid: 1.23 becomes 24.6, rounds to 25 and gives 1.25. Positive
    // infinity ends at the maximum.
    return std::round(std::min(value, maximumLineHeight) * 20) / 20;
}

double steppedLineHeight(std::optional<double> value, int direction)
{
    // From Auto, one step up gives 1.25 and one down 1.15. Normalising each time also keeps
    // repeated steps from drifting off the grid.
    return normalizedLineHeight(value.value_or(autoLineHeightStart) + lineHeightStep * direction);
}

QString spokenLineHeight(std::optional<double> value, const QLocale &locale)
{
    return value ? locale.toString(*value, 'f', 2) : QStringLiteral("Auto");
}

double accessibleLineHeight(std::optional<double> value)
{
    return value.value_or(autoLineHeightStart);
}

QString lineHeightText(std::optional<double> value, const QLocale &locale)
{
    if (!value)
        return QString();
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // Counting whole hundredths decides the decimals without floating-point residue: 200 shows as
    // 2, 150 with one decimal, 125 with two.
    const double hundredths = std::round(*value * 100);
    int decimals = 2;
    if (std::fmod(hundredths, 100) == 0)
        decimals = 0;
    else if (std::fmod(hundredths, 10) == 0)
        decimals = 1;
    return plain.toString(hundredths / 100, 'f', decimals);
}

std::optional<std::optional<double>> readLineHeightText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    // The outer optional says the text was understood, the inner one whether it holds a number.
    // Here it is understood and means Auto.
    if (trimmed.isEmpty())
        return std::optional<double>();
    bool ok = false;
    const double value = locale.toDouble(trimmed, &ok);
    // The locale parser also accepts words such as "inf" and "nan", which are no line heights.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::optional<double>(value);
}

double LineHeightScrub::modifierFactor(Qt::KeyboardModifiers modifiers)
{
    const bool coarse = modifiers.testFlag(Qt::ShiftModifier);
    const bool fine = modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ControlModifier);
    if (coarse && !fine)
        return 10;
    if (fine && !coarse)
        return 0.1;
    return 1;
}

LineHeightScrub::Update LineHeightScrub::moved(QPointF translation, std::optional<double> value,
                                               Qt::KeyboardModifiers modifiers)
{
    if (!m_scrubbing) {
        if (std::hypot(translation.x(), translation.y()) < 2)
            return {};
        m_scrubbing = true;
        // The starting value is read once; the `value` passed to later moves is ignored, so the
        // drag does not build on its own rounded output.
        m_start = value.value_or(autoLineHeightStart);
        m_accumulated = 0;
        // Travel is measured from here, so the pixels spent reaching the threshold do not change
        // the value.
        m_lastWidth = translation.x();
        return {true, std::nullopt};
    }
    // Working in differences lets a modifier pressed midway affect only later travel: 10 plain
    // pixels add 0.2, the next 10 with Shift add 2.
    const double delta = translation.x() - m_lastWidth;
    m_lastWidth = translation.x();
    if (delta == 0)
        return {};
    m_accumulated += delta * 0.02 * modifierFactor(modifiers);
    // Only the result is limited. From 2.9, 20 pixels right make 3.3 and write 3.0; 10 pixels back
    // make 3.1 and still write 3.0.
    return {false, normalizedLineHeight(m_start + m_accumulated)};
}

bool LineHeightScrub::end()
{
    // A press that never passed the threshold returns false, so a plain click causes no commit.
    const bool was = m_scrubbing;
    m_scrubbing = false;
    return was;
}

const QList<TextWeight> &textWeights()
{
    static const QList<TextWeight> weights{{100, "Thin"},   {200, "Extra Light"}, {300, "Light"},
                                           {400, "Regular"}, {500, "Medium"},     {600, "Semibold"},
                                           {700, "Bold"},    {800, "Extra Bold"},  {900, "Black"}};
    return weights;
}

int textWeightIndex(qint64 weight)
{
    const QList<TextWeight> &weights = textWeights();
    for (qsizetype i = 0; i < weights.size(); ++i) {
        if (weights.at(i).value == weight)
            return int(i);
    }
    return -1;
}

QStringList sortedFontFamilies(QStringList families)
{
    // Qt lists a family that more than one maker installed once per maker, "C059 [urw]" and
    // "C059 [UKWN]"; the page knows only "C059", and draws any other name in its default font.
    static const QRegularExpression maker(QStringLiteral(" \\[[^\\[\\]]*\\]$"));
    // Counting comes first, because a name loses its maker only when at least two entries share
    // the plain name; a lone "Family [Maker]" keeps its full name.
    QHash<QString, int> makers;
    for (const QString &family : std::as_const(families)) {
        if (family.contains(maker))
            ++makers[QString(family).remove(maker)];
    }
    for (QString &family : families) {
        const QString plain = QString(family).remove(maker);
        if (makers.value(plain) > 1)
            family = plain;
    }
    // Sorting must come before the removal of duplicates, since std::unique drops only neighbours
    // and the renaming above creates equal names.
    std::sort(families.begin(), families.end()); // QString's < compares UTF-16 code units
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

double snappedEntranceSpeedLog(double speedLog)
{
    // In speeds this band runs from about 0.90x to 1.11x. NaN also lands on 1x, as the clamp would
    // let it through.
    if (std::isnan(speedLog) || std::fabs(speedLog) < 0.15)
        return 0;
    // The limits correspond to 0.25x and 4x.
    return std::clamp(speedLog, -2.0, 2.0);
}

QString entranceSpeedCaption(double speedLog)
{
    // asprintf formats in the C locale whatever the user's locale is.
    return QStringLiteral("Speed: ") + QString::asprintf("%.2g", std::exp2(speedLog)) + QChar(0x00D7);
}

} // namespace kinora::inspector
