// The frame socket's WebSocket server: the opening handshake, client frames read in any
// split (fragments, control frames between them, every length encoding), the failures that
// close a connection, buffers reused only once let go, and whole frames over real sockets:
// one large message intact, a connection lost mid-frame, bytes that break the protocol.
#include "preview/FrameSocket.h"
#include "preview/WebSocketWire.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include "support/TestMain.h"

#include <cstring>

using namespace kinora;
using namespace kinora::preview;

namespace {

// A client's frame: masked with `mask`, the length in its shortest form.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload, bool fin = true, quint32 mask = 0x37fa213d,
                       bool masked = true)
{
    // The frame is put together in wire order: first byte, length, masking key, payload. Tests
    // that need a broken frame patch or cut the finished bytes.
    QByteArray frame;
    // The final-fragment flag is the top bit and the opcode the low four, so a whole binary
    // message starts with 0x82. The reserved bits between them stay zero.
    frame.append(char((fin ? 0x80 : 0) | opcode));
    const quint64 size = quint64(payload.size());
    const char maskBit = masked ? char(0x80) : char(0);
    // The seven bits beside the mask bit hold lengths up to 125; 126 and 127 there announce a
    // two-byte or eight-byte length. A payload of 300 bytes gives 126, 0x01, 0x2c.
    if (size < 126) {
        frame.append(char(maskBit | char(size)));
    } else if (size <= 0xFFFF) {
        frame.append(char(maskBit | 126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(maskBit | 127));
        // Most significant byte first: 100000 is written as five zero bytes, then 0x01, 0x86,
        // 0xa0.
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xFF));
    }
    // The key goes out highest byte first, so the default mask is sent as 37 fa 21 3d. The payload
    // is combined with this same array, which keeps both in step.
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    if (masked)
        frame.append(key, 4);
    // The key starts over at its first byte in each frame, so every fragment of a message is
    // masked from phase 0, whatever the length of the one before.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(masked ? char(payload.at(i) ^ key[i % 4]) : payload.at(i));
    return frame;
}

