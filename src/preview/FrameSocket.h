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
// a per-instance secret; a connection with another path is closed at once). A frame goes
// as `k` slices, each over its own connection: on each, a text message "<token>|<i>|<k>"
// followed by one binary message with slice i. Each slice is
// acknowledged with the text "<token>|<i>" once it is stored; when the page has all
// acknowledgements, the whole frame is here under its token.
class FrameSocket : public QObject
{
    Q_OBJECT
public:
    // Frames nobody took are dropped beyond this many.
    static constexpr int maxHeldFrames = 4;
    // How many connections the page opens and how many slices a frame is cut into. Several
    // parallel connections measured no faster than one for a 1080p frame here.
    static constexpr int slices = 1;

    explicit FrameSocket(QObject *parent = nullptr);
    ~FrameSocket() override;

    bool isListening() const;
    // "ws://127.0.0.1:<port>/<secret>"; empty when the server could not listen.
    QString url() const { return m_url; }

    // A token for the next frame.
    QString newToken();
    // Whether the whole frame of a token is here.
    bool has(const QString &token) const { return m_frames.contains(token); }
    // The bytes that arrived under a token (removed here), if any.
    std::optional<QByteArray> take(const QString &token);
    // Drops the bytes of a token that will not be taken.
    void discard(const QString &token) { m_frames.remove(token); }

signals:
    // A whole frame is here under `token`, before its last acknowledgement leaves.
    void arrived(const QString &token);

private:
    void accept();

    QWebSocketServer *m_server = nullptr;
    QString m_secret;
    QString m_url;
    quint64 m_nextToken = 0;
    struct Slice
    {
        QString token;
        int index = 0;
        int count = 0;
    };
    struct Parts
    {
        QList<QByteArray> slices;
        int received = 0;
    };
    void store(QWebSocket *socket, const Slice &slice, const QByteArray &bytes);

    QHash<QWebSocket *, Slice> m_announced; // the slice each socket announced last
    QHash<QString, Parts> m_partial;        // frames still missing slices
    QHash<QString, QByteArray> m_frames;
    QList<QString> m_order; // tokens in arrival order, oldest first
};

} // namespace kinora::preview
