/*
 * Provides what update tests need to play the publisher: a local HTTP server with scripted
 * answers, a signing key pair and builders for feed text. A test fills the server's tables by
 * path, signs a package with signedEntry(), joins the entries with feedOf() and stores the result
 * as one of the files. The port is known only once the server listens, so entry addresses are
 * taken from url() after construction. The server runs on the event loop of its thread and answers
 * only while that loop runs.
 */
#pragma once

// A feed server on 127.0.0.1 and a signing key pair for update tests.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QCryptographicHash>
#include <QUrl>

#include <sodium.h>

#include "platform/update/Updater.h"

// A tiny HTTP/1.1 server on 127.0.0.1 answering GET requests from a table of paths; a path
// marked silent gets no answer at all, a redirected one a 302 to its target, and a trickling
// one a large body of which one byte comes every 50 ms, for ever.
class FeedServer : public QObject
{
public:
    // listen() without a port takes a free one, so tests running side by side do not collide.
    FeedServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }

    // The path follows the port directly and must start with a slash.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Keys are paths exactly as they stand in the request line. When a path is in several tables,
    // silent wins over redirects, redirects over trickling and trickling over files; a path in
    // none of them gets a 404.
    QHash<QString, QByteArray> files;
    QStringList silent;
    QHash<QString, QUrl> redirects;
    QStringList trickling;
    QHash<QString, QByteArray> encodings; // a path's Content-Encoding; its file is sent as it is
    // Paths in order of arrival, repeats included. They are added before the answer is chosen, so
    // silent and unknown paths appear too.
    QStringList requested;

private:
    void answer(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes are collected per connection until
        // the blank line that ends the head.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.remove(0, headEnd + 4);
        // "GET /feed.json HTTP/1.1" splits into three parts, the second being the path. value()
        // gives an empty path for a malformed line, where at() would assert.
        const QString path = QString::fromLatin1(requestLine.value(1));
        requested.append(path);
        // The connection stays open without a byte sent, so the client has to rely on its own
        // timeout.
        if (silent.contains(path))
            return;
        if (redirects.contains(path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path).toEncoded()
                          + "\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (trickling.contains(path)) {
            // 100000 bytes are promised and one is sent now; at one per 50 ms the rest would take
            // about 5000 seconds. A timeout that restarts with each byte would not end this
            // download.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
            // The timer is a child of the socket and goes with it, so it cannot write to a deleted
            // one.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(50);
            return;
        }
        if (!files.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const QByteArray body = files.value(path);
        const QByteArray encoding = encodings.value(path);
        // The length is that of the stored bytes. With an encoding set, the file must already be
        // encoded, because nothing is compressed here.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      + (encoding.isEmpty() ? QByteArray() : "Content-Encoding: " + encoding + "\r\n")
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A fresh libsodium signing pair for each object, so entries signed by one pair fail against the
// public key of another.
struct KeyPair
{
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, Qt::Uninitialized};

    KeyPair()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }

    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        // The null pointer skips the length output, since a detached signature has the fixed size
        // crypto_sign_BYTES.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

inline QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// A feed entry as written, with whatever signature it is given.
inline QByteArray feedEntry(const QString &version, const QUrl &url, qint64 size, const QByteArray &sha256,
                            const QByteArray &signature)
{
    // The values go in without escaping, so a version must hold no quote or backslash. Size, hash
    // and signature are not checked against each other, which lets a test write an entry that does
    // not match its package.
    return "{\"version\":\"" + version.toUtf8() + "\",\"url\":\"" + url.toEncoded() + "\",\"size\":"
           + QByteArray::number(size) + ",\"sha256\":\"" + sha256 + "\",\"signature\":\"" + signature.toBase64()
           + "\"}";
}

// The entry of `package` at `url` as the publisher signs it.
inline QByteArray signedEntry(const KeyPair &keys, const QString &version, const QUrl &url, const QByteArray &package)
{
    // The signed text is made from the version, the file name at the end of the address, the size
    // and the hash. The host and folder of the address are not passed in.
    const QByteArray hash = sha256Hex(package);
    const QByteArray signature =
        keys.sign(kinora::update::signedEntryText(version, url.fileName(), package.size(), hash));
    return feedEntry(version, url, package.size(), hash, signature);
}

// An empty list gives {"versions":[]}, a valid feed with no entries.
inline QByteArray feedOf(const QList<QByteArray> &entries)
{
    return "{\"versions\":[" + entries.join(',') + "]}";
}
