#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>
#include <optional>

class QSocketNotifier;

namespace kinora::preview {

// The binary way for captured pixels to leave the page: a WebSocket server on the loopback
// address that only our page knows how to reach. The page connects to url() (which carries
// a per-instance secret; a connection with another path is closed at once). A frame goes
// as `k` slices, each over its own connection: on each, a text message "<token>|<i>|<k>"
// followed by one binary message with slice i. Each slice is
// acknowledged with the text "<token>|<i>" once it is stored; when the page has all
// acknowledgements, the whole frame is here under its token.
//
// The server is our own, on plain sockets: a message is read from the socket straight into
// the buffer it is then kept and taken in, and that buffer serves the next frame once the
// frame taken from it is let go. (The general-purpose WebSocket classes copied each frame
// several times and spent over 100 ms of this thread on one 1080p frame.)
class FrameSocket : public QObject
{
    Q_OBJECT
public:
    // Frames nobody took are dropped beyond this many.
    static constexpr int maxHeldFrames = 4;
    // A larger message closes its connection: a 16384 x 16384 RGBA frame, the largest
    // frame buffer there is.
    static constexpr qsizetype maxMessageBytes = qsizetype(16384) * 16384 * 4;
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
    void discard(const QString &token)
    {
        m_frames.remove(token);
        m_wire.remove(token);
    }
    // How long the bytes of a frame that is here took to come in, from the first of its
    // bytes to the last (the slowest slice), in milliseconds; -1 for no such frame.
    double wireMs(const QString &token) const { return m_wire.value(token, -1.0); }

signals:
    // A whole frame is here under `token`, before its last acknowledgement leaves.
    void arrived(const QString &token);

private:
    class Peer;
    void accept();
    void textFrom(Peer *peer, const QString &text);
    void binaryFrom(Peer *peer, const QByteArray &bytes, double wireMs);
    void drop(Peer *peer);

    UniqueFd m_listener;
    QSocketNotifier *m_accepting = nullptr;
    QString m_secret;
    QString m_url;
    // Gone once this object is: a connection reading in a loop stops when told a frame
    // made someone delete us.
    std::shared_ptr<int> m_life;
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
        double wireMs = 0;
    };
    void store(Peer *peer, const Slice &slice, const QByteArray &bytes, double wireMs);

    std::vector<std::unique_ptr<Peer>> m_peers;
    QHash<Peer *, Slice> m_announced; // the slice each connection announced last
    QHash<QString, Parts> m_partial;        // frames still missing slices
    QHash<QString, QByteArray> m_frames;
    QHash<QString, double> m_wire;
    QList<QString> m_order; // tokens in arrival order, oldest first
};

} // namespace kinora::preview
