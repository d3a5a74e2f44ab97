// The area selection's gestures, the window under the pointer, the mirroring window and the
// phone checklist.
#include "capture/AreaSelection.h"
#include "capture/PickerRules.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::capture;
using Handle = AreaSelection::Handle;

namespace {

x11::WindowInfo windowInfo(xcb_window_t id, QRect frame, bool viewable = true)
{
    x11::WindowInfo w;
    w.id = id;
    w.frame = id + 0x1000;
    w.frameGeometry = frame;
    w.clientGeometry = frame;
    w.viewable = viewable;
    return w;
}

// A selection dragged from `from` to `to` on a 1920 × 1080 overlay.
AreaSelection dragged(QPointF from, QPointF to)
{
    AreaSelection s(QSizeF(1920, 1080));
    s.press(from);
    s.drag(to);
    s.release();
    return s;
}

} // namespace

class TestPickerRules : public QObject
{
    Q_OBJECT
private slots:
    void drawingARectangle()
    {
        AreaSelection s(QSizeF(1920, 1080));
        QVERIFY(s.press(QPointF(500, 400)));
        QVERIFY(s.isCreating());
        s.drag(QPointF(300, 100)); // up and to the left of the anchor
        QCOMPARE(*s.selection(), QRectF(300, 100, 200, 300));
        s.drag(QPointF(-50, 2000)); // clamped to the overlay
        QCOMPARE(*s.selection(), QRectF(0, 400, 500, 680));
        s.release();
        QVERIFY(!s.isDragging());
        QCOMPARE(s.confirmable(), std::optional<QRectF>(QRectF(0, 400, 500, 680)));
    }

