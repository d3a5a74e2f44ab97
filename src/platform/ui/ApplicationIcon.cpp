/*
 * Renders the application's SVG from the Qt resources into square images and gathers one pixmap
 * per listed size into a QIcon. The size list drives the loop, and a single size that fails to
 * draw makes the whole icon null rather than partial.
 */
#include "platform/ui/ApplicationIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kinora::ui {

const QList<int> &applicationIconSizes()
{
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QImage applicationIconImage(int side)
{
    QSvgRenderer drawing(QStringLiteral(":/kinora/application/plinkwave-kinora.svg"));
    if (!drawing.isValid() || side <= 0)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawing.render(&painter, QRectF(0, 0, side, side));
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int side : applicationIconSizes()) {
        const QImage image = applicationIconImage(side);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace kinora::ui
