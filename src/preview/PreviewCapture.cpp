/*
 * Fetches rendered frames and whole-view snapshots from the preview page and switches the page's
 * capture modes. The frame methods all end in capture(), which runs a script in the page and gets
 * the pixels either inside the script's answer or over a local socket. On the socket path the
 * answer and the bytes arrive separately, paired by a token, and complete() joins them. `readBack`
 * runs as soon as the page may draw the next frame, before `done` gets the current one. Answers
 * come later, so callbacks that use this object hold a guarded pointer and check it first.
 */
#include "preview/PreviewCapture.h"

#include "preview/FrameSocket.h"
#include "preview/PageAnswers.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"
#include "preview/ViewSnapshot.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQuickWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <utility>

namespace kinora::preview {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString processedFlag(FrameProcessing processing)
{
    return flag(processing == FrameProcessing::processed);
}

QString reduceFlag(FrameScale scale)
{
    return flag(scale == FrameScale::canvas);
}

// The page keeps one sink per socket address: the open socket and the frames it waits to
// see acknowledged. Installed on first use in each page; a later page starts without it.
const char kSinkScript[] = R"JS(
(function () {
  var sinks = window.__pwFrameSinks || (window.__pwFrameSinks = Object.create(null));
  var url = %1, count = %2;
  if (sinks[url]) return sinks[url];
  var sink = { sockets: [], opening: null, waiters: new Map(), sent: new Map() };
  function failAll(why) {
    sink.waiters.forEach(function (w) { w.reject(new Error(why)); });
    sink.waiters.clear();
  }
  function openOne() {
    return new Promise(function (resolve, reject) {
      var ws = new WebSocket(url);
      ws.binaryType = 'arraybuffer';
      ws.onopen = function () { resolve(ws); };
      ws.onerror = function () { reject(new Error('frame socket failed')); };
      ws.onclose = function () { failAll('frame socket closed'); };
      ws.onmessage = function (event) {
        var w = sink.waiters.get(event.data);
        if (w) { sink.waiters.delete(event.data); w.resolve(); }
      };
    });
  }
  sink.open = function () {
    if (sink.sockets.length === count && sink.sockets.every(function (ws) { return ws.readyState === 1; }))
      return Promise.resolve(sink.sockets);
    if (sink.opening) return sink.opening;
    sink.sockets.forEach(function (ws) { try { ws.close(); } catch (e) {} });
    sink.sockets = [];
    var all = [];
    for (var i = 0; i < count; i++) all.push(openOne());
    sink.opening = Promise.all(all).then(
      function (list) { sink.sockets = list; sink.opening = null; return list; },
      function (e) { sink.opening = null; throw e; });
    return sink.opening;
  };
  sink.send = function (token, bytes) {
    var sockets = sink.sockets, acks = [], step = Math.ceil(bytes.byteLength / sockets.length);
    for (var i = 0; i < sockets.length; i++) {
      var key = token + '|' + i;
      acks.push(new Promise(function (resolve, reject) { sink.waiters.set(key, { resolve: resolve, reject: reject }); }));
      sockets[i].send(key + '|' + sockets.length);
      sockets[i].send(bytes.subarray(Math.min(i * step, bytes.byteLength), Math.min((i + 1) * step, bytes.byteLength)));
    }
    return Promise.all(acks);
  };
  sinks[url] = sink;
  return sink;
})()
)JS";

