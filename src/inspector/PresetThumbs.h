#pragma once

#include "model/FrameDescriptor.h"
#include "model/Framing.h"

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// The small drawn previews of preset tiles: a layout preset as a miniature frame (where the
// media goes, how far it turns, where the text sits) and a frame shadow preset as a card on a
// plate. Pure functions of the preset.
namespace kinora::inspector {

// The layout miniature is 46 × 26, the shadow card's plate 48 × 48.
inline constexpr QSizeF kPlacementThumbSize{46, 26};
inline constexpr QSizeF kShadowThumbSize{48, 48};

// Where a layout puts the media (a block of aspect 1.2 : 1) and the text in the miniature.
struct PlacementThumbLayout
{
    QRectF media;
    std::optional<QRectF> textRegion; // none when no free strip leaves 30 % of the frame
    QRectF firstLine;                 // the two text lines, when there is a text region
    QRectF secondLine;
};

// The media block of a spec: its region inset by the margin, filled to the coverage (the
// smaller fitting height for `contain`, the larger for `cover`), centred on the anchor and kept
// inside the region where it fits. It may reach outside the miniature.
QRectF placementMediaRect(const FramingSpec &spec);
// `cover`: a fixed place over the media. `contain`: the widest free strip beside the media
// (leading, trailing, top, bottom; the earlier wins a tie), when it leaves at least 30 %.
std::optional<QRectF> placementTextRegion(const FramingSpec &spec, const QRectF &media);
PlacementThumbLayout placementThumbLayout(const FramingSpec &spec);

// The media block's corners after its turn about its vertical centre line by −0.6 × tiltY, seen
// in perspective from one block width away (top-left, top-right, bottom-right, bottom-left).
QPolygonF placementMediaQuad(const FramingSpec &spec, const QRectF &media);

// Paints the miniature with its top-left at the painter's origin; `primary` is the text colour.
void paintPlacementPresetThumb(QPainter &painter, const FramingSpec &spec, const QColor &primary);

// Paints the plate and card with the preset's shadows (none: no shadow) with the plate's
// top-left at the painter's origin. The shadows are blurred once per preset and size.
void paintShadowPresetThumb(QPainter &painter, std::optional<FrameDescriptor::ShadowPreset> preset);

} // namespace kinora::inspector
