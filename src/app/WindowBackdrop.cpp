#include "app/WindowBackdrop.h"

#include "platform/x11/X11WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace kinora::app {

bool WindowBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    // A window's show event comes after its native window is made and before it is mapped.
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const Qt::WindowType type = widget->windowType();
    if (!widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created)
        || (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet))
        return false;
    if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        x11::setBackgroundColour(x11->connection(), xcb_window_t(widget->winId()),
                                 widget->palette().color(QPalette::Window).rgb());
    return false;
}

} // namespace kinora::app
