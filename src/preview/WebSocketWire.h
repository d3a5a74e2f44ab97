#pragma once

// The server's side of the WebSocket protocol, as far as the frame socket needs it: the
// opening handshake, the client's masked frames read straight into the buffer that then
// holds the message, and the few frames a server sends. No extensions, no subprotocols.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kinora::preview {

// What an opening handshake asked for.
struct WebSocketRequest
{
    QByteArray path;
    QByteArray key; // Sec-WebSocket-Key, as sent
};

// Reads an HTTP request head (up to its blank line): a GET that asks to upgrade to a
// WebSocket of version 13 with a key. None for anything else.
std::optional<WebSocketRequest> readUpgradeRequest(const QByteArray &head);
// The "101 Switching Protocols" answer to a handshake with `key`.
QByteArray upgradeResponse(const QByteArray &key);
// The answer to a request that is refused (wrong path or not an upgrade).
QByteArray refusalResponse();

enum class WebSocketOpcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// Close codes this side sends.
namespace closeCode {
constexpr std::uint16_t normal = 1000;
constexpr std::uint16_t protocolError = 1002;
constexpr std::uint16_t invalidText = 1007;
constexpr std::uint16_t policyViolated = 1008;
constexpr std::uint16_t tooBig = 1009;
} // namespace closeCode

// One unmasked frame with the whole of `payload` (a server never masks).
QByteArray serverFrame(WebSocketOpcode opcode, const QByteArray &payload);
// A close frame carrying `code`.
QByteArray serverCloseFrame(std::uint16_t code);

// XORs `size` bytes with the 4-byte `mask`, starting at byte `phase` of the mask.
void unmaskBytes(char *data, std::size_t size, const std::uint8_t mask[4], std::size_t phase);

// Parses the frames a client sends. The owner reads from the peer into space() (at most
// spaceSize() bytes, never more than the protocol's next item needs, so no byte is ever
// moved twice) and says how many arrived with commit(), which tells when a message is whole.
//
// A binary message is received straight into its own buffer. That buffer is reused for the
// next message once everyone who took it has let it go, so a stream of equal frames needs
// no new memory and no copy beyond the socket's own.
class WebSocketReader
{
public:
    enum class Event {
        none,   // more bytes are needed
        text,   // takeText() has a whole text message
        binary, // takeBinary() has a whole binary message
        ping,   // control() holds the ping's payload, to be sent back in a pong
        close,  // the peer closed; closeCodeToSend() is the code to answer with
        failed, // the stream is broken; closeCodeToSend() says why; read nothing more
    };

    WebSocketReader(qsizetype maxMessage, qsizetype maxText);

    char *space();
    qsizetype spaceSize() const;
    Event commit(qsizetype count);

    QString takeText();
    QByteArray takeBinary() const { return m_message; }
    const QByteArray &control() const { return m_control; }
    std::uint16_t closeCodeToSend() const { return m_closeCode; }

private:
    enum class State { head, headRest, payload, broken };
    enum class Message { none, text, binary };

    Event fail(std::uint16_t code);
    Event headDone();
    Event frameDone();
    Event beginPayload();
    char *payloadStart();

    const qsizetype m_maxMessage;
    const qsizetype m_maxText;
    State m_state = State::head;
    std::uint8_t m_head[14] = {};
    qsizetype m_headHave = 0;
    qsizetype m_headNeed = 2;
    bool m_fin = false;
    WebSocketOpcode m_opcode = WebSocketOpcode::continuation;
    std::uint8_t m_mask[4] = {};
    qsizetype m_length = 0;   // of the frame's payload
    qsizetype m_received = 0; // of the frame's payload so far
    Message m_kind = Message::none;
    QByteArray m_message; // the binary message under way (or the last one)
    qsizetype m_filled = 0;
    QByteArray m_text;
    QString m_pendingText;
    QByteArray m_control;
    std::uint16_t m_closeCode = closeCode::normal;
};

} // namespace kinora::preview
