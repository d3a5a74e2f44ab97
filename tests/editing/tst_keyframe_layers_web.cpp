// Keyframe layers read back from the real preview page: a scene whose elements are only
// timed shows its page targets with the times of their tweens, each scene shows its own
// targets and no other's, keyframed elements show the model's layers, and undoing the edit
// that keyframed them brings back the page's.
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/support/PreviewRebuildKit.h"
#include "editing/ElementAnimation.h"
#include "editing/KeyframeLayers.h"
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

namespace {

constexpr int kLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
// Layers arrive some time after the rebuild that asks for them, so the comparisons poll for up to
// this long.
constexpr int kLayerTimeoutMs = 30000;
// Both quotes and a backslash in the key have to survive the way into the page's selector and back
// out as the target's name.
const QString kQuotedKey = QStringLiteral("pw-text-a'\"\\");
const QString kPlainKey = QStringLiteral("pw-text-b");

// Sets times but no animation, so the scene has no keyframed element and its layers come from the
// page. Without an end the element stays until the scene ends.
SceneElement timedText(const QString &key, double start, std::optional<double> end)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::text;
    e.key = key;
    e.name = key;
    e.text = QStringLiteral("Hello");
    e.fontSize = 30;
    e.x = 160;
    e.y = 60;
    e.startTime = start;
    e.endTime = end;
    return e;
}

// "target | name: t1 t2; ..." per layer.
QStringList describe(const QList<KeyframeLayer> &layers)
{
    // One text per layer, so a failed comparison prints all targets and times at once. Times are
    // rounded to six significant digits.
    QStringList out;
    for (const KeyframeLayer &layer : layers) {
        QStringList rows;
        for (const KeyframeProperty &row : layer.properties) {
            QStringList times;
            for (const KeyframePoint &point : row.keyframes)
                times << QString::number(point.normalizedTime);
            rows << row.name + QStringLiteral(": ") + times.join(QLatin1Char(' '));
        }
        out << layer.name + QStringLiteral(" | ") + rows.join(QStringLiteral("; "));
    }
    return out;
}

} // namespace

// The tests share one project, controller and loaded page, because loading is slow, and they build
// on each other in the order they stand: the first needs scene A selected, the second moves the
// selection to scene B, and the last edits scene B and expects its layers to be showing.
class KeyframeLayersWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    // Collects what the preview prints from the start of the run. It serves as the message when a
    // wait fails, and at the end it is searched for failed rebuilds.
    QStringList m_lines;
    std::unique_ptr<Project> m_project;
    std::unique_ptr<UndoManager> m_undo;
    std::unique_ptr<ProjectController> m_controller;

    QStringList layers() const { return describe(m_controller->keyframeLayers()); }

    // The spy sees only signals sent after it is made, so call this straight after the action that
    // causes the rebuild, before the event loop runs again.
    bool waitForRebuild()
    {
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        return testing::waitForShownRebuild(finished, *m_controller, kLoadTimeoutMs);
    }

    // Asks the page directly, past the sync and whatever scene is selected, and runs the event
    // loop until the answer is in. An empty optional means a timeout or an unusable answer; an
    // empty list means the page knows no targets.
    std::optional<QList<QVariantMap>> readBack(const QString &compositionID)
    {
        bool done = false;
        std::optional<QList<QVariantMap>> entries;
        extractTimelineData(m_controller->engine(), compositionID, [&](std::optional<QList<QVariantMap>> answer) {
            entries = std::move(answer);
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, preview::testkit::kAnswerTimeoutMs))
            return std::nullopt;
        return entries;
    }

