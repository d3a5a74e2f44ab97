#pragma once

#include "platform/x11/X11Displays.h"

#include <QImage>
#include <QRect>

#include <functional>

class QScreen;

namespace kinora::capture {

// A screen's rectangle in root pixels (the displays' coordinates).
QRect pixelGeometry(const QScreen *screen);
// The screen that shows `display`, or null (for example one unplugged since).
QScreen *screenForDisplay(const x11::DisplayInfo &display);
// The primary screen, else the first; null without screens.
QScreen *primaryOrFirstScreen();
// What `screen` shows now, for panels that cannot be see-through (no compositor).
QImage grabScreen(QScreen *screen);
// What a panel that cannot be see-through paints beneath itself on a screen.
using ScreenPicture = std::function<QImage(QScreen *)>;

} // namespace kinora::capture
