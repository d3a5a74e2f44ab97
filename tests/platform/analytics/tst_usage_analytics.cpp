#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/UsageAnalytics.h"

#include "LocalEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace kinora::analytics;

namespace {

QJsonArray batchOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("batch")).toArray();
}

AnalyticsConfiguration configurationFor(const QUrl &endpoint)
{
    AnalyticsConfiguration configuration;
    configuration.projectToken = QStringLiteral("tok-test");
    configuration.endpoint = endpoint;
    configuration.requestTimeout = std::chrono::milliseconds(400);
    configuration.retryDelay = std::chrono::milliseconds(100);
    return configuration;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TestUsageAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void typing_data();
    void typing();

    void configurationNeedsTokenAndHttpEndpoint();
    void trackEventSendsTypedPropertiesAndDistribution();
    void trackEventFromAWorkerThread();
    void disabledUsageDataSendsNothing();
    void optInPropertiesOnlyWhenEnabled();
    void optedOutClientDropsEverything();
    void deadEndpointNeitherBlocksNorFails();
    void silentEndpointTimesOutAndRetries();
    void queueDropsOldestBeyondItsLimit();
    void switchingUsageDataOffStopsRetriesAndTheBatchInFlight();

private:
    QTemporaryDir m_settingsDir;
    LocalEndpoint *m_endpoint = nullptr;
};

void TestUsageAnalytics::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_usage_analytics"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    m_endpoint = new LocalEndpoint;
    m_endpoint->setParent(this);
    AnalyticsClient::shared().setup(configurationFor(m_endpoint->url()));
}

void TestUsageAnalytics::init()
{
    QSettings().remove(QString(kUsageDataEnabledKey));
    m_endpoint->answer = LocalEndpoint::Answer::ok;
    m_endpoint->bodies.clear();
    m_endpoint->heads.clear();
    QTRY_COMPARE(AnalyticsClient::shared().pendingCount(), 0);
}

void TestUsageAnalytics::typing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("integer") << "3" << QVariant(qint64(3));
    QTest::newRow("leading zeros") << "007" << QVariant(qint64(7));
    QTest::newRow("minus zero") << "-0" << QVariant(qint64(0));
    QTest::newRow("plus sign") << "+42" << QVariant(qint64(42));
    QTest::newRow("largest integer") << "9223372036854775807"
                                     << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest integer") << "-9223372036854775808"
                                      << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("integer overflow is a double") << "9223372036854775808"
                                                  << QVariant(9223372036854775808.0);
    QTest::newRow("decimal") << "7.5" << QVariant(7.5);
    QTest::newRow("3.0 stays a double") << "3.0" << QVariant(3.0);
    QTest::newRow("exponent") << "1e3" << QVariant(1000.0);
    QTest::newRow("hexadecimal float") << "0x1p3" << QVariant(8.0);
    QTest::newRow("leading dot") << ".5" << QVariant(0.5);
    QTest::newRow("infinity") << "inf" << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("true") << "true" << QVariant(true);
    QTest::newRow("false") << "false" << QVariant(false);
    QTest::newRow("capital True stays text") << "True" << QVariant(QStringLiteral("True"));
    QTest::newRow("lone plus stays text") << "+" << QVariant(QStringLiteral("+"));
    QTest::newRow("empty stays text") << "" << QVariant(QString());
    QTest::newRow("leading space stays text") << " 5" << QVariant(QStringLiteral(" 5"));
    QTest::newRow("trailing space stays text") << "5 " << QVariant(QStringLiteral("5 "));
    QTest::newRow("leading tab stays text") << "\t5" << QVariant(QStringLiteral("\t5"));
    QTest::newRow("decimal comma stays text") << "7,5" << QVariant(QStringLiteral("7,5"));
    QTest::newRow("word") << "h264" << QVariant(QStringLiteral("h264"));
}

void TestUsageAnalytics::typing()
{
    QFETCH(QString, text);
    QFETCH(QVariant, expected);

    QVariantMap typed;
    typedAnalyticsValue(QStringLiteral("k"), text, typed);
    QCOMPARE(typed.size(), 1);
    const QVariant actual = typed.value(QStringLiteral("k"));
    QCOMPARE(actual.typeId(), expected.typeId());
    if (expected.typeId() == QMetaType::QString)
        QCOMPARE(actual.toString(), expected.toString()); // the empty text is not null-vs-empty fussy
    else
        QCOMPARE(actual, expected);
}

