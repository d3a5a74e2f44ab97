#include "preview/PreviewCapture.h"

#include "preview/FrameSocket.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQuickWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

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

// The page keeps one sink per socket address: the open socket and the frames it waits to
// see acknowledged. Installed on first use in each page; a later page starts without it.
const char kSinkScript[] = R"JS(
(function () {
  var sinks = window.__pwFrameSinks || (window.__pwFrameSinks = Object.create(null));
  var url = %1, count = %2;
  if (sinks[url]) return sinks[url];
  var sink = { sockets: [], opening: null, waiters: new Map() };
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

const char kSocketCaptureScript[] = R"JS(
(async function () {
  var id = %1, processed = %2, token = %3;
  var sink = %4;
  var handle = (window.__plinkwaveScenes || {})[id];
  if (!handle || typeof handle.readPixels !== 'function') return null;
  var read = processed || typeof handle.readPixelsRaw !== 'function' ? handle.readPixels : handle.readPixelsRaw;
  await sink.open();
  var started = performance.now();
  var result = await read();
  var renderMs = performance.now() - started;
  if (!result || !result.pixels) return null;
  var px = result.pixels;
  var bytes = px instanceof Uint8Array ? px : new Uint8Array(px.buffer, px.byteOffset, px.byteLength);
  var sending = performance.now();
  await sink.send(token, bytes);
  var sendMs = performance.now() - sending;
  return { srcWidth: result.srcWidth, srcHeight: result.srcHeight, outWidth: result.outWidth,
           outHeight: result.outHeight, bottomUp: result.bottomUp === true, byteLength: bytes.byteLength,
           token: token, renderMs: renderMs, sendMs: sendMs };
})()
)JS";

// How long the view takes to show a frame the page has drawn.
constexpr std::chrono::milliseconds kSnapshotSettle{100};

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

std::optional<int> sizeOf(const QVariantMap &map, const char *key)
{
    bool ok = false;
    const double value = map.value(QLatin1String(key)).toDouble(&ok);
    if (!ok || !(value > -1e9 && value < 1e9))
        return std::nullopt;
    return int(value);
}

} // namespace

