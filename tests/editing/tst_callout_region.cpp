// The callout region picker: the mappings between the still and the media, the region a
// drawn rectangle stands for, the sheet's drawing rules, opening the picker over a still of
// the page, committing with undo, and the sheet itself driven offscreen.
#include "StripSnapshots.h"
#include "controller/EditFixture.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionDrawing.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CalloutRegionSheet.h"
#include "editing/ElementAnimation.h"
#include "model/FrameCatalog.h"
#include "preview/PageText.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;
using Region = CalloutRegionPickerContext::Region;

namespace {

// Media filling the whole still: still fractions and media fractions are the same.
CalloutRegionPickerContext wholeStill(QSize image = QSize(1600, 800))
{
    CalloutRegionPickerContext c;
    c.segmentID = QUuid::createUuid();
    c.sceneID = QUuid::createUuid();
    c.image = QImage(image, QImage::Format_ARGB32_Premultiplied);
    c.image.fill(Qt::darkCyan);
    // The still shows 2 x 1 units and the media reaches 1 and 0.5 from its centre to each side, so
    // it covers the still exactly.
    c.visibleWidth = 2;
    c.visibleHeight = 1;
    c.halfW = 1;
    c.halfH = 0.5;
    // The same region a new callout gets, so tests can pair this context with an unedited segment.
    c.initialRegion = {0.3, 0.35, 0.7, 0.6};
    return c;
}

// A small device right of the centre: the media spans x 0.625...0.875 and y 0.25...0.75.
CalloutRegionPickerContext smallMedia()
{
    CalloutRegionPickerContext c = wholeStill();
    // The centre lands at 0.5 + 0.5 / 2 = 0.75 of the still's width. A half width of 0.25 is 0.125
    // of the still, which gives 0.625 and 0.875.
    c.planeX = 0.5;
    c.halfW = 0.25;
    c.halfH = 0.25;
    return c;
}

// An absolute tolerance, for fractions of the still or the media that have been through several
// divisions.
bool regionNear(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

// The four edges are compared, not position and size, so a rectangle of the right size in the
// wrong place fails as well.
bool regionNear(const QRectF &a, const QRectF &b)
{
    return regionNear(a.left(), b.left()) && regionNear(a.top(), b.top()) && regionNear(a.right(), b.right()) && regionNear(a.bottom(), b.bottom());
}

QString rectText(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

SceneElement mediaElement()
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://m.png");
    content.width = 1600;
    content.height = 900;
    e.content = content;
    FramingState framing;
    // The plane height of 0.2 is what the opening test later finds as a half height of 0.1, with
    // the width following from the 1600 x 900 content.
    framing.planeHeight = 0.2;
    e.framing = framing;
    return e;
}

} // namespace

// Lets a test column hold a handle. As with every such declaration, it has to stand outside the
// namespaces and come before the class that uses it.
Q_DECLARE_METATYPE(kinora::editing::RegionHandle)

class CalloutRegionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }
    QString stillAnswer; // what the fake page answers to a capture; empty: no frame

