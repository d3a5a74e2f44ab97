// A finished take entering the project of its window: the recorded video and its cursor
// track stored, the media element added where new media goes, the playhead put into the new
// take, and every way the import can fail answered once with false.
#include "controller/ControllerRig.h"

#include "capture/CaptureRules.h"
#include "capture/ProjectTakeImport.h"
#include "controller/MediaImport.h"
#include "controller/UndoManager.h"
#include "editing/MediaPlacement.h"
#include "media/FrameSelection.h"
#include "model/FrameCatalog.h"
#include "platform/ClipMaker.h"

#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::media;
using namespace kinora::testing;

namespace {

// A take's stored size that fits no device frame, so that it goes into a flat frame.
constexpr qint64 kTakeWidth = 80;
constexpr qint64 kTakeHeight = 36;

std::optional<SceneElement> onlyMedia(const VideoScene &scene)
{
    std::optional<SceneElement> found;
    for (const SceneElement &element : scene.elements()) {
        if (element.kind != SceneElement::Kind::media)
            continue;
        if (found)
            return std::nullopt;
        found = element;
    }
    return found;
}

// The answers of one import; they may come after a failed test has moved on.
struct Answers
{
    std::shared_ptr<QList<bool>> shared = std::make_shared<QList<bool>>();
    const QList<bool> &values() const { return *shared; }
    std::function<void(bool)> recorder()
    {
        return [values = shared](bool imported) { *values << imported; };
    }
};

} // namespace

class TestTakeImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<UndoManager> m_undo;

    ProjectController &controller() { return *m_rig->controller; }
    Project &project() { return *m_document->project(); }

    QString writeTake(const QString &name)
    {
        ClipRecipe recipe;
        recipe.frames = 12;
        const QString path = m_files.filePath(name);
        const QString error = writeClip(path, recipe);
        if (!error.isEmpty())
            qWarning() << "cannot write the take:" << error;
        return path;
    }

    TakeImport take(const QString &path, const QString &name, std::optional<double> corners)
    {
        TakeImport t;
        t.moviePath = path;
        t.sourceName = name;
        t.cornerFraction = corners;
        CursorTrack track;
        track.file.capW = 64;
        track.file.capH = 36;
        track.file.t = {0, 0.1};
        track.file.x = {0.2, 0.4};
        track.file.y = {0.5, 0.5};
        t.cursorTrack = track;
        return t;
    }

    // Finishes the import's frame extraction; the set (keys of the current rules end in capture::kFramesKeyTag)
    // is then in the cache, so that the preview's refresh asks for no extraction of its own.
    void finishFrames(const FrameSetInfo &set)
    {
        m_rig->extractions.cached.insert(set.framesKey + QLatin1Char('/') + QString::number(set.frameCount));
        m_rig->extractions.finishNext(set);
    }

    // Lets the import open the movie and waits for its frame extraction to be asked for.
    bool extractionAsked()
    {
        return QTest::qWaitFor([this] { return !m_rig->extractions.jobs.empty(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QVERIFY(!FrameCatalog::deviceEntry(double(kTakeWidth) / double(kTakeHeight), 0.02));
    }

    void init()
    {
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(*m_document->project(), m_document.get());
        m_undo = std::make_unique<UndoManager>();
        controller().setUndoManager(m_undo.get());
        editing::installMediaPlacement(controller());
    }

    void cleanup()
    {
        m_rig.reset();
        m_document.reset();
        m_undo.reset();
    }

    void takesBecomeMediaElements()
    {
        const int fps = project().fps();
        // The first take fills the empty first scene.
        Answers first;
        const QString path = writeTake(QStringLiteral("one.mov"));
        importTakeIntoProject(controller(), take(path, QStringLiteral("Take 1"), 0.05), first.recorder());
        QVERIFY(extractionAsked());
        QCOMPARE(m_rig->extractions.jobs.front().longEdge, 2500.0);
        QVERIFY(first.values().isEmpty());
        finishFrames(FrameSetInfo{QString(QStringLiteral("one") + media::kFramesKeyTag), 150, 60, kTakeWidth, kTakeHeight});
        QCOMPARE(first.values(), QList<bool>{true});

        QCOMPARE(project().scenes().size(), 1);
        const ScenePtr scene = project().scenes().first();
        QCOMPARE(scene->duration(), 2.5);
        const std::optional<SceneElement> media = onlyMedia(*scene);
        QVERIFY(media);
        QCOMPARE(media->name, QStringLiteral("Take 1"));
        QCOMPARE(media->content->framesKey, std::optional<QString>(QString(QStringLiteral("one") + media::kFramesKeyTag)));
        QCOMPARE(media->content->extractLongEdge, std::optional<double>(2500));
        QVERIFY(media->content->cursorSrc.has_value());
        QVERIFY(media->frame && media->frame->style == FrameDescriptor::Style::flat);
        QCOMPARE(media->frame->cornerRadius, std::optional<double>(0.05));
        const ProjectManifest::AssetEntry video = m_document->assetEntries().last();
        QCOMPARE(video.origin, std::optional<QString>(QStringLiteral("record")));
        QCOMPARE(video.originalName, QStringLiteral("Take 1"));
        QCOMPARE(nextTakeName(m_document->assetEntries()), QStringLiteral("Take 2"));
        QCOMPARE(project().globalTime(), 0.5 / fps);
        // The importer leaves the movie to its caller.
        QVERIFY(QFileInfo::exists(path));

        // The second goes into a new scene, with the flat frame's own rounding.
        Answers second;
        importTakeIntoProject(controller(), take(writeTake(QStringLiteral("two.mov")), QStringLiteral("Take 2"), std::nullopt),
                              second.recorder());
        QVERIFY(extractionAsked());
        finishFrames(FrameSetInfo{QString(QStringLiteral("two") + media::kFramesKeyTag), 60, 60, kTakeWidth, kTakeHeight});
        QCOMPARE(second.values(), QList<bool>{true});
        QCOMPARE(project().scenes().size(), 2);
        const std::optional<SceneElement> next = onlyMedia(*project().scenes().at(1));
        QVERIFY(next);
        QCOMPARE(next->name, QStringLiteral("Take 2"));
        QCOMPARE(next->frame->cornerRadius, std::optional<double>(0.1));
        QCOMPARE(project().selectedScene(), project().scenes().at(1));
        QCOMPARE(project().globalTime(), 2.5 + 0.5 / fps);

        // Undone, the second take's scene goes; redone, it is back with its element.
        QVERIFY(m_undo->canUndo());
        while (project().scenes().size() > 1 && m_undo->canUndo())
            m_undo->undo();
        QCOMPARE(project().scenes().size(), 1);
        while (m_undo->canRedo())
            m_undo->redo();
        QCOMPARE(project().scenes().size(), 2);
        QVERIFY(onlyMedia(*project().scenes().at(1)));
    }

    void playingKeepsThePlayhead()
    {
        project().setGlobalTime(1.25);
        project().setPlaybackState(Project::PlaybackState::playing);
        Answers answers;
        importTakeIntoProject(controller(), take(writeTake(QStringLiteral("p.mov")), QStringLiteral("Take 1"), std::nullopt),
                              answers.recorder());
        QVERIFY(extractionAsked());
        finishFrames(FrameSetInfo{QString(QStringLiteral("p") + media::kFramesKeyTag), 120, 60, kTakeWidth, kTakeHeight});
        QCOMPARE(answers.values(), QList<bool>{true});
        QVERIFY(onlyMedia(*project().scenes().first()));
        QCOMPARE(project().globalTime(), 1.25);
    }

    void failuresAnswerFalseOnce_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("no movie") << "no movie";
        QTest::newRow("not a movie") << "not a movie";
        QTest::newRow("frames fail") << "frames fail";
        QTest::newRow("window closed") << "window closed";
    }

    void failuresAnswerFalseOnce()
    {
        QFETCH(QString, failure);
        QString path = writeTake(QStringLiteral("f.mov"));
        if (failure == QLatin1String("no movie")) {
            path = m_files.filePath(QStringLiteral("missing.mov"));
        } else if (failure == QLatin1String("not a movie")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("no movie in here");
        }
        const int assetsBefore = m_document->assetEntries().size();

        Answers answers;
        importTakeIntoProject(controller(), take(path, QStringLiteral("Take 1"), std::nullopt), answers.recorder());
        if (failure == QLatin1String("no movie") || failure == QLatin1String("not a movie")) {
            QTRY_COMPARE_WITH_TIMEOUT(answers.values(), QList<bool>{false}, 30000);
        } else {
            QVERIFY(extractionAsked());
            QVERIFY(answers.values().isEmpty());
            if (failure == QLatin1String("frames fail")) {
                m_rig->extractions.finishNext(std::nullopt);
            } else {
                m_rig->extractions.jobs.clear();
                m_rig.reset();
                // Told once control is back in the loop, not inside the controller's end.
                QVERIFY(answers.values().isEmpty());
            }
            QTRY_COMPARE_WITH_TIMEOUT(answers.values(), QList<bool>{false}, 30000);
        }
        // Nothing more arrives later.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(answers.values(), QList<bool>{false});
        if (m_rig) {
            QVERIFY(!onlyMedia(*project().scenes().first()));
            QCOMPARE(m_document->assetEntries().size(), assetsBefore);
        }
        if (failure != QLatin1String("no movie"))
            QVERIFY(QFileInfo::exists(path));
    }
};

KINORA_TEST_MAIN(TestTakeImport)
#include "tst_take_import.moc"
