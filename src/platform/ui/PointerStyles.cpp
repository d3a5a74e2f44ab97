/*
 * Maps each pointer style to a Qt cursor shape and sets it on a widget; a value outside the enum
 * falls back to the arrow.
 */
#include "platform/ui/PointerStyles.h"

#include <QWidget>

namespace kinora::ui {

QCursor cursorFor(PointerStyle style)
{
    switch (style) {
    case PointerStyle::openHand: return QCursor(Qt::OpenHandCursor);
    case PointerStyle::closedHand: return QCursor(Qt::ClosedHandCursor);
    case PointerStyle::columnResize: return QCursor(Qt::SplitHCursor);
    }
    return QCursor(Qt::ArrowCursor);
}

void setPointerStyle(QWidget &widget, PointerStyle style)
{
    widget.setCursor(cursorFor(style));
}

} // namespace kinora::ui
