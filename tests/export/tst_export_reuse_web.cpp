// Frames that cannot differ from the one before are encoded again without drawing: a project of
// scenes that stand still, animate a text, move a device, play a recording and move the
// recorded cursor over a still recording is exported through the real page twice, once drawing
// every frame (the reference) and once letting the page answer "unchanged". Every written frame
// must be the reference's, byte for byte; still scenes must draw only a handful of times and
// moving ones every frame that moves.
#include "platform/ClipMaker.h"
#include "export/support/ExportWebKit.h"

#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

constexpr int kReuseLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
constexpr int kReuseExportTimeoutMs = 600000;
constexpr int kReuseWidth = 320;
constexpr int kReuseHeight = 180;
constexpr int kReuseFps = 10;
constexpr int kReuseFramesPerScene = 10; // scenes of 1 s
// A scene without movement draws its first frame, and at most this many more where a tween of
// the page's own (a set at time 0) touches the frame before.
constexpr int kReuseStillDrawings = 3;

enum class ReuseScene { still, text, device, recording, cursor };

const char *reuseSceneName(int index)
{
    static const char *const names[] = {"still", "text animates", "device moves", "recording plays", "cursor moves"};
    return names[index];
}

Keyframe reuseKey(double time, double value)
{
    return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("linear")};
}

SceneElement reuseText(const QString &key, std::optional<AnimationProps> animation)
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = key;
    text.name = QStringLiteral("Title");
    text.text = QStringLiteral("HELLO");
    text.fontSize = 48;
    text.fontWeight = 900;
    text.color = QStringLiteral("#FFFFFF");
    text.x = kReuseWidth / 2.0;
    text.y = 50;
    text.animation = std::move(animation);
    return text;
}

// The largest difference of any colour channel and the share of pixels that differ at all.
struct ReuseDifference
{
    int largest = 0;
    double share = 0;
};

ReuseDifference reuseDifference(const QImage &a, const QImage &b)
{
    ReuseDifference d{0, preview::testkit::differingShare(a, b, 0)};
    while (d.largest < 255 && preview::testkit::differingShare(a, b, d.largest) > 0)
        ++d.largest;
    return d;
}

} // namespace

class ExportReuseWebTest : public testing::ExportWebFixture
{
    Q_OBJECT

    struct Exported
    {
        QList<QImage> frames;
        QList<bool> rendered;
        QList<double> intervals;
    };

    // Imports a generated recording into the scene; `paint` gives frame i.
    QString addRecording(const ScenePtr &scene, const QString &name, int frames, AVRational rate,
                         std::function<QImage(int, int, int)> paint)
    {
        const QString movie = m_temp.filePath(name + QStringLiteral(".mov"));
        testing::ClipRecipe recipe;
        recipe.width = kReuseWidth;
        recipe.height = kReuseHeight;
        recipe.frames = frames;
        recipe.timeBase = {rate.den, rate.num};
        recipe.frameRate = rate;
        recipe.paint = std::move(paint);
        if (const QString error = testing::writeClip(movie, recipe); !error.isEmpty())
            return error;
        return testing::importTakeInto(*m_controller, movie, name, scene, kRecordingLongEdge, kReuseLoadTimeoutMs);
    }

    // The scene's one media element, changed by `change`.
    static void changeMedia(const ScenePtr &scene, const std::function<void(SceneElement &)> &change)
    {
        QList<SceneElement> elements = scene->elements();
        for (SceneElement &element : elements) {
            if (element.kind == SceneElement::Kind::media)
                change(element);
        }
        scene->setElements(elements);
    }

    // A cursor track that stands still until 0.4 s, moves across the screen until 0.7 s and
    // stands still again, stored as an asset of the document.
    QString cursorTrackAsset()
    {
        QJsonArray t, x, y;
        for (const auto &[time, px, py] : {std::tuple{0.0, 0.2, 0.3}, {0.4, 0.2, 0.3}, {0.7, 0.8, 0.7}, {3.0, 0.8, 0.7}}) {
            t.append(time);
            x.append(px);
            y.append(py);
        }
        const QJsonObject track{{"t", t}, {"x", x}, {"y", y}, {"capW", kReuseWidth}};
        const QString name = QStringLiteral("reuse-take.cursor.json");
        auto set = m_document->setAsset(name, AssetBytes(QJsonDocument(track).toJson(QJsonDocument::Compact)));
        return set.ok() ? name : QString();
    }