void TestUsageAnalytics::configurationNeedsTokenAndHttpEndpoint()
{
    AnalyticsConfiguration configuration = configurationFor(m_endpoint->url());
    QVERIFY(configuration.canSend());
    configuration.projectToken.clear();
    QVERIFY(!configuration.canSend());
    configuration = configurationFor(QUrl());
    QVERIFY(!configuration.canSend());
    configuration = configurationFor(QUrl(QStringLiteral("file:///tmp/events")));
    QVERIFY(!configuration.canSend());
    // The token and the anonymous id never travel in clear text: plain http only to this machine.
    configuration = configurationFor(QUrl(QStringLiteral("http://analytics.example.org/batch")));
    QVERIFY(!configuration.canSend());
    configuration = configurationFor(QUrl(QStringLiteral("https://analytics.example.org/batch")));
    QVERIFY(configuration.canSend());
    configuration = configurationFor(QUrl(QStringLiteral("http://localhost:9/batch")));
    QVERIFY(configuration.canSend());

    // The shipped defaults are empty: a fresh configuration from the settings sends nothing.
    QVERIFY(!AnalyticsConfiguration::fromSettings().canSend());

    // Sending is off with an empty configuration: a capture is dropped, not queued.
    AnalyticsClient client;
    client.capture(QStringLiteral("document_created"), {});
    QCOMPARE(client.pendingCount(), 0);
}

void TestUsageAnalytics::trackEventSendsTypedPropertiesAndDistribution()
{
    AnalyticsClient::shared().registerProperties({{QStringLiteral("app"), QStringLiteral("kinora")}});
    trackEvent(QStringLiteral("export_started"),
               {{QStringLiteral("format"), QStringLiteral("h264")},
                {QStringLiteral("scene_count"), QStringLiteral("3")},
                {QStringLiteral("duration_s"), QStringLiteral("3.0")},
                {QStringLiteral("transparent"), QStringLiteral("true")},
                {QStringLiteral("distribution"), QStringLiteral("app-store")}});
    trackEvent(QStringLiteral("document_created"));

    QTRY_VERIFY(!m_endpoint->bodies.isEmpty());
    QTRY_COMPARE(AnalyticsClient::shared().pendingCount(), 0);
    QVERIFY(m_endpoint->heads.first().startsWith("POST /batch "));
    QVERIFY(m_endpoint->heads.first().toLower().contains("content-type: application/json"));

    QList<QJsonObject> events;
    QByteArray allBodies;
    for (const QByteArray &body : std::as_const(m_endpoint->bodies)) {
        QCOMPARE(QJsonDocument::fromJson(body).object().value(QStringLiteral("api_key")).toString(),
                 QStringLiteral("tok-test"));
        for (const QJsonValue &event : batchOf(body))
            events.append(event.toObject());
        allBodies += body;
    }
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].value(QStringLiteral("event")).toString(), QStringLiteral("export_started"));
    QCOMPARE(events[1].value(QStringLiteral("event")).toString(), QStringLiteral("document_created"));
    QVERIFY(!events[0].value(QStringLiteral("distinct_id")).toString().isEmpty());
    QCOMPARE(events[0].value(QStringLiteral("distinct_id")), events[1].value(QStringLiteral("distinct_id")));

    const QJsonObject props = events[0].value(QStringLiteral("properties")).toObject();
    QCOMPARE(props.value(QStringLiteral("format")).toString(), QStringLiteral("h264"));
    QCOMPARE(props.value(QStringLiteral("transparent")), QJsonValue(true));
    QCOMPARE(props.value(QStringLiteral("distribution")).toString(), QStringLiteral("direct"));
    QCOMPARE(props.value(QStringLiteral("app")).toString(), QStringLiteral("kinora"));
    // The kind of each number survives the wire: 3 is an integer, 3.0 a double.
    QVERIFY2(allBodies.contains("\"scene_count\":3,") || allBodies.contains("\"scene_count\":3}"), allBodies);
    QVERIFY2(allBodies.contains("\"duration_s\":3.0"), allBodies);

    const QJsonObject bare = events[1].value(QStringLiteral("properties")).toObject();
    QCOMPARE(bare.value(QStringLiteral("distribution")).toString(), QStringLiteral("direct"));
    QVERIFY(!bare.contains(QStringLiteral("$set")));
}

