// Media entering a project: stills, videos (on test-driven extractions), logos and chosen
// files, with the assets they store, the elements and scenes they add, their undo, the
// refusals that store nothing, and imports that overlap.
#include "ControllerRig.h"

#include "controller/MediaImport.h"
#include "controller/UndoManager.h"
#include "capture/ScreenFrameExtractor.h"
#include "model/FrameCatalog.h"
#include "model/JsonCoding.h"
#include "editing/MediaPlacement.h"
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
#include "support/TestMain.h"

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::testing;

namespace {

const QRegularExpression kAssetName(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(.*)$"));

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

FrameSetInfo frameSet(const QString &key, qint64 count, double fps = 60)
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

class Fixture
{
public:
    explicit Fixture(std::optional<FrameSets> frames = std::nullopt)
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
[[nodiscard]] bool importAndWait(ProjectController &controller, const QString &path,
                                 const std::optional<SceneElement> &replacing = std::nullopt)
{
    auto ended = std::make_shared<bool>(false);
    importFile(controller, path, replacing, [ended](const std::optional<ScreenContent> &) { *ended = true; });
    return QTest::qWaitFor([ended] { return *ended; }, 30000);
}

const SceneElement *onlyMedia(const VideoScene &scene)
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

QString fileOf(const QString &url)
{
    return url.mid(QStringLiteral("plinkwave-asset://").size());
}

} // namespace

class TestMediaImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    LocalEndpoint *m_endpoint = nullptr;


private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        m_endpoint = LocalEndpoint::receivingAnalytics(this);
    }

    void stillIntoEmptyScene()
    {
        Fixture f;
        const QString path = f.write(QStringLiteral("Photo.PNG"), pngBytes(160, 90));
        const DocumentState before = f.state();
        const ScenePtr scene = f.project().selectedScene();
        const double globalTime = f.project().globalTime();

        QVERIFY(importAndWait(f.controller(), path));

        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(scene->duration(), 3.0);
        const SceneElement *media = onlyMedia(*scene);
        QVERIFY(media);
        QVERIFY(media->key.startsWith(QLatin1String("pw-media-")));
        QCOMPARE(media->key.size(), 9 + 8);
        QCOMPARE(media->name, QStringLiteral("Photo.PNG"));
        QCOMPARE(media->isAuthored, false);
        QCOMPARE(media->z, std::optional<double>(0));
        QVERIFY(media->content);
        QCOMPARE(media->content->type, ScreenContent::Kind::image);
        QCOMPARE(media->content->width, std::optional<qint64>(160));
        QCOMPARE(media->content->height, std::optional<qint64>(90));
        QCOMPARE(media->content->originalName, std::optional<QString>(QStringLiteral("Photo.PNG")));
        QCOMPARE(media->content->framesKey, std::nullopt);
        QVERIFY(media->frame);
        QCOMPARE(media->frame->catalogID, std::optional<QString>(QStringLiteral("flat")));
        QCOMPARE(media->frame->cornerRadius, std::optional<double>(0.1));
        QVERIFY(media->framing);
        QCOMPARE(media->framing->spec->presetID, std::optional<QString>(QStringLiteral("centered")));

        // The transform properties sit where the element does.
        QVERIFY(media->animation);
        QStringList names;
        for (const AnimatedProperty &p : media->animation->properties) {
            names << p.name;
            QVERIFY(p.keyframes.isEmpty());
        }
        QCOMPARE(names, (QStringList{"position.x", "position.y", "position.z", "rotation.x", "rotation.y",
                                     "rotation.z", "scale.x", "scale.y", "scale.z"}));
        QCOMPARE(media->animation->properties.at(0).defaultValue, *media->x);
        QCOMPARE(media->animation->properties.at(1).defaultValue, *media->y);
        QCOMPARE(media->animation->properties.at(6).defaultValue, 1.0);

        // One asset, named by a new UUID and the lower-cased extension.
        const QString file = fileOf(*media->content->src);
        const auto match = kAssetName.match(file);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        QCOMPARE(match.captured(1), QStringLiteral("png"));
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);
        const auto *entry = f.entry(file);
        QVERIFY(entry);
        QCOMPARE(entry->originalName, QStringLiteral("Photo.PNG"));
        QCOMPARE(entry->mediaType, QStringLiteral("image/png"));
        QCOMPARE(entry->cursorSrc, std::nullopt);
        QCOMPARE(entry->origin, std::nullopt);
        QVERIFY(entry->addedAt);
        QCOMPARE(f.assetBytes(*media->content->src), pngBytes(160, 90));
        QCOMPARE(f.project().globalTime(), globalTime);

