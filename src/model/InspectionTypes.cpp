/*
 * Turns the page's loosely typed description of a picked element into plain values. Both
 * QVariantMap overloads convert to JSON and share one path, in which each member is read on its
 * own, so a bad member falls back without spoiling the others.
 */
#include "model/InspectionTypes.h"

#include "model/TextForms.h"

#include <QJsonArray>

#include <cmath>

namespace kinora {
namespace {

double readNumber(const QString &text, double fallback)
{
    // Text can parse to an infinity or NaN, so a successful parse alone is not enough.
    const std::optional<double> value = text::parseDouble(text);
    return value && std::isfinite(*value) ? *value : fallback;
}

QString stringMember(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    return value.isString() ? value.toString() : fallback;
}

std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// All or nothing: ["a", 1] gives an empty list, not ["a"].
QStringList stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    QStringList strings;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return {}; // not an array of strings at all
        strings << item.toString();
    }
    return strings;
}

// Missing members count as 0, so {"x": 10, "width": 50} gives (10, 0, 50, 0). A member that is
// present but not a number, null included, discards the whole rectangle.
QRectF rectFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject rect = value.toObject();
    const char *keys[4] = {"x", "y", "width", "height"};
    double parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue member = rect.value(QLatin1StringView(keys[i]));
        if (member.isUndefined())
            continue;
        if (!member.isDouble())
            return {};
        parts[i] = member.toDouble();
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

} // namespace

ElementStyles ElementStyles::fromDictionary(const QJsonObject &styles)
{
    // The member initialisers double as the fallbacks for the text fields below, so changing a
    // default in the struct changes what a missing style reads as. The two numbers name their
    // fallbacks here instead.
    ElementStyles result;
    result.opacity = readNumber(stringMember(styles, "opacity", QStringLiteral("1")), 1.0);
    result.color = stringMember(styles, "color", result.color);
    result.backgroundColor = stringMember(styles, "backgroundColor", result.backgroundColor);
    QString size = stringMember(styles, "fontSize", QStringLiteral("16px"));
    // The unit has to go before parsing, because the number must span the whole text: "24px"
    // becomes "24" and reads as 24, while "2em" stays unreadable and gives 16.
    size.remove(QStringLiteral("px"));
    result.fontSize = readNumber(size, 16.0);
    result.fontWeight = stringMember(styles, "fontWeight", result.fontWeight);
    return result;
}

ElementStyles ElementStyles::fromDictionary(const QVariantMap &styles)
{
    return fromDictionary(QJsonObject::fromVariantMap(styles));
}

QString InspectedElement::description() const
{
    QString text = QLatin1Char('<') + tag;
    // Without an id the classes follow the tag directly, as in "<div.title>".
    if (elementID)
        text += QStringLiteral(" #") + *elementID;
    if (!classes.isEmpty())
        text += QLatin1Char('.') + classes.join(QLatin1Char('.'));
    return text + QLatin1Char('>');
}

InspectedElement InspectedElement::fromDescription(const QJsonObject &description)
{
    InspectedElement element;
    // The id comes from here, not from the page; the page's own "id" member goes to elementID.
    element.id = QUuid::createUuid();
    element.tag = optionalString(description, "tag").value_or(QStringLiteral("unknown"));
    element.elementID = optionalString(description, "id");
    element.classes = stringList(description.value(QLatin1StringView("classes")));
    element.textContent = optionalString(description, "textContent");
    element.outerHTMLSnippet = optionalString(description, "outerHTML").value_or(QString());
    element.compositionID = optionalString(description, "compositionID");
    const QJsonValue isText = description.value(QLatin1StringView("isText"));
    // Only a JSON true counts; 1 or "true" reads as false.
    element.isText = isText.isBool() && isText.toBool();
    element.addedKey = optionalString(description, "pwKey");
    element.boundingRect = rectFrom(description.value(QLatin1StringView("rect")));
    const QJsonValue styles = description.value(QLatin1StringView("styles"));
    // An empty object makes every style take its default.
    element.styles = ElementStyles::fromDictionary(styles.isObject() ? styles.toObject() : QJsonObject());
    return element;
}

InspectedElement InspectedElement::fromDescription(const QVariantMap &description)
{
    return fromDescription(QJsonObject::fromVariantMap(description));
}

} // namespace kinora
