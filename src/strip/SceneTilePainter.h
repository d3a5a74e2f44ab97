#pragma once

#include "strip/SceneLane.h"
#include "widgets/StripLook.h"

#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kinora::strip {

// What one scene tile shows besides its scene.
struct SceneTileState
{
    QRectF rect;              // in the painter's coordinates
    bool selected = false;
    double labelOpacity = 0;  // the hover label, faded in and out
    int projectWidth = 1920;  // the thumbnails' aspect
    int projectHeight = 1080;
    std::optional<ResizePreview> preview; // when it concerns this scene
    QString dropBadge;        // "Add" or "Replace" while an organizer drag hovers; empty otherwise
    double dropOpacity = 1;   // the drop look fades in and out
};

// The hover and resize label: the scene's name, four spaces and its (previewed) length,
// with "  = media" while the previewed length is the snapped media length.
QString sceneInfoText(const VideoScene &scene, const std::optional<ResizePreview> &preview);

// Draws the tile: the background colour (black without one), the filmstrip cells (scaled
// as they are drawn), the media-end line while resized, the label, the selection outline.
void paintSceneTile(QPainter &painter, const VideoScene &scene, const SceneTileState &state, const widgets::StripLook &look);

// The drop look's border (2 px in the accent inside `shape`) and the accent capsule with
// `word` ("Add", "Replace", "Add Music") in its middle.
void paintDropBadge(QPainter &painter, const QRectF &shape, double cornerRadius, const QString &word,
                    const widgets::StripLook &look);

// The strip's resize handles share one look: a dark bar rounded on its outer edge with a
// white grip in the middle.
enum class HandleEdge { leading, trailing };
void paintHandleBar(QPainter &painter, const QRectF &bar, HandleEdge roundedEdge);

// The colour under a scene's filmstrip: its background colour, black without one.
QColor sceneBaseColor(const std::optional<QString> &hex);

} // namespace kinora::strip
