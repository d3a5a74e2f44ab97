// The callout in the real web engine: a media element showing a picture, on a flat screen and
// on the phone, lifts its region when engaged (the region stays bright while the rest of the
// screen dims, a white card rims it, the screen's blurred copy is made once per frame) and
// leaves the screen untouched when not engaged.
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>
#include <QWidget>

using namespace kinora;
using namespace kinora::preview;

namespace {

using testkit::kPageHeight;
using testkit::kPageWidth;
// The page finds a device by scene id and this key, so the key given to the element in
// initTestCase must be the one checkLift asks for.
const QString kFlatKey = QStringLiteral("pw-media-FLAT0001");
const QString kPhoneKey = QStringLiteral("pw-media-PHONE001");

// Both scenes get the same picture and framing and differ only in key and frame, so a check that
// passes on one and fails on the other points to the frame.
SceneElement media(const QString &key, std::optional<FrameDescriptor> frame)
{
    SceneElement element;
    element.kind = SceneElement::Kind::media;
    element.key = key;
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://callout-picture.png");
    // Same size as the PNG served in initTestCase.
    content.width = 200;
    content.height = 400;
    element.content = content;
    element.frame = frame;
    FramingState framing;
    framing.planeHeight = 0.25;
    framing.wrapperScale = 1.5;
    element.framing = framing;
    return element;
}

} // namespace

