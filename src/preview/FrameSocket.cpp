/*
 * Receives frames from the page over a loopback WebSocket and holds them by token until take()
 * collects them. accept() makes a Peer per connection; the peer does the handshake, then passes
 * each message to textFrom() or binaryFrom(). A text message announces which slice the next binary
 * message on that connection carries, and store() joins the slices, acknowledges each one and
 * emits arrived() when the frame is whole. Slots of that signal may delete the socket, so peers
 * watch m_life and touch no member once it has expired.
 */
#include "preview/FrameSocket.h"

#include "preview/WebSocketWire.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QUuid>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kinora::preview {

namespace {

// Text messages are announcements of a few dozen bytes.
constexpr qsizetype kMaxTextBytes = 4096;
// Applies while the blank line that ends the request has not been found.
constexpr qsizetype kMaxRequestBytes = 8192;

bool fromLoopback(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in &>(address).sin_addr.s_addr) >> 24) == 127;
    return false;
}

} // namespace

// One connection from the page: its handshake, then its frames.
class FrameSocket::Peer
{
public:
    Peer(FrameSocket &owner, UniqueFd fd)
        : m_owner(owner), m_fd(std::move(fd)), m_reader(FrameSocket::maxMessageBytes, kMaxTextBytes),
          m_read(std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read)),
          m_write(std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Write))
    {
        // A socket is writable nearly all the time, so this notifier would fire without pause.
        // flush() turns it on only while bytes are waiting.
        m_write->setEnabled(false);
        QObject::connect(m_read.get(), &QSocketNotifier::activated, &owner, [this] { readable(); });
        QObject::connect(m_write.get(), &QSocketNotifier::activated, &owner, [this] { flush(); });
    }

    bool isClosed() const { return !m_fd.valid(); }

    void sendText(const QString &text) { send(serverFrame(WebSocketOpcode::text, text.toUtf8())); }

    void close()
    {
        // The notifiers stop before the descriptor closes, so they never watch a closed one. The
        // object itself lives on until the owner erases it.
        m_read->setEnabled(false);
        m_write->setEnabled(false);
        m_fd.close();
    }

