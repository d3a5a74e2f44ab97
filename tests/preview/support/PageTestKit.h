#pragma once
// Harness pieces the preview's tests share: page calls awaited by spinning the event
// loop, a prepared engine, and small picture and frame helpers.
#include "preview/PageAssembly.h"
#include "preview/PageCallLayer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

class QWidget;
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kinora::preview::testkit {

// How long an answer may take to come back once the engine gave it, on a busy machine.
constexpr int kAnswerWayMs = 10000;
// A plain page call is answered by the page, or by the engine when the call's own time runs out.
constexpr int kAnswerTimeoutMs = int(PageCallLayer::defaultTimeout.count()) + kAnswerWayMs;
// The page size most page tests render at.
constexpr int kPageWidth = 320;
constexpr int kPageHeight = 180;

// Where an asynchronous answer lands. Held by the callback as well as by the waiter, it
// outlives a wait that gave up before the answer came.
template <typename T>
struct LateAnswer
{
    bool arrived = false;
    T value{};
    void give(T v)
    {
        value = std::move(v);
        arrived = true;
    }
};

// Starts a page call and spins the event loop until it answers or `timeoutMs` runs out;
// a call that never answers gives nothing (and a warning).
template <typename T>
std::optional<T> awaitAnswer(const std::function<void(std::function<void(std::optional<T>)>)> &start,
                             int timeoutMs = kAnswerTimeoutMs)
{
    // The answer may come after the wait gave up: it lands in state it shares, not in ours.
    auto answer = std::make_shared<LateAnswer<std::optional<T>>>();
    start([answer](std::optional<T> v) { answer->give(std::move(v)); });
    if (!QTest::qWaitFor([&answer] { return answer->arrived; }, timeoutMs))
        qWarning("page call did not answer");
    return answer->value;
}

std::optional<bool> evalBool(PreviewEngine &engine, const QString &script, int timeoutMs = kAnswerTimeoutMs);
std::optional<double> evalNumber(PreviewEngine &engine, const QString &script, int timeoutMs = kAnswerTimeoutMs);
// `pageTimeout` is how long the page may take to settle the promise; the test waits for the
// answer as long, and a little more for the answer to come back.
std::optional<QVariant> evalAwaited(PreviewEngine &engine, const QString &script, std::chrono::milliseconds pageTimeout);

// The engine as the web tests use it: its temporary files under `tempBase`, its log lines
// collected in `lines`, and its view shown at `viewSize`.
void prepareEngine(PreviewEngine &engine, const QString &tempBase, QStringList &lines, const QSize &viewSize);

// A media element showing the picture asset `assetName` (`contentSize` pixels) in a flat
// frame, its plane `planeHeight` of the scene tall.
SceneElement flatPicture(const QString &key, const QString &assetName, const QSize &contentSize, double planeHeight);
// Serves `bytes` as the asset `name` (in any case) and no other.
void servePicture(PreviewEngine &engine, const QString &name, const QByteArray &bytes);
// What became of a load that answered `loaded`, as the application takes it: a page that was
// only not ready in time is waited for (up to `timeoutMs`), and counts once it is ready. Empty
// when the page is there, else why not.
QString awaitShownPage(PreviewEngine &engine, const LoadResult &loaded, int timeoutMs);
// Starts a load of `engine`'s page with `start` and waits, `timeoutMs` in all, for its answer
// and, as awaitShownPage, for a page late to become ready: empty when the page is there, else
// why not.
QString awaitLoad(PreviewEngine &engine, const std::function<void(LoadCompletion)> &start, int timeoutMs);
// Loads `scenes` at `size` and waits for its page as awaitLoad: empty when it is there, else
// why not.
QString loadAndWait(PreviewEngine &engine, const QList<ScenePtr> &scenes, const QSize &size, int timeoutMs = 90000);
// Loads the whole page `html` as awaitLoad, then warms `compositionId` up for captures, waiting
// up to `timeoutMs` for each: empty when both went well, else why not.
QString loadPageAndWarm(PreviewEngine &engine, PreviewCapture &capture, const QString &html,
                        const QString &compositionId, int timeoutMs = 90000);
// The composition's frame as the export takes it (processed), in RGB32; null when none
// came within `timeoutMs`.
QImage processedFrame(PreviewCapture &capture, const QString &compositionId, int timeoutMs = 60000);

// The composition's frame as the export takes it (processed), with its alpha, or why there is
// none (also when none came within `timeoutMs`).
Result<FrameBuffer, CaptureError> capturedFrame(PreviewCapture &capture, const QString &compositionId,
                                                int timeoutMs = 120000);
// Runs the statements `script` in the page (they may await) and waits for them to end: false
// when they threw or did not end in time.
bool runInPage(PreviewEngine &engine, const QString &script);
// The largest difference of one channel (alpha too) between two frames of the same size, and
// the first pixel where it stands.
std::pair<int, QPoint> largestChannelDifference(const FrameBuffer &a, const FrameBuffer &b);
std::pair<int, QPoint> largestChannelDifference(const QImage &a, const QImage &b);

// As processedFrame, once two frames taken one after the other agree: a page settles a
// little after a load (pictures decode, screens take their materials). The last frame taken
// when none agree within `timeoutMs`.
QImage settledProcessedFrame(PreviewCapture &capture, const QString &compositionId, int timeoutMs = 60000);

// The image encoded in `format` ("PNG", "JPG"), at Qt's default quality unless given.
QByteArray encoded(const QImage &image, const char *format, int quality = -1);
// A PNG of one solid colour.
QByteArray pngOf(const QSize &size, const QColor &color);
// Straight RGBA bytes of a w x h frame where every pixel is (r, g, b, a).
QByteArray uniform(int w, int h, quint8 r, quint8 g, quint8 b, quint8 a);

// How many pixels of the rectangle lie within `tolerance` (exclusive) of the colour on each
// of red, green and blue.
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance);

