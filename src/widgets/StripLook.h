#pragma once

#include "platform/ui/Motion.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <optional>

class QWidget;

namespace kinora::widgets {

// The colours and fonts the strip draws with, for the palette of the widget drawing: the
// text styles are the window text at falling opacity, and the playhead and the selection
// outline follow the light or dark appearance.
struct StripLook
{
    bool dark = false;
    QColor primary;    // window text
    QColor secondary;  // at 50 %
    QColor tertiary;   // at 26 %
    QColor quaternary; // at 10 %

    static StripLook of(const QPalette &palette);

    // The playhead's head; the stem is the same at 70 %.
    QColor playheadColor() const;
    QColor playheadShadow() const;
    // The selected tile's outer and inner lines.
    QColor selectionOuter() const;
    QColor selectionInner() const;
    // The accent of drop targets: the reorder marker, the drop border and badge.
    QColor brand() const;
};

// The readout's font: the caption size (10 px) with digits of one width.
QFont readoutFont();
// The tiles' hover label: 9 px, medium weight.
QFont tileLabelFont();

// The user's wish for less motion now; animations ask as they start.
ui::MotionPreference stripMotionPreference();

} // namespace kinora::widgets
