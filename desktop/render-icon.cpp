// Writes the application's icon as the PNG files of a hicolor icon theme:
// <folder>/<side>x<side>/apps/plinkwave-kinora.png for every size the desktops ask for.
#include "platform/AppIdentity.h"
#include "platform/ui/ApplicationIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: render-icon FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(arguments.at(1));
    for (const int side : kinora::ui::applicationIconSizes()) {
        const QString size = QStringLiteral("%1x%1/apps").arg(side);
        const QString path = folder.filePath(size + QLatin1Char('/') + kinora::kDesktopEntryName + QStringLiteral(".png"));
        const QImage image = kinora::ui::applicationIconImage(side);
        if (image.isNull() || !folder.mkpath(size) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
