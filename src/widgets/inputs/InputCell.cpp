/*
 * Works out the size, corners, outline and layers of an input cell and paints them. A widget
 * describes its state to inputCellLayers() and hands the result, with corners from
 * inputCellCorners(), to paintInputCell(), which builds the outline and fills it. These functions
 * keep no state between calls. Disabled cells are dimmed apart from this, by an effect on the
 * whole widget.
 */
#include "widgets/inputs/InputCell.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace kinora::widgets {

InputCellMetrics inputCellMetrics(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
    case ControlSize::small:
        return {.height = 20, .numberFontPixels = 11, .textLabelFontPixels = 9, .symbolLabelFontPixels = 10,
                .iconSide = 11, .suffixFontPixels = 9};
    case ControlSize::large:
    case ControlSize::extraLarge:
        return {.height = 28, .numberFontPixels = 13, .textLabelFontPixels = 11, .symbolLabelFontPixels = 12,
                .iconSide = 13, .suffixFontPixels = 11};
    case ControlSize::regular:
        break;
    }
    // Regular size is the struct's own defaults, such as a height of 24, so changing those changes
    // this size.
    return {};
}

CornerRadii inputCellCorners(std::optional<ScrubFieldPosition> position)
{
    const double r = inputCellRadius;
    // A cell without a place in a row is treated as a row of one. In a row of three, the first
    // rounds its left corners, the middle none and the last its right ones.
    switch (position.value_or(ScrubFieldPosition::only)) {
    case ScrubFieldPosition::only:
        return {r, r, r, r};
    case ScrubFieldPosition::first:
        return {.topLeft = r, .bottomLeft = r, .bottomRight = 0, .topRight = 0};
    case ScrubFieldPosition::middle:
        return {};
    case ScrubFieldPosition::last:
        return {.topLeft = 0, .bottomLeft = 0, .bottomRight = r, .topRight = r};
    }
    return {r, r, r, r};
}

QPainterPath inputCellShape(const QRectF &rect, const CornerRadii &radii)
{
    // A radius may be at most half the shorter side, so two arcs on one side cannot overlap: a
    // cell 36 by 8 turns a radius of 6 into 4. Negative radii become 0.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const auto fit = [limit](double r) { return std::clamp(r, 0.0, limit); };
    const double tl = fit(radii.topLeft);
    const double bl = fit(radii.bottomLeft);
    const double br = fit(radii.bottomRight);
    const double tr = fit(radii.topRight);

    QPainterPath path;
    // The outline runs clockwise from the top edge. Qt counts angles counter-clockwise from three
    // o'clock, hence the sweeps of -90. For 100 by 24 with radius 6, the top right arc lies in a
    // 12 by 12 box at (88, 0) and leads from (94, 0) to (100, 6), where the next line starts. A
    // radius of 0 skips the arc and the lines meet in the corner.
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    if (tr > 0)
        path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

InputCellLayers inputCellLayers(const InputCellState &state)
{
    return {.background = state.standalone,
            .hoverTint = state.hovering && !state.typing && state.enabled,
            .focusRing = state.typing};
}

void applyInputCellOpacity(QWidget *cell)
{
    if (cell->isEnabled()) {
        // The widget owns its effect: clearing or replacing it deletes the previous one.
        cell->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(cell);
    effect->setOpacity(inputCellDisabledOpacity);
    cell->setGraphicsEffect(effect);
}

QColor inputCellFill(const QPalette &palette)
{
    // Derived from the text colour, so the fill stands out on light and dark palettes alike.
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    return fill;
}

void paintInputCell(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                    const InputCellLayers &layers, const QPalette &palette)
{
    // The caller gets its pen, brush and hints back, as it may go on drawing the cell's contents.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = inputCellShape(rect, radii);
    if (layers.background)
        painter.fillPath(shape, inputCellFill(palette));
    // Laid over the background, not in place of it: a hovered standalone cell reaches 1 - 0.95 x
    // 0.95, about 9.8 % of the text colour.
    if (layers.hoverTint)
        painter.fillPath(shape, inputCellFill(palette));
    if (layers.focusRing) {
        // Inset by half the line so the whole ring lies inside the cell.
        const QPainterPath ring = inputCellShape(rect.adjusted(0.5, 0.5, -0.5, -0.5), radii);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette.color(QPalette::Highlight), 1));
        painter.drawPath(ring);
    }
    painter.restore();
}

} // namespace kinora::widgets
