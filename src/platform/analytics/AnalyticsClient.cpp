/*
 * Collects usage events under a mutex and posts them as JSON batches, one request at a time, from
 * the thread the client lives on. An event goes from capture() into m_queue, then flush() moves up
 * to a batch of them to m_inFlight and posts it, and finishBatch() drops them, or puts them back
 * at the front of the queue with a retry timer running. finishBatch() and the timer both lead back
 * to flush(), so the queue drains without further captures. The mutex is released before signals
 * are emitted or a reply is aborted, because the code reached from there locks it again.
 */
#include "platform/analytics/AnalyticsClient.h"

#include "platform/NetworkRules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtDebug>

#include <cmath>

namespace kinora::analytics {
namespace {

// A longer queue goes out in several requests: 250 waiting events leave as 100, 100 and 50, each
// posted when the one before was delivered.
constexpr int kMaxBatchSize = 100;

const QString kTokenKey = QStringLiteral("analytics/projectToken");
const QString kEndpointKey = QStringLiteral("analytics/endpoint");
const QString kDistinctIdKey = QStringLiteral("analytics/distinctId");

QByteArray stringText(const QString &text)
{
    // QJsonDocument does the escaping; the array brackets are cut off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text a, the wrapped form is ["a"], five bytes; the middle three are the quoted
    // string.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Writes the shortest digits that read back as the same double. 3.0 first comes out as "3" and
// gets ".0" added; 7.5 and 1e+21 already show that they are not integers and stay as they are.
QByteArray doubleText(double number)
{
    if (!std::isfinite(number))
        return QByteArrayLiteral("null");
    QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    if (!text.contains('.') && !text.contains('e') && !text.contains('n') && !text.contains('i'))
        text += ".0";
    return text;
}

} // namespace

bool AnalyticsConfiguration::canSend() const
{
    return !projectToken.isEmpty() && network::isSecureOrLoopback(endpoint);
}

// The built-in values apply only while a key is absent: a key stored with empty text stays empty,
// which turns sending off.
AnalyticsConfiguration AnalyticsConfiguration::fromSettings()
{
    const QSettings settings;
    AnalyticsConfiguration configuration;
    configuration.projectToken =
        settings.value(kTokenKey, QStringLiteral(KINORA_ANALYTICS_DEFAULT_TOKEN)).toString().trimmed();
    configuration.endpoint = QUrl(
        settings.value(kEndpointKey, QStringLiteral(KINORA_ANALYTICS_DEFAULT_ENDPOINT)).toString().trimmed());
    return configuration;
}

QByteArray jsonText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QByteArrayLiteral("null");
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    // Has its own case because values above the qint64 maximum would not survive toLongLong().
    case QMetaType::ULongLong:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(value.toDouble());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QByteArray text = "{";
        // Recursion handles nested maps and lists. QVariantMap iterates in key order, so equal
        // maps give the same text.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it != map.cbegin())
                text += ',';
            text += stringText(it.key()) + ':' + jsonText(it.value());
        }
        return text + '}';
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QByteArray text = "[";
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                text += ',';
            text += jsonText(list.at(i));
        }
        return text + ']';
    }
    default:
        return stringText(value.toString());
    }
}

AnalyticsClient::AnalyticsClient(QObject *parent) : QObject(parent) {}

AnalyticsClient::~AnalyticsClient() = default;

AnalyticsClient &AnalyticsClient::shared()
{
    // Never destroyed: events may still be captured while static objects are torn down.
    static AnalyticsClient *const instance = [] {
        auto *client = new AnalyticsClient;
        // The first caller may be on a worker thread, where queued flushes would depend on that
        // thread's event loop. An object can only be pushed away from its current thread, which
        // holds here as it was just created on it. Without an application object it stays on the
        // creating thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && app->thread() != client->thread())
            client->moveToThread(app->thread());
        return client;
    }();
    return *instance;
}

void AnalyticsClient::setup(const AnalyticsConfiguration &configuration)
{
    // Stays empty when the configuration cannot send, and then no id is written to the settings
    // either.
    QString distinctId;
    if (configuration.canSend()) {
        QSettings settings;
        distinctId = settings.value(kDistinctIdKey).toString();
        // Also true for an absent or damaged entry, which is replaced by a new id.
        if (QUuid::fromString(distinctId).isNull()) {
            distinctId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            settings.setValue(kDistinctIdKey, distinctId);
        }
    }
    QMutexLocker lock(&m_mutex);
    m_configuration = configuration;
    m_distinctId = distinctId;
}

void AnalyticsClient::registerProperties(const QVariantMap &properties)
{
    QMutexLocker lock(&m_mutex);
    m_registered.insert(properties);
}

void AnalyticsClient::optOut()
{
    {
        // The flag is set before stopSending() runs, since finishBatch() reads it to decide
        // against a retry. The lock ends with this block because that same call takes it again.
        QMutexLocker lock(&m_mutex);
        m_optedOut = true;
        m_queue.clear();
    }
    if (QThread::currentThread() == thread())
        stopSending();
    else
        QMetaObject::invokeMethod(this, [this] { stopSending(); }, Qt::QueuedConnection);
}

void AnalyticsClient::optIn()
{
    QMutexLocker lock(&m_mutex);
    m_optedOut = false;
}

