/*
 * Turns the callback interfaces of the preview engine and its capture into blocking calls, by
 * spinning the Qt event loop until an answer lands or time runs out. Loads pass through awaitLoad,
 * which hands the result to awaitShownPage in case the page is merely late; they report failure as
 * text, and an empty string means success. Answers of loads, captures and script calls land in
 * shared state, since they may come after the wait has ended. The other helpers build scenes,
 * pages and pictures for tests, and compare what was rendered.
 */
#include "PageTestKit.h"

#include <algorithm>

#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>
#include <QWidget>

#include <cstdlib>

namespace kinora::preview::testkit {

namespace {
const QString kSource = QStringLiteral("test");
}

std::optional<bool> evalBool(PreviewEngine &engine, const QString &script, int timeoutMs)
{
    // A timeout and an engine answer without a value both come back as an empty optional; only the
    // timeout also prints a warning.
    return awaitAnswer<bool>(
        [&](auto done) { engine.evaluateBool(script, kSource, JSLogSeverity::error, std::move(done)); }, timeoutMs);
}

std::optional<double> evalNumber(PreviewEngine &engine, const QString &script, int timeoutMs)
{
    return awaitAnswer<double>(
        [&](auto done) { engine.evaluateNumber(script, kSource, JSLogSeverity::error, std::move(done)); }, timeoutMs);
}

// The wait outlasts the page's own limit by kAnswerWayMs, so a `pageTimeout` of 10 s waits up to
// 20 s and the engine's own timeout answer can still arrive.
std::optional<QVariant> evalAwaited(PreviewEngine &engine, const QString &script, std::chrono::milliseconds pageTimeout)
{
    // The engine answers once the page settled the promise or `pageTimeout` ran out.
    return awaitAnswer<QVariant>(
        [&](auto done) { engine.evaluateAwaited(script, kSource, JSLogSeverity::error, pageTimeout, std::move(done)); },
        int(pageTimeout.count()) + kAnswerWayMs);
}

void prepareEngine(PreviewEngine &engine, const QString &tempBase, QStringList &lines, const QSize &viewSize)
{
    engine.setPreviewTempBase(tempBase);
    // The printer keeps a reference to `lines`, so the list must live as long as the engine may
    // print.
    engine.setPrinter([&lines](const QString &line) { lines << line; });
    engine.webView()->resize(viewSize);
    engine.webView()->show();
}

SceneElement flatPicture(const QString &key, const QString &assetName, const QSize &contentSize, double planeHeight)
{
    SceneElement element;
    // A fresh id each time, so two elements made with the same arguments are still distinct.
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    element.key = key;
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://") + assetName;
    content.width = contentSize.width();
    content.height = contentSize.height();
    element.content = content;
    FrameDescriptor flat;
    flat.style = FrameDescriptor::Style::flat;
    element.frame = flat;
    FramingState framing;
    framing.planeHeight = planeHeight;
    element.framing = framing;
    return element;
}

void servePicture(PreviewEngine &engine, const QString &name, const QByteArray &bytes)
{
    engine.assetSchemeHandler().setProvider([name, bytes](const QString &asked) -> std::optional<QByteArray> {
        // The name stands where a URL has its host, which URL handling may turn to lower case, so
        // `Photo.png` can be asked for as `photo.png`.
        if (asked.compare(name, Qt::CaseInsensitive) == 0)
            return bytes;
        return std::nullopt;
    });
}

QString awaitShownPage(PreviewEngine &engine, const LoadResult &loaded, int timeoutMs)
{
    if (loaded.ok())
        return {};
    // Only a page that was not ready in time is worth waiting for; any other error is final and is
    // described at once.
    if (loaded.error().kind != LoadError::Kind::notReady)
        return describe(loaded.error());
    // The engine's wait for readiness ends after a while without progress, which a busy machine
    // compiling the page's shaders exceeds; the application shows the page once it is ready.
    auto ready = std::make_shared<LateAnswer<bool>>();
    engine.whenLateReady([ready](bool r) { ready->give(r); });
    if (!QTest::qWaitFor([&ready] { return ready->arrived; }, timeoutMs))
        return describe(loaded.error()) + QStringLiteral(", nor within %1 ms more").arg(timeoutMs);
    // A false answer means the page gave up becoming ready, which the text tells apart from the
    // wait running out above.
    return ready->value ? QString() : describe(loaded.error()) + QStringLiteral(", and then never could");
}

QString awaitLoad(PreviewEngine &engine, const std::function<void(LoadCompletion)> &start, int timeoutMs)
{
    // One clock covers both waits: with 90000 ms in all and an answer after 70000, a late page
    // gets the remaining 20000.
    QElapsedTimer clock;
    clock.start();
    // The optional lets the shared state start out empty, before there is a result to hold.
    auto answer = std::make_shared<LateAnswer<std::optional<LoadResult>>>();
    start([answer](const LoadResult &r) { answer->give(r); });
    if (!QTest::qWaitFor([&answer] { return answer->arrived; }, timeoutMs))
        return QStringLiteral("the load did not end within %1 ms").arg(timeoutMs);
    // The value is certain to be set here, because `arrived` turns true only in give, after the
    // value is stored. The clamp keeps an overrun from becoming a negative timeout.
    return awaitShownPage(engine, *answer->value, int(std::max<qint64>(0, timeoutMs - clock.elapsed())));
}

QString loadAndWait(PreviewEngine &engine, const QList<ScenePtr> &scenes, const QSize &size, int timeoutMs)
{
    return awaitLoad(engine,
                     [&](LoadCompletion done) { engine.loadProject(scenes, size.width(), size.height(), false, std::move(done)); },
                     timeoutMs);
}

QString loadPageAndWarm(PreviewEngine &engine, PreviewCapture &capture, const QString &html,
                        const QString &compositionId, int timeoutMs)
{
    const QString loaded = awaitLoad(engine, [&](LoadCompletion done) { engine.loadPage(html, std::move(done)); }, timeoutMs);
    // A page that failed to load is not warmed up, so the caller gets the load's own reason.
    if (!loaded.isEmpty())
        return loaded;
    bool warmed = false;
    capture.warmupComposition(compositionId, WarmUpFor::captures, [&warmed] { warmed = true; });
    if (!QTest::qWaitFor([&warmed] { return warmed; }, timeoutMs))
        return QStringLiteral("no warm-up");
    return {};
}

QImage processedFrame(PreviewCapture &capture, const QString &compositionId, int timeoutMs)
{
    auto answer = std::make_shared<LateAnswer<std::optional<QImage>>>();
    capture.captureFrameImage(compositionId, FrameProcessing::processed,
                              [answer](std::optional<QImage> image) { answer->give(std::move(image)); });
    if (!QTest::qWaitFor([&answer] { return answer->arrived; }, timeoutMs))
        return {};
    // One common format makes frames comparable with == in settledProcessedFrame. A capture that
    // answered without an image gives a null image, just as a timeout does.
    return answer->value ? answer->value->convertToFormat(QImage::Format_RGB32) : QImage();
}

Result<FrameBuffer, CaptureError> capturedFrame(PreviewCapture &capture, const QString &compositionId, int timeoutMs)
{
    auto answer = std::make_shared<LateAnswer<std::optional<Result<FrameBuffer, CaptureError>>>>();
    capture.captureFrame(compositionId, FrameProcessing::processed,
                         [answer](Result<FrameBuffer, CaptureError> r) { answer->give(std::move(r)); });
    // A missing answer is reported as pageFailed, so callers handle a single error type whether
    // the capture failed or never answered.
    if (!QTest::qWaitFor([&answer] { return answer->arrived; }, timeoutMs) || !answer->value)
        return Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("no answer")});
    return std::move(*answer->value);
}

