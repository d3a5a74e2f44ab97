#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

// The rounded cell that the inspector's inputs (scrub fields, hex colour fields) draw: its size
// by control size, its corners by its place in a joined row, and its layers.
namespace kinora::widgets {

// The field's place in a row of joined fields; a row of one is `only`.
enum class ScrubFieldPosition { only, first, middle, last };

enum class ControlSize { mini, small, regular, large, extraLarge };

// Heights and font sizes in device-independent pixels.
struct InputCellMetrics
{
    int height = 24;
    int numberFontPixels = 12;
    int textLabelFontPixels = 10;
    int symbolLabelFontPixels = 11;
    int iconSide = 12;
    int suffixFontPixels = 10;
};

InputCellMetrics inputCellMetrics(ControlSize size);

inline constexpr int inputCellInset = 7;    // left and right
inline constexpr int inputCellSpacing = 4;  // between the parts of a cell
inline constexpr int inputCellMinimumWidth = 56;
inline constexpr int inputCellLabelMinimumWidth = 16;
inline constexpr double inputCellRadius = 6;

struct CornerRadii
{
    double topLeft = 0;
    double bottomLeft = 0;
    double bottomRight = 0;
    double topRight = 0;
    friend bool operator==(const CornerRadii &, const CornerRadii &) = default;
};

// All corners rounded without a place; inside a row only the row's outer corners.
CornerRadii inputCellCorners(std::optional<ScrubFieldPosition> position);
QPainterPath inputCellShape(const QRectF &rect, const CornerRadii &radii);

// What a cell shows besides its contents.
struct InputCellLayers
{
    bool background = true; // off inside a joined row: the row draws it
    bool hoverTint = false;
    bool focusRing = false;
};

// What the cell is doing; which layers that shows.
struct InputCellState
{
    bool standalone = true; // not part of a joined row
    bool hovering = false;
    bool typing = false;
    bool enabled = true;
};

// The hover tint only while hovered, enabled and not typing; the ring only while typing.
InputCellLayers inputCellLayers(const InputCellState &state);

// The cell's fills and ring, back to front: the quaternary fill (window text at 5 %), the
// hover tint (window text at 5 %), the 1-pixel ring in the highlight colour.
void paintInputCell(QPainter &painter, const QRectF &rect, const CornerRadii &radii,
                    const InputCellLayers &layers, const QPalette &palette);

// Window text at 5 %: the fill of cells and of a hovered cell.
QColor inputCellFill(const QPalette &palette);

// A disabled cell, contents included, is drawn at 0.4 opacity.
inline constexpr double inputCellDisabledOpacity = 0.4;
void applyInputCellOpacity(QWidget *cell);

} // namespace kinora::widgets
