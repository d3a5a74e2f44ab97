#pragma once

#include <QCursor>

class QWidget;

namespace kinora::ui {

// The pointer shapes our views ask for over grabbable and resizable things.
enum class PointerStyle
{
    openHand,     // something that can be grabbed
    closedHand,   // while it is dragged
    columnResize, // an edge or label dragged sideways
};

QCursor cursorFor(PointerStyle style);

// Shows the style while the pointer is over the widget.
void setPointerStyle(QWidget &widget, PointerStyle style);

} // namespace kinora::ui
