/*
 * Builds the pictures an export writes. composeFrame layers background, page and snapshot into one
 * premultiplied frame; stackWithAlphaMatte can then put that frame above a grey picture of its
 * alpha. The functions keep no state between calls, and a failure while building a frame carries
 * the caller's frame counter.
 */
#include "export/FrameComposition.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <cstring>

namespace kinora::exporting {

kinora::Result<QImage, FrameCaptureFailed> composeFrame(const CompositionInput &input, std::int64_t frameCounter)
{
    const QSize out = input.outputSize;
    if (out.width() <= 0 || out.height() <= 0)
        return Err(FrameCaptureFailed{frameCounter});
    QImage frame(out, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull())
        return Err(FrameCaptureFailed{frameCounter});
    // An opaque export is opaque everywhere, also where the page delivered nothing or
    // see-through pixels: formats that keep alpha (ProRes 4444) would carry the holes.
    frame.fill(input.background == Background::transparent ? Qt::transparent : Qt::black);

    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect target(QPoint(0, 0), out);

    const QSize project = input.projectSize;
    // The product is computed in qsizetype so that large sizes do not overflow int: 1920 x 1080
    // needs 8,294,400 bytes. A page frame that is present but too short draws nothing, and the
    // branch for pageImage is skipped as well.
    if (input.pageFrame && project.width() > 0 && project.height() > 0
        && input.pageFrame->size() >= qsizetype(project.width()) * 4 * project.height()) {
        const QImage::Format format = input.background == Background::transparent
                                          ? QImage::Format_RGBA8888_Premultiplied
                                          : QImage::Format_RGBA8888;
        // Wraps the bytes without copying them, so the input must stay alive until the drawing is
        // done.
        const QImage page(reinterpret_cast<const uchar *>(input.pageFrame->constData()), project.width(),
                          project.height(), project.width() * 4, format);
        // At equal sizes the pixels are drawn one to one, without going through scaling.
        if (project == out)
            painter.drawImage(QPoint(0, 0), page);
        else
            painter.drawImage(target, page);
    } else if (!input.pageFrame && !input.pageImage.isNull()) {
        if (input.pageImage.size() == out)
            painter.drawImage(QPoint(0, 0), input.pageImage);
        else
            painter.drawImage(target, input.pageImage);
    }
    if (!input.snapshot.isNull())
        painter.drawImage(target, input.snapshot);
    // Ends the painting before the image is handed out, as a painter must not outlive its hold on
    // the frame.
    painter.end();
    return frame;
}

kinora::Result<QImage, FrameCaptureFailed> stackWithAlphaMatte(const QImage &colourIn, int gap,
                                                               std::int64_t frameCounter)
{
    if (colourIn.isNull() || gap < 0)
        return Err(FrameCaptureFailed{frameCounter});
    // The loops below rely on four bytes per pixel with alpha as the fourth, so other formats are
    // converted first.
    const QImage colour = colourIn.format() == QImage::Format_ARGB32_Premultiplied
                              ? colourIn
                              : colourIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = colour.width();
    const int h = colour.height();
    // With h = 2 and gap = 1 this gives five rows: colour in 0 and 1, the gap in 2, the matte in 3
    // and 4.
    QImage stacked(w, 2 * h + gap, QImage::Format_ARGB32_Premultiplied);
    if (stacked.isNull())
        return Err(FrameCaptureFailed{frameCounter});
    const std::size_t rowBytes = std::size_t(w) * 4;
    // Copied row by row through scanLine, so nothing depends on the two images having the same row
    // stride.
    for (int y = 0; y < h; ++y)
        std::memcpy(stacked.scanLine(y), colour.constScanLine(y), rowBytes);
    for (int y = h; y < h + gap; ++y)
        std::memset(stacked.scanLine(y), 0, rowBytes);
    for (int y = 0; y < h; ++y) {
        const uchar *in = colour.constScanLine(y);
        uchar *matte = stacked.scanLine(h + gap + y);
        for (int x = 0; x < w; ++x) {
            const uchar a = in[4 * x + 3];
            matte[4 * x] = a;
            matte[4 * x + 1] = a;
            matte[4 * x + 2] = a;
            matte[4 * x + 3] = 255;
        }
    }
    return stacked;
}

std::int64_t posterFrameIndex(double playheadSeconds, int fps, std::int64_t frameBudget)
{
    // At least 1, so that the last index, budget - 1, is never negative.
    const std::int64_t budget = std::max<std::int64_t>(frameBudget, 1);
    const double frames = playheadSeconds * double(fps);
    std::int64_t r = 0;
    // Compared before rounding, so a huge or infinite value is never cast to an integer. At 30
    // fps, 0.25 s is 7.5 frames and gives 8; 2.5 s is 75 frames, which a budget of 60 limits to
    // 59.
    if (frames > 0) // NaN and negative playheads give the first frame
        r = frames >= double(budget) ? budget : std::int64_t(std::round(frames));
    return std::min(budget - 1, r);
}

kinora::Status<QString> writePoster(const QImage &colour, const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!colour.save(&buffer, "PNG"))
        return Err(QStringLiteral("the poster could not be encoded as PNG"));
    QSaveFile file(path);
    // The file is replaced only by the commit; if a step before it fails, the old poster stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return Err(file.errorString());
    return Done{};
}

// The result points into the frame's own pixels, so the frame must outlive it and stay unchanged
// meanwhile. The stride is passed along with the size.
media::BgraFrame bgraView(const QImage &frame)
{
    return media::BgraFrame{frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine()};
}

} // namespace kinora::exporting
