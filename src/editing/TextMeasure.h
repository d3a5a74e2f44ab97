#pragma once

#include "model/SceneElement.h"

#include <QFont>
#include <QList>

// Text boxes of text elements as the preview page lays them out, in project pixels.
// Needs a running QGuiApplication (fonts).
namespace kinora::editing {

// The font weight for a CSS-style weight (100 ... 900 buckets).
QFont::Weight systemFontWeight(int cssWeight);

struct TextBox
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The box a text element takes: measured with the font the page uses for it (its own
// family first, then the page's sans-serif stack, at its weight and size, italic and letter
// spacing), wrapped at `textMaxWidth` when that is narrower than the text; the height is
// size x lines x line height; the left edge follows the alignment anchor.
TextBox measureTextWidth(const SceneElement &element);

// Whether box i is stacked before box j: the higher top first, equal tops in list order.
bool textPlacementOrder(const QList<TextBox> &boxes, qsizetype i, qsizetype j);

} // namespace kinora::editing
