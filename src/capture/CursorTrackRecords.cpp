/*
 * Thins out pointer readings as they arrive and later turns them, with the button presses and
 * cursor images, into a track measured in fractions of the captured area and seconds from the
 * first frame. The add methods fill the record during a take, and buildCursorTrack reads it
 * afterwards without changing it. cursorImageId and cursorImageRecord prepare what addShape
 * stores. Nothing here locks, so filling and building must not overlap.
 */
#include "capture/CursorTrackRecords.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace kinora::capture {

void CursorRecords::addPointer(std::uint64_t now, QPointF location, std::optional<QRectF> windowFrame,
                               std::uint64_t uncertaintyNanos)
{
    // lastLocation starts at infinity, so the first reading counts as a move.
    const bool moved = std::abs(location.x() - lastLocation.x()) > kMoveThreshold
        || std::abs(location.y() - lastLocation.y()) > kMoveThreshold;
    // The subtraction is unsigned, so readings must come in time order.
    const std::uint64_t elapsed = now - lastSampleNanos;
    if (!moved && !samples.empty() && elapsed <= kKeepAliveNanos)
        return;
    // With the last sample at 0 ms and a move seen at 500 ms, the old position is stored again at
    // about 491.7 ms. Interpolating between samples then shows a rest and a quick move, not a slow
    // drift over half a second. kRestNanos is longer than the sample interval, so the added sample
    // still falls after the previous one.
    if (moved && !samples.empty() && elapsed >= kRestNanos)
        samples.push_back(Sample{now - kSampleIntervalNanos, lastLocation, windowFrame, uncertaintyNanos});
    lastLocation = location;
    lastSampleNanos = now;
    samples.push_back(Sample{now, location, windowFrame, uncertaintyNanos});
}

void CursorRecords::addLastPointer(std::uint64_t now, QPointF location, std::optional<QRectF> windowFrame,
                                   std::uint64_t uncertaintyNanos)
{
    addPointer(now, location, windowFrame, uncertaintyNanos);
    // back() is valid because addPointer stores any reading that finds the list empty. An older
    // time there means this reading was left out as a rest.
    if (samples.back().tNanos < now) {
        samples.push_back(Sample{now, lastLocation, windowFrame, uncertaintyNanos});
        lastSampleNanos = now;
    }
}

void CursorRecords::addButton(std::uint64_t now, qint64 button, bool down)
{
    buttons.push_back(Button{now, button, down});
}

void CursorRecords::addShape(std::uint64_t now, const QString &id, std::optional<Image> image)
{
    shapes.push_back(Shape{now, id});
    // The change is listed even without a picture; a later call with the same id can still supply
    // one.
    if (image && images.find(id) == images.end())
        images.emplace(id, std::move(*image));
}

namespace {

QRectF captureRect(const CursorSpace::Kind &space)
{
    if (const auto *d = std::get_if<CursorSpace::Display>(&space))
        return d->bounds;
    if (const auto *a = std::get_if<CursorSpace::Area>(&space))
        return QRectF(a->display.x() + a->sourceRect.x(), a->display.y() + a->sourceRect.y(),
                      a->sourceRect.width(), a->sourceRect.height());
    // For a window this frame sets the track's capture size and stands in for samples that carry
    // no frame of their own.
    return std::get<CursorSpace::Window>(space).initialFrame;
}

double secondsSince(std::uint64_t t, std::uint64_t origin)
{
    // `t` must not be before `origin`, or the unsigned difference wraps; the callers check this
    // first.
    return media::roundTo4Decimals(double(t - origin) / 1e9);
}

} // namespace

