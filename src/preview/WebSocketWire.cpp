/*
 * Speaks the server's side of the WebSocket protocol on plain bytes, with no socket of its own.
 * readUpgradeRequest() checks the client's opening request, and upgradeResponse() or
 * refusalResponse() forms the answer. Outgoing frames come from serverFrame(). Incoming bytes go
 * through WebSocketReader: the caller writes up to spaceSize() bytes at space(), reports them with
 * commit() and acts on the event returned. Inside, headDone() and frameDone() move the reader
 * between head and payload, and a failure or a close frame ends reading for good.
 */
#include "preview/WebSocketWire.h"

#include <QCryptographicHash>
#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kinora::preview {

namespace {

// Header values may list several tokens, as in "keep-alive, Upgrade". The token passed in must be
// lower case, as only the parts are lowered.
bool hasToken(const QByteArray &value, const char *token)
{
    const QList<QByteArray> parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(),
                       [token](const QByteArray &part) { return part.trimmed().toLower() == token; });
}

bool isControl(WebSocketOpcode opcode)
{
    // The protocol gives control opcodes, from 8 up, the top bit of the four.
    return (std::uint8_t(opcode) & 0x8) != 0;
}

} // namespace

std::optional<WebSocketRequest> readUpgradeRequest(const QByteArray &head)
{
    // Split at the line feed alone; trimming removes the carriage return left at each end.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || request.at(0) != "GET" || !request.at(2).startsWith("HTTP/1.1"))
        return std::nullopt;
    QByteArray upgrade, connection, version, key;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon or no name before it, the blank line that ends the head among
        // them.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = value;
        else if (name == "sec-websocket-version")
            version = value;
        else if (name == "sec-websocket-key")
            key = value;
    }
    // The key must be valid base64 of exactly 16 bytes, but it is handed on as text, because the
    // accept value is hashed from the encoded form.
    const auto decodedKey = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (!hasToken(upgrade, "websocket") || !hasToken(connection, "upgrade") || version != "13" || !decodedKey
        || decodedKey.decoded.size() != 16)
        return std::nullopt;
    QByteArray path = request.at(1);
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    return WebSocketRequest{path, key};
}

QByteArray upgradeResponse(const QByteArray &key)
{
    // The client works out the same hash of its key and the protocol's fixed string, and drops the
    // connection if the two differ.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
           + accept + "\r\n\r\n";
}