QByteArray pattern(qsizetype size, quint32 seed)
{
    // The bytes may start uninitialized because the loop writes every one of them.
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, and different seeds let a comparison tell
    // one buffer from another.
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

// What one call of feed() collected. The events keep their order across kinds, while the payloads
// are sorted by kind; closeCode stays 0 unless the run ended in a close or a failure.
struct Fed
{
    QList<WebSocketReader::Event> events;
    QStringList texts;
    QList<QByteArray> binaries;
    QList<QByteArray> pings;
    quint16 closeCode = 0;
};

// Feeds `stream` to the reader in pieces of at most `piece` bytes, as a socket would
// deliver them, collecting what it tells; stops at a close or a failure.
Fed feed(WebSocketReader &reader, const QByteArray &stream, qsizetype piece)
{
    Fed fed;
    // There is no step in the loop header: the position moves on only by what was really copied.
    for (qsizetype at = 0; at < stream.size();) {
        // The reader's free space is asked for again on each round, since a commit may change it.
        // A very large piece leaves the reader's space and the rest of the stream as the only
        // limits.
        const qsizetype count = std::min({piece, reader.spaceSize(), stream.size() - at});
        // A reader with no space left would otherwise keep the loop turning forever with a count
        // of zero.
        if (count <= 0)
            break;
        std::memcpy(reader.space(), stream.constData() + at, std::size_t(count));
        at += count;
        // The bytes must already lie in the reader's space when they are committed. The answer is
        // none while no message is complete, and also for a pong.
        const auto event = reader.commit(count);
        if (event == WebSocketReader::Event::none)
            continue;
        // The payload is fetched right after its event, before the next commit can move the reader
        // on.
        fed.events << event;
        if (event == WebSocketReader::Event::text)
            fed.texts << reader.takeText();
        else if (event == WebSocketReader::Event::binary)
            fed.binaries << reader.takeBinary();
        else if (event == WebSocketReader::Event::ping)
            fed.pings << reader.control();
        else {
            // Close and failure both end here; the events list tells which it was.
            fed.closeCode = reader.closeCodeToSend();
            break;
        }
    }
    return fed;
}

QByteArray upgradeRequest(const QByteArray &path)
{
    // The key is the protocol's sample key, so the accepting key in the answer is known in
    // advance. The handshake rows alter this text by search and replace: if a header is respelled
    // here, their replacements find nothing and they send a good request.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

} // namespace

// The macro specialises a template of the global namespace, so it has to stand outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(WebSocketReader::Event)

class FrameSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void handshake_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("path");
        // The query is cut off: "/secret?x=1" must be read as the path "/secret".
        const QByteArray good = upgradeRequest("/secret?x=1");
        QTest::newRow("upgrade") << good << true << QByteArray("/secret");
        QTest::newRow("header names in any case")
            << QByteArray("GET /s HTTP/1.1\r\nupgrade: WebSocket\r\nconnection: keep-alive, Upgrade\r\n"
                          "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nsec-websocket-version: 13\r\n\r\n")
            << true << QByteArray("/s");
        // replace() works in place, so each row alters its own copy and leaves the good request
        // whole for the next.
        QTest::newRow("not a GET") << QByteArray(good).replace("GET", "POST") << false << QByteArray();
        QTest::newRow("no upgrade") << QByteArray(good).replace("Upgrade: websocket\r\n", "") << false << QByteArray();
        QTest::newRow("other version") << QByteArray(good).replace("Version: 13", "Version: 8") << false
                                       << QByteArray();
        QTest::newRow("key not 16 bytes") << QByteArray(good).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=")
                                          << false << QByteArray();
        // One character is swapped for an asterisk, so the length stays right and only the
        // alphabet is broken.
        QTest::newRow("key not Base64") << QByteArray(good).replace("dGhlIHNhbXBsZSBub25jZQ==", "dGhl*HNhbXBsZSBub25jZQ==")
                                        << false << QByteArray();
    }

    void handshake()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, path);
        const auto request = readUpgradeRequest(head);
        QCOMPARE(request.has_value(), accepted);
        // Refused rows end here, as there is no request to look into; their path column is never
        // compared.
        if (!request)
            return;
        QCOMPARE(request->path, path);
        // The protocol's own worked example of the accepting key.
        QVERIFY(upgradeResponse(request->key).contains("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
        QVERIFY(upgradeResponse(request->key).startsWith("HTTP/1.1 101 "));
    }

    void unmaskingMatchesByteByByte()
    {
        const std::uint8_t mask[4] = {0x12, 0xa5, 0x7f, 0xc0};
        const QByteArray source = pattern(300, 7);
        // Offsets 0 to 8 start the range at every position within an eight-byte word, and the
        // sizes include nothing, less than a word, exactly one and lengths with a remainder. The
        // furthest end is 8 + 250 = 258, inside the 300 bytes.
        for (std::size_t offset = 0; offset < 9; ++offset)
            for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(63),
                                     std::size_t(250)})
                for (std::size_t phase = 0; phase < 4; ++phase) {
                    // The copy shares its memory with the source until the non-const data()
                    // detaches it, so the source stays masked for the next round.
                    QByteArray fast = source;
                    unmaskBytes(fast.data() + offset, size, mask, phase);
                    QByteArray slow = source;
                    // The phase says which key byte comes first: with phase 3 the first byte meets
                    // 0xc0 and the second 0x12.
                    for (std::size_t i = 0; i < size; ++i)
                        slow[qsizetype(offset + i)] = char(slow.at(qsizetype(offset + i)) ^ mask[(phase + i) % 4]);
                    // The whole arrays are compared, so a write before or after the asked range
                    // fails as well.
                    QVERIFY2(fast == slow, qPrintable(QStringLiteral("offset %1, size %2, phase %3")
                                                          .arg(offset).arg(size).arg(phase)));
                }
    }

    void messagesInAnySplit_data()
    {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("a byte at a time") << qsizetype(1);
        QTest::newRow("seven bytes at a time") << qsizetype(7);
        // This is larger than the whole stream, so the reader's own space sets the size of each
        // piece.
        QTest::newRow("as much as fits") << (qsizetype(1) << 30);
    }

    void messagesInAnySplit()
    {
        QFETCH(qsizetype, piece);
        const QByteArray big = pattern(70000, 1); // the 8-byte length form
        const QByteArray medium = pattern(300, 2); // the 2-byte length form
        QByteArray stream = clientFrame(1, QByteArray("f1|0|1"));
        // A binary message in three fragments, with a ping and a pong between them.
        stream += clientFrame(2, big.left(1000), false);
        stream += clientFrame(9, QByteArray("are you there"));
        // Only the first fragment carries the opcode 2 and only the last the final flag. The parts
        // are 1000, 40000 and 29000 bytes, each under its own mask, so the key must be taken anew
        // for every fragment.
        stream += clientFrame(0, big.mid(1000, 40000), false, 0x01020304);
        stream += clientFrame(10, QByteArray());
        stream += clientFrame(0, big.mid(41000), true, 0xffffffff);
        // The last two characters take two bytes each in UTF-8, so feeding one byte at a time also
        // splits inside a character.
        stream += clientFrame(1, QString::fromUtf8("gr\u00fc\u00df").toUtf8(), true);
        stream += clientFrame(2, medium);
        stream += clientFrame(2, QByteArray()); // empty messages are messages too
        // The payload of a close starts with its code, high byte first: 0x03e8 is 1000.
        stream += clientFrame(8, QByteArray("\x03\xe8", 2));

        // The first limit is for a whole message, the second for text.
        WebSocketReader reader(1 << 20, 4096);
        const Fed fed = feed(reader, stream, piece);
        using E = WebSocketReader::Event;
        // The ping comes before the binary message it interrupted, because a message is told only
        // with its last fragment. The pong leaves no event.
        QCOMPARE(fed.events, (QList<E>{E::text, E::ping, E::binary, E::text, E::binary, E::binary, E::close}));
        QCOMPARE(fed.texts, (QStringList{QStringLiteral("f1|0|1"), QString::fromUtf8("gr\u00fc\u00df")}));
        QCOMPARE(fed.pings, QList<QByteArray>{QByteArray("are you there")});
        QCOMPARE(fed.binaries.size(), 3);
        QVERIFY(fed.binaries.at(0) == big);
        QVERIFY(fed.binaries.at(1) == medium);
        QVERIFY(fed.binaries.at(2).isEmpty());
        QCOMPARE(fed.closeCode, quint16(1000));
        QCOMPARE(reader.spaceSize(), qsizetype(0)); // nothing more is read after a close
    }

    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<quint16>("code");
        QTest::newRow("unmasked frame") << clientFrame(2, "abc", true, 0, false) << closeCode::protocolError;
        // 0xc2 is the usual 0x82 with the reserved bit 0x40 added.
        QTest::newRow("reserved bit") << QByteArray(clientFrame(2, "abc")).replace(0, 1, "\xc2") << closeCode::protocolError;
        QTest::newRow("unknown opcode") << clientFrame(3, "abc") << closeCode::protocolError;
        QTest::newRow("continuation first") << clientFrame(0, "abc") << closeCode::protocolError;
        QTest::newRow("new message inside one")
            << clientFrame(2, "abc", false) + clientFrame(1, "d") << closeCode::protocolError;
        QTest::newRow("fragmented ping") << clientFrame(9, "abc", false) << closeCode::protocolError;
        // A control frame may carry at most 125 bytes, so 126 is the shortest that must be
        // refused.
        QTest::newRow("long ping") << clientFrame(9, QByteArray(126, 'x')) << closeCode::protocolError;
        // Each fragment is below the limit of 1000, but together they make 1200: the limit counts
        // the whole message, not the frame.
        QTest::newRow("message over the limit")
            << clientFrame(2, QByteArray(600, 'x'), false) + clientFrame(0, QByteArray(600, 'x'))
            << closeCode::tooBig;
        // 200 bytes would pass as binary; here the text limit of 100 applies.
        QTest::newRow("text over the limit") << clientFrame(1, QByteArray(200, 'x')) << closeCode::tooBig;
        QTest::newRow("text not UTF-8") << clientFrame(1, QByteArray("\xff\xfe", 2)) << closeCode::invalidText;
    }

    void brokenStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(quint16, code);
        WebSocketReader reader(1000, 100);
        const Fed fed = feed(reader, stream, 1 << 30);
        // For an empty list the index is -1, where value() gives a default instead of reading out
        // of bounds.
        QCOMPARE(fed.events.value(fed.events.size() - 1), WebSocketReader::Event::failed);
        // Fragments that were fine before the failure must not be handed out as a message.
        QVERIFY(fed.binaries.isEmpty());
        QCOMPARE(fed.closeCode, code);
        QCOMPARE(reader.spaceSize(), qsizetype(0));
        // A failure is final: committing again only reports it once more.
        QCOMPARE(reader.commit(1), WebSocketReader::Event::failed);
    }

    // The buffer of a message taken and let go holds the next one; one still held is left
    // as it was.
    void buffersReusedOnlyWhenLetGo()
    {
        WebSocketReader reader(1 << 20, 100);
        const QByteArray first = pattern(5000, 3), second = pattern(5000, 4), third = pattern(4000, 5);
        // Only the address is kept, to be compared later; it is never read through, as the memory
        // may no longer belong to the first message.
        const char *firstAt = nullptr;
        {
            // The inner scope ends the life of this result, and with it the test's only hold on
            // the message.
            const Fed fed = feed(reader, clientFrame(2, first), 1 << 30);
            QCOMPARE(fed.binaries.size(), 1);
            QVERIFY(fed.binaries.at(0) == first);
            firstAt = fed.binaries.at(0).constData();
        }
        Fed held = feed(reader, clientFrame(2, second), 1 << 30);
        QCOMPARE(held.binaries.size(), 1);
        // constData() matters here: a non-const data() could detach and show the address of a
        // fresh copy.
        QCOMPARE(held.binaries.at(0).constData(), firstAt); // let go: the same memory
        // The third message is shorter than the held one and would fit in its buffer, so a
        // different address comes from the holding and not from the size.
        const Fed next = feed(reader, clientFrame(2, third), 1 << 30);
        QCOMPARE(next.binaries.size(), 1);
        QVERIFY(next.binaries.at(0) == third);
        QVERIFY(next.binaries.at(0).constData() != firstAt); // still held: other memory
        QVERIFY(held.binaries.at(0) == second);
    }

    // A client that opens the wrong path is refused before any frame.
    void refusesOtherPaths()
    {
        FrameSocket socket;
        QVERIFY(socket.isListening());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, QUrl(socket.url()).port());
        QVERIFY(client.waitForConnected(10000));
        client.write(upgradeRequest("/guess"));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 10000);
        // What was received before the connection closed can still be read from the socket
        // afterwards.
        QVERIFY(client.readAll().startsWith("HTTP/1.1 403 "));
    }

    // A 1080p frame in one message arrives byte for byte; the next frame may reuse its
    // buffer only after it was taken and let go.
    void largeFramesIntact()
    {
        FrameSocket socket;
        QWebSocket client;
        QStringList acks;
        connect(&client, &QWebSocket::textMessageReceived, this, [&acks](const QString &t) { acks << t; });
        client.open(QUrl(socket.url()));
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::ConnectedState, 10000);
        // The spy must exist before the first frame is sent, or its signal would be missed.
        QSignalSpy arrived(&socket, &FrameSocket::arrived);
        QList<QByteArray> sent;
        for (quint32 i = 0; i < 3; ++i) {
            // Each frame is 8,294,400 bytes with its own seed, so leftovers of the frame before in
            // a reused buffer would show.
            sent << pattern(1920 * 1080 * 4, 10 + i);
            const QString token = socket.newToken();
            // The text goes first, since it names the token under which the binary message after
            // it is stored.
            client.sendTextMessage(token + QStringLiteral("|0|1"));
            client.sendBinaryMessage(sent.last());
            QTRY_VERIFY_WITH_TIMEOUT(acks.contains(token + QStringLiteral("|0")), 60000);
            // The signal has to be out by the time the client sees the answer, and just once for
            // each frame.
            QCOMPARE(arrived.size(), int(i) + 1);
            QCOMPARE(arrived.last().at(0).toString(), token);
            // How long the bytes took to come in is known while the frame is here.
            QVERIFY(socket.wireMs(token) >= 0);
            // The taken frame lives only to the end of this turn of the loop, which lets go of its
            // buffer before the next frame is sent.
            const auto got = socket.take(token);
            QVERIFY(got.has_value());
            QVERIFY(*got == sent.last());
            // Taking the frame also forgets its timing, and -1 stands for a token without one.
            QCOMPARE(socket.wireMs(token), -1.0);
        }
    }

    // A page that goes away mid-frame leaves nothing behind, and the next connection works.
    void lostMidFrame()
    {
        FrameSocket socket;
        QSignalSpy arrived(&socket, &FrameSocket::arrived);
        const QString token = socket.newToken();
        {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, QUrl(socket.url()).port());
            QVERIFY(client.waitForConnected(10000));
            client.write(upgradeRequest(QUrl(socket.url()).path().toUtf8()));
            // peek() leaves the bytes in place, so the wait can look for the end of the head again
            // and again and the whole answer is still there to read.
            QTRY_VERIFY_WITH_TIMEOUT(client.bytesAvailable() > 0 && client.peek(4096).contains("\r\n\r\n"), 10000);
            QVERIFY(client.readAll().startsWith("HTTP/1.1 101 "));
            client.write(clientFrame(1, (token + QStringLiteral("|0|1")).toUtf8()));
            // The header takes 2 + 8 + 4 = 14 bytes and promises 100000, but the cut leaves only
            // 49986 bytes of payload behind it.
            client.write(clientFrame(2, pattern(100000, 9)).left(50000));
            QVERIFY(client.waitForBytesWritten(10000));
            // abort() drops the connection at once, without a closing frame and without sending
            // what is still buffered.
            client.abort();
        }
        QWebSocket next;
        QStringList acks;
        connect(&next, &QWebSocket::textMessageReceived, this, [&acks](const QString &t) { acks << t; });
        next.open(QUrl(socket.url()));
        QTRY_COMPARE_WITH_TIMEOUT(next.state(), QAbstractSocket::ConnectedState, 10000);
        const QString other = socket.newToken();
        next.sendTextMessage(other + QStringLiteral("|0|1"));
        next.sendBinaryMessage(QByteArray("whole"));
        QTRY_VERIFY_WITH_TIMEOUT(acks.contains(other + QStringLiteral("|0")), 10000);
        QCOMPARE(socket.take(other), std::optional<QByteArray>(QByteArray("whole")));
        QVERIFY(!socket.has(token));
        // The spy watched both connections, so a count of one means the cut frame was never
        // announced.
        QCOMPARE(arrived.size(), 1);
    }

    // Bytes that break the protocol close the connection with the reason.
    void protocolBreachCloses()
    {
        FrameSocket socket;
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, QUrl(socket.url()).port());
        QVERIFY(client.waitForConnected(10000));
        client.write(upgradeRequest(QUrl(socket.url()).path().toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(client.peek(4096).contains("\r\n\r\n"), 10000);
        // Exactly the head is read, up to and including its blank line. Anything behind it stays
        // in the socket for the comparison at the end.
        const QByteArray head = client.read(client.peek(4096).indexOf("\r\n\r\n") + 4);
        QVERIFY(head.startsWith("HTTP/1.1 101 "));
        client.write(clientFrame(2, "abc", true, 0, false)); // unmasked
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 10000);
        // All that followed the head must be this one closing frame, with no byte before or after
        // it.
        QCOMPARE(client.readAll(), serverCloseFrame(closeCode::protocolError));
    }
};

KINORA_TEST_GUILESS_MAIN(FrameSocketTest)
#include "tst_frame_socket.moc"
