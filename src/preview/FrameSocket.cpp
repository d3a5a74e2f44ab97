#include "preview/FrameSocket.h"

#include <QHostAddress>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

namespace kinora::preview {

FrameSocket::FrameSocket(QObject *parent)
    : QObject(parent), m_secret(QUuid::createUuid().toString(QUuid::Id128))
{
    m_server = new QWebSocketServer(QStringLiteral("plinkwave-frames"), QWebSocketServer::NonSecureMode, this);
    if (m_server->listen(QHostAddress::LocalHost, 0))
        m_url = QStringLiteral("ws://127.0.0.1:%1/%2").arg(m_server->serverPort()).arg(m_secret);
    connect(m_server, &QWebSocketServer::newConnection, this, &FrameSocket::accept);
}

FrameSocket::~FrameSocket()
{
    m_server->close();
}

bool FrameSocket::isListening() const
{
    return m_server->isListening();
}

QString FrameSocket::newToken()
{
    return QStringLiteral("f%1").arg(++m_nextToken);
}

std::optional<QByteArray> FrameSocket::take(const QString &token)
{
    const auto it = m_frames.find(token);
    if (it == m_frames.end())
        return std::nullopt;
    QByteArray bytes = std::move(it.value());
    m_frames.erase(it);
    m_order.removeOne(token);
    return bytes;
}

void FrameSocket::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const bool ours = socket->peerAddress().isLoopback()
                          && socket->requestUrl().path() == QLatin1Char('/') + m_secret;
        if (!ours) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            const QStringList fields = text.split(QLatin1Char('|'));
            bool indexOk = false, countOk = false;
            Slice slice;
            if (fields.size() == 3) {
                slice = {fields.at(0), fields.at(1).toInt(&indexOk), fields.at(2).toInt(&countOk)};
            }
            if (!indexOk || !countOk || slice.token.isEmpty() || slice.count < 1 || slice.count > 64
                || slice.index < 0 || slice.index >= slice.count) {
                m_announced.remove(socket);
                return;
            }
            m_announced.insert(socket, slice);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
            const auto it = m_announced.find(socket);
            if (it == m_announced.end())
                return; // bytes without an announcement belong to nobody
            const Slice slice = it.value();
            m_announced.erase(it);
            store(socket, slice, bytes);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_announced.remove(socket);
            socket->deleteLater();
        });
    }
}

void FrameSocket::store(QWebSocket *socket, const Slice &slice, const QByteArray &bytes)
{
    Parts &parts = m_partial[slice.token];
    if (parts.slices.isEmpty())
        parts.slices.resize(slice.count);
    if (parts.slices.size() != slice.count) {
        m_partial.remove(slice.token); // slices that disagree on their count: drop the frame
        return;
    }
    if (parts.slices[slice.index].isNull())
        ++parts.received;
    parts.slices[slice.index] = bytes.isNull() ? QByteArray("") : bytes;
    const bool complete = parts.received == slice.count;
    if (complete) {
        // One slice is the frame itself: its bytes are shared, not copied (8 MB at 1080p).
        QByteArray whole;
        if (slice.count == 1) {
            whole = parts.slices.first();
        } else {
            qsizetype total = 0;
            for (const QByteArray &part : std::as_const(parts.slices))
                total += part.size();
            whole.reserve(total);
            for (const QByteArray &part : std::as_const(parts.slices))
                whole.append(part);
        }
        m_partial.remove(slice.token);
        if (!m_frames.contains(slice.token))
            m_order.append(slice.token);
        m_frames.insert(slice.token, whole);
        while (m_order.size() > maxHeldFrames)
            m_frames.remove(m_order.takeFirst());
    }
    // Frames left incomplete (a page that went away mid-frame) are bounded too.
    while (m_partial.size() > maxHeldFrames)
        m_partial.erase(m_partial.begin());
    socket->sendTextMessage(slice.token + QLatin1Char('|') + QString::number(slice.index));
    if (complete && m_frames.contains(slice.token))
        emit arrived(slice.token);
}

} // namespace kinora::preview
