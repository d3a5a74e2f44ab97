/*
 * Measures text elements with Qt's font classes to predict the box they take on the preview page.
 * measureTextWidth builds the font at a fixed reference size, takes the widest paragraph, wraps
 * again through wrappedParagraph when the column is narrower, and scales the results back to
 * project pixels. Widths inside wrappedParagraph are in reference pixels, those outside it in
 * project pixels. textPlacementOrder sorts such boxes for stacking.
 */
#include "editing/TextMeasure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

// Fonts are measured at this pixel size and scaled: QFont takes whole pixel sizes only, and
// at this size hinting no longer bends the advances.
constexpr int kReferencePixels = 1000;

// The families the page's text style names after an element's own family.
const QStringList kPageFamilies = {QStringLiteral("Helvetica Neue"), QStringLiteral("sans-serif")};

QFont pageFont(const SceneElement &element, double size)
{
    QFont font;
    QStringList families;
    if (element.fontFamily && !element.fontFamily->isEmpty())
        families << *element.fontFamily;
    families << kPageFamilies;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kReferencePixels);
    // The page applies the weight to every family, its own font included.
    font.setWeight(systemFontWeight(element.fontWeight.value_or(700)));
    font.setItalic(element.italic.value_or(false));
    // The spacing is given for the real size, so it grows with the font: 2 pixels at size 96
    // become about 20.8 at the reference size.
    if (element.letterSpacing && *element.letterSpacing != 0 && size > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *element.letterSpacing * kReferencePixels / size);
    font.setKerning(true);
    return font;
}

// Lines of one paragraph wrapped at `width` (reference pixels): their count and widest line.
std::pair<int, double> wrappedParagraph(const QString &paragraph, const QFont &font, double width)
{
    // An empty paragraph still takes up one line, as a blank line in the text does.
    if (paragraph.isEmpty())
        return {1, 0};
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is asked for its natural width. Wrapping is at
        // words only, so a single long word can come out wider than the column.
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return {std::max(lines, 1), widest};
}

} // namespace

// The limits lie halfway between the hundreds: 449 is still Normal and 450 is Medium. Weights
// below 150 or from 850 up fall into the end buckets.
QFont::Weight systemFontWeight(int w)
{
    if (w < 150)
        return QFont::Thin;
    if (w < 250)
        return QFont::ExtraLight;
    if (w < 350)
        return QFont::Light;
    if (w < 450)
        return QFont::Normal;
    if (w < 550)
        return QFont::Medium;
    if (w < 650)
        return QFont::DemiBold;
    if (w < 750)
        return QFont::Bold;
    if (w < 850)
        return QFont::ExtraBold;
    return QFont::Black;
}

TextBox measureTextWidth(const SceneElement &element)
{
    const double size = element.fontSize.value_or(96);
    const double scale = size / kReferencePixels;
    const QFont font = pageFont(element, size);
    const QFontMetricsF metrics(font);
    const QString text = element.text.value_or(QStringLiteral("Text"));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));

    double width = 0;
    for (const QString &paragraph : paragraphs)
        width = std::max(width, metrics.horizontalAdvance(paragraph) * scale);
    int lines = int(paragraphs.size());

    if (element.textMaxWidth && *element.textMaxWidth > 0 && *element.textMaxWidth < width && scale > 0) {
        int wrappedLines = 0;
        double widest = 0;
        for (const QString &paragraph : paragraphs) {
            // The column goes into reference pixels: 864 at size 96 is 864 / 0.096 = 9000.
            const auto [count, paragraphWidest] = wrappedParagraph(paragraph, font, *element.textMaxWidth / scale);
            wrappedLines += count;
            widest = std::max(widest, paragraphWidest * scale);
        }
        lines = std::max(lines, wrappedLines);
        // The box hugs the widest line and is cut to the column where a long word sticks out.
        width = std::min(*element.textMaxWidth, widest);
    }

    TextBox box;
    box.width = width;
    box.height = size * lines * element.lineHeight.value_or(1.2);
    double anchor = 0.5;
    if (element.textAlign == SceneElement::TextAlign::left)
        anchor = 0;
    else if (element.textAlign == SceneElement::TextAlign::right)
        anchor = 1;
    // x is the anchor, not the left edge. With x 760 and width 400, the left edge is 760 for left,
    // 560 for centred and 360 for right alignment.
    box.left = element.x.value_or(760) - width * anchor;
    box.top = element.y.value_or(480);
    return box;
}

bool textPlacementOrder(const QList<TextBox> &boxes, qsizetype i, qsizetype j)
{
    if (boxes[i].top != boxes[j].top)
        return boxes[i].top < boxes[j].top;
    return i < j;
}

} // namespace kinora::editing
