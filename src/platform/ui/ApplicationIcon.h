#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace kinora::ui {

// The square sizes, in pixels, the desktop's icon themes ask an application for.
const QList<int> &applicationIconSizes();

// The application's own icon drawn into a square image of `side` pixels (transparent around
// the tile); a null image when the drawing cannot be read.
QImage applicationIconImage(int side);

// The icon at every size of applicationIconSizes(), for the windows, About and the welcome
// sheet; a null icon when the drawing cannot be read.
QIcon applicationIcon();

} // namespace kinora::ui
