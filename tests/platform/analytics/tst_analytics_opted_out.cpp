#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/UsageAnalytics.h"

#include "LocalEndpoint.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora::analytics;

// Start-up with usage data switched off by the user. Opting out cannot be undone within a
// process, so this runs as a program of its own.
class TestAnalyticsOptedOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpWithUsageDataOffSendsNothing();
    void switchingUsageDataOnTakesEffectWithoutARestart();

private:
    QTemporaryDir m_settingsDir;
    LocalEndpoint m_endpoint;
};

void TestAnalyticsOptedOut::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_analytics_opted_out"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings().setValue(QString(kUsageDataEnabledKey), false);
}

void TestAnalyticsOptedOut::startUpWithUsageDataOffSendsNothing()
{
    const AnalyticsConfiguration configuration{QStringLiteral("tok-test"), m_endpoint.url()};
    startAnalytics(configuration);
    AnalyticsClient &client = AnalyticsClient::shared();
    QVERIFY(client.isOptedOut());
    // Neither the program's events nor a capture straight at the client get queued.
    trackEvent(QStringLiteral("document_created"));
    client.capture(QStringLiteral("direct"), {{QStringLiteral("x"), 1}});
    QCOMPARE(client.pendingCount(), 0);

    // An opted-in client of its own posts a marker to the same endpoint after all that: once
    // it has arrived, the marker is all the endpoint has seen.
    AnalyticsClient marker;
    marker.setup(configuration);
    marker.capture(QStringLiteral("marker"), {});
    QTRY_VERIFY(!m_endpoint.bodies.isEmpty());
    QCOMPARE(m_endpoint.eventNames(), QStringList{QStringLiteral("marker")});
    QCOMPARE(client.pendingCount(), 0);
}

// The user switches usage data on in Settings: events go out from then on, and the person
// properties that were not sent at start go first.
void TestAnalyticsOptedOut::switchingUsageDataOnTakesEffectWithoutARestart()
{
    AnalyticsClient &client = AnalyticsClient::shared();
    QVERIFY(client.isOptedOut());
    m_endpoint.bodies.clear();
    setUsageDataEnabled(true);
    QVERIFY(isAnalyticsEnabled());
    QVERIFY(!client.isOptedOut());
    trackEvent(QStringLiteral("document_created"));
    QTRY_COMPARE(m_endpoint.eventNames(), (QStringList{QStringLiteral("$set"), QStringLiteral("document_created")}));
    const QList<QJsonObject> person = m_endpoint.eventsNamed(QStringLiteral("$set"));
    QCOMPARE(person.first().value(QStringLiteral("$set")).toObject().value(QStringLiteral("analytics_opt_in")),
             QJsonValue(true));
}

KINORA_TEST_GUILESS_MAIN(TestAnalyticsOptedOut)
#include "tst_analytics_opted_out.moc"
