#include "platform/ui/PointerWarp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kinora::ui {

QPoint SystemPointerScreens::pointerPosition() const
{
    return QCursor::pos();
}

std::optional<QRect> SystemPointerScreens::screenGeometryAt(QPoint point) const
{
    if (const QScreen *screen = QGuiApplication::screenAt(point))
        return screen->geometry();
    return std::nullopt;
}

void SystemPointerScreens::setPointerPosition(QPoint position)
{
    QCursor::setPos(position);
}

int warpPointerAtScreenEdge(PointerScreens &screens)
{
    const QPoint pointer = screens.pointerPosition();
    const std::optional<QRect> screen = screens.screenGeometryAt(pointer);
    if (!screen)
        return 0;
    // Edges as a frame has them: the right one lies just past the last column.
    const int minX = screen->x();
    const int maxX = screen->x() + screen->width();
    int targetX = 0;
    if (pointer.x() >= maxX - 4)
        targetX = minX + 5;
    else if (pointer.x() <= minX + 4)
        targetX = maxX - 5;
    else
        return 0;
    screens.setPointerPosition(QPoint(targetX, pointer.y()));
    // Read back: where the move was refused, no jump must be discounted later.
    return screens.pointerPosition().x() - pointer.x();
}

} // namespace kinora::ui
