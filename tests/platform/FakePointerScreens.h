#pragma once

#include "platform/ui/PointerWarp.h"

#include <QList>

// Screens and a pointer of the test's own: the pointer goes where it is told, screens are
// looked up in order like the display's, and the moves the warp makes are recorded.
namespace kinora::testing {

class FakePointerScreens final : public ui::PointerScreens
{
public:
    explicit FakePointerScreens(QList<QRect> screens, QPoint pointer = {})
        : screens(std::move(screens)), pointer(pointer)
    {
    }

    QPoint pointerPosition() const override { return pointer; }

    std::optional<QRect> screenGeometryAt(QPoint point) const override
    {
        for (const QRect &screen : screens) {
            if (screen.contains(point))
                return screen;
        }
        return std::nullopt;
    }

    void setPointerPosition(QPoint position) override
    {
        moves.append(position);
        if (!ignoresMoves)
            pointer = position;
    }

    QList<QRect> screens;
    QPoint pointer;
    QList<QPoint> moves;
    // As XWayland does: programs cannot move the pointer.
    bool ignoresMoves = false;
};

} // namespace kinora::testing
