#include "DecodedMovie.h"
#include "platform/x11/X11TestKit.h"

#include <QDir>

#include "capture/CursorTrackRecords.h"
#include "capture/ScreenRecordingSession.h"
#include "capture/WindowCornerProbe.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"
#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11Displays.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QThread>

#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <xcb/xproto.h>

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::media;
using namespace kinora::testkit;
using namespace kinora::testing;

namespace {

// Frame times are rounded to the nearest tick of the movie's clock, so the last frame may lie
// a fraction of a tick past the moment the take stopped.
constexpr double kClockRounding = 0.001;

// Paints an increasing counter into a window from a thread of its own, remembering
// when each value was on screen.
class CounterPainter
{
public:
    static constexpr int kCell = 24;
    static constexpr QPoint kAt{16, 16};

    explicit CounterPainter(x11::Connection &conn, TestWindow &window) : m_conn(conn), m_window(window) {}
    ~CounterPainter() { stop(); }
    void start()
    {
        m_thread = std::thread([this] {
            for (int value = 0; !m_stop; ++value) {
                const std::uint64_t asked = monotonicNanos();
                m_window.paintCounter(value, kAt.x(), kAt.y(), kCell);
                m_conn.sync();
                {
                    std::lock_guard lock(m_lock);
                    m_asked.push_back(asked);
                    m_shown.push_back(monotonicNanos());
                }
                QThread::usleep(4000);
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // When `value` was sent to the server, and when the server had drawn it.
    std::uint64_t askedAt(int value)
    {
        std::lock_guard lock(m_lock);
        return value >= 0 && size_t(value) < m_asked.size() ? m_asked[size_t(value)] : 0;
    }
    std::uint64_t shownAt(int value)
    {
        std::lock_guard lock(m_lock);
        return value >= 0 && size_t(value) < m_shown.size() ? m_shown[size_t(value)] : 0;
    }

private:
    x11::Connection &m_conn;
    TestWindow &m_window;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::uint64_t> m_asked;
    std::vector<std::uint64_t> m_shown;
};

struct EventLog
{
    std::vector<RecordingEvent> events;
    int terminal() const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [](const RecordingEvent &e) { return e.kind != RecordingEvent::Kind::started; }));
    }
    const RecordingEvent *last() const { return events.empty() ? nullptr : &events.back(); }
};

QString sessionTestRectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

x11::DisplayInfo mainDisplay(x11::Connection &conn)
{
    return x11::listDisplays(conn)->front();
}

} // namespace

class TestCaptureSession : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<x11::Connection> m_conn;
    std::unique_ptr<WindowManager> m_wm;

