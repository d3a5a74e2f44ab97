/*
 * Lays out and draws the chips of the zoom and callout lanes and the ghost of a new segment.
 * segmentChipLayout alone decides where symbol, title, level and badge go; paintSegmentChip draws
 * into those rectangles, and the lane row asks the same function where a badge takes clicks. Body,
 * edges and ghost body come from the shared lane painter, so these chips match the clip chips.
 */
#include "timeline/panel/SegmentChipPainter.h"

#include "platform/ui/Symbols.h"
#include "timeline/panel/LanePainter.h"
#include "widgets/NamedColors.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QPainter>

#include <algorithm>

namespace kinora::timeline {

namespace {
// Keeps the contents 2 px clear of the handles, which are drawn over the chip's ends.
constexpr double kSegmentInset = kChipHandleWidth + 2;
constexpr double kSegmentSpacing = 4;
constexpr double kSegmentSymbolSize = 9;
constexpr double kSegmentGhostSymbolSize = 10;
// A title narrower than this is left out rather than drawn as a dot.
constexpr double kSegmentShortestTitle = 12;

// The three font helpers serve both measuring and drawing. Text drawn in any other font would no
// longer fit the widths that the layout worked out.
QFont segmentTitleFont(const QFont &base)
{
    return widgets::fontOfPixelSize(base, 11, QFont::Medium);
}
QFont segmentLevelFont(const QFont &base)
{
    return widgets::fontOfPixelSize(base, 9, QFont::DemiBold);
}
QFont segmentBadgeFont(const QFont &base)
{
    return widgets::fontOfPixelSize(base, 8, QFont::DemiBold);
}
} // namespace

// Places the row from left to right after setting aside the fixed widths. For a chip from 0 to 100
// with an inset of 10, the symbol takes 10 to 19 and the title starts at 23. A level 20 wide sets
// aside 24, so the title may have up to 90 - 23 - 24 = 43; if it needs only 30, it ends at 53 and
// the level stands at 57 to 77.
SegmentChipLayout segmentChipLayout(const SegmentChipLook &look, const QFont &base)
{
    SegmentChipLayout layout;
    const QRectF &rect = look.rect;
    const double midY = rect.center().y();
    const double left = rect.left() + kSegmentInset;
    const double right = rect.right() - kSegmentInset;
    layout.symbol = QRectF(left, midY - kSegmentSymbolSize / 2, kSegmentSymbolSize, kSegmentSymbolSize);
    double x = layout.symbol.right() + kSegmentSpacing;

    // The level and the badge keep their width; the title takes what is left.
    double levelWidth = 0;
    QSizeF badgeSize;
    double trailing = 0;
    if (look.level) {
        levelWidth = QFontMetricsF(segmentLevelFont(base)).horizontalAdvance(*look.level);
        trailing += levelWidth + kSegmentSpacing;
    }
    if (look.badge) {
        const QFontMetricsF metrics(segmentBadgeFont(base));
        badgeSize = QSizeF(metrics.horizontalAdvance(*look.badge) + 8, metrics.height() + 3);
        trailing += badgeSize.width() + kSegmentSpacing;
    }
    const QFontMetricsF titleMetrics(segmentTitleFont(base));
    // On a short chip this can turn negative. The test below then drops the title, x stays where
    // it is, and level and badge move up to the symbol.
    const double titleWidth = std::min(titleMetrics.horizontalAdvance(look.title), right - x - trailing);
    if (titleWidth >= kSegmentShortestTitle) {
        layout.title = QRectF(x, rect.top(), titleWidth, rect.height());
        x += titleWidth + kSegmentSpacing;
    }
    if (look.level) {
        layout.level = QRectF(x, rect.top(), levelWidth, rect.height());
        x += levelWidth + kSegmentSpacing;
    }
    if (look.badge)
        layout.badge = QRectF(QPointF(x, midY - badgeSize.height() / 2), badgeSize);
    return layout;
}

void paintSegmentChip(QPainter &painter, const SegmentChipLook &look, const widgets::TrackTint &tint, const QPalette &palette,
                      const QFont &base)
{
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette);
    const bool dark = scheme == widgets::ColorScheme::dark;
    const widgets::ClipColors colors(tint, scheme);
    const QRectF rect = pixelAlignedChip(look.rect);
    SegmentChipLook aligned = look;
    // The layout is taken from the pixel-aligned rectangle, so that the contents sit on the body
    // as drawn and do not shift against it by part of a pixel.
    aligned.rect = rect;
    const SegmentChipLayout layout = segmentChipLayout(aligned, base);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintChipFill(painter, rect, look.selection, colors);
    paintChipEdges(painter, rect, look.selection, look.showsHandles, colors);

    // Level and badge are not shortened by the layout and can reach past the end of a short chip;
    // the clip cuts them there. It is set after the edges, which need no clip.
    painter.setClipRect(rect);
    const QColor label = chipStateColor(colors, &widgets::ClipColors::waveColor, look.selection);
    const QColor muted = widgets::withOpacity(label, dark ? 0.55 : 0.75);
    ui::paintSymbol(painter, layout.symbol, look.symbol, muted);
    if (!layout.title.isEmpty()) {
        const QFont font = segmentTitleFont(base);
        painter.setFont(font);
        painter.setPen(label);
        // Shortens the text only when the layout gave the title less than its full width.
        painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(look.title, Qt::ElideRight, layout.title.width()));
    }
    if (look.level) {
        painter.setFont(segmentLevelFont(base));
        painter.setPen(muted);
        painter.drawText(layout.level, Qt::AlignLeft | Qt::AlignVCenter, *look.level);
    }
    if (look.badge) {
        // The inset keeps the 1 px outline within the badge's rectangle, the one that is also used
        // for clicks.
        const QRectF capsule = layout.badge.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(widgets::withOpacity(tint.hue.resolved(scheme), 0.35), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(segmentBadgeFont(base));
        painter.setPen(widgets::withOpacity(label, dark ? 0.75 : 0.95));
        painter.drawText(layout.badge, Qt::AlignCenter, *look.badge);
    }
    painter.restore();
}

void paintSegmentGhost(QPainter &painter, const QRectF &rect, const QString &title, const widgets::TrackTint &tint,
                       const QPalette &palette, const QFont &base)
{
    const widgets::ClipColors colors(tint, widgets::colorSchemeOf(palette));
    painter.save();
    // Called inside the save, because it changes pen, brush and antialiasing.
    paintGhostBody(painter, rect, tint, palette);

    const QFont font = segmentTitleFont(base);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(title);
    const double rowWidth = kSegmentGhostSymbolSize + kSegmentSpacing + textWidth;
    // Symbol, gap and title are centred as one row: in a ghost from 0 to 100, a title 26 wide
    // makes a row of 10 + 4 + 26 = 40, which starts at 30. A row wider than the ghost starts left
    // of it and is clipped evenly at both ends.
    const double x = rect.center().x() - rowWidth / 2;
    const double midY = rect.center().y();
    painter.setClipRect(rect);
    ui::paintSymbol(painter,
                    QRectF(x, midY - kSegmentGhostSymbolSize / 2, kSegmentGhostSymbolSize, kSegmentGhostSymbolSize),
                    QStringLiteral("plus"), colors.laneSymbol(), ui::SymbolWeight::bold);
    painter.setFont(font);
    painter.setPen(colors.laneTitle());
    painter.drawText(QRectF(x + kSegmentGhostSymbolSize + kSegmentSpacing, rect.top(), textWidth + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

} // namespace kinora::timeline