// What the screen shows where the widget lies (as the X server composed it, web view included).
QImage screenOf(const QWidget &widget);

// The share of pixels of two same-sized pictures of which some channel differs by more
// than `tolerance`; 1 when they cannot be compared (null, or of other sizes).
double differingShare(const QImage &a, const QImage &b, int tolerance = 24);

// What the engine's view shows (RGB32) once it shows what `shows` looks for: the view is
// grabbed again and again, `beforeEachGrab` (when given) run before each, for up to
// `timeoutMs`; a loaded machine may take many frames to bring a change to the screen. The
// last picture grabbed when none satisfies `shows` in time.
QImage viewWhen(PreviewEngine &engine, const std::function<bool(const QImage &)> &shows,
                const std::function<void()> &beforeEachGrab = {}, int timeoutMs = 30000);

// The project page's structure as its modules see it, in one line: each composition in
// page order (id, start, duration, timeline length, added nodes with their box colours,
// stage objects), the project's length, the stages the page holds and its canvases.
QString pageStructure(PreviewEngine &engine);

// The assembled page of `scenes` with the elements module replaced by `standIn` (module
// source), after an optional classic script `before`; a transparent page is assembled as
// for an export with transparency.
enum class Backdrop { opaque, transparent };
QString pageWithElementsStandIn(const QList<ScenePtr> &scenes, const QSize &size, const QByteArray &standIn,
                                const QString &before = {}, Backdrop backdrop = Backdrop::opaque);

// Loads one 2-second scene, "scene-0", drawn by the stand-in elements module after the classic
// script `before`, and warms it up for captures: empty when it went well, else why not.
QString loadStandInScene(PreviewEngine &engine, PreviewCapture &capture, const QSize &size, const QString &before,
                         Backdrop backdrop = Backdrop::opaque);

// The contents of a file of the test's data folder; empty when it cannot be read.
QByteArray testData(const QString &name);

// Scene backgrounds as the page takes them: a flat colour, and a moving gradient with grain (whose
// grain the anti-aliasing must keep, so it takes the full effect chain).
QString flatColourBackground();
QString grainedGradientBackground();

} // namespace kinora::preview::testkit
