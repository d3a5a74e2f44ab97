#pragma once

#include <QAbstractButton>

class QPainter;

namespace kinora::widgets {

// A button that paints itself and that Return and Enter press as Space does: the window keeps
// Space for playback. Its paintEvent draws the keyboard focus ring with paintFocusRing.
class ReturnPressButton : public QAbstractButton
{
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;

    // While the button has keyboard focus: a ring in the highlight colour, `width` wide, just
    // inside `area`, its corners rounded by `radius`.
    void paintFocusRing(QPainter &painter, const QRectF &area, double radius, double width,
                        Qt::PenStyle style) const;
};

} // namespace kinora::widgets