// Answers once the frame is read back and handed to the socket, which copies the bytes at
// once: the page may then be sought and draw the next frame while these travel. Whether
// they arrived is asked for separately (kSocketSentScript).
const char kSocketCaptureScript[] = R"JS(
(async function () {
  var id = %1, processed = %2, token = %3, reuse = %6, reduce = %5;
  var sink = %4;
  var handle = (window.__plinkwaveScenes || {})[id];
  if (!handle || typeof handle.readPixels !== 'function') return null;
  var read = processed || typeof handle.readPixelsRaw !== 'function' ? handle.readPixels : handle.readPixelsRaw;
  await sink.open();
  var started = performance.now();
  var verdict = reuse && typeof window.__pwJudgeExportFrame === 'function'
    ? window.__pwJudgeExportFrame(id, { session: reuse.session, frame: reuse.frame, processed: processed, reduce: reduce })
    : null;
  if (verdict && verdict.unchanged)
    return { unchanged: true, since: verdict.since, sceneTime: verdict.sceneTime, renderMs: performance.now() - started };
  var result;
  try {
    result = await read({ reduce: reduce });
  } catch (e) {
    if (verdict) verdict.settle(false);
    throw e;
  }
  if (verdict) verdict.settle(!!(result && result.pixels));
  var renderMs = performance.now() - started;
  if (!result || !result.pixels) return null;
  var px = result.pixels;
  var bytes = px instanceof Uint8Array ? px : new Uint8Array(px.buffer, px.byteOffset, px.byteLength);
  var sending = performance.now();
  var acked = sink.send(token, bytes);
  acked.catch(function () {});
  sink.sent.set(token, acked);
  // Frames nobody asks about (their capture was dropped) are forgotten, oldest first.
  while (sink.sent.size > 8) sink.sent.delete(sink.sent.keys().next().value);
  return { srcWidth: result.srcWidth, srcHeight: result.srcHeight, outWidth: result.outWidth,
           outHeight: result.outHeight, bottomUp: result.bottomUp === true, byteLength: bytes.byteLength,
           token: token, renderMs: renderMs, queueMs: performance.now() - sending,
           readBackMs: typeof result.readBackMs === 'number' ? result.readBackMs : -1,
           sceneTime: typeof result.sceneTime === 'number' && isFinite(result.sceneTime) ? result.sceneTime : null };
})()
)JS";

// The token is forgotten as soon as it is asked about, so this works once per frame. If the
// acknowledgements came in earlier, the stored promise has already settled and the answer follows
// at once.
const char kSocketSentScript[] = R"JS(
(function () {
  var url = %1, token = %2;
  var sink = (window.__pwFrameSinks || {})[url];
  var acked = sink && sink.sent && sink.sent.get(token);
  if (!acked) return Promise.reject(new Error('no frame is on its way under ' + token));
  sink.sent.delete(token);
  return acked.then(function () { return true; });
})()
)JS";

// Goes through nanoseconds to keep the fraction: 1,500,000 ns gives 1.5 ms, where elapsed() would
// give whole milliseconds.
double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

std::optional<int> sizeOf(const QVariantMap &map, const char *key)
{
    bool ok = false;
    const double value = map.value(QLatin1String(key)).toDouble(&ok);
    // NaN fails both comparisons and is refused with the infinities, so the conversion to int
    // below stays in range. A fraction is cut off: 1919.9 becomes 1919.
    if (!ok || !(value > -1e9 && value < 1e9))
        return std::nullopt;
    return int(value);
}

// The frame's scene time in a capture answer: a finite number, or nothing.
std::optional<double> drawnSceneTimeOf(const QVariantMap &answer)
{
    const QVariant value = answer.value(QStringLiteral("sceneTime"));
    if (!isNumber(value))
        return std::nullopt;
    const double time = value.toDouble();
    return std::isfinite(time) ? std::optional<double>(time) : std::nullopt;
}

// The reuse argument of the capture scripts: null, or {session, frame}.
QString reuseArgument(const std::optional<ReuseAsk> &reuse)
{
    if (!reuse)
        return QStringLiteral("null");
    return QStringLiteral("{ session: %1, frame: %2 }").arg(jsString(reuse->session)).arg(reuse->frame);
}

// The earlier frame a page's "unchanged" answer names, checked against the frame asked for;
// none when the answer is no such answer. An answer naming no earlier frame is malformed.
std::optional<Result<std::int64_t, CaptureError>> unchangedAnswer(const QVariantMap &answer,
                                                                  const std::optional<ReuseAsk> &reuse)
{
    // Callers have two levels to test: an empty optional means an ordinary frame answer, and a
    // filled one holds either the earlier frame's number or an error.
    if (answer.value(QStringLiteral("unchanged")) != QVariant(true))
        return std::nullopt;
    const QVariant since = answer.value(QStringLiteral("since"));
    // A value that is no number becomes -1 and so fails the range test below. When frame 120 is
    // asked for, 118 is accepted, while 120, 118.5 and -1 are malformed; so is any such answer to
    // a request that offered no reuse.
    const double value = isNumber(since) ? since.toDouble() : -1;
    if (!reuse || !(value >= 0 && value < double(reuse->frame)) || value != std::floor(value))
        return Result<std::int64_t, CaptureError>(Err(CaptureError{
            CaptureError::Kind::malformed, QStringLiteral("the page said the frame is unchanged without naming an earlier one")}));
    return Result<std::int64_t, CaptureError>(std::int64_t(value));
}

} // namespace

