/*
 * Gives secondary windows their shared behaviour: closing keys, the application icon and placement
 * over another window. The functions keep no state and work on the widgets they are passed.
 */
#include "app/AuxiliaryWindows.h"

#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace kinora::app {

void closeWithEscapeOrCtrlW(QWidget *window)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // The window owns the shortcut, so both go together. The window context lets the keys work
        // whichever child has the focus.
        auto *shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

QLabel *applicationIconLabel(QWidget *parent, int side)
{
    const QPixmap pixmap = QApplication::windowIcon().pixmap(side, side);
    if (pixmap.isNull())
        return nullptr;
    auto *icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setPixmap(pixmap);
    icon->setFixedSize(side, side);
    return icon;
}

void presentOver(QWidget *window, const QWidget *over)
{
    if (!window->isVisible() && over) {
        const QScreen *screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
        // Laid out as it will show, so that it is placed at its real size.
        window->ensurePolished();
        if (window->layout())
            window->layout()->activate();
        window->adjustSize();
        // A window that is not shown may have no window manager frame yet, so its plain geometry
        // stands in. Without a screen, the same rectangle also serves as the limit.
        const QRect frame = over->isVisible() ? over->frameGeometry() : over->geometry();
        window->move(platform::placedOver(window->size(), frame, screen ? screen->availableGeometry() : frame).topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kinora::app
