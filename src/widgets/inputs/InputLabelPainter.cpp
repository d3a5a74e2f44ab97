/*
 * Measures and paints the leading label of an input cell, which is text, a symbol or an icon. The
 * fonts come from one helper that resizes the caller's base font to the cell metrics. Width and
 * painting share the same font and glyph helpers, so the space a field reserves matches what is
 * later drawn in it.
 */
#include "widgets/inputs/InputLabelPainter.h"

#include "platform/ui/Symbols.h"
#include "widgets/inputs/ScrubField.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kinora::widgets {

namespace {

QFont inputLabelFontOfSize(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The side of the square a symbol or icon label is drawn in.
int inputLabelGlyphSide(const ScrubFieldLabel &label, const InputCellMetrics &metrics)
{
    return label.kind() == ScrubFieldLabel::Kind::icon ? metrics.iconSide : metrics.symbolLabelFontPixels + 2;
}

} // namespace

QFont inputTextLabelFont(const QFont &base, const InputCellMetrics &metrics)
{
    return inputLabelFontOfSize(base, metrics.textLabelFontPixels, QFont::Medium);
}

QFont inputSuffixFont(const QFont &base, const InputCellMetrics &metrics)
{
    return inputLabelFontOfSize(base, metrics.suffixFontPixels, QFont::Normal);
}

int inputLabelWidth(const ScrubFieldLabel &label, const InputCellMetrics &metrics, const QFont &base)
{
    int width = 0;
    if (label.kind() == ScrubFieldLabel::Kind::text)
        width = QFontMetrics(inputTextLabelFont(base, metrics)).horizontalAdvance(label.name()) + 1;
    else
        width = inputLabelGlyphSide(label, metrics);
    // The minimum applies to every kind, so a short text or a small glyph still leaves a label
    // wide enough to grab.
    return std::max(width, inputCellLabelMinimumWidth);
}

void paintInputLabel(QPainter &painter, const QRect &rect, const ScrubFieldLabel &label,
                     const InputCellMetrics &metrics, const QColor &color, const QFont &base)
{
    if (label.kind() == ScrubFieldLabel::Kind::text) {
        painter.setFont(inputTextLabelFont(base, metrics));
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, label.name());
        return;
    }
    const int side = inputLabelGlyphSide(label, metrics);
    // Centres the glyph in both directions: a side of 14 in a rect 20 wide starts 3 pixels in.
    const QRect box(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2, side, side);
    if (label.kind() == ScrubFieldLabel::Kind::symbol) {
        ui::paintSymbol(painter, box, label.name(), color, ui::SymbolWeight::medium);
        return;
    }
    // The pixmap is asked for at the painter's own device pixel ratio, so the icon stays sharp on
    // a high-density screen.
    const QImage shape = label.iconImage().pixmap(box.size(), painter.device()->devicePixelRatioF()).toImage();
    // An icon with no image for this size gives a null image, and nothing is drawn.
    if (!shape.isNull())
        painter.drawImage(box, ui::tintedTemplate(shape, color));
}

} // namespace kinora::widgets