bool runInPage(PreviewEngine &engine, const QString &script)
{
    // Wrapping the statements in an async function lets them await, and the final `return true`
    // gives a value once they end. The script is pasted in front of that text on the same line, so
    // it must not end in a `//` comment, which would swallow the rest.
    return evalAwaited(engine, QStringLiteral("(async () => { %1; return true; })()").arg(script),
                       std::chrono::milliseconds(60000))
        .has_value();
}

namespace {

// Serves FrameBuffer and QImage alike through width, height and pixel. The loops follow the size
// of `a`, so `b` must be at least as large.
template <typename Picture>
std::pair<int, QPoint> largestDifferenceOf(const Picture &a, const Picture &b)
{
    int worst = 0;
    QPoint at;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const quint32 p = a.pixel(x, y);
            const quint32 q = b.pixel(x, y);
            // Takes the four bytes of a pixel in turn: 0xff102030 against 0xff102840 differs by 16
            // in the lowest byte and 8 in the next, so 16 counts.
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff));
                // Strictly greater keeps the first pixel, row by row, that reaches the maximum;
                // equal pictures give 0 at (0, 0).
                if (d > worst) {
                    worst = d;
                    at = {x, y};
                }
            }
        }
    }
    return {worst, at};
}

} // namespace

std::pair<int, QPoint> largestChannelDifference(const FrameBuffer &a, const FrameBuffer &b)
{
    return largestDifferenceOf(a, b);
}