PreviewCapture::PreviewCapture(PreviewEngine &engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_socket(new FrameSocket(this))
{
    m_transport = m_socket->isListening() ? FrameTransport::socket : FrameTransport::pageCall;
    m_snapshotter = [this](std::function<void(QImage)> done) { defaultSnapshot(std::move(done)); };
}

PreviewCapture::~PreviewCapture() = default;

void PreviewCapture::setTransport(FrameTransport transport)
{
    m_transport = transport == FrameTransport::socket && !m_socket->isListening() ? FrameTransport::pageCall
                                                                                   : transport;
}

void PreviewCapture::evaluate(const QString &script, std::function<void()> done)
{
    // Failures are dropped: a page without the function, still loading, or gone.
    m_engine.pageCalls().call(script, [done = std::move(done)](const PageCallResult &) {
        if (done)
            done();
    });
}

void PreviewCapture::setCaptureMode(bool on, std::function<void()> done)
{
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
    if (settingsJson.trimmed() == QLatin1String("null")) {
        value = QStringLiteral("null");
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(settingsJson.toUtf8(), &parseError);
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

void PreviewCapture::setDrawsBackground(bool draws)
{
    if (auto *view = qobject_cast<QWebEngineView *>(m_engine.webView()))
        view->page()->setBackgroundColor(draws ? QColor(Qt::white) : QColor(Qt::transparent));
}

void PreviewCapture::beginDomCapture(std::function<void()> done)
{
    setDrawsBackground(false);
    evaluate(QStringLiteral("window.__setDomCaptureMode && window.__setDomCaptureMode(true)"), std::move(done));
}

void PreviewCapture::endDomCapture(std::function<void()> done)
{
    setDrawsBackground(true);
    evaluate(QStringLiteral("window.__setDomCaptureMode && window.__setDomCaptureMode(false)"), std::move(done));
}

void PreviewCapture::warmupComposition(const QString &compositionID, std::function<void()> done)
{
    m_engine.pageCalls().callAsync(QStringLiteral("window.__warmupComposition(%1)").arg(jsString(compositionID)),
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

QString PreviewCapture::base64CaptureScript(const QString &compositionID, FrameProcessing processing)
{
    return QStringLiteral("window.__captureFrameBase64(%1, %2)").arg(jsString(compositionID), processedFlag(processing));
}

QString PreviewCapture::socketCaptureScript(const QString &compositionID, FrameProcessing processing,
                                            const QString &socketUrl, const QString &token)
{
    const QString sink = QString::fromLatin1(kSinkScript).arg(jsString(socketUrl), QString::number(FrameSocket::slices));
    return QString::fromLatin1(kSocketCaptureScript)
        .arg(jsString(compositionID), processedFlag(processing), jsString(token), sink);
}

void PreviewCapture::capture(const QString &compositionID, FrameProcessing processing, Want want,
                             std::function<void(Result<PageFrame, CaptureError>)> done)
{
    // A page that is loading, or whose load failed, has no scenes to take frames of (or
    // only some): refuse rather than hand out pictures of a half-built page.
    if (!m_engine.isProjectLoaded())
        return done(Err(CaptureError{CaptureError::Kind::notLoaded, QStringLiteral("no page is loaded")}));
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const OutSize outSize = want == Want::frame ? OutSize::required : OutSize::ignored;
    QPointer<PreviewCapture> self(this);

    if (m_transport == FrameTransport::pageCall) {
        m_engine.pageCalls().callAsync(
            base64CaptureScript(compositionID, processing), captureTimeout,
            [self, timer, outSize, done = std::move(done)](const PageCallResult &result) {
                if (!self)
                    return;
                self->m_timing = {elapsedMs(*timer), -1, -1, 0, 0};
                if (!result.ok)
                    return done(Err(CaptureError{CaptureError::Kind::pageFailed, result.error}));
                auto frame = readFrameAnswer(result.value, outSize);
                if (frame)
                    self->m_timing.bytes = frame->rgba.size();
                done(std::move(frame));
            });
        return;
    }

    const QString token = m_socket->newToken();
    m_engine.pageCalls().callAsync(
        socketCaptureScript(compositionID, processing, m_socket->url(), token), captureTimeout,
        [self, timer, token, done = std::move(done)](const PageCallResult &result) {
            if (!self)
                return;
            auto bytes = self->m_socket->take(token);
            self->m_timing = {elapsedMs(*timer), -1, -1, 0, bytes ? bytes->size() : 0};
            if (!result.ok)
                return done(Err(CaptureError{CaptureError::Kind::pageFailed, result.error}));
            if (result.value.isNull() || !result.value.isValid())
                return done(Err(CaptureError{CaptureError::Kind::noFrame, QStringLiteral("the page has no frame")}));
            const QVariantMap map = result.value.toMap();
            PageFrame frame;
            const auto srcWidth = sizeOf(map, "srcWidth"), srcHeight = sizeOf(map, "srcHeight");
            const auto outWidth = sizeOf(map, "outWidth"), outHeight = sizeOf(map, "outHeight");
            if (!srcWidth || !srcHeight || !outWidth || !outHeight)
                return done(Err(CaptureError{CaptureError::Kind::malformed, QStringLiteral("no frame size")}));
            if (!bytes)
                return done(Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("the frame bytes did not arrive")}));
            self->m_timing.render = map.value(QStringLiteral("renderMs")).toDouble();
            self->m_timing.send = map.value(QStringLiteral("sendMs")).toDouble();
            frame = {std::move(*bytes), *srcWidth, *srcHeight, *outWidth, *outHeight, rowOrderOf(map)};
            done(std::move(frame));
        });
}

void PreviewCapture::captureFrame(const QString &compositionID, FrameProcessing processing,
                                  std::function<void(Result<FrameBuffer, CaptureError>)> done)
{
    QPointer<PreviewCapture> self(this);
    capture(compositionID, processing, Want::frame,
            [self, done = std::move(done)](Result<PageFrame, CaptureError> frame) {
                if (!frame)
                    return done(Err(frame.error()));
                QElapsedTimer timer;
                timer.start();
                auto buffer = frameFromPage(*frame);
                if (self) {
                    self->m_timing.decode = elapsedMs(timer);
                    self->m_timing.total += self->m_timing.decode;
                }
                done(std::move(buffer));
            });
}

void PreviewCapture::captureFrameImage(const QString &compositionID, FrameProcessing processing,
                                       std::function<void(std::optional<QImage>)> done)
{
    capture(compositionID, processing, Want::image, [done = std::move(done)](Result<PageFrame, CaptureError> frame) {
        if (!frame)
            return done(std::nullopt);
        auto image = imageFromPage(*frame);
        done(image ? std::optional<QImage>(std::move(*image)) : std::nullopt);
    });
}

void PreviewCapture::defaultSnapshot(std::function<void(QImage)> done)
{
    // Let the page draw what changed (two animation frames, or a moment when a hidden view
    // gets none), give the view a moment to receive that picture, then grab what it shows.
    QPointer<PreviewCapture> self(this);
    m_engine.pageCalls().callAsync(
        QStringLiteral("new Promise(function (r) { var t = setTimeout(r, 100);"
                       " requestAnimationFrame(function () { requestAnimationFrame(function () { clearTimeout(t); r(); }); }); })"),
        std::chrono::milliseconds(2000), [self, done = std::move(done)](const PageCallResult &result) mutable {
            if (!self || !result.ok)
                return done(QImage());
            QTimer::singleShot(kSnapshotSettle, self.data(), [self, done = std::move(done)] { self->grabView(done); });
        });
}

void PreviewCapture::grabView(const std::function<void(QImage)> &done)
{
    QWidget *view = m_engine.webView();
    if (!view)
        return done(QImage());
    // The view draws the page in a child of its own; its framebuffer keeps the page's
    // transparency, which a grab of the view would paint over.
    if (auto *surface = view->findChild<QQuickWidget *>()) {
        const QImage image = surface->grabFramebuffer();
        if (!image.isNull())
            return done(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    done(view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void PreviewCapture::takeSnapshot(std::function<void(std::optional<QImage>)> done, int width)
{
    m_snapshotter([width, done = std::move(done)](QImage image) {
        if (image.isNull())
            return done(std::nullopt);
        if (width > 0 && image.width() != width)
            image = image.scaledToWidth(width, Qt::SmoothTransformation);
        done(image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image)));
    });
}

} // namespace kinora::preview
