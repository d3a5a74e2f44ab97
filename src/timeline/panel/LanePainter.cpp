/*
 * Draws the chips, captions and ghosts of the timeline lanes from plain values and keeps no state
 * between calls. paintChip builds a chip in layers: the row-aligned body, the wash beyond the
 * scene's end, border and handles, the content row, and last the badge. The fill, edge and
 * ghost-body helpers are shared with the segment chips; they change the painter without restoring
 * it, so the functions that call them save and restore around them. Colours come from a track tint
 * resolved for the palette's scheme, and a selection amount from 0 to 1 mixes the unselected and
 * selected ones.
 */
#include "timeline/panel/LanePainter.h"

#include "platform/ui/Symbols.h"
#include "widgets/NamedColors.h"
#include "widgets/TimeLabels.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TextStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kinora::timeline {

namespace {
// These sizes set the content row in both paintChip and chipNameRect, so a change here moves the
// drawn name and the rename field together.
constexpr double kChipRadius = 5;
constexpr double kChipContentSpacing = 4;
constexpr double kChipSymbolSize = 9;
constexpr double kChipLinkSize = 8;

QPainterPath roundedChip(const QRectF &rect, double radius = kChipRadius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A handle: outer corners rounded, inner corners square.
QPainterPath chipHandlePath(const QRectF &rect, bool leading)
{
    // The union squares off the inner half: for a leading handle from x 0 to 8, the rectangle from
    // 4 to 8 fills in the two right corners and leaves the left ones round. A trailing handle is
    // the mirror image.
    QPainterPath rounded = roundedChip(rect);
    QPainterPath square;
    square.addRect(leading ? rect.adjusted(rect.width() / 2, 0, 0, 0) : rect.adjusted(0, 0, -rect.width() / 2, 0));
    return rounded.united(square);
}

} // namespace

const widgets::TrackTint &tintOf(LaneKind kind)
{
    switch (kind) {
    case LaneKind::logo: return widgets::TrackTint::logo();
    case LaneKind::text: return widgets::TrackTint::text();
    case LaneKind::object3D: return widgets::TrackTint::object3D();
    case LaneKind::zoom: return widgets::TrackTint::zoom();
    case LaneKind::callout: return widgets::TrackTint::callout();
    case LaneKind::media: return widgets::TrackTint::media();
    }
    // Reached only by a value outside the cases above. With no default label in the switch, a
    // compiler can still warn when a new lane kind is not handled.
    return widgets::TrackTint::text();
}

QString chipSymbolName(const SceneElement &element)
{
    switch (element.kind) {
    case SceneElement::Kind::text: return QStringLiteral("textform");
    case SceneElement::Kind::model3D: return QStringLiteral("cube");
    case SceneElement::Kind::media:
        // Media without content is treated as a still picture, so the content pointer is tested
        // before its type is read.
        return element.content && element.content->type == ScreenContent::Kind::video ? QStringLiteral("film")
                                                                                       : QStringLiteral("photo");
    case SceneElement::Kind::logo: return QStringLiteral("photo");
    }
    return QStringLiteral("photo");
}

QString wallBadgeText(bool sceneFollows, double end)
{
    // The parentheses keep the choice to the first word. Without them the arrow and the time would
    // join the "Clip" branch alone, and the scene's badge would read just "Scene".
    return (sceneFollows ? QStringLiteral("Scene") : QStringLiteral("Clip")) + QStringLiteral(" \u2192 ")
           + widgets::formatSecondsLabel(end);
}

// Repeats the steps by which paintChip moves x along the content row, so the two must change
// together. For a chip from 0 to 100 with handles of 8, the name starts at 8 + 2 + 9 + 4 = 23, or
// at 35 with the link mark, and ends at 90. The speed label is not deducted here.
QRectF chipNameRect(const ChipLook &look)
{
    double left = look.rect.left() + kChipHandleWidth + 2 + kChipSymbolSize + kChipContentSpacing;
    if (look.linked)
        left += kChipLinkSize + kChipContentSpacing;
    const double right = look.rect.right() - kChipHandleWidth - 2;
    // On a chip too short for the row, right falls before left; the width then stops at 0 instead
    // of turning negative.
    return QRectF(left, look.rect.top(), std::max(right - left, 0.0), look.rect.height());
}

QColor chipStateColor(const widgets::ClipColors &colors, QColor (widgets::ClipColors::*color)(widgets::ClipState) const, double selection)
{
    const QColor unselected = (colors.*color)(widgets::ClipState::unselected);
    const QColor selected = (colors.*color)(widgets::ClipState::selected);
    const double a = std::clamp(selection, 0.0, 1.0);
    // At either end the palette's own colour is returned as it is, with no trip through
    // floating-point channels.
    if (a <= 0)
        return unselected;
    if (a >= 1)
        return selected;
    const auto mix = [a](double from, double to) { return from + (to - from) * a; };
    return QColor::fromRgbF(float(mix(unselected.redF(), selected.redF())),
                            float(mix(unselected.greenF(), selected.greenF())),
                            float(mix(unselected.blueF(), selected.blueF())),
                            float(mix(unselected.alphaF(), selected.alphaF())));
}

// On whole pixels: antialiased shapes at fractional places take the rasteriser's slow road,
// about ten times the cost, which hundreds of chips cannot afford.
QRectF pixelAlignedChip(const QRectF &rect)
{
    // Both edges are rounded, not the width, so chips that share an edge still share it
    // afterwards. A chip from 10.4 to 20.6 becomes 10 to 21, and one of no width at 10.4 becomes
    // 10 to 11, so that something of it is still drawn.
    const double left = std::round(rect.left());
    const double right = std::max(std::round(rect.right()), left + 1);
    return QRectF(left, std::round(rect.top()), right - left, std::round(rect.height()));
}

// Expects antialiasing to be on already and a rectangle from pixelAlignedChip. Pen and brush are
// left as they were, since fillPath uses neither.
void paintChipFill(QPainter &painter, const QRectF &rect, double selection, const widgets::ClipColors &colors)
{
    painter.fillPath(roundedChip(rect), chipStateColor(colors, &widgets::ClipColors::fill, selection));
}

// Leaves its last pen and brush set on the painter, so a caller has to save before and restore
// after. The handles come after the border and cover it at the chip's ends.
void paintChipEdges(QPainter &painter, const QRectF &rect, double selection, bool showsHandles,
                    const widgets::ClipColors &colors)
{
    // The border grows from 0.5 px unselected to 2.5 px selected; halfway through the ease it is
    // 1.5 px.
    const double borderWidth = 0.5 + 2.0 * std::clamp(selection, 0.0, 1.0);
    painter.setPen(QPen(chipStateColor(colors, &widgets::ClipColors::border, selection), borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the border and the outer side of the
    // stroke stays on the chip's edge. The radius shrinks by as much to keep the corners
    // concentric: a selected chip has an inset of 1.25 and a radius of 3.75.
    const double inset = borderWidth / 2;
    painter.drawPath(roundedChip(rect.adjusted(inset, inset, -inset, -inset), kChipRadius - inset));
    if (!showsHandles)
        return;
    for (const bool leading : {true, false}) {
        const QRectF handle(leading ? rect.left() : rect.right() - kChipHandleWidth, rect.top(), kChipHandleWidth,
                            rect.height());
        painter.fillPath(chipHandlePath(handle, leading), colors.handleFill());
        // The grip is a bar 2 px wide and 40 % of the chip's height, so 8 px on a chip 20 px high,
        // centred in the handle.
        const double gripHeight = 0.4 * rect.height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.handleGrip());
        painter.drawRoundedRect(QRectF(handle.center().x() - 1, handle.center().y() - gripHeight / 2, 2, gripHeight), 1,
                                1);
    }
}

// The order of the layers matters: the wash goes over the body but under border and handles, which
// keep their full colours, and the badge comes last so that it covers the row's text.
void paintChip(QPainter &painter, const ChipLook &look, const widgets::TrackTint &tint, const QPalette &palette,
               const QFont &base)
{
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette);
    const bool dark = scheme == widgets::ColorScheme::dark;
    const widgets::ClipColors colors(tint, scheme);
    const auto stateColor = [&](QColor (widgets::ClipColors::*color)(widgets::ClipState) const) {
        return chipStateColor(colors, color, look.selection);
    };
    const QRectF rect = pixelAlignedChip(look.rect);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintChipFill(painter, rect, look.selection, colors);

    if (look.wallX) {
        // The rounded clip keeps the wash out of the corners. This inner save lets the clip be
        // dropped again before the edges are drawn, which would otherwise be cut by it too.
        painter.save();
        painter.setClipPath(roundedChip(rect));
        const double wall = rect.left() + *look.wallX;
        painter.fillRect(QRectF(wall, rect.top(), rect.right() - wall, rect.height()), widgets::withOpacity(Qt::white, 0.16));
        painter.fillRect(QRectF(wall - 0.5, rect.top(), 1, rect.height()), widgets::withOpacity(Qt::white, 0.7));
        painter.restore();
    }

    paintChipEdges(painter, rect, look.selection, look.showsHandles, colors);

    // The content row: symbol, link mark, name and speed, the name giving way first. A clip to
    // the rectangle is enough (the row is inset from the rounded ends) and far cheaper than one
    // to the rounded shape.
    painter.setClipRect(rect);
    const QColor label = stateColor(&widgets::ClipColors::waveColor);
    // From here x is the left end of the free room and moves right past each item drawn.
    double x = rect.left() + kChipHandleWidth + 2;
    const double right = rect.right() - kChipHandleWidth - 2;
    const double midY = rect.center().y();
    ui::paintSymbol(painter, QRectF(x, midY - kChipSymbolSize / 2, kChipSymbolSize, kChipSymbolSize),
                    chipSymbolName(look.element), widgets::withOpacity(label, dark ? 0.55 : 0.75));
    x += kChipSymbolSize + kChipContentSpacing;
    if (look.linked) {
        ui::paintSymbol(painter, QRectF(x, midY - kChipLinkSize / 2, kChipLinkSize, kChipLinkSize),
                        QStringLiteral("link"), widgets::withOpacity(label, dark ? 0.4 : 0.6));
        x += kChipLinkSize + kChipContentSpacing;
    }
    double nameRight = right;
    // A speed within 0.001 of normal counts as normal and gets no label, so a value such as 1.0004
    // does not show up as a change of speed.
    if (look.element.playbackSpeed && std::abs(*look.element.playbackSpeed - 1) > 0.001) {
        const QFont speedFont = widgets::fontOfPixelSize(base, 9, QFont::DemiBold);
        const QString speed = widgets::formatSpeedLabel(*look.element.playbackSpeed);
        const double width = QFontMetricsF(speedFont).horizontalAdvance(speed);
        // The label is set against the right end, but not further left than x, so on a short chip
        // it does not run over the symbols. With x at 23, right at 90 and a label 20 wide it
        // starts at 70, which leaves the name 23 to 66.
        const double speedLeft = std::max(x, right - width);
        painter.setFont(speedFont);
        painter.setPen(widgets::withOpacity(label, dark ? 0.55 : 0.75));
        painter.drawText(QRectF(speedLeft, rect.top(), right - speedLeft, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, speed);
        nameRight = speedLeft - kChipContentSpacing;
    }
    // Without room left for it the name is skipped, as elided text needs a positive width.
    if (!look.hidesName && nameRight > x) {
        const QFont nameFont = widgets::fontOfPixelSize(base, 11, QFont::Medium);
        painter.setFont(nameFont);
        painter.setPen(label);
        const QString name =
            QFontMetricsF(nameFont).elidedText(look.element.displayName(), Qt::ElideRight, nameRight - x);
        painter.drawText(QRectF(x, rect.top(), nameRight - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }

    if (look.badge) {
        const QFont badgeFont = widgets::fontOfPixelSize(base, 9, QFont::DemiBold);
        const QFontMetricsF metrics(badgeFont);
        const QSizeF size(metrics.horizontalAdvance(*look.badge) + 10, metrics.height() + 4);
        // The smaller of two limits wins: the inside of the trailing handle, or the end of the
        // visible lane. A chip ending at 900 with a handle of 8 allows 888, but a lane visible up
        // to 700 pulls the badge back to 696. The infinite default of visibleRight leaves the
        // choice to the chip.
        const double right = std::min(rect.right() - kChipHandleWidth - 4, look.visibleRight - 4);
        const QRectF capsule(right - size.width(), midY - size.height() / 2, size.width(), size.height());
        // The badge may be wider than a short chip, so the clip to the chip is lifted for it; the
        // restore at the end brings back the caller's clip.
        painter.setClipping(false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::withOpacity(Qt::black, 0.6));
        painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, *look.badge);
    }
    painter.restore();
}

void paintLaneCaption(QPainter &painter, const QRectF &area, const QString &title, bool showsPlus,
                      const widgets::TrackTint &tint, const QPalette &palette, const QFont &base)
{
    const widgets::ClipColors colors(tint, widgets::colorSchemeOf(palette));
    const QFont font = widgets::captionFont(base, QFont::Medium);
    const QFontMetricsF metrics(font);
    // The plus takes 9 px and a gap of 4. A title 30 wide then makes a content of 43 and, with 3
    // px on each side, a caption of 49.
    const double plus = showsPlus ? 9 + 4 : 0;
    const double contentWidth = plus + metrics.horizontalAdvance(title);
    const double width = contentWidth + 6;
    // The 4 px added to the text height hold a gap of 2 and the underline of 2: text 14 high gives
    // 18, with the line at 16 to 18.
    const double height = metrics.height() + 4;
    const QRectF caption(area.center().x() - width / 2, area.center().y() - height / 2 + 1, width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.laneAccent());
    painter.drawRoundedRect(QRectF(caption.left(), caption.bottom() - 2, caption.width(), 2), 1, 1);
    const QColor secondary = widgets::hierarchicalColor(palette, widgets::Hierarchy::secondary);
    double x = caption.left() + 3;
    const QRectF textBand(x, caption.top(), contentWidth, metrics.height());
    if (showsPlus) {
        ui::paintSymbol(painter, QRectF(x, textBand.center().y() - 4.5, 9, 9), QStringLiteral("plus"), secondary,
                        ui::SymbolWeight::bold);
        x += plus;
    }
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRectF(x, textBand.top(), textBand.right() - x, textBand.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

// Sets antialiasing, pen and brush and does not put them back, so callers save the painter first
// and choose their own pen after this call.
void paintGhostBody(QPainter &painter, const QRectF &area, const widgets::TrackTint &tint, const QPalette &palette)
{
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette);
    const bool dark = scheme == widgets::ColorScheme::dark;
    const QColor hue = tint.hue.resolved(scheme);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedChip(area), widgets::withOpacity(hue, dark ? 0.2 : 0.18));
    painter.setPen(QPen(widgets::withOpacity(hue, dark ? 0.35 : 0.4), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset lays the 1 px outline wholly inside the area, on whole pixels when the
    // area is on them; the radius gives up the same half pixel.
    painter.drawPath(roundedChip(area.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius - 0.5));
}

void paintAddRowGhost(QPainter &painter, const QRectF &area, const QString &title, const widgets::TrackTint &tint,
                      const QPalette &palette, const QFont &base)
{
    const widgets::ClipColors colors(tint, widgets::colorSchemeOf(palette));
    painter.save();
    paintGhostBody(painter, area, tint, palette);
    painter.setFont(widgets::fontOfPixelSize(base, 11, QFont::Medium));
    painter.setPen(colors.laneTitle());
    painter.drawText(area.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The plus is centred in the whole area whatever the title's length, while the title stays at
    // the left, 10 px in.
    ui::paintSymbol(painter, QRectF(area.center().x() - 5.5, area.center().y() - 5.5, 11, 11), QStringLiteral("plus"),
                    colors.laneSymbol(), ui::SymbolWeight::bold);
    painter.restore();
}

// Only a faint fill, at 0.08 in both colour schemes, and the title: without outline or plus it
// looks quieter than the ghost of an add row.
void paintSegmentLane(QPainter &painter, const QRectF &area, const QString &title, const widgets::TrackTint &tint,
                      const QPalette &palette, const QFont &base)
{
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedChip(area), widgets::withOpacity(tint.hue.resolved(scheme), 0.08));
    painter.setFont(widgets::fontOfPixelSize(base, 11, QFont::Medium));
    painter.setPen(widgets::hierarchicalColor(palette, widgets::Hierarchy::secondary));
    painter.drawText(area.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

} // namespace kinora::timeline