void TestUsageAnalytics::trackEventFromAWorkerThread()
{
    // A document may be created off the main thread; its event still goes out from the
    // client's own thread.
    std::thread worker([] { trackEvent(QStringLiteral("document_created")); });
    worker.join();
    QTRY_COMPARE(m_endpoint->bodies.size(), 1);
    QCOMPARE(batchOf(m_endpoint->bodies.first()).first().toObject().value(QStringLiteral("event")).toString(),
             QStringLiteral("document_created"));
}

void TestUsageAnalytics::disabledUsageDataSendsNothing()
{
    QSettings().setValue(QString(kUsageDataEnabledKey), false);
    QVERIFY(!isAnalyticsEnabled());
    trackEvent(QStringLiteral("document_created"));
    sendAnalyticsOptInProperties();
    QCOMPARE(AnalyticsClient::shared().pendingCount(), 0);

    // Turning it back on takes effect at the next call: the switch is read every time. The
    // client sends in the order of capture, so once this event is delivered anything let
    // through before it would have arrived too.
    QSettings().setValue(QString(kUsageDataEnabledKey), true);
    QVERIFY(isAnalyticsEnabled());
    trackEvent(QStringLiteral("document_created"));
    QTRY_COMPARE(m_endpoint->bodies.size(), 1);
    QTRY_COMPARE(AnalyticsClient::shared().pendingCount(), 0);
    QCOMPARE(m_endpoint->eventNames(), QStringList{QStringLiteral("document_created")});
}

void TestUsageAnalytics::optInPropertiesOnlyWhenEnabled()
{
    QVERIFY(isAnalyticsEnabled()); // absent key means on
    sendAnalyticsOptInProperties();
    QTRY_COMPARE(m_endpoint->bodies.size(), 1);
    const QJsonArray batch = batchOf(m_endpoint->bodies.first());
    QCOMPARE(batch.size(), 1);
    const QJsonObject event = batch.first().toObject();
    QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("$set"));
    const QJsonObject person =
        event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("$set")).toObject();
    QCOMPARE(person.value(QStringLiteral("distribution")).toString(), QStringLiteral("direct"));
    QCOMPARE(person.value(QStringLiteral("analytics_opt_in")), QJsonValue(true));
}

void TestUsageAnalytics::optedOutClientDropsEverything()
{
    // A client of its own: the shared one must stay opted in for the other cases.
    AnalyticsClient client;
    client.setup(configurationFor(m_endpoint->url()));
    client.capture(QStringLiteral("queued_before"), {});
    client.optOut();
    QVERIFY(client.isOptedOut());
    client.capture(QStringLiteral("after"), {{QStringLiteral("x"), 1}});
    QCOMPARE(client.pendingCount(), 0);
    // The send asked for by the first capture runs now; a batch it sent would be in flight.
    QCoreApplication::sendPostedEvents(&client, QEvent::MetaCall);
    QCOMPARE(client.pendingCount(), 0);
    QVERIFY(m_endpoint->bodies.isEmpty());
}

void TestUsageAnalytics::deadEndpointNeitherBlocksNorFails()
{
    AnalyticsClient client;
    AnalyticsConfiguration configuration =
        configurationFor(QUrl(QStringLiteral("http://127.0.0.1:%1/batch").arg(deadPort())));
    configuration.maxAttempts = 2;
    client.setup(configuration);
    QSignalSpy finished(&client, &AnalyticsClient::batchFinished);

    // Capturing must not wait for the network: had it waited, the refused attempts would be
    // over and the events given up by the time it returns.
    for (int i = 0; i < 50; ++i)
        client.capture(QStringLiteral("media_added"), {{QStringLiteral("source"), QStringLiteral("panel")}});
    QVERIFY2(finished.isEmpty(), "capturing waited for the network");
    QCOMPARE(client.pendingCount(), 50);

    // Two refused attempts, then the events are given up.
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(0).toInt(), 50);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(finished.at(1).at(1).toBool(), false);
    QTRY_COMPARE(client.pendingCount(), 0);
}

