/*
 * Matches Qt screens to X11 displays and takes still pictures of them. screenForDisplay collects
 * names and pixel rectangles, lets screenIndexForDisplay choose among them, and turns the index
 * back into a screen. Nothing is kept between calls, so each one works on the screens present at
 * that moment.
 */
#include "capture/CaptureScreens.h"

#include "capture/CaptureRules.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace kinora::capture {

QRect pixelGeometry(const QScreen *screen)
{
    const QRect g = screen->geometry();
    const qreal dpr = screen->devicePixelRatio();
    return QRect(QPoint(qRound(g.x() * dpr), qRound(g.y() * dpr)), QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
}

QScreen *screenForDisplay(const x11::DisplayInfo &display)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QString> names;
    QList<QRect> geometries;
    for (const QScreen *screen : screens) {
        names << screen->name();
        geometries << pixelGeometry(screen);
    }
    // Both lists follow the order of `screens`, so the index fits all three.
    const int i = screenIndexForDisplay(display, names, geometries);
    return i >= 0 ? screens[i] : nullptr;
}

QScreen *primaryOrFirstScreen()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QImage grabScreen(QScreen *screen)
{
    if (!screen)
        return {};
    return screen->grabWindow(0).toImage();
}

} // namespace kinora::capture
