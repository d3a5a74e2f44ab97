#include "controller/FrameSets.h"

#include "capture/ScreenFrameExtractor.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace kinora {

FrameSets FrameSets::frameCache()
{
    FrameSets sets;
    sets.exists = [](const QString &key, qint64 count) { return capture::ScreenFrameExtractor::framesExist(key, count); };
    sets.extract = [](const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                      std::function<void(std::optional<FrameSetInfo>)> done) {
        // The watcher belongs to the context, so nothing is delivered once it is gone. The
        // bytes are read on the worker: a recording may be large.
        auto *watcher = new QFutureWatcher<std::optional<FrameSetInfo>>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
            const std::optional<FrameSetInfo> result = watcher->result();
            watcher->deleteLater();
            done(result);
        });
        watcher->setFuture(QtConcurrent::run([video, longEdge, maximumFrameRate]() -> std::optional<FrameSetInfo> {
            const Result<QByteArray, QString> bytes = video.readAll();
            if (!bytes.ok())
                return std::nullopt;
            const auto result = capture::ScreenFrameExtractor::extract(*bytes, {}, longEdge, maximumFrameRate);
            if (!result.ok())
                return std::nullopt;
            return FrameSetInfo{result->framesKey, result->frameCount, result->extractFps, result->width, result->height};
        }));
    };
    return sets;
}

} // namespace kinora
