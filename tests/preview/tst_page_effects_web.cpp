// Post-processing effects changed again and again in one live page, each change made in place
// as a project edit makes it: every capture after a change shows the new effect on the current
// state of the scene (a camera move between two captures shows), no page error is reported,
// and the page in the end shows what a full reload of the project shows. Compositions that
// come and go give back the render targets of their effects.
#include "model/SceneLook.h"
#include "model/VideoScene.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QWidget>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace page_effects {

namespace kit = ::kinora::preview::testkit;

constexpr int kTimeoutMs = 150000; // a loaded machine builds scenes slowly
constexpr QSize kSize(kit::kPageWidth, kit::kPageHeight);

ScenePtr pictureScene(const QString &label, const QString &colour, const QString &key)
{
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), label, 1.0);
    scene->setBackgroundColor(colour);
    scene->setElements({kit::flatPicture(key, QStringLiteral("checker.png"), QSize(64, 64), 0.2)});
    return scene;
}

// The scene's effects with only these switched on (anti-aliasing stays as it is by default).
VideoScene::EffectTable onlyEffects(const QStringList &effects)
{
    VideoScene::EffectTable table = EffectConfig::defaults();
    for (const QString &effect : effects)
        table[effect].enabled = true;
    return table;
}

QByteArray checkerPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, ((x / 8) + (y / 8)) % 2 ? QColor(250, 250, 250) : QColor(10, 10, 200));
    }
    return kit::encoded(image, "PNG");
}

class PageEffectsWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<PreviewCapture> m_capture;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    std::optional<bool> evalBool(const QString &script) { return kit::evalBool(*m_engine, script); }

    QString log() const { return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 40)).join(QLatin1Char('\n')); }

    bool run(const std::function<void(LoadCompletion)> &start, QString *why)
    {
        *why = ::kinora::preview::testkit::awaitLoad(*m_engine, start, kTimeoutMs);
        return why->isEmpty();
    }

    bool update(QString *why)
    {
        return run([this](LoadCompletion done) { m_engine->updateProject(m_scenes, kSize.width(), kSize.height(), false, std::move(done)); },
                   why);
    }

    bool reload(QString *why)
    {
        return run([this](LoadCompletion done) { m_engine->loadProject(m_scenes, kSize.width(), kSize.height(), false, std::move(done)); },
                   why);
    }

    // Changes the page in place; false (with the reason) when it was loaded again instead.
    bool changeInPlace(QString *why)
    {
        if (evalBool(QStringLiteral("window.__pwTestPage = true; true")) != true) {
            *why = QStringLiteral("the page did not answer");
            return false;
        }
        if (!update(why))
            return false;
        if (evalBool(QStringLiteral("window.__pwTestPage === true")) != true) {
            *why = QStringLiteral("the page was loaded again");
            return false;
        }
        return true;
    }

    QString id(int index) const { return m_scenes.at(index)->compositionID().value_or(QString()); }

    // Moves the camera rig of a composition sideways by `dx` (scene units).
    bool moveCamera(const QString &composition, double dx)
    {
        return evalBool(QStringLiteral("(function () { const rig = window.__plinkwaveScenes['%1'].objects['pw-camera'];"
                                       " rig.targetX = (rig.targetX || 0) + (%2); return true; })()")
                            .arg(composition)
                            .arg(dx))
               == true;
    }

    // Counts, from now on, the render targets' textures (colour and depth) the page's renderer
    // holds: those made minus those given back.
    bool countTargets()
    {
        return evalBool(QStringLiteral(
                   "(function () { const backend = Object.values(window.__plinkwaveScenes)[0].renderer.backend;"
                   " if (backend.__pwTargets) return true;"
                   " const live = backend.__pwTargets = new Set();"
                   " const make = backend.createTexture.bind(backend), give = backend.destroyTexture.bind(backend);"
                   " backend.createTexture = (t, ...rest) => { if (t.isRenderTargetTexture || t.isDepthTexture) live.add(t);"
                   "   return make(t, ...rest); };"
                   " backend.destroyTexture = (t, ...rest) => { live.delete(t); return give(t, ...rest); };"
                   " return true; })()"))
               == true;
    }

    bool pageAtRest()
    {
        return kit::evalAwaited(*m_engine, QStringLiteral("Promise.resolve(window.__pwPreparing).then(() => true)"), std::chrono::seconds(30)).has_value();
    }

    std::optional<double> targetCount()
    {
        return kit::evalNumber(*m_engine, QStringLiteral("Object.values(window.__plinkwaveScenes)[0].renderer.backend.__pwTargets.size"));
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        kit::prepareEngine(*m_engine, m_temp.path(), m_lines, kSize);
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        kit::servePicture(*m_engine, QStringLiteral("checker.png"), checkerPng());
    }

    void init()
    {
        m_scenes = {pictureScene(QStringLiteral("First"), QStringLiteral("#402020"), QStringLiteral("pw-media-EFFECTS1")),
                    pictureScene(QStringLiteral("Second"), QStringLiteral("#204020"), QStringLiteral("pw-media-EFFECTS2"))};
        QString why;
        QVERIFY2(reload(&why), qPrintable(why + QLatin1Char('\n') + log()));
        m_lines.clear();
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void effectsSwitchedOneAfterAnother_data()
    {
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<bool>("viewHidden");
        const QStringList forward{"bloom", "dof", "gtao", "anamorphic", "motionBlur"};
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        QTest::newRow("bloom to motion blur") << forward << false;
        QTest::newRow("motion blur to bloom") << backward << false;
        // A hidden view paints no frames, as under heavy load when frames come seconds apart.
        QTest::newRow("bloom to motion blur, view hidden") << forward << true;
    }

    // The first scene's effects change, one edit after another, in the same live page.
    void effectsSwitchedOneAfterAnother()
    {
        QFETCH(QStringList, sequence);
        QFETCH(bool, viewHidden);
        if (viewHidden)
            m_engine->webView()->hide();
        const auto showAgain = qScopeGuard([this] { m_engine->webView()->show(); });
        for (const QString &effect : sequence) {
            m_scenes[0]->setPostProcessing(onlyEffects({effect}));
            QString why;
            QVERIFY2(changeInPlace(&why), qPrintable(effect + QStringLiteral(": ") + why + QLatin1Char('\n') + log()));
            const QImage before = kit::processedFrame(*m_capture, id(0));
            QVERIFY2(!before.isNull(), qPrintable(effect + QLatin1Char('\n') + log()));
            QVERIFY(moveCamera(id(0), 0.04));
            const QImage after = kit::processedFrame(*m_capture, id(0));
            QVERIFY2(!after.isNull(), qPrintable(effect + QLatin1Char('\n') + log()));
            QVERIFY(moveCamera(id(0), -0.04));
            // The picture moves by a fifth of the frame: a large share of its pixels change.
            const double moved = kit::differingShare(before, after);
            QVERIFY2(moved > 0.05, qPrintable(QStringLiteral("%1: the move changed %2 of the pixels").arg(effect).arg(moved)));
            QVERIFY2(m_lines.filter(QStringLiteral("[WebView ❌]")).isEmpty(), qPrintable(effect + QLatin1Char('\n') + log()));
        }
        // In the end the page shows what a page loaded with these effects shows (once the
        // camera is still: motion blur shows how it moved since the last frame), in the view.
        m_engine->webView()->show();
        const QImage inPlace = kit::settledProcessedFrame(*m_capture, id(0));
        const QImage other = kit::settledProcessedFrame(*m_capture, id(1));
        QString why;
        QVERIFY2(reload(&why), qPrintable(why + QLatin1Char('\n') + log()));
        const QImage reloaded = kit::settledProcessedFrame(*m_capture, id(0));
        const QImage otherReloaded = kit::settledProcessedFrame(*m_capture, id(1));
        QVERIFY(!inPlace.isNull() && !reloaded.isNull() && !other.isNull() && !otherReloaded.isNull());
        const double differs = kit::differingShare(inPlace, reloaded);
        QVERIFY2(differs <= 0.005, qPrintable(QStringLiteral("the changed scene differs from a reload in %1 of its pixels").arg(differs)));
        const double otherDiffers = kit::differingShare(other, otherReloaded);
        QVERIFY2(otherDiffers <= 0.005, qPrintable(QStringLiteral("the other scene differs from a reload in %1 of its pixels").arg(otherDiffers)));
    }

    // A page whose view is hidden waits for its GPU work as promptly as a shown one: its
    // read-backs poll on short timers, which a hidden page would otherwise run once a second
    // (and, after five minutes hidden, once a minute).
    void hiddenViewKeepsItsTimersPrompt()
    {
        m_engine->webView()->hide();
        const auto showAgain = qScopeGuard([this] { m_engine->webView()->show(); });
        QVERIFY(QTest::qWaitFor([this] { return evalBool(QStringLiteral("document.hidden")) == true; }, 20000));
        // Twenty polls one after the other, as a read-back makes while the GPU is busy.
        const auto took = kit::evalAwaited(*m_engine,
                                           QStringLiteral("new Promise((resolve) => { const start = performance.now(); let n = 0;"
                                                          " const poll = () => { n += 1;"
                                                          " if (n < 20) setTimeout(poll, 1); else resolve(performance.now() - start); };"
                                                          " poll(); })"),
                                           60s);
        QVERIFY(took && took->canConvert<double>());
        // Throttled they took 16-17 s; free, 0.1-1 s at a load of 30-40.
        QVERIFY2(took->toDouble() < 5000, qPrintable(QStringLiteral("twenty polls took %1 ms").arg(took->toDouble())));
    }

    // A scene with effects of its own (each with full-size targets) is added, drawn, captured
    // and deleted, again and again: the render targets its effects drew into are given back.
    void removedScenesGiveTheirEffectsBack()
    {
        QVERIFY(countTargets());
        QVERIFY(!kit::processedFrame(*m_capture, id(0)).isNull());
        // Hidden scenes are drawn off-screen a little after the page is ready, each making the
        // targets of its effects once, and the capture's own targets are given back once no
        // capture has run for a while: the count to come back to is the one after both.
        QVERIFY(pageAtRest());
        const auto withCapture = targetCount();
        QVERIFY(withCapture);
        QTRY_VERIFY_WITH_TIMEOUT(targetCount().value_or(*withCapture) < *withCapture, 30000);
        const auto before = targetCount();
        QVERIFY(before);
        for (int round = 0; round < 3; ++round) {
            const ScenePtr added = pictureScene(QStringLiteral("Added"), QStringLiteral("#202040"), QStringLiteral("pw-media-EFFECTS3"));
            added->setPostProcessing(onlyEffects({QStringLiteral("bloom"), QStringLiteral("dof"), QStringLiteral("gtao"),
                                                  QStringLiteral("anamorphic")}));
            m_scenes << added;
            QString why;
            QVERIFY2(changeInPlace(&why), qPrintable(why + QLatin1Char('\n') + log()));
            bool seeked = false;
            m_engine->seekProject(2.5, [&seeked] { seeked = true; });
            QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 30000));
            QVERIFY(!kit::processedFrame(*m_capture, id(2)).isNull());
            const auto grown = targetCount();
            QVERIFY(grown);
            QVERIFY2(*grown > *before, "the added scene's effects draw into targets of their own");
            m_scenes.removeLast();
            QVERIFY2(changeInPlace(&why), qPrintable(why + QLatin1Char('\n') + log()));
            QVERIFY(pageAtRest());
            QTRY_COMPARE_WITH_TIMEOUT(targetCount().value_or(-1), *before, 30000);
        }
        QVERIFY2(m_lines.filter(QStringLiteral("[WebView ❌]")).isEmpty(), qPrintable(log()));
    }
};

} // namespace page_effects

static int runPageEffectsWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    page_effects::PageEffectsWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageEffectsWeb)

#include "tst_page_effects_web.moc"
