#include "preview/PageMessages.h"

#include <QJsonArray>

namespace kinora::preview {

PageMessage classifyPageMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return std::monostate{};
    const QJsonObject object = body.toObject();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (type.isString())
        return PageEvent{type.toString(), object};
    const QJsonValue level = object.value(QLatin1String("level"));
    const QJsonValue message = object.value(QLatin1String("message"));
    if (level.isString() && message.isString())
        return ConsoleLine{level.toString(), message.toString()};
    return std::monostate{};
}

QString consoleLineText(const ConsoleLine &line)
{
    QString mark;
    if (line.level == QLatin1String("error"))
        mark = QString::fromUtf8("\u274C");
    else if (line.level == QLatin1String("warn"))
        mark = QString::fromUtf8("\u26A0\uFE0F");
    else
        mark = QString::fromUtf8("\U0001F4CB");
    return QStringLiteral("[WebView ") + mark + QStringLiteral("] ") + line.message;
}

namespace {

std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

QRectF rectFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject rect = value.toObject();
    double parts[4] = {0, 0, 0, 0};
    const char *keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue member = rect.value(QLatin1String(keys[i]));
        if (member.isUndefined())
            continue; // a missing member counts 0
        if (!member.isDouble())
            return {};
        parts[i] = member.toDouble();
    }
    return QRectF(parts[0], parts[1], parts[2], parts[3]);
}

} // namespace

InspectedElement inspectedElementFrom(const QJsonObject &description)
{
    InspectedElement element;
    element.id = QUuid::createUuid();
    element.tag = optionalString(description, "tag").value_or(QStringLiteral("unknown"));
    element.elementID = optionalString(description, "id");
    const QJsonValue classes = description.value(QLatin1String("classes"));
    if (classes.isArray()) {
        for (const QJsonValue &name : classes.toArray()) {
            if (name.isString())
                element.classes << name.toString();
        }
    }
    element.textContent = optionalString(description, "textContent");
    element.outerHTMLSnippet = optionalString(description, "outerHTML").value_or(QString());
    element.compositionID = optionalString(description, "compositionID");
    const QJsonValue isText = description.value(QLatin1String("isText"));
    element.isText = isText.isBool() && isText.toBool();
    element.addedKey = optionalString(description, "pwKey");
    element.boundingRect = rectFrom(description.value(QLatin1String("rect")));
    const QJsonValue styles = description.value(QLatin1String("styles"));
    element.styles = ElementStyles::fromDictionary(styles.isObject() ? styles.toObject() : QJsonObject());
    return element;
}

} // namespace kinora::preview
