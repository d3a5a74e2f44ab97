#pragma once

#include "model/SceneElement.h"
#include "timeline/rules/ChipDrag.h"
#include "timeline/rules/LaneStack.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/TrackTint.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <limits>
#include <optional>

class QPainter;

// How the lane list draws its rows: clip chips, add rows, the 3D object caption and the zoom
// and callout lanes. Painting only: what is shown comes in as values.
namespace kinora::timeline {

const widgets::TrackTint &tintOf(LaneKind kind);

// One chip as drawn now.
struct ChipLook
{
    SceneElement element;
    QRectF rect;
    // 0 unselected, 1 selected, in between while a change of selection eases.
    double selection = 0;
    bool linked = false;
    bool showsHandles = false;
    // The leading part of the chip that lies inside the scene while a drag pulls it past the
    // scene's end; the rest is drawn as beyond the wall.
    std::optional<double> wallX;
    // "Scene → 12.5s" or "Clip → 8s" while a trailing trim may resize the scene.
    std::optional<QString> badge;
    // Where the lane's visible area ends: a chip pulled past it keeps its badge in view.
    double visibleRight = std::numeric_limits<double>::infinity();
    bool hidesName = false; // the rename field stands over it
};

// The chip's icon: "textform", "cube", "film" for video media, else "photo".
QString chipSymbolName(const SceneElement &element);
// Where the name starts in a chip (the rename field is laid over it there).
QRectF chipNameRect(const ChipLook &look);

// A chip colour at a selection amount: between its unselected and selected colours.
QColor chipStateColor(const widgets::ClipColors &colors, QColor (widgets::ClipColors::*color)(widgets::ClipState) const, double selection);
// The chip's rectangle on whole pixels, where every chip is drawn.
QRectF pixelAlignedChip(const QRectF &rect);
// A chip's rounded body; then its border (wider as it is selected) and, when shown, its two
// handles. Every kind of chip draws these two; only the contents differ.
void paintChipFill(QPainter &painter, const QRectF &rect, double selection, const widgets::ClipColors &colors);
void paintChipEdges(QPainter &painter, const QRectF &rect, double selection, bool showsHandles,
                    const widgets::ClipColors &colors);

void paintChip(QPainter &painter, const ChipLook &look, const widgets::TrackTint &tint, const QPalette &palette,
               const QFont &base);

// The text of the badge during a trailing trim: "Scene" when the scene follows, else "Clip".
QString wallBadgeText(bool sceneFollows, double end);

// The caption of an add row at rest ("+ Text" on a tinted underline), or without the plus as
// the header of a lane group.
void paintLaneCaption(QPainter &painter, const QRectF &area, const QString &title, bool showsPlus,
                      const widgets::TrackTint &tint, const QPalette &palette, const QFont &base);
// The translucent body of what a click would add: the tint's hue filled and outlined.
void paintGhostBody(QPainter &painter, const QRectF &area, const widgets::TrackTint &tint, const QPalette &palette);
// An add row under the pointer: a ghost clip filling the row.
void paintAddRowGhost(QPainter &painter, const QRectF &area, const QString &title, const widgets::TrackTint &tint,
                      const QPalette &palette, const QFont &base);
// A zoom or callout lane without segments.
void paintSegmentLane(QPainter &painter, const QRectF &area, const QString &title, const widgets::TrackTint &tint,
                      const QPalette &palette, const QFont &base);

} // namespace kinora::timeline
