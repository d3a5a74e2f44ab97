#pragma once

#include "document/AssetBytes.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <variant>

// Small pictures of the Background section's tiles and picture row, decoded off the main thread
// at the size they are shown (QImageReader::setScaledSize), kept per file name or asset key and
// size for the life of the process, and handed over on the main thread only while the view that
// asked still exists.
namespace kinora::inspector {

// A file among the application's resources, or a project asset's bytes.
using ThumbnailSource = std::variant<QString, AssetBytes>;

class BackgroundThumbnails
{
public:
    // The cache the inspector's sections share.
    static BackgroundThumbnails &shared();

    // The picture `key` scaled to cover `pixels`: at once from the cache, else decoded in the
    // background and given to `ready` on the main thread, unless `receiver` is gone by then. A
    // source that cannot be decoded gives a null image (and is not cached).
    void request(const QString &key, const ThumbnailSource &source, QSize pixels, QObject *receiver,
                 std::function<void(const QImage &)> ready);

    // What the cache holds: entries and their pixel bytes.
    qsizetype count() const { return m_images.size(); }
    qint64 byteCount() const;
    void clear() { m_images.clear(); }

    // Decodes `source` scaled to cover `pixels` (the aspect kept), on the calling thread.
    static QImage decode(const ThumbnailSource &source, QSize pixels);

private:
    QHash<QString, QImage> m_images;
};

} // namespace kinora::inspector
