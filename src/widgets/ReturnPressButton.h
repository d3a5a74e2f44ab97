#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;
class QPainterPath;
class QPalette;

namespace kinora::widgets {

// The keyboard focus ring of a marked (checked) control, whose edge already carries the accent
// ring of its mark: a dashed line in the text colour over a band of the base colour, inside the
// mark, so that it stands apart from the mark and shows over any fill.
struct MarkedFocusRing
{
    QColor band;
    QColor line;
};
MarkedFocusRing markedFocusRing(const QPalette &palette);
// Strokes `ring` (the middle of the band) in that look, the band `bandWidth` wide.
void paintMarkedFocusRing(QPainter &painter, const QPalette &palette, const QPainterPath &ring, double bandWidth);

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
