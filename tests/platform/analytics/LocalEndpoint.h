/*
 * Gives tests a real HTTP peer whose received requests they can inspect. Bytes from each
 * connection gather in a buffer of its own until a whole request is there; its head and body are
 * then recorded and the current answer is sent. The event queries parse the recorded bodies afresh
 * at each call, so clearing that list also resets them. Everything runs on signals, so the event
 * loop of the endpoint's thread must run for requests to arrive.
 */
#pragma once

#include "platform/analytics/AnalyticsClient.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// A minimal HTTP/1.1 endpoint on 127.0.0.1: records each request body and answers with the
// chosen status, or never answers at all.
class LocalEndpoint : public QObject
{
public:
    enum class Answer { ok, serverError, silence };

    LocalEndpoint()
    {
        // No port is given, so the system picks a free one and url() has to ask the server for it.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/batch").arg(m_server.serverPort()));
    }

    // The names of the events of every batch received, in order.
    QStringList eventNames() const
    {
        QStringList events;
        for (const QByteArray &body : bodies) {
            // A body that is not a JSON object with a batch array parses to an empty array and
            // adds no names.
            const QJsonArray batch = QJsonDocument::fromJson(body).object().value(QStringLiteral("batch")).toArray();
            for (const QJsonValue &event : batch)
                events.append(event.toObject().value(QStringLiteral("event")).toString());
        }
        return events;
    }

    // The properties of every received event named `name`, in order.
    QList<QJsonObject> eventsNamed(const QString &name) const
    {
        QList<QJsonObject> found;
        for (const QByteArray &body : bodies) {
            const QJsonArray batch = QJsonDocument::fromJson(body).object().value(QStringLiteral("batch")).toArray();
            for (const QJsonValue &event : batch) {
                if (event.toObject().value(QStringLiteral("event")).toString() == name)
                    found << event.toObject().value(QStringLiteral("properties")).toObject();
            }
        }
        return found;
    }

    // A new endpoint, owned by `owner`, that the process's usage analytics send to.
    static LocalEndpoint *receivingAnalytics(QObject *owner)
    {
        auto *endpoint = new LocalEndpoint;
        endpoint->setParent(owner);
        kinora::analytics::AnalyticsConfiguration configuration;
        configuration.projectToken = QStringLiteral("tok-test");
        configuration.endpoint = endpoint->url();
        kinora::analytics::AnalyticsClient::shared().setup(configuration);
        return endpoint;
    }

    // Read when a request is complete, so a change affects later requests, not those already
    // answered.
    Answer answer = Answer::ok;
    QList<QByteArray> bodies;
    // Request line and headers, without the closing blank line; appended together with `bodies`,
    // so equal indexes match unless just one list is cleared.
    QList<QByteArray> heads;

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // TCP may split a request anywhere, so an incomplete head or body stays buffered until the
        // next readyRead.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            // The header name and colon take 15 characters; trimming drops the carriage return
            // left by the split. Without this header the length stays 0 and the body is empty.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        heads.append(head);
        bodies.append(buffer.mid(headEnd + 4, length));
        // Removing exactly one request lets the next one on a kept-open connection start at the
        // front of the buffer.
        buffer.remove(0, headEnd + 4 + length);
        // Checked after recording, so tests can see that an unanswered request arrived.
        if (answer == Answer::silence)
            return;
        const QByteArray status = answer == Answer::ok ? "200 OK" : "500 Internal Server Error";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
