#pragma once

#include "widgets/palette/TrackTint.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// How the zoom and callout lanes draw their chips, the ghost of the segment a click would add
// and the caption of an empty lane. Painting only: what is shown comes in as values.
namespace kinora::timeline {

// One segment chip as drawn now.
struct SegmentChipLook
{
    QRectF rect;
    double selection = 0; // 0 unselected, 1 selected, in between while it eases
    bool showsHandles = false;
    QString symbol;               // "plus.magnifyingglass", "rectangle.dashed", …
    QString title;                // "Zoom", "Callout"
    std::optional<QString> level; // "1.2×"
    std::optional<QString> badge; // "Cursor", "Manual"
};

// Where the chip's contents stand: a row inset 10 px from each end of symbol, title, level
// and badge; the title gives way first when the chip is short. Empty rectangles for what is
// not shown. The badge's rectangle is also where it takes clicks.
struct SegmentChipLayout
{
    QRectF symbol;
    QRectF title;
    QRectF level;
    QRectF badge;
};
SegmentChipLayout segmentChipLayout(const SegmentChipLook &look, const QFont &base);

void paintSegmentChip(QPainter &painter, const SegmentChipLook &look, const widgets::TrackTint &tint, const QPalette &palette,
                      const QFont &base);

// The translucent segment a click would add, with "+ title" centred on it.
void paintSegmentGhost(QPainter &painter, const QRectF &rect, const QString &title, const widgets::TrackTint &tint,
                       const QPalette &palette, const QFont &base);

} // namespace kinora::timeline
