// How often the page draws its canvas for an edit, on a live page of several scenes under a
// virtual display. The window's add-scene command: the page draws exactly once, with the added
// scene, by the time it shows it. The rebuild applies every scene's timeline again, and the
// command moves the playhead onto the new scene before the page has it; neither may queue a full
// draw of the canvas (each one most of a second of software GL on a loaded machine) ahead of the
// added scene's picture. Asks for a draw that come while the GPU still draws the last picture,
// and a new background colour, draw once too.
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "controller/SceneEdits.h"
#include "controller/support/PreviewRebuildKit.h"
#include "editing/ElementAnimation.h"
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
using namespace std::chrono_literals;

namespace {

constexpr int kAddDrawsLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
using preview::testkit::kPageHeight;
using preview::testkit::kPageWidth;
const QColor kAddedSceneColour(0xF9, 0xD5, 0x4B); // the colour the command gives a new scene

bool nearAddedSceneColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Counts the page's draws into its canvas (the default framebuffer of the shared context):
// window.__pwTestCanvasDraws.
const char *const kCountCanvasDraws = R"JS(
(() => {
  const canvas = document.querySelector('[data-composition-id] canvas');
  const gl = canvas && canvas.getContext('webgl2');
  if (!gl) return false;
  if (!gl.__pwTestCounting) {
    gl.__pwTestCounting = true;
    for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced',
      'drawRangeElements', 'blitFramebuffer']) {
      const original = gl[name];
      gl[name] = function (...args) {
        if (gl.getParameter(gl.DRAW_FRAMEBUFFER_BINDING) === null) window.__pwTestCanvasDraws += 1;
        return original.apply(gl, args);
      };
    }
  }
  window.__pwTestCanvasDraws = 0;
  return true;
})()
)JS";

// Notes in window.__pwTestShowedNothing whether the page, between two of its tasks, showed no
// composition (the view black), from now on.
const char *const kWatchForNothingShown = R"JS(
(() => {
  const showsNothing = () => !Array.from(document.querySelectorAll('[data-composition-id]'))
    .some((node) => node.style.display !== 'none' && node.style.display !== '');
  window.__pwTestShowedNothing = showsNothing();
  if (!window.__pwTestWatch) {
    window.__pwTestWatch = new MutationObserver(() => {
      if (showsNothing()) window.__pwTestShowedNothing = true;
    });
    window.__pwTestWatch.observe(document.body, { subtree: true, childList: true, attributes: true,
      attributeFilter: ['style'] });
  }
  return true;
})()
)JS";

// Keeps the timers the page arms from now on in window.__pwTestTimers until they have run:
// whatever an edit schedules for later is over once the set is empty.
const char *const kTrackTimers = R"JS(
(() => {
  if (!window.__pwTestTimers) {
    const set = window.setTimeout;
    const clear = window.clearTimeout;
    const waiting = window.__pwTestTimers = new Set();
    window.setTimeout = function (f, ms, ...rest) {
      const id = set.call(window, function () {
        waiting.delete(id);
        return typeof f === 'function' ? f.apply(this, rest) : undefined;
      }, ms);
      waiting.add(id);
      return id;
    };
    window.clearTimeout = function (id) {
      waiting.delete(id);
      return clear.call(window, id);
    };
  }
  return true;
})()
)JS";

} // namespace

class AddSceneDrawsWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;
    std::unique_ptr<Project> m_project;
    std::unique_ptr<UndoManager> m_undo;
    std::unique_ptr<ProjectController> m_controller;
    // GL draws into the canvas of one draw of the shown composition.
    double m_callsPerDraw = 0;

    preview::PreviewEngine &engine() { return m_controller->engine(); }
    QString log() const { return m_lines.join(QLatin1Char('\n')); }

    bool rebuilt()
    {
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        return testing::waitForShownRebuild(finished, *m_controller, kAddDrawsLoadTimeoutMs);
    }

    // Once every picture asked of the canvas so far is on screen and the page's background
    // preparation has ended.
    bool settled()
    {
        const auto done = preview::testkit::evalAwaited(
            engine(),
            QStringLiteral("(async () => {"
                           "  await window.__pwPreparing;"
                           "  for (const handle of Object.values(window.__plinkwaveScenes || {}))"
                           "    await handle.__shownPictureOut();"
                           "  return true;"
                           "})()"),
            120s);
        return done && done->toBool();
    }

    std::optional<double> canvasDraws()
    {
        return preview::testkit::evalNumber(engine(), QStringLiteral("window.__pwTestCanvasDraws"));
    }

    QColor shownCorner(const QColor &expected = kAddedSceneColour)
    {
        const QImage view = preview::testkit::viewWhen(engine(), [expected](const QImage &picture) {
            return nearAddedSceneColour(picture.pixelColor(4, 4), expected);
        });
        return view.isNull() ? QColor() : view.pixelColor(4, 4);
    }

    QString firstCompositionID() const { return preview::jsString(*m_project->scenes().first()->compositionID()); }

