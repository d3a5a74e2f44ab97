/*
 * Checks how UserPreferences keeps the theme and the reduce-motion flag in QSettings: what it
 * reads back for absent, valid and odd stored values, when its setters write, and when they
 * notify. Tests prepare or inspect the store through default-constructed QSettings objects, which
 * reach the same settings as the preferences. That relies on initTestCase naming the application
 * and redirecting the path first, and on init emptying the store before each test function and
 * data row. A restart is played by building a second UserPreferences on the same store.
 */
#include "document/UserPreferences.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

class TestUserPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void themeCasesAndRawValues();
    void absentThemeIsAutomaticAndStaysAbsent();
    void storedTheme_data();
    void storedTheme();
    void assigningTheSameThemeWritesButDoesNotNotify();
    void assigningANewThemeNotifiesOnceAndWrites();
    void sharedIsOneObject();
    void storedReduceMotion_data();
    void storedReduceMotion();
    void reduceMotionNotifiesOnChangeAndSurvivesARestart();

private:
    // Goes round UserPreferences to the store itself, so a test can tell a written value from one
    // merely held in the object. An absent key gives an invalid QVariant.
    static QVariant storedValue() { return QSettings().value(QString(UserPreferences::kThemeKey)); }
    QTemporaryDir m_settingsDir;
};

void TestUserPreferences::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_user_preferences"));
    // Affects only QSettings objects created afterwards, so it has to run before any test touches
    // the store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestUserPreferences::init()
{
    QSettings().clear();
}

void TestUserPreferences::themeCasesAndRawValues()
{
    QCOMPARE(json::allCases<Theme>(), (QList<Theme>{Theme::automatic, Theme::light, Theme::dark}));
    QCOMPARE(json::rawValue(Theme::automatic), QStringLiteral("auto"));
    QCOMPARE(json::rawValue(Theme::light), QStringLiteral("light"));
    QCOMPARE(json::rawValue(Theme::dark), QStringLiteral("dark"));
    QCOMPARE(json::enumFromRaw<Theme>(u"auto"), std::optional(Theme::automatic));
    // Matching is case-sensitive, which is why a stored "Dark" falls back to automatic in
    // storedTheme.
    QVERIFY(!json::enumFromRaw<Theme>(u"Dark"));
}

void TestUserPreferences::absentThemeIsAutomaticAndStaysAbsent()
{
    UserPreferences preferences;
    QCOMPARE(preferences.theme(), Theme::automatic);
    QVERIFY(!QSettings().contains(QString(UserPreferences::kThemeKey)));
}

void TestUserPreferences::storedTheme_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Theme>("theme");

    QTest::newRow("light") << QVariant(QStringLiteral("light")) << Theme::light;
    QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << Theme::dark;
    QTest::newRow("auto") << QVariant(QStringLiteral("auto")) << Theme::automatic;
    QTest::newRow("other letter case") << QVariant(QStringLiteral("Dark")) << Theme::automatic;
    QTest::newRow("unknown text") << QVariant(QStringLiteral("sepia")) << Theme::automatic;
    QTest::newRow("empty text") << QVariant(QString()) << Theme::automatic;
    // QVariant converts a string list to text only when it has exactly one entry; with two there
    // is no text to match, though "dark" alone would be valid.
    QTest::newRow("not a text") << QVariant(QStringList{QStringLiteral("dark"), QStringLiteral("light")})
                                << Theme::automatic;
}

void TestUserPreferences::storedTheme()
{
    QFETCH(QVariant, stored);
    QFETCH(Theme, theme);
    QSettings().setValue(QString(UserPreferences::kThemeKey), stored);

    UserPreferences preferences;
    QCOMPARE(preferences.theme(), theme);
    // Reading never rewrites what is stored.
    QCOMPARE(storedValue(), stored);
}

void TestUserPreferences::assigningTheSameThemeWritesButDoesNotNotify()
{
    QSettings().setValue(QString(UserPreferences::kThemeKey), QStringLiteral("light"));
    // Loads light before the key is removed, so the assignment below is no change for the object,
    // yet the key must come back.
    UserPreferences preferences;
    QSettings().remove(QString(UserPreferences::kThemeKey)); // shows that the assignment writes

    QSignalSpy changed(&preferences, &UserPreferences::themeChanged);
    preferences.setTheme(Theme::light);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(storedValue().toString(), QStringLiteral("light"));
}

void TestUserPreferences::assigningANewThemeNotifiesOnceAndWrites()
{
    UserPreferences preferences;
    QSignalSpy changed(&preferences, &UserPreferences::themeChanged);
    preferences.setTheme(Theme::dark);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<Theme>(), Theme::dark);
    QCOMPARE(preferences.theme(), Theme::dark);
    QCOMPARE(storedValue().toString(), QStringLiteral("dark"));

    // Choosing automatic stores "auto" instead of removing the key. The spy's count is cumulative:
    // one for dark, one for this.
    preferences.setTheme(Theme::automatic);
    QCOMPARE(storedValue().toString(), QStringLiteral("auto"));
    QCOMPARE(changed.size(), 2);

    // Survives a restart.
    preferences.setTheme(Theme::dark);
    // The temporary has only the store to go by, so dark must have been written already.
    QCOMPARE(UserPreferences().theme(), Theme::dark);
}

void TestUserPreferences::sharedIsOneObject()
{
    QCOMPARE(&UserPreferences::shared(), &UserPreferences::shared());
}

void TestUserPreferences::storedReduceMotion_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("reduce");

    // An invalid QVariant stands for no key at all; storedReduceMotion then skips the write.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("text true, as the settings file keeps it") << QVariant(QStringLiteral("true")) << true;
    QTest::newRow("text false") << QVariant(QStringLiteral("false")) << false;
    // QVariant::toBool() would give true for "yes" and for 1, so these two rows pin a stricter
    // reading: only a real true or the text "true" counts.
    QTest::newRow("other text") << QVariant(QStringLiteral("yes")) << false;
    QTest::newRow("a number") << QVariant(1) << false;
}

void TestUserPreferences::storedReduceMotion()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, reduce);
    if (stored.isValid())
        QSettings().setValue(QString(UserPreferences::kReduceMotionKey), stored);
    UserPreferences preferences;
    QCOMPARE(preferences.reduceMotion(), reduce);
    // Reading must not write the default: the key exists afterwards only if the row stored it.
    QCOMPARE(QSettings().contains(QString(UserPreferences::kReduceMotionKey)), stored.isValid());
}

void TestUserPreferences::reduceMotionNotifiesOnChangeAndSurvivesARestart()
{
    UserPreferences preferences;
    QSignalSpy changed(&preferences, &UserPreferences::reduceMotionChanged);
    // False is already the value on an emptied store, so nothing is notified, but the key is still
    // written.
    preferences.setReduceMotion(false);
    QCOMPARE(changed.size(), 0);
    QVERIFY(QSettings().contains(QString(UserPreferences::kReduceMotionKey)));
    preferences.setReduceMotion(true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), true);
    QCOMPARE(UserPreferences().reduceMotion(), true);
    // The theme is a preference of its own.
    QCOMPARE(UserPreferences().theme(), Theme::automatic);
}

KINORA_TEST_GUILESS_MAIN(TestUserPreferences)
#include "tst_user_preferences.moc"
