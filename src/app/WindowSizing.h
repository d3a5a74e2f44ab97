#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace kinora::app {

// A document window never gets smaller than this.
inline constexpr QSize kDocumentWindowMinimumSize{900, 600};

// The size a new document window opens at: 0.85 of the main screen's available
// area, clamped to 1280-1720 x 800-1080; 1280 x 800 without a screen.
QSize defaultDocumentWindowSize(std::optional<QSizeF> availableScreenArea);

// How far down and right a document window opens from the one opened before it.
inline constexpr QPoint kDocumentWindowCascade{28, 28};

// Where a document window of `size` (its contents, without the frame) opens, as the geometry
// of its contents: the window with its frame (`frame`, the desktop's decoration) lies within
// the screen's available area. The first window is centred there; a later one sits
// kDocumentWindowCascade from the frame of the one before (`previousFrame`), back at the
// area's top-left corner once the step would run past an edge. A window larger than the area
// shrinks to it, never below kDocumentWindowMinimumSize.
QRect documentWindowGeometry(QSize size, const QRect &available, const QMargins &frame,
                             std::optional<QRect> previousFrame);

} // namespace kinora::app