    void tooSmallSelectionsGo_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("kept");
        QTest::newRow("click without drag") << QPointF(100, 100) << false;
        QTest::newRow("9 wide") << QPointF(109, 300) << false;
        QTest::newRow("9 high") << QPointF(300, 109) << false;
        QTest::newRow("10 × 10") << QPointF(110, 110) << true;
    }
    void tooSmallSelectionsGo()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, kept);
        AreaSelection s = dragged(QPointF(100, 100), to);
        QCOMPARE(s.selection().has_value(), kept);
        QCOMPARE(s.confirmable().has_value(), kept);
    }

    void handlesResizeAndTurnOver()
    {
        AreaSelection s = dragged(QPointF(100, 100), QPointF(500, 400));
        // The top handle dragged below the bottom edge: the rectangle now hangs down from it.
        QVERIFY(!s.press(QPointF(300, 104)));
        s.drag(QPointF(300, 600));
        QCOMPARE(*s.selection(), QRectF(100, 400, 400, 200));
        s.release();
        // A corner handle moves two edges.
        QCOMPARE(AreaSelection::resized(Handle::bottomRight, QRectF(100, 100, 400, 300), QPointF(700, 500)),
                 QRectF(100, 100, 600, 400));
        QCOMPARE(AreaSelection::resized(Handle::left, QRectF(100, 100, 400, 300), QPointF(600, 0)),
                 QRectF(500, 100, 100, 300));
        // Handles win over the inside, in their order; farther than 8 points is the inside.
        QCOMPARE(AreaSelection::handleAt(QPointF(108, 108), QRectF(100, 100, 400, 300)), Handle::topLeft);
        QCOMPARE(AreaSelection::handleAt(QPointF(109, 100), QRectF(100, 100, 400, 300)), std::nullopt);
        QCOMPARE(AreaSelection::handleAt(QPointF(300, 250), QRectF(100, 100, 400, 300)), std::nullopt);
        QCOMPARE(AreaSelection::handleAt(QPointF(500, 250), QRectF(100, 100, 400, 300)), Handle::right);
    }

    void movingStopsAtTheEdges()
    {
        AreaSelection s = dragged(QPointF(100, 100), QPointF(500, 400));
        QVERIFY(!s.press(QPointF(300, 250)));
        s.drag(QPointF(-500, 250));
        QCOMPARE(*s.selection(), QRectF(0, 100, 400, 300));
        s.drag(QPointF(5000, 5000));
        QCOMPARE(*s.selection(), QRectF(1520, 780, 400, 300));
        s.release();
        // Outside the selection a new one starts.
        QVERIFY(s.press(QPointF(10, 10)));
        QVERIFY(!s.selection());
    }

    void accessories()
    {
        QCOMPARE(AreaSelection::sizeLabel(QRectF(0, 0, 960, 540), 2), QStringLiteral("1920 \u00D7 1080 px"));
        QCOMPARE(AreaSelection::sizeLabel(QRectF(0, 0, 100.9, 50.5), 1), QStringLiteral("100 \u00D7 50 px"));
        const QSizeF bounds(1920, 1080);
        const QSizeF label(90, 20);
        const QSizeF button(100, 34);
        // Above and below the rectangle when there is room.
        QCOMPARE(AreaSelection::labelPosition(QRectF(100, 300, 400, 300), label, bounds), QPointF(100, 272));
        QCOMPARE(AreaSelection::recordButtonPosition(QRectF(100, 300, 400, 300), button, bounds), QPointF(100, 610));
        // Touching the top: the label goes inside; touching the bottom: the button goes inside.
        QCOMPARE(AreaSelection::labelPosition(QRectF(100, 0, 400, 300), label, bounds), QPointF(100, 8));
        QCOMPARE(AreaSelection::recordButtonPosition(QRectF(100, 780, 400, 300), button, bounds), QPointF(100, 1036));
        // Kept inside the overlay sideways.
        QCOMPARE(AreaSelection::labelPosition(QRectF(1900, 300, 20, 20), label, bounds).x(), 1830.0);
    }

    void windowUnderThePointer()
    {
        const std::vector<x11::WindowInfo> windows{
            windowInfo(1, QRect(0, 0, 800, 600)),          // back
            windowInfo(2, QRect(400, 300, 800, 600)),      // front, overlaps 1
            windowInfo(3, QRect(1000, 50, 39, 300)),       // too narrow
            windowInfo(4, QRect(1500, 0, 300, 300), false) // not viewable
        };
        QCOMPARE(windowUnderPoint(windows, QPoint(500, 400), {})->id, xcb_window_t(2));
        QCOMPARE(windowUnderPoint(windows, QPoint(100, 100), {})->id, xcb_window_t(1));
        QCOMPARE(windowUnderPoint(windows, QPoint(1010, 100), {}), std::nullopt);
        QCOMPARE(windowUnderPoint(windows, QPoint(1600, 100), {}), std::nullopt);
        QCOMPARE(windowUnderPoint(windows, QPoint(1900, 1000), {}), std::nullopt);
        // Our own panels never count, by client or frame id.
        QCOMPARE(windowUnderPoint(windows, QPoint(500, 400), {2})->id, xcb_window_t(1));
        QCOMPARE(windowUnderPoint(windows, QPoint(500, 400), {0x1002})->id, xcb_window_t(1));
    }

    void mirroringWindow()
    {
        auto mirror = [](xcb_window_t id, QRect frame, qint64 pid) {
            x11::WindowInfo w = windowInfo(id, frame);
            w.pid = pid;
            return w;
        };
        const QList<qint64> running{4242};
        // The larger of two qualifying windows; on equal areas the first.
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 300, 600), 4242), mirror(2, QRect(0, 0, 400, 800), 4242)},
                                     running)->id,
                 xcb_window_t(2));
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 400, 800), 4242), mirror(2, QRect(9, 9, 400, 800), 4242)},
                                     running)->id,
                 xcb_window_t(1));
        // Landscape, too narrow, too low: none; 200 × 400 upright qualifies.
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 800, 400), 4242)}, running), std::nullopt);
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 150, 500), 4242)}, running), std::nullopt);
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 300, 399), 4242)}, running), std::nullopt);
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 200, 400), 4242)}, running)->id, xcb_window_t(1));
        // Another program's window; no running mirroring server.
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 400, 800), 77)}, running), std::nullopt);
        QCOMPARE(findMirroringWindow({mirror(1, QRect(0, 0, 400, 800), 4242)}, {}), std::nullopt);
        // A window without a process id is known by its class or title.
        x11::WindowInfo byClass = windowInfo(5, QRect(0, 0, 400, 800));
        byClass.windowClass = QStringLiteral("UxPlay");
        QCOMPARE(findMirroringWindow({byClass}, running)->id, xcb_window_t(5));
        x11::WindowInfo byTitle = windowInfo(6, QRect(0, 0, 400, 800));
        byTitle.title = QStringLiteral("UxPlay@desk");
        QCOMPARE(findMirroringWindow({byTitle}, running)->id, xcb_window_t(6));

        QVERIFY(mirroringWindowIsSmall(QRect(0, 0, 700, 1499)));
        QVERIFY(!mirroringWindowIsSmall(QRect(0, 0, 750, 1500)));
    }

    void checklist()
    {
        MirroringChecklist model;
        QSignalSpy changed(&model, &MirroringChecklist::changed);
        QCOMPARE(model.statusText(), QString());
        model.setIsAppRunning(true);
        model.setIsAppRunning(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.statusText(), QStringLiteral("Waiting for the iPhone window\u2026"));
        model.setHasWindow(true);
        QCOMPARE(model.statusText(), QString());
        model.setShowsQualityHint(true);
        QCOMPARE(model.statusText(), QStringLiteral("Enlarge the UxPlay window for a sharper recording."));
        model.setLaunchFailed(true);
        QCOMPARE(model.statusText(), QStringLiteral("UxPlay couldn't be opened. Open it manually to continue."));
        QCOMPARE(changed.size(), 4);
    }
};

KINORA_TEST_GUILESS_MAIN(TestPickerRules)
#include "tst_picker_rules.moc"