    std::unique_ptr<ScreenRecordingSession> newSession(EventLog &log)
    {
        auto session = std::make_unique<ScreenRecordingSession>();
        session->onEvent = [&log](const RecordingEvent &e) { log.events.push_back(e); };
        return session;
    }
    QTemporaryDir m_movies;
    int m_count = 0;
    // An empty file for a take, in this test's own folder.
    QString newFile()
    {
        const QString path = m_movies.filePath(QStringLiteral("take-%1.mov").arg(++m_count));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) ? path : QString();
    }
    // A take into a new file whose encoder is slow enough to leave frames to write after the
    // stop: one thread on a slow preset, no cursor track.
    ScreenRecordingSession::StartOptions slowEncoderOptions()
    {
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.tracksCursor = false;
        options.encoderThreads = 1;
        options.encoderPreset = QStringLiteral("slower");
        return options;
    }
    // Lets a take run for `ms`, stops it and waits for its end. `stoppedAt`: just before the stop
    // was asked for; `stopReturnedAt`: once the call had returned (the capture had ended by then).
    bool record(ScreenRecordingSession &session, EventLog &log, int ms, std::uint64_t *stoppedAt = nullptr,
                std::uint64_t *stopReturnedAt = nullptr)
    {
        QTest::qWait(ms);
        if (stoppedAt)
            *stoppedAt = monotonicNanos();
        session.stop();
        if (stopReturnedAt)
            *stopReturnedAt = monotonicNanos();
        return QTest::qWaitFor([&] { return log.terminal() > 0; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_movies.isValid());
        auto conn = x11::Connection::open();
        QVERIFY(conn.ok());
        m_conn = *conn;
        m_wm = std::make_unique<WindowManager>(*m_conn);
        QVERIFY(m_wm->isRunning());
    }

    void cleanupTestCase()
    {
        m_wm.reset();
    }

    void windowTakeIsTrueToTheClock()
    {
        TestWindow window(*m_conn, QRect(200, 150, 480, 270), QColor(40, 40, 40), QStringLiteral("Counter"));
        window.map();
        std::optional<x11::WindowInfo> info;
        QVERIFY(QTest::qWaitFor([&] {
            info = x11::describeWindow(*m_conn, window.id());
            // The window manager frames the window before it moves the frame into place.
            return info && info->viewable && info->frame != window.id() && !info->clientGeometry.topLeft().isNull();
        }, 5000));
        CounterPainter painter(*m_conn, window);
        painter.start();

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        auto started = session->start(WindowTarget{*info}, options);
        QVERIFY2(started.ok(), qPrintable(started.ok() ? QString() : started.error().description()));

        // The window take became the area its frame (decorations included) covers.
        const auto *area = std::get_if<AreaTarget>(&*session->target());
        QVERIFY(area);
        const QRect frame = x11::describeWindow(*m_conn, window.id())->frameGeometry;
        QCOMPARE(area->sourceRect, QRectF(frame).translated(-area->display.geometry.topLeft()));
        QCOMPARE(session->captureRect().topLeft(), frame.topLeft());
        QCOMPARE(session->captureRect().width(), frame.width() - frame.width() % 2);

        std::uint64_t stoppedAt = 0;
        std::uint64_t stopReturnedAt = 0;
        QVERIFY(record(*session, log, 2000, &stoppedAt, &stopReturnedAt));
        painter.stop();
        // From the first frame to the stop: about 2 s, more on a busy machine. The stop came
        // between asking for it and the call's return, which a busy machine can set apart.
        const double span = double(stoppedAt - *session->firstFrameNanos()) / 1e9;
        const double spanToReturn = double(stopReturnedAt - *session->firstFrameNanos()) / 1e9;
        QCOMPARE(log.terminal(), 1);
        QCOMPARE(int(log.events.front().kind), int(RecordingEvent::Kind::started));
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));
        QCOMPARE(log.last()->moviePath, options.outputPath);

        const auto writer = session->writerStats();
        // Two frames, a quarter and three quarters in.
        const int early = int(writer.written / 4), late = int(writer.written * 3 / 4);
        const DecodedMovie movie = decodeMovie(options.outputPath, {early, late});
        QVERIFY2(movie.error.isEmpty(), qPrintable(movie.error));
        QCOMPARE(std::uint64_t(movie.times.size()), writer.written);
        // Every tick of the 60 Hz clock during the take is a frame of the movie, unless
        // counted as dropped or missed (a busy machine); there are never more frames than ticks.
        const auto capture = session->captureStats();
        const auto ticks = double(writer.written + writer.unchanged + writer.dropped + capture.dropped
                                  + capture.missedTicks);
        const QString figures = QStringLiteral("%1 ticks: %2 written, %3 unchanged, %4 dropped by the writer, %5 by "
                                               "the capture, %6 missed; stop asked at %7 s, returned at %8 s")
                                    .arg(ticks)
                                    .arg(writer.written)
                                    .arg(writer.unchanged)
                                    .arg(writer.dropped)
                                    .arg(capture.dropped)
                                    .arg(capture.missedTicks)
                                    .arg(span)
                                    .arg(spanToReturn);
        QVERIFY2(ticks >= span * 60 - 1 && ticks <= spanToReturn * 60 + 2, qPrintable(figures));
        // How many of them the encoder kept up with depends on the machine's load; the early
        // and late frames below must be distinct ones.
        QVERIFY2(movie.times.size() >= 4, qPrintable(QString::number(movie.times.size())));
        // The movie lasts from its first to its last frame, plus one frame.
        const double last = movie.times.back();
        QVERIFY2(std::abs(movie.duration - (last + 1.0 / 60)) < 0.02, qPrintable(QString::number(movie.duration)));
        // The movie reaches the newest frame the capture took, and every tick between that frame
        // and the stop is one the capture was counted as having dropped or missed.
        QVERIFY2(std::abs(last - session->recordedSeconds()) <= kClockRounding,
                 qPrintable(QStringLiteral("last frame at %1 s, newest captured at %2 s").arg(last).arg(session->recordedSeconds())));
        QVERIFY2(last <= spanToReturn + kClockRounding && (span - last) * 60 <= double(capture.dropped + capture.missedTicks) + 2,
                 qPrintable(QStringLiteral("last frame at %1 s; %2").arg(last).arg(figures)));
        QCOMPARE(movie.times.front(), 0.0);
        for (int i = 1; i < movie.times.size(); ++i)
            QVERIFY(movie.times[i] > movie.times[i - 1]);

        // Known frames show the counter that was on screen at their time.
        const QPoint inFrame = info->clientGeometry.topLeft() - frame.topLeft() + CounterPainter::kAt;
        const std::uint64_t first = *session->firstFrameNanos();
        for (int index : {early, late}) {
            const QImage &picture = movie.pictures.value(index);
            QVERIFY(!picture.isNull());
            const int value = readCounter(picture.constBits(), int(picture.bytesPerLine()), inFrame.x(),
                                          inFrame.y(), CounterPainter::kCell);
            QVERIFY2(value > 0, qPrintable(QStringLiteral("frame %1 shows no counter").arg(index)));
            // The frame's time is when the capture asked the server for it: the value it
            // shows had been sent by then (give or take the server's delay in reading the
            // screen, which a busy machine stretches: the capture measured it), and the next
            // value was not drawn yet.
            const double at = double(first) / 1e9 + movie.times[index];
            const double asked = double(painter.askedAt(value)) / 1e9;
            const double next = double(painter.shownAt(value + 1)) / 1e9;
            const double readDelay = std::max(0.03, double(capture.longestReadNanos) / 1e9 + kClockRounding);
            QVERIFY2(asked <= at + readDelay,
                     qPrintable(QStringLiteral("%1 sent at %2, frame at %3, reads took up to %4 s")
                                    .arg(value)
                                    .arg(asked, 0, 'f', 4)
                                    .arg(at, 0, 'f', 4)
                                    .arg(readDelay, 0, 'f', 4)));
            QVERIFY2(next == 0 || next >= at - 0.002,
                     qPrintable(QStringLiteral("%1 drawn at %2, frame at %3").arg(value + 1).arg(next).arg(at)));
        }
    }

    void stillScreenIsWrittenSparingly()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        TestWindow still(*m_conn, QRect(0, 0, 400, 300), QColor(50, 100, 150), QStringLiteral("Still"),
                         TestWindow::Visual::opaque, true);
        still.setCursorGlyph(68);   // the arrow: its tip is the hot spot
        still.map();
        fakeMotion(*m_conn, QPoint(100, 80));
        settle(*m_conn);

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.tracksCursor = false;
        QVERIFY(session->start(AreaTarget{display, QRectF(0, 0, 320, 240)}, options).ok());
        // As many frames as the take needs to show what is left out, however long a busy
        // machine takes to capture them.
        QVERIFY(QTest::qWaitFor([&] { return session->writerStats().unchanged > 21; }, 60000));
        std::uint64_t stoppedAt = 0;
        QVERIFY(record(*session, log, 0, &stoppedAt));
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));

        // The first frame, one a second while nothing changes, and the last one: however
        // long the take lasted on a busy machine.
        const auto writer = session->writerStats();
        const double taken = double(stoppedAt - *session->firstFrameNanos()) / 1e9;
        QVERIFY2(writer.written >= 2 && writer.written <= 2 + std::uint64_t(taken),
                 qPrintable(QStringLiteral("%1 frames in %2 s").arg(writer.written).arg(taken)));
        QVERIFY(writer.unchanged > 20);
        const DecodedMovie movie = decodeMovie(options.outputPath, {0});
        QVERIFY(movie.error.isEmpty());
        QCOMPARE(std::uint64_t(movie.times.size()), writer.written);
        // Without a cursor track the pointer is drawn into the picture, near its hot spot.
        const QImage first = movie.pictures.value(0);
        QVERIFY(!first.isNull());
        int marked = 0;
        for (int y = 80; y < 92; ++y)
            for (int x = 100; x < 108; ++x) {
                const QColor c = first.pixelColor(x, y);
                marked += std::abs(c.red() - 50) + std::abs(c.green() - 100) + std::abs(c.blue() - 150) > 120;
            }
        QVERIFY2(marked >= 4, qPrintable(QString::number(marked)));
        QCOMPARE(first.pixelColor(200, 200).blue() > 120, true);   // elsewhere the window itself
        // The movie still lasts as long as the take.
        const double span = double(stoppedAt - *session->firstFrameNanos()) / 1e9;
        QVERIFY2(movie.times.back() > span - 0.1 && movie.times.back() <= span + kClockRounding,
                 qPrintable(QStringLiteral("%1 of %2 s").arg(movie.times.back()).arg(span)));
    }

    void closedWindowIsRefused()
    {
        auto window = std::make_unique<TestWindow>(*m_conn, QRect(100, 100, 200, 100), Qt::gray,
                                                   QStringLiteral("Closing"));
        window->map();
        std::optional<x11::WindowInfo> info;
        QVERIFY(QTest::qWaitFor([&] { return (info = x11::describeWindow(*m_conn, window->id())) && info->viewable; }, 5000));
        window.reset();
        settle(*m_conn);

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        auto started = session->start(WindowTarget{*info}, options);
        QVERIFY(!started.ok());
        QCOMPARE(started.error().description(), QStringLiteral("The selected window is no longer available."));
        QVERIFY(!session->isCapturing());
        QTest::qWait(50);
        QVERIFY(log.events.empty());
    }

    void probeFindsOpaqueContent()
    {
        // A window with an alpha channel: a transparent margin around opaque content whose
        // top-left corner is cut in steps, 20 rows deep, on a 200-pixel-wide content.
        TestWindow glass(*m_conn, QRect(300, 200, 260, 300), QColor(0, 0, 0, 0), QStringLiteral("Glass"),
                         TestWindow::Visual::withAlpha, true);
        glass.map();
        settle(*m_conn);
        const QRect content(30, 40, 200, 240);
        glass.fill(content.adjusted(0, 20, 0, 0), QColor(20, 20, 20, 255));
        glass.fill(QRect(content.x() + 4, content.y(), content.width() - 4, 20), QColor(20, 20, 20, 255));
        settle(*m_conn);

        const auto info = x11::describeWindow(*m_conn, glass.id());
        QVERIFY(info.has_value());
        const auto probed = probeWindowContent(*m_conn, *info);
        QVERIFY(probed.has_value());
        QCOMPARE(probed->rect, QRectF(content.translated(300, 200)));
        QVERIFY(probed->cornerFraction.has_value());
        QCOMPARE(*probed->cornerFraction, 0.1);
    }

    void windowAreaPicksTheLargerDisplay()
    {
        const std::vector<x11::DisplayInfo> displays{{1, QStringLiteral("A"), QRect(0, 0, 1000, 800), true},
                                                     {2, QStringLiteral("B"), QRect(1000, 0, 1000, 800), false}};
        auto right = ScreenRecordingSession::captureArea(QRectF(900, 100, 300, 200), displays);
        QVERIFY(right.ok());
        QCOMPARE(right->display.id, 2u);
        QCOMPARE(right->sourceRect, QRectF(0, 100, 200, 200));
        auto tie = ScreenRecordingSession::captureArea(QRectF(900, 100, 200, 200), displays);
        QCOMPARE(tie->display.id, 1u);
        QCOMPARE(tie->sourceRect, QRectF(900, 100, 100, 200));
        auto nowhere = ScreenRecordingSession::captureArea(QRectF(3000, 0, 10, 10), displays);
        QVERIFY(!nowhere.ok());
        QCOMPARE(nowhere.error().error, std::optional(RecordingError::windowClosed));
        QCOMPARE(ScreenRecordingSession::streamPixelLength(1.4, 2), 2);
        QCOMPARE(ScreenRecordingSession::streamPixelLength(2.5, 2), 4);
        QCOMPARE(ScreenRecordingSession::streamPixelLength(0.2, 1), 2);
        QCOMPARE(ScreenRecordingSession::streamPixelLength(101.9, 1), 100);
    }

    void cursorTrackFollowsPointerAndButtons()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        const QRectF source(400, 300, 800, 400);
        fakeMotion(*m_conn, QPoint(50, 50));   // outside the area
        // A window of ours under the pointer's path whose cursor changes during the take,
        // as applications change theirs.
        TestWindow surface(*m_conn, QRect(0, 0, 1400, 900), QColor(90, 90, 90), QStringLiteral("Surface"),
                           TestWindow::Visual::opaque, true);
        surface.setCursorGlyph(68);   // the arrow
        surface.map();
        settle(*m_conn);

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        QVERIFY(session->start(AreaTarget{display, source}, options).ok());

        // Each input is timed before it is sent and after the server has handled it (for a move,
        // once the server reports the pointer there).
        struct Sent
        {
            std::uint64_t before;
            std::uint64_t after;
        };
        std::vector<std::pair<Sent, QPoint>> moves;
        std::vector<std::tuple<Sent, int, bool>> clicks;
        // The resting pointer is stored one sample interval before the first move; the take's
        // first frame must come before that, or the track rightly leaves that sample out.
        QVERIFY(QTest::qWaitFor([&] {
            const auto first = session->firstFrameNanos();
            return first && monotonicNanos() > *first + 3 * CursorRecords::kSampleIntervalNanos;
        }, 15000));
        // Each input goes only once the server reports the one before done and the recorder
        // has read the pointer since: a loaded machine can hold up the server or the sampler for
        // longer than any pause, and two moves taken between two readings would leave the first
        // unsampled. The pointer rests at each place as a user's would. Of the readings since,
        // the second was asked for after the server's report, and the button events the server
        // sent before it were read with the reply to it, before the third.
        const auto serverReports = [&](const std::function<bool(const x11::PointerState &)> &done) {
            return QTest::qWaitFor([&] {
                const auto pointer = x11::queryPointer(*m_conn);
                return pointer && done(*pointer);
            }, 60000);
        };
        const auto readAndRest = [&](std::chrono::milliseconds rest) {
            const std::uint64_t readings = session->cursorReadings();
            if (!QTest::qWaitFor([&] { return session->cursorReadings() >= readings + 3; }, 60000))
                return false;
            QElapsedTimer resting;
            resting.start();
            return QTest::qWaitFor([&] { return resting.elapsed() >= rest.count(); }, 60000);
        };
        for (QPoint p : {QPoint(600, 400), QPoint(1000, 600), QPoint(800, 500)}) {
            const std::uint64_t before = monotonicNanos();
            fakeMotion(*m_conn, p);
            QVERIFY2(serverReports([p](const x11::PointerState &pointer) { return pointer.position == p; }),
                     "the server never had the pointer where it was sent");
            moves.emplace_back(Sent{before, monotonicNanos()}, p);
            QVERIFY2(readAndRest(std::chrono::milliseconds(150)), "the recorder stopped reading the pointer");
        }
        for (auto [core, button] : {std::pair{1, 1}, std::pair{3, 2}}) {
            for (bool down : {true, false}) {
                const std::uint64_t before = monotonicNanos();
                fakeButton(*m_conn, core, down);
                const uint16_t mask = uint16_t(XCB_BUTTON_MASK_1 << (core - 1));
                QVERIFY2(serverReports([mask, down](const x11::PointerState &pointer) { return bool(pointer.buttons & mask) == down; }),
                         "the server never reported the button");
                clicks.emplace_back(Sent{before, monotonicNanos()}, button, down);
                QVERIFY2(readAndRest(std::chrono::milliseconds(60)), "the recorder stopped reading the pointer");
            }
        }
        QVERIFY(x11::initFixes(*m_conn).ok());
        const auto arrow = x11::currentCursorImage(*m_conn);
        QVERIFY2(arrow, arrow ? "" : qPrintable(arrow.error()));
        const std::uint64_t changedAt = monotonicNanos();
        surface.setCursorGlyph(152);   // the I-beam
        // Stopped only once the server shows the new cursor and the recorder has looked at the
        // cursor since: readings come at least one sample interval apart, so twelve of them
        // span more than the 1/15 s between looks.
        QVERIFY2(QTest::qWaitFor([&] {
            const auto cursor = x11::currentCursorImage(*m_conn);
            return cursor && cursor->serial != arrow->serial;
        }, 60000), "the server never showed the new cursor");
        {
            const std::uint64_t readings = session->cursorReadings();
            QVERIFY2(QTest::qWaitFor([&] { return session->cursorReadings() >= readings + 12; }, 60000),
                     "the recorder stopped reading the pointer");
        }
        std::uint64_t stoppedAt = 0;
        QVERIFY(record(*session, log, 300, &stoppedAt));
        QCOMPARE(log.terminal(), 1);
        const RecordingEvent &end = *log.last();
        QCOMPARE(int(end.kind), int(RecordingEvent::Kind::finished));
        QVERIFY(end.cursorTrack.has_value());
        const CursorTrackFile &file = end.cursorTrack->file;
        const double t0 = double(*session->firstFrameNanos()) / 1e9;

        QCOMPARE(file.capW, 800.0);
        QCOMPARE(file.capH, 400.0);
        // On a failure: every sample, and when each move was sent, from the first frame on.
        QStringList trackText;
        for (int i = 0; i < file.t.size(); ++i)
            trackText << QStringLiteral("%1:%2,%3").arg(file.t[i]).arg(file.x[i]).arg(file.y[i]);
        for (const auto &[when, p] : moves)
            trackText << QStringLiteral("move to %1,%2 sent at %3").arg(p.x()).arg(p.y()).arg(double(when.before) / 1e9 - t0);
        trackText << QStringLiteral("stop at %1").arg(double(stoppedAt) / 1e9 - t0);
        const QByteArray track = trackText.join(QLatin1Char(' ')).toUtf8();
        QVERIFY2(file.t.size() >= 4, track.constData());
        QCOMPARE(file.x.first(), roundTo4Decimals((50.0 - 400) / 800));   // outside: below 0
        double restX = file.x.first();
        double restY = file.y.first();
        for (const auto &[when, p] : moves) {
            const double x = roundTo4Decimals((p.x() - source.x()) / source.width());
            const double y = roundTo4Decimals((p.y() - source.y()) / source.height());
            int found = -1;
            for (int i = 0; i < file.t.size(); ++i) {
                if (file.x[i] == x && file.y[i] == y) {
                    found = i;
                    break;
                }
            }
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("no sample at %1,%2: %3").arg(x).arg(y).arg(QString::fromUtf8(track))));
            // Sampled while the pointer was there: after the move was sent, and before the next
            // move had reached the server (or the take stopped). A sample is stamped in the
            // middle of its round trip to the server, which a loaded machine can stretch: the
            // track says by how much at most. How soon after the move the sampler ran depends
            // on the load, so only the measured times bound it.
            const double unsure = end.cursorTrack->timeUncertainty;
            const double from = double(when.before) / 1e9 - t0 - std::max(0.005, unsure + 0.0001);
            const auto next = std::find_if(moves.begin(), moves.end(), [&](const auto &m) { return m.first.before > when.before; });
            const double to = double(next != moves.end() ? next->first.after : stoppedAt) / 1e9 - t0 + std::max(0.02, unsure + 0.0001);
            QVERIFY2(file.t[found] >= from && file.t[found] <= to,
                     qPrintable(QStringLiteral("%1 not in %2...%3 (samples unsure by up to %4 s)").arg(file.t[found]).arg(from).arg(to).arg(unsure)));
            // The resting position is held until one interval before the move at the latest (a
            // once-a-second sample of it may fall closer).
            QVERIFY(found > 0);
            QCOMPARE(file.x[found - 1], restX);
            QCOMPARE(file.y[found - 1], restY);
            QVERIFY2(file.t[found] - file.t[found - 1] < 0.0083 + 0.0002, track.constData());
            restX = x;
            restY = y;
        }

        QCOMPARE(file.clicks.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const auto &[when, button, down] = clicks[size_t(i)];
            QCOMPARE(file.clicks[i].b, qint64(button));
            QCOMPARE(file.clicks[i].d, down);
            // Stamped when it reached us: after it was sent, in order, before the take stopped
            // (how soon after depends on the machine's load).
            const double from = double(when.before) / 1e9 - t0 - 0.001;
            const double to = double(stoppedAt) / 1e9 - t0;
            QVERIFY2(file.clicks[i].t >= from && file.clicks[i].t <= to,
                     qPrintable(QStringLiteral("%1 not in %2...%3").arg(file.clicks[i].t).arg(from).arg(to)));
            if (i > 0)
                QVERIFY(file.clicks[i].t >= file.clicks[i - 1].t);
        }

        // Arrow at the start, I-beam at the end: two shapes, two images.
        QCOMPARE(file.shapes.size(), 2);
        QString shapes;
        for (const auto &shape : file.shapes)
            shapes += QStringLiteral("%1@%2 ").arg(shape.id).arg(shape.t);
        // The first look comes one interval (1/15 s) in, long before the change (the inputs
        // above took the recorder's readings and their rests first).
        const double changed = double(changedAt) / 1e9 - t0;
        QVERIFY2(file.shapes.first().t < changed, qPrintable(shapes + QStringLiteral("changed at %1").arg(changed)));
        QVERIFY(file.shapes.last().t > 0.5);
        QCOMPARE(file.cursors.size(), 2);
        QCOMPARE(end.cursorTrack->images.keys(), file.cursors.keys());
        for (const QByteArray &png : end.cursorTrack->images)
            QVERIFY(!QImage::fromData(png, "PNG").isNull());
    }

    // The system cursor is left out of a tracked take, so a pointer that never moves must
    // still have a track: where it rested at the first frame, held until the stop.
    void stillPointerIsTrackedThroughTheTake()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        fakeMotion(*m_conn, QPoint(600, 400));
        settle(*m_conn);

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        QVERIFY(session->start(AreaTarget{display, QRectF(400, 300, 800, 400)}, options).ok());
        QVERIFY(QTest::qWaitFor([&] { return session->firstFrameNanos().has_value(); }, 15000));
        std::uint64_t stoppedAt = 0;
        std::uint64_t stopReturnedAt = 0;
        QVERIFY(record(*session, log, 300, &stoppedAt, &stopReturnedAt));
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));
        QVERIFY(log.last()->cursorTrack.has_value());
        const CursorTrackFile &file = log.last()->cursorTrack->file;
        QVERIFY2(file.t.size() >= 2, qPrintable(QStringLiteral("%1 samples").arg(file.t.size())));
        QCOMPARE(file.t.first(), 0.0);
        for (qsizetype i = 0; i < file.t.size(); ++i) {
            QCOMPARE(file.x[i], 0.25);
            QCOMPARE(file.y[i], 0.25);
        }
        // The last reading was taken while the stop was being made.
        const std::uint64_t first = *session->firstFrameNanos();
        const double from = roundTo4Decimals(double(stoppedAt - first) / 1e9);
        const double to = roundTo4Decimals(double(stopReturnedAt - first) / 1e9);
        QVERIFY2(file.t.last() >= from && file.t.last() <= to,
                 qPrintable(QStringLiteral("%1 not in %2...%3").arg(file.t.last()).arg(from).arg(to)));
    }

    void ownPanelIsLeftOut()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        TestWindow below(*m_conn, QRect(0, 0, 600, 400), QColor(230, 30, 30), QStringLiteral("Below"), TestWindow::Visual::opaque, true);
        TestWindow panel(*m_conn, QRect(150, 100, 200, 120), QColor(30, 230, 30), QStringLiteral("Panel"),
                         TestWindow::Visual::opaque, true);
        below.map();
        panel.map();
        settle(*m_conn);
        below.fillAll();
        panel.fillAll();

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.excludedWindowIds = {panel.id()};
        QVERIFY(session->start(AreaTarget{display, QRectF(0, 0, 640, 480)}, options).ok());
        // Clients repaint what they are asked to once the windows are redirected.
        below.fillAll();
        panel.fillAll();
        QVERIFY(record(*session, log, 500));
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));

        // The still screen gives few frames; the last one shows the end of the take.
        const int last = int(session->writerStats().written) - 1;
        const DecodedMovie movie = decodeMovie(options.outputPath, {last});
        QVERIFY2(movie.error.isEmpty(), qPrintable(movie.error));
        const QImage picture = movie.pictures.value(last);
        QVERIFY(!picture.isNull());
        for (QPoint p : {QPoint(250, 160), QPoint(160, 110), QPoint(340, 210)}) {
            const QColor c = picture.pixelColor(p);
            QVERIFY2(c.red() > 180 && c.green() < 80, qPrintable(QStringLiteral("%1 at %2,%3").arg(c.name()).arg(p.x()).arg(p.y())));
        }
        // Where nothing lies beneath the panel there is the background, not the panel.
        QVERIFY(session->captureStats().patchedPixels > 0);
    }

    void otherApplicationsWindowLeavesOursOut()
    {
        // A window of another process, and a window of ours lying over part of it.
        TestWindow theirs(*m_conn, QRect(100, 100, 400, 300), QColor(220, 200, 30), QStringLiteral("Theirs"));
        theirs.setOwnerPid(1);
        theirs.map();
        std::optional<x11::WindowInfo> info;
        QVERIFY(QTest::qWaitFor([&] {
            info = x11::describeWindow(*m_conn, theirs.id());
            // The window manager frames the window before it moves the frame into place.
            return info && info->viewable && info->frame != theirs.id() && !info->clientGeometry.topLeft().isNull();
        }, 5000));
        TestWindow ours(*m_conn, QRect(info->clientGeometry.x() + 50, info->clientGeometry.y() + 50, 120, 80),
                        QColor(30, 30, 220), QStringLiteral("Ours"), TestWindow::Visual::opaque, true);
        ours.map();
        settle(*m_conn);

        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.tracksCursor = false;
        QVERIFY(session->start(WindowTarget{*info}, options).ok());
        theirs.fillAll();   // repainted once redirected, as clients do
        ours.fillAll();
        QVERIFY(record(*session, log, 400));
        QVERIFY2(log.last()->kind == RecordingEvent::Kind::finished, qPrintable(log.last()->failure.description()));

        const int last = int(session->writerStats().written) - 1;
        const DecodedMovie movie = decodeMovie(options.outputPath, {last});
        const QImage picture = movie.pictures.value(last);
        QVERIFY(!picture.isNull());
        // Where our window lies, the take shows theirs.
        const QPoint inside = info->clientGeometry.topLeft() - session->captureRect().topLeft() + QPoint(110, 90);
        const QColor c = picture.pixelColor(inside);
        const std::optional<x11::WindowInfo> afterwards = x11::describeWindow(*m_conn, theirs.id());
        // On a failure, the point's colour through the whole take ("#ff0000 x3, ..."): whether it
        // was never theirs or turned at some moment.
        QString history;
        if (!(c.red() > 180 && c.blue() < 100)) {
            QSet<int> all;
            for (int i = 0; i <= last; ++i)
                all.insert(i);
            const DecodedMovie whole = decodeMovie(options.outputPath, all);
            QStringList runs;
            QString previous;
            int repeats = 0;
            for (int i = 0; i <= last; ++i) {
                const QString colour = whole.pictures.value(i).isNull() ? QStringLiteral("none")
                                                                        : whole.pictures.value(i).pixelColor(inside).name();
                if (colour == previous) {
                    ++repeats;
                    continue;
                }
                if (!previous.isEmpty())
                    runs << QStringLiteral("%1 x%2").arg(previous).arg(repeats);
                previous = colour;
                repeats = 1;
            }
            runs << QStringLiteral("%1 x%2").arg(previous).arg(repeats);
            history = QStringLiteral("; through the take: ") + runs.join(QStringLiteral(", "));
        }
        QVERIFY2(c.red() > 180 && c.blue() < 100,
                 qPrintable(QStringLiteral("%1 in frame %2 of %3 written, %4 captured, %5 pixels patched; theirs at %6 when the take started, at %7 after%8")
                                .arg(c.name())
                                .arg(last)
                                .arg(session->writerStats().written)
                                .arg(session->captureStats().captured)
                                .arg(session->captureStats().patchedPixels)
                                .arg(sessionTestRectText(info->clientGeometry), sessionTestRectText(afterwards ? afterwards->clientGeometry : QRect()), history)));
    }

    void stopEndsTheTakeOnce()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        EventLog log;
        auto session = newSession(log);
        int ended = 0;
        session->stop([&] { ++ended; });   // before start: nothing to stop
        QCOMPARE(ended, 1);
        QVERIFY(log.events.empty());

        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.tracksCursor = false;
        QVERIFY(session->start(AreaTarget{display, QRectF(0, 0, 320, 240)}, options).ok());
        QVERIFY(!session->start(AreaTarget{display, QRectF(0, 0, 320, 240)}, options).ok());   // one take only
        QTest::qWait(300);
        session->stop([&] { ++ended; });
        session->stop([&] { ++ended; });
        QVERIFY(QTest::qWaitFor([&] { return ended == 3; }, 15000));
        QTest::qWait(200);
        QCOMPARE(log.terminal(), 1);
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));
        QVERIFY(!log.last()->cursorTrack.has_value());   // the cursor was not tracked
        QVERIFY(session->isFinished());
        QVERIFY(!session->isCapturing());
        session->stop([&] { ++ended; });
        QCOMPARE(ended, 4);
        QTest::qWait(100);
        QCOMPARE(log.terminal(), 1);
        QVERIFY(std::count_if(log.events.begin(), log.events.end(),
                              [](const RecordingEvent &e) { return e.kind == RecordingEvent::Kind::started; }) <= 1);
    }

    // A stopped take waits for an encoder that is slower than the report interval instead
    // of giving up on it, and says how far it has got meanwhile.
    void slowEncoderKeepsTheTake()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        TestWindow window(*m_conn, QRect(0, 0, 320, 240), QColor(40, 40, 40), QStringLiteral("Slow"),
                          TestWindow::Visual::opaque, true);
        window.map();
        settle(*m_conn);
        CounterPainter painter(*m_conn, window);
        painter.start();

        EventLog log;
        auto session = newSession(log);
        std::vector<std::uint64_t> reports;
        session->onFinalising = [&](std::uint64_t framesLeft) { reports.push_back(framesLeft); };
        session->setFinalisingReportInterval(5);
        const ScreenRecordingSession::StartOptions options = slowEncoderOptions();
        QVERIFY(session->start(AreaTarget{display, QRectF(0, 0, 320, 240)}, options).ok());
        QVERIFY(QTest::qWaitFor([&] { return session->writerStats().written >= 20; }, 30000));
        session->stop();
        painter.stop();
        QVERIFY(QTest::qWaitFor([&] { return log.terminal() > 0; }, 120000));
        QCOMPARE(log.terminal(), 1);
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));

        // The encoder's look-ahead alone held more frames than one interval could write.
        QVERIFY2(reports.size() >= 2, qPrintable(QString::number(reports.size())));
        QVERIFY(reports.front() > 0);
        QVERIFY(std::is_sorted(reports.rbegin(), reports.rend()));
        const auto writer = session->writerStats();
        QCOMPARE(writer.muxed, writer.written);
        const DecodedMovie movie = decodeMovie(options.outputPath, {});
        QVERIFY2(movie.error.isEmpty(), qPrintable(movie.error));
        QCOMPARE(std::uint64_t(movie.times.size()), writer.written);
    }

    // A take still being written can be given up: it ends at once as failed, its unfinished
    // movie is gone, and the session can go while the writer is still on its way out.
    void abandonedTakeLeavesNoFile()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        TestWindow window(*m_conn, QRect(0, 0, 320, 240), QColor(40, 40, 40), QStringLiteral("Abandoned"),
                          TestWindow::Visual::opaque, true);
        window.map();
        settle(*m_conn);
        CounterPainter painter(*m_conn, window);
        painter.start();

        EventLog log;
        auto session = newSession(log);
        int reports = 0;
        session->onFinalising = [&](std::uint64_t) { ++reports; };
        session->setFinalisingReportInterval(5);
        const ScreenRecordingSession::StartOptions options = slowEncoderOptions();
        session->abandon(); // before the take runs: nothing to give up
        QVERIFY(session->start(AreaTarget{display, QRectF(0, 0, 320, 240)}, options).ok());
        QVERIFY(QTest::qWaitFor([&] { return session->writerStats().written >= 20; }, 30000));
        session->abandon(); // while it records: not finishing, nothing happens
        QCOMPARE(log.terminal(), 0);
        QVERIFY(session->isCapturing());
        session->stop();
        painter.stop();
        QVERIFY(QTest::qWaitFor([&] { return reports > 0 || log.terminal() > 0; }, 30000));
        if (log.terminal() > 0)
            QSKIP("the encoder finished before the first report; nothing was left to give up");

        session->abandon();
        QCOMPARE(log.terminal(), 1);
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::failed));
        QCOMPARE(log.last()->failure.description(), QStringLiteral("The recording was discarded."));
        QVERIFY(session->isFinished());
        QVERIFY(!QFileInfo::exists(options.outputPath));
        session->abandon();
        session->stop();
        QCOMPARE(log.terminal(), 1);
        // The writer's last word, if it still comes, finds no session.
        session.reset();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.terminal(), 1);
        QVERIFY(!QFileInfo::exists(options.outputPath));
    }

    // Last: it changes the screen. A capture area that leaves the screen (its display is
    // unplugged) ends the take with the frames recorded so far.
    void areaLeavingTheScreenEndsTheTake()
    {
        const x11::DisplayInfo display = mainDisplay(*m_conn);
        EventLog log;
        auto session = newSession(log);
        ScreenRecordingSession::StartOptions options;
        options.outputPath = newFile();
        options.tracksCursor = false;
        QVERIFY(session->start(AreaTarget{display, QRectF(1000, 700, 320, 240)}, options).ok());
        QVERIFY(QTest::qWaitFor([&] { return session->writerStats().written >= 1 && session->captureStats().captured >= 10; }, 30000));
        {
            ShrunkScreen shrunk(*m_conn, QSize(800, 600));
            QVERIFY(shrunk.isShrunk());
            QVERIFY(QTest::qWaitFor([&] { return log.terminal() > 0; }, 30000));
        }
        QCOMPARE(log.terminal(), 1);
        QCOMPARE(int(log.last()->kind), int(RecordingEvent::Kind::finished));
        QVERIFY(session->captureStats().failed > 0);
        QVERIFY(!session->isCapturing());
        const DecodedMovie movie = decodeMovie(options.outputPath, {});
        QVERIFY2(movie.error.isEmpty(), qPrintable(movie.error));
        QVERIFY(!movie.times.isEmpty());
        QCOMPARE(std::uint64_t(movie.times.size()), session->writerStats().written);
        int ended = 0;
        session->stop([&] { ++ended; }); // nothing left to stop
        QCOMPARE(ended, 1);
        QCOMPARE(log.terminal(), 1);
    }
};

KINORA_TEST_GUILESS_MAIN(TestCaptureSession)
#include "tst_capture_session.moc"