PreviewCapture::PreviewCapture(PreviewEngine &engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_socket(new FrameSocket(this)), m_viewSnapshot(new ViewSnapshot(engine, this))
{
    // Without a listening socket the page would have nowhere to send its bytes, so frames then
    // travel inside the script's answer.
    m_transport = m_socket->isListening() ? FrameTransport::socket : FrameTransport::pageCall;
    connect(m_socket, &FrameSocket::arrived, this, &PreviewCapture::frameArrived);
    // takeSnapshot() gets its pictures from this function object and not from the view snapshot
    // directly.
    m_snapshotter = [view = m_viewSnapshot](std::function<void(QImage)> done) { view->take(std::move(done)); };
}

PreviewCapture::~PreviewCapture() = default;

// A request for the socket while it is not listening is turned into page calls without an error,
// so the transport in use can differ from the one asked for.
void PreviewCapture::setTransport(FrameTransport transport)
{
    m_transport = transport == FrameTransport::socket && !m_socket->isListening() ? FrameTransport::pageCall
                                                                                   : transport;
}

void PreviewCapture::evaluate(const QString &script, std::function<void()> done)
{
    // Failures are dropped: a page without the function, still loading, or gone.
    m_engine.pageCalls().call(script, [done = std::move(done)](const PageCallResult &) {
        // `done` may be empty. It means only that the call is over, not that the page did what was
        // asked.
        if (done)
            done();
    });
}

void PreviewCapture::setCaptureMode(bool on, std::function<void()> done)
{
    // The test before the call makes the script do nothing on a page that does not define the
    // function. The other mode switches here are guarded the same way.
    evaluate(QStringLiteral("window.__setCaptureMode && window.__setCaptureMode(%1)").arg(flag(on)), std::move(done));
}

void PreviewCapture::setMediaCornerRadius(const QString &compositionID, const QString &elementKey, double radius,
                                          std::function<void()> done)
{
    evaluate(QStringLiteral("window.__setMediaCornerRadius && window.__setMediaCornerRadius(%1, %2, %3)")
                 .arg(jsString(compositionID), jsString(elementKey), jsNumber(radius)),
             std::move(done));
}

void PreviewCapture::setMediaCursor(const QString &compositionID, const QString &elementKey,
                                    const QString &settingsJson, std::function<void()> done)
{
    // Only a JSON object or null goes into the script, re-spelled by us, so the text can
    // never be anything but that value.
    QString value;
    // The bare word is handled apart, because the isObject() test below would refuse it.
    if (settingsJson.trimmed() == QLatin1String("null")) {
        value = QStringLiteral("null");
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(settingsJson.toUtf8(), &parseError);
        // Broken JSON, or JSON of another shape such as an array, sends nothing to the page, which
        // keeps the settings it has. `done` still runs, so a caller waiting for it is not left
        // hanging.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            if (done)
                done();
            return;
        }
        value = scriptSafeJson(document.toJson(QJsonDocument::Compact));
    }
    evaluate(QStringLiteral("window.__setMediaCursor && window.__setMediaCursor(%1, %2, %3)")
                 .arg(jsString(compositionID), jsString(elementKey), value),
             std::move(done));
}

