#pragma once

#include "preview/FrameBuffer.h"
#include "platform/Result.h"

#include <QColor>
#include <QImage>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kinora::preview {

class FrameSocket;
class ViewSnapshot;
class PreviewEngine;

// Post-processed (supersampled, then reduced) or the plain render of a scene.
enum class FrameProcessing { raw, processed };

// Whether the page brings a supersampled picture down to the canvas size before sending it
// (a frame), or sends it as drawn (a still keeps the larger picture).
enum class FrameScale { asDrawn, canvas };

// How pixels travel from the page: as Base64 text in the answer of the page's own
// `__captureFrameBase64`, or as one binary message over the loopback frame socket.
enum class FrameTransport { pageCall, socket };

// What a warm-up makes ready: the export's supersampled captures (their effect chain and
// targets, several hundred MB of software GL memory at 1080p, kept by the process once made),
// or only the picture the view shows, for the editing preview and its thumbnails.
enum class WarmUpFor { captures, view };

// Where the time of the last capture went, in milliseconds, and the scene time it shows.
struct CaptureTiming
{
    double total = 0;    // from the request to the decoded frame
    double render = -1;  // the page's render and read-back (-1 when the page did not say)
    double readBack = -1; // of that, the copy of the pixels out of the GL buffer (-1: not said)
    double send = -1;    // from the page's handing the bytes to its socket until they were here
                         // (socket only)
    double wire = -1;    // of that, from the first of the bytes to come in here to the last
                         // (socket only)
    double decode = 0;   // decoding into the frame buffer, here
    qint64 bytes = 0;    // pixel bytes received
    // The time, in seconds, the composition's timeline stood at as the page drew the frame;
    // none when the page did not say (or the capture failed before it could).
    std::optional<double> sceneTime = std::nullopt;
    // Set when the page drew nothing because the frame cannot differ from this earlier frame of
    // the same export (asked for with a ReuseAsk); the frame buffer is then empty.
    std::optional<std::int64_t> unchangedSince = std::nullopt;
};

// Frame `frame` of the export `session`: the page may answer that it equals an earlier frame of
// that export it drew, instead of drawing it again.
struct ReuseAsk
{
    QString session;
    std::int64_t frame = 0;
};

// The page operations export, the pickers and the thumbnails use to get pictures of the
// preview: capture modes, warm-up and pre-roll, frames of one scene as a frame buffer or an
// image, snapshots of the whole view, and two media settings pushed without a rebuild.
// Frames and images use premultiplied alpha (see FrameBuffer.h). None of these calls
// reports a failure to the page-call log; captures answer what went wrong, the rest say
// nothing. Main thread only. A capture may start once the one before has been read back
// (see captureFrameAhead); other calls wait for the one before to end.
class PreviewCapture : public QObject
{
    Q_OBJECT
public:
    // Takes a picture of the whole view and answers it (a null image on failure).
    using Snapshotter = std::function<void(std::function<void(QImage)>)>;

    static constexpr std::chrono::milliseconds warmupTimeout{120000};
    static constexpr std::chrono::milliseconds captureTimeout{60000};

    // The frame socket starts listening here; without it frames come by page call.
    explicit PreviewCapture(PreviewEngine &engine, QObject *parent = nullptr);
    ~PreviewCapture() override;

    FrameTransport transport() const { return m_transport; }
    // Chooses the transport; the socket is taken only while it listens.
    void setTransport(FrameTransport transport);
    // Replaces how snapshots are taken (tests use a fake).
    void setSnapshotter(Snapshotter snapshotter) { m_snapshotter = std::move(snapshotter); }

    void setCaptureMode(bool on, std::function<void()> done = {});
    void setMediaCornerRadius(const QString &compositionID, const QString &elementKey, double radius,
                              std::function<void()> done = {});
    // `settingsJson` is a JSON object or "null"; any other text sends nothing.
    void setMediaCursor(const QString &compositionID, const QString &elementKey, const QString &settingsJson,
                        std::function<void()> done = {});
    // The view stops drawing its own background first, so a snapshot shows the page's DOM
    // elements over transparency; endDomCapture() restores both, the view's background to
    // what it was before (the preview panel keeps it transparent). `done` comes once the view
    // shows that transparency (it does so a frame or more after the switch), or once it is
    // clear that it will not (a hidden view, ViewSnapshot::timeout).
    void beginDomCapture(std::function<void()> done = {});
    void endDomCapture(std::function<void()> done = {});
    // Ends when the page's warm-up has ended, failed or timed out.
    void warmupComposition(const QString &compositionID, WarmUpFor use, std::function<void()> done);
    void prerollComposition(const QString &compositionID, std::function<void()> done = {});

