#include "app/MainWindow.h"

#include "app/WindowSizing.h"

#include <QGuiApplication>
#include <QScreen>

namespace kinora::app {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Untitled"));
    setMinimumSize(kDocumentWindowMinimumSize);
    std::optional<QSizeF> available;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        available = QSizeF(screen->availableGeometry().size());
    resize(defaultDocumentWindowSize(available));
}

} // namespace kinora::app