void PreviewCapture::hideViewBackground()
{
    auto *view = qobject_cast<QWebEngineView *>(m_engine.webView());
    if (!view)
        return;
    // A second begin keeps what the first one found.
    if (!m_backgroundBeforeDomCapture) {
        m_backgroundBeforeDomCapture = view->page()->backgroundColor();
        // The stacking flag has to be read before the background changes below, since that change
        // is what raises the surface. A view without such a surface counts as not raised.
        const auto *surface = view->findChild<QQuickWidget *>();
        m_surfaceOnTopBeforeDomCapture = surface && surface->testAttribute(Qt::WA_AlwaysStackOnTop);
    }
    // A view that was see-through already (as the preview panel keeps it) does not draw its
    // page again where the page then shows nothing: those areas keep the last picture drawn
    // there. Only a change of the background makes it draw anew, so the switch to see-through
    // always starts from an opaque background.
    if (view->page()->backgroundColor().alpha() < 255)
        view->page()->setBackgroundColor(Qt::white);
    view->page()->setBackgroundColor(Qt::transparent);
}

void PreviewCapture::restoreViewBackground()
{
    // The saved colour is taken out even when the view is gone. A second restore therefore does
    // nothing, and the next begin records the background afresh.
    const std::optional<QColor> before = std::exchange(m_backgroundBeforeDomCapture, std::nullopt);
    auto *view = qobject_cast<QWebEngineView *>(m_engine.webView());
    if (!view || !before)
        return;
    view->page()->setBackgroundColor(*before);
    // Switching the page's background to see-through makes the engine stack the view's surface
    // above every other widget of the window, and nothing stacks it back: the surface goes back
    // to where it was before the capture, or the cards and panels laid over the preview would
    // stay under it.
    if (auto *surface = view->findChild<QQuickWidget *>();
        surface && surface->testAttribute(Qt::WA_AlwaysStackOnTop) != m_surfaceOnTopBeforeDomCapture) {
        surface->setAttribute(Qt::WA_AlwaysStackOnTop, m_surfaceOnTopBeforeDomCapture);
        surface->update();
    }
}

// The steps run in order: the background becomes see-through, the page enters its capture mode,
// and then the view snapshot waits until the view lets the transparency through. A capture of the
// page's elements should start only from `done`.
void PreviewCapture::beginDomCapture(std::function<void()> done)
{
    hideViewBackground();
    QPointer<PreviewCapture> self(this);
    evaluate(QStringLiteral("window.__setDomCaptureMode && window.__setDomCaptureMode(true)"),
             [self, done = std::move(done)]() mutable {
                 // With this object gone there is no view snapshot left to wait on, but the caller
                 // is still told that the step is over.
                 if (!self)
                     return done ? done() : void();
                 // The outcome of the wait is ignored, so `done` does not prove that the view
                 // became see-through.
                 self->m_viewSnapshot->awaitSeeThrough([done = std::move(done)](bool) {
                     if (done)
                         done();
                 });
             });
}

void PreviewCapture::endDomCapture(std::function<void()> done)
{
    // The background is put back at once, while the page leaves its mode only when the script has
    // run; `done` waits for the script.
    restoreViewBackground();
    evaluate(QStringLiteral("window.__setDomCaptureMode && window.__setDomCaptureMode(false)"), std::move(done));
}

void PreviewCapture::warmupComposition(const QString &compositionID, WarmUpFor use, std::function<void()> done)
{
    const QString script = use == WarmUpFor::view
                               ? QStringLiteral("window.__warmupComposition(%1, 'view')").arg(jsString(compositionID))
                               : QStringLiteral("window.__warmupComposition(%1)").arg(jsString(compositionID));
    // The scripts have no test for a missing function. On such a page the call fails, and as the
    // result is ignored, `done` runs just as it does after a timeout or a success.
    m_engine.pageCalls().callAsync(script,
                                   warmupTimeout, [done = std::move(done)](const PageCallResult &) {
                                       if (done)
                                           done();
                                   });
}

void PreviewCapture::prerollComposition(const QString &compositionID, std::function<void()> done)
{
    evaluate(QStringLiteral("window.__prerollComposition && window.__prerollComposition(%1)").arg(jsString(compositionID)),
             std::move(done));
}

