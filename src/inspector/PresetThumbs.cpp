/*
 * Computes and paints the miniature previews of layout and shadow presets. For a layout, the media
 * block is placed first, the text region is then sought in the space that block leaves free, and
 * the painter fills the frame, the block and the text lines in that order. A tilted block goes
 * through a projective transform, which is dropped again before the text is drawn. The shadow
 * preview lays a plate, the preset's shadows and the card on top of each other. Both painters save
 * and restore the state of the painter they are given.
 */
#include "inspector/PresetThumbs.h"

#include "platform/ui/Shadows.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace kinora::inspector {
namespace {

constexpr double kPlacementThumbW = kPlacementThumbSize.width();
constexpr double kPlacementThumbH = kPlacementThumbSize.height();
constexpr double kPlacementMediaAspect = 1.2;
constexpr double kPlacementTextShareNeeded = 0.3;

// `value` kept between two bounds given in either order.
double placementClampEitherWay(double value, double a, double b)
{
    // std::clamp is undefined when its lower bound exceeds the upper one, which happens as soon as
    // the block is larger than its region. Sorting the bounds lets such a block slide between its
    // two edge-aligned positions instead.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

QPainterPath placementRoundedPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QRectF placementMediaRect(const FramingSpec &spec)
{
    // The margin is a share of the height on both axes, so the inset is equally wide on all sides:
    // 0.1 gives 2.6 points.
    const double m = spec.margin * kPlacementThumbH;
    const double x0 = m + spec.regionX * kPlacementThumbW;
    const double y0 = m + spec.regionY * kPlacementThumbH;
    const double x1 = (spec.regionX + spec.regionW) * kPlacementThumbW - m;
    const double y1 = (spec.regionY + spec.regionH) * kPlacementThumbH - m;
    // A margin that eats up the whole region would give a zero or negative size; the floor keeps
    // the block's size from turning negative through it.
    const double aw = x1 - x0 <= 0.01 ? 0.01 : x1 - x0;
    const double ah = y1 - y0 <= 0.01 ? 0.01 : y1 - y0;
    const double byWidth = spec.coverage * aw / kPlacementMediaAspect;
    const double byHeight = spec.coverage * ah;
    // With the full frame, no margin and coverage 1, byWidth is 46 / 1.2 = 38.3 and byHeight is
    // 26. `contain` takes 26 and gets a block 31.2 wide, while the other fit takes 38.3 and fills
    // the width of 46.
    const double h = spec.fit == FramingSpec::Fit::contain ? std::min(byWidth, byHeight) : std::max(byWidth, byHeight);
    const double w = kPlacementMediaAspect * h;
    // The anchor names the wanted centre, and the clamp then pulls the block back inside. A 31.2
    // wide block with anchorU 0 wants its centre at 0 but is held to 15.6 ... 30.4, so it ends up
    // flush with the leading edge.
    const double cx = placementClampEitherWay(x0 + aw * spec.anchorU, x0 + w / 2, x1 - w / 2);
    const double cy = placementClampEitherWay(y0 + ah * spec.anchorV, y0 + h / 2, y1 - h / 2);
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

std::optional<QRectF> placementTextRegion(const FramingSpec &spec, const QRectF &media)
{
    if (spec.fit == FramingSpec::Fit::cover)
        return QRectF(5, 14, 18, 8);
    struct Strip
    {
        QRectF rect;
        double share;
    };
    // Side strips are measured against the width, top and bottom ones against the height, so that
    // their shares compare. A block reaching past the frame gives a negative share on that side.
    const std::array<Strip, 4> strips{{
        {QRectF(0, 0, media.left(), kPlacementThumbH), media.left() / kPlacementThumbW},
        {QRectF(media.right(), 0, kPlacementThumbW - media.right(), kPlacementThumbH), (kPlacementThumbW - media.right()) / kPlacementThumbW},
        {QRectF(0, 0, kPlacementThumbW, media.top()), media.top() / kPlacementThumbH},
        {QRectF(0, media.bottom(), kPlacementThumbW, kPlacementThumbH - media.bottom()), (kPlacementThumbH - media.bottom()) / kPlacementThumbH},
    }};
    const Strip *widest = &strips.front();
    for (const Strip &strip : strips) {
        if (strip.share > widest->share)
            widest = &strip;
    }
    // A 31.2 wide block at the leading edge leaves 14.8 / 46 = 0.32 and gets text; the same block
    // centred leaves 0.16 on each side and gets none.
    if (widest->share < kPlacementTextShareNeeded)
        return std::nullopt;
    return widest->rect;
}

PlacementThumbLayout placementThumbLayout(const FramingSpec &spec)
{
    PlacementThumbLayout layout;
    layout.media = placementMediaRect(spec);
    layout.textRegion = placementTextRegion(spec, layout.media);
    if (layout.textRegion) {
        // Half the region's width, held to 8 ... 16 points: a 14.8 wide strip would give 7.4 and
        // gets 8, a 46 wide one would give 23 and gets 16.
        const double length = std::min(std::max(layout.textRegion->width() * 0.5, 8.0), 16.0);
        const QPointF centre = layout.textRegion->center();
        // A column of two 2-point lines 2 points apart, aligned leading, centred on the region.
        layout.firstLine = QRectF(centre.x() - length / 2, centre.y() - 3, length, 2);
        layout.secondLine = QRectF(centre.x() - length / 2, centre.y() + 1, length * 0.6, 2);
    }
    return layout;
}

QPolygonF placementMediaQuad(const FramingSpec &spec, const QRectF &media)
{
    const double angle = -0.6 * spec.tiltY;
    // The floor avoids dividing zero by zero for a block without width. Corners lie at most half a
    // block width from the centre line, so eye + depth below stays positive.
    const double eye = std::max(media.width(), 0.01);
    const QPointF centre = media.center();
    QPolygonF quad;
    for (const QPointF &corner : {media.topLeft(), media.topRight(), media.bottomRight(), media.bottomLeft()}) {
        const double x = corner.x() - centre.x();
        const double y = corner.y() - centre.y();
        // Turned about the vertical line through the centre; the far side recedes.
        const double depth = x * std::sin(angle);
        const double scale = eye / (eye + depth);
        quad << QPointF(centre.x() + x * std::cos(angle) * scale, centre.y() + y * scale);
    }
    return quad;
}

void paintPlacementPresetThumb(QPainter &painter, const FramingSpec &spec, const QColor &primary)
{
    const PlacementThumbLayout layout = placementThumbLayout(spec);
    const QRectF frame(QPointF(0, 0), kPlacementThumbSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The block may reach outside the miniature, and this clip cuts it at the rounded frame.
    // Intersecting keeps whatever clip the caller has already set.
    painter.setClipPath(placementRoundedPath(frame, 4), Qt::IntersectClip);
    painter.fillPath(placementRoundedPath(frame, 4), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.35f));

    QColor block = primary;
    block.setAlphaF(0.25f);
    painter.save();
    if (spec.tiltY != 0) {
        // A rectangle mapped onto the turned corners: a true perspective, not a shear.
        const QPolygonF square(QRectF(QPointF(0, 0), layout.media.size()));
        QTransform turn;
        if (QTransform::quadToQuad(square, placementMediaQuad(spec, layout.media), turn)) {
            // Combining with the current transform keeps the miniature where the caller put it.
            // The path below is therefore given in the block's own coordinates, starting at 0, 0.
            painter.setTransform(turn, true);
            painter.fillPath(placementRoundedPath(QRectF(QPointF(0, 0), layout.media.size()), 2), block);
        }
    } else {
        painter.fillPath(placementRoundedPath(layout.media, 2), block);
    }
    // Drops the perspective, since the text lines are laid out in the miniature's flat
    // coordinates.
    painter.restore();

    if (layout.textRegion) {
        QColor lines = primary;
        lines.setAlphaF(0.5f);
        painter.setBrush(lines);
        painter.drawRoundedRect(layout.firstLine, 1, 1);
        painter.drawRoundedRect(layout.secondLine, 1, 1);
    }
    painter.restore();
}

void paintShadowPresetThumb(QPainter &painter, std::optional<FrameDescriptor::ShadowPreset> preset)
{
    const QRectF plate(QPointF(0, 0), kShadowThumbSize);
    const QRectF card(12, 12, 24, 24);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(placementRoundedPath(plate, 7), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.55f));
    if (preset) {
        // Any preset other than `intense` takes the softer values.
        const bool intense = *preset == FrameDescriptor::ShadowPreset::intense;
        ui::paintShadow(painter, card,
                        {QColor::fromRgbF(0, 0, 0, intense ? 0.55f : 0.32f), intense ? 4.5 : 2.5,
                         QPointF(0, intense ? 3 : 1.5), 4});
        ui::paintShadow(painter, card,
                        {QColor::fromRgbF(0, 0, 0, intense ? 0.3f : 0.18f), intense ? 2.0 : 1.2, QPointF(0, 0), 4});
    }
    // Filled after the shadows, so that they show only around the card.
    painter.fillPath(placementRoundedPath(card, 4), QColor::fromRgbF(0.78f, 0.78f, 0.78f));
    painter.restore();
}

} // namespace kinora::inspector
