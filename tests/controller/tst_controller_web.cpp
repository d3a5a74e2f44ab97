// The controller driving a real preview under a virtual display: a two-scene project loads,
// a seek shows the second scene's background in the view, undoing a structural edit
// rebuilds the page, a text's style and a scene's background change in place, and structural
// edits with their undo and redo change the page in place as a full reload would show it.
#include "controller/ElementStyles.h"
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "controller/SceneUndo.h"
#include "controller/support/PreviewRebuildKit.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QWidget>

using namespace kinora;

namespace {

constexpr int kLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

class ControllerWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;
    std::unique_ptr<Project> m_project;
    std::unique_ptr<UndoManager> m_undo;
    std::unique_ptr<ProjectController> m_controller;

    QUuid m_textID;

    // The colour at the view's top-left corner, from a snapshot taken after its next update.
    std::optional<QColor> cornerColour() { return colourAt(QPoint(4, 4)); }

    // The colour at a point of the view, from a snapshot taken after its next update.
    std::optional<QColor> colourAt(QPoint point)
    {
        // The answer may come after the wait gave up (a snapshot gives up only after 20 s of
        // its own): it then lands in state this call no longer owns alone.
        struct Answer
        {
            std::optional<QImage> shot;
            bool done = false;
        };
        const auto answer = std::make_shared<Answer>();
        m_controller->previewCapture().takeSnapshot([answer](std::optional<QImage> image) {
            answer->shot = std::move(image);
            answer->done = true;
        });
        if (!QTest::qWaitFor([answer] { return answer->done; }, 30000) || !answer->shot || answer->shot->isNull())
            return std::nullopt;
        return answer->shot->pixelColor(point);
    }

    bool waitForRebuild()
    {
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        return testing::waitForShownRebuild(finished, *m_controller, kLoadTimeoutMs);
    }

    // Each scene's processed frame, in project order.
    QList<QImage> sceneFrames()
    {
        QList<QImage> frames;
        for (const ScenePtr &scene : m_project->scenes())
            frames << preview::testkit::settledProcessedFrame(m_controller->previewCapture(), scene->compositionID().value_or(QString()));
        return frames;
    }

    // Waits for the rebuild under way, which must have changed the page in place, then compares
    // the page with a full reload of the same project.
    void inPlaceMatchesReload(int sceneCount)
    {
        preview::PreviewEngine &engine = m_controller->engine();
        QVERIFY2(waitForRebuild(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(m_project->scenes().size(), sceneCount);
        QCOMPARE(preview::testkit::evalBool(engine, QStringLiteral("window.__pwTestPage === true")), std::optional<bool>(true));
        const QString inPlace = preview::testkit::pageStructure(engine);
        const QList<QImage> inPlaceFrames = sceneFrames();

        engine.forgetLoadedPage();
        m_controller->previewSync().refresh();
        QVERIFY2(waitForRebuild(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(preview::testkit::evalBool(engine, QStringLiteral("window.__pwTestPage === true")), std::optional<bool>(false));
        QCOMPARE(inPlace, preview::testkit::pageStructure(engine));
        const QList<QImage> reloadedFrames = sceneFrames();
        QCOMPARE(inPlaceFrames.size(), sceneCount);
        for (int i = 0; i < sceneCount; ++i) {
            QVERIFY(!reloadedFrames[i].isNull());
            const double share = preview::testkit::differingShare(inPlaceFrames[i], reloadedFrames[i]);
            QVERIFY2(share <= 0.005, qPrintable(QStringLiteral("scene %1 differs in %2 of its pixels").arg(i).arg(share)));
        }
        QCOMPARE(preview::testkit::evalBool(engine, QStringLiteral("window.__pwTestPage = true")), std::optional<bool>(true));
    }

private slots:
    void initTestCase()
    {
        m_project = std::make_unique<Project>();
        m_project->setWidth(320);
        m_project->setHeight(180);
        const ScenePtr red = m_project->addScene(QStringLiteral("Red"), 1.0);
        red->setBackgroundColor(QStringLiteral("#FF0000"));
        // A green box around a dot in the middle of the first scene, clear of the corner.
        SceneElement text;
        text.id = m_textID = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = QStringLiteral("pw-text-WEB00001");
        text.name = QStringLiteral("Dot");
        text.text = QStringLiteral(".");
        text.fontSize = 40;
        text.textMaxWidth = 300;
        text.x = 160;
        text.y = 50;
        text.color = QStringLiteral("#FFFFFF");
        text.backgroundColor = QStringLiteral("#00C000");
        text.backgroundPadLeft = 60;
        text.backgroundPadRight = 60;
        text.backgroundPadY = 30;
        red->setElements({text});
        m_project->addScene(QStringLiteral("Blue"), 1.0)->setBackgroundColor(QStringLiteral("#0000FF"));
        m_undo = std::make_unique<UndoManager>();
        m_controller = std::make_unique<ProjectController>(*m_project, nullptr);
        m_controller->setUndoManager(m_undo.get());
        preview::testkit::prepareEngine(m_controller->engine(), m_temp.path(), m_lines, QSize(320, 180));
        m_controller->previewSync().setPrinter([this](const QString &line) { m_lines << line; });
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_undo.reset();
        m_project.reset();
    }

    void projectLoads()
    {
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        m_controller->previewSync().attachAssetProvider();
        QVERIFY2(testing::waitForShownRebuild(finished, *m_controller, kLoadTimeoutMs),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        QVERIFY(m_controller->engine().isProjectLoaded());
        QCOMPARE(m_project->scenes().at(1)->compositionID(), std::optional<QString>(QStringLiteral("scene-1")));
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(255, 0, 0)), 30000);
    }

    void seekShowsTheSecondScene()
    {
        seek(*m_controller, 1.5);
        QCOMPARE(m_project->selectedSceneID(), std::optional<QUuid>(m_project->scenes().at(1)->id()));
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(0, 0, 255)), 30000);
        seek(*m_controller, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(255, 0, 0)), 30000);
    }

