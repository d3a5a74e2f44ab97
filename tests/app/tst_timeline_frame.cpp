// The timeline panel's outline with its arrow, the frame that draws it in the window, and the
// organizer card state the window hands to its parts.
#include "app/OrganizerCardState.h"
#include "app/TimelinePanelFrame.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::app;
using kinora::library::OrganizerBucket;

class TimelineFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void arrowTip_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("arrowX");
        QTest::addColumn<double>("tip");
        QTest::newRow("at the left edge") << 800.0 << 0.0 << 20.0;
        QTest::newRow("past the right edge") << 800.0 << 1000.0 << 780.0;
        QTest::newRow("in the middle") << 800.0 << 333.0 << 333.0;
        QTest::newRow("too narrow: the right bound wins") << 30.0 << 15.0 << 10.0;
    }
    void arrowTip()
    {
        QFETCH(double, width);
        TimelinePanelShape shape;
        shape.showsArrow = true;
        QFETCH(double, arrowX);
        shape.arrowX = arrowX;
        const QRectF rect(0, 0, width, 200);
        QTEST(shape.arrowTipX(rect), "tip");
        // The tip touches the rectangle's bottom; the body ends 10 above it.
        const QPainterPath path = shape.path(rect);
        QCOMPARE(path.boundingRect().bottom(), 200.0);
        QVERIFY(path.contains(QPointF(shape.arrowTipX(rect), 199.5)));
        QVERIFY(!path.contains(QPointF(1.5, 199.5)));
    }

    void pathWithoutArrow()
    {
        TimelinePanelShape shape;
        const QRectF rect(0, 0, 400, 300);
        const QPainterPath path = shape.path(rect);
        QCOMPARE(path.boundingRect(), rect);
        // The body fills the rectangle but for the rounded corners.
        QVERIFY(path.contains(QPointF(200, 299)));
        QVERIFY(path.contains(QPointF(10, 290)));
        QVERIFY(!path.contains(QPointF(0.5, 0.5)));
        QVERIFY(!path.contains(QPointF(399.5, 299.5)));
        // Corners are quadratic curves from (minX + r, minY) round to (minX, minY + r).
        QCOMPARE(path.elementAt(0).x, 10.0);
        QCOMPARE(path.elementAt(0).y, 0.0);
        int curves = 0;
        for (int i = 0; i < path.elementCount(); ++i)
            curves += path.elementAt(i).type == QPainterPath::CurveToElement ? 1 : 0;
        QCOMPARE(curves, 4);
    }

    void arrowBodyEndsTenAbove()
    {
        TimelinePanelShape shape;
        shape.showsArrow = true;
        shape.arrowX = 200;
        const QPainterPath path = shape.path(QRectF(0, 0, 400, 300));
        // Beside the arrow the bottom edge is 10 higher; under it the tip reaches the bottom.
        QVERIFY(!path.contains(QPointF(100, 295)));
        QVERIFY(path.contains(QPointF(100, 285)));
        QVERIFY(path.contains(QPointF(200, 298)));
    }

    void frameFollowsTheSelectedTile()
    {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("timelineView"));
        TimelinePanelFrame frame(content);
        frame.resize(800, 300);
        frame.show();
        QVERIFY(!frame.shape().showsArrow);

        // The first report shows the arrow at once, moved into the panel's coordinates.
        frame.setSelectedSceneMidX(210.0);
        QVERIFY(frame.shape().showsArrow);
        QCOMPARE(frame.shape().arrowX, 200.0);
        QVERIFY(!frame.isAnimating());

        // A new tile: the arrow glides there.
        frame.setSelectedSceneMidX(510.0);
        QCOMPARE(frame.targetArrowX(), 500.0);
        QVERIFY(frame.isAnimating());
        QTRY_COMPARE_WITH_TIMEOUT(frame.shape().arrowX, 500.0, 10000);
        QVERIFY(!frame.isAnimating());

        // No tile: the arrow goes at once.
        frame.setSelectedSceneMidX(std::nullopt);
        QVERIFY(!frame.shape().showsArrow);
        QVERIFY(!frame.isAnimating());
        // The content is kept inside the rounded body.
        QVERIFY(!content->mask().isEmpty());
        QVERIFY(!content->mask().contains(QPoint(0, 0)));
    }

    void organizerCallbacks()
    {
        OrganizerCardState state;
        QSignalSpy bucket(&state, &OrganizerCardState::bucketChanged);
        QVERIFY(!state.bucket());

        state.openMusicBucket();
        QCOMPARE(state.bucket(), OrganizerBucket::music);
        QCOMPARE(bucket.count(), 1);
        QCOMPARE(bucket.last().first().toDouble(), 0.3);

        // Opening another bucket switches the open card the same way.
        state.openImagesBucket();
        QCOMPARE(state.bucket(), OrganizerBucket::images);
        QCOMPARE(bucket.last().first().toDouble(), 0.3);
        // The same bucket again changes nothing.
        state.openImagesBucket();
        QCOMPARE(bucket.count(), 2);

        state.closeCard();
        QVERIFY(!state.bucket());
        QCOMPARE(bucket.last().first().toDouble(), 0.25);
        state.closeCard();
        QCOMPARE(bucket.count(), 3);

        QSignalSpy tile(&state, &OrganizerCardState::selectedSceneMidXChanged);
        state.sceneTileMoved(120.5);
        QCOMPARE(state.selectedSceneMidX(), std::optional<double>(120.5));
        state.sceneTileMoved(120.5);
        QCOMPARE(tile.count(), 1);
        state.sceneTileMoved(std::nullopt);
        QVERIFY(!state.selectedSceneMidX());
        QCOMPARE(tile.count(), 2);
    }
};

KINORA_TEST_MAIN(TimelineFrameTest)
#include "tst_timeline_frame.moc"
