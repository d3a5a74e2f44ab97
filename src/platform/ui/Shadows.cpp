/*
 * Draws soft shadows by filling a rounded rectangle into an alpha mask, blurring it and tinting
 * it, and keeps the results in QPixmapCache. paintShadow() places a pixmap made for the exact
 * shape size. paintStretchedShadow() instead cuts one small pixmap into nine slices, and hands
 * shapes too small for that to paintShadow().
 */
#include "platform/ui/Shadows.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinora::ui {
namespace {

// One pass of a running-sum box blur of width 2·half+1 along rows (or columns), with the
// edges counting as transparent.
void shadowBoxBlurPass(QImage &alpha, int half, bool alongRows)
{
    if (half <= 0)
        return;
    const int lines = alongRows ? alpha.height() : alpha.width();
    const int length = alongRows ? alpha.width() : alpha.height();
    const int window = 2 * half + 1;
    // Each line is copied first because the blur writes back in place, while the running sum still
    // has to subtract the original values.
    std::vector<int> source(size_t(length), 0);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar & {
            return alongRows ? alpha.scanLine(line)[i] : alpha.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = at(i);
        int sum = 0;
        // Primes the sum with the pixels ahead of the loop. With half = 2 it holds pixels 0 and 1,
        // step 0 adds pixel 2, and step 3 is the first to drop one, pixel 0.
        for (int i = 0; i < std::min(half, length); ++i)
            sum += source[size_t(i)];
        for (int i = 0; i < length; ++i) {
            if (i + half < length)
                sum += source[size_t(i + half)];
            if (i - half - 1 >= 0)
                sum -= source[size_t(i - half - 1)];
            // Adding window / 2 rounds to nearest: with a window of 5, a sum of 13 gives 15 / 5 =
            // 3.
            at(i) = uchar((sum + window / 2) / window);
        }
    }
}

// Three box blurs come close to a Gaussian whose standard deviation is half the radius.
void shadowGaussianBlur(QImage &alpha, qreal radius)
{
    const qreal sigma = radius / 2;
    // Three boxes of width w have a combined variance of (w² - 1) / 4, so w = sqrt(4·sigma² + 1)
    // and half = (w - 1) / 2. A radius of 8 gives sigma 4, w about 8.06 and half 3.53, rounded to
    // 4: a window of 9 pixels.
    const int half = std::max(0, int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2 - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        shadowBoxBlurPass(alpha, half, true);
        shadowBoxBlurPass(alpha, half, false);
    }
}

} // namespace

QPixmap shadowPixmap(const QSizeF &shapeSize, const ShadowStyle &style, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const qreal radius = std::max<qreal>(0, style.radius);
    const QSizeF logical(shapeSize.width() + 2 * radius, shapeSize.height() + 2 * radius);
    const QSize pixels(std::max(1, int(std::ceil(logical.width() * ratio))),
                       std::max(1, int(std::ceil(logical.height() * ratio))));
    // Whatever changes the pixels must be in the key, or one style would be served another's
    // shadow. The offset is left out because it only moves the finished pixmap.
    const QString key = QStringLiteral("kinora-shadow/%1x%2/%3/%4/%5/%6")
                            .arg(shapeSize.width())
                            .arg(shapeSize.height())
                            .arg(radius)
                            .arg(style.cornerRadius)
                            .arg(quint64(style.color.rgba64()), 0, 16)
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    QImage alpha(pixels, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The scope ends the painter before the blur writes to the mask's scan lines.
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(radius, radius), shapeSize), style.cornerRadius, style.cornerRadius);
    }
    shadowGaussianBlur(alpha, radius * ratio);

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, alpha);
        // SourceIn multiplies the colour's alpha by the blurred mask, so a colour of alpha 64
        // reaches 64 only where the mask is fully opaque.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), style.color);
    }
    pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintShadow(QPainter &painter, const QRectF &shapeRect, const ShadowStyle &style)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = shadowPixmap(shapeRect.size(), style, ratio);
    const qreal radius = std::max<qreal>(0, style.radius);
    // Steps back by the pixmap's blur margin, so that the shape drawn inside it lands on shapeRect
    // moved by the offset.
    const QPointF origin = shapeRect.topLeft() + style.offset - QPointF(radius, radius);
    painter.drawPixmap(QRectF(origin, pixmap.deviceIndependentSize()), pixmap, QRectF(pixmap.rect()));
}

void paintStretchedShadow(QPainter &painter, const QRectF &shapeRect, const ShadowStyle &style)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal radius = std::max<qreal>(0, style.radius);
    // A corner takes the blur on both sides of the shape's edge and the rounded corner; the
    // pixmap is a shape just large enough to hold four of them and one pixel between.
    const qreal corner = std::ceil(2 * radius + style.cornerRadius);
    // Each corner slice reaches corner - radius into the shape, and one unit is left between them
    // to stretch. With radius 8 and square corners, corner is 16, side 17 and total 33, so the
    // middle slice runs from 16 to 17.
    const qreal side = 2 * (corner - radius) + 1;
    if (shapeRect.width() < side || shapeRect.height() < side)
        return paintShadow(painter, shapeRect, style);
    const QPixmap pixmap = shadowPixmap(QSizeF(side, side), style, ratio);
    const qreal total = side + 2 * radius; // logical size of the pixmap
    const QRectF target(shapeRect.topLeft() + style.offset - QPointF(radius, radius),
                        shapeRect.size() + QSizeF(2 * radius, 2 * radius));
    // Slice edges in the pixmap (logical) and in the target.
    const qreal sx[4] = {0, corner, total - corner, total};
    const qreal sy[4] = {0, corner, total - corner, total};
    const qreal tx[4] = {target.left(), target.left() + corner, target.right() - corner, target.right()};
    const qreal ty[4] = {target.top(), target.top() + corner, target.bottom() - corner, target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Source rectangles are in the pixmap's device pixels, hence the ratio; the target
            // stays in logical coordinates.
            const QRectF source(QPointF(sx[column] * ratio, sy[row] * ratio),
                                QPointF(sx[column + 1] * ratio, sy[row + 1] * ratio));
            const QRectF to(QPointF(tx[column], ty[row]), QPointF(tx[column + 1], ty[row + 1]));
            painter.drawPixmap(to, pixmap, source);
        }
    }
}

} // namespace kinora::ui