QString PreviewCapture::base64CaptureScript(const QString &compositionID, FrameProcessing processing,
                                            FrameScale scale, const std::optional<ReuseAsk> &reuse)
{
    // The fourth argument is sent only when the caller holds an earlier frame to compare with;
    // otherwise the shorter call is used.
    if (reuse)
        return QStringLiteral("window.__captureFrameBase64(%1, %2, %3, %4)")
            .arg(jsString(compositionID), processedFlag(processing), reduceFlag(scale), reuseArgument(reuse));
    return QStringLiteral("window.__captureFrameBase64(%1, %2, %3)")
        .arg(jsString(compositionID), processedFlag(processing), reduceFlag(scale));
}

QString PreviewCapture::socketCaptureScript(const QString &compositionID, FrameProcessing processing, FrameScale scale,
                                            const QString &socketUrl, const QString &token,
                                            const std::optional<ReuseAsk> &reuse)
{
    // The sink script is filled in first because its place markers are numbered from %1 like those
    // of the script around it. The argument lists are passed in a single arg() call, which
    // replaces all markers in one pass, so a percent sign inside an id or a URL is not taken for a
    // marker.
    const QString sink = QString::fromLatin1(kSinkScript).arg(jsString(socketUrl), QString::number(FrameSocket::slices));
    return QString::fromLatin1(kSocketCaptureScript)
        .arg(jsString(compositionID), processedFlag(processing), jsString(token), sink, reduceFlag(scale),
             reuseArgument(reuse));
}

QString PreviewCapture::socketSentScript(const QString &socketUrl, const QString &token)
{
    return QString::fromLatin1(kSocketSentScript).arg(jsString(socketUrl), jsString(token));
}

// One capture on the socket path. The page's answer fills in everything but the pixels, and only
// then does the entry go into m_inFlight under its token; complete() takes it out again and adds
// the bytes. The shared pointer keeps it alive for callbacks that are still pending.
struct PreviewCapture::InFlight
{
    std::function<void(Result<PageFrame, CaptureError>, CaptureTiming)> done;
    PageFrame frame; // sizes and row order; the bytes once here
    CaptureTiming timing;
    QElapsedTimer clock; // since the request
    // Milliseconds on `clock` when the page's answer came; complete() counts the sending time from
    // here.
    double answeredAt = 0;
    double handOver = 0; // the page's handing the bytes to its socket
};

// When no page is loaded, `done` runs before this returns; otherwise it runs from a later
// callback. `readBack` may be empty and is called only when the page answered with a usable frame
// or an unchanged one, never after a failure. If this object is destroyed in the meantime, neither
// callback is called any more.
void PreviewCapture::capture(const QString &compositionID, FrameProcessing processing, Want want,
                             const std::optional<ReuseAsk> &reuse, std::function<void()> readBack,
                             std::function<void(Result<PageFrame, CaptureError>, CaptureTiming)> done)
{
    // A page that is loading, or whose load failed, has no scenes to take frames of (or
    // only some): refuse rather than hand out pictures of a half-built page.
    if (!m_engine.isProjectLoaded())
        return done(Err(CaptureError{CaptureError::Kind::notLoaded, QStringLiteral("no page is loaded")}), {});
    // A frame is asked for at canvas size and has to state its output size, while an image is
    // taken as drawn and its output size is ignored.
    const FrameScale scale = want == Want::frame ? FrameScale::canvas : FrameScale::asDrawn;
    if (m_transport == FrameTransport::socket)
        return captureBySocket(compositionID, processing, scale, reuse, std::move(readBack), std::move(done));

    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const OutSize outSize = want == Want::frame ? OutSize::required : OutSize::ignored;
    QPointer<PreviewCapture> self(this);
    m_engine.pageCalls().callAsync(
        base64CaptureScript(compositionID, processing, scale, reuse), captureTimeout,
        [self, timer, outSize, reuse, readBack = std::move(readBack), done = std::move(done)](const PageCallResult &result) {
            if (!self)
                return;
            CaptureTiming timing{elapsedMs(*timer), -1, -1, 0, 0};
            if (!result.ok)
                return done(Err(CaptureError{CaptureError::Kind::pageFailed, result.error}), timing);
            // Has to be tested before the answer is read as a frame, because an unchanged answer
            // stands for a picture the caller already holds. What is handed on then is an empty
            // PageFrame with `unchangedSince` set.
            if (const auto since = unchangedAnswer(result.value.toMap(), reuse)) {
                if (!*since)
                    return done(Err(since->error()), timing);
                timing.unchangedSince = **since;
                timing.sceneTime = drawnSceneTimeOf(result.value.toMap());
                if (readBack)
                    readBack();
                // `readBack` is the caller's code and may have destroyed this object.
                if (!self)
                    return;
                return done(PageFrame{}, timing);
            }
            auto frame = readFrameAnswer(result.value, outSize);
            if (frame) {
                timing.bytes = frame->rgba.size();
                timing.sceneTime = drawnSceneTimeOf(result.value.toMap());
                // On this path the pixels have already arrived with the answer, so `readBack` and
                // `done` follow each other directly.
                if (readBack)
                    readBack();
                if (!self)
                    return;
            }
            done(std::move(frame), timing);
        });
}

