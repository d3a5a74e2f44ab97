// A layout drag in the real preview page under a virtual display: media laid out bleeding over
// the frame's right edge is dragged left; while the mouse moves the page's media object and
// the text beside it move, the model does not; the release commits both with one undo step.
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/support/PreviewRebuildKit.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "editing/LayoutDrag.h"
#include "editing/WorldPlane.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsString;

namespace {

constexpr int kLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
using preview::testkit::kPageHeight;
using preview::testkit::kPageWidth;
// Each key ties a model element to its counterpart in the page: the text is found by its
// data-pw-added attribute, the media by its name among the scene's objects. The elements built
// below must carry these same keys or the readers find nothing.
const QString kTextKey = QStringLiteral("pw-text-DRAG0001");
const QString kMediaKey = QStringLiteral("pw-media-DRAG0001");

} // namespace

class LayoutDragWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QTemporaryDir m_settings;
    // Collects what the engine and the preview sync print; it is shown only when the first rebuild
    // fails.
    QStringList m_lines;
    // The controller is built on a reference to the project and a plain pointer to the undo
    // manager, so both must outlive it. Declaring it last of the three gives that order on
    // destruction too.
    std::unique_ptr<Project> m_project;
    std::unique_ptr<UndoManager> m_undo;
    std::unique_ptr<ProjectController> m_controller;
    // These two stay as they were first stored and are not updated by the drag, so the test can
    // compare the model against them before the release and after the undo.
    SceneElement m_media;
    SceneElement m_text;

    ScenePtr scene() { return m_project->scenes().first(); }

    // The result is optional, so a caller that polls supplies a fallback with value_or, while one
    // that dereferences must know the page is ready.
    std::optional<double> pageNumber(const QString &script)
    {
        return preview::testkit::evalNumber(m_controller->engine(), script);
    }
    // The text's CSS left in the page, in pixels.
    std::optional<double> textLeft()
    {
        return pageNumber(QStringLiteral("parseFloat(document.querySelector('[data-pw-added=%1]').style.left)")
                              .arg(jsString(kTextKey)));
    }
    // Reads the x of the page's own object, in the same world units as the element's x.
    std::optional<double> mediaX()
    {
        return pageNumber(QStringLiteral("window.__plinkwaveScenes[%1].objects[%2].position.x")
                              .arg(jsString(*scene()->compositionID()), jsString(kMediaKey)));
    }
    // Where the media's centre appears on the page, which is where the mouse has to press.
    QPointF mediaCentre()
    {
        const OutputSize output{kPageWidth, kPageHeight};
        const VisiblePlane plane = visiblePlaneSize(scene()->camera(), output);
        // The look-at point lands in the middle of the page, and an element a quarter of the
        // visible width to its right lands at three quarters of the page width. The y term is
        // subtracted because world y grows upwards and page y downwards.
        return {output.w() / 2 + output.w() / plane.visibleWidth * (*m_media.x - plane.camera.lookAtX),
                output.h() / 2 - output.h() / plane.visibleHeight * (*m_media.y - plane.camera.lookAtY)};
    }