private:
    void readable()
    {
        if (!m_open)
            return handshake();
        const std::weak_ptr<int> life = m_owner.m_life;
        while (!isClosed()) {
            char *at = m_reader.space();
            const qsizetype room = m_reader.spaceSize();
            // recv() with no room would return 0, which reads as the end of the connection.
            if (!at || room <= 0)
                return m_owner.drop(this);
            const ssize_t got = ::recv(m_fd.get(), at, std::size_t(room), 0);
            if (got < 0 && errno == EINTR)
                continue;
            // The socket is drained; the notifier calls again when more arrives.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0)
                return m_owner.drop(this); // the page went away, maybe mid-frame
            if (!m_counting) {
                m_since.start();
                m_counting = true;
            }
            // The order matters: dispatch() may end with this object deleted, and the loop
            // condition reads a member.
            if (!dispatch(m_reader.commit(got)) || life.expired())
                return;
        }
    }

    // False when nothing more is to be read on this connection (or from this object).
    bool dispatch(WebSocketReader::Event event)
    {
        switch (event) {
        case WebSocketReader::Event::none:
            return true;
        case WebSocketReader::Event::text:
            m_counting = false;
            m_owner.textFrom(this, m_reader.takeText());
            return true;
        case WebSocketReader::Event::binary: {
            m_counting = false;
            const std::weak_ptr<int> life = m_owner.m_life;
            // The elapsed nanoseconds become milliseconds: 2500000 is 2.5.
            m_owner.binaryFrom(this, m_reader.takeBinary(), double(m_since.nsecsElapsed()) / 1e6);
            return !life.expired();
        }
        case WebSocketReader::Event::ping:
            // A pong must carry the same payload as its ping.
            send(serverFrame(WebSocketOpcode::pong, m_reader.control()));
            return true;
        case WebSocketReader::Event::close:
        case WebSocketReader::Event::failed:
            // If this send fails, it has dropped the peer already, and the drop() below returns
            // early.
            send(serverCloseFrame(m_reader.closeCodeToSend()));
            m_owner.drop(this);
            return false;
        }
        return false;
    }

    void handshake()
    {
        char chunk[1024];
        for (;;) {
            const ssize_t got = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got <= 0)
                return m_owner.drop(this);
            // The request may come in several pieces over several calls, so it is collected in a
            // member until the blank line is there.
            m_request.append(chunk, got);
            const qsizetype end = m_request.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_request.size() > kMaxRequestBytes)
                    return refuse();
                continue;
            }
            const auto request = readUpgradeRequest(m_request.left(end + 4));
            // The path must be the secret that m_url contains, so a client that was not given the
            // URL is refused.
            if (!request || QString::fromUtf8(request->path) != QLatin1Char('/') + m_owner.m_secret)
                return refuse();
            send(upgradeResponse(request->key));
            m_open = true;
            // Whatever came after the request is the start of the first frame.
            const QByteArray rest = m_request.mid(end + 4);
            m_request = QByteArray();
            const std::weak_ptr<int> life = m_owner.m_life;
            // Fed in pieces no larger than the reader's free space, since one commit may take less
            // than everything left. The same deletion check applies as in readable().
            for (qsizetype at = 0; at < rest.size();) {
                const qsizetype count = std::min(m_reader.spaceSize(), rest.size() - at);
                if (count <= 0)
                    return m_owner.drop(this);
                std::memcpy(m_reader.space(), rest.constData() + at, std::size_t(count));
                at += count;
                if (!dispatch(m_reader.commit(count)) || life.expired())
                    return;
            }
            return readable();
        }
    }

    void refuse()
    {
        send(refusalResponse());
        m_owner.drop(this);
    }

    void send(const QByteArray &bytes)
    {
        if (isClosed())
            return;
        // Queued behind whatever is still unsent, so replies keep their order even when the socket
        // is full.
        m_out.append(bytes);
        flush();
    }

    void flush()
    {
        while (!m_out.isEmpty() && !isClosed()) {
            // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of
            // raising SIGPIPE, which would end the process by default.
            const ssize_t sent = ::send(m_fd.get(), m_out.constData(), std::size_t(m_out.size()), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (sent < 0) {
                m_out.clear();
                return m_owner.drop(this);
            }
            // send() may take only part: if 6 of 10 bytes go out, the other 4 stay for the next
            // round.
            m_out.remove(0, sent);
        }
        m_write->setEnabled(!m_out.isEmpty() && !isClosed());
    }

    FrameSocket &m_owner;
    UniqueFd m_fd;
    WebSocketReader m_reader;
    // Declared after the descriptor, so they go before it is closed.
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    bool m_open = false; // the handshake is done
    // Since the first byte after the last whole message: the time the next one takes to come in.
    QElapsedTimer m_since;
    bool m_counting = false;
    QByteArray m_request;
    QByteArray m_out;
};

// If any step of the set-up fails, m_listener stays invalid and m_url empty, and isListening()
// reports false.
FrameSocket::FrameSocket(QObject *parent)
    : QObject(parent), m_secret(QUuid::createUuid().toString(QUuid::Id128)), m_life(std::make_shared<int>(0))
{
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() then writes the chosen one into
    // `address` for the URL.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (!listener.valid() || ::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener.get(), 16) != 0
        || ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_listener = std::move(listener);
    m_url = QStringLiteral("ws://127.0.0.1:%1/%2").arg(ntohs(address.sin_port)).arg(m_secret);
    m_accepting = new QSocketNotifier(m_listener.get(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &FrameSocket::accept);
}

FrameSocket::~FrameSocket()
{
    // Expires first, so a peer's read loop still on the stack sees that it must stop.
    m_life.reset();
    m_peers.clear();
    // Deleted by hand because QObject would delete its children only after the members, and so the
    // listening descriptor, are gone.
    delete m_accepting;
}

bool FrameSocket::isListening() const
{
    return m_listener.valid();
}

QString FrameSocket::newToken()
{
    // Gives f1, f2 and so on, without the '|' that separates the fields of an announcement.
    return QStringLiteral("f%1").arg(++m_nextToken);
}

std::optional<QByteArray> FrameSocket::take(const QString &token)
{
    const auto it = m_frames.find(token);
    if (it == m_frames.end())
        return std::nullopt;
    // A frame can be taken once. Its entries leave all three containers together, because the
    // limit in store() counts m_order.
    QByteArray bytes = std::move(it.value());
    m_frames.erase(it);
    m_wire.remove(token);
    m_order.removeOne(token);
    return bytes;
}

void FrameSocket::accept()
{
    for (;;) {
        // Non-blocking, because the peers read until the socket reports that it is empty.
        UniqueFd fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!fromLoopback(fd.get()))
            continue;
        m_peers.push_back(std::make_unique<Peer>(*this, std::move(fd)));
    }
}