// The page's answer and the bytes can come in either order. If the answer is first, the entry
// waits in m_inFlight for frameArrived() or for the page's word that the bytes were acknowledged.
// If the bytes are first, they wait in the socket until the answer's callback finds them.
void PreviewCapture::captureBySocket(const QString &compositionID, FrameProcessing processing, FrameScale scale,
                                     const std::optional<ReuseAsk> &reuse, std::function<void()> readBack,
                                     std::function<void(Result<PageFrame, CaptureError>, CaptureTiming)> done)
{
    const QString token = m_socket->newToken();
    auto flight = std::make_shared<InFlight>();
    flight->done = std::move(done);
    flight->clock.start();
    QPointer<PreviewCapture> self(this);
    m_engine.pageCalls().callAsync(
        socketCaptureScript(compositionID, processing, scale, m_socket->url(), token, reuse), captureTimeout,
        [self, token, flight, reuse, readBack = std::move(readBack)](const PageCallResult &result) {
            if (!self)
                return;
            flight->answeredAt = elapsedMs(flight->clock);
            // Bytes may have been sent although the capture failed, for instance when the answer
            // timed out, so the socket is told to drop the token each time. The lambda captures by
            // reference and must not outlive this callback.
            const auto failWith = [&](CaptureError::Kind kind, const QString &detail) {
                self->m_socket->discard(token);
                flight->timing.total = flight->answeredAt;
                flight->done(Err(CaptureError{kind, detail}), flight->timing);
            };
            if (!result.ok)
                return failWith(CaptureError::Kind::pageFailed, result.error);
            // The script answers null when the page has no such scene or the scene gave no pixels.
            // That is reported as a missing frame, apart from a script that failed.
            if (result.value.isNull() || !result.value.isValid())
                return failWith(CaptureError::Kind::noFrame, QStringLiteral("the page has no frame"));
            const QVariantMap map = result.value.toMap();
            if (const auto since = unchangedAnswer(map, reuse)) {
                if (!*since)
                    return failWith(since->error().kind, since->error().detail);
                // No bytes come: the frame is one the caller holds.
                self->m_socket->discard(token);
                flight->timing.total = flight->answeredAt;
                flight->timing.render = map.value(QStringLiteral("renderMs")).toDouble();
                flight->timing.sceneTime = drawnSceneTimeOf(map);
                flight->timing.unchangedSince = **since;
                if (readBack)
                    readBack();
                if (!self)
                    return;
                return flight->done(PageFrame{}, flight->timing);
            }
            const auto srcWidth = sizeOf(map, "srcWidth"), srcHeight = sizeOf(map, "srcHeight");
            const auto outWidth = sizeOf(map, "outWidth"), outHeight = sizeOf(map, "outHeight");
            // The bytes alone do not tell their width and height, so a single missing or unusable
            // size makes the whole answer malformed.
            if (!srcWidth || !srcHeight || !outWidth || !outHeight)
                return failWith(CaptureError::Kind::malformed, QStringLiteral("no frame size"));
            flight->frame = {QByteArray(), *srcWidth, *srcHeight, *outWidth, *outHeight, rowOrderOf(map)};
            flight->timing.render = map.value(QStringLiteral("renderMs")).toDouble();
            // The page sends -1 itself when it has no measurement, and the same value stands in
            // when the field is missing.
            flight->timing.readBack = map.value(QStringLiteral("readBackMs"), -1.0).toDouble();
            flight->handOver = map.value(QStringLiteral("queueMs")).toDouble();
            flight->timing.sceneTime = drawnSceneTimeOf(map);
            // Has to come before `readBack`, which may start the next capture or let events run: a
            // frame arriving meanwhile is then found and completed.
            self->m_inFlight.insert(token, flight);
            // The page is free for the next frame before this one is handed on.
            if (readBack)
                readBack();
            // Either this object is gone, or the frame was completed while `readBack` ran and its
            // `done` has already been called.
            if (!self || !self->m_inFlight.contains(token))
                return;
            // The bytes overtook the answer. Their arrival signal found no entry and was ignored,
            // and it does not come again for this token, so the capture is finished here.
            if (self->m_socket->has(token))
                return self->complete(token, std::nullopt);
            // Without this question a closed socket would leave the capture waiting forever, as no
            // arrival signal would come. If the bytes arrive before the reply, frameArrived()
            // completes the capture and the later complete() finds nothing to do.
            self->m_engine.pageCalls().callAsync(
                socketSentScript(self->m_socket->url(), token), captureTimeout, [self, token](const PageCallResult &sent) {
                    if (!self)
                        return;
                    // Acknowledged means stored: complete() finds the bytes, or says they are lost.
                    self->complete(token, sent.ok ? std::nullopt
                                                  : std::optional<CaptureError>(CaptureError{
                                                        CaptureError::Kind::pageFailed, sent.error}));
                });
        });
}

