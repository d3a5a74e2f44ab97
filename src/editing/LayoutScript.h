#pragma once

#include "editing/WorldPlane.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>

// The layout fragment of a scene's timeline script: while no text or logo is on screen,
// laid-out media glide to the centre of the frame and grow, and glide back before text
// shows again.
namespace kinora::editing {

// A span of scene time in which some text or logo shows.
struct TextWindow
{
    double start = 0;
    double end = 0;
    friend bool operator==(const TextWindow &, const TextWindow &) = default;
};

// The text and logo spans longer than 0.01 s, sorted by start, merged across gaps shorter
// than 2 s, kept when at least 1 s long.
QList<TextWindow> textWindows(const QList<SceneElement> &elements, double duration);

// The statements for the scene's framed media, using the enclosing script's `tl`, `pwo`
// and `obj`; empty when there is nothing to lay out.
QString elementLayoutScript(const QList<SceneElement> &elements, double duration,
                            const std::optional<CameraConfig> &camera, OutputSize output);

} // namespace kinora::editing
