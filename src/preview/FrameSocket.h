#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace kinora::preview {

// The binary way for captured pixels to leave the page: a WebSocket server on the loopback
// address that only our page knows how to reach. The page connects to url() (which carries
// a per-instance secret; a connection with another path is closed at once), then for each
// frame sends a text message with the frame's token followed by one binary message with
// its bytes. The server keeps the bytes under the token and answers with the token as a
// text message, so when the page's call resolves the bytes are already here.
class FrameSocket : public QObject
{
    Q_OBJECT
public:
    // Frames nobody took are dropped beyond this many.
    static constexpr int maxHeldFrames = 4;

    explicit FrameSocket(QObject *parent = nullptr);
    ~FrameSocket() override;

    bool isListening() const;
    // "ws://127.0.0.1:<port>/<secret>"; empty when the server could not listen.
    QString url() const { return m_url; }

    // A token for the next frame.
    QString newToken();
    // The bytes that arrived under a token (removed here), if any.
    std::optional<QByteArray> take(const QString &token);
    // Drops the bytes of a token that will not be taken.
    void discard(const QString &token) { m_frames.remove(token); }

private:
    void accept();

    QWebSocketServer *m_server = nullptr;
    QString m_secret;
    QString m_url;
    quint64 m_nextToken = 0;
    QHash<QWebSocket *, QString> m_announced; // the token each socket sent last
    QHash<QString, QByteArray> m_frames;
    QList<QString> m_order; // tokens in arrival order, oldest first
};

} // namespace kinora::preview