    Exported exportWith(preview::FramePipeline::Reuse reuse, const QString &fileName)
    {
        Exported out;
        ExportServices services;
        services.print = [this](const QString &line) { m_printed << line; };
        services.frameReuse = reuse;
        services.frameAppended = [&out](const QImage &frame) {
            out.frames << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        services.frameTimed = [&out](const ExportFrameTiming &timing) {
            out.rendered << timing.rendered;
            out.intervals << timing.interval;
        };
        const QString path = m_temp.filePath(fileName);
        if (!startExport(*m_controller, {path, ExportPreset::h264, false}, services))
            return out;
        if (!QTest::qWaitFor([this] { return !m_controller->exportTask(); }, kReuseExportTimeoutMs))
            out.frames.clear();
        if (!m_controller->exportCompleted())
            out.frames.clear();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_document = ProjectDocument::createNew();
        m_project = m_document->project();
        m_project->setWidth(kReuseWidth);
        m_project->setHeight(kReuseHeight);
        m_project->setFps(kReuseFps);
        QList<ScenePtr> scenes;
        for (int i = 0; i < 5; ++i) {
            ScenePtr scene = VideoScene::create(QUuid::createUuid(), QString::fromLatin1(reuseSceneName(i)), 1.0);
            scene->setBackgroundColor(QStringLiteral("#1E3A8A"));
            scenes << scene;
        }
        scenes[int(ReuseScene::still)]->setElements({reuseText(QStringLiteral("pw-text-0A0A0A0A"), std::nullopt)});
        AnimationProps fade{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("opacity"), 1,
                                              {reuseKey(0.2, 0), reuseKey(0.8, 1)}},
                             AnimatedProperty{QUuid::createUuid(), QStringLiteral("x"), 0,
                                              {reuseKey(0.2, -40), reuseKey(0.8, 40)}}}};
        scenes[int(ReuseScene::text)]->setElements({reuseText(QStringLiteral("pw-text-0B0B0B0B"), fade)});
        m_project->setScenes(scenes);

        m_controller = std::make_unique<ProjectController>(*m_project, m_document.get());
        editing::installSceneAnimation(*m_controller);

