/*
 * Finds the box of nearly opaque pixels in a window's picture, estimates how tall its top-left
 * corner is, and maps the box to root coordinates. The probe takes the screenshot and passes it on
 * with the window's frame; the measuring itself needs no X connection. A failed screenshot or an
 * unusable picture gives no result, while a square corner still gives a box, only without a
 * fraction.
 */
#include "capture/WindowCornerProbe.h"

#include "platform/x11/X11WindowImages.h"

#include <algorithm>

namespace kinora::capture {

std::optional<ProbedContent> measureOpaqueContent(const QImage &image, const QRectF &windowFrame)
{
    const int w = image.width();
    const int h = image.height();
    if (w < 1 || h < 1 || !(windowFrame.width() > 0) || !(windowFrame.height() > 0))
        return std::nullopt;
    // One fixed byte order puts alpha at offset 3 of each pixel, whatever format the picture came
    // in.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull())
        return std::nullopt;

    auto opaque = [&](int x, int y) { return rgba.constScanLine(y)[x * 4 + 3] >= 250; };

    int minX = w, maxX = -1, minY = -1, maxY = -1;
    for (int y = 0; y < h; ++y) {
        int first = -1;
        for (int x = 0; x < w; ++x) {
            if (opaque(x, y)) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = first;
        for (int x = w - 1; x > first; --x) {
            if (opaque(x, y)) {
                last = x;
                break;
            }
        }
        if (minY < 0)
            minY = y;
        maxY = y;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
    }
    if (minY < 0 || maxX < minX)
        return std::nullopt;

    const int bw = maxX - minX + 1;
    const int bh = maxY - minY + 1;
    // Widened to 64 bits before multiplying. A 100x50 box in a 200x100 picture is exactly a
    // quarter and passes.
    if (qint64(bw) * bh * 4 < qint64(w) * h)
        return std::nullopt;

    std::optional<double> fraction;
    const int m = std::min(bw, bh);
    if (m > 1) {
        const int half = m / 2;
        int k = 0;
        // Counts rows from the top until one starts within a pixel of the box's left edge. In a
        // 400x300 box where that is row 12, the fraction is 12/300 = 0.04.
        for (; k < half; ++k) {
            const int y = minY + k;
            int x = minX;
            while (x <= maxX && !opaque(x, y))
                ++x;
            if (x - minX <= 1)
                break;
        }
        if (k >= 1)
            fraction = std::min(double(k) / double(m), 0.5);
    }

    // Picture pixels per frame unit, for each axis: an 800 pixel picture of a 400 wide frame turns
    // minX 20 into an offset of 10.
    const double sx = double(w) / windowFrame.width();
    const double sy = double(h) / windowFrame.height();
    const QRectF rect(windowFrame.x() + minX / sx, windowFrame.y() + minY / sy, bw / sx, bh / sy);
    return ProbedContent{rect, fraction};
}

std::optional<ProbedContent> probeWindowContent(x11::Connection &conn, const x11::WindowInfo &window)
{
    if (window.frameGeometry.width() < 1 || window.frameGeometry.height() < 1)
        return std::nullopt;
    auto shot = x11::windowScreenshot(conn, window.id);
    if (!shot)
        return std::nullopt;
    return measureOpaqueContent(*shot, QRectF(window.frameGeometry));
}

} // namespace kinora::capture