void TestUsageAnalytics::silentEndpointTimesOutAndRetries()
{
    m_endpoint->answer = LocalEndpoint::Answer::silence;
    AnalyticsClient client;
    AnalyticsConfiguration configuration = configurationFor(m_endpoint->url());
    configuration.requestTimeout = std::chrono::milliseconds(1500);
    client.setup(configuration);
    QSignalSpy finished(&client, &AnalyticsClient::batchFinished);

    // The caller goes on at once although the request will hang until its timeout: had it
    // waited, the timeout would have ended the request by the time it returns.
    client.capture(QStringLiteral("scene_added"), {{QStringLiteral("method"), QStringLiteral("empty")}});
    QCoreApplication::processEvents(); // the request is posted now
    QVERIFY2(finished.isEmpty(), "capturing waited for the network");
    QTRY_VERIFY(!m_endpoint->bodies.isEmpty());
    QVERIFY(finished.isEmpty());

    // The endpoint swallows the request; the timeout ends it and the retry brings it back.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1, 5000);
    QCOMPARE(finished.first().at(1).toBool(), false);
    m_endpoint->answer = LocalEndpoint::Answer::ok;
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().at(1).toBool(), 5000);
    QCOMPARE(client.pendingCount(), 0);
    QVERIFY(m_endpoint->bodies.size() >= 2);
    QCOMPARE(batchOf(m_endpoint->bodies.last()).first().toObject().value(QStringLiteral("event")).toString(),
             QStringLiteral("scene_added"));
}

void TestUsageAnalytics::queueDropsOldestBeyondItsLimit()
{
    m_endpoint->answer = LocalEndpoint::Answer::serverError;
    AnalyticsClient client;
    AnalyticsConfiguration configuration = configurationFor(m_endpoint->url());
    configuration.maxQueuedEvents = 5;
    configuration.maxAttempts = 1;
    client.setup(configuration);
    for (int i = 0; i < 8; ++i)
        client.capture(QStringLiteral("e%1").arg(i), {});
    QCOMPARE(client.pendingCount(), 5);

    QTRY_COMPARE(m_endpoint->bodies.size(), 1);
    const QJsonArray batch = batchOf(m_endpoint->bodies.first());
    QCOMPARE(batch.size(), 5);
    QCOMPARE(batch.first().toObject().value(QStringLiteral("event")).toString(), QStringLiteral("e3"));
    QTRY_COMPARE(client.pendingCount(), 0); // a 500 with one attempt allowed drops them
}

// The user's switch acts at once: off, a batch due for a retry and one on its way are
// dropped; on again, events are sent without a restart.
void TestUsageAnalytics::switchingUsageDataOffStopsRetriesAndTheBatchInFlight()
{
    AnalyticsClient &client = AnalyticsClient::shared();
    QSignalSpy finished(&client, &AnalyticsClient::batchFinished);

    // A refused batch waits for its retry.
    m_endpoint->answer = LocalEndpoint::Answer::serverError;
    trackEvent(QStringLiteral("refused"));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(client.pendingCount(), 1);
    setUsageDataEnabled(false);
    QVERIFY(!isAnalyticsEnabled());
    QVERIFY(client.isOptedOut());
    QCOMPARE(client.pendingCount(), 0);

    // A batch on its way is abandoned, not left to its time-out.
    setUsageDataEnabled(true);
    m_endpoint->answer = LocalEndpoint::Answer::silence;
    trackEvent(QStringLiteral("in_flight"));
    QTRY_VERIFY(m_endpoint->eventNames().contains(QStringLiteral("in_flight")));
    QCOMPARE(client.pendingCount(), 1);
    setUsageDataEnabled(false);
    QCOMPARE(client.pendingCount(), 0);
    trackEvent(QStringLiteral("while_off"));
    client.capture(QStringLiteral("while_off"), {});
    QCOMPARE(client.pendingCount(), 0);

    // On again without a restart. Sending keeps the order of capture, so once the marker has
    // arrived a retry of anything dropped before it would have arrived too.
    m_endpoint->answer = LocalEndpoint::Answer::ok;
    setUsageDataEnabled(true);
    QVERIFY(!client.isOptedOut());
    trackEvent(QStringLiteral("marker"));
    QTRY_VERIFY(m_endpoint->eventNames().contains(QStringLiteral("marker")));
    QTRY_COMPARE(client.pendingCount(), 0);
    const QStringList sent = m_endpoint->eventNames();
    QCOMPARE(sent.count(QStringLiteral("refused")), 1);
    QCOMPARE(sent.count(QStringLiteral("in_flight")), 1);
    QVERIFY(!sent.contains(QStringLiteral("while_off")));
}

KINORA_TEST_GUILESS_MAIN(TestUsageAnalytics)
#include "tst_usage_analytics.moc"
