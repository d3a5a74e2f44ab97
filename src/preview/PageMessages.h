#pragma once

#include "model/InspectionTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <variant>

// The shapes of what the page posts on the "plinkwave" channel.
namespace kinora::preview {

// {"level": ..., "message": ...}: one console line of the page.
struct ConsoleLine
{
    QString level;
    QString message;
};

// {"type": ..., ...}: a typed page event; the whole body is kept.
struct PageEvent
{
    QString type;
    QJsonObject body;
};

using PageMessage = std::variant<std::monostate, PageEvent, ConsoleLine>;

// An object with a string "type" is an event; else one with string "level" and
// "message" is a console line; anything else is nothing.
PageMessage classifyPageMessage(const QJsonValue &body);

// "[WebView ❌] text" for errors, "[WebView ⚠️] text" for warnings, "[WebView 📋] text"
// for every other level.
QString consoleLineText(const ConsoleLine &line);

} // namespace kinora::preview