void PreviewCapture::frameArrived(const QString &token)
{
    // An unknown token belongs to a capture whose answer is not here yet or one that is already
    // over. In the first case the answer's callback picks the bytes up.
    if (m_inFlight.contains(token))
        complete(token, std::nullopt);
}

// Both the arrival signal and the page's acknowledgement lead here. The first call removes the
// entry and later ones return at once, so `done` runs once for each capture.
void PreviewCapture::complete(const QString &token, std::optional<CaptureError> failure)
{
    const auto it = m_inFlight.find(token);
    if (it == m_inFlight.end())
        return;
    const std::shared_ptr<InFlight> flight = it.value();
    // Removed before `done` is called, because `done` may start another capture and change the
    // map. The shared pointer taken above keeps the data alive.
    m_inFlight.erase(it);
    CaptureTiming timing = flight->timing;
    timing.total = elapsedMs(flight->clock);
    // The time the page spent handing over plus the time from its answer until now. With 1.5 ms of
    // handing over, an answer at 12 ms and completion at 20 ms, this gives 9.5 ms.
    timing.send = flight->handOver + timing.total - flight->answeredAt;
    timing.wire = m_socket->wireMs(token);
    std::optional<QByteArray> bytes = failure ? std::nullopt : m_socket->take(token);
    // Reached through a reported failure, or when the page says the bytes were acknowledged but
    // the socket does not hold them. The reported failure takes precedence in the error passed on.
    if (!bytes) {
        m_socket->discard(token);
        return flight->done(Err(failure.value_or(CaptureError{CaptureError::Kind::pageFailed,
                                                              QStringLiteral("the frame bytes did not arrive")})),
                            timing);
    }
    // The size is read before the bytes are moved into the frame.
    timing.bytes = bytes->size();
    flight->frame.rgba = std::move(*bytes);
    // The last step, since `done` may destroy this object.
    flight->done(std::move(flight->frame), timing);
}

void PreviewCapture::captureFrame(const QString &compositionID, FrameProcessing processing,
                                  std::function<void(Result<FrameBuffer, CaptureError>)> done)
{
    captureFrameAhead(compositionID, processing, {},
                      [done = std::move(done)](Result<FrameBuffer, CaptureError> frame, const CaptureTiming &) {
                          done(std::move(frame));
                      });
}

void PreviewCapture::captureFrameAhead(
    const QString &compositionID, FrameProcessing processing, std::function<void()> readBack,
    std::function<void(Result<FrameBuffer, CaptureError>, const CaptureTiming &)> done)
{
    captureFrameAhead(compositionID, processing, std::nullopt, std::move(readBack), std::move(done));
}

