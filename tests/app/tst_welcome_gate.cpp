/*
 * Checks that analytics starts only after the welcome has been accepted, and that the sheet's
 * layout follows its content. A gate gets a start callback, which the consent tests use to count
 * starts, and the sheets act on that gate. The accepted version is kept in QSettings, so
 * initTestCase points the settings at a temporary folder and init empties them before each test. A
 * test that needs an earlier acceptance must therefore write the key itself before it builds its
 * gate.
 */
#include "app/WelcomeGate.h"
#include "app/WelcomeSheet.h"
#include "platform/analytics/UsageAnalytics.h"

#include "platform/analytics/LocalEndpoint.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

// The first-run welcome sheet and the analytics start that waits for it.
class TestWelcomeGate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void acceptedBeforeStartsAnalyticsAtLaunch();
    void continueStartsAnalyticsAndReportsOnce();
    void escapeDoesNotDismissAndQuitStoresNothing();
    void topStartsWithTheIconOrTheTitle_data();
    void topStartsWithTheIconOrTheTitle();
    void bottomEndsWithTheButtons();

private:
    // Null means that no sheet exists among the window's descendants, so the tests use it both to
    // wait for a sheet and to see that one has gone. A hidden sheet would still be found, hence
    // the extra isVisible() checks.
    static WelcomeSheet *sheetOver(QWidget &window)
    {
        const auto sheets = window.findChildren<WelcomeSheet *>();
        return sheets.isEmpty() ? nullptr : sheets.first();
    }

    QTemporaryDir m_settingsDir;
};

void TestWelcomeGate::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // Default-constructed QSettings take their file from these two names and from the path below,
    // so all three must be set before the first test touches a setting.
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_welcome_gate"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestWelcomeGate::init()
{
    QSettings().clear();
}

void TestWelcomeGate::acceptedBeforeStartsAnalyticsAtLaunch()
{
    // Written before the gate is built, so that the gate finds an acceptance from an earlier
    // launch.
    QSettings().setValue(QString(WelcomeGate::kVersionSeenKey), 1);
    int starts = 0;
    WelcomeGate gate([&starts] { ++starts; });
    QVERIFY(!gate.isDue());
    gate.applicationStarted();
    QCOMPARE(starts, 1);

    QWidget window;
    window.show();
    WelcomeSheet::presentIfDue(gate, &window);
    // Two rounds of events give a sheet that was queued to open the time to appear; without them
    // its absence would prove nothing.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!sheetOver(window));

    // Accepting again (another window's sheet) neither restarts nor reports anything.
    gate.accept();
    QCOMPARE(starts, 1);
}

