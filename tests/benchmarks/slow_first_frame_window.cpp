// A window of about a document window's size, filled with its background colour by the X
// server when mapped, as the application's windows are, whose program is busy for 1.5 s
// after asking for the map and before it can draw its first frame.
#include "app/WindowBackdrop.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    kinora::app::WindowBackdrop backdrop;
    application.installEventFilter(&backdrop);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("slow")));
    window.resize(1200, 800);
    window.show();
    if (const auto *x11 = application.nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
    // Stands for a start with work left once its window is shown: the probe sees the window
    // mapped well before its first frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return application.exec();
}