void FrameSocket::drop(Peer *peer)
{
    // The map is keyed by the peer's address, which a later Peer could get again.
    m_announced.remove(peer);
    // A second call for the same peer stops here, so its removal is queued once.
    if (peer->isClosed())
        return;
    peer->close();
    // The peer may be the caller: it goes once the event loop is back here.
    QMetaObject::invokeMethod(
        this,
        [this, peer] {
            std::erase_if(m_peers, [peer](const std::unique_ptr<Peer> &p) { return p.get() == peer; });
        },
        Qt::QueuedConnection);
}

void FrameSocket::textFrom(Peer *peer, const QString &text)
{
    const QStringList fields = text.split(QLatin1Char('|'));
    bool indexOk = false, countOk = false;
    Slice slice;
    if (fields.size() == 3) {
        slice = {fields.at(0), fields.at(1).toInt(&indexOk), fields.at(2).toInt(&countOk)};
    }
    // "f3|0|4" announces the first of four slices of f3. Anything malformed also cancels an
    // earlier announcement, so the next bytes are ignored rather than stored under the wrong
    // slice.
    if (!indexOk || !countOk || slice.token.isEmpty() || slice.count < 1 || slice.count > 64 || slice.index < 0
        || slice.index >= slice.count) {
        m_announced.remove(peer);
        return;
    }
    m_announced.insert(peer, slice);
}

void FrameSocket::binaryFrom(Peer *peer, const QByteArray &bytes, double wireMs)
{
    const auto it = m_announced.find(peer);
    if (it == m_announced.end())
        return; // bytes without an announcement belong to nobody
    const Slice slice = it.value();
    // An announcement covers one binary message; another needs its own text first.
    m_announced.erase(it);
    store(peer, slice, bytes, wireMs);
}

void FrameSocket::store(Peer *peer, const Slice &slice, const QByteArray &bytes, double wireMs)
{
    Parts &parts = m_partial[slice.token];
    if (parts.slices.isEmpty())
        parts.slices.resize(slice.count);
    if (parts.slices.size() != slice.count) {
        m_partial.remove(slice.token); // slices that disagree on their count: drop the frame
        return;
    }
    // A slice sent again replaces its bytes without being counted twice.
    if (parts.slices[slice.index].isNull())
        ++parts.received;
    parts.slices[slice.index] = bytes.isNull() ? QByteArray("") : bytes;
    // The longest slice, not the sum, as slices may travel over several connections at once: 3 ms
    // and 5 ms give 5.
    parts.wireMs = std::max(parts.wireMs, wireMs);
    // Kept as a value because `parts` may be erased before the end of the method.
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
        const double wire = parts.wireMs;
        m_partial.remove(slice.token); // `parts` goes with it
        // A token completed again keeps its place, so m_order holds no duplicates.
        if (!m_frames.contains(slice.token))
            m_order.append(slice.token);
        m_frames.insert(slice.token, whole);
        m_wire.insert(slice.token, wire);
        // Frames nobody took are discarded, the earliest completed first.
        while (m_order.size() > maxHeldFrames) {
            const QString oldest = m_order.takeFirst();
            m_frames.remove(oldest);
            m_wire.remove(oldest);
        }
    }
    // Frames left incomplete (a page that went away mid-frame) are bounded too.
    while (m_partial.size() > maxHeldFrames)
        m_partial.erase(m_partial.begin());
    peer->sendText(slice.token + QLatin1Char('|') + QString::number(slice.index));
    // Comes last because a slot may take the frame or delete this object; no member is used
    // afterwards.
    if (complete && m_frames.contains(slice.token))
        emit arrived(slice.token);
}

} // namespace kinora::preview
