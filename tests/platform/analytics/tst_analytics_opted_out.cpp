#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/UsageAnalytics.h"

#include "LocalEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace kinora::analytics;

namespace {

QStringList eventsReceived(const LocalEndpoint &endpoint)
{
    QStringList events;
    for (const QByteArray &body : endpoint.bodies) {
        const QJsonArray batch = QJsonDocument::fromJson(body).object().value(QStringLiteral("batch")).toArray();
        for (const QJsonValue &event : batch)
            events.append(event.toObject().value(QStringLiteral("event")).toString());
    }
    return events;
}

} // namespace

// Start-up with usage data switched off by the user. Opting out cannot be undone within a
// process, so this runs as a program of its own.
class TestAnalyticsOptedOut : public QObject
{
    Q_OBJECT

private slots:
    void startUpWithUsageDataOffSendsNothing();
};

void TestAnalyticsOptedOut::startUpWithUsageDataOffSendsNothing()
{
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_analytics_opted_out"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings().setValue(QString(kUsageDataEnabledKey), false);

    LocalEndpoint endpoint;
    AnalyticsConfiguration configuration;
    configuration.projectToken = QStringLiteral("tok-test");
    configuration.endpoint = endpoint.url();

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
    QTRY_VERIFY(!endpoint.bodies.isEmpty());
    QCOMPARE(eventsReceived(endpoint), QStringList{QStringLiteral("marker")});
    QCOMPARE(client.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestAnalyticsOptedOut)
#include "tst_analytics_opted_out.moc"
