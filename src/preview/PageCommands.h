#pragma once

#include "model/SceneElement.h"

#include <QString>

#include <optional>

// The texts of the engine's page commands. Every value put into them goes through the
// page-text escaper or number formatter, so no selector, id or text can change what a
// command does.
namespace kinora::preview {

// "window.__seekProject(2.5)": the time as the shortest text that reads back the same.
QString seekProjectScript(double globalTime);

// "window.__deselectElement?.()": a page without the function is a no-op.
QString deselectElementScript();

// window.__selectBySelector("<selector>", "<composition id>"), both as complete string
// literals; no composition id searches the whole page ("").
QString selectBySelectorScript(const QString &selector, const std::optional<QString> &compositionID);

// The element's JSON for the page ("</" written "<\/"), or nothing when it cannot be
// encoded.
std::optional<QString> elementSpecJson(const SceneElement &element);

// "window.__pwRestyleElement(<json>)", awaited by the caller; and the text the page-call
// log keeps for it, "__pwRestyleElement(<json>)".
QString restyleElementScript(const QString &elementJson);
QString restyleElementLogText(const QString &elementJson);

// A live style for one added element, as the inspector's dragged fields and the layout
// drag preview it. Absent values are left as they are; `maxWidth` present with no value
// removes the element's max width.
struct LiveStyle
{
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> width;
    std::optional<double> fontSize;
    std::optional<std::optional<double>> maxWidth;
    std::optional<QString> whiteSpace;
    std::optional<double> opacity;

    friend bool operator==(const LiveStyle &, const LiveStyle &) = default;
};

// window.__pwPreviewStyle("<key>", {left:12.0,maxWidth:null,...}): one live-style
// script for the coalescing channel.
QString previewStyleScript(const QString &elementKey, const LiveStyle &style);

} // namespace kinora::preview