std::pair<int, QPoint> largestChannelDifference(const QImage &a, const QImage &b)
{
    return largestDifferenceOf(a, b);
}

QImage settledProcessedFrame(PreviewCapture &capture, const QString &compositionId, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QImage previous = processedFrame(capture, compositionId, timeoutMs);
    // Each capture may take the whole `timeoutMs`, and the clock is read only between captures.
    // With 60 s, a first frame after 59 s still allows another 60, so the call can last almost
    // twice its limit.
    while (clock.elapsed() < timeoutMs) {
        QImage next = processedFrame(capture, compositionId, timeoutMs);
        // Two null images compare equal, so without the null test two failed captures in a row
        // would pass for a settled page.
        if (!next.isNull() && next == previous)
            return next;
        previous = std::move(next);
    }
    return previous;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named outright because a buffer has no file name to tell it from.
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray pngOf(const QSize &size, const QColor &color)
{
    // A format with alpha, so a translucent colour stays translucent in the PNG.
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(color);
    return encoded(image, "PNG");
}

QByteArray uniform(int w, int h, quint8 r, quint8 g, quint8 b, quint8 a)
{
    QByteArray bytes;
    // Rows follow each other without padding: a 2 x 1 frame of (255, 0, 0, 128) is the eight bytes
    // ff 00 00 80 ff 00 00 80.
    for (int i = 0; i < w * h; ++i)
        bytes.append(char(r)).append(char(g)).append(char(b)).append(char(a));
    return bytes;
}

QImage screenOf(const QWidget &widget)
{
    const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    // Window 0 is the whole desktop, so whatever covers the widget on the screen is in the picture
    // too.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance)
{
    int n = 0;
    // QRect's bottom and right are the last row and column inside it, hence `<=`. The area must
    // lie within the image: pixelColor outside it gives an invalid colour whose channels read as
    // 0, which would count as near black.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison is strict, so a tolerance of 1 asks for the exact colour and 0
            // matches nothing.
            if (std::abs(c.red() - color.red()) < tolerance && std::abs(c.green() - color.green()) < tolerance
                && std::abs(c.blue() - color.blue()) < tolerance)
                ++n;
        }
    }
    return n;
}

double differingShare(const QImage &a, const QImage &b, int tolerance)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 1.0;
    // RGB32 gives both pictures one 32-bit QRgb per pixel, which the scan line casts below rely
    // on; alpha plays no part.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // A pixel counts once, by its worst channel: (100, 100, 100) against (100, 130, 110)
            // gives 30, which is over a tolerance of 24, while a difference of exactly 24 is not.
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            differing += d > tolerance ? 1 : 0;
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

QImage viewWhen(PreviewEngine &engine, const std::function<bool(const QImage &)> &shows,
                const std::function<void()> &beforeEachGrab, int timeoutMs)
{
    QImage image;
    // The caller judges the picture answered, shown or not.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            if (beforeEachGrab)
                beforeEachGrab();
            // Kept outside the condition, so the last grab survives a timeout. qWaitFor asks once
            // straight away and then between turns of the event loop, which gives the page time to
            // draw.
            image = engine.webView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shows(image);
        },
        timeoutMs));
    return image;
}

