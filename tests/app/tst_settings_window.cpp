/*
 * Drives the settings window through its named child widgets and checks what arrives in the stored
 * preferences, the analytics endpoint and the updater. A test builds UserPreferences, wraps them
 * in SettingsRules and hands those to a SettingsWindow, with an updater or a null pointer beside
 * them. The preferences live in QSettings, which is redirected to a temporary folder once and
 * emptied before each test, so defaults can be checked. Where a choice has to last, a second
 * window is opened on the same store and read back.
 */
#include "app/SettingsRules.h"
#include "app/SettingsWindow.h"
#include "platform/analytics/UsageAnalytics.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"
#include "platform/ui/Symbols.h"

#include "platform/analytics/LocalEndpoint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::app;

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void themeChangesAreReportedOnlyWhenUsageDataIsOn();
    void updateSwitchWritesOnlyWhenFlipped();
    void shortcutReferenceIsReadOnly();
    void reduceMotionRowAndTabSymbols();

private:
    // Holds the settings file for the whole run and is deleted with the test object, so the user's
    // own settings are not touched.
    QTemporaryDir m_settingsDir;
};

// Runs once, before the other functions. The names must be set because a default-constructed
// QSettings derives its file from them, and the path must be set before the first QSettings object
// exists, as existing ones are not affected by it.
void TestSettingsWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_settings_window"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

// Runs before each test function. Without it a theme or a switch stored by one test would break
// the next one's check of the defaults.
void TestSettingsWindow::init()
{
    QSettings().clear();
}

void TestSettingsWindow::themeChangesAreReportedOnlyWhenUsageDataIsOn()
{
    // A receiver inside the test takes the place of the analytics server and records the request
    // bodies, so the test can check what was really sent.
    LocalEndpoint endpoint;
    analytics::AnalyticsConfiguration configuration;
    configuration.projectToken = QStringLiteral("tok-test");
    configuration.endpoint = endpoint.url();
    analytics::startAnalytics(configuration);

    UserPreferences preferences;
    SettingsRules rules(preferences);
    SettingsWindow window(rules, nullptr);
    window.show();
    auto *theme = window.findChild<QComboBox *>(QStringLiteral("themePicker"));
    auto *usage = window.findChild<QCheckBox *>(QStringLiteral("usageData"));
    QVERIFY(theme && usage);
    QCOMPARE(theme->currentText(), QStringLiteral("Auto"));
    QVERIFY(usage->isChecked());  // absent means on

    // Changing the index from code does not emit activated, which QComboBox reserves for a choice
    // by the user. It is emitted by hand here, so choosing the current entry again also counts as
    // a user's action.
    const auto choose = [theme](const QString &text) {
        const int index = theme->findText(text);
        theme->setCurrentIndex(index);
        emit theme->activated(index);
    };
    choose(QStringLiteral("Dark"));
    QCOMPARE(preferences.theme(), Theme::dark);
    choose(QStringLiteral("Dark"));  // the theme already chosen: no event
    // Delivered before the switch goes off: switching off drops whatever still waits.
    QTRY_COMPARE(endpoint.eventNames().count(QStringLiteral("Settings.Theme.changed")), 1);

    // One click of the switch has two effects: the stored value becomes false and the running
    // client is opted out, so the choice holds both now and after a restart.
    usage->setChecked(false);
    QCOMPARE(QSettings().value(QStringLiteral("tdEnabled")), QVariant(false));
    QVERIFY(!analytics::isAnalyticsEnabled());
    QVERIFY(analytics::AnalyticsClient::shared().isOptedOut());
    choose(QStringLiteral("Light"));
    QCOMPARE(preferences.theme(), Theme::light);  // still changes, unreported

    usage->setChecked(true);
    QVERIFY(!analytics::AnalyticsClient::shared().isOptedOut());
    choose(QStringLiteral("Auto"));
    QCOMPARE(preferences.theme(), Theme::automatic);

    // Four different choices were made, counting the repeated Dark, and two are reported: the
    // first Dark and the final Auto. Dark again changed nothing, and Light fell in the time when
    // usage data was off.
    QTRY_COMPARE(endpoint.eventNames().count(QStringLiteral("Settings.Theme.changed")), 2);
    QCOMPARE(endpoint.eventNames(), (QStringList{QStringLiteral("$set"), QStringLiteral("Settings.Theme.changed"),
                                                 QStringLiteral("Settings.Theme.changed")}));
    // The events may arrive in one request or in several, so the bodies are joined before
    // searching. Comparing the positions then shows that dark was sent before auto.
    const QByteArray sent = endpoint.bodies.join();
    QVERIFY(sent.indexOf("\"value\":\"dark\"") >= 0);
    QVERIFY(sent.indexOf("\"value\":\"auto\"") > sent.indexOf("\"value\":\"dark\""));
    // Light must not turn up later either: a choice made while opted out is dropped, not kept
    // until the switch is on again.
    QCOMPARE(sent.indexOf("\"value\":\"light\""), -1);
}

