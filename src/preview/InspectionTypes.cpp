/*
 * Converts the style strings the page reports into typed values, and makes display texts for
 * elements and log severities. Each style falls back on its own, so one bad member leaves the
 * others as read.
 */
#include "preview/InspectionTypes.h"

#include "model/TextForms.h"

#include <cmath>

namespace kinora {

namespace {

// An infinity or NaN counts as unreadable too, so the result stays finite as long as the fallback
// is.
double readNumber(const QString &text, double fallback)
{
    const auto value = kinora::text::parseDouble(text);
    return value && std::isfinite(*value) ? *value : fallback;
}

QString stringMember(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

ElementStyles ElementStyles::fromDictionary(const QJsonObject &styles)
{
    ElementStyles result;
    // A JSON number is not a string here: opacity sent as 0.5 gives 1.0, while "0.5" is read.
    result.opacity = readNumber(stringMember(styles, "opacity", QStringLiteral("1")), 1.0);
    result.color = stringMember(styles, "color", result.color);
    result.backgroundColor = stringMember(styles, "backgroundColor", result.backgroundColor);
    // The unit has to go before parsing: "24px" becomes "24".
    QString size = stringMember(styles, "fontSize", QStringLiteral("16px"));
    size.remove(QLatin1String("px"));
    result.fontSize = readNumber(size, 16.0);
    result.fontWeight = stringMember(styles, "fontWeight", result.fontWeight);
    return result;
}

QString InspectedElement::description() const
{
    QString text = QLatin1Char('<') + tag;
    if (elementID)
        text += QStringLiteral(" #") + *elementID;
    if (!classes.isEmpty())
        text += QLatin1Char('.') + classes.join(QLatin1Char('.'));
    return text + QLatin1Char('>');
}

QString jsLogSeverityText(JSLogSeverity severity)
{
    switch (severity) {
    case JSLogSeverity::error: return QStringLiteral("error");
    case JSLogSeverity::warning: return QStringLiteral("warning");
    case JSLogSeverity::debug: return QStringLiteral("debug");
    }
    return {};
}

} // namespace kinora
