// The runtime and post-processing page modules in the real web engine: an assembled project
// page with a colour, a picture and a gradient background becomes ready, seeking moves between
// its compositions, and captures of the canvas show each background. The elements module is
// replaced by a small stand-in that registers one scene per composition.
#include "model/SceneLook.h"
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PageAssembly.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

using testkit::kPageHeight;
using testkit::kPageWidth;

// The assembled page with the elements module replaced by the stand-in of data/ (one green
// box at the left of each scene, over the scene's background).
QString pageWithStandIn(const QList<ScenePtr> &scenes)
{
    const QByteArray standIn = testkit::testData(QStringLiteral("standin_elements.js"));
    return standIn.isEmpty() ? QString() : testkit::pageWithElementsStandIn(scenes, QSize(kPageWidth, kPageHeight), standIn);
}

// One captured frame, RGBA rows as the page read them.
struct Frame
{
    int width = 0, height = 0, outWidth = 0, outHeight = 0;
    QByteArray rgba;

    QColor at(int x, int y) const
    {
        const qsizetype i = (qsizetype(y) * width + x) * 4;
        if (i < 0 || i + 3 >= rgba.size())
            return {};
        const auto *p = reinterpret_cast<const uchar *>(rgba.constData()) + i;
        return QColor(p[0], p[1], p[2], p[3]);
    }
};

bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

class PageCoreWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    std::optional<bool> evalBool(const QString &script) { return testkit::evalBool(*m_engine, script); }
    std::optional<QVariant> evalAwaited(const QString &script) { return testkit::evalAwaited(*m_engine, script, 20s); }

    std::optional<Frame> capture(const QString &id, bool processed)
    {
        const auto answer = evalAwaited(QStringLiteral("window.__captureFrameBase64('%1', %2)")
                                            .arg(id, processed ? QStringLiteral("true") : QStringLiteral("false")));
        if (!answer || answer->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = answer->toMap();
        Frame frame{map.value(QStringLiteral("srcWidth")).toInt(), map.value(QStringLiteral("srcHeight")).toInt(),
                    map.value(QStringLiteral("outWidth")).toInt(), map.value(QStringLiteral("outHeight")).toInt(),
                    QByteArray::fromBase64(map.value(QStringLiteral("data")).toString().toLatin1())};
        if (frame.rgba.size() != qsizetype(frame.width) * frame.height * 4)
            return std::nullopt;
        return frame;
    }

    QString displays()
    {
        const auto answer = evalAwaited(QStringLiteral(
            "Promise.resolve(Array.from(document.querySelectorAll('[data-composition-id]')).map(c => c.style.display).join(','))"));
        return answer ? answer->toString() : QString();
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        const QByteArray picture = testkit::pngOf(QSize(200, 100), QColor(255, 0, 0));
        m_engine->assetSchemeHandler().setProvider([picture](const QString &name) -> std::optional<QByteArray> {
            if (name == QLatin1String("wide.png"))
                return picture;
            return std::nullopt;
        });

        for (int i = 0; i < 3; ++i)
            m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        m_scenes[0]->setBackgroundColor(QStringLiteral("#336699"));
        m_scenes[1]->setBackgroundColor(QStringLiteral("#204060"));
        SceneBackgroundImage image;
        image.src = QStringLiteral("plinkwave-asset://wide.png");
        image.width = 200;
        image.height = 100;
        image.fit = SceneBackgroundImage::Fit::contain;
        m_scenes[1]->setBackgroundImage(image);
        m_scenes[2]->setBackgroundColor(QStringLiteral("#000000"));
        m_scenes[2]->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#FFFFFF"), 0.4, 1, 1, 0.5, 3, 7});

        const QString page = pageWithStandIn(m_scenes);
        const QString why =
            testkit::awaitLoad(*m_engine, [&](LoadCompletion done) { m_engine->loadPage(page, std::move(done)); }, 90000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void pageBecomesReady()
    {
        QVERIFY(m_engine->isProjectLoaded());
        QCOMPARE(evalBool(QStringLiteral("window.__projectReady === true && window.__projectDuration === 6")), true);
        QVERIFY2(m_lines.contains(QStringLiteral("[WebView 📋] [Plinkwave Runtime] Project ready — 3 compositions, 6.00s total")),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        // Every composition has its handle with the members the runtime and the elements use.
        QCOMPARE(evalBool(QStringLiteral(
                     "['scene-0', 'scene-1', 'scene-2'].every(id => { const h = window.__plinkwaveScenes[id];"
                     "  return h && ['render', 'readPixels', 'readPixelsRaw', '__setBgReady'].every(f => typeof h[f] === 'function')"
                     "    && !!h.objects && !!h.scene && !!h.camera && !!h.renderer; })")),
                 true);
        // One instance of each three.js build, and nothing failed while the scenes were built.
        QVERIFY2(m_lines.filter(QStringLiteral("Multiple instances")).isEmpty(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QVERIFY2(m_lines.filter(QStringLiteral("[WebView ❌]")).isEmpty(), qPrintable(m_lines.filter(QStringLiteral("❌")).join(QLatin1Char('\n'))));
        // Each scene logs its merged settings once; the page's own configuration is in them.
        for (const QString &id : {QStringLiteral("scene-0"), QStringLiteral("scene-1"), QStringLiteral("scene-2")}) {
            const QStringList created =
                m_lines.filter(QStringLiteral("[WebView 📋] [Plinkwave PostFX] pipeline created for \"%1\":").arg(id));
            QCOMPARE(created.size(), 1);
            QVERIFY2(created.first().contains(QStringLiteral("\"smaa\":{\"enabled\":true}")), qPrintable(created.first()));
            QVERIFY2(created.first().contains(QStringLiteral("\"anamorphic\":{\"enabled\":false,")), qPrintable(created.first()));
        }
    }

    // The editing preview warms a scene up for the view only: the supersampled chain and
    // targets of the export's captures are not made (software GL keeps their memory in the
    // process once made); a warm-up for captures makes them.
    void viewWarmUpLeavesCaptureTargetsUnmade()
    {
        const QString texturesSize =
            QStringLiteral("window.__plinkwaveScenes['scene-0'].renderer.info.memory.texturesSize");
        const auto before = testkit::evalNumber(*m_engine, texturesSize);
        QVERIFY(before);
        const auto view = evalAwaited(QStringLiteral("window.__warmupComposition('scene-0', 'view')"));
        QVERIFY(view);
        QCOMPARE(view->toBool(), true);
        const auto afterView = testkit::evalNumber(*m_engine, texturesSize);
        QVERIFY(afterView);
        // One 8-bit target at twice the size each way, the least a capture makes.
        const double supersampledTarget = 2.0 * kPageWidth * 2.0 * kPageHeight * 4;
        QVERIFY2(*afterView - *before < supersampledTarget,
                 qPrintable(QStringLiteral("%1 -> %2 bytes").arg(*before).arg(*afterView)));

        const auto captures = evalAwaited(QStringLiteral("window.__warmupComposition('scene-0')"));
        QVERIFY(captures);
        const auto afterCaptures = testkit::evalNumber(*m_engine, texturesSize);
        QVERIFY(afterCaptures);
        QVERIFY2(*afterCaptures - *afterView >= supersampledTarget,
                 qPrintable(QStringLiteral("%1 -> %2 bytes").arg(*afterView).arg(*afterCaptures)));
    }

    // The supersampled chain and targets of a capture are given back once no capture has run
    // for a while (a picker's still, a still export: the editing preview has no use for them),
    // but not while the page is in capture mode; the next capture makes them again and shows
    // the same picture.
    void capturesGiveTheirMemoryBackOnceIdle()
    {
        const QString texturesSize =
            QStringLiteral("window.__plinkwaveScenes['scene-0'].renderer.info.memory.texturesSize");
        const double supersampledTarget = 2.0 * kPageWidth * 2.0 * kPageHeight * 4;
        const auto first = capture(QStringLiteral("scene-0"), true);
        QVERIFY(first);
        const QColor corner = first->at(2, 2);
        const auto held = testkit::evalNumber(*m_engine, texturesSize);
        QVERIFY(held);

        // In capture mode (an export) they stay: a page timer set after the capture ended for
        // the release's wait (two seconds) runs after the release's own check.
        QVERIFY(evalBool(QStringLiteral("window.__setCaptureMode(true), true")).value_or(false));
        QVERIFY(capture(QStringLiteral("scene-0"), true));
        const auto kept = evalAwaited(QStringLiteral("new Promise(r => setTimeout(r, 2000)).then(() => %1)").arg(texturesSize));
        QVERIFY(kept);
        QCOMPARE(kept->toDouble(), *held);
        QVERIFY(evalBool(QStringLiteral("window.__setCaptureMode(false), true")).value_or(false));

        QTRY_VERIFY_WITH_TIMEOUT(testkit::evalNumber(*m_engine, texturesSize).value_or(*held) <= *held - supersampledTarget,
                                 20000);
        const auto again = capture(QStringLiteral("scene-0"), true);
        QVERIFY(again);
        QVERIFY2(near(again->at(2, 2), corner), qPrintable(describe(again->at(2, 2)) + QStringLiteral(" vs ") + describe(corner)));
        QCOMPARE(again->rgba, first->rgba);
    }

    void seekingMovesBetweenCompositions()
    {
        QCOMPARE(displays(), QStringLiteral("block,none,none"));
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(2), true")).value_or(false));
        QCOMPARE(displays(), QStringLiteral("none,block,none"));
        QCOMPARE(evalBool(QStringLiteral("window.__timelines['scene-1'].time() === 0")), true);
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(6), true")).value_or(false));
        QCOMPARE(displays(), QStringLiteral("none,none,block"));
        QCOMPARE(evalBool(QStringLiteral("window.__timelines['scene-2'].time() === 2")), true);
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(7), true")).value_or(false));
        QCOMPARE(displays(), QStringLiteral("none,none,none"));
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(0.5), true")).value_or(false));
        QCOMPARE(displays(), QStringLiteral("block,none,none"));
    }

    void colourBackgroundAtTheCorners()
    {
        const QColor expected(0x33, 0x66, 0x99, 255);
        for (const bool processed : {false, true}) {
            const auto frame = capture(QStringLiteral("scene-0"), processed);
            QVERIFY(frame);
            QCOMPARE(frame->outWidth, kPageWidth);
            QCOMPARE(frame->outHeight, kPageHeight);
            // The post-processed capture is supersampled twice; the raw one is at canvas size.
            QCOMPARE(frame->width, processed ? 2 * kPageWidth : kPageWidth);
            QCOMPARE(frame->height, processed ? 2 * kPageHeight : kPageHeight);
            for (const QPoint corner : {QPoint(0, 0), QPoint(frame->width - 1, frame->height - 1)})
                QVERIFY2(near(frame->at(corner.x(), corner.y()), expected), qPrintable(describe(frame->at(corner.x(), corner.y()))));
            // The box of the stand-in scene is drawn at the left, over the background.
            const QColor box = frame->at(frame->width / 4, frame->height / 2);
            QVERIFY2(box.green() > 200 && box.red() < 40, qPrintable(describe(box)));
        }
    }

    void pictureBackgroundIsContainedOverTheMatte()
    {
        // A 2:1 picture contained on a 16:9 canvas: matte bars of 10 rows above and below.
        const auto frame = capture(QStringLiteral("scene-1"), false);
        QVERIFY(frame);
        const QColor matte(0x20, 0x40, 0x60, 255);
        for (const int y : {0, 4, kPageHeight - 5, kPageHeight - 1})
            QVERIFY2(near(frame->at(kPageWidth - 1, y), matte), qPrintable(describe(frame->at(kPageWidth - 1, y))));
        for (const int y : {14, kPageHeight / 2, kPageHeight - 15})
            QVERIFY2(near(frame->at(kPageWidth - 2, y), QColor(255, 0, 0, 255)), qPrintable(describe(frame->at(kPageWidth - 2, y))));
    }

    void gradientBackgroundRendersTheSameAtTheSameTime()
    {
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(5.25), true")).value_or(false));
        const auto first = capture(QStringLiteral("scene-2"), false);
        QVERIFY(first);
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(4.5), true")).value_or(false));
        const auto other = capture(QStringLiteral("scene-2"), false);
        QVERIFY(evalBool(QStringLiteral("window.__seekProject(5.25), true")).value_or(false));
        const auto again = capture(QStringLiteral("scene-2"), false);
        QVERIFY(other && again);
        QVERIFY(first->rgba == again->rgba);
        QVERIFY(first->rgba != other->rgba);
        // Opaque, and a gradient: from black at one side to white at the other.
        const QColor left = first->at(0, kPageHeight / 2), right = first->at(kPageWidth - 1, kPageHeight / 2);
        QCOMPARE(left.alpha(), 255);
        QVERIFY2(std::abs(left.red() - right.red()) > 100, qPrintable(describe(left) + describe(right)));
    }

    void backgroundChangesLive()
    {
        QVERIFY(evalBool(QStringLiteral("window.__setSceneBackground('scene-0', {color: '#FF8000'}), true")).value_or(false));
        auto frame = capture(QStringLiteral("scene-0"), false);
        QVERIFY(frame);
        QVERIFY2(near(frame->at(0, 0), QColor(255, 128, 0, 255)), qPrintable(describe(frame->at(0, 0))));
        QCOMPARE(evalBool(QStringLiteral("window.__sceneBackgrounds['scene-0'].color === '#FF8000'")), true);

        QVERIFY(evalBool(QStringLiteral("window.__setSceneBackground('scene-0', null), true")).value_or(false));
        frame = capture(QStringLiteral("scene-0"), false);
        QVERIFY(frame);
        QCOMPARE(frame->at(0, 0).alpha(), 0);
        QCOMPARE(evalBool(QStringLiteral("!('scene-0' in window.__sceneBackgrounds)")), true);

        // A picture that does not load shows the description's colour, with the warning.
        QVERIFY(evalBool(QStringLiteral("window.__setSceneBackground('scene-0', {color: '#00FF00', image: "
                                        "'plinkwave-asset://missing.png', imageW: 10, imageH: 10, fit: 'cover'}), true"))
                    .value_or(false));
        frame = capture(QStringLiteral("scene-0"), false);
        QVERIFY(frame);
        QVERIFY2(near(frame->at(0, 0), QColor(0, 255, 0, 255)), qPrintable(describe(frame->at(0, 0))));
        QTRY_VERIFY_WITH_TIMEOUT(!m_lines.filter(QStringLiteral("[Plinkwave Background] image load failed for \"scene-0\"")).isEmpty(), 60000);
    }

    void structuralEffectChangeRebuilds()
    {
        m_lines.clear();
        QVERIFY(evalBool(QStringLiteral("window.__updatePostFXConfig('scene-1', 'bloom', {enabled: true}), true")).value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(m_lines.contains(QStringLiteral("[WebView 📋] [Plinkwave PostFX] rebuilt \"scene-1\" (structure changed)")), 60000);
        const auto frame = capture(QStringLiteral("scene-1"), true);
        QVERIFY(frame);
        QCOMPARE(frame->at(frame->width - 1, 0).alpha(), 255);
        QVERIFY(m_lines.filter(QStringLiteral("rebuild failed")).isEmpty());
        // Effects that read the scene's normals and motion add those outputs when they are switched on.
        for (const char *effect : {"gtao", "motionBlur", "dof", "anamorphic"}) {
            m_lines.clear();
            QVERIFY(evalBool(QStringLiteral("window.__updatePostFXConfig('scene-1', '%1', {enabled: true}), true").arg(QLatin1String(effect)))
                        .value_or(false));
            QTRY_VERIFY_WITH_TIMEOUT(!m_lines.filter(QStringLiteral("(structure changed)")).isEmpty(), 60000);
            const auto after = capture(QStringLiteral("scene-1"), true);
            QVERIFY(after);
            QVERIFY2(m_lines.filter(QStringLiteral("[WebView ❌]")).isEmpty(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        }
        // A parameter change alone does not rebuild.
        m_lines.clear();
        QVERIFY(evalBool(QStringLiteral("window.__updatePostFXConfig('scene-1', 'bloom', {strength: 1.5}), true")).value_or(false));
        // A render follows the change: a rebuild it had asked for would have happened by then.
        QVERIFY(capture(QStringLiteral("scene-1"), true));
        QVERIFY(m_lines.filter(QStringLiteral("rebuilt")).isEmpty());
    }

    void warmupConfirmsOpaqueOutput()
    {
        const auto answer = evalAwaited(QStringLiteral("window.__warmupComposition('scene-1')"));
        QVERIFY(answer);
        QCOMPARE(answer->toBool(), true);
        QVERIFY(m_lines.filter(QStringLiteral("exhausted 5 attempts")).isEmpty());
        const auto missing = evalAwaited(QStringLiteral("window.__warmupComposition('nope')"));
        QVERIFY(missing);
        QCOMPARE(missing->toBool(), false);
    }
};

static int runPageCoreWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageCoreWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageCoreWeb)

#include "tst_page_core_web.moc"