// Adds the conversion to a FrameBuffer on top of capturePageFrameAhead(). `readBack` has run by
// then, so the page can already work on the next frame while this one is decoded.
void PreviewCapture::captureFrameAhead(
    const QString &compositionID, FrameProcessing processing, const std::optional<ReuseAsk> &reuse,
    std::function<void()> readBack, std::function<void(Result<FrameBuffer, CaptureError>, const CaptureTiming &)> done)
{
    QPointer<PreviewCapture> self(this);
    capturePageFrameAhead(compositionID, processing, reuse, std::move(readBack),
                          [self, done = std::move(done)](Result<PageFrame, CaptureError> frame, CaptureTiming timing) {
                              if (!frame)
                                  return done(Err(frame.error()), timing);
                              // The buffer is empty here although the result is a success, so
                              // callers have to look at `unchangedSince` before using it.
                              if (timing.unchangedSince)
                                  return done(FrameBuffer{}, timing);
                              QElapsedTimer timer;
                              timer.start();
                              auto buffer = frameFromPage(*frame);
                              timing.decode = elapsedMs(timer);
                              // The total so far ended with the arrival of the pixels. The sum
                              // replaces the timing that capturePageFrameAhead() stored a moment
                              // earlier, also when the conversion failed.
                              timing.total += timing.decode;
                              if (self)
                                  self->m_timing = timing;
                              done(std::move(buffer), timing);
                          });
}

void PreviewCapture::capturePageFrameAhead(
    const QString &compositionID, FrameProcessing processing, const std::optional<ReuseAsk> &reuse,
    std::function<void()> readBack, std::function<void(Result<PageFrame, CaptureError>, const CaptureTiming &)> done)
{
    QPointer<PreviewCapture> self(this);
    capture(compositionID, processing, Want::frame, reuse, std::move(readBack),
            [self, done = std::move(done)](Result<PageFrame, CaptureError> frame, CaptureTiming timing) {
                // Recorded for failed captures as well, so the stored timing belongs to the latest
                // capture that ended and not to the latest success.
                if (self)
                    self->m_timing = timing;
                if (frame && timing.unchangedSince)
                    return done(PageFrame{}, timing);
                done(std::move(frame), timing);
            });
}

void PreviewCapture::captureFrameImage(const QString &compositionID, FrameProcessing processing,
                                       std::function<void(std::optional<QImage>)> done)
{
    QPointer<PreviewCapture> self(this);
    // No reuse is offered, so an "unchanged" answer would come back as malformed and cannot be
    // mistaken for a picture. The kind of error is lost here: the caller gets nothing, whatever
    // went wrong.
    capture(compositionID, processing, Want::image, std::nullopt, {},
            [self, done = std::move(done)](Result<PageFrame, CaptureError> frame, CaptureTiming timing) {
                if (self)
                    self->m_timing = timing;
                if (!frame)
                    return done(std::nullopt);
                auto image = imageFromPage(*frame);
                done(image ? std::optional<QImage>(std::move(*image)) : std::nullopt);
            });
}

void PreviewCapture::takeSnapshot(std::function<void(std::optional<QImage>)> done, int width)
{
    m_snapshotter([width, done = std::move(done)](QImage image) {
        if (image.isNull())
            return done(std::nullopt);
        // The height follows the width: 1600 by 900 asked for at 800 becomes 800 by 450. A
        // narrower picture is enlarged, and a width of zero or less keeps the size as taken.
        if (width > 0 && image.width() != width)
            image = image.scaledToWidth(width, Qt::SmoothTransformation);
        done(image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image)));
    });
}

void PreviewCapture::pageElementsState(std::function<void(std::optional<QString>)> done)
{
    m_engine.pageCalls().call(
        QStringLiteral("window.__pwPageElementsState ? window.__pwPageElementsState() : null"),
        [done = std::move(done)](const PageCallResult &result) {
            // A page without the function answers null, which is no string and so gives nothing.
            // An empty string is still passed on as a state.
            if (!result.ok || result.value.typeId() != QMetaType::QString)
                return done(std::nullopt);
            done(result.value.toString());
        });
}

} // namespace kinora::preview
