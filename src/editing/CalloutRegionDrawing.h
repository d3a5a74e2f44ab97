#pragma once

#include "editing/CalloutRegionPicker.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

// The rules of the callout region sheet: the window being drawn over the still, moved by a
// drag inside it and resized by eight handles, always inside the media and never smaller
// than 5 % of it. Coordinates are fractions of the still unless a name says points.
namespace kinora::editing {

enum class RegionHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
inline constexpr std::array kRegionHandles{RegionHandle::topLeft, RegionHandle::top,        RegionHandle::topRight,
                                           RegionHandle::left,    RegionHandle::right,      RegionHandle::bottomLeft,
                                           RegionHandle::bottom,  RegionHandle::bottomRight};

class CalloutRegionDrawing
{
public:
    static constexpr double handleSize = 11;     // points
    static constexpr double handleHitRadius = 10.5; // points: 5 larger all round

    explicit CalloutRegionDrawing(const CalloutRegionPickerContext &context);

    const QRectF &rect() const { return m_rect; }
    bool bodyDragActive() const { return m_bodyDragActive; }
    bool dragging() const { return m_dragBase.has_value(); }

    // The still's size on screen: 400 high up to 640 wide.
    QSizeF canvasSize() const { return m_canvas; }
    // The media in the still, cut to the still: where the window may go.
    QRectF bounds() const { return m_bounds; }
    // 5 % of the media's size in the still, at least 0.01.
    QSizeF minimumSize() const { return m_minimum; }
    QRectF windowInPoints() const;
    QPointF handleCentre(RegionHandle handle) const; // points

    // The handle whose hit circle holds a point of the canvas, if any.
    std::optional<RegionHandle> handleAt(QPointF points) const;

    // A drag of the window that started at `startPoints` has moved by `translationPoints`;
    // a drag that starts outside the window moves nothing.
    void moveWindow(QPointF startPoints, QPointF translationPoints);
    // A drag of `handle` has moved by `translationPoints`.
    void resize(RegionHandle handle, QPointF translationPoints);
    void endDrag();

    // The default region of a new callout.
    void resetToCenter();
    // The window on a media region, as the callout stores it; nothing during a drag.
    void showRegion(const CalloutRegionPickerContext::Region &region);

private:
    QPointF fractions(QPointF points) const;

    CalloutRegionPickerContext m_context;
    QSizeF m_canvas;
    QRectF m_bounds;
    QSizeF m_minimum;
    QRectF m_rect;
    std::optional<QRectF> m_dragBase;
    bool m_bodyDragActive = false;
};

} // namespace kinora::editing