private slots:
    void initTestCase()
    {
        // Set before the project and the controller are made, so that settings looked up under the
        // config directory land in the temporary one.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        m_project = std::make_unique<Project>();
        m_project->setWidth(kPageWidth);
        m_project->setHeight(kPageHeight);
        const ScenePtr s = m_project->addScene(QStringLiteral("Drag"), 2.0);
        s->setBackgroundColor(QStringLiteral("#202020"));

        m_media.id = QUuid::createUuid();
        m_media.kind = SceneElement::Kind::media;
        m_media.key = kMediaKey;
        m_media.name = QStringLiteral("Picture");
        ScreenContent content;
        content.type = ScreenContent::Kind::image;
        content.src = QStringLiteral("plinkwave-asset://drag.png");
        content.width = 320;
        content.height = 180;
        m_media.content = content;
        FramingSpec spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec;
        spec.presetID = QStringLiteral("right-panel");
        // Position and framing come from one solve and are stored together; taking only some of
        // them would leave the element inconsistent with its layout spec.
        const PlaneGeometry g = elementPlaneGeometry(m_media.content, m_media.frame, spec, std::nullopt,
                                                     OutputSize{kPageWidth, kPageHeight});
        m_media.framing = g.framing;
        m_media.x = g.x;
        m_media.y = g.y;

        m_text.id = QUuid::createUuid();
        m_text.kind = SceneElement::Kind::text;
        m_text.key = kTextKey;
        m_text.name = QStringLiteral("Title");
        m_text.text = QStringLiteral("Title");
        m_text.fontSize = 20;
        m_text.textMaxWidth = 120;
        m_text.x = 100; // away from where the drag below re-plans it (about 60)
        m_text.y = 70;
        m_text.color = QStringLiteral("#FFFFFF");
        // Media first, text second: the test reads them back by index.
        s->setElements({m_media, m_text});

        m_undo = std::make_unique<UndoManager>();
        m_controller = std::make_unique<ProjectController>(*m_project, nullptr);
        m_controller->setUndoManager(m_undo.get());
        installSceneAnimation(*m_controller);
        // The page gets the project's size, so mouse positions, the text's CSS left and the text's
        // x in the model can be compared without scaling.
        preview::testkit::prepareEngine(m_controller->engine(), m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_controller->previewSync().setPrinter([this](const QString &line) { m_lines << line; });
        const QByteArray png = preview::testkit::pngOf(QSize(320, 180), QColor(230, 50, 50));
        // The image bytes are captured by value because the provider is called after this
        // function's local is gone.
        m_controller->engine().assetSchemeHandler().setProvider([png](const QString &name) -> std::optional<QByteArray> {
            if (name == QLatin1String("drag.png"))
                return png;
            return std::nullopt;
        });

        // The spy is connected before the refresh, so a rebuild that finishes quickly is still
        // counted.
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        m_controller->previewSync().refresh();
        QVERIFY2(testing::waitForShownRebuild(finished, *m_controller, kLoadTimeoutMs),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        // The test dereferences both readings without a check, so both must exist before it
        // starts.
        QTRY_VERIFY_WITH_TIMEOUT(mediaX().has_value() && textLeft().has_value(), 60000);
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_undo.reset();
        m_project.reset();
    }

    void dragMovesMediaAndTextThenCommitsOnce()
    {
        const double startX = *mediaX();
        const double startLeft = *textLeft();
        QVERIFY(qAbs(startX - *m_media.x) < 1e-6);

        const QPointF press = mediaCentre();
        QVERIFY(beginLayoutDrag(*m_controller, press));
        QVERIFY(m_controller->layoutDrag()->revealX);
        // Both positions are measured from the press, so the drag ends 90 pixels to the left, not
        // 130.
        updateLayoutDrag(*m_controller, press + QPointF(-40, 0));
        updateLayoutDrag(*m_controller, press + QPointF(-90, 0));

        // The page follows the mouse; the model waits for the release.
        QTRY_VERIFY_WITH_TIMEOUT(mediaX().value_or(startX) < startX - 1e-4, 30000);
        // A missing reading falls back to the start value, which counts as no movement and keeps
        // the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(textLeft().value_or(startLeft) - startLeft) > 1, 30000);
        QCOMPARE(scene()->elements(), (QList<SceneElement>{m_media, m_text}));
        // Read before the release, so it is the position shown by the drag itself and not by the
        // commit.
        const double pageLeft = *textLeft();

        const int steps = m_undo->undoCount();
        // Whatever the release registers falls into this group, so the count may rise by exactly
        // one.
        m_undo->beginGroup();
        endLayoutDrag(*m_controller);
        m_undo->endGroup();
        QCOMPARE(m_undo->undoCount(), steps + 1);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Adjust Layout"));
        // Copies, because the undo and redo below replace the scene's elements.
        const SceneElement media = scene()->elements().at(0);
        const SceneElement text = scene()->elements().at(1);
        QVERIFY(*media.x < *m_media.x);
        // The committed text sits where the page showed it during the drag.
        QVERIFY2(qAbs(*text.x - pageLeft) < 1, qPrintable(QStringLiteral("%1 vs %2").arg(*text.x).arg(pageLeft)));
        QVERIFY(text.x != m_text.x);

        // The page keeps the committed placement after its timeline is rebuilt.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(mediaX().value_or(0) - *media.x) < 1e-6, 30000);

        QVERIFY(m_undo->undo());
        QCOMPARE(scene()->elements(), (QList<SceneElement>{m_media, m_text}));
        QVERIFY(m_undo->redo());
        QCOMPARE(scene()->elements().at(1), text);
        for (const JSLogEntry &entry : m_controller->engine().jsLog())
            QVERIFY2(!entry.source.startsWith(QLatin1String("poke")), qPrintable(entry.errorMessage));
    }
};

static int runLayoutDragWeb(int argc, char **argv)
{
    // Qt WebEngine accepts custom URL schemes only before the application object exists, which is
    // why this test has its own entry function.
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    LayoutDragWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runLayoutDragWeb)

#include "tst_layout_drag_web.moc"