private slots:
    void initTestCase()
    {
        m_project = std::make_unique<Project>();
        m_project->setWidth(320);
        m_project->setHeight(180);
        // Hidden until 0.5 s and again from 1.5 s of 2 s; shown from 1 s of 4 s.
        m_project->addScene(QStringLiteral("A"), 2.0)->setElements({timedText(kQuotedKey, 0.5, 1.5)});
        // Without an end there is no second hiding, so this scene gives two times where scene A
        // gives three.
        m_project->addScene(QStringLiteral("B"), 4.0)->setElements({timedText(kPlainKey, 1.0, std::nullopt)});
        m_project->setSelectedSceneID(m_project->scenes().first()->id());
        m_undo = std::make_unique<UndoManager>();
        m_controller = std::make_unique<ProjectController>(*m_project, nullptr);
        m_controller->setUndoManager(m_undo.get());
        // Installed before the first rebuild, since it is what fills the layers once the page is
        // ready.
        installSceneAnimation(*m_controller);
        preview::testkit::prepareEngine(m_controller->engine(), m_temp.path(), m_lines, QSize(320, 180));
        m_controller->previewSync().setPrinter([this](const QString &line) { m_lines << line; });

        // The spy has to exist before the provider is attached, because attaching starts the
        // rebuild that is waited for.
        QSignalSpy finished(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        m_controller->previewSync().attachAssetProvider();
        QVERIFY2(testing::waitForShownRebuild(finished, *m_controller, kLoadTimeoutMs),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        // The controller holds references to the project and the undo manager, so it is destroyed
        // before them.
        m_controller.reset();
        m_undo.reset();
        m_project.reset();
    }

    // In the 2 s scene the text is hidden at 0, shown at 0.5 s and hidden again at 1.5 s, which
    // gives 0, 0.25 and 0.75.
    void theSelectedSceneIsReadBackFromItsTimeline()
    {
        // Each visibility change is a tween without length: one point each.
        QTRY_COMPARE_WITH_TIMEOUT(layers(), QStringList{QStringLiteral("#") + kQuotedKey + QStringLiteral(" | visibility: 0 0.25 0.75")},
                                  kLayerTimeoutMs);
        QVERIFY(!m_controller->keyframeLayers().first().elementID);
    }

    void anotherSceneShowsItsOwnTargets()
    {
        // Scene A covers the first 2 s, so 2.5 s falls into scene B and the selection follows the
        // playhead there. Its text appears at 1 s of 4 s, hence 0.25.
        seek(*m_controller, 2.5);
        QCOMPARE(m_project->selectedSceneID(), std::optional<QUuid>(m_project->scenes().at(1)->id()));
        QTRY_COMPARE_WITH_TIMEOUT(layers(), QStringList{QStringLiteral("#") + kPlainKey + QStringLiteral(" | visibility: 0 0.25")},
                                  kLayerTimeoutMs);
    }

    void aCompositionWithoutATimelineHasNoTargets()
    {
        // No scene has this composition. The page must answer with an empty list, which readBack
        // keeps apart from a failure.
        const std::optional<QList<QVariantMap>> missing = readBack(QStringLiteral("scene-9"));
        QVERIFY(missing);
        QVERIFY(missing->isEmpty());
        // Scene B is selected by now, so this also shows that a composition can be read without
        // its scene being selected.
        const std::optional<QList<QVariantMap>> first = readBack(QStringLiteral("scene-0"));
        QVERIFY(first);
        QCOMPARE(first->size(), 1);
        QCOMPARE(first->first().value(QStringLiteral("target")).toString(), QStringLiteral("#") + kQuotedKey);
    }

    void keyframedElementsShowTheModelUntilUndone()
    {
        const QUuid id = m_project->scenes().at(1)->elements().first().id;
        setEntranceEffect(*m_controller, id, SceneElement::EntranceEffect::fadeIn);
        // Entrance from 1 s for a second of the 4 s scene.
        QTRY_COMPARE_WITH_TIMEOUT(layers(), QStringList{QStringLiteral("Hello | opacity: 0.25 0.5; y: 0.25 0.5")},
                                  kLayerTimeoutMs);
        // The layer now carries the element's id and its text as the name, where the page's layer
        // had a selector and no id.
        QCOMPARE(m_controller->keyframeLayers().first().elementID, std::optional<QUuid>(id));
        // The page built the same entrance: its read-back has the tweens at those times.
        const std::optional<QList<QVariantMap>> page = readBack(QStringLiteral("scene-1"));
        QVERIFY(page && !page->isEmpty());
        QList<KeyframeLayer> read;
        for (const QVariantMap &entry : *page) {
            if (std::optional<KeyframeLayer> layer = keyframeLayerFromPageEntry(entry))
                read << *layer;
        }
        QCOMPARE(read.size(), 1);
        // The row is looked up by name, as the page's rows may include others and their order is
        // not relied on.
        const auto opacity = std::find_if(read.first().properties.cbegin(), read.first().properties.cend(),
                                          [](const KeyframeProperty &row) { return row.name == u"opacity"; });
        QVERIFY2(opacity != read.first().properties.cend(), qPrintable(describe(read).join(QLatin1Char('\n'))));
        QList<double> times;
        for (const KeyframePoint &point : opacity->keyframes)
            times << point.normalizedTime;
        // Further times may be present, so only these two are asked for. The comparison is exact,
        // which works because 0.25 and 0.5 have exact binary values.
        QVERIFY2(times.contains(0.25) && times.contains(0.5), qPrintable(describe(read).join(QLatin1Char('\n'))));

        // The undo step of the edit may not be there at once, so the test waits for it before
        // undoing.
        QTRY_VERIFY_WITH_TIMEOUT(m_undo->canUndo(), 60000);
        QVERIFY(m_undo->undo());
        QVERIFY2(waitForRebuild(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QTRY_COMPARE_WITH_TIMEOUT(layers(), QStringList{QStringLiteral("#") + kPlainKey + QStringLiteral(" | visibility: 0 0.25")},
                                  kLayerTimeoutMs);
        QVERIFY(testing::failedRebuilds(m_lines).isEmpty());
    }
};

static int runKeyframeLayersWeb(int argc, char **argv)
{
    // Keep this order: the schemes are registered while no application object exists yet.
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    // Declared after the application, so the test object is destroyed before it.
    KeyframeLayersWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runKeyframeLayersWeb)

#include "tst_keyframe_layers_web.moc"
