/*
 * Lays out children in equal columns whose number follows from the width. AdaptiveGridMetrics does
 * the arithmetic, and AdaptiveGrid applies it to its items both when asked for a height and when
 * placing them. Both paths use rowHeights, so the height promised for a width matches the rows
 * placed in it, apart from rounding.
 */
#include "inspector/AdaptiveGrid.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kinora::inspector {
namespace {

// How tall a child is when it is `width` wide.
double adaptiveGridChildHeight(const QLayoutItem *item, int width)
{
    if (item->hasHeightForWidth())
        return item->heightForWidth(width);
    return item->sizeHint().height();
}

} // namespace

int AdaptiveGridMetrics::columns(double width) const
{
    const double unit = minimum + spacing;
    if (!(width > 0) || !std::isfinite(width) || !(unit > 0))
        return 1;
    // n columns need only n - 1 gaps, hence the added spacing. With the defaults, 292 gives 300 /
    // 100 = 3 columns and 291 gives 2.
    const double fitting = std::floor((width + spacing) / unit);
    // The upper limit keeps the conversion to int in range.
    return fitting < 1 ? 1 : int(std::min(fitting, 100000.0));
}

double AdaptiveGridMetrics::columnWidth(double width) const
{
    const double usable = std::isfinite(width) && width > 0 ? width : 0;
    const int n = columns(usable);
    // A single column may be narrower than the minimum: a width of 50 gives one column of 50.
    return std::max(0.0, (usable - spacing * (n - 1)) / n);
}

double AdaptiveGridMetrics::naturalWidth(qsizetype children) const
{
    return double(children) * minimum + double(std::max<qsizetype>(children - 1, 0)) * spacing;
}

QList<AdaptiveGridMetrics::ColumnSpan> AdaptiveGridMetrics::columnSpans(double width) const
{
    const int n = columns(width);
    const double cw = columnWidth(width);
    QList<ColumnSpan> spans;
    spans.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double left = i * (cw + spacing);
        const int roundedLeft = int(std::lround(left));
        // The width is the difference of two rounded edges. For 300 with the defaults the columns
        // are 94.67 wide, the lefts 0, 103 and 205, and the widths 95, 94 and 95, ending at 300.
        spans.append({roundedLeft, int(std::lround(left + cw)) - roundedLeft});
    }
    return spans;
}

double AdaptiveGridMetrics::height(const QList<double> &rowHeights) const
{
    if (rowHeights.isEmpty())
        return 0;
    double sum = spacing * double(rowHeights.size() - 1);
    for (double h : rowHeights)
        sum += h;
    return sum;
}

AdaptiveGrid::AdaptiveGrid(QWidget *parent, AdaptiveGridMetrics metrics) : QLayout(parent), m_metrics(metrics)
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGrid::~AdaptiveGrid()
{
    // The layout owns its items until takeAt hands one to the caller.
    qDeleteAll(m_items);
}

void AdaptiveGrid::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int AdaptiveGrid::count() const
{
    return int(m_items.size());
}

QLayoutItem *AdaptiveGrid::itemAt(int index) const
{
    // Gives null for an index out of range, which is how Qt's walks over a layout find the end.
    return m_items.value(index);
}

QLayoutItem *AdaptiveGrid::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations AdaptiveGrid::expandingDirections() const
{
    return Qt::Horizontal;
}

QList<double> AdaptiveGrid::rowHeights(double width) const
{
    const int n = m_metrics.columns(width);
    const QList<AdaptiveGridMetrics::ColumnSpan> spans = m_metrics.columnSpans(width);
    QList<double> heights;
    for (qsizetype first = 0; first < m_items.size(); first += n) {
        double tallest = 0;
        // The last row may be short. The span index stays below n, since columns and spans come
        // from the same width.
        for (qsizetype i = first; i < std::min<qsizetype>(first + n, m_items.size()); ++i) {
            tallest = std::max(tallest, adaptiveGridChildHeight(m_items.at(i), spans.at(i - first).width));
        }
        heights.append(tallest);
    }
    return heights;
}

int AdaptiveGrid::contentHeight(int width) const
{
    // Rounded up so that a fractional row height is not cut off.
    return int(std::ceil(m_metrics.height(rowHeights(width))));
}

int AdaptiveGrid::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return contentHeight(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

QSize AdaptiveGrid::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // At this width the children fit in one row: three need 3 x 92 + 2 x 8 = 292.
    const int width = int(std::ceil(m_metrics.naturalWidth(m_items.size())));
    return QSize(width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right()));
}

QSize AdaptiveGrid::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // Asks for no room beyond the margins, so the grid can be squeezed until it has a single
    // narrow column.
    return QSize(margins.left() + margins.right(), 0);
}

void AdaptiveGrid::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const double width = area.width();
    const int n = m_metrics.columns(width);
    const QList<AdaptiveGridMetrics::ColumnSpan> spans = m_metrics.columnSpans(width);
    const QList<double> heights = rowHeights(width);
    double y = area.y();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const qsizetype row = i / n;
        const qsizetype column = i % n;
        // Moves down at the start of each row but the first. y stays unrounded, so rounding does
        // not add up from row to row.
        if (column == 0 && row > 0)
            y += heights.at(row - 1) + m_metrics.spacing;
        const AdaptiveGridMetrics::ColumnSpan span = spans.at(column);
        m_items.at(i)->setGeometry(
            QRect(area.x() + span.left, int(std::lround(y)), span.width, int(std::lround(heights.at(row)))));
    }
}

} // namespace kinora::inspector
