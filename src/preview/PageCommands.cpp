/*
 * Builds the script texts that call the page's window functions. Strings pass through jsString()
 * and numbers through jsNumber(), while an element travels as JSON that elementSpecJson() has
 * already made fit for a script.
 */
#include "preview/PageCommands.h"

#include "model/JsonCoding.h"
#include "preview/PageText.h"

#include <QStringList>
#include <QStringDecoder>

namespace kinora::preview {

QString seekProjectScript(double globalTime)
{
    return QStringLiteral("window.__seekProject(") + jsNumber(globalTime) + QLatin1Char(')');
}

QString deselectElementScript()
{
    return QStringLiteral("window.__deselectElement?.()");
}

QString selectBySelectorScript(const QString &selector, const std::optional<QString> &compositionID)
{
    // A missing composition id and an empty one give the same text, "" as the second argument.
    return QStringLiteral("window.__selectBySelector(") + jsString(selector) + QStringLiteral(", ")
           + jsString(compositionID.value_or(QString())) + QLatin1Char(')');
}

std::optional<QString> elementSpecJson(const SceneElement &element)
{
    const QByteArray bytes = json::compactText(json::toJsonObject(element));
    if (bytes.isEmpty())
        return std::nullopt;
    // Decoding is strict here because scriptSafeJson() would quietly replace bad bytes. The error
    // flag is only meaningful after the text has been converted, so it is read after that.
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return scriptSafeJson(text.toUtf8());
}

QString restyleElementScript(const QString &elementJson)
{
    // Built from the log text so that the two cannot drift apart. The JSON is inserted as it
    // stands, so pass the result of elementSpecJson().
    return QStringLiteral("window.") + restyleElementLogText(elementJson);
}

QString restyleElementLogText(const QString &elementJson)
{
    return QStringLiteral("__pwRestyleElement(") + elementJson + QLatin1Char(')');
}

QString previewStyleScript(const QString &elementKey, const LiveStyle &style)
{
    // Only values that are set become entries: left 12 and opacity 0.5 give
    // {left:12.0,opacity:0.5}, and a style with nothing set gives {}.
    QStringList entries;
    const auto number = [&entries](const char *name, const std::optional<double> &value) {
        if (value)
            entries << QLatin1String(name) + QLatin1Char(':') + jsNumber(*value);
    };
    number("left", style.left);
    number("top", style.top);
    number("width", style.width);
    number("fontSize", style.fontSize);
    // The outer optional tells whether to touch the max width, the inner one whether there is a
    // width: unset writes nothing, set but empty writes null, 300 writes 300.0.
    if (style.maxWidth)
        entries << QStringLiteral("maxWidth:") + (*style.maxWidth ? jsNumber(**style.maxWidth) : QStringLiteral("null"));
    if (style.whiteSpace)
        entries << QStringLiteral("whiteSpace:") + jsString(*style.whiteSpace);
    number("opacity", style.opacity);
    return QStringLiteral("window.__pwPreviewStyle(") + jsString(elementKey) + QStringLiteral(", {")
           + entries.join(QLatin1Char(',')) + QStringLiteral("})");
}

} // namespace kinora::preview
