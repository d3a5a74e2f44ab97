// The rig media import tests share: a document on a real controller, test-driven extractions,
// the document's state an import may change, and waits for an import's end.
#pragma once

#include "ControllerRig.h"

#include "controller/MediaImport.h"
#include "controller/UndoManager.h"
#include "editing/MediaPlacement.h"
#include "media/ScreenFrameExtractor.h"
#include "model/FrameCatalog.h"
#include "model/JsonCoding.h"
#include "platform/ClipMaker.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/LocalEndpoint.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

namespace kinora::testing::media_import {

inline const QRegularExpression kAssetName(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(.*)$"));

// Import jobs that wait for the test: it reports progress and finishes them.
struct ReportingExtractions
{
    struct Job
    {
        AssetBytes video;
        double longEdge = 0;
        ExtractionCancel cancel;
        std::function<void(double)> progress;
        std::function<void(Result<FrameSetInfo, QString>)> done;
        bool cancelled() const { return cancel && cancel->load(); }
    };
    std::vector<Job> jobs;

    FrameSets sets()
    {
        FrameSets s;
        s.exists = [](const QString &, qint64) { return true; };
        s.extract = [](const AssetBytes &, double, double, QObject *, std::function<void(std::optional<FrameSetInfo>)>) {};
        s.extractReporting = [this](const AssetBytes &video, double longEdge, double, QObject *, ExtractionCancel cancel,
                                    std::function<void(double)> progress,
                                    std::function<void(Result<FrameSetInfo, QString>)> done) {
            jobs.push_back({video, longEdge, std::move(cancel), std::move(progress), std::move(done)});
        };
        return s;
    }
};

inline FrameSetInfo frameSet(const QString &key, qint64 count, double fps = 60)
{
    return FrameSetInfo{key, count, fps, 64, 36};
}

// What an import may change in the document.
struct DocumentState
{
    QList<ProjectManifest::AssetEntry> entries;
    QStringList assetNames;
    int changeCount = 0;
    friend bool operator==(const DocumentState &, const DocumentState &) = default;
};

class ImportFixture
{
public:
    explicit ImportFixture(std::optional<FrameSets> frames = std::nullopt)
        : document(ProjectDocument::createNew()),
          rig(std::make_unique<ControllerRig>(*document->project(), document.get(), std::move(frames)))
    {
        controller().setUndoManager(&undo);
        editing::installMediaPlacement(controller());
    }

    ProjectController &controller() { return *rig->controller; }
    Project &project() { return *document->project(); }

    DocumentState state() const
    {
        QStringList names = document->assets().keys();
        names.sort();
        return {document->assetEntries(), names, document->changeCount()};
    }

    // Everything a save would write of the project and its asset list.
    QByteArray manifest() const { return document->snapshot().manifestData; }

    // Background work the controller still waits for (file opens, extractions).
    bool workPending() { return !controller().findChildren<QFutureWatcherBase *>().isEmpty(); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning() << "cannot write" << path;
        return path;
    }

    QString writeClip(const QString &name, int frames = 30)
    {
        ClipRecipe recipe;
        recipe.frames = frames;
        const QString path = files.filePath(name);
        const QString error = testing::writeClip(path, recipe);
        if (!error.isEmpty())
            qWarning() << "cannot write the clip:" << error;
        return path;
    }

    // The bytes stored under an asset URL.
    QByteArray assetBytes(const QString &url) const
    {
        const QString name = url.mid(QStringLiteral("plinkwave-asset://").size());
        const auto found = document->assets().find(name);
        if (found == document->assets().end())
            return {};
        return found->readAll().valueOr(QByteArray());
    }

    const ProjectManifest::AssetEntry *entry(const QString &fileName) const
    {
        for (const auto &e : document->assetEntries())
            if (e.filename == fileName)
                return &e;
        return nullptr;
    }

    std::unique_ptr<ProjectDocument> document;
    UndoManager undo;
    std::unique_ptr<ControllerRig> rig;
    QTemporaryDir files;
};

// Runs importFile and waits for its end (pictures are read in the background); false when it
// did not end in time.
[[nodiscard]] inline bool importAndWait(ProjectController &controller, const QString &path,
                                 const std::optional<SceneElement> &replacing = std::nullopt)
{
    auto ended = std::make_shared<bool>(false);
    importFile(controller, path, replacing, [ended](const std::optional<ScreenContent> &) { *ended = true; });
    return QTest::qWaitFor([ended] { return *ended; }, 30000);
}

inline const SceneElement *onlyMedia(const VideoScene &scene)
{
    const SceneElement *found = nullptr;
    for (const SceneElement &e : scene.elements()) {
        if (e.kind != SceneElement::Kind::media)
            continue;
        if (found)
            return nullptr;
        found = &e;
    }
    return found;
}

inline QString fileOf(const QString &url)
{
    return url.mid(QStringLiteral("plinkwave-asset://").size());
}


// Each import test program runs with a data folder of its own and FFmpeg kept quiet.
inline bool prepareImportEnvironment(const QTemporaryDir &home)
{
    av_log_set_level(AV_LOG_QUIET);
    if (!home.isValid())
        return false;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    return true;
}

} // namespace kinora::testing::media_import