        // Undo takes the element away and keeps the stored picture; redo brings it back.
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        QVERIFY(f.undo.undo());
        QVERIFY(scene->elements().isEmpty());
        QVERIFY(f.document->assets().contains(file));
        QVERIFY(f.undo.redo());
        QVERIFY(onlyMedia(*scene));
    }

    void stillsBesideMediaMakeANewScene()
    {
        Fixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("a.png"), pngBytes(40, 30))));
        QCoreApplication::processEvents();
        const int before = int(m_endpoint->eventsNamed(QStringLiteral("scene_added")).size());

        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("b.gif"), animatedGif())));

        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.project().scenes().size(), 2);
        const ScenePtr added = f.project().scenes().last();
        QCOMPARE(added->label(), QStringLiteral("Scene 2"));
        QCOMPARE(added->duration(), 3.0);
        QCOMPARE(f.project().selectedScene(), added);
        const SceneElement *gif = onlyMedia(*added);
        QVERIFY2(gif, "an animated GIF is accepted as media, as a still");
        QCOMPARE(gif->content->type, ScreenContent::Kind::image);

        QTRY_COMPARE(int(m_endpoint->eventsNamed(QStringLiteral("scene_added")).size()), before + 1);
        const QJsonObject properties = m_endpoint->eventsNamed(QStringLiteral("scene_added")).last();
        QCOMPARE(properties.value(QStringLiteral("method")).toString(), QStringLiteral("media"));
        QCOMPARE(properties.value(QStringLiteral("distribution")).toString(), QStringLiteral("direct"));

        // One step takes the scene away again.
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        QVERIFY(f.undo.undo());
        QCOMPARE(f.project().scenes().size(), 1);
    }

    void pictureOfADeviceScreenGoesIntoTheDevice()
    {
        Fixture f;
        const auto phone = FrameCatalog::deviceEntry(1320.0 / 2868.0, 0.02);
        QVERIFY(phone);
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("screen.png"), pngBytes(132, 287))));
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        QCOMPARE(media->frame->catalogID, std::optional<QString>(phone->id));
        QCOMPARE(media->frame->cornerRadius, FrameCatalog::descriptor(phone->id)->cornerRadius);
    }

    // What is stored says what the file holds: its extension and media type come from the
    // content when the name says something else; a name that agrees is kept.
    void storedTypeFollowsTheContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<int>("kind");
        const QByteArray png = pngBytes(20, 10);
        const QByteArray jpeg = encodedImage(QImage(20, 10, QImage::Format_RGB32), "jpeg");
        QTest::newRow("picture named .DAT") << "pasted.DAT" << png << "png" << "image/png" << int(ScreenContent::Kind::image);
        QTest::newRow("picture named .mov") << "still.mov" << png << "png" << "image/png" << int(ScreenContent::Kind::image);
        QTest::newRow("JPEG named .jpeg") << "photo.jpeg" << jpeg << "jpeg" << "image/jpeg" << int(ScreenContent::Kind::image);
        QTest::newRow("JPEG named .png") << "photo.png" << jpeg << "jpg" << "image/jpeg" << int(ScreenContent::Kind::image);
        ClipRecipe mp4;
        mp4.container = QStringLiteral("mp4");
        QTest::newRow("MP4 named .png") << "movie.png" << makeClip(mp4) << "mp4" << "video/mp4" << int(ScreenContent::Kind::video);
        QTest::newRow("MOV named .png") << "movie.png" << makeClip(ClipRecipe{}) << "mov" << "video/quicktime" << int(ScreenContent::Kind::video);
        QTest::newRow("MOV named .mov") << "movie.mov" << makeClip(ClipRecipe{}) << "mov" << "video/quicktime" << int(ScreenContent::Kind::video);
    }
    void storedTypeFollowsTheContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(QString, mediaType);
        QFETCH(int, kind);
        Fixture f;
        auto ended = std::make_shared<bool>(false);
        importFile(f.controller(), f.write(name, bytes), std::nullopt,
                   [ended](const std::optional<ScreenContent> &) { *ended = true; });
        if (kind == int(ScreenContent::Kind::video)) {
            QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
            f.rig->extractions.finishNext(frameSet(QStringLiteral("moviekey"), 6));
        }
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 30000);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        QCOMPARE(int(media->content->type), kind);
        const QString file = fileOf(*media->content->src);
        QCOMPARE(kAssetName.match(file).captured(1), extension);
        QCOMPARE(f.entry(file)->mediaType, mediaType);
        QCOMPARE(f.entry(file)->originalName, name);
        QCOMPARE(f.assetBytes(*media->content->src), bytes);
    }

    void refusalsStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("video");
        const QByteArray text = QByteArray("plain text, not media\n").repeated(40);
        // What a file holds decides, not its name.
        QTest::newRow("text named .mp4") << "notes.mp4" << text
                                         << "\u201Cnotes.mp4\u201D isn't a picture or a video that can be imported."
                                         << true;
        ClipRecipe recipe;
        recipe.frames = 30;
        const QByteArray clip = makeClip(recipe);
        QTest::newRow("truncated movie") << "cut.mov" << clip.left(clip.size() / 2)
                                         << "Couldn't process the video \u201Ccut.mov\u201D. It may use an "
                                            "unsupported format."
                                         << true;
        QTest::newRow("text named .png") << "notes.png" << text
                                         << "\u201Cnotes.png\u201D isn't a picture or a video that can be imported."
                                         << false;
        QTest::newRow("unknown type") << "notes.txt" << text
                                      << "\u201Cnotes.txt\u201D isn't a picture or a video that can be imported."
                                      << false;
        const QByteArray png = pngBytes(64, 48);
        QTest::newRow("truncated picture") << "half.png" << png.left(png.size() / 2)
                                           << "\u201Chalf.png\u201D isn't a picture or a video that can be imported."
                                           << false;
        QTest::newRow("picture too large")
            << "wide.png" << pngBytes(16385, 2)
            << "The picture \u201Cwide.png\u201D is too large to import: 16385 \u00D7 2 pixels, at most 16384 on a side."
            << false;
    }
    void refusalsStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(bool, video);
        Fixture f;
        const QString path = f.write(name, bytes);
        const DocumentState before = f.state();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);

        importFile(f.controller(), path);

        QTRY_COMPARE_WITH_TIMEOUT(f.controller().mediaImportError(), std::optional<QString>(message), 30000);
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(f.undo.undoCount(), 0);
        QVERIFY(f.rig->extractions.jobs.empty());
        QCOMPARE(extracting.count(), 0);
        Q_UNUSED(video);
    }

    // The kind comes from the file's first bytes: a picture named as a movie is imported as a
    // picture, a movie named as a picture as a movie.
    void contentDecidesTheKind()
    {
        Fixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("still.mov"), pngBytes(40, 30))));
        const SceneElement *picture = onlyMedia(*f.project().selectedScene());
        QVERIFY(picture);
        QCOMPARE(picture->content->type, ScreenContent::Kind::image);
        QCOMPARE(picture->content->width, std::optional<qint64>(40));
        QVERIFY(f.rig->extractions.jobs.empty());

        Fixture g;
        importFile(g.controller(), g.write(QStringLiteral("movie.png"), makeClip(ClipRecipe{})));
        QTRY_COMPARE_WITH_TIMEOUT(g.rig->extractions.jobs.size(), size_t(1), 30000);
        g.rig->extractions.finishNext(frameSet(QStringLiteral("moviekey"), 6));
        const SceneElement *movie = onlyMedia(*g.project().selectedScene());
        QVERIFY(movie);
        QCOMPARE(movie->content->type, ScreenContent::Kind::video);
        QCOMPARE(g.controller().mediaImportError(), std::nullopt);
    }

    // A large file that is no media is refused from its first bytes, without being read
    // whole: far quicker than reading it.
    void largeNonMediaIsRefusedAtOnce()
    {
        Fixture f;
        const QString path = f.files.filePath(QStringLiteral("disk.iso"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray("not media at all").repeated(64)) > 0);
            QVERIFY(file.resize(qint64(1) << 30)); // 1 GiB, sparse
        }
        QElapsedTimer read;
        read.start();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            while (file.read(chunk.data(), chunk.size()) > 0) {
            }
        }
        const qint64 readingWhole = read.nsecsElapsed();
        const DocumentState before = f.state();
        QElapsedTimer import;
        import.start();
        importFile(f.controller(), path);
        const qint64 importing = import.nsecsElapsed();
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("\u201Cdisk.iso\u201D isn't a picture or a video that can be imported."));
        QVERIFY(f.state() == before);
        QVERIFY2(importing * 4 < readingWhole, qPrintable(QStringLiteral("import %1 ms, reading the file %2 ms")
                                                              .arg(importing / 1e6)
                                                              .arg(readingWhole / 1e6)));
    }

    // A movie whose frames run out well before the length its header gives is imported with
    // the frames there are, and the user is told it ended early.
    void videoCutShortIsReported_data()
    {
        QTest::addColumn<int>("decodedFrames");
        QTest::addColumn<bool>("told");
        QTest::newRow("35 of 240 frames") << 35 << true;
        QTest::newRow("all frames") << 240 << false;
        QTest::newRow("one frame short") << 239 << false;
    }
    void videoCutShortIsReported()
    {
        QFETCH(int, decodedFrames);
        QFETCH(bool, told);
        Fixture f;
        importFile(f.controller(), f.writeClip(QStringLiteral("Cut.mov"), 240)); // 4 s at 60 fps
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("cutkey"), decodedFrames));
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        QCOMPARE(media->content->frameCount, std::optional<qint64>(decodedFrames));
        const QString message = f.controller().mediaImportError().value_or(QString());
        QCOMPARE(message.contains(QStringLiteral("\u201CCut.mov\u201D ended early")), told);
        if (told)
            QVERIFY2(message.contains(QStringLiteral("0.6 s of its 4.0 s")), qPrintable(message));
    }

    // A file whose name is not valid UTF-8 reaches the import (from a dropped or pasted
    // address) under a name with the bad bytes replaced, which no file has: the user is told
    // what is wrong with the name, not that the file is unreadable.
    void nameThatIsNotUtf8()
    {
        Fixture f;
        for (const QByteArray &raw : {QByteArray("bad\xff.png"), QByteArray("clip\xfe\xff.mov")}) {
            const QByteArray native = QFile::encodeName(f.files.path()) + '/' + raw;
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            // The temporary folder cannot name this file to remove it: it goes here.
            const auto removeRaw = qScopeGuard([native] { ::unlink(native.constData()); });
            const QString path = QUrl::fromEncoded("file://" + native.toPercentEncoding("/")).toLocalFile();
            const QString name = QFileInfo(path).fileName();
            QVERIFY(name.contains(QChar::ReplacementCharacter));
            importFile(f.controller(), path);
            QCOMPARE(f.controller().mediaImportError().value_or(QString()),
                     QStringLiteral("\u201C%1\u201D can't be opened because its name is not valid UTF-8 text. "
                                    "Rename the file, then import it again.")
                         .arg(name));
        }
        QCoreApplication::processEvents();
        QVERIFY(f.document->assetEntries().isEmpty());
        QVERIFY(!f.controller().isExtractingMedia());
    }

    void unreadableFiles()
    {
        Fixture f;
        importFile(f.controller(), f.files.filePath(QStringLiteral("gone.png")));
        QCOMPARE(f.controller().mediaImportError().value_or(QStringLiteral("(none)")),
                 QStringLiteral("Couldn't read the image \u201Cgone.png\u201D."));
        importFile(f.controller(), f.files.filePath(QStringLiteral("gone.mov")));
        QTRY_COMPARE(f.controller().mediaImportError(),
                     std::optional<QString>("Couldn't read the video \u201Cgone.mov\u201D."));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QVERIFY(f.document->assetEntries().isEmpty());
    }

    void videoIntoEmptySceneFitsItAndMovesThePlayhead()
    {
        Fixture f;
        f.project().addScene(QStringLiteral("Scene 2"), 4.0);
        f.project().setSelectedSceneID(f.project().scenes().last()->id());
        const ScenePtr scene = f.project().selectedScene();
        const QString path = f.writeClip(QStringLiteral("Clip.MOV"));
        const DocumentState before = f.state();

        importFile(f.controller(), path);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Video"));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
        QCOMPARE(f.rig->extractions.jobs.front().longEdge, 1750.0);
        QVERIFY2(f.state() == before, "nothing is stored before the frames are there");

        f.rig->extractions.cached.insert(QStringLiteral("clipkey/126"));
        f.rig->extractions.finishNext(frameSet(QStringLiteral("clipkey"), 126)); // 2.1 s
        QCOMPARE(f.controller().isExtractingMedia(), false);

        QCOMPARE(scene->duration(), 2.25);
        const SceneElement *media = onlyMedia(*scene);
        QVERIFY(media);
        QCOMPARE(media->name, QStringLiteral("Clip.MOV"));
        const ScreenContent &content = *media->content;
        QCOMPARE(content.type, ScreenContent::Kind::video);
        QCOMPARE(content.framesKey, std::optional<QString>(QStringLiteral("clipkey")));
        QCOMPARE(content.frameCount, std::optional<qint64>(126));
        QCOMPARE(content.extractFps, std::optional<double>(60));
        QCOMPARE(content.extractLongEdge, std::optional<double>(1750));
        QCOMPARE(content.cursor, std::nullopt);
        const QString file = fileOf(*content.src);
        QCOMPARE(kAssetName.match(file).captured(1), QStringLiteral("mov"));
        QCOMPARE(f.entry(file)->mediaType, QStringLiteral("video/quicktime"));
        QCOMPARE(f.entry(file)->originalName, QStringLiteral("Clip.MOV"));
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);

        // Half a frame into the receiving scene.
        const double f0 = f.project().fps() < 2 ? 1.0 : double(f.project().fps());
        QCOMPARE(f.project().globalTime(), 3.0 + 0.5 / f0);

        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        QVERIFY(f.undo.undo());
        QCOMPARE(scene->duration(), 4.0);
        QVERIFY(scene->elements().isEmpty());
        QVERIFY(f.document->assets().contains(file));
    }

    void videoDurations_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<double>("sceneBefore");
        QTest::addColumn<double>("sceneAfter");
        QTest::newRow("empty scene shrinks to the clip") << qint64(126) << false << 3.0 << 2.25;
        QTest::newRow("longer than 600 s") << qint64(601 * 60) << false << 3.0 << 600.0;
        QTest::newRow("shorter than a quarter second") << qint64(3) << false << 3.0 << 0.25;
        QTest::newRow("a scene with text keeps a longer duration") << qint64(126) << true << 3.0 << 3.0;
        QTest::newRow("a scene with text grows to the clip") << qint64(300) << true << 3.0 << 5.0;
    }
    void videoDurations()
    {
        QFETCH(qint64, frames);
        QFETCH(bool, withText);
        QFETCH(double, sceneBefore);
        QFETCH(double, sceneAfter);
        Fixture f;
        const ScenePtr scene = f.project().selectedScene();
        scene->setDuration(sceneBefore);
        if (withText)
            scene->setElements({makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-00000001"))});
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("k"), frames));
        QCOMPARE(scene->duration(), sceneAfter);
        QVERIFY(onlyMedia(*scene));
    }

    void videoWhilePlayingLeavesThePlayhead()
    {
        Fixture f;
        f.project().seek(1.2);
        const double playhead = f.project().globalTime();
        f.project().setPlaybackState(Project::PlaybackState::playing);
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("k"), 240)); // the scene grows to 4 s
        QVERIFY(onlyMedia(*f.project().selectedScene()));
        QCOMPARE(f.project().globalTime(), playhead);
    }

    void failedExtractionAndClosedWindow_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::addColumn<QString>("message");
        QTest::newRow("extraction fails") << false
                                          << "Couldn't process the video \u201Cc.mov\u201D. It may use an unsupported "
                                             "format.";
        QTest::newRow("window closed meanwhile") << true
                                                 << "The project window closed before the video could be imported.";
    }
    void failedExtractionAndClosedWindow()
    {
        QFETCH(bool, closeWindow);
        QFETCH(QString, message);
        ReportingExtractions extractions;
        Fixture f(extractions.sets());
        const DocumentState before = f.state();
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(1), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        if (closeWindow) {
            f.controller().setDocument(nullptr);
            extractions.jobs.front().done(frameSet(QStringLiteral("k"), 60));
        } else {
            extractions.jobs.front().done(Err(QStringLiteral("no frame decoded")));
        }
        QCOMPARE(f.controller().mediaImportError(), std::optional<QString>(message));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    void overlappingImportsShareTheOverlay()
    {
        ReportingExtractions extractions;
        Fixture f(extractions.sets());
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")));
        importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")));
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(3), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(extracting.count(), 1);

        // Progress is the share of all the work running together.
        extractions.jobs[0].progress(0.6);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.2);
        extractions.jobs[1].progress(0.3);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.3);
        extractions.jobs[1].progress(0.1); // never backwards
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.3);

        // The first to finish leaves the others' overlay up.
        extractions.jobs[0].done(frameSet(QStringLiteral("a"), 60));
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.controller().mediaExtractionProgress(), (1.0 + 0.3 + 0.0) / 3);
        extractions.jobs[2].done(Err(QStringLiteral("broken")));
        QVERIFY(f.controller().isExtractingMedia());
        QVERIFY(f.controller().mediaImportError());
        extractions.jobs[1].progress(1.0);
        QVERIFY(f.controller().mediaExtractionProgress() < 1.0);
        extractions.jobs[1].done(frameSet(QStringLiteral("b"), 60));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QCOMPARE(extracting.count(), 2);

        // a into the empty first scene, b into a new one.
        QCOMPARE(f.project().scenes().size(), 2);
        QCOMPARE(onlyMedia(*f.project().scenes().at(0))->content->framesKey, std::optional<QString>("a"));
        QCOMPARE(onlyMedia(*f.project().scenes().at(1))->content->framesKey, std::optional<QString>("b"));

        // A new import starts its progress from 0.
        importFile(f.controller(), f.writeClip(QStringLiteral("d.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(4), 30000);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
    }

    void cancellingOneOfTwoImports()
    {
        ReportingExtractions extractions;
        Fixture f(extractions.sets());
        const DocumentState before = f.state();
        const QByteArray manifestBefore = f.manifest();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        std::optional<std::optional<ScreenContent>> a, b;
        const VideoImportHandle first = importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")), std::nullopt,
                                                   [&](std::optional<ScreenContent> content) { a = content; });
        const VideoImportHandle second = importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")), std::nullopt,
                                                    [&](std::optional<ScreenContent> content) { b = content; });
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(2), 30000);
        QVERIFY(f.controller().canCancelMediaExtraction());
        QVERIFY(first.isRunning() && second.isRunning());
        extractions.jobs[0].progress(0.8);
        extractions.jobs[1].progress(0.2);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.5);

        first.cancel();
        // Which job was the first file's is told by its raised flag (the files open in any order).
        QCOMPARE(extractions.jobs[0].cancelled() + extractions.jobs[1].cancelled(), 1);
        ReportingExtractions::Job &stopped = extractions.jobs[0].cancelled() ? extractions.jobs[0] : extractions.jobs[1];
        ReportingExtractions::Job &going = extractions.jobs[0].cancelled() ? extractions.jobs[1] : extractions.jobs[0];
        QVERIFY(a.has_value());
        QVERIFY(!*a);
        QVERIFY(!first.isRunning());
        QVERIFY(!b.has_value());
        // The overlay stays for the other import, with its progress alone.
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(extracting.count(), 1);
        const double goingProgress = &going == &extractions.jobs[0] ? 0.8 : 0.2;
        QCOMPARE(f.controller().mediaExtractionProgress(), goingProgress);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);

        // What the stopped worker still delivers changes nothing; cancelling again neither.
        stopped.progress(0.9);
        stopped.done(frameSet(QStringLiteral("late"), 60));
        first.cancel();
        QCOMPARE(f.controller().mediaExtractionProgress(), goingProgress);
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);

        going.done(frameSet(QStringLiteral("b"), 60));
        QVERIFY(b.has_value() && b->has_value());
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QCOMPARE(extracting.count(), 2);
        QVERIFY(!f.controller().canCancelMediaExtraction());
        QVERIFY(!going.cancelled());
        second.cancel(); // finished: nothing to stop
        QCOMPARE(f.project().scenes().size(), 1);
        const SceneElement *added = onlyMedia(*f.project().scenes().at(0));
        QVERIFY(added);
        QCOMPARE(added->content->framesKey, std::optional<QString>("b"));
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);
        QCOMPARE(f.document->assetEntries().last().originalName, QStringLiteral("b.mov"));

        // Undo takes back the one import that happened.
        f.undo.undo();
        QCOMPARE(f.project().scenes().at(0)->elements().size(), 0);
        f.undo.redo();
        QCOMPARE(onlyMedia(*f.project().scenes().at(0))->content->framesKey, std::optional<QString>("b"));
    }

    void cancellingBeforeOrDuringExtraction_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while the file is opened") << "opening";
        QTest::newRow("as the overlay comes up") << "overlay";
        QTest::newRow("from the overlay while extracting") << "extracting";
    }

    void cancellingBeforeOrDuringExtraction()
    {
        QFETCH(QString, when);
        ReportingExtractions extractions;
        Fixture f(extractions.sets());
        const QByteArray manifestBefore = f.manifest();
        const DocumentState before = f.state();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        int finishedCalls = 0;
        std::optional<ScreenContent> result = ScreenContent{};
        const auto finished = [&](std::optional<ScreenContent> content) {
            ++finishedCalls;
            result = content;
        };
        VideoImportHandle one;
        if (when == QLatin1String("overlay")) {
            QObject::connect(&f.controller(), &ProjectController::isExtractingMediaChanged, &f.controller(), [&] {
                if (f.controller().isExtractingMedia())
                    one.cancel();
            });
        }
        one = importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")), std::nullopt, finished);
        if (when == QLatin1String("opening")) {
            one.cancel();
            QCOMPARE(finishedCalls, 1);
            QTRY_VERIFY_WITH_TIMEOUT(!f.workPending(), 30000);
            QCOMPARE(extractions.jobs.size(), size_t(0));
            QCOMPARE(extracting.count(), 0);
        } else if (when == QLatin1String("overlay")) {
            QTRY_COMPARE_WITH_TIMEOUT(finishedCalls, 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!f.workPending(), 30000);
            QCOMPARE(extractions.jobs.size(), size_t(0));
            QCOMPARE(extracting.count(), 2);
            QCOMPARE(f.controller().isExtractingMedia(), false);
            QVERIFY(!f.controller().canCancelMediaExtraction());
        } else {
            importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")), std::nullopt, finished);
            QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(2), 30000);
            extractions.jobs[0].progress(0.5);
            f.controller().cancelMediaExtractions();
            QVERIFY(extractions.jobs[0].cancelled() && extractions.jobs[1].cancelled());
            QCOMPARE(finishedCalls, 2);
            QCOMPARE(f.controller().isExtractingMedia(), false);
            QCOMPARE(extracting.count(), 2);
            for (ReportingExtractions::Job &job : extractions.jobs)
                job.done(frameSet(QStringLiteral("late"), 60));
            QCOMPARE(finishedCalls, 2);

            // The next import's progress starts afresh.
            importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
            QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(3), 30000);
            QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
            extractions.jobs[2].progress(0.25);
            QCOMPARE(f.controller().mediaExtractionProgress(), 0.25);
            f.controller().cancelMediaExtractions();
        }
        QCOMPARE(result, std::nullopt);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);
        QCOMPARE(f.undo.canUndo(), false);
    }

    // The frame cache's extractor is handed the flag: raised, it writes nothing.
    void frameCacheExtractionHonoursTheCancel_data()
    {
        QTest::addColumn<bool>("raised");
        QTest::newRow("raised") << true;
        QTest::newRow("left down") << false;
    }

    void frameCacheExtractionHonoursTheCancel()
    {
        QFETCH(bool, raised);
        ClipRecipe recipe;
        recipe.frames = 20;
        recipe.width = raised ? 88 : 90; // sets of their own
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mov"));
        QCOMPARE(writeClip(path, recipe), QString());
        auto bytes = AssetBytes::fromFile(path);
        QVERIFY(bytes.ok());
        const QDir frames(capture::ScreenFrameExtractor::framesRootDirectory());
        const QStringList framesBefore = frames.entryList(QDir::Files | QDir::Hidden);

        QObject context;
        const ExtractionCancel cancel = std::make_shared<std::atomic_bool>(raised);
        std::optional<Result<FrameSetInfo, QString>> outcome;
        FrameSets::frameCache().extractWithProgress(
            *bytes, 1750, 60, &context, [](double) {},
            [&](Result<FrameSetInfo, QString> extracted) { outcome = std::move(extracted); }, cancel);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 120000);
        QCOMPARE(outcome->ok(), !raised);
        if (raised) {
            QCOMPARE(frames.entryList(QDir::Files | QDir::Hidden), framesBefore);
        } else {
            QCOMPARE((*outcome)->frameCount, 20);
            QVERIFY(capture::ScreenFrameExtractor::framesExist((*outcome)->framesKey, 20));
        }
    }

    void recordingWithCursorTrack()
    {
        // The real extractor into the frame cache, on a small HEVC movie.
        Fixture f(FrameSets::frameCache());
        ClipRecipe recipe;
        recipe.codec = QStringLiteral("libx265");
        recipe.frames = 60;
        recipe.frameRate = {30, 1};
        recipe.timeBase = {1, 30};
        const QString path = f.files.filePath(QStringLiteral("Screen Recording.mov"));
        QCOMPARE(writeClip(path, recipe), QString());

        capture::CursorTrack track;
        track.file.capW = 64;
        track.file.capH = 36;
        track.file.t = {0, 0.5, 1.0};
        track.file.x = {0.1, 0.5, 0.9};
        track.file.y = {0.2, 0.4, 0.6};
        track.file.shapes = {{0, QStringLiteral("arrow")}, {0.5, QStringLiteral("hand")}};
        track.file.clicks = {{0.6, 1, true}, {0.7, 1, false}};
        track.file.cursors.insert(QStringLiteral("arrow"), {QString(), 0.1, 0.1, 16, 16});
        track.file.cursors.insert(QStringLiteral("hand"), {QString(), 0.3, 0.1, 16, 16});
        track.images.insert(QStringLiteral("arrow"), pngBytes(16, 16));
        track.images.insert(QStringLiteral("hand"), pngBytes(12, 16));

        const DocumentState before = f.state();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        f.controller().setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        std::optional<std::optional<ScreenContent>> result;
        VideoImportOptions options;
        options.cursorTrack = track;
        options.origin = QStringLiteral("record");
        options.name = QStringLiteral("Take 1");
        options.longEdge = kRecordingLongEdge;
        importVideo(f.controller(), path, options, [&](std::optional<ScreenContent> content) { result = content; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 180000));
        QVERIFY2(*result, qPrintable(f.controller().mediaImportError().value_or(QString())));
        QCOMPARE(extracting.count(), 2);
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));

        const ScreenContent content = **result;
        QCOMPARE(content.type, ScreenContent::Kind::video);
        QCOMPARE(content.frameCount, std::optional<qint64>(60));
        QCOMPARE(content.extractFps, std::optional<double>(30));
        QCOMPARE(content.width, std::optional<qint64>(64));
        QCOMPARE(content.height, std::optional<qint64>(36));
        QCOMPARE(content.originalName, std::optional<QString>(QStringLiteral("Take 1")));
        QCOMPARE(content.extractLongEdge, std::optional<double>(2500));
        QCOMPARE(content.cursor, std::optional<CursorSettings>(CursorSettings{true, 1.0, 0.65, std::nullopt}));
        QVERIFY(capture::ScreenFrameExtractor::framesExist(*content.framesKey, *content.frameCount));

        // Cursor images, then the track, then the video; the sidecars share a stem of their own.
        const QList<ProjectManifest::AssetEntry> entries = f.document->assetEntries().mid(before.entries.size());
        QCOMPARE(entries.size(), 4);
        QCOMPARE(f.document->changeCount(), before.changeCount + 4);
        const ProjectManifest::AssetEntry &video = entries.at(3);
        QCOMPARE(video.filename, fileOf(*content.src));
        QCOMPARE(video.originalName, QStringLiteral("Take 1"));
        QCOMPARE(video.origin, std::optional<QString>(QStringLiteral("record")));
        QCOMPARE(video.mediaType, QStringLiteral("video/quicktime"));
        const QString trackName = entries.at(2).filename;
        QVERIFY(trackName.endsWith(QLatin1String(".cursor.json")));
        const QString stem = trackName.chopped(QStringLiteral(".cursor.json").size());
        QVERIFY2(kAssetName.match(stem + QStringLiteral(".x")).hasMatch(), qPrintable(stem));
        QVERIFY(!video.filename.startsWith(stem));
        QCOMPARE(entries.at(2).mediaType, QStringLiteral("application/json"));
        QCOMPARE(entries.at(2).originalName, trackName);
        QCOMPARE(video.cursorSrc, std::optional<QString>(QStringLiteral("plinkwave-asset://") + trackName));
        QCOMPARE(content.cursorSrc, video.cursorSrc);
        QSet<QString> images{entries.at(0).filename, entries.at(1).filename};
        QCOMPARE(images, (QSet<QString>{stem + QStringLiteral(".cursor-arrow.png"), stem + QStringLiteral(".cursor-hand.png")}));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(entries.at(i).mediaType, QStringLiteral("image/png"));
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + stem + QStringLiteral(".cursor-hand.png")),
                 pngBytes(12, 16));

        const auto stored = capture::CursorTrackFile::decode(f.assetBytes(*content.cursorSrc));
        QVERIFY(stored);
        QCOMPARE(stored->cursors.value(QStringLiteral("arrow")).file, stem + QStringLiteral(".cursor-arrow.png"));
        QCOMPARE(stored->cursors.value(QStringLiteral("hand")).file, stem + QStringLiteral(".cursor-hand.png"));
        QCOMPARE(stored->clicks, track.file.clicks);

        // The movie's own bytes.
        QFile movie(path);
        QVERIFY(movie.open(QIODevice::ReadOnly));
        QCOMPARE(f.assetBytes(*content.src), movie.readAll());
        // importVideo alone adds no element.
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    void cursorTrackThatCannotBeStoredStoresNone()
    {
        ReportingExtractions extractions;
        Fixture f(extractions.sets());
        capture::CursorTrack track;
        track.file.cursors.insert(QStringLiteral("../evil"), {});
        track.images.insert(QStringLiteral("../evil"), pngBytes(4, 4));
        VideoImportOptions options;
        options.cursorTrack = track;
        std::optional<std::optional<ScreenContent>> result;
        importVideo(f.controller(), f.writeClip(QStringLiteral("c.mov")), options,
                    [&](std::optional<ScreenContent> content) { result = content; });
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(1), 30000);
        extractions.jobs.front().done(frameSet(QStringLiteral("k"), 60));
        QVERIFY(result && *result);
        QCOMPARE((*result)->cursor, std::nullopt);
        QCOMPARE((*result)->cursorSrc, std::nullopt);
        QCOMPARE(f.document->assetEntries().size(), 1);
        QCOMPARE(f.document->assetEntries().first().cursorSrc, std::nullopt);
    }

    void replacingMedia()
    {
        Fixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("first.png"), pngBytes(40, 30))));
        const SceneElement media = *onlyMedia(*f.project().selectedScene());

        // Without scene editing's replacement nothing is read or stored.
        const DocumentState before = f.state();
        importFile(f.controller(), f.write(QStringLiteral("second.png"), pngBytes(50, 30)), media);
        QVERIFY(f.state() == before);

        QList<QPair<QUuid, ScreenContent>> replaced;
        f.controller().hooks().replaceMedia = [&](const SceneElement &element, const ScreenContent &content) {
            replaced.append({element.id, content});
        };
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("second.png"), pngBytes(50, 30)), media));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced.first().first, media.id);
        QCOMPARE(replaced.first().second.originalName, std::optional<QString>(QStringLiteral("second.png")));
        QCOMPARE(replaced.first().second.width, std::optional<qint64>(50));

        // A video replacement keeps the overlay's title and the playhead.
        f.controller().setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        const double playhead = f.project().globalTime();
        importFile(f.controller(), f.writeClip(QStringLiteral("third.mov")), media);
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));
        f.rig->extractions.finishNext(frameSet(QStringLiteral("third"), 60));
        QCOMPARE(replaced.size(), 2);
        QCOMPARE(replaced.last().second.framesKey, std::optional<QString>(QStringLiteral("third")));
        QCOMPARE(f.project().globalTime(), playhead);
        QCOMPARE(f.project().scenes().size(), 1);
    }

    // The element being replaced is deleted while its new video is processed: the
    // replacement reports that it did not happen.
    void replacedElementDeletedDuringExtraction()
    {
        Fixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("first.png"), pngBytes(40, 30))));
        const SceneElement media = *onlyMedia(*f.project().selectedScene());
        int replacements = 0;
        f.controller().hooks().replaceMedia = [&](const SceneElement &, const ScreenContent &) { ++replacements; };
        std::optional<std::optional<ScreenContent>> reported;
        importFile(f.controller(), f.writeClip(QStringLiteral("late.mov")), media,
                   [&](std::optional<ScreenContent> content) { reported = content; });
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.project().selectedScene()->setElements({});
        f.rig->extractions.finishNext(frameSet(QStringLiteral("late"), 60));
        QVERIFY(reported);
        QCOMPARE(*reported, std::nullopt);
        QCOMPARE(replacements, 0);
    }

    void logos_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("wide logo is limited") << QSize(4000, 1000) << 288.0 << 72.0 << 1578.0 << 954.0;
        QTest::newRow("small logo keeps its size") << QSize(100, 50) << 100.0 << 50.0 << 1766.0 << 976.0;
    }
    void logos()
    {
        QFETCH(QSize, picture);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, x);
        QFETCH(double, y);
        Fixture f;
        f.project().setWidth(1920);
        f.project().setHeight(1080);
        replaceLogoImage(f.controller(), std::nullopt,
                         f.write(QStringLiteral("logo.png"), pngBytes(picture.width(), picture.height())));
        const ScenePtr scene = f.project().selectedScene();
        QTRY_COMPARE(scene->elementCount(SceneElement::Kind::logo), 1);
        const SceneElement logo = scene->elements().first();
        QCOMPARE(logo.name, QStringLiteral("Logo 1"));
        QVERIFY(logo.key.startsWith(QLatin1String("pw-logo-")));
        QCOMPARE(logo.logoWidth, std::optional<double>(width));
        QCOMPARE(logo.x, std::optional<double>(x));
        QCOMPARE(logo.y, std::optional<double>(y));
        QCOMPARE(y + height + 54.0, 1080.0);
        QCOMPARE(logo.z, std::nullopt);
        QCOMPARE(logo.frame, std::nullopt);
        QStringList names;
        for (const AnimatedProperty &p : logo.animation->properties)
            names << p.name;
        QCOMPARE(names, (QStringList{"opacity", "x", "y", "scale", "rotation"}));
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Logo"));

        // A scene holds one logo; a second is ignored.
        QCoreApplication::processEvents();
        const DocumentState before = f.state();
        replaceLogoImage(f.controller(), std::nullopt, f.write(QStringLiteral("other.png"), pngBytes(10, 10)));
        QCOMPARE(scene->elementCount(SceneElement::Kind::logo), 1);
        QVERIFY(f.state() == before);

        // Replacing the picture keeps size and place.
        replaceLogoImage(f.controller(), logo, f.write(QStringLiteral("new.jpg"), pngBytes(30, 30)));
        QTRY_VERIFY(scene->elements().first().content->src != logo.content->src);
        const SceneElement replaced = scene->elements().first();
        QCOMPARE(replaced.id, logo.id);
        QCOMPARE(replaced.logoWidth, logo.logoWidth);
        QCOMPARE(replaced.x, logo.x);
        QCOMPARE(replaced.y, logo.y);
        QVERIFY(replaced.content->src != logo.content->src);
        QCOMPARE(replaced.content->originalName, std::optional<QString>(QStringLiteral("new.jpg")));
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Replace Image"));
    }

    void animatedLogoIsRefusedAndStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("gif") << animatedGif();
        QByteArray png = pngBytes(8, 8);
        QByteArray control = QByteArray::fromHex("00000008") + "acTL" + QByteArray::fromHex("0000000200000000")
                             + QByteArray::fromHex("00000000");
        QTest::newRow("apng") << png.left(33) + control + png.mid(33);
    }
    void animatedLogoIsRefusedAndStoresNothing()
    {
        QFETCH(QByteArray, bytes);
        Fixture f;
        const DocumentState before = f.state();
        replaceLogoImage(f.controller(), std::nullopt, f.write(QStringLiteral("moving.gif"), bytes));
        QTRY_COMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("That image is animated. Logos must be a single still frame."));
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    void chosenFilesBecomeAssetsOnly()
    {
        Fixture f;
        const QByteArray clip = pngBytes(12, 12);
        const QString upper = f.write(QStringLiteral("MOVIE.MOV"), "not looked at");
        const QString a = f.write(QStringLiteral("same.png"), clip);
        const QString big = f.write(QStringLiteral("big.wav"), QByteArray(3 << 20, 'w'));
        const QString missing = f.files.filePath(QStringLiteral("missing.mp3"));
        const DocumentState before = f.state();
        const QJsonObject scenesBefore = json::toJson(ProjectDocument::sceneEntry(*f.project().selectedScene())).toObject();

        importFiles(f.controller(), {upper, a, missing, a, big});

        QCOMPARE(f.document->changeCount(), before.changeCount + 4);
        const QList<ProjectManifest::AssetEntry> entries = f.document->assetEntries().mid(before.entries.size());
        QCOMPARE(entries.size(), 4);
        QCOMPARE(kAssetName.match(entries.at(0).filename).captured(1), QStringLiteral("mov"));
        QCOMPARE(entries.at(0).originalName, QStringLiteral("MOVIE.MOV"));
        QCOMPARE(entries.at(0).mediaType, QStringLiteral("video/quicktime"));
        QVERIFY(entries.at(1).filename != entries.at(2).filename);
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + entries.at(1).filename), clip);
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + entries.at(2).filename), clip);
        QCOMPARE(entries.at(3).mediaType, QStringLiteral("audio/wav"));
        QVERIFY2(f.document->assets().value(entries.at(3).filename).isFileBacked(),
                 "a large file is read from disk when needed, not held in memory");
        QCOMPARE(f.controller().mediaImportError(), std::optional<QString>("Couldn't read \u201Cmissing.mp3\u201D."));

        // No scene, element or undo step.
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(json::toJson(ProjectDocument::sceneEntry(*f.project().selectedScene())).toObject(), scenesBefore);
        QCOMPARE(f.undo.undoCount(), 0);

        // Several unreadable files are all named.
        importFiles(f.controller(), {missing, f.files.filePath(QStringLiteral("b.png")),
                                     f.files.filePath(QStringLiteral("c.png"))});
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("Couldn't read \u201Cmissing.mp3\u201D, \u201Cb.png\u201D and \u201Cc.png\u201D."));

        // After the window's document is gone nothing changes.
        const DocumentState after = f.state();
        f.controller().setDocument(nullptr);
        importFiles(f.controller(), {a});
        QVERIFY(f.state() == after);
    }
};

KINORA_TEST_MAIN(TestMediaImport)
#include "tst_media_import.moc"
