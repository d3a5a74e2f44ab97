#pragma once

#include "widgets/inputs/InputCell.h"

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;

namespace kinora::widgets {

class ScrubFieldLabel;

// The label font of a text label (medium weight), of a symbol, and the suffix font.
QFont inputTextLabelFont(const QFont &base, const InputCellMetrics &metrics);
QFont inputSuffixFont(const QFont &base, const InputCellMetrics &metrics);

// How wide the label is: its text, or the symbol's or icon's box; at least 16.
int inputLabelWidth(const ScrubFieldLabel &label, const InputCellMetrics &metrics, const QFont &base);

// Draws the label centred vertically in `rect`, text left-aligned, symbols and icons as
// templates tinted with `color`.
void paintInputLabel(QPainter &painter, const QRect &rect, const ScrubFieldLabel &label,
                     const InputCellMetrics &metrics, const QColor &color, const QFont &base);

} // namespace kinora::widgets
