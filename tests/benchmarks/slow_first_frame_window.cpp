// A window of about a document window's size, filled with its background colour by the X
// server when mapped, as the application's windows are, whose program draws its first frame
// only once a line comes on its standard input.
#include "app/WindowBackdrop.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <xcb/xcb.h>

#include <iostream>
#include <string>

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
    // Stands for a start with work left once its window is shown, which ends when told.
    std::string line;
    std::getline(std::cin, line);
    return application.exec();
}