private slots:
    void initTestCase()
    {
        m_project = std::make_unique<Project>();
        m_project->setWidth(kPageWidth);
        m_project->setHeight(kPageHeight);
        const QStringList colours{"#C00000", "#00C000", "#0000C0", "#C000C0"};
        for (const QString &colour : colours)
            m_project->addScene(colour, 1.0)->setBackgroundColor(colour);
        SceneElement text;
        text.id = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = QStringLiteral("pw-text-DRAWS001");
        text.name = QStringLiteral("Title");
        text.text = QStringLiteral("Title");
        text.fontSize = 24;
        text.x = 160;
        text.y = 60;
        text.color = QStringLiteral("#FFFFFF");
        m_project->scenes().at(1)->setElements({text});

        m_undo = std::make_unique<UndoManager>();
        m_controller = std::make_unique<ProjectController>(*m_project, nullptr);
        m_controller->setUndoManager(m_undo.get());
        editing::installSceneAnimation(*m_controller);
        preview::testkit::prepareEngine(engine(), m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_controller->previewSync().setPrinter([this](const QString &line) { m_lines << line; });
        m_controller->previewSync().refresh();
        QVERIFY2(rebuilt(), qPrintable(log()));
        QVERIFY2(settled(), qPrintable(log()));

        // What one draw of the shown composition costs in GL draws into the canvas.
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kCountCanvasDraws)), std::optional<bool>(true));
        const auto once = preview::testkit::evalAwaited(
            engine(),
            QStringLiteral("(async () => {"
                           "  const handle = window.__plinkwaveScenes[%1];"
                           "  handle.render();"
                           "  await handle.__shownPictureOut();"
                           "  return window.__pwTestCanvasDraws;"
                           "})()")
                .arg(firstCompositionID()),
            60s);
        QVERIFY2(once && once->toDouble() >= 1, qPrintable(log()));
        m_callsPerDraw = once->toDouble();
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_undo.reset();
        m_project.reset();
    }

    void anAddedSceneIsDrawnOnceBeforeItShows_data()
    {
        QTest::addColumn<double>("playhead");
        QTest::newRow("playhead in the first scene") << 0.5;
        QTest::newRow("playhead in the last scene") << 3.5;
    }

    void anAddedSceneIsDrawnOnceBeforeItShows()
    {
        QFETCH(double, playhead);
        seek(*m_controller, playhead);
        QVERIFY2(settled(), qPrintable(log()));
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kCountCanvasDraws)), std::optional<bool>(true));
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kWatchForNothingShown)), std::optional<bool>(true));
        QCOMPARE(preview::testkit::evalBool(engine(), QStringLiteral("window.__pwTestShowedNothing")), std::optional<bool>(false));

        const qsizetype before = m_project->scenes().size();
        addScene(*m_controller);
        QCOMPARE(m_project->scenes().size(), before + 1);
        QVERIFY2(rebuilt(), qPrintable(log()));
        const QColor corner = shownCorner();
        QVERIFY2(nearAddedSceneColour(corner, kAddedSceneColour), qPrintable(corner.name()));
        QVERIFY2(settled(), qPrintable(log()));
        const std::optional<double> calls = canvasDraws();
        QVERIFY(calls);
        QCOMPARE(*calls / m_callsPerDraw, 1.0);
        // The old picture stayed until the added scene's was there: the command's seek onto the
        // new scene, which the page did not have yet, never left the view empty.
        QCOMPARE(preview::testkit::evalBool(engine(), QStringLiteral("window.__pwTestShowedNothing")), std::optional<bool>(false));
    }

    // A timeline script, the engine applying the same timeline again and the seek each ask for a
    // draw in a task of their own, right after the canvas drew: the GPU still draws that picture,
    // and the asks draw once after it. The canvas's fence is held unpassed until the asks are in,
    // so a loaded machine's GPU cannot finish between two of them.
    void asksWhileTheGpuDrawsDrawOnce()
    {
        seek(*m_controller, 0.5);
        QVERIFY2(settled(), qPrintable(log()));
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kCountCanvasDraws)), std::optional<bool>(true));
        const auto draws = preview::testkit::evalAwaited(
            engine(),
            QStringLiteral("(async () => {"
                           "  const handle = window.__plinkwaveScenes[%1];"
                           "  const gl = document.querySelector('[data-composition-id] canvas').getContext('webgl2');"
                           "  const wait = gl.clientWaitSync;"
                           "  let held = true;"
                           "  gl.clientWaitSync = function (...args) {"
                           "    return held ? gl.TIMEOUT_EXPIRED : wait.apply(gl, args);"
                           "  };"
                           "  handle.render();"
                           "  while (window.__pwTestCanvasDraws === 0)"
                           "    await new Promise((resolve) => requestAnimationFrame(resolve));"
                           "  const first = window.__pwTestCanvasDraws;"
                           "  for (let i = 0; i < 3; i += 1) {"
                           "    await new Promise((resolve) => setTimeout(resolve, 0));"
                           "    handle.render();"
                           "  }"
                           "  held = false;"
                           "  await handle.__shownPictureOut();"
                           "  delete gl.clientWaitSync;"
                           "  return [first, window.__pwTestCanvasDraws];"
                           "})()")
                .arg(firstCompositionID()),
            60s);
        QVERIFY2(draws, qPrintable(log()));
        const QVariantList counts = draws->toList();
        QCOMPARE(counts.size(), 2);
        QCOMPARE(counts.at(0).toDouble() / m_callsPerDraw, 1.0);
        QCOMPARE(counts.at(1).toDouble() / m_callsPerDraw, 2.0);
    }

    // A new background colour for the scene on screen: one draw, and none later.
    void aBackgroundColourDrawsOnce()
    {
        seek(*m_controller, 0.5);
        QVERIFY2(settled(), qPrintable(log()));
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kTrackTimers)), std::optional<bool>(true));
        QCOMPARE(preview::testkit::evalBool(engine(), QString::fromLatin1(kCountCanvasDraws)), std::optional<bool>(true));

        const QColor colour(0x20, 0xE0, 0xE0);
        setBackgroundColor(*m_controller, colour.name().toUpper());
        const QColor corner = shownCorner(colour);
        QVERIFY2(nearAddedSceneColour(corner, colour), qPrintable(corner.name()));
        QTRY_VERIFY_WITH_TIMEOUT(preview::testkit::evalBool(engine(), QStringLiteral("window.__pwTestTimers.size === 0"))
                                     == std::optional<bool>(true),
                                 20000);
        QVERIFY2(settled(), qPrintable(log()));
        const std::optional<double> calls = canvasDraws();
        QVERIFY(calls);
        QCOMPARE(*calls / m_callsPerDraw, 1.0);
    }
};

static int runAddSceneDrawsWeb(int argc, char **argv)
{
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    AddSceneDrawsWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runAddSceneDrawsWeb)

#include "tst_add_scene_draws_web.moc"
