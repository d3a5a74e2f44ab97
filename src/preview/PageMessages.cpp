/*
 * Sorts a posted JSON body into an event, a console line or nothing, and spells console lines for
 * a log.
 */
#include "preview/PageMessages.h"


namespace kinora::preview {

PageMessage classifyPageMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return std::monostate{};
    const QJsonObject object = body.toObject();
    // The type is tested first, so a body that also has level and message is still an event. A
    // type that is not a string, such as 3, falls through to the console test.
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
    // The match is exact and case-sensitive, so "Error" or "warning" gets the general mark.
    if (line.level == QLatin1String("error"))
        mark = QString::fromUtf8("\u274C");
    else if (line.level == QLatin1String("warn"))
        mark = QString::fromUtf8("\u26A0\uFE0F");
    else
        mark = QString::fromUtf8("\U0001F4CB");
    return QStringLiteral("[WebView ") + mark + QStringLiteral("] ") + line.message;
}

} // namespace kinora::preview
