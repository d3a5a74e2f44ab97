#pragma once

#include "editing/WorldPlane.h"
#include "model/Framing.h"
#include "model/VideoScene.h"

#include <QList>
#include <QString>

#include <optional>

// Where a scene's texts go when its media takes a layout: into the free band beside the
// media, into the middle of the frame over covering media, or nowhere for media that leaves
// no band. The texts keep their order from top to bottom and the gaps between them.
// Needs a running QGuiApplication (texts are measured).
namespace kinora::editing {

struct PlannedTextPlacement
{
    qsizetype sceneIndex = 0; // the text's position in the scene's element list
    QString key;
    double x = 0;     // the anchor its alignment refers to, output pixels
    double y = 0;     // the top of its box
    double width = 0; // its new textMaxWidth

    friend bool operator==(const PlannedTextPlacement &, const PlannedTextPlacement &) = default;
};

// The new place and column width of every text of the scene around media laid out with
// `spec`, stacked from top to bottom; nothing when the scene has no text.
std::optional<QList<PlannedTextPlacement>> planTextPlacements(const VideoScene &scene, const FramingSpec &spec,
                                                              OutputSize output);

// Writes the plan into the scene's texts (no undo step: it is part of the caller's edit).
// True when an element changed.
bool applyTextPlacements(VideoScene &scene, const FramingSpec &spec, OutputSize output);

} // namespace kinora::editing
