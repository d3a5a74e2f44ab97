#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <optional>

// What the preview page tells the editor about itself: the element the user picked and the
// entries of the log of failed page calls. Plain values, never saved.
namespace kinora {

// The computed styles of a picked page element.
struct ElementStyles
{
    double opacity = 1.0;
    QString color = QStringLiteral("rgb(255, 255, 255)");
    QString backgroundColor = QStringLiteral("rgba(0, 0, 0, 0)");
    double fontSize = 16.0; // pixels
    QString fontWeight = QStringLiteral("400");

    friend bool operator==(const ElementStyles &, const ElementStyles &) = default;

    // Reads "opacity", "color", "backgroundColor", "fontSize" and "fontWeight" from the page's
    // style dictionary. Only string values count; any other value reads as missing. Numbers
    // are read whole in the C locale ("px" removed from the font size); a missing, unreadable
    // or non-finite number gives 1 for opacity and 16 for the font size. Never fails.
    static ElementStyles fromDictionary(const QJsonObject &styles);
    static ElementStyles fromDictionary(const QVariantMap &styles);
};

// One page element the user picked, as the page described it.
struct InspectedElement
{
    QUuid id; // new for every description read, so two readings never compare equal
    QString tag;
    std::optional<QString> elementID;
    QStringList classes;
    std::optional<QString> textContent;
    QString outerHTMLSnippet;
    std::optional<QString> compositionID;
    QRectF boundingRect; // page pixels of the visible area
    bool isText = false;
    ElementStyles styles;
    std::optional<QString> addedKey; // the scene element's object key ("data-pw-added")

    friend bool operator==(const InspectedElement &, const InspectedElement &) = default;

    // "<div #hero.title.big>": the tag, " #" and the id when present, "." and the classes.
    QString description() const;

    // Reads the page's element description ("tag", "id", "classes", "textContent",
    // "outerHTML", "compositionID", "isText", "pwKey", "rect", "styles") with a new id.
    // Members that are missing or of another type fall back: tag "unknown", no id, no
    // classes, no text, empty markup, no composition, not text, no key, a zero rectangle
    // (also when any of its members is not a number; a missing member counts 0) and the
    // default styles.
    static InspectedElement fromDescription(const QJsonObject &description);
    static InspectedElement fromDescription(const QVariantMap &description);
};

enum class JSLogSeverity { error, warning, debug };

// One failed page call. Entries are the same entry when their ids are.
struct JSLogEntry
{
    QUuid id;
    QDateTime timestamp;
    JSLogSeverity severity = JSLogSeverity::error;
    QString source;       // label of the call or message that failed
    QString jsSnippet;    // the start of the script that ran
    QString errorMessage;

    friend bool operator==(const JSLogEntry &a, const JSLogEntry &b) { return a.id == b.id; }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::JSLogSeverity>
{
    static constexpr std::array values{std::pair{JSLogSeverity::error, std::string_view("error")},
                                       std::pair{JSLogSeverity::warning, std::string_view("warning")},
                                       std::pair{JSLogSeverity::debug, std::string_view("debug")}};
};

namespace kinora {

// "error", "warning" or "debug".
inline QString jsLogSeverityText(JSLogSeverity severity)
{
    return json::rawValue(severity);
}

} // namespace kinora