void TestWelcomeGate::continueStartsAnalyticsAndReportsOnce()
{
    LocalEndpoint endpoint;
    analytics::AnalyticsConfiguration configuration;
    configuration.projectToken = QStringLiteral("tok-test");
    configuration.endpoint = endpoint.url();
    int starts = 0;
    // The callback really starts analytics here, so the endpoint sees what is sent after consent
    // as well as how often the start ran.
    WelcomeGate gate([&] {
        ++starts;
        analytics::startAnalytics(configuration);
    });
    QVERIFY(gate.isDue());
    gate.applicationStarted();
    QCOMPARE(starts, 0);
    // Before consent nothing is sent, not even the new document's event.
    analytics::trackEvent(QStringLiteral("document_created"));

    QWidget first;
    QWidget second;
    first.show();
    second.show();
    WelcomeSheet::presentIfDue(gate, &first);
    WelcomeSheet::presentIfDue(gate, &second);
    QTRY_VERIFY_WITH_TIMEOUT(sheetOver(first) && sheetOver(first)->isVisible(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(sheetOver(second) && sheetOver(second)->isVisible(), 60000);

    // Return is "Continue".
    WelcomeSheet *sheet = sheetOver(first);
    sheet->activateWindow();
    QTest::keyClick(sheet, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!sheetOver(first), 60000);
    QCOMPARE(QSettings().value(QString(WelcomeGate::kVersionSeenKey)).toInt(), 1);
    QCOMPARE(starts, 1);
    QVERIFY(!gate.isDue());

    // The other window's sheet stays until its own "Continue", which reports nothing more.
    QVERIFY(sheetOver(second));
    sheetOver(second)->findChild<QPushButton *>(QStringLiteral("continueButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheetOver(second), 60000);
    QCOMPARE(starts, 1);

    analytics::trackEvent(QStringLiteral("document_created"));
    // The "document_created" tracked before consent must not turn up late: of the two calls just
    // the second arrives, after the two events of the acceptance. The second sheet's "Continue"
    // adds none, which keeps the count at 3.
    QTRY_COMPARE(endpoint.eventNames().size(), 3);
    QCOMPARE(endpoint.eventNames(), (QStringList{QStringLiteral("$set"), QStringLiteral("onboarding_agree_continue"),
                                                 QStringLiteral("document_created")}));
}

void TestWelcomeGate::escapeDoesNotDismissAndQuitStoresNothing()
{
    int starts = 0;
    WelcomeGate gate([&starts] { ++starts; });
    QWidget window;
    window.show();
    WelcomeSheet sheet(gate, &window);
    QSignalSpy quit(&sheet, &WelcomeSheet::quitChosen);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QVERIFY(sheet.isVisible());
    // Closing the window is refused like Escape, so the sheet can't be left without a choice.
    sheet.close();
    QVERIFY(sheet.isVisible());

    sheet.findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
    QCOMPARE(quit.count(), 1);
    QVERIFY(!sheet.isVisible());
    QVERIFY(!QSettings().contains(QString(WelcomeGate::kVersionSeenKey)));
    QCOMPARE(starts, 0);
    QVERIFY(gate.isDue());
}

// The title sits right under the top margin when the application has no icon, and under the
// icon when it has one: never under an empty band.
void TestWelcomeGate::topStartsWithTheIconOrTheTitle_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("no application icon") << false;
    QTest::newRow("application icon") << true;
}

void TestWelcomeGate::topStartsWithTheIconOrTheTitle()
{
    QFETCH(bool, withIcon);
    // The icon is global to the application, so it is put back as soon as the sheet is built. The
    // checks below thus rely on the sheet taking its icon in the constructor.
    const QIcon before = QApplication::windowIcon();
    QPixmap picture(84, 84);
    picture.fill(Qt::darkCyan);
    QApplication::setWindowIcon(withIcon ? QIcon(picture) : QIcon());
    WelcomeGate gate([] {});
    QWidget window;
    WelcomeSheet sheet(gate, &window);
    QApplication::setWindowIcon(before);
    sheet.show();
    auto *title = sheet.findChild<QLabel *>(QStringLiteral("welcomeTitle"));
    QVERIFY(title);
    const int top = sheet.layout()->contentsMargins().top();
    auto *icon = sheet.findChild<QLabel *>(QStringLiteral("applicationIcon"));
    QCOMPARE(icon != nullptr, withIcon);
    if (withIcon) {
        QCOMPARE(icon->geometry().top(), top);
        QCOMPARE(icon->size(), QSize(84, 84));
        // QRect::bottom() is the last row inside the rectangle: an icon 84 high at top 20 has its
        // bottom at 103, so the title must start at 104 or lower.
        QVERIFY(title->geometry().top() > icon->geometry().bottom());
    } else {
        QCOMPARE(title->geometry().top(), top);
    }
}

// The sheet is as tall as its wrapped texts need: the buttons sit right above the bottom margin.
void TestWelcomeGate::bottomEndsWithTheButtons()
{
    WelcomeGate gate([] {});
    QWidget window;
    window.show();
    WelcomeSheet sheet(gate, &window);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *proceed = sheet.findChild<QPushButton *>(QStringLiteral("continueButton"));
    QVERIFY(proceed);
    const int bottom = sheet.layout()->contentsMargins().bottom();
    // The free rows under the button: in a sheet 500 high with the button's last row at 479, 500 -
    // 1 - 479 = 20. It is retried because the height may still settle after the sheet is shown.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.height() - 1 - proceed->geometry().bottom(), bottom, 60000);
}

KINORA_TEST_MAIN(TestWelcomeGate)
#include "tst_welcome_gate.moc"
