#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

// Keeps a horizontal drag going at the edge of the screen: the pointer is moved to the opposite
// edge of the screen it is on, so a scrub never runs out of room and never crosses into a
// neighbouring screen. Global coordinates have their origin at the top left, as Qt's are.
namespace kinora::ui {

// What the warp needs of the display. Tests give screens of their own.
class PointerScreens
{
public:
    virtual ~PointerScreens() = default;

    virtual QPoint pointerPosition() const = 0;
    // The geometry of the first screen that holds `point`; none when it is on no screen.
    virtual std::optional<QRect> screenGeometryAt(QPoint point) const = 0;
    virtual void setPointerPosition(QPoint position) = 0;
};

// The running display: QCursor and the application's screens. A display server that does not
// let programs move the pointer (XWayland) ignores the move; the warp then reports none.
class SystemPointerScreens final : public PointerScreens
{
public:
    QPoint pointerPosition() const override;
    std::optional<QRect> screenGeometryAt(QPoint point) const override;
    void setPointerPosition(QPoint position) override;
};

// When the pointer is within 4 pixels of its screen's right edge it goes to 5 pixels inside the
// left edge, and from within 4 of the left edge to 5 inside the right (the right edge is looked
// at first), at the same height. Returns how far the pointer moved horizontally: 0 when it is
// on no screen, away from the edges, or the display did not move it.
int warpPointerAtScreenEdge(PointerScreens &screens);

} // namespace kinora::ui