    void undoOfAStructuralEditRebuilds()
    {
        const ScenePtr green = m_project->addScene(QStringLiteral("Green"), 1.0);
        green->setBackgroundColor(QStringLiteral("#00FF00"));
        registerSceneInsertUndo(*m_controller, green->id(), QStringLiteral("Add Scene"));
        m_controller->previewSync().refresh(QList<ScenePtr>{green});
        QVERIFY2(waitForRebuild(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        seek(*m_controller, 2.5);
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(0, 255, 0)), 30000);

        QTRY_VERIFY_WITH_TIMEOUT(m_undo->undoCount() == 1, 60000);
        QVERIFY(m_undo->undo());
        QCOMPARE(m_project->scenes().size(), 2);
        QVERIFY(m_controller->previewSync().isRebuilding());
        QVERIFY2(waitForRebuild(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(preview::testkit::evalNumber(m_controller->engine(),
                                              QStringLiteral("document.querySelectorAll('[data-composition-id]').length")),
                 std::optional<double>(2));
        seek(*m_controller, 1.5);
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(0, 0, 255)), 30000);
        QVERIFY(testing::failedRebuilds(m_lines).isEmpty());
    }

    // A style edit of the text restyles it in the page, without a rebuild: its pixels change.
    void textStyleEditRepaintsTheText()
    {
        seek(*m_controller, 0.5);
        const QPoint inBox(115, 100); // inside the box's padding, left of the dot
        QTRY_VERIFY_WITH_TIMEOUT(near(colourAt(inBox).value_or(Qt::black), QColor(0, 0xC0, 0)), 60000);
        commitElementEdit(*m_controller, m_textID, QStringLiteral("Change Background Color"),
                          [](SceneElement &e) { e.backgroundColor = QStringLiteral("#C000C0"); });
        QVERIFY(!m_controller->previewSync().isRebuilding());
        QTRY_VERIFY_WITH_TIMEOUT(near(colourAt(inBox).value_or(Qt::black), QColor(0xC0, 0, 0xC0)), 60000);
        QVERIFY(!m_controller->previewSync().isRebuilding());
        QVERIFY(near(cornerColour().value_or(Qt::black), QColor(255, 0, 0)));
    }

    // A background colour reaches the page in place, and so does its undo.
    void backgroundChangeIsSentInPlace()
    {
        seek(*m_controller, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(255, 0, 0)), 30000);
        setBackgroundColor(*m_controller, QStringLiteral("#00FFFF"));
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(0, 255, 255)), 30000);
        QVERIFY(!m_controller->previewSync().isRebuilding());
        QTRY_VERIFY_WITH_TIMEOUT(m_undo->canUndo() && m_undo->groupingLevel() == 0, 60000);
        QVERIFY(m_undo->undo());
        QVERIFY(!m_controller->previewSync().isRebuilding());
        QTRY_VERIFY_WITH_TIMEOUT(near(cornerColour().value_or(Qt::black), QColor(255, 0, 0)), 30000);
        for (const JSLogEntry &entry : m_controller->engine().jsLog())
            QVERIFY2(entry.source != QLatin1String("setBackground"), qPrintable(entry.errorMessage));
    }
    // Adding a scene, undoing and redoing it change the page in place, and each time the page
    // shows what a full reload of the same project shows.
    void structuralEditsMatchAFullReload()
    {
        QCOMPARE(preview::testkit::evalBool(m_controller->engine(), QStringLiteral("window.__pwTestPage = true")),
                 std::optional<bool>(true));
        const ScenePtr yellow = m_project->addScene(QStringLiteral("Yellow"), 1.0);
        yellow->setBackgroundColor(QStringLiteral("#E0E000"));
        registerSceneInsertUndo(*m_controller, yellow->id(), QStringLiteral("Add Scene"));
        m_controller->previewSync().refresh(QList<ScenePtr>{yellow});
        inPlaceMatchesReload(3);
        QTRY_VERIFY_WITH_TIMEOUT(m_undo->canUndo() && m_undo->groupingLevel() == 0, 60000);
        QVERIFY(m_undo->undo());
        inPlaceMatchesReload(2);
        QVERIFY(m_undo->canRedo());
        QVERIFY(m_undo->redo());
        inPlaceMatchesReload(3);
        QVERIFY(testing::failedRebuilds(m_lines).isEmpty());
        QVERIFY(m_lines.filter(QStringLiteral("changing the page in place failed")).isEmpty());
    }
};

static int runControllerWeb(int argc, char **argv)
{
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    ControllerWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runControllerWeb)

#include "tst_controller_web.moc"
