#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kinora::analytics {

// Where usage events go and how patiently. The token and the endpoint come from the settings
// ("analytics/projectToken", "analytics/endpoint"), falling back to the values the build was
// configured with; either one empty means nothing is ever sent.
struct AnalyticsConfiguration
{
    QString projectToken;
    QUrl endpoint;
    // A request that has not finished by then is abandoned and its events retried later.
    std::chrono::milliseconds requestTimeout{10'000};
    // The pause after a failed delivery before the next attempt.
    std::chrono::milliseconds retryDelay{30'000};
    // Events waiting to be sent beyond this are dropped, oldest first.
    int maxQueuedEvents = 1000;
    // A batch that failed this many times is dropped.
    int maxAttempts = 3;

    // True when the token is set and the endpoint is https (or http to this machine, for
    // tests): the token and the anonymous id never travel in clear text.
    bool canSend() const;

    static AnalyticsConfiguration fromSettings();
};

// The product-analytics client: collects captured events and posts them in batches to the
// ingestion endpoint as JSON:
//
//     {"api_key": <token>, "batch": [{"event": <name>, "distinct_id": <anonymous id>,
//       "uuid": <event id>, "timestamp": <ISO-8601 UTC>, "properties": {...}}]}
//
// Person properties travel as "$set" inside an event's properties. Registered properties are
// added to every event (an event's own property of the same name wins).
//
// capture() may be called from any thread and never waits for the network: the event is
// queued and the object's own thread sends it when its event loop next runs. Delivery
// failures are retried a few times and then dropped; nothing is reported to the caller.
class AnalyticsClient : public QObject
{
    Q_OBJECT

public:
    explicit AnalyticsClient(QObject *parent = nullptr);
    ~AnalyticsClient() override;

    // The process-wide client. It lives on the application's main thread.
    static AnalyticsClient &shared();

    // Takes the configuration. With a configuration that can send, the anonymous id is read
    // from the settings ("analytics/distinctId") or made and stored there once.
    void setup(const AnalyticsConfiguration &configuration);

    // Properties added to every later event.
    void registerProperties(const QVariantMap &properties);

    // From now on every capture is dropped: what waits is discarded, a retry that was due is
    // cancelled and a batch on its way is abandoned. Safe from any thread; called on the
    // client's own thread, nothing is pending any more when it returns.
    void optOut();
    // Captures are taken again from now on (the user switched usage data back on).
    void optIn();
    bool isOptedOut() const;

    // Queues one event. Property values are integers (qint64), doubles, booleans or strings.
    void capture(const QString &event, const QVariantMap &properties);
    void capture(const QString &event, const QVariantMap &properties, const QVariantMap &personProperties);

    // Events captured but not yet delivered (including a batch in flight).
    int pendingCount() const;

signals:
    // After every delivery attempt: how many events it carried and whether the endpoint
    // accepted them (a 2xx answer).
    void batchFinished(int eventCount, bool delivered);

private:
    struct Pending
    {
        QVariantMap event;
        int attempts = 0;
    };

    void scheduleFlush();
    void flush();
    void finishBatch(QNetworkReply *reply);
    void stopSending();

    mutable QMutex m_mutex;
    AnalyticsConfiguration m_configuration; // guarded by m_mutex
    QVariantMap m_registered;               // guarded by m_mutex
    QString m_distinctId;                   // guarded by m_mutex
    QList<Pending> m_queue;                 // guarded by m_mutex
    QList<Pending> m_inFlight;              // guarded by m_mutex; the batch being posted
    bool m_optedOut = false;                // guarded by m_mutex
    bool m_flushScheduled = false;          // guarded by m_mutex

    // Used on this object's thread only.
    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_retryTimer = nullptr;
    QNetworkReply *m_reply = nullptr; // the batch in flight
};

// The JSON text of a value as it is sent. Unlike QJsonDocument it keeps the kind of a number:
// integers are written exactly, doubles always with a fraction or an exponent ("3.0", "7.5",
// "1e+21"), so the receiver tells 3 from 3.0; non-finite doubles (which JSON cannot hold)
// become null. Maps become objects, lists arrays, anything else its text.
QByteArray jsonText(const QVariant &value);

} // namespace kinora::analytics
