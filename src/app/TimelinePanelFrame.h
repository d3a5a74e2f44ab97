#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kinora::app {

// The outline of the timeline panel: a rounded rectangle whose bottom edge can carry an
// arrow pointing down at the selected scene tile below it. Corners are quadratic curves.
struct TimelinePanelShape
{
    static constexpr double kArrowHeight = 10;

    double arrowX = 0; // the arrow tip's x in the shape's own coordinates
    bool showsArrow = false;
    double arrowHalfWidth = 10;
    double cornerRadius = 10;

    // Where the arrow's tip lands: kept on the straight part of the bottom edge (when the
    // rectangle is too narrow for both bounds, the right one wins).
    double arrowTipX(const QRectF &rect) const;
    QPainterPath path(const QRectF &rect) const;
};

// The timeline's frame in the document window: the panel shape filled with the bench colour
// and stroked with the edge colour, its content kept inside the shape, the arrow gliding
// (0.25 s, ease in and out) to a newly selected scene tile.
class TimelinePanelFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPanelPadding = 10; // the panel's horizontal inset in the window

    TimelinePanelFrame(QWidget *content, QWidget *parent = nullptr);

    // The selected tile's centre in the strip's coordinates, or none: hides the arrow.
    void setSelectedSceneMidX(std::optional<double> midX);
    const TimelinePanelShape &shape() const { return m_shape; }
    // The x the arrow glides to.
    double targetArrowX() const { return m_targetX; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clipContent();

    QWidget *m_content;
    TimelinePanelShape m_shape;
    double m_targetX = 0;
    QVariantAnimation *m_animation;
};

} // namespace kinora::app
