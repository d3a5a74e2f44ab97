#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>

namespace kinora::capture {

// The rectangle dragged out on one screen's overlay, in the overlay's coordinates (origin
// top left, y downward): drawn from a corner, moved by its inside, resized by eight handles,
// dropped when it ends up under 10 points on a side. The overlay widget only forwards the
// mouse to it and draws what it says.
class AreaSelection
{
public:
    // In hit-testing and drawing order.
    enum class Handle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
    static constexpr Handle kHandles[] = {Handle::topLeft,     Handle::top,    Handle::topRight,
                                          Handle::right,       Handle::bottomRight, Handle::bottom,
                                          Handle::bottomLeft,  Handle::left};
    static constexpr double kMinSide = 10;
    static constexpr double kHandleReach = 8;
    static constexpr double kHandleSize = 8;

    explicit AreaSelection(QSizeF bounds) : m_bounds(bounds) {}

    QSizeF bounds() const { return m_bounds; }
    const std::optional<QRectF> &selection() const { return m_selection; }
    bool isCreating() const { return std::holds_alternative<Creating>(m_drag); }
    bool isDragging() const { return !std::holds_alternative<Idle>(m_drag); }

    // The mouse went down at `p`: grabs a handle or the inside of the selection, else starts
    // a new rectangle there. Answers true when a new rectangle was started.
    bool press(QPointF p);
    void drag(QPointF p);
    void release();
    // Drops the selection and any gesture (another screen started one).
    void clear();

    // The selection when it may be recorded (at least 10 × 10 points).
    std::optional<QRectF> confirmable() const;

    static QPointF handlePoint(Handle handle, const QRectF &rect);
    static std::optional<Handle> handleAt(QPointF p, const QRectF &rect);
    // `anchor` with the edges that `handle` carries moved to `to`; turned over, never negative.
    static QRectF resized(Handle handle, const QRectF &anchor, QPointF to);

    // "<w> × <h> px" of the selection in pixels, each truncated.
    static QString sizeLabel(const QRectF &selection, double pixelScale);
    // Where the size label goes: above the selection, or inside its top when above would
    // leave the overlay.
    static QPointF labelPosition(const QRectF &selection, QSizeF label, QSizeF bounds);
    // Where the record button goes: below the selection, or inside its bottom when below
    // would leave the overlay.
    static QPointF recordButtonPosition(const QRectF &selection, QSizeF button, QSizeF bounds);

private:
    struct Idle {};
    struct Creating { QPointF anchor; };
    struct Moving { QPointF offset; };
    struct Resizing { Handle handle; QRectF anchor; };

    QPointF clamped(QPointF p) const;

    QSizeF m_bounds;
    std::optional<QRectF> m_selection;
    std::variant<Idle, Creating, Moving, Resizing> m_drag;
};

} // namespace kinora::capture
