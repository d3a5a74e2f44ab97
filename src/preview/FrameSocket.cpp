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
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &token) { m_announced.insert(socket, token); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
            const QString token = m_announced.take(socket);
            if (token.isEmpty())
                return; // bytes without a token belong to nobody
            if (!m_frames.contains(token))
                m_order.append(token);
            m_frames.insert(token, bytes);
            while (m_order.size() > maxHeldFrames)
                m_frames.remove(m_order.takeFirst());
            socket->sendTextMessage(token);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_announced.remove(socket);
            socket->deleteLater();
        });
    }
}

} // namespace kinora::preview