// One engine and one page load serve all slots. Qt Test runs the slots in the order they are
// declared, so noCalloutWarnings has to stay last to see the lines of both lifts.
class PageCalloutWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;

    std::optional<bool> evalBool(const QString &script) { return testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return testkit::evalNumber(*m_engine, script); }

    // Where a point of the screen (u, v from the top left) lands in the view, in pixels.
    QPoint screenPoint(const QString &id, const QString &key, double u, double v)
    {
        // On a flat screen v is flipped because y points up: v = 0.85 gives -0.35 * h. On the
        // other kind the screen lies in the x-z plane with x mirrored, so v runs along z. The args
        // fill %1 to %4 and leave %5 for the axis wanted.
        const QString point = QStringLiteral(
            "(() => { const h = window.__plinkwaveScenes['%1']; const c = window.__pwCursorDevice('%1', '%2');"
            "  const m = c.callout.mapping; const p = c.screenMesh.position.clone();"
            "  if (m.isFlat) p.set((%3 - 0.5) * m.w, (0.5 - %4) * m.h, 0); else p.set(m.cx - (%3 - 0.5) * m.w, m.cy, m.cz + (%4 - 0.5) * m.h);"
            "  c.screenMesh.updateMatrixWorld(true); p.applyMatrix4(c.screenMesh.matrixWorld).project(h.camera);"
            "  return %5; })()")
                                  .arg(id, key)
                                  .arg(u)
                                  .arg(v);
        // project() gives -1 to 1, so x = 0 becomes half the page width; y is turned over because
        // pixels count downwards. An evaluation without a number gives -1, which the bounds check
        // in checkLift rejects.
        const double x = evalNumber(point.arg(QStringLiteral("(p.x + 1) / 2 * %1").arg(kPageWidth))).value_or(-1);
        const double y = evalNumber(point.arg(QStringLiteral("(1 - p.y) / 2 * %1").arg(kPageHeight))).value_or(-1);
        return QPoint(qRound(x), qRound(y));
    }

    // Shows one composition at the callout's engagement, and grabs the view once it shows what
    // `shows` looks for (the last picture when it never does); the scene is drawn again before
    // each grab.
    QImage shotWhen(const QString &id, double engagement, const std::function<bool(const QImage &)> &shows)
    {
        // Only the asked composition stays visible, so the grab can't show the other one.
        // Object.assign changes the engagement and keeps the callout's other settings; nothing is
        // drawn until the render below.
        evalBool(QStringLiteral("(() => { document.querySelectorAll('.composition').forEach(c => c.style.display ="
                                " c.getAttribute('data-composition-id') === '%1' ? 'block' : 'none');"
                                " const h = window.__plinkwaveScenes['%1']; Object.assign(h.objects['pw-callout'], {engagement: %2});"
                                " return true; })()")
                     .arg(id)
                     .arg(engagement));
        return testkit::viewWhen(*m_engine, shows, [&] {
            evalBool(QStringLiteral("(window.__plinkwaveScenes['%1'].render(), true)").arg(id));
        });
    }

    // Goes from calm to lifted and back to calm on one scene, so it also covers the way back.
    void checkLift(const QString &id, const QString &key)
    {
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The later scripts read c.callout without a null check, so the device, its
                // texture and its callout must exist first. An empty answer is not equal to true
                // and just keeps the wait going.
                return evalBool(QStringLiteral("(() => { const c = window.__pwCursorDevice('%1', '%2');"
                                               "  return !!(c && c.mode === 'image' && c.mat && c.mat.map && c.callout); })()")
                                    .arg(id, key))
                    == true;
            },
            20000));
        // The first point is halfway down the area searched for the card, (0.3 + 0.65) / 2 =
        // 0.475; the second lies well below it.
        const QPoint inside = screenPoint(id, key, 0.5, 0.475);
        const QPoint outside = screenPoint(id, key, 0.5, 0.85);
        QVERIFY2(QRect(0, 0, kPageWidth, kPageHeight).contains(inside) && QRect(0, 0, kPageWidth, kPageHeight).contains(outside),
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(inside.x()).arg(inside.y()).arg(outside.x()).arg(outside.y())));

        // The picture is red 230 throughout and the background 48, so passing at both points shows
        // that the picture is there and undimmed.
        const auto isCalm = [&](const QImage &shown) {
            return shown.pixelColor(inside).red() > 170 && shown.pixelColor(outside).red() > 170;
        };
        // shotWhen also returns a picture when its wait fails, so each result is tested again.
        const QImage calm = shotWhen(id, 0, isCalm);
        QVERIFY2(isCalm(calm), qPrintable(calm.pixelColor(outside).name()));
        // The picture has one colour, so a copy left lying on the screen would not show in the
        // pixels; its scale tells.
        QCOMPARE(evalBool(QStringLiteral("window.__pwCursorDevice('%1', '%2').callout.content.scale.x < 1e-3").arg(id, key)), true);

        // The region keeps its colour; the rest is dimmed to about a third and mostly desaturated.
        const auto keepsColour = [](const QColor &c) { return c.red() > 170 && c.green() < 110; };
        // Dimming alone to a third turns 230, 50, 50 into about 77, 17, 17, still 60 apart, so the
        // second condition needs some loss of colour too.
        const auto dimmed = [](const QColor &c) { return c.red() < 120 && c.red() - c.green() < 60; };
        const QImage lifted = shotWhen(id, 1, [&](const QImage &shown) {
            return keepsColour(shown.pixelColor(inside)) && dimmed(shown.pixelColor(outside));
        });
        const QColor in = lifted.pixelColor(inside);
        const QColor out = lifted.pixelColor(outside);
        QVERIFY2(keepsColour(in), qPrintable(in.name()));
        QVERIFY2(dimmed(out), qPrintable(out.name()));
        // The white card rims the region.
        int white = 0;
        // The projected corners can come in either order; normalized() keeps left and top the
        // smaller, or the loops would not run.
        const QRect around = QRect(screenPoint(id, key, 0.25, 0.3), screenPoint(id, key, 0.75, 0.65)).normalized();
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (const QColor c = lifted.pixelColor(x, y); c.red() > 220 && c.green() > 220 && c.blue() > 220)
                    ++white;
        // Neither the picture (green 50) nor the background (48) comes near 220 in green, so they
        // add nothing to the count.
        QVERIFY2(white > 20, qPrintable(QString::number(white)));
        // The still was blurred when it arrived and, engaged, is not blurred again for the same picture.
        QCOMPARE(evalBool(QStringLiteral("(() => { const c = window.__pwCursorDevice('%1', '%2').callout;"
                                         "  const n = c.blurCount; window.__plinkwaveScenes['%1'].render();"
                                         "  return n >= 1 && c.blurCount === n && c.blurredFor === 'still'; })()")
                              .arg(id, key)),
                 true);
        QVERIFY(isCalm(shotWhen(id, 0, isCalm)));
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        // Served before the scenes load, so the page's request for it finds an answer.
        testkit::servePicture(*m_engine, QStringLiteral("callout-picture.png"),
                              testkit::pngOf(QSize(200, 400), QColor(230, 50, 50)));

        // The order matters: the slots address the first scene as scene-0 and the second as
        // scene-1.
        m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Flat"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Phone"), 2.0);
        for (const ScenePtr &scene : m_scenes)
            scene->setBackgroundColor(QStringLiteral("#303030"));
        FrameDescriptor flat;
        flat.style = FrameDescriptor::Style::flat;
        m_scenes[0]->setElements({media(kFlatKey, flat)});
        m_scenes[1]->setElements({media(kPhoneKey, FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max")))});

        const QString why = testkit::loadAndWait(*m_engine, m_scenes, QSize(kPageWidth, kPageHeight));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // m_lines is declared after m_engine and would be destroyed before it; resetting here ends the
    // engine while the list it was prepared with still exists.
    void cleanupTestCase() { m_engine.reset(); }

    void flatScreenLiftsItsRegion() { checkLift(QStringLiteral("scene-0"), kFlatKey); }

    void phoneScreenLiftsItsRegion() { checkLift(QStringLiteral("scene-1"), kPhoneKey); }

    void noCalloutWarnings()
    {
        QVERIFY2(m_lines.filter(QStringLiteral("[Plinkwave Callout]")).isEmpty(), qPrintable(m_lines.join(QLatin1Char('\n'))));
    }
};

static int runPageCalloutWeb(int argc, char **argv)
{
    // Qt WebEngine needs custom URL schemes registered before the application object is created.
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageCalloutWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageCalloutWeb)

#include "tst_page_callout_web.moc"