void AnalyticsClient::stopSending()
{
    if (m_retryTimer)
        m_retryTimer->stop();
    // finishBatch() runs from the abort and, opted out, drops the batch.
    if (m_reply)
        m_reply->abort();
}

bool AnalyticsClient::isOptedOut() const
{
    QMutexLocker lock(&m_mutex);
    return m_optedOut;
}

int AnalyticsClient::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size() + m_inFlight.size());
}

void AnalyticsClient::capture(const QString &event, const QVariantMap &properties)
{
    capture(event, properties, {});
}

void AnalyticsClient::capture(const QString &event, const QVariantMap &properties,
                              const QVariantMap &personProperties)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_optedOut || !m_configuration.canSend())
            return;

        // Later inserts win: the event's own properties replace registered ones of the same name.
        QVariantMap props = m_registered;
        props.insert(properties);
        if (!personProperties.isEmpty())
            props.insert(QStringLiteral("$set"), personProperties);

        // The id and the timestamp are fixed at capture, so a retried event carries the same ones
        // on every attempt.
        QVariantMap record{
            {QStringLiteral("event"), event},
            {QStringLiteral("distinct_id"), m_distinctId},
            {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {QStringLiteral("properties"), props},
        };
        m_queue.append(Pending{std::move(record), 0});
        // Only waiting events count towards the limit, not those in flight. The newest event is
        // kept even when the limit is zero or negative.
        const qsizetype excess = m_queue.size() - qMax(1, m_configuration.maxQueuedEvents);
        if (excess > 0)
            m_queue.remove(0, excess);
        // One queued flush serves a whole burst of captures; flush() clears the flag before it
        // takes events, so a later capture schedules a new one.
        if (m_flushScheduled)
            return;
        m_flushScheduled = true;
    }
    scheduleFlush();
}

void AnalyticsClient::scheduleFlush()
{
    // Runs flush() on this object's thread at its next event-loop turn, whichever thread asks.
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void AnalyticsClient::flush()
{
    QNetworkRequest request;
    QByteArray body;
    {
        QMutexLocker lock(&m_mutex);
        m_flushScheduled = false;
        if (!m_inFlight.isEmpty() || (m_retryTimer && m_retryTimer->isActive()))
            return; // finishBatch() or the retry timer picks the queue up again
        if (m_optedOut || !m_configuration.canSend() || m_queue.isEmpty())
            return;

        // The events move to m_inFlight instead of being discarded, so that a failed delivery can
        // put them back. A non-empty m_inFlight also marks a request as running.
        const qsizetype count = qMin<qsizetype>(m_queue.size(), kMaxBatchSize);
        m_inFlight = m_queue.mid(0, count);
        m_queue.remove(0, count);

        QVariantList batch;
        for (const Pending &pending : std::as_const(m_inFlight))
            batch.append(pending.event);
        body = jsonText(QVariantMap{{QStringLiteral("api_key"), m_configuration.projectToken},
                                    {QStringLiteral("batch"), batch}});

        request.setUrl(m_configuration.endpoint);
        request.setTransferTimeout(int(m_configuration.requestTimeout.count()));
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Under this policy Qt follows a redirect only once the reply's redirectAllowed() signal is
    // emitted, so each one waits for a decision.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    // Created on first use, so it belongs to the thread that runs flush(), which may differ from
    // the one that constructed the client.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->post(request, body);
    network::keepRedirectsSecure(reply);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishBatch(reply); });
}

void AnalyticsClient::finishBatch(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_reply == reply)
        m_reply = nullptr;
    // Without an HTTP answer, as after a timeout or a refused connection, the attribute is missing
    // and the status reads 0, which counts as not delivered.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;

    int eventCount = 0;
    bool retryLater = false;
    {
        QMutexLocker lock(&m_mutex);
        eventCount = int(m_inFlight.size());
        if (!delivered && !m_optedOut) {
            QList<Pending> again;
            for (Pending &pending : m_inFlight) {
                // With maxAttempts at 3, the first and second failures requeue the event and the
                // third drops it.
                if (++pending.attempts < m_configuration.maxAttempts)
                    again.append(std::move(pending));
            }
            if (!again.isEmpty()) {
                // Retried events go in front to keep the capture order, which also makes them the
                // first to be trimmed: 100 retried plus 950 waiting under a limit of 1000 loses 50
                // of the retried ones.
                m_queue = again + m_queue;
                const qsizetype excess = m_queue.size() - qMax(1, m_configuration.maxQueuedEvents);
                if (excess > 0)
                    m_queue.remove(0, excess);
            }
            retryLater = !m_queue.isEmpty();
        }
        // Must be empty before flush() is called below, or that call would take the batch as still
        // running and return.
        m_inFlight.clear();
    }
    if (!delivered)
        qInfo().noquote() << "[Analytics] delivery failed:" << reply->errorString();
    // Emitted without the lock, so a slot may call pendingCount() or capture().
    emit batchFinished(eventCount, delivered);

    // After a failure newer events wait for the timer too, even if the failed batch itself was
    // given up.
    if (retryLater) {
        if (!m_retryTimer) {
            m_retryTimer = new QTimer(this);
            m_retryTimer->setSingleShot(true);
            connect(m_retryTimer, &QTimer::timeout, this, [this] { flush(); });
        }
        QMutexLocker lock(&m_mutex);
        m_retryTimer->start(m_configuration.retryDelay);
    } else {
        flush(); // events captured while the batch was in flight
    }
}

} // namespace kinora::analytics
