/*
 * Supplies small pictures of document images, starting at most one decode per asset key. A request
 * turns the source into a key and looks among the finished pictures, then the running jobs, and
 * only then starts a pool job. When the job finishes, its key moves from running to done and ready
 * is emitted, so asking again returns the picture. The job receives only the asset's bytes and a
 * pixel count; both containers are used outside it.
 */
#include "inspector/AssetThumbnails.h"

#include "controller/PictureDecode.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "inspector/MediaInspectorRules.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace kinora::inspector {

namespace {

// Runs on a pool thread: the picture fitted inside a square of `pixels`, aspect kept. The
// reader streams the asset (a large file is never read whole).
QImage decodeAssetThumbnail(const AssetBytes &bytes, int pixels)
{
    const std::unique_ptr<QIODevice> device = bytes.openDevice();
    if (!device || !device->isOpen())
        return {};
    QImageReader reader(device.get());
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // reader.size() is the stored size, before the orientation is applied, so a quarter turn needs
    // the sides swapped.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    // A very thin picture would round to nothing: 4000×10 fitted into 64 gives 64×0, which
    // expandedTo makes 64×1.
    const QSize target = size.scaled(QSize(pixels, pixels), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return readPictureScaled(reader, target);
}

} // namespace

AssetThumbnails::AssetThumbnails(ProjectController &controller, qreal devicePixelRatio, QObject *parent)
    : QObject(parent), m_controller(&controller), m_ratio(devicePixelRatio)
{
}

std::optional<QImage> AssetThumbnails::thumbnail(const QString &src)
{
    const std::optional<QString> key = thumbnailAssetKey(src);
    if (!key || !m_controller)
        return std::nullopt;
    // A null entry is a remembered failure: it is answered with none and not decoded again.
    if (const auto done = m_done.constFind(*key); done != m_done.constEnd())
        return done->isNull() ? std::nullopt : std::optional<QImage>(*done);
    if (m_running.contains(*key))
        return QImage();
    const ProjectDocument *document = m_controller->document();
    const auto found = document ? document->assets().constFind(*key) : ProjectDocument::AssetMap::const_iterator();
    if (!document || found == document->assets().constEnd() || found->isEmpty()) {
        m_done.insert(*key, QImage());
        return std::nullopt;
    }
    m_running.insert(*key);
    const int pixels = int(std::ceil(side * m_ratio));
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before the future is set, so a quick job's finish is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key = *key, src] {
        QImage image = watcher->result();
        watcher->deleteLater();
        image.setDevicePixelRatio(m_ratio);
        m_running.remove(key);
        m_done.insert(key, image);
        emit ready(src);
    });
    watcher->setFuture(QtConcurrent::run(decodeAssetThumbnail, found.value(), pixels));
    return QImage();
}

qint64 AssetThumbnails::bytes() const
{
    qint64 total = 0;
    for (const QImage &image : m_done)
        total += image.sizeInBytes();
    return total;
}

} // namespace kinora::inspector
