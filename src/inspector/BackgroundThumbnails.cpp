/*
 * Answers a request for a small picture from an in-memory hash, or decodes it on the global thread
 * pool. A worker touches neither the hash nor the receiver: it posts the finished image to the
 * application object, whose thread stores it and then calls back. Requests belong on that same
 * thread, because the hash has no lock. Two requests for one key made before the first decode ends
 * both decode, and the later insert replaces the earlier.
 */
#include "inspector/BackgroundThumbnails.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace kinora::inspector {

namespace {

// The size is part of the key, so one picture shown at two sizes takes two entries: "a.png" at 64
// by 40 becomes "a.png@64x40".
QString thumbnailCacheKey(const QString &key, QSize pixels)
{
    return key + u'@' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height());
}

QImage readScaled(QImageReader &reader, QSize pixels)
{
    // When the reader cannot tell the size before decoding, no scaling is set and the picture
    // comes back at full size.
    const QSize full = reader.size();
    // A 400 by 200 picture for a 100 by 100 box has ratios 0.25 and 0.5; 0.5 wins and gives 200 by
    // 100, which overhangs the box in width.
    if (full.isValid() && !full.isEmpty() && pixels.isValid()) {
        // Cover the box: the larger of the two ratios, never enlarged.
        const double scale = std::min(1.0, std::max(double(pixels.width()) / full.width(),
                                                    double(pixels.height()) / full.height()));
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(full.width() * scale))),
                                   std::max(1, int(std::ceil(full.height() * scale)))));
    }
    return reader.read();
}

} // namespace

BackgroundThumbnails &BackgroundThumbnails::shared()
{
    static BackgroundThumbnails cache;
    return cache;
}

qint64 BackgroundThumbnails::byteCount() const
{
    qint64 bytes = 0;
    for (const QImage &image : m_images)
        bytes += image.sizeInBytes();
    return bytes;
}

QImage BackgroundThumbnails::decode(const ThumbnailSource &source, QSize pixels)
{
    if (const auto *path = std::get_if<QString>(&source)) {
        QImageReader reader(*path);
        return readScaled(reader, pixels);
    }
    const auto bytes = std::get<AssetBytes>(source).readAll();
    if (!bytes)
        return {};
    QByteArray data = bytes.value();
    // The buffer points at `data` without copying it, so both are declared ahead of the reader and
    // outlive it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaled(reader, pixels);
}

void BackgroundThumbnails::request(const QString &key, const ThumbnailSource &source, QSize pixels,
                                   QObject *receiver, std::function<void(const QImage &)> ready)
{
    const QString cacheKey = thumbnailCacheKey(key, pixels);
    if (const auto found = m_images.constFind(cacheKey); found != m_images.constEnd()) {
        // On a hit the callback runs before this function returns, so a caller must be ready for
        // it by then.
        ready(*found);
        return;
    }
    const QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([this, source, pixels, cacheKey, guard, ready = std::move(ready)] {
        const QImage image = decode(source, pixels);
        // Back on the main thread: the cache and the receiver are only touched there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, image, cacheKey, guard, ready] {
                if (!image.isNull())
                    m_images.insert(cacheKey, image);
                if (guard)
                    ready(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kinora::inspector