std::optional<media::CursorTrack> buildCursorTrack(const CursorRecords &records, const CursorSpace::Kind &space,
                                            std::uint64_t t0)
{
    const QRectF r = captureRect(space);
    // Written as a negation so that a NaN size is refused as well.
    if (!(r.width() > 0) || !(r.height() > 0))
        return std::nullopt;

    media::CursorTrack track;
    media::CursorTrackFile &file = track.file;
    file.capW = media::roundTo4Decimals(r.width());
    file.capH = media::roundTo4Decimals(r.height());
    // Guards the divisions in `put`: a sample whose window frame has no area is skipped.
    const auto hasArea = [&](const CursorRecords::Sample &s) {
        const QRectF rect = s.windowFrame.value_or(r);
        return rect.width() > 0 && rect.height() > 0;
    };
    // Times are rounded: of samples that round to the same time the later one is kept, so
    // that the times stay strictly ascending.
    const auto put = [&](const CursorRecords::Sample &s, double t) {
        const QRectF rect = s.windowFrame.value_or(r);
        // With a frame at (100, 50) of 800 by 600, a pointer at (300, 200) becomes 0.25, 0.25.
        // Positions outside the frame are not clamped and give values below 0 or above 1.
        const double x = media::roundTo4Decimals((s.location.x() - rect.left()) / rect.width());
        const double y = media::roundTo4Decimals((s.location.y() - rect.top()) / rect.height());
        if (!file.t.isEmpty() && file.t.last() >= t) {
            file.x.last() = x;
            file.y.last() = y;
            return;
        }
        file.t.append(t);
        file.x.append(x);
        file.y.append(y);
    };
    const CursorRecords::Sample *before = nullptr;
    for (const auto &s : records.samples) {
        if (!hasArea(s))
            continue;
        if (s.tNanos < t0) {
            before = &s;
            continue;
        }
        // The pointer's last place before the first frame opens the track. If the next sample also
        // rounds to time 0, `put` overwrites it.
        if (before && file.t.isEmpty())
            put(*before, 0);
        put(s, secondsSince(s.tNanos, t0));
        track.timeUncertainty = std::max(track.timeUncertainty, double(s.uncertaintyNanos) / 1e9);
    }
    if (before && file.t.isEmpty())
        put(*before, 0);
    for (const auto &b : records.buttons) {
        if (b.tNanos >= t0)
            file.clicks.append(media::CursorTrackFile::Click{secondsSince(b.tNanos, t0), b.button, b.down});
    }
    // Several early shapes may share time 0; their order still tells which one came last.
    for (const auto &s : records.shapes)
        file.shapes.append(media::CursorTrackFile::Shape{s.tNanos >= t0 ? secondsSince(s.tNanos, t0) : 0.0, s.id});
    for (const auto &[id, image] : records.images) {
        file.cursors.insert(id, media::CursorTrackFile::CursorImage{QString(), media::roundTo4Decimals(image.hx),
                                                             media::roundTo4Decimals(image.hy),
                                                             media::roundTo4Decimals(image.w),
                                                             media::roundTo4Decimals(image.h)});
        // The PNG bytes go beside the file data under the same id, which ties the two together.
        track.images.insert(id, image.png);
    }
    if (file.t.size() < 2)
        return std::nullopt;
    return track;
}

QString cursorImageId(const QImage &image)
{
    // One fixed pixel format makes the id independent of the format the image arrived in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    uchar size[8];
    qToBigEndian<quint32>(quint32(argb.width()), size);
    qToBigEndian<quint32>(quint32(argb.height()), size + 4);
    // The size goes in first, so a 2 by 8 and a 4 by 4 image with the same run of pixels hash
    // differently.
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(size), 8));
    for (int y = 0; y < argb.height(); ++y) {
        // Big-endian ARGB words, so the id does not depend on the host's byte order.
        const auto *row = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        QByteArray line(argb.width() * 4, Qt::Uninitialized);
        for (int x = 0; x < argb.width(); ++x)
            qToBigEndian<quint32>(row[x], line.data() + x * 4);
        hash.addData(line);
    }
    return QStringLiteral("c") + QString::fromLatin1(hash.result().left(4).toHex());
}

std::optional<CursorRecords::Image> cursorImageRecord(const QImage &image, QPoint hotSpot)
{
    if (image.isNull() || image.width() <= 0)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    CursorRecords::Image record;
    record.png = png;
    record.w = image.width();
    record.h = image.height();
    // The hot spot is kept as a fraction of the picture: 8 pixels into a width of 32 gives 0.25.
    // The width was checked above, so it can't be zero here.
    record.hx = hotSpot.x() / record.w;
    record.hy = record.h > 0 ? hotSpot.y() / record.h : 0;
    return record;
}

} // namespace kinora::capture