void TestSettingsWindow::updateSwitchWritesOnlyWhenFlipped()
{
    update::UpdaterConfiguration configuration;
    configuration.feedUrl = QUrl(QStringLiteral("https://updates.example.org/feed.json"));
    configuration.publicKey = QByteArray(32, 'k');
    update::UpdateReminder reminder;
    update::Updater updater(configuration, reminder);
    UserPreferences preferences;
    SettingsRules rules(preferences);
    {
        SettingsWindow window(rules, &updater);
        auto *toggle = window.findChild<QCheckBox *>(QStringLiteral("automaticallyUpdate"));
        QVERIFY(toggle && toggle->isEnabled());
        QVERIFY(!toggle->isChecked());
        // Opening the window must not store the default. The key stays absent until the user flips
        // the switch, so "never chosen" remains distinct from "chosen off".
        QVERIFY(!QSettings().contains(QStringLiteral("updates/automaticDownload")));
        toggle->setChecked(true);
        QVERIFY(updater.automaticallyDownloadsUpdates());
    }
    // The first window is gone by now, so the checked state can only come from what the updater
    // kept.
    SettingsWindow reopened(rules, &updater);
    QVERIFY(reopened.findChild<QCheckBox *>(QStringLiteral("automaticallyUpdate"))->isChecked());
    // It says what the switch really does: nothing is ever installed by itself.
    const QString explanation = reopened.findChild<QLabel *>(QStringLiteral("updatesExplanation"))->text();
    QVERIFY2(explanation.contains(QLatin1String("downloaded in the background and verified")), qPrintable(explanation));
    QVERIFY2(explanation.contains(QLatin1String("shown to you to install")), qPrintable(explanation));
    QVERIFY2(!explanation.contains(QLatin1String("when you quit")), qPrintable(explanation));

    // Without a configured updater there is nothing to switch.
    SettingsWindow unconfigured(rules, nullptr);
    // The switch stays in the window but is disabled, so findChild still finds it without an
    // updater.
    QVERIFY(!unconfigured.findChild<QCheckBox *>(QStringLiteral("automaticallyUpdate"))->isEnabled());
}

void TestSettingsWindow::shortcutReferenceIsReadOnly()
{
    const QList<ShortcutReferenceRow> rows = shortcutReference();
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows.first().action, QStringLiteral("Next scene"));
    // The keys are a list with one entry per key cap, not a joined string such as "Ctrl+B".
    QCOMPARE(rows.at(5).keys, (QStringList{QStringLiteral("Ctrl"), QStringLiteral("B")}));
    QCOMPARE(rows.last().section, QStringLiteral("Project"));

    UserPreferences preferences;
    SettingsRules rules(preferences);
    SettingsWindow window(rules, nullptr);
    QWidget *tab = window.findChild<QWidget *>(QStringLiteral("shortcutsTab"));
    QVERIFY(tab);
    // findChildren returns the boxes in the order in which they were added, so the indices below
    // follow the order of the sections on the tab.
    const auto sections = tab->findChildren<QGroupBox *>();
    QCOMPARE(sections.size(), 3);
    QCOMPARE(sections.at(0)->title(), QStringLiteral("Playback"));
    QCOMPARE(sections.at(2)->title(), QStringLiteral("Project"));
    // Neither a check box nor a combo box may be on this tab: it only shows the shortcuts and
    // offers no way to change them.
    QVERIFY(tab->findChildren<QCheckBox *>().isEmpty());
    QVERIFY(tab->findChildren<QComboBox *>().isEmpty());
}

// The tabs carry the application's own symbols, drawn on any desktop; "Reduce motion" shows
// the stored wish and stores the user's.
void TestSettingsWindow::reduceMotionRowAndTabSymbols()
{
    UserPreferences preferences;
    SettingsRules rules(preferences);
    {
        SettingsWindow window(rules, nullptr);
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("settingsTabs"));
        QVERIFY(tabs);
        const QList<QStringView> symbols{u"gearshape", u"keyboard"};
        for (int i = 0; i < symbols.size(); ++i) {
            QVERIFY(!tabs->tabIcon(i).isNull());
            // QIcon has no comparison of its own, so both icons are drawn at 16×16 and compared
            // pixel by pixel.
            QCOMPARE(tabs->tabIcon(i).pixmap(16, 16).toImage(), ui::symbolIcon(symbols.at(i)).pixmap(16, 16).toImage());
        }
        auto *reduce = window.findChild<QCheckBox *>(QStringLiteral("reduceMotion"));
        QVERIFY(reduce);
        QCOMPARE(reduce->text(), QStringLiteral("Reduce motion"));
        QVERIFY(!reduce->isChecked());
        // click() toggles the box as a user would. The wish must then show both in the preferences
        // object and directly in QSettings.
        reduce->click();
        QVERIFY(preferences.reduceMotion());
        QCOMPARE(QSettings().value(QString(UserPreferences::kReduceMotionKey)).toBool(), true);
    }
    // A new preferences object has no memory of the first one, so a checked box in its window
    // proves that the value came from the store.
    UserPreferences stored;
    SettingsRules again(stored);
    SettingsWindow reopened(again, nullptr);
    QVERIFY(reopened.findChild<QCheckBox *>(QStringLiteral("reduceMotion"))->isChecked());
}

KINORA_TEST_MAIN(TestSettingsWindow)
#include "tst_settings_window.moc"
