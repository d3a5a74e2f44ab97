// The elements module and the picking layer in the real web engine: an assembled page with a
// text and a logo becomes ready, the text shows in the middle of the view, selecting by
// selector reports the element with its rectangle, restyles change what is drawn, and a drag
// in the page reports the move.
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/BundledLibsSchemeHandler.h"
#include "preview/PageCommands.h"
#include "preview/PaintStamp.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>
#include <QWidget>

#include <functional>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

using testkit::kPageHeight;
using testkit::kPageWidth;
const QString kTextKey = QStringLiteral("pw-text-1A2B3C4D");
const QString kLogoKey = QStringLiteral("pw-logo-5E6F7A8B");

SceneElement headline(const QString &color)
{
    SceneElement text;
    text.kind = SceneElement::Kind::text;
    text.key = kTextKey;
    text.text = QStringLiteral("HELLO");
    text.fontSize = 56;
    text.fontWeight = 900;
    text.color = color;
    text.x = kPageWidth / 2.0;
    text.y = 55;
    return text;
}

// How many pixels of the rectangle are close to the colour (text edges blend, hence wide).
int countNear(const QImage &image, const QRect &area, const QColor &color)
{
    return testkit::countNear(image, area, color, 60);
}

} // namespace

class PageElementsWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;
    QStringList m_libraryRequests; // URLs the page asked the library scheme for, in order

    std::optional<bool> evalBool(const QString &script) { return testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return testkit::evalNumber(*m_engine, script); }

    void wait(const std::function<void(std::function<void()>)> &command)
    {
        bool done = false;
        command([&done] { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 20000));
    }

    // A picture of the view once it shows what `settled` looks for, or the last one taken when
    // it never does: a busy machine may need many frames to repaint after a change.
    QImage shotWhen(const std::function<bool(const QImage &)> &settled) { return testkit::viewWhen(*m_engine, settled); }

    static QRect middle() { return QRect(kPageWidth / 2 - 60, 60, 120, 50); }

    // Dispatches pointer events at the centre of the text, as the page gets them.
    bool pointer(const QString &events)
    {
        return evalBool(QStringLiteral(
                   "(() => { const el = document.getElementById('%1'); const r = el.getBoundingClientRect();"
                   "  const x = r.left + r.width / 2, y = r.top + r.height / 2;"
                   "  const at = (type, dx, buttons, extra) => (extra && extra.target || el).dispatchEvent(new MouseEvent(type,"
                   "    Object.assign({ bubbles: true, cancelable: true, clientX: x + dx, clientY: y, screenX: x + dx,"
                   "      screenY: y, button: 0, buttons }, extra || {})));"
                   "  const key = (k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));"
                   "  %2; return true; })()")
                            .arg(kTextKey, events))
            .value_or(false);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        const QByteArray logo = testkit::pngOf(QSize(40, 20), QColor(0, 200, 0));
        m_engine->assetSchemeHandler().setProvider([logo](const QString &name) -> std::optional<QByteArray> {
            if (name == QLatin1String("logo.png"))
                return logo;
            if (name == QLatin1String("emptied.png"))
                return QByteArray();
            return std::nullopt;
        });

        m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 1"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 2"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 3"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 4"), 2.0);
        m_scenes[0]->setBackgroundColor(QStringLiteral("#1A1A1A"));
        m_scenes[1]->setBackgroundColor(QStringLiteral("#000000"));
        // Two animated gradients of one flat colour each, without grain: the scenes share one
        // renderer and one gradient program, and each must still draw its own colours.
        m_scenes[2]->setBackgroundColor(QStringLiteral("#E01010"));
        m_scenes[2]->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#E01010"), 0, 1, 1, 0, 0, 0});
        m_scenes[3]->setBackgroundColor(QStringLiteral("#1010E0"));
        m_scenes[3]->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#1010E0"), 0, 1, 1, 0, 0, 0});
        SceneElement logoElement;
        logoElement.kind = SceneElement::Kind::logo;
        logoElement.key = kLogoKey;
        logoElement.logoWidth = 40;
        logoElement.x = 8;
        logoElement.y = 8;
        ScreenContent content;
        content.src = QStringLiteral("plinkwave-asset://logo.png");
        logoElement.content = content;
        m_scenes[0]->setElements({headline(QStringLiteral("#FF2020")), logoElement});

        m_engine->libraryHandler().setPrinter([this](const QString &line) {
            const QString prefix = QStringLiteral("[BundledLibs] request: ");
            if (line.startsWith(prefix))
                m_libraryRequests << line.mid(prefix.size()).section(QStringLiteral(" → "), 0, 0);
        });
        const QString why = testkit::loadAndWait(*m_engine, m_scenes, QSize(kPageWidth, kPageHeight));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() { m_engine.reset(); }

    // The callbacks of a test count into its own locals.
    void cleanup()
    {
        m_engine->onSelectionChanged = {};
        m_engine->onDeselected = {};
        m_engine->onElementMoved = {};
        m_engine->onOverlayPressBegan = {};
        m_engine->onTextEditBegan = {};
        m_engine->onTextEditComplete = {};
        m_engine->onTextEditEnded = {};
    }

    void pageWithTextAndLogoBecomesReady()
    {
        QVERIFY(m_engine->isProjectLoaded());
        QVERIFY2(m_lines.contains(QStringLiteral("[WebView 📋] [Plinkwave Elements] ready (4 compositions)")),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        // WebGL2 in place of WebGPU is not a loss of the renderer here.
        QVERIFY2(m_lines.filter(QStringLiteral("WebGPU lost")).isEmpty(), qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(evalBool(QStringLiteral("window.__pwElementsReady === true && !window.__pwEngineFatalPosted")), true);
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const t = document.getElementById('%1'); const l = document.getElementById('%2');"
                     "  return t.getAttribute('data-pw-added') === '%1' && t.textContent === 'HELLO'"
                     "    && t.parentElement.getAttribute('data-composition-id') === 'scene-0'"
                     "    && l.tagName === 'IMG' && l.complete && l.naturalWidth === 40 && l.style.zIndex === '10'; })()")
                     .arg(kTextKey, kLogoKey)),
                 true);
        // Each stage has its camera rig and the visible plane of the default camera.
        QCOMPARE(evalBool(QStringLiteral(
                     "['scene-0', 'scene-1'].every(id => { const h = window.__plinkwaveScenes[id];"
                     "  return h.objects['pw-camera'].distance === 1 && Math.abs(h.visibleHeight - 0.32641) < 1e-4"
                     "    && Math.abs(h.visibleWidth - h.visibleHeight * 16 / 9) < 1e-9; })")),
                 true);
        // A placeholder timeline as long as its composition, until the scripts replace it.
        QCOMPARE(evalBool(QStringLiteral("window.__timelines['scene-0'].duration() === 2")), true);
    }

    void theWholeModuleChainIsPreloaded()
    {
        const auto hrefs = testkit::evalAwaited(
            *m_engine,
            QStringLiteral("Array.from(document.querySelectorAll('link[rel=modulepreload]')).map(l => l.href).join(' ')"), 10s);
        QVERIFY(hrefs);
        const auto bare = [](QString url) { return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url; };
        QSet<QString> preloaded;
        for (const QString &href : hrefs->toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            preloaded << bare(href);
        QVERIFY(preloaded.size() > 10);
        // Each module came once, and under a preloaded URL: a preload whose URL differs from the
        // import's would leave the import to fetch the module again, one level at a time.
        QSet<QString> requested;
        for (const QString &url : std::as_const(m_libraryRequests)) {
            QVERIFY2(!requested.contains(bare(url)), qPrintable(url + QStringLiteral(" was fetched twice")));
            requested << bare(url);
            QVERIFY2(preloaded.contains(bare(url)), qPrintable(url + QStringLiteral(" is not preloaded")));
        }
        QCOMPARE(requested, preloaded);
    }

    void compositionsShareOneRendererAndItsCanvas()
    {
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const hs = ['scene-0', 'scene-1', 'scene-2', 'scene-3'].map(id => window.__plinkwaveScenes[id]);"
                     "  return hs.every(h => h.renderer === hs[0].renderer)"
                     "    && document.querySelectorAll('[data-composition-id] canvas').length === 1; })()")),
                 true);
        const QString canvasIn = QStringLiteral("window.__plinkwaveScenes['scene-0'].renderer.domElement.parentElement"
                                        ".getAttribute('data-composition-id') === '%1'");
        // The shown composition takes the canvas; a hidden one made ready meanwhile leaves it.
        QCOMPARE(evalBool(QStringLiteral("window.__seekProject(3), true")), true);
        QCOMPARE(evalBool(canvasIn.arg(QStringLiteral("scene-1"))), true);
        QCOMPARE(evalBool(QStringLiteral("window.__prerollComposition('scene-0')")), true);
        QCOMPARE(evalBool(canvasIn.arg(QStringLiteral("scene-1"))), true);
        const QRect corner(kPageWidth - 20, kPageHeight - 20, 16, 16);
        const QImage black = shotWhen([&](const QImage &image) { return countNear(image, corner, Qt::black) > 200; });
        QVERIFY(countNear(black, corner, Qt::black) > 200);
        QCOMPARE(evalBool(QStringLiteral("window.__seekProject(1), true")), true);
        QCOMPARE(evalBool(canvasIn.arg(QStringLiteral("scene-0"))), true);
        const QColor dark(0x1A, 0x1A, 0x1A);
        QVERIFY(countNear(shotWhen([&](const QImage &image) { return countNear(image, corner, dark) > 200; }), corner, dark) > 200);

        // Each gradient scene draws its own colour, captured either way, whatever drew last.
        for (const QString &read : {QStringLiteral("readPixelsRaw"), QStringLiteral("readPixels")}) {
            const auto colours = testkit::evalAwaited(
                *m_engine,
                QStringLiteral("(async () => { const out = [];"
                               "  for (const id of ['scene-2', 'scene-3', 'scene-2']) {"
                               "    const r = await window.__plinkwaveScenes[id].%1();"
                               "    const i = ((r.srcHeight >> 1) * r.srcWidth + (r.srcWidth >> 1)) * 4;"
                               "    out.push([r.pixels[i], r.pixels[i + 1], r.pixels[i + 2]].join(','));"
                               "  } return out.join(' '); })()")
                    .arg(read),
                60s);
            QVERIFY(colours);
            const QStringList pixels = colours->toString().split(QLatin1Char(' '));
            QCOMPARE(pixels.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QStringList rgb = pixels[i].split(QLatin1Char(','));
                QCOMPARE(rgb.size(), 3);
                const int red = rgb[0].toInt(), blue = rgb[2].toInt();
                const bool wantRed = i != 1;
                QVERIFY2(wantRed ? red > 150 && blue < 80 : blue > 150 && red < 80,
                         qPrintable(read + QLatin1Char(' ') + colours->toString()));
            }
        }
        QCOMPARE(evalBool(QStringLiteral("window.__seekProject(0), true")), true);
    }

    // A warm-up for the view after a seek has nothing left to draw: the composition the seek
    // drew says the shared canvas holds its picture; the others, a pre-rolled one among them,
    // do not.
    void theSeekedCompositionHoldsTheCanvasPicture()
    {
        const QString holds = QStringLiteral("['scene-0', 'scene-1', 'scene-2', 'scene-3']"
                                             ".filter(id => window.__plinkwaveScenes[id].__showsItsPicture()).join(',')");
        for (const auto &[time, id] : {std::pair{3.0, "scene-1"}, std::pair{5.0, "scene-2"}, std::pair{1.0, "scene-0"}}) {
            QCOMPARE(evalBool(QStringLiteral("window.__seekProject(%1), window.__prerollComposition('scene-3')").arg(time)), true);
            const auto answer = testkit::evalAwaited(*m_engine, QStringLiteral("Promise.resolve(%1)").arg(holds), 10s);
            QVERIFY(answer);
            QCOMPARE(answer->toString(), QString::fromLatin1(id));
        }
    }

    void textShowsInTheMiddle()
    {
        // The text in the middle, the logo at the top left, the scene's background colour at the
        // bottom right.
        const auto text = [](const QImage &shown) { return countNear(shown, middle(), QColor(255, 32, 32)); };
        const auto logo = [](const QImage &shown) { return countNear(shown, QRect(10, 10, 30, 14), QColor(0, 200, 0)); };
        const auto background = [](const QImage &shown) {
            return countNear(shown, QRect(kPageWidth - 20, kPageHeight - 20, 16, 16), QColor(0x1A, 0x1A, 0x1A));
        };
        const QImage image = shotWhen(
            [&](const QImage &shown) { return text(shown) > 200 && logo(shown) > 300 && background(shown) > 200; });
        QCOMPARE(image.size(), QSize(kPageWidth, kPageHeight));
        QVERIFY2(text(image) > 200, qPrintable(QString::number(text(image))));
        QVERIFY(logo(image) > 300);
        QVERIFY(background(image) > 200);
    }

    // A logo whose file is gone or holds nothing draws nothing, as a picture without its file
    // shows the scene's background: no broken-image sign where the logo stood. A readable
    // file given back draws again.
    void aLogoWithoutItsFileDrawsNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << QStringLiteral("gone.png");
        QTest::newRow("empty") << QStringLiteral("emptied.png");
    }
    void aLogoWithoutItsFileDrawsNothing()
    {
        QFETCH(QString, file);
        SceneElement logo = m_scenes[0]->elements().at(1);
        QCOMPARE(logo.key, kLogoKey);
        const SceneElement readable = logo;
        logo.content->src = QStringLiteral("plinkwave-asset://") + file;
        const QRect where(4, 4, 48, 32);
        const auto onlyBackground = [&](const QImage &shown) {
            return countNear(shown, where, QColor(0x1A, 0x1A, 0x1A)) == where.width() * where.height();
        };
        wait([&](auto done) { m_engine->restyleElement(logo, done); });
        QTRY_COMPARE_WITH_TIMEOUT(evalBool(QStringLiteral("document.getElementById('%1').complete").arg(kLogoKey)),
                                  std::optional(true), 20000);
        const QImage image = shotWhen(onlyBackground);
        QVERIFY2(onlyBackground(image), qPrintable(QStringLiteral("%1 of %2 pixels where the logo stood are the background's")
                                                       .arg(countNear(image, where, QColor(0x1A, 0x1A, 0x1A)))
                                                       .arg(where.width() * where.height())));

        wait([&](auto done) { m_engine->restyleElement(readable, done); });
        const auto green = [](const QImage &shown) { return countNear(shown, QRect(10, 10, 30, 14), QColor(0, 200, 0)); };
        QVERIFY(green(shotWhen([&](const QImage &shown) { return green(shown) > 300; })) > 300);
    }

    void selectingBySelectorReportsTheElement()
    {
        int selections = 0;
        m_engine->onSelectionChanged = [&selections] { ++selections; };
        wait([&](auto done) {
            m_engine->selectBySelector(QStringLiteral("[data-pw-added=\"%1\"]").arg(kTextKey), QStringLiteral("scene-0"), done);
        });
        QTRY_COMPARE_WITH_TIMEOUT(selections, 1, 60000); // the page's "elementSelected"
        const auto &selected = m_engine->selectedElement();
        QVERIFY(selected);
        QCOMPARE(selected->addedKey, std::optional<QString>(kTextKey));
        QCOMPARE(selected->compositionID, std::optional<QString>(QStringLiteral("scene-0")));
        QVERIFY(selected->isText);
        QCOMPARE(selected->textContent, std::optional<QString>(QStringLiteral("HELLO")));
        const QRectF rect = selected->boundingRect;
        QVERIFY2(rect.width() > 100 && rect.height() > 40 && std::abs(rect.center().x() - kPageWidth / 2.0) < 2
                     && std::abs(rect.top() - 55) < 1,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('__plinkwave-selection').style.display === 'block'")), true);

        // Nothing matches in the other composition: the selection stays.
        wait([&](auto done) {
            m_engine->selectBySelector(QStringLiteral("#%1").arg(kTextKey), QStringLiteral("scene-1"), done);
        });
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>(kTextKey));

        wait([&](auto done) { m_engine->deselectElement(done); });
        QVERIFY(!m_engine->selectedElement());
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('__plinkwave-selection').style.display === 'none'")), true);
        QCOMPARE(selections, 1);
    }

    void restylesChangeWhatIsDrawn()
    {
        const auto greenInTheMiddle = [this](const QImage &shown) { return countNear(shown, middle(), QColor(32, 255, 32)) > 200; };
        wait([&](auto done) { m_engine->restyleElement(headline(QStringLiteral("#20FF20")), done); });
        QImage image = shotWhen(greenInTheMiddle);
        QVERIFY(countNear(image, middle(), QColor(32, 255, 32)) > 200);
        QCOMPARE(countNear(image, middle(), QColor(255, 32, 32)), 0);

        // A live style through the channel moves the text out of the middle.
        m_engine->setPendingPreviewJS(previewStyleScript(kTextKey, LiveStyle{std::nullopt, 130.0, std::nullopt, 20.0,
                                                                             std::nullopt, std::nullopt, std::nullopt}));
        m_engine->drainPendingPreviewJS();
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->previewJSInFlight(), 60000);
        const QRect moved(kPageWidth / 2 - 40, 130, 80, 30);
        image = shotWhen([&](const QImage &shown) {
            return !greenInTheMiddle(shown) && countNear(shown, moved, QColor(32, 255, 32)) > 20;
        });
        QCOMPARE(countNear(image, middle(), QColor(32, 255, 32)), 0);
        QVERIFY(countNear(image, moved, QColor(32, 255, 32)) > 20);
        QVERIFY(m_engine->jsLog().isEmpty());

        // A restyle puts the element's settings back in place.
        wait([&](auto done) { m_engine->restyleElement(headline(QStringLiteral("#20FF20")), done); });
        QVERIFY(countNear(shotWhen(greenInTheMiddle), middle(), QColor(32, 255, 32)) > 200);
    }

    void escapeDuringADragPutsTheElementBack()
    {
        int moves = 0;
        m_engine->onElementMoved = [&moves](const InspectedElement &, double, double, bool) { ++moves; };
        QVERIFY(evalBool(QStringLiteral("window.__origLeft = document.getElementById('%1').style.left, true").arg(kTextKey)).value_or(false));
        QVERIFY(pointer(QStringLiteral("at('mousedown', 0, 1); at('mousemove', 25, 1); key('Escape'); at('mouseup', 25, 0)")));
        QTest::qWait(100);
        QCOMPARE(moves, 0);
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('%1').style.left === window.__origLeft").arg(kTextKey)), true);
        // The selection stays after the revert.
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('__plinkwave-selection').style.display === 'block'")), true);
    }

    void clicksSelectAndDeselect()
    {
        int selections = 0, deselections = 0;
        m_engine->onSelectionChanged = [&selections] { ++selections; };
        m_engine->onDeselected = [&deselections] { ++deselections; };
        // A click on the selected element sends nothing; one on empty space deselects.
        QVERIFY(pointer(QStringLiteral("at('click', 0, 0)")));
        QTest::qWait(100);
        QCOMPARE(selections + deselections, 0);
        QVERIFY(pointer(QStringLiteral("at('click', 0, 0, { clientX: %1, clientY: %2, target: document.body })").arg(kPageWidth - 5).arg(kPageHeight - 5)));
        QTRY_COMPARE_WITH_TIMEOUT(deselections, 1, 60000);
        QVERIFY(!m_engine->selectedElement());
        // Escape with nothing selected still reports a deselection.
        QVERIFY(pointer(QStringLiteral("key('Escape')")));
        QTRY_COMPARE_WITH_TIMEOUT(deselections, 2, 60000);
        // A press on the text and a 3-pixel move do not drag; the click then selects.
        int moves = 0;
        m_engine->onElementMoved = [&moves](const InspectedElement &, double, double, bool) { ++moves; };
        QVERIFY(pointer(QStringLiteral("at('mousedown', 0, 1); at('mousemove', 3, 1); at('mouseup', 3, 0); at('click', 3, 0)")));
        QTRY_COMPARE_WITH_TIMEOUT(selections, 1, 60000);
        QCOMPARE(moves, 0);
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>(kTextKey));
    }

    void seekingAwayClearsTheSelection()
    {
        int deselections = 0;
        m_engine->onDeselected = [&deselections] { ++deselections; };
        QVERIFY(m_engine->selectedElement());
        wait([&](auto done) { m_engine->seekProject(0.5, done); });
        QTest::qWait(50);
        QCOMPARE(deselections, 0);
        wait([&](auto done) { m_engine->seekProject(2.5, done); });
        QTRY_COMPARE_WITH_TIMEOUT(deselections, 1, 60000);
        QVERIFY(!m_engine->selectedElement());
        wait([&](auto done) { m_engine->seekProject(0.0, done); });
    }

    void captureModeHidesTheBoxes()
    {
        wait([&](auto done) {
            m_engine->selectBySelector(QStringLiteral("#%1").arg(kTextKey), QStringLiteral("scene-0"), done);
        });
        QCOMPARE(evalBool(QStringLiteral("window.__setCaptureMode(true), document.getElementById('__plinkwave-selection').style.display === 'none'")), true);
        // Clicks do nothing while capturing.
        int deselections = 0;
        m_engine->onDeselected = [&deselections] { ++deselections; };
        QVERIFY(pointer(QStringLiteral("at('click', 0, 0, { clientX: 2, clientY: 2, target: document.body })")));
        QTest::qWait(100);
        QCOMPARE(deselections, 0);
        QVERIFY(evalBool(QStringLiteral("window.__setCaptureMode(false), true")).value_or(false));
    }

    void aTextEditEndsOnceWhateverTheDoubleClicks()
    {
        int began = 0, completed = 0, ended = 0;
        m_engine->onTextEditBegan = [&began] { ++began; };
        m_engine->onTextEditComplete = [&completed] { ++completed; };
        m_engine->onTextEditEnded = [&ended] { ++ended; };
        std::optional<QString> editedText;
        m_engine->onTextEditComplete = [&] {
            ++completed;
            editedText = m_engine->selectedElement() ? m_engine->selectedElement()->textContent : std::nullopt;
        };
        QVERIFY(pointer(QStringLiteral("at('dblclick', 0, 0)")));
        QTRY_COMPARE_WITH_TIMEOUT(began, 1, 60000);
        QVERIFY(m_engine->isEditingText());
        const auto editable = evalBool(QStringLiteral("document.getElementById('%1').contentEditable === 'plaintext-only'"
                                                      " && document.getElementById('__plinkwave-selection').style.borderColor"
                                                      " === 'rgba(234, 179, 8, 0.9)'")
                                           .arg(kTextKey));
        QVERIFY2(editable.value_or(false), qPrintable(m_engine->jsLog().isEmpty() ? QString() : m_engine->jsLog().last().errorMessage));
        // A second double-click inside the edit neither begins it again nor doubles its end.
        QVERIFY(pointer(QStringLiteral("at('dblclick', 0, 0)")));
        // While editing, selecting by selector answers null.
        wait([&](auto done) { m_engine->selectBySelector(QStringLiteral("#%1").arg(kLogoKey), std::nullopt, done); });
        QVERIFY(evalBool(QStringLiteral("document.getElementById('%1').textContent = 'BYE', true").arg(kTextKey)).value_or(false));
        QVERIFY(pointer(QStringLiteral("el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))")));
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 60000);
        // Whatever the page queued behind the end has been sent once a later frame answers.
        QVERIFY(testkit::evalAwaited(*m_engine, QStringLiteral(
            "new Promise(r => requestAnimationFrame(() => setTimeout(() => r(true))))"), 10s));
        QCOMPARE(began, 1);
        QCOMPARE(completed, 1);
        QCOMPARE(ended, 1);
        QCOMPARE(editedText, std::optional<QString>(QStringLiteral("BYE")));
        QVERIFY(!m_engine->isEditingText());
        QVERIFY(!m_engine->selectedElement());
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('%1').contentEditable === 'false'").arg(kTextKey)), true);
    }

    void dragInThePageReportsTheMove()
    {
        std::optional<std::tuple<InspectedElement, double, double, bool>> moved;
        m_engine->onElementMoved = [&moved](const InspectedElement &e, double x, double y, bool dup) { moved = {e, x, y, dup}; };
        int presses = 0;
        m_engine->onOverlayPressBegan = [&presses] { ++presses; };
        // Pointer events as the page gets them: a press on the text, two moves with the
        // button held, a release.
        QVERIFY(evalBool(QStringLiteral(
            "(() => { const el = document.getElementById('%1'); const r = el.getBoundingClientRect();"
            "  const x = r.left + r.width / 2, y = r.top + r.height / 2;"
            "  const at = (type, dx, buttons) => el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true,"
            "    clientX: x + dx, clientY: y, screenX: x + dx, screenY: y, button: 0, buttons }));"
            "  at('mousedown', 0, 1); at('mousemove', 20, 1); at('mousemove', 40, 1); at('mouseup', 40, 0);"
            "  at('click', 40, 0); return true; })()").arg(kTextKey)).value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(moved.has_value(), 60000);
        QCOMPARE(presses, 1);
        const auto &[element, x, y, duplicated] = *moved;
        QCOMPARE(element.addedKey, std::optional<QString>(kTextKey));
        QCOMPARE(x, kPageWidth / 2.0 + 40);
        QVERIFY2(std::abs(y - 55) <= 10, qPrintable(QString::number(y))); // may snap to the vertical centre
        QVERIFY(!duplicated);
        QCOMPARE(evalBool(QStringLiteral("document.getElementById('%1').style.left === '%2px'").arg(kTextKey).arg(kPageWidth / 2 + 40)),
                 true);
    }

    // The state the export pictures page elements by: equal while they show the same, another
    // once they change, none while something moves them by itself or the scene's canvas shows.
    void pageElementsStateFollowsWhatTheElementsShow()
    {
        PreviewCapture capture(*m_engine);
        const auto state = [&capture] {
            return testkit::awaitAnswer<QString>([&capture](auto done) { capture.pageElementsState(done); });
        };
        // The scene's canvas shows: it is drawn outside the page elements.
        QCOMPARE(state(), std::nullopt);
        QVERIFY(evalBool(QStringLiteral("window.__setDomCaptureMode(true), true")).value_or(false));
        // Fonts and the logo may still be loading a moment.
        std::optional<QString> still;
        QTRY_VERIFY_WITH_TIMEOUT((still = state()).has_value(), 20000);
        QCOMPARE(state(), still);

        // The paint stamp of a snapshot is not one of them.
        QVERIFY(evalNumber(paintstamp::showScript(5)).has_value());
        QCOMPARE(state(), still);
        QVERIFY(evalBool(paintstamp::hideScript(5)).value_or(false));
        QCOMPARE(state(), still);

        // A value a timeline puts on the text.
        QVERIFY(evalBool(QStringLiteral("document.getElementById('%1').style.opacity = '0.5', true").arg(kTextKey)).value_or(false));
        const std::optional<QString> faded = state();
        QVERIFY(faded.has_value());
        QVERIFY(faded != still);
        QVERIFY(evalBool(QStringLiteral("document.getElementById('%1').style.opacity = '', true").arg(kTextKey)).value_or(false));
        QCOMPARE(state(), still);

        // Style animations run by themselves; so may an animated picture.
        QVERIFY(evalBool(QStringLiteral("window.__pwTestAnimation = document.getElementById('%1')"
                                        ".animate([{ opacity: 1 }, { opacity: 0 }], { duration: 60000 }), true")
                             .arg(kTextKey))
                    .value_or(false));
        QCOMPARE(state(), std::nullopt);
        QVERIFY(evalBool(QStringLiteral("window.__pwTestAnimation.cancel(), true")).value_or(false));
        QCOMPARE(state(), still);
        QVERIFY(evalBool(QStringLiteral("(() => { const img = document.createElement('img'); img.id = 'pw-test-gif';"
                                        " img.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='; document.body.appendChild(img);"
                                        " return true; })()"))
                    .value_or(false));
        QCOMPARE(state(), std::nullopt);
        QVERIFY(evalBool(QStringLiteral("document.getElementById('pw-test-gif').remove(), true")).value_or(false));
        QCOMPARE(state(), still);

        QVERIFY(evalBool(QStringLiteral("window.__setDomCaptureMode(false), true")).value_or(false));
        QCOMPARE(state(), std::nullopt);
    }
};

static int runPageElementsWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageElementsWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageElementsWeb)
#include "tst_page_elements_web.moc"
