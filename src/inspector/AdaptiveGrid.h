#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// The layout of the inspector's preset grids: as many equal columns as fit a minimum column
// width, children row by row in order, every row as tall as its tallest child. Its height
// depends on the width it gets (height for width).
namespace kinora::inspector {

// The grid's arithmetic, apart from any widget. Widths are in doubles so that the columns
// fill the width exactly; only the x positions are rounded to pixels when children are placed.
struct AdaptiveGridMetrics
{
    double minimum = 92; // narrowest column
    double spacing = 8;  // between columns and between rows

    // As many columns as fit `width` (n columns fit when n × minimum + (n − 1) × spacing ≤ width);
    // at least one. One column for a width that is not positive and finite, and for a grid
    // whose minimum and spacing add up to nothing or less.
    int columns(double width) const;
    double columnWidth(double width) const;
    // The width a grid without a proposed width asks for: all children side by side at the
    // minimum width.
    double naturalWidth(qsizetype children) const;
    // Each column's left edge and width in whole pixels: both edges are the exact positions
    // rounded, so the columns end exactly at `width` and no rounding adds up along a row.
    struct ColumnSpan
    {
        int left = 0;
        int width = 0;
        friend bool operator==(const ColumnSpan &, const ColumnSpan &) = default;
    };
    QList<ColumnSpan> columnSpans(double width) const;
    // The height of rows of these heights: their sum and the spacing between them.
    double height(const QList<double> &rowHeights) const;
};

class AdaptiveGrid : public QLayout
{
public:
    explicit AdaptiveGrid(QWidget *parent = nullptr, AdaptiveGridMetrics metrics = {});
    ~AdaptiveGrid() override;

    const AdaptiveGridMetrics &metrics() const { return m_metrics; }

    // The height the children take in `width` (the contents margins left out).
    int contentHeight(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<double> rowHeights(double width) const;

    AdaptiveGridMetrics m_metrics;
    QList<QLayoutItem *> m_items;
};

} // namespace kinora::inspector