QString pageStructure(PreviewEngine &engine)
{
    using namespace std::chrono_literals;
    // Fields are joined by `|` and compositions by ` ; `. A lone scene-0 from 0 for 2, with a
    // timeline of 2, one canvas and nothing added, reads `scene-0|0|2|2|| / 2 / scene-0 / canvases
    // 1`. Object and stage names are sorted, so the order they were added in does not change the
    // text. Promise.resolve gives evalAwaited the promise it waits for.
    const auto text = evalAwaited(
        engine,
        QStringLiteral("Promise.resolve(Array.from(document.querySelectorAll('[data-composition-id]')).map(n => {"
                       "  const id = n.getAttribute('data-composition-id');"
                       "  const stage = window.__plinkwaveScenes[id];"
                       "  return [id, n.getAttribute('data-start'), n.getAttribute('data-duration'),"
                       "    window.__timelines[id] ? window.__timelines[id].duration() : 'none',"
                       "    Array.from(n.querySelectorAll('[data-pw-added]')).map(e => e.id + ':' + e.style.backgroundColor).join('+'),"
                       "    Object.keys(stage ? stage.objects : {}).sort().join('+')].join('|');"
                       "}).join(' ; ') + ' / ' + window.__projectDuration + ' / ' + Object.keys(window.__plinkwaveScenes).sort().join(',')"
                       " + ' / canvases ' + document.querySelectorAll('canvas').length)"),
        10s);
    return text ? text->toString() : QString();
}

QString pageWithElementsStandIn(const QList<ScenePtr> &scenes, const QSize &size, const QByteArray &standIn,
                                const QString &before, Backdrop backdrop)
{
    QString page = mergedProjectHTML(scenes, size.width(), size.height(), backdrop == Backdrop::transparent);
    const QString classic = before.isEmpty() ? QString() : QStringLiteral("<script>") + before + QStringLiteral("</script>\n");
    // The tag must match the assembled page's text to the letter: replace does nothing when it
    // finds no match, and the page would keep its own elements module. Neither script may contain
    // a closing script tag, which would end it early.
    page.replace(QStringLiteral("<script type=\"module\" src=\"plinkwave-lib://plinkwave-elements.js\"></script>"),
                 classic + QStringLiteral("<script type=\"module\">\n") + QString::fromUtf8(standIn)
                     + QStringLiteral("\n</script>"));
    return page;
}

QString loadStandInScene(PreviewEngine &engine, PreviewCapture &capture, const QSize &size, const QString &before,
                         Backdrop backdrop)
{
    const QByteArray standIn = testData(QStringLiteral("standin_elements.js"));
    // An unreadable file and an empty one look the same from testData; both stop here instead of
    // loading a page without its elements.
    if (standIn.isEmpty())
        return QStringLiteral("the stand-in elements module could not be read");
    const QList<ScenePtr> scenes{VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0)};
    const QString page = pageWithElementsStandIn(scenes, size, standIn, before, backdrop);
    return loadPageAndWarm(engine, capture, page, QStringLiteral("scene-0"));
}

QByteArray testData(const QString &name)
{
    // KINORA_TEST_DATA_DIR must be defined as a string literal, because it is joined with the
    // slash at compile time.
    QFile file(QStringLiteral(KINORA_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString flatColourBackground()
{
    // A JavaScript object literal, not JSON: the keys are bare and the quotes single, so it has to
    // be placed in a script and a JSON parser would refuse it.
    return QStringLiteral("{ color: '#336699' }");
}

QString grainedGradientBackground()
{
    return QStringLiteral("{ color: '#203040', dynamic: { color2: '#F9D54B', noise: 0.4, speed: 1, "
                          "waveScale: 1, waveAngle: 0.3, phaseX: 1, phaseY: 2 } }");
}

} // namespace kinora::preview::testkit
