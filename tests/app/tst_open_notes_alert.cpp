// The "Opened with Changes" alert under a window manager (openbox on the test's display), seen
// through the X server as the user sees it: each opening of a package with media it can't read
// shows the alert once, and it stays on the screen until the user dismisses it; the window then
// takes its keys again. On a first start the welcome sheet follows the alert, one sheet at a
// time. The alert was lost about once in eight openings on a busy machine, so each case opens
// the package many times.
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TestKit.h"

#include "document/PackageTestSupport.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/DocumentSession.h"
#include "app/DocumentWindows.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "app/WelcomeGate.h"
#include "app/WelcomeSheet.h"
#include "export/ExportSheet.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include "support/TestMain.h"

#include <memory>

using namespace kinora;
using namespace kinora::app;

namespace open_notes_alert {

constexpr uint32_t kControlKey = 0xffe3, kReturnKey = 0xff0d, kKeyE = 'e';
constexpr int kOpenings = 12;
// The alert once showed for 0.4 s before its window went away.
constexpr int kWatchMs = 1000;
// Bounds a busy machine meets.
constexpr int kWaitMs = 60000;

MainWindow *standInWindow(std::unique_ptr<DocumentSession> session)
{
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
    return new MainWindow(std::move(session), std::move(services));
}

// The top-level windows the server withdrew or unmapped while it lived, as a root window's
// watcher hears of them: a toolkit withdrawing a window also tells the root.
class Withdrawals
{
public:
    explicit Withdrawals(x11::Connection &conn) : m_conn(conn)
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn.get(), m_conn.root(), XCB_CW_EVENT_MASK, &mask);
        m_conn.sync();
        take();
    }
    ~Withdrawals()
    {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_conn.get(), m_conn.root(), XCB_CW_EVENT_MASK, &none);
        m_conn.sync();
    }
    Withdrawals(const Withdrawals &) = delete;
    Withdrawals &operator=(const Withdrawals &) = delete;

    // The windows withdrawn since the last call.
    QList<xcb_window_t> take()
    {
        m_conn.sync();
        QList<xcb_window_t> windows;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn.get())) {
            if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY)
                windows.append(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window);
            std::free(event);
        }
        return windows;
    }

private:
    x11::Connection &m_conn;
};

} // namespace open_notes_alert

class OpenNotesAlertTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_package;
    std::shared_ptr<x11::Connection> m_conn;
    std::unique_ptr<testkit::WindowManager> m_windowManager;

    // Waits until the window whose title starts so holds the server's keyboard.
    bool waitForKeyboard(const QString &title) const
    {
        if (QTest::qWaitFor([&] { return testkit::keyboardFocusTitle(*m_conn).startsWith(title); },
                            open_notes_alert::kWaitMs))
            return true;
        qWarning().noquote() << "waited for" << title << "to have the keyboard; it is with"
                             << testkit::keyboardFocusTitle(*m_conn);
        return false;
    }

    // Types the key into the window that has the keyboard until `done`: a loaded machine may
    // still be handing the keyboard over when the first key comes.
    bool typeUntil(uint32_t keysym, std::initializer_list<uint32_t> modifiers, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!testkit::fakeKeyStroke(*m_conn, keysym, modifiers))
                return false;
            if (QTest::qWaitFor(done, open_notes_alert::kWaitMs / 3))
                return true;
        }
        return false;
    }

    bool isViewable(xcb_window_t window) const { return testkit::waitUntilViewable(*m_conn, window, 0); }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "this test runs under a virtual display");
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("open-notes-alert"));
        // A picture the package lists but lacks.
        m_package = m_dir.filePath(QStringLiteral("Crafted.kinora"));
        QJsonObject manifest = test::withAssets(test::minimalManifest(),
                                                {test::assetJson(QStringLiteral("take.png"), QStringLiteral("image/png"))});
        manifest.insert(QStringLiteral("scenes"),
                        QJsonArray{test::sceneJson(QStringLiteral("0b6c2d3e-4f50-4a61-8b72-9c83d4e5f607"),
                                                   QStringLiteral("Intro"), 3.0)});
        QVERIFY(test::makePackage(m_package, manifest));

        auto conn = x11::Connection::open();
        QVERIFY2(conn, conn ? "" : qPrintable(conn.error()));
        m_conn = *conn;
        m_windowManager = std::make_unique<testkit::WindowManager>(*m_conn);
        QVERIFY(m_windowManager->isRunning());
    }

    void alertIsShownOnceAndStays_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("welcome accepted before") << false;
        QTest::newRow("first start") << true;
    }
    void alertIsShownOnceAndStays()
    {
        QFETCH(bool, firstStart);
        using namespace open_notes_alert;
        for (int opening = 1; opening <= kOpenings && !QTest::currentTestFailed(); ++opening) {
            const QByteArray at = "opening " + QByteArray::number(opening) + ": ";
            QSettings().setValue(QString(WelcomeGate::kVersionSeenKey), firstStart ? 0 : WelcomeGate::kCurrentVersion);
            WelcomeGate gate({});
            DocumentWindows windows(RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))), nullptr, standInWindow);
            connect(&windows, &DocumentWindows::windowShown, &windows,
                    [&gate](MainWindow *window) { WelcomeSheet::presentIfDue(gate, window); });
            Withdrawals withdrawals(*m_conn);

            QPointer<MainWindow> window = windows.openPackage(m_package);
            QVERIFY2(window, at);
            // Open in the application's eyes, the alert is on the screen, and stays there.
            QPointer<QMessageBox> alert;
            QVERIFY2(QTest::qWaitFor([&] {
                         alert = window->findChild<QMessageBox *>(QStringLiteral("openNotesAlert"));
                         return alert && alert->isVisible();
                     }, kWaitMs),
                     at + "the alert never opened");
            const xcb_window_t shown = alert->winId();
            QVERIFY2(testkit::waitUntilViewable(*m_conn, shown, kWaitMs), at + "the alert is open but not on the screen");
            QElapsedTimer watched;
            watched.start();
            const bool left = QTest::qWaitFor([&] { return !isViewable(shown); }, kWatchMs);
            QVERIFY2(!left, at + "the alert left the screen after " + QByteArray::number(watched.elapsed()) + " ms on it");
            QVERIFY2(alert, at + "the alert closed by itself");
            QVERIFY2(!withdrawals.take().contains(shown), at + "the alert was taken off the screen and shown again");

            // Return dismisses it, and the window's keys work again: Ctrl+E opens the export sheet.
            QVERIFY2(waitForKeyboard(alert->windowHandle()->title()), at);
            QVERIFY2(typeUntil(kReturnKey, {}, [&alert] { return alert.isNull(); }), at + "Return left the alert open");
            if (firstStart) {
                // The welcome sheet follows; the user agrees ("Continue" is its default button).
                QVERIFY2(waitForKeyboard(QStringLiteral("Welcome to Plinkwave Kinora")), at);
                QVERIFY2(typeUntil(kReturnKey, {}, [&gate] { return !gate.isDue(); }), at + "Return left the welcome open");
            }
            QVERIFY2(waitForKeyboard(window->windowHandle()->title()), at);
            QVERIFY2(typeUntil(kKeyE, {kControlKey}, [&window] { return window->showExportSheet(); }),
                     at + "Ctrl+E opened no export sheet");
            auto *sheet = window->findChild<exporting::ExportSheet *>();
            QVERIFY2(sheet, at);
            sheet->reject();
        }
    }
};

KINORA_TEST_MAIN(OpenNotesAlertTest)
#include "tst_open_notes_alert.moc"