        // Recordings of one frame a second show their first frame for the whole scene.
        const auto grey = [](int, int w, int h) { return testing::flat(w, h, qRgb(0x80, 0x80, 0x80)); };
        QString error = addRecording(scenes[int(ReuseScene::device)], QStringLiteral("still-take"), 3, {1, 1}, grey);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        changeMedia(scenes[int(ReuseScene::device)], [](SceneElement &media) {
            media.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.x"), 0,
                                                               {reuseKey(0.3, 0), reuseKey(0.7, 0.05)}}}};
        });
        error = addRecording(scenes[int(ReuseScene::recording)], QStringLiteral("moving-take"), 30, {30, 1},
                             [](int i, int w, int h) { return testing::flat(w, h, qRgb(40 + 6 * i, 200 - 5 * i, 90)); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = addRecording(scenes[int(ReuseScene::cursor)], QStringLiteral("cursor-take"), 3, {1, 1}, grey);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString track = cursorTrackAsset();
        QVERIFY(!track.isEmpty());
        changeMedia(scenes[int(ReuseScene::cursor)], [&track](SceneElement &media) {
            QVERIFY(media.content);
            media.content->cursorSrc = QString(kAssetUrlPrefix) + track;
            media.content->cursor = CursorSettings{};
        });
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, QSize(kReuseWidth, kReuseHeight),
                                       kReuseLoadTimeoutMs),
                 qPrintable(log()));
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_document.reset();
    }

    void unchangedFramesEqualTheReference()
    {
        const Exported reference = exportWith(preview::FramePipeline::Reuse::never, QStringLiteral("reference.mp4"));
        QVERIFY2(reference.frames.size() == 5 * kReuseFramesPerScene, qPrintable(log()));
        QVERIFY(!reference.rendered.contains(false));
        const Exported reused = exportWith(preview::FramePipeline::Reuse::unchangedFrames, QStringLiteral("reused.mp4"));
        QVERIFY2(reused.frames.size() == 5 * kReuseFramesPerScene, qPrintable(log()));

        QStringList mismatches;
        for (int scene = 0; scene < 5; ++scene) {
            ReuseDifference worst;
            int drawings = 0;
            QString pattern;
            QStringList digests;
            for (int i = scene * kReuseFramesPerScene; i < (scene + 1) * kReuseFramesPerScene; ++i) {
                const ReuseDifference d = reuseDifference(reused.frames[i], reference.frames[i]);
                worst = {std::max(worst.largest, d.largest), std::max(worst.share, d.share)};
                if (d.largest > 0)
                    mismatches << QStringLiteral("%1 frame %2: off by %3 in %4 % of the pixels")
                                      .arg(QLatin1String(reuseSceneName(scene)))
                                      .arg(i + 1)
                                      .arg(d.largest)
                                      .arg(100 * d.share, 0, 'f', 2);
                drawings += reused.rendered[i] ? 1 : 0;
                pattern += reused.rendered[i] ? QLatin1Char('D') : QLatin1Char('-');
                digests << QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(reused.frames[i].constBits(),
                                                                                       reused.frames[i].sizeInBytes()),
                                                                        QCryptographicHash::Md5)
                                                   .toHex()
                                                   .left(8));
            }
            qInfo().noquote() << QStringLiteral("%1: drawn %2 of %3 (%7); largest difference %4, pixels changed %5 %; frames %6")
                                     .arg(QLatin1String(reuseSceneName(scene)))
                                     .arg(drawings)
                                     .arg(kReuseFramesPerScene)
                                     .arg(worst.largest)
                                     .arg(100 * worst.share, 0, 'f', 2)
                                     .arg(digests.join(QLatin1Char(' ')), pattern);
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));

        const auto drawnIn = [&reused](ReuseScene scene, int from, int to) {
            int n = 0;
            for (int i = from; i <= to; ++i)
                n += reused.rendered[int(scene) * kReuseFramesPerScene + i] ? 1 : 0;
            return n;
        };
        const auto frameOf = [&reference](ReuseScene scene, int i) {
            return reference.frames[int(scene) * kReuseFramesPerScene + i];
        };
        // Still: the first frame and a handful more at most.
        QVERIFY(drawnIn(ReuseScene::still, 0, 9) >= 1);
        QVERIFY2(drawnIn(ReuseScene::still, 0, 9) <= kReuseStillDrawings, qPrintable(QString::number(drawnIn(ReuseScene::still, 0, 9))));
        // The text is a page element: its frames change while the scene's picture does not.
        QVERIFY(frameOf(ReuseScene::text, 3) != frameOf(ReuseScene::text, 6));
        QVERIFY2(drawnIn(ReuseScene::text, 0, 9) <= kReuseStillDrawings, qPrintable(QString::number(drawnIn(ReuseScene::text, 0, 9))));
        // The device moves from 0.3 s to 0.7 s: every frame from the move's start to its end
        // is drawn, and the frames before and well after it are not all drawn.
        QVERIFY(frameOf(ReuseScene::device, 4) != frameOf(ReuseScene::device, 6));
        QCOMPARE(drawnIn(ReuseScene::device, 3, 7), 5);
        QVERIFY(drawnIn(ReuseScene::device, 0, 9) < kReuseFramesPerScene);
        // Every frame of the recording is another picture.
        QCOMPARE(drawnIn(ReuseScene::recording, 0, 9), kReuseFramesPerScene);
        // The cursor moves from 0.4 s to 0.7 s over a recording that shows one frame.
        QVERIFY(frameOf(ReuseScene::cursor, 5) != frameOf(ReuseScene::cursor, 6));
        QCOMPARE(drawnIn(ReuseScene::cursor, 5, 7), 3);
        QVERIFY(drawnIn(ReuseScene::cursor, 0, 9) < kReuseFramesPerScene);
    }
};

static int runExportReuseWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportReuseWebTest>(argc, argv, QStringLiteral("export-reuse-web"));
}
KINORA_TEST_ENTRY(runExportReuseWeb)
#include "tst_export_reuse_web.moc"