private slots:
    // ---- Mappings ----

    void mappings()
    {
        const CalloutRegionPickerContext c = smallMedia();
        QCOMPARE(c.mediaRect(), QRectF(0.625, 0.25, 0.25, 0.5));
        QCOMPARE(c.stillPoint(QPointF(0, 0)), QPointF(0.625, 0.25));
        // Each axis is mapped on its own: (0.75 - 0.625) / 0.25 = 0.5 across and (0.5 - 0.25) /
        // 0.5 = 0.5 down.
        QCOMPARE(c.regionPoint(QPointF(0.75, 0.5)), QPointF(0.5, 0.5));
        QCOMPARE(c.regionPoint(QPointF(0.6875, 0.375)), QPointF(0.25, 0.25));
        // Clamped to the media.
        QCOMPARE(c.regionPoint(QPointF(0.1, 0.9)), QPointF(0.0, 1.0));
        // Each axis is clamped by itself, so a point beyond the right and top edges becomes the
        // top right corner.
        QCOMPARE(c.regionPoint(QPointF(0.95, 0.1)), QPointF(1.0, 0.0));
        // Media without extent: the middle, and the whole still.
        CalloutRegionPickerContext none = c;
        // With no width the mapping would divide by zero. One empty axis is enough to give up on
        // both, as the next two checks show.
        none.halfW = 0;
        QCOMPARE(none.regionPoint(QPointF(0.1, 0.1)), QPointF(0.5, 0.5));
        QCOMPARE(none.mediaRect(), QRectF(0, 0, 1, 1));
        // A look-at point off the plane's centre shifts the media in the still.
        CalloutRegionPickerContext shifted = c;
        // Looking 0.5 to the right puts the media's centre back at the middle of the still.
        // Looking 0.25 up pushes it down to 0.75, because the plane's y points up and the still's
        // y points down.
        shifted.lookAtX = 0.5;
        shifted.lookAtY = 0.25;
        QCOMPARE(shifted.stillPoint(QPointF(0.5, 0.5)), QPointF(0.5, 0.75));
        // The way back has to take the same shift into account, or a drawn window would be stored
        // away from where it was seen.
        QCOMPARE(shifted.regionPoint(QPointF(0.5, 0.75)), QPointF(0.5, 0.5));
    }

    // The region is laid out on the picture the media shows: flat media whole, a device's
    // screen (centred on the device, the catalogue's screen size), not the device's body.
    void theRegionLiesOnWhatTheMediaShows_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<double>("halfW");
        QTest::addColumn<double>("halfH");
        QTest::newRow("flat") << false << 0.1 * 1600 / 900 << 0.1;
        // The 1.5 is the wrapper scale set in the test. The half height comes to 1.5 x 0.155 x 0.5
        // = 0.11625, and the width follows from the screen's 1320 x 2868 pixels.
        QTest::newRow("phone") << true << 1.5 * 0.155 * 0.5 * 1320 / 2868 << 1.5 * 0.155 * 0.5;
    }
    void theRegionLiesOnWhatTheMediaShows()
    {
        QFETCH(bool, phone);
        QFETCH(double, halfW);
        QFETCH(double, halfH);
        SceneElement media = mediaElement();
        media.x = 0.2;
        media.y = -0.1;
        if (phone) {
            media.frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max"));
            // The phone is sized by its wrapper scale, so the plane height meant for flat media is
            // removed.
            media.framing->planeHeight.reset();
            media.framing->wrapperScale = 1.5;
        }
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 4);
        scene->setElements({media});
        const CalloutSegment segment = newCallout(CalloutRange{1, 2});
        const CalloutRegionPickerContext c = calloutRegionContext(OutputSize{1920, 1080}, *scene, segment);
        // The element is moved off the origin so that the check can tell its position being passed
        // on from a default of zero.
        QCOMPARE(c.planeX, 0.2);
        QCOMPARE(c.planeY, -0.1);
        QVERIFY2(regionNear(c.halfW, halfW) && regionNear(c.halfH, halfH),
                 qPrintable(QStringLiteral("%1 x %2").arg(c.halfW).arg(c.halfH)));
        // The default region is drawn as a portrait window over the middle of a phone's screen.
        const QRectF drawn = c.stillRect(QPointF(segment.u0, segment.v0), QPointF(segment.u1, segment.v1));
        const QRectF media01 = c.mediaRect();
        QVERIFY(media01.contains(drawn));
        // The default region runs from 0.3 to 0.7 across, so its middle is the middle of the
        // screen, whatever the screen's proportions are.
        QVERIFY(regionNear(drawn.center().x(), media01.left() + 0.5 * media01.width()));
    }

    void regionsOfRectangles_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<Region>("expected");
        QTest::newRow("inside") << false << QRectF(0.1, 0.2, 0.3, 0.4) << Region{0.1, 0.2, 0.4, 0.6};
        // A negative width and height describe a drag towards the top left. The corners are put in
        // order before the region is made, so the result equals the row above.
        QTest::newRow("drawn backwards") << false << QRectF(0.4, 0.6, -0.3, -0.4) << Region{0.1, 0.2, 0.4, 0.6};
        // Both sides lie beyond the media and are clamped to 1, leaving no width. The minimum of
        // 0.05 is then taken to the left, which gives 0.95 to 1. Vertically (0.4 - 0.25) / 0.5 =
        // 0.3 and (0.5 - 0.25) / 0.5 = 0.5.
        QTest::newRow("wholly right of the media") << true << QRectF(0.9, 0.4, 0.05, 0.1) << Region{0.95, 0.3, 1.0, 0.5};
        // Width and height are both below 0.05 and are raised to it, keeping the top left corner.
        QTest::newRow("too small, widened") << false << QRectF(0.5, 0.5, 0.01, 0.02) << Region{0.5, 0.5, 0.55, 0.55};
        // There is no room to grow to the right or down, so the region is moved back to end at 1.
        QTest::newRow("too small at the far edges") << false << QRectF(0.99, 0.99, 0.01, 0.01) << Region{0.95, 0.95, 1.0, 1.0};
    }
    void regionsOfRectangles()
    {
        QFETCH(bool, small);
        QFETCH(QRectF, rect);
        QFETCH(Region, expected);
        const Region got = calloutRegionForRect(small ? smallMedia() : wholeStill(), rect);
        QVERIFY2(regionNear(got.u0, expected.u0) && regionNear(got.v0, expected.v0) && regionNear(got.u1, expected.u1)
                     && regionNear(got.v1, expected.v1),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.u0).arg(got.v0).arg(got.u1).arg(got.v1)));
    }

    // ---- The sheet's rules ----

    void canvasSizes_data()
    {
        // The canvas keeps the image's proportions inside 640 x 400 points. Wide images are
        // limited by the width, square and tall ones by the height: 1080 x 1920 becomes 400 x 1080
        // / 1920 = 225 wide.
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSizeF>("canvas");
        QTest::newRow("wide") << QSize(3200, 1000) << QSizeF(640, 200);
        QTest::newRow("square") << QSize(1000, 1000) << QSizeF(400, 400);
        QTest::newRow("output size") << QSize(1920, 1080) << QSizeF(640, 360);
        QTest::newRow("tall") << QSize(1080, 1920) << QSizeF(225, 400);
    }
    void canvasSizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSizeF, canvas);
        const CalloutRegionDrawing d(wholeStill(image));
        QVERIFY2(regionNear(d.canvasSize().width(), canvas.width()) && regionNear(d.canvasSize().height(), canvas.height()),
                 qPrintable(QStringLiteral("%1x%2").arg(d.canvasSize().width()).arg(d.canvasSize().height())));
    }

    void initialWindowIsNotClamped()
    {
        CalloutRegionPickerContext c = smallMedia();
        // This region starts left of the media and has its top below its bottom. It maps to x from
        // 0.625 - 0.5 x 0.25 = 0.5 to 0.75, and to y from 0.375 to 0.5 once the edges are in
        // order.
        c.initialRegion = {-0.5, 0.5, 0.5, 0.25};
        const CalloutRegionDrawing d(c);
        QVERIFY2(regionNear(d.rect(), QRectF(0.5, 0.375, 0.25, 0.125)), qPrintable(rectText(d.rect())));
        // The bounds are the media's rectangle, so the window above really does begin outside
        // them.
        QVERIFY(regionNear(d.bounds(), QRectF(0.625, 0.25, 0.25, 0.5)));
        // The smallest window is 0.05 of the media, measured in the still: 0.05 x 0.25 = 0.0125
        // and 0.05 x 0.5 = 0.025.
        QVERIFY(regionNear(d.minimumSize().width(), 0.0125) && regionNear(d.minimumSize().height(), 0.025));
        // Media taking a sliver of the still still allows windows of 1 %.
        CalloutRegionPickerContext tiny = c;
        // The media now covers 0.02 of the still each way, and 0.05 of that would be 0.001, so the
        // floor of 0.01 applies.
        tiny.halfW = 0.02;
        tiny.halfH = 0.01;
        const CalloutRegionDrawing t(tiny);
        QCOMPARE(t.minimumSize(), QSizeF(0.01, 0.01));
    }

    void movingTheWindow_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<bool>("moves");
        // Canvas 640 x 320; the initial window spans 0.3...0.7 by 0.35...0.6 of a whole-still media.
        QTest::newRow("inside") << false << QPointF(320, 150) << QPointF(64, 32) << QRectF(0.4, 0.45, 0.4, 0.25) << true;
        // Whether a drag moves the window is decided by where it started. One begun beside the
        // window changes nothing and is not even reported as a drag.
        QTest::newRow("started outside") << false << QPointF(20, 20) << QPointF(64, 32) << QRectF(0.3, 0.35, 0.4, 0.25) << false;
        // The window keeps its size and stops at the right edge, 1 - 0.4 = 0.6, and at the top.
        QTest::newRow("against the edge") << false << QPointF(320, 150) << QPointF(5000, -5000) << QRectF(0.6, 0.0, 0.4, 0.25) << true;
        // The limits are the media's edges, not the still's. The window is 0.125 high and the
        // media ends at 0.75, so the lowest top is 0.625.
        QTest::newRow("inside a small media") << true << QPointF(480, 160) << QPointF(-5000, 5000)
                                              << QRectF(0.625, 0.625, 0.1, 0.125) << true;
    }
    void movingTheWindow()
    {
        QFETCH(bool, small);
        QFETCH(QPointF, start);
        QFETCH(QPointF, by);
        QFETCH(QRectF, expected);
        QFETCH(bool, moves);
        CalloutRegionDrawing d(small ? smallMedia() : wholeStill());
        // In steps, as a drag reports them.
        d.moveWindow(start, by / 2);
        // The offset counts from the start of the drag, not from the previous call. Added up, the
        // two calls would move the window one and a half times as far.
        d.moveWindow(start, by);
        QVERIFY2(regionNear(d.rect(), expected), qPrintable(rectText(d.rect())));
        // A body drag sets both flags, while a start outside sets neither.
        QCOMPARE(d.bodyDragActive(), moves);
        QCOMPARE(d.dragging(), moves);
        d.endDrag();
        // The end of the drag has to clear both flags, since the next gesture decides afresh what
        // it has hold of.
        QVERIFY(!d.bodyDragActive() && !d.dragging());
    }

    void resizing_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<RegionHandle>("handle");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QRectF>("expected");
        // A side handle follows its own axis: 64 of 640 points add 0.1 to the width, and the 500
        // points downwards are ignored.
        QTest::newRow("right") << false << RegionHandle::right << QPointF(64, 500) << QRectF(0.3, 0.35, 0.5, 0.25);
        QTest::newRow("bottom") << false << RegionHandle::bottom << QPointF(500, 32) << QRectF(0.3, 0.35, 0.4, 0.35);
        // A corner moves two edges at once, while the bottom right corner stays at 0.7 and 0.6.
        QTest::newRow("top left") << false << RegionHandle::topLeft << QPointF(-64, -32) << QRectF(0.2, 0.25, 0.5, 0.35);
        // The dragged edge does not pass the opposite one. It stops at the smallest width, 0.7 -
        // 0.05 = 0.65, and the right edge does not move.
        QTest::newRow("left past the right edge") << false << RegionHandle::left << QPointF(1000, 0)
                                                  << QRectF(0.65, 0.35, 0.05, 0.25);
        QTest::newRow("top past the bottom edge") << false << RegionHandle::top << QPointF(0, 1000)
                                                  << QRectF(0.3, 0.55, 0.4, 0.05);
        // Growing ends at the media's edge, so the size becomes what is left from the fixed
        // corner: 1 - 0.3 and 1 - 0.35.
        QTest::newRow("bottom right far out") << false << RegionHandle::bottomRight << QPointF(5000, 5000)
                                              << QRectF(0.3, 0.35, 0.7, 0.65);
        // The window starts at 0.7 in the still and the media ends at 0.875, which leaves a width
        // of 0.175.
        QTest::newRow("small media: right stops at its edge") << true << RegionHandle::right << QPointF(5000, 0)
                                                             << QRectF(0.7, 0.425, 0.175, 0.125);
        QTest::newRow("small media: left stops at its edge") << true << RegionHandle::left << QPointF(-5000, 0)
                                                            << QRectF(0.625, 0.425, 0.175, 0.125);
    }
    void resizing()
    {
        QFETCH(bool, small);
        QFETCH(RegionHandle, handle);
        QFETCH(QPointF, by);
        QFETCH(QRectF, expected);
        CalloutRegionDrawing d(small ? smallMedia() : wholeStill());
        // As with moving, each call gives the whole offset since the drag began, so this first
        // step must leave no trace in the final rectangle.
        d.resize(handle, by / 3);
        d.resize(handle, by);
        QVERIFY2(regionNear(d.rect(), expected), qPrintable(rectText(d.rect())));
        d.endDrag();
        QVERIFY(!d.dragging());
    }

    void handlesAndReset()
    {
        CalloutRegionDrawing d(wholeStill());
        // The window is 192...448 by 112...192 points.
        QCOMPARE(d.handleCentre(RegionHandle::topLeft), QPointF(192, 112));
        // Side handles sit in the middle of their edge: (192 + 448) / 2 = 320.
        QCOMPARE(d.handleCentre(RegionHandle::bottom), QPointF(320, 192));
        QCOMPARE(d.handleCentre(RegionHandle::right), QPointF(448, 152));
        // A press 6 points off the corner on both axes still takes the handle, so the handles are
        // larger than a single point.
        QCOMPARE(d.handleAt(QPointF(198, 118)), std::optional(RegionHandle::topLeft));
        // The inside of the window belongs to no handle, which leaves it free for moving the whole
        // window.
        QCOMPARE(d.handleAt(QPointF(320, 150)), std::nullopt);
        d.resize(RegionHandle::right, QPointF(100, 0));
        d.endDrag();
        // The reset replaces the rectangle whatever was dragged before. On media filling the
        // still, the default region and the window are the same numbers.
        d.resetToCenter();
        QVERIFY(regionNear(d.rect(), QRectF(0.3, 0.35, 0.4, 0.25)));
    }

    // ---- Opening and committing ----

    void init()
    {
        // This runs before every test and every data row, also the ones above that use no project.
        // The page is loaded and its fake replaced here, and the record of scripts is cleared
        // last, so tests see only their own.
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 10});
        for (const ScenePtr &s : project().scenes())
            s->setElements({mediaElement()});
        f->loadPage();
        stillAnswer.clear();
        // Captures answer a 4 x 2 frame when the test gives one.
        auto original = f->rig->port->page;
        f->rig->port->page = [this, original](const QString &wrapped) -> QVariant {
            // Calls that are answered later carry an id inside their wrapper, and the answer has
            // to name the same id to reach its caller.
            static const QRegularExpression asyncId(QStringLiteral("var id=\"(call-\\d+)\""));
            const auto match = asyncId.match(wrapped);
            // Anything that is not a capture goes to the original fake. So does a capture while no
            // answer has been set, which is how a test gets a failing one.
            if (!match.hasMatch() || !wrapped.contains(QLatin1String("__captureFrameBase64")) || stillAnswer.isEmpty())
                return original(wrapped);
            // The original fake is bypassed here, so the script is recorded by hand. Without this
            // the capture would not appear in the order checked by the opening test.
            f->rig->scripts << ControllerRig::unwrapped(wrapped);
            const QString id = match.captured(1);
            // A copy, because the test may change the member before the queued answer runs.
            const QString data = stillAnswer;
            // The answer is queued so that it arrives only after the call has returned, as it
            // would from a real page. This gives the tests a stretch of time in which the sheet is
            // open without its still.
            QMetaObject::invokeMethod(
                this,
                [this, id, data] {
                    f->rig->port->listener->pageCallAnswered(
                        id, QJsonObject{{"ok", true},
                                        {"value", QJsonObject{{"data", data}, {"srcWidth", 4}, {"srcHeight", 2}}}});
                },
                Qt::QueuedConnection);
            return true;
        };
        f->rig->scripts.clear();
    }
    void cleanup() { f.reset(); }

    void openingPosesCapturesAndPublishes()
    {
        // Four columns, two rows and four bytes per pixel, matching the width and height that the
        // fake page reports with the data.
        stillAnswer = QString::fromLatin1(QByteArray(4 * 2 * 4, char(200)).toBase64());
        const CalloutSegment segment = newCallout(CalloutRange{2, 3});
        scene(1)->setCalloutSegments({segment});
        scene(1)->setCompositionID(QStringLiteral("scene-'1"));
        project().setSelectedSceneID(scene(1)->id());
        // Half a second into scene B and outside the callout, so the opening has to move the
        // playhead.
        project().setGlobalTime(4.5);
        project().setPlaybackState(Project::PlaybackState::playing);
        QSignalSpy published(&controller(), &ProjectController::calloutRegionPickerChanged);
        bool done = false;
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        // Stopped at once, the playhead on the callout's middle, and the sheet shows before
        // the still has come.
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        // Scene B starts at 4 s and the callout's middle is 2.5 s into it.
        QCOMPARE(project().globalTime(), 6.5);
        QCOMPARE(published.count(), 1);
        QVERIFY(controller().calloutRegionPicker());
        QVERIFY(controller().calloutRegionPicker()->image.isNull());
        // As long as there is no image, the size of the still is taken from the project's output,
        // so the sheet can be laid out before the picture arrives.
        QCOMPARE(controller().calloutRegionPicker()->stillSize(), QSizeF(project().width(), project().height()));
        QTRY_VERIFY(done);
        QCOMPARE(published.count(), 2); // opened, then the still
        const auto context = controller().calloutRegionPicker();
        QVERIFY(context);
        QCOMPARE(context->segmentID, segment.id);
        QCOMPARE(context->sceneID, scene(1)->id());
        QCOMPARE(context->image.size(), QSize(4, 2));
        QCOMPARE(context->initialRegion, (Region{0.3, 0.35, 0.7, 0.6}));
        QVERIFY(context->halfW > 0 && context->halfH > 0);
        // Half of the element's plane height of 0.2; the width on the next line follows from the
        // 1600 x 900 content.
        QCOMPARE(context->halfH, 0.1);
        QCOMPARE(context->halfW, 0.1 * 1600 / 900);
        QVERIFY(context->visibleWidth > 0 && context->visibleHeight > 0);

        // The page: to the callout's start, posed, captured, back to the playhead.
        QStringList order;
        // The scripts are reduced to the steps that matter here and the rest are dropped. A seek
        // to 6.0 is the callout's start and one to 6.5 its middle, where the playhead stands; an
        // unexpected seek is kept in full so that the comparison shows it.
        for (const QString &s : f->rig->scripts) {
            if (s.contains(QLatin1String("__seekProject")))
                order << (s.contains(QLatin1String("6.0")) ? QStringLiteral("seek start") : s.contains(QLatin1String("6.5")) ? QStringLiteral("seek playhead") : s);
            else if (s.contains(QLatin1String("pw-camera")))
                order << QStringLiteral("pose");
            else if (s.contains(QLatin1String("__captureFrameBase64")))
                order << QStringLiteral("capture");
        }
        // The comparison begins at the seek to the start, because moving the playhead may already
        // have sent a seek of its own. From there on the order is strict: the picture has to be
        // taken after the pose, and the page must return to the playhead last.
        QVERIFY2(order.mid(order.indexOf(QStringLiteral("seek start")))
                     == (QStringList{QStringLiteral("seek start"), QStringLiteral("pose"), QStringLiteral("capture"),
                                     QStringLiteral("seek playhead")}),
                 qPrintable(order.join(QLatin1String(" | "))));
        const QString pose = f->rig->ranWith(QStringLiteral("pw-camera")).first();
        QCOMPARE(pose, calloutPickerPoseScript(QStringLiteral("scene-'1")));
        QVERIFY(pose.contains(preview::jsString(QStringLiteral("scene-'1"))));
        // The camera is set to its neutral position, so the still matches the flat mapping between
        // still and media that the context describes.
        QVERIFY(pose.contains(QLatin1String("c.distance=1;c.targetX=0;c.targetY=0;c.orbitX=0;c.orbitY=0;")));
        QVERIFY(pose.contains(QLatin1String("co.engagement=0;")));
    }

    // While the sheet poses the page at the callout's start for its still, the view shows that
    // time unzoomed: a strip tile asked for before or during the opening never takes it, and the
    // tile under the playhead is filled with a picture of its own time once the page is back.
    void aTileNeverTakesTheSheetsStill_data()
    {
        QTest::addColumn<bool>("askedFirst");
        QTest::newRow("asked before the sheet opens") << true;
        QTest::newRow("asked while it opens") << false;
    }
    void aTileNeverTakesTheSheetsStill()
    {
        QFETCH(bool, askedFirst);
        stillAnswer = QString::fromLatin1(QByteArray(4 * 2 * 4, char(200)).toBase64());
        // The middle is 4 s into the scene, exactly where the playhead and the requested tile are.
        // Moving the playhead therefore changes nothing, and only the pose could put a wrong
        // picture into the tile.
        const CalloutSegment segment = newCallout(CalloutRange{2.5, 5.5});
        scene(1)->setCalloutSegments({segment});
        if (!scene(1)->compositionID())
            scene(1)->setCompositionID(QStringLiteral("scene-1"));
        project().setSelectedSceneID(scene(1)->id());
        project().setGlobalTime(4 + 4.0);
        // The view: a snapshot shows what the page shows when it is answered; once posed, the
        // still's picture.
        const testing::StripSnapshots snapshots(controller());
        auto beforePose = f->rig->port->page;
        // Wraps the fake page from init once more and passes every call on, so captures are still
        // answered as before.
        f->rig->port->page = [this, beforePose, snapshots](const QString &wrapped) -> QVariant {
            // Red stands for what the view shows while posed. It is queued so that it reaches only
            // snapshots still waiting after the pose has been sent.
            if (ControllerRig::unwrapped(wrapped).contains(QLatin1String("pw-camera")))
                QMetaObject::invokeMethod(this, [snapshots] { snapshots.answer(Qt::red); }, Qt::QueuedConnection);
            return beforePose(wrapped);
        };
        preview::ThumbnailGenerator &thumbs = controller().thumbnailGenerator();
        // The slot is fetched before the sheet opens, because the checks below read the filmstrip
        // by this index.
        const int slot = testing::StripSnapshots::freshSlot(controller(), scene(1), 4.0);
        if (askedFirst)
            thumbs.captureFilmstripFrameIfNeeded(scene(1), 4.0);
        bool done = false;
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        // Opening returns before the still has come, so this request falls in the middle of the
        // posing.
        if (!askedFirst)
            thumbs.captureFilmstripFrameIfNeeded(scene(1), 4.0);
        QTRY_VERIFY(done);
        QVERIFY(!f->rig->ranWith(QStringLiteral("pw-camera")).isEmpty());
        // Still empty, so neither the red picture nor the sheet's still has been taken for the
        // tile.
        QVERIFY(!scene(1)->filmstrip().at(slot));
        // Back at the playhead, the view's picture goes into the tile.
        QTRY_COMPARE(snapshots.waiting(), size_t(1));
        // Now the snapshot shows the page at the playhead again, and this is the picture the tile
        // may keep.
        snapshots.answer(Qt::gray);
        const FilmstripImage tile = scene(1)->filmstrip().at(slot);
        QVERIFY(tile);
        QCOMPARE(tile->pixelColor(0, 0), QColor(Qt::gray));
    }

    void openingRefusals()
    {
        const CalloutSegment segment = newCallout(CalloutRange{2, 3});
        scene(1)->setCalloutSegments({segment});
        stillAnswer = QString::fromLatin1(QByteArray(4 * 2 * 4, char(200)).toBase64());
        project().setGlobalTime(1.0);
        project().setPlaybackState(Project::PlaybackState::playing);
        bool done = false;
        // Not the selected scene: nothing at all.
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        // Refusals call the callback too, and before the function returns, so a caller waiting for
        // it is not left hanging.
        QVERIFY(done);
        // The playhead and, in the next line, the running playback show that the refusal comes
        // before anything is stopped or moved.
        QCOMPARE(project().globalTime(), 1.0);
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
        project().setPlaybackState(Project::PlaybackState::stopped);

        // While an export drives the page: nothing.
        project().setSelectedSceneID(scene(1)->id());
        // The scene is selected by now, so the export is what has to stop the opening.
        controller().setIsExporting(true);
        done = false;
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        QVERIFY(done);
        QCOMPARE(project().globalTime(), 1.0);
        controller().setIsExporting(false);

        // No media: nothing.
        scene(1)->setElements({makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"))});
        // The flag is cleared before each attempt, or the callback of the previous one would
        // satisfy the check.
        done = false;
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        QVERIFY(done);
        QCOMPARE(project().globalTime(), 1.0);

        // A failed capture: the playhead stays moved, the page goes back, the sheet has no still.
        scene(1)->setElements({mediaElement()});
        // With no answer set, the fake page in init hands the capture to the original one, which
        // delivers no frame.
        stillAnswer.clear();
        f->rig->scripts.clear();
        done = false;
        openCalloutRegionPicker(controller(), *scene(1), segment, [&done] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(project().globalTime(), 6.5);
        QVERIFY(controller().calloutRegionPicker());
        // This flag tells a still that failed from one that is on its way; in both cases the image
        // is null.
        QVERIFY(controller().calloutRegionPicker()->stillMissing);
        // The page was left posed at the callout's start, so it has to be sent back even though
        // there is no picture.
        QVERIFY(!f->rig->ranWith(QStringLiteral("__seekProject(6.5")).isEmpty());
    }

    // A region stored while the sheet opens is the sheet's; Cancel writes nothing and "Set
    // Region" on an untouched window writes nothing either.
    void theSheetEditsTheCalloutAsItIsNow_data()
    {
        // Both keys share one set of expectations: on an untouched window, Return has nothing to
        // store and Escape stores nothing.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void theSheetEditsTheCalloutAsItIsNow()
    {
        QFETCH(int, key);
        stillAnswer = QString::fromLatin1(QByteArray(4 * 2 * 4, char(200)).toBase64());
        CalloutSegment stored = newCallout(CalloutRange{2, 3});
        stored.u0 = 0.1;
        stored.u1 = 0.4;
        scene(1)->setCalloutSegments({stored});
        scene(1)->setCompositionID(QStringLiteral("scene-1"));
        project().setSelectedSceneID(scene(1)->id());
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The presenter has to be in place before the picker opens, since it creates the sheet as
        // soon as a context is published. The sheet is looked up below without waiting.
        presentCalloutRegionSheets(controller(), &window);
        // The caller's copy is older than what is stored.
        CalloutSegment seen = stored;
        seen.u0 = 0.3;
        seen.u1 = 0.7;
        bool done = false;
        openCalloutRegionPicker(controller(), *scene(1), seen, [&done] { done = true; });
        auto *sheet = window.findChild<CalloutRegionPickerSheet *>();
        QVERIFY(sheet);
        // A copy of the first published context. The mapping between media and still does not
        // depend on the region, so it serves for both comparisons below.
        const CalloutRegionPickerContext context = *controller().calloutRegionPicker();
        // The window shows the stored 0.1 to 0.4, not the 0.3 to 0.7 of the copy that was passed
        // in. Otherwise a commit would overwrite the newer region with the older one.
        QVERIFY(regionNear(sheet->drawing().rect(), context.stillRect({0.1, 0.35}, {0.4, 0.6})));
        CalloutSegment newer = stored;
        newer.v0 = 0.1;
        newer.v1 = 0.3;
        // This edit happens before the still arrives, and the open sheet has to follow it at once.
        mutateCalloutSegments(controller(), scene(1)->id(), {newer}, QStringLiteral("Change Region"));
        QVERIFY(regionNear(sheet->drawing().rect(), context.stillRect({0.1, 0.1}, {0.4, 0.3})));
        QTRY_VERIFY(done);
        QVERIFY(!sheet->context().image.isNull());
        // Counted after the edit above, which registers a step of its own.
        const int steps = f->undo.undoCount();
        QTest::keyClick(sheet, Qt::Key(key));
        QVERIFY(!controller().calloutRegionPicker());
        QCOMPARE(scene(1)->calloutSegments(), QList<CalloutSegment>{newer});
        QCOMPARE(f->undo.undoCount(), steps);
        // The sheet is closed at once but deleted later, so its disappearance from the window has
        // to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<CalloutRegionPickerSheet *>(), 60000);
    }

    void committing()
    {
        const CalloutSegment segment = newCallout(CalloutRange{2, 3});
        scene(1)->setCalloutSegments({segment});
        CalloutRegionPickerContext context = wholeStill();
        // The context's own ids are random. They are replaced by those of a real scene and
        // callout, because the commit finds its target by them.
        context.sceneID = scene(1)->id();
        context.segmentID = segment.id;
        auto shared = std::make_shared<CalloutRegionPickerContext>(context);

        // The initial rectangle unchanged: the sheet closes, no step.
        controller().setCalloutRegionPicker(shared);
        const int steps = f->undo.undoCount();
        // The rectangle is the initial region mapped to the still. Mapped back it gives the stored
        // values, so nothing is written, but the sheet still has to close.
        setCalloutRegion(controller(), *controller().calloutRegionPicker(), context.stillRect({0.3, 0.35}, {0.7, 0.6}));
        QVERIFY(!controller().calloutRegionPicker());
        QCOMPARE(f->undo.undoCount(), steps);

        // A new region: one step, undone and redone.
        f->roundTrip([&] { setCalloutRegion(controller(), context, QRectF(0.1, 0.2, 0.3, 0.4)); },
                     QStringLiteral("Set Callout Region"));
        const CalloutSegment stored = scene(1)->calloutSegments().first();
        // On media filling the still the fractions are the same, so the right and bottom edges are
        // 0.1 + 0.3 and 0.2 + 0.4.
        QVERIFY(regionNear(stored.u0, 0.1) && regionNear(stored.v0, 0.2) && regionNear(stored.u1, 0.4) && regionNear(stored.v1, 0.6));
        // Setting the region must leave the times and the looks of the callout as they were.
        QCOMPARE(stored.start, 2.0);
        QCOMPARE(stored.zoom, 1.05);

        // The callout went away while the sheet was open.
        controller().setCalloutRegionPicker(shared);
        // The context still names the removed callout. Committing then must not bring it back or
        // register a step, only close the sheet.
        scene(1)->setCalloutSegments({});
        const int before = f->undo.undoCount();
        setCalloutRegion(controller(), context, QRectF(0.5, 0.5, 0.2, 0.2));
        QVERIFY(!controller().calloutRegionPicker());
        QCOMPARE(f->undo.undoCount(), before);
        QVERIFY(scene(1)->calloutSegments().isEmpty());
    }

    // ---- The sheet, offscreen ----

    void sheetDragAndCommit_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<Region>("expected");
        // Canvas 640 x 320 over media filling the still; window 192...448 by 112...192 points.
        QTest::newRow("move") << QPoint(300, 150) << QPoint(364, 182) << Region{0.4, 0.45, 0.8, 0.7};
        // The pointer ends far outside the canvas. The window keeps its size and stops at 1 - 0.4
        // = 0.6 and 1 - 0.25 = 0.75.
        QTest::newRow("move against the corner") << QPoint(300, 150) << QPoint(2000, 2000) << Region{0.6, 0.75, 1.0, 1.0};
        QTest::newRow("move against the top left") << QPoint(300, 150) << QPoint(-900, -900) << Region{0.0, 0.0, 0.4, 0.25};
        // 64 points are 0.1 of the canvas's width but 0.2 of its height, so both edges end at 0.8.
        QTest::newRow("pull the bottom right handle") << QPoint(448, 192) << QPoint(512, 256) << Region{0.3, 0.35, 0.8, 0.8};
        // The pull goes well past the right edge, and the window is left with its smallest width,
        // 0.7 - 0.05 = 0.65 to 0.7.
        QTest::newRow("pull the left handle past the right") << QPoint(192, 152) << QPoint(600, 152)
                                                             << Region{0.65, 0.35, 0.7, 0.6};
        // The pointer passes over the window later on, but a drag begun outside does not pick it
        // up.
        QTest::newRow("start outside the window") << QPoint(40, 40) << QPoint(300, 150) << Region{0.3, 0.35, 0.7, 0.6};
    }
    void sheetDragAndCommit()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(Region, expected);
        const CalloutSegment segment = newCallout(CalloutRange{2, 3});
        scene(1)->setCalloutSegments({segment});
        CalloutRegionPickerContext context = wholeStill();
        context.sceneID = scene(1)->id();
        context.segmentID = segment.id;
        // The context is published as well as handed to the sheet, so that the test can see the
        // commit withdraw it.
        controller().setCalloutRegionPicker(std::make_shared<CalloutRegionPickerContext>(context));

        CalloutRegionPickerSheet sheet(context, controller());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The 1600 x 800 image is fitted to 640 points of width. The press and release points in
        // the rows are valid only for this size.
        QCOMPARE(sheet.canvas()->size(), QSize(640, 320));
        // The caption wraps within the canvas's width and shows all its lines.
        QLabel *caption = nullptr;
        for (QLabel *label : sheet.findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Drag the window to move it")))
                caption = label;
        QVERIFY(caption);
        // A caption wider than the canvas would widen the sheet. The next check makes sure that
        // the wrapped lines are not cut off at the bottom.
        QCOMPARE(caption->width(), 640);
        QVERIFY(caption->height() >= caption->heightForWidth(640));
        QTest::mousePress(sheet.canvas(), Qt::LeftButton, {}, press);
        // The drag is reported in two moves, so a sheet that added the offsets up would end in the
        // wrong place.
        QTest::mouseMove(sheet.canvas(), (press + release) / 2);
        QTest::mouseMove(sheet.canvas(), release);
        QTest::mouseRelease(sheet.canvas(), Qt::LeftButton, {}, release);
        QVERIFY(!sheet.drawing().dragging());
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QVERIFY(!controller().calloutRegionPicker());
        const CalloutSegment stored = scene(1)->calloutSegments().first();
        QVERIFY2(regionNear(stored.u0, expected.u0) && regionNear(stored.v0, expected.v0) && regionNear(stored.u1, expected.u1)
                     && regionNear(stored.v1, expected.v1),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(stored.u0).arg(stored.v0).arg(stored.u1).arg(stored.v1)));
        // The row that starts outside leaves the default region as it was. Nothing is registered
        // then, and on a fresh undo stack the action name is empty.
        const bool changed = !(expected == Region{0.3, 0.35, 0.7, 0.6});
        QCOMPARE(f->undo.undoActionName(), changed ? QStringLiteral("Set Callout Region") : QString());
    }

    void sheetEscapeAndReset()
    {
        const CalloutSegment segment = newCallout(CalloutRange{2, 3});
        // The copy keeps the segment's id, so the context below still points at it. Its region is
        // moved off the default, so the reset has something to change.
        CalloutSegment shifted = segment;
        shifted.u0 = 0.1;
        shifted.u1 = 0.2;
        scene(1)->setCalloutSegments({shifted});
        CalloutRegionPickerContext context = wholeStill();
        context.sceneID = scene(1)->id();
        context.segmentID = segment.id;
        // The same region as the stored callout, since the sheet is to start from what the scene
        // holds.
        context.initialRegion = {0.1, 0.35, 0.2, 0.6};

        // The presenter opens a sheet for a published context; Escape cancels.
        QWidget window;
        window.resize(800, 600);
        window.show();
        presentCalloutRegionSheets(controller(), &window);
        controller().setCalloutRegionPicker(std::make_shared<CalloutRegionPickerContext>(context));
        auto *sheet = window.findChild<CalloutRegionPickerSheet *>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The window spans 64 to 128 by 112 to 192 points here, so the press is inside it and the
        // drag really moves it. Escape then has a change to throw away.
        QTest::mousePress(sheet->canvas(), Qt::LeftButton, {}, QPoint(100, 150));
        QTest::mouseMove(sheet->canvas(), QPoint(300, 150));
        QTest::mouseRelease(sheet->canvas(), Qt::LeftButton, {}, QPoint(300, 150));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!controller().calloutRegionPicker());
        QCOMPARE(scene(1)->calloutSegments(), QList<CalloutSegment>{shifted});
        // The first sheet has to be gone before the second one opens, or the lookup below could
        // return the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<CalloutRegionPickerSheet *>(), 60000);

        // "Reset to Center", then Return: the default region of a new callout.
        controller().setCalloutRegionPicker(std::make_shared<CalloutRegionPickerContext>(context));
        sheet = window.findChild<CalloutRegionPickerSheet *>();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QPushButton *reset = nullptr;
        // The button is found by its label, so a changed label makes the check after the loop
        // fail, not the click.
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Reset to Center"))
                reset = button;
        QVERIFY(reset);
        QCOMPARE(reset->toolTip(), QStringLiteral("A centered default region"));
        QTest::mouseClick(reset, Qt::LeftButton);
        QTest::keyClick(sheet, Qt::Key_Return);
        const CalloutSegment stored = scene(1)->calloutSegments().first();
        // The callout was at 0.1 to 0.2 across, so these values can only come from the reset. The
        // whole still being media, they are stored exactly as the window shows them.
        QVERIFY(regionNear(stored.u0, 0.3) && regionNear(stored.v0, 0.35) && regionNear(stored.u1, 0.7) && regionNear(stored.v1, 0.6));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Set Callout Region"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<CalloutRegionPickerSheet *>(), 60000);
    }
};

KINORA_TEST_MAIN(CalloutRegionTest)
#include "tst_callout_region.moc"
