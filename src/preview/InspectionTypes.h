#pragma once

// What the preview page tells the editor about itself: the element the user picked and
// the log of failed page calls. Plain values, never saved.
//
// These are the model's inspection types; they live here until the model carries them,
// and keep the model's namespace so they can move without touching their users.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kinora {

struct ElementStyles
{
    double opacity = 1.0;
    QString color = QStringLiteral("rgb(255, 255, 255)");
    QString backgroundColor = QStringLiteral("rgba(0, 0, 0, 0)");
    double fontSize = 16.0;
    QString fontWeight = QStringLiteral("400");

    // Reads "opacity", "color", "backgroundColor", "fontSize" and "fontWeight"; a member
    // that is missing or not a string takes its default, and a number that does not read
    // falls back too.
    static ElementStyles fromDictionary(const QJsonObject &styles);

    friend bool operator==(const ElementStyles &, const ElementStyles &) = default;
};

struct InspectedElement
{
    QUuid id;
    QString tag;
    std::optional<QString> elementID;
    QStringList classes;
    std::optional<QString> textContent;
    QString outerHTMLSnippet;
    std::optional<QString> compositionID;
    QRectF boundingRect;
    bool isText = false;
    ElementStyles styles;
    std::optional<QString> addedKey;

    // "<div #hero.title.big>": the tag, " #" and the id when present, "." and the classes.
    QString description() const;

    friend bool operator==(const InspectedElement &, const InspectedElement &) = default;
};

enum class JSLogSeverity { error, warning, debug };
QString jsLogSeverityText(JSLogSeverity severity); // "error", "warning", "debug"

struct JSLogEntry
{
    QUuid id;
    QDateTime timestamp;
    JSLogSeverity severity = JSLogSeverity::error;
    QString source;
    QString jsSnippet;
    QString errorMessage;

    // Entries are the same entry when their ids are.
    friend bool operator==(const JSLogEntry &a, const JSLogEntry &b) { return a.id == b.id; }
};

} // namespace kinora
