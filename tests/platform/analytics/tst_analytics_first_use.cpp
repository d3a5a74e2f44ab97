#include "support/TestMain.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/UsageAnalytics.h"

#include "LocalEndpoint.h"

#include <QSettings>
#include <QTemporaryDir>

#include <thread>

using namespace kinora::analytics;

// The shared client may first be asked for on a worker thread (a document opened there);
// it must still end up on the main thread, where the event loop sends its batches.
class TestAnalyticsFirstUse : public QObject
{
    Q_OBJECT

private slots:
    void firstUseOnAWorkerThread();
};

void TestAnalyticsFirstUse::firstUseOnAWorkerThread()
{
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_analytics_first_use"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    LocalEndpoint endpoint;
    AnalyticsConfiguration configuration;
    configuration.projectToken = QStringLiteral("tok-test");
    configuration.endpoint = endpoint.url();

    std::thread worker([&configuration] {
        startAnalytics(configuration);
        trackEvent(QStringLiteral("document_created"));
    });
    worker.join();
    QCOMPARE(AnalyticsClient::shared().thread(), QCoreApplication::instance()->thread());

    // Start-up sends the person properties first, then the document's event follows.
    QTRY_COMPARE(endpoint.eventNames(), (QStringList{QStringLiteral("$set"), QStringLiteral("document_created")}));
    QVERIFY(endpoint.bodies.first().contains("\"app\":\"kinora\""));
}

KINORA_TEST_GUILESS_MAIN(TestAnalyticsFirstUse)
#include "tst_analytics_first_use.moc"