    // The scene's frame at the page's canvas size.
    void captureFrame(const QString &compositionID, FrameProcessing processing,
                      std::function<void(Result<FrameBuffer, CaptureError>)> done);
    // The same in two steps, so the page can be moved on and draw the next frame while
    // this one travels: `readBack` is told once the page holds the frame's pixels and has
    // put its renderer back; `done` follows with the frame and where its time went. A
    // capture that fails before the read-back gets `done` alone. Each `done` comes once;
    // frames started one after another are read back in that order.
    void captureFrameAhead(const QString &compositionID, FrameProcessing processing, std::function<void()> readBack,
                           std::function<void(Result<FrameBuffer, CaptureError>, const CaptureTiming &)> done);
    // The same for a frame of an export: when the page says the frame equals an earlier one
    // of it, `done` gets an empty buffer and `unchangedSince` names that frame.
    void captureFrameAhead(const QString &compositionID, FrameProcessing processing, const std::optional<ReuseAsk> &reuse,
                           std::function<void()> readBack,
                           std::function<void(Result<FrameBuffer, CaptureError>, const CaptureTiming &)> done);
    // The same with the pixels as the page sent them, not yet decoded, so that the caller can
    // decode them where it likes (frameFromPage); an unchanged frame comes as an empty one.
    void capturePageFrameAhead(const QString &compositionID, FrameProcessing processing,
                               const std::optional<ReuseAsk> &reuse, std::function<void()> readBack,
                               std::function<void(Result<PageFrame, CaptureError>, const CaptureTiming &)> done);
    // The scene's pixels as the page sent them (a supersampled capture is twice the
    // canvas size each way); none on any failure.
    void captureFrameImage(const QString &compositionID, FrameProcessing processing,
                           std::function<void(std::optional<QImage>)> done);
    // A picture of the whole view showing the page as it stands now, never an older frame
    // the view still holds (see ViewSnapshot); `width` > 0 scales it to that width keeping
    // the aspect. None on failure, within ViewSnapshot::timeout.
    void takeSnapshot(std::function<void(std::optional<QImage>)> done, int width = 0);
    // The page's text for what its page elements look like now: equal texts, equal pictures of
    // them. None when they may change by themselves, or the page does not say.
    void pageElementsState(std::function<void(std::optional<QString>)> done);

    const CaptureTiming &lastTiming() const { return m_timing; }

    // The texts sent to the page.
    static QString base64CaptureScript(const QString &compositionID, FrameProcessing processing, FrameScale scale,
                                       const std::optional<ReuseAsk> &reuse = std::nullopt);
    static QString socketCaptureScript(const QString &compositionID, FrameProcessing processing, FrameScale scale,
                                       const QString &socketUrl, const QString &token,
                                       const std::optional<ReuseAsk> &reuse = std::nullopt);
    // Settles once the frame sent under `token` has been acknowledged (fails when its
    // socket closed first, or no frame is under way under that token).
    static QString socketSentScript(const QString &socketUrl, const QString &token);

private:
    enum class Want { frame, image };
    struct InFlight;
    void capture(const QString &compositionID, FrameProcessing processing, Want want,
                 const std::optional<ReuseAsk> &reuse, std::function<void()> readBack,
                 std::function<void(Result<PageFrame, CaptureError>, CaptureTiming)> done);
    void captureBySocket(const QString &compositionID, FrameProcessing processing, FrameScale scale,
                         const std::optional<ReuseAsk> &reuse, std::function<void()> readBack,
                         std::function<void(Result<PageFrame, CaptureError>, CaptureTiming)> done);
    void frameArrived(const QString &token);
    void complete(const QString &token, std::optional<CaptureError> failure);
    void evaluate(const QString &script, std::function<void()> done);
    void hideViewBackground();
    void restoreViewBackground();

    PreviewEngine &m_engine;
    FrameSocket *m_socket = nullptr;
    ViewSnapshot *m_viewSnapshot = nullptr;
    FrameTransport m_transport = FrameTransport::pageCall;
    Snapshotter m_snapshotter;
    CaptureTiming m_timing;
    // The view's background while a DOM capture hides it.
    std::optional<QColor> m_backgroundBeforeDomCapture;
    // Whether the view's drawing surface was drawn above the window's other widgets before a
    // DOM capture: a see-through background makes the engine stack it on top of them.
    bool m_surfaceOnTopBeforeDomCapture = false;
    // Socket captures read back whose bytes are still on their way, by token.
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
};

} // namespace kinora::preview
