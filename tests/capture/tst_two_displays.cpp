// Picking on a screen that RandR reports as two monitors side by side: the display picker
// dims both and puts a button in the middle of each, the display whose button is clicked is
// recorded (at its own size, with the heads-up display on it), and an area dragged on the
// second screen is taken relative to that display.
#include "CaptureFlowFixture.h"

#include "capture/AreaSelector.h"
#include "capture/CaptureScreens.h"
#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/ProcessingStatusPanel.h"
#include "capture/RecordingHud.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WidgetCaptureDesk.h"
#include "platform/MediaInput.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QToolButton>

#include <cstdio>

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::testing;
using namespace kinora::testkit;

namespace {

const QRect kLeft(0, 0, 960, 1080);
const QRect kRight(960, 0, 960, 1080);

} // namespace

class TestTwoDisplays : public QObject, public CaptureFlowFixture
{
    Q_OBJECT

    std::vector<TakeImport> m_imports;

    static QRect screenRect(int index) { return index == 0 ? kLeft : kRight; }

private slots:
    void initTestCase()
    {
        startDisplay();
        // The layout under test, as both the capture core and the toolkit see it.
        auto displays = x11::listDisplays(*m_conn);
        QVERIFY(displays);
        QCOMPARE(displays->size(), size_t(2));
        QCOMPARE(displays->at(0).geometry, kLeft);
        QCOMPARE(displays->at(1).geometry, kRight);
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(pixelGeometry(screens.at(0)), kLeft);
        QCOMPARE(pixelGeometry(screens.at(1)), kRight);
    }

    void init()
    {
        openProject();
        m_imports.clear();
        m_coordinator->setTakeImporter([this](ProjectController &, const TakeImport &take, std::function<void(bool)> done) {
            m_imports.push_back(take);
            done(false); // the movie stays, for the test to read
        });
    }

    void cleanup()
    {
        closeProject();
    }

    void pickerCoversBothDisplays()
    {
        beginPicking();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && m_desk->displayPicker()->buttons().size() == 2, 10000);
        const DisplayPickController *picker = m_desk->displayPicker();
        QCOMPARE(picker->dims().size(), 2);
        for (int i = 0; i < 2; ++i) {
            CapturePanel *dim = picker->dims().at(i);
            CapturePanel *button = picker->buttons().at(i);
            QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
            QTRY_COMPARE_WITH_TIMEOUT(dim->frameGeometry(), screenRect(i), 10000);
            // Centred on its own screen, give or take a pixel of rounding.
            const QPoint centre = button->frameGeometry().center();
            QVERIFY2((centre - screenRect(i).center()).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("button %1 at %2,%3").arg(i).arg(centre.x()).arg(centre.y())));
        }
        // Escape goes to the first screen's button.
        QTRY_VERIFY_WITH_TIMEOUT(picker->buttons().first()->isActiveWindow(), 10000);
    }

    void theClickedDisplayIsRecorded_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }

    void theClickedDisplayIsRecorded()
    {
        QFETCH(int, index);
        beginPicking();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && m_desk->displayPicker()->buttons().size() == 2, 10000);
        CapturePanel *button = m_desk->displayPicker()->buttons().at(index);
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        click(DisplayPickController::recordButton(button));
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<DisplayTarget>(*target));
        QCOMPARE(std::get<DisplayTarget>(*target).display.geometry, screenRect(index));
        // The heads-up display is on the recorded screen.
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->hud() && m_desk->hud()->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screenRect(index).contains(m_desk->hud()->frameGeometry()), 10000);

        QVERIFY(QTest::qWaitFor([&] { return m_coordinator->recordedSeconds() >= 0.5; }, 30000));
        m_unexpectedAlerts.clear();
        m_desk->hud()->stopButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_imports.size(), size_t(1), 60000);
        // The take is of that display alone.
        QCOMPARE(movieSize(m_imports.front().moviePath), screenRect(index).size());
        QFile::remove(m_imports.front().moviePath);
        // Its import shows its progress on the same screen.
        const auto indicator = m_desk->makeProcessingIndicator(*m_rig->controller, {});
        const auto *status = dynamic_cast<ProcessingStatusPanel *>(indicator.get());
        QVERIFY(status && status->panel());
        QVERIFY2(screenRect(index).contains(status->panel()->geometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(status->panel()->geometry().x()).arg(status->panel()->geometry().y())));
    }

    void anAreaOnTheSecondDisplay()
    {
        beginPicking();
        m_desk->toolbar()->modeButton(CaptureMode::area)->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker() && m_desk->areaPicker()->panels().size() == 2, 10000);
        AreaSelectionPanel *overlay = m_desk->areaPicker()->panels().at(1);
        QPointer<AreaSelectionPanel> left = m_desk->areaPicker()->panels().at(0);
        QVERIFY(QTest::qWaitForWindowExposed(overlay, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(overlay->frameGeometry(), kRight, 10000);

        fakeMotion(*m_conn, QPoint(1060, 200));
        settle(*m_conn);
        fakeButton(*m_conn, 1, true);
        for (int step = 1; step <= 8; ++step) {
            fakeMotion(*m_conn, QPoint(1060 + 40 * step, 200 + 30 * step));
            settle(*m_conn);
        }
        fakeButton(*m_conn, 1, false);
        settle(*m_conn);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->selection().selection(), std::optional<QRectF>(QRectF(100, 200, 320, 240)),
                                  10000);
        QVERIFY(!m_desk->areaPicker()->panels().at(0)->selection().selection());
        QTRY_VERIFY(overlay->recordButton()->isVisible());
        click(overlay->recordButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<AreaTarget>(*target));
        QCOMPARE(std::get<AreaTarget>(*target).display.geometry, kRight);
        QCOMPARE(std::get<AreaTarget>(*target).sourceRect, QRectF(100, 200, 320, 240));
        // Only the screen holding the selection keeps its frame.
        QTRY_VERIFY(!left || !left->isVisible());
        QCOMPARE(m_desk->areaPicker()->panels().size(), 1);
        QCOMPARE(m_desk->areaPicker()->panels().first().data(), overlay);
        QVERIFY(overlay->isVisible() && overlay->isRecordingState());
        // Frames of the area arrive.
        QVERIFY(QTest::qWaitFor([&] { return m_coordinator->recordedSeconds() >= 0.3; }, 30000));
    }
};

static int runTwoDisplays(int argc, char **argv)
{
    // The monitors are laid out before the application reads the screens.
    {
        auto conn = kinora::x11::Connection::open();
        if (!conn) {
            std::fprintf(stderr, "no X display: %s\n", qPrintable(conn.error()));
            return 1;
        }
        if (!setMonitors(**conn, {{QStringLiteral("LEFT"), kLeft}, {QStringLiteral("RIGHT"), kRight}})) {
            std::fprintf(stderr, "the X server refused the two monitors\n");
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestTwoDisplays test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runTwoDisplays)

#include "tst_two_displays.moc"