QByteArray refusalResponse()
{
    return QByteArrayLiteral("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Builds one whole, unmasked frame; servers do not mask. The head takes at most 10 bytes: two,
// plus eight for the longest length form.
QByteArray serverFrame(WebSocketOpcode opcode, const QByteArray &payload)
{
    QByteArray frame;
    const qsizetype size = payload.size();
    frame.reserve(size + 10);
    frame.append(char(0x80 | std::uint8_t(opcode)));
    if (size < 126) {
        frame.append(char(size));
    } else if (size <= 0xFFFF) {
        // 126 announces a two-byte length, high byte first: 300 goes out as 126, 1, 44.
        frame.append(char(126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(size) >> shift) & 0xFF));
    }
    frame.append(payload);
    return frame;
}

QByteArray serverCloseFrame(std::uint16_t code)
{
    // High byte first: 1000 becomes 0x03 0xE8.
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    return serverFrame(WebSocketOpcode::close, QByteArray(bytes, 2));
}

// The phase is the offset of the first byte within its frame's payload, so a payload arriving in
// pieces keeps its place in the mask: a piece starting at offset 5 begins with mask[1].
void unmaskBytes(char *data, std::size_t size, const std::uint8_t mask[4], std::size_t phase)
{
    auto *bytes = reinterpret_cast<std::uint8_t *>(data);
    std::size_t i = 0;
    // Byte by byte up to an 8-byte boundary, then eight at a time.
    for (; i < size && (reinterpret_cast<std::uintptr_t>(bytes + i) & 7) != 0; ++i)
        bytes[i] ^= mask[(phase + i) & 3];
    // The mask as it falls from byte i on. Eight is a multiple of four, so the same word fits each
    // step, and copying by memcpy keeps it right in either byte order.
    std::uint8_t repeated[8];
    for (std::size_t k = 0; k < 8; ++k)
        repeated[k] = mask[(phase + i + k) & 3];
    std::uint64_t word;
    std::memcpy(&word, repeated, 8);
    for (; i + 8 <= size; i += 8) {
        std::uint64_t value;
        std::memcpy(&value, bytes + i, 8);
        value ^= word;
        std::memcpy(bytes + i, &value, 8);
    }
    for (; i < size; ++i)
        bytes[i] ^= mask[(phase + i) & 3];
}

WebSocketReader::WebSocketReader(qsizetype maxMessage, qsizetype maxText)
    : m_maxMessage(maxMessage), m_maxText(maxText)
{
}

// Points just past the bytes already committed. Null once the reader is broken, when spaceSize()
// is 0 as well.
char *WebSocketReader::space()
{
    switch (m_state) {
    case State::head:
    case State::headRest:
        return reinterpret_cast<char *>(m_head) + m_headHave;
    case State::payload:
        return payloadStart() + m_received;
    case State::broken:
        break;
    }
    return nullptr;
}

qsizetype WebSocketReader::spaceSize() const
{
    switch (m_state) {
    case State::head:
    case State::headRest:
        return m_headNeed - m_headHave;
    case State::payload:
        return m_length - m_received;
    case State::broken:
        break;
    }
    return 0;
}

// Control payloads have a buffer of their own, so a ping between two fragments leaves the
// unfinished message alone. Binary frames start after the m_filled bytes of earlier frames; m_text
// has already grown by this frame's length, so its frame starts that far from the end.
char *WebSocketReader::payloadStart()
{
    if (isControl(m_opcode))
        return m_control.data();
    if (m_kind == Message::binary)
        return m_message.data() + m_filled;
    return m_text.data() + (m_text.size() - m_length);
}

WebSocketReader::Event WebSocketReader::fail(std::uint16_t code)
{
    m_state = State::broken;
    m_closeCode = code;
    return Event::failed;
}

WebSocketReader::Event WebSocketReader::commit(qsizetype count)
{
    // A count that does not fit the offered space changes nothing.
    if (count <= 0 || count > spaceSize())
        return m_state == State::broken ? Event::failed : Event::none;
    switch (m_state) {
    case State::head:
    case State::headRest:
        m_headHave += count;
        if (m_headHave < m_headNeed)
            return Event::none;
        return headDone();
    case State::payload: {
        char *start = payloadStart() + m_received;
        // Unmasked in place as it arrives, with m_received as the phase.
        unmaskBytes(start, std::size_t(count), m_mask, std::size_t(m_received));
        m_received += count;
        return m_received == m_length ? frameDone() : Event::none;
    }
    case State::broken:
        break;
    }
    return Event::failed;
}

// Runs twice for each frame: after the first two bytes, which tell how long the head is, and again
// when all of it is there.
WebSocketReader::Event WebSocketReader::headDone()
{
    const std::uint8_t lengthCode = m_head[1] & 0x7F;
    const qsizetype extended = lengthCode == 127 ? 8 : lengthCode == 126 ? 2 : 0;
    if (m_state == State::head) {
        if ((m_head[0] & 0x70) != 0) // no extension was agreed on, so no reserved bit may be set
            return fail(closeCode::protocolError);
        if ((m_head[1] & 0x80) == 0) // a client masks every frame
            return fail(closeCode::protocolError);
        m_state = State::headRest;
        // Two fixed bytes, the extended length and the four mask bytes. Length code 126 makes 8 in
        // all, so six more are awaited.
        m_headNeed = 2 + extended + 4;
        return Event::none;
    }
    m_fin = (m_head[0] & 0x80) != 0;
    m_opcode = WebSocketOpcode(m_head[0] & 0x0F);
    quint64 length = lengthCode;
    if (extended > 0) {
        length = 0;
        for (qsizetype i = 0; i < extended; ++i)
            length = (length << 8) | m_head[2 + i];
        // The protocol keeps the top bit of a 64-bit length clear.
        if (length >> 63)
            return fail(closeCode::protocolError);
    }
    std::memcpy(m_mask, m_head + 2 + extended, 4);
    // Set up for the next frame's head now; the state changes to payload below only if there is
    // one.
    m_state = State::head;
    m_headHave = 0;
    m_headNeed = 2;

    switch (m_opcode) {
    case WebSocketOpcode::close:
    case WebSocketOpcode::ping:
    case WebSocketOpcode::pong:
        // Control frames may come between the fragments of a message, but may not be fragmented
        // themselves nor carry more than 125 bytes.
        if (!m_fin || length > 125)
            return fail(closeCode::protocolError);
        break;
    case WebSocketOpcode::continuation:
        if (m_kind == Message::none)
            return fail(closeCode::protocolError);
        break;
    case WebSocketOpcode::text:
    case WebSocketOpcode::binary:
        // A new message may not start before the last one had its final frame.
        if (m_kind != Message::none)
            return fail(closeCode::protocolError);
        m_kind = m_opcode == WebSocketOpcode::text ? Message::text : Message::binary;
        if (m_kind == Message::binary) {
            // Whoever took the last message may still hold its bytes: then a new buffer.
            if (!m_message.isDetached())
                m_message = QByteArray();
            m_filled = 0;
        } else {
            m_text.clear();
        }
        break;
    default:
        return fail(closeCode::protocolError);
    }

    if (isControl(m_opcode)) {
        m_control.resize(qsizetype(length));
    } else if (m_kind == Message::binary) {
        // Checked against the announced length, before any memory is taken. Comparing with the
        // room left avoids a sum that could overflow: with a limit of 100 and 60 filled, a frame
        // of 41 fails.
        if (length > quint64(m_maxMessage - m_filled))
            return fail(closeCode::tooBig);
        const qsizetype needed = m_filled + qsizetype(length);
        // Only grows here. The buffer may be longer than the message so far, so m_filled tells how
        // much of it counts.
        if (m_message.size() < needed)
            m_message.resize(needed);
    } else {
        if (length > quint64(m_maxText - m_text.size()))
            return fail(closeCode::tooBig);
        m_text.resize(m_text.size() + qsizetype(length));
    }
    m_length = qsizetype(length);
    m_received = 0;
    if (m_length > 0) {
        m_state = State::payload;
        return Event::none;
    }
    // An empty payload brings no further commit(), so the frame ends here.
    return frameDone();
}

WebSocketReader::Event WebSocketReader::frameDone()
{
    m_state = State::head;
    switch (m_opcode) {
    case WebSocketOpcode::ping:
        // The ping's payload stays in m_control until the next control frame.
        return Event::ping;
    case WebSocketOpcode::pong:
        return Event::none;
    case WebSocketOpcode::close: {
        // Echo the peer's code, as the protocol asks; without one, a normal close.
        m_closeCode = closeCode::normal;
        if (m_control.size() >= 2)
            m_closeCode = std::uint16_t((std::uint8_t(m_control.at(0)) << 8) | std::uint8_t(m_control.at(1)));
        m_state = State::broken;
        return Event::close;
    }
    default:
        break;
    }
    if (m_kind == Message::binary)
        m_filled += m_length;
    // m_kind stays set, which is what lets a continuation frame follow.
    if (!m_fin)
        return Event::none;
    const Message kind = m_kind;
    m_kind = Message::none;
    if (kind == Message::binary) {
        m_message.truncate(m_filled); // keeps the buffer's capacity for the next message
        return Event::binary;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded only when whole, as a character may be split between fragments. The assignment does
    // the actual conversion, so hasError() means something only after it; a sequence cut off at
    // the end counts as an error too.
    m_pendingText = decoder.decode(m_text);
    if (decoder.hasError())
        return fail(closeCode::invalidText);
    return Event::text;
}

// Hands the text over and leaves an empty one behind. Take it before the next text message
// completes, which replaces it.
QString WebSocketReader::takeText()
{
    return std::exchange(m_pendingText, QString());
}

} // namespace kinora::preview
