#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace kinora::testing {

// The whole content of the file at path; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` to the file at `path`, replacing it; a file that cannot be written stops the
// test program, as every check built on it would fail for a reason of its own.
inline QString writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// `bytes` with `count` of them, from `fraction` of the way in, overwritten by other bytes, as
// damage leaves a file.
inline QByteArray overwrittenBytes(QByteArray bytes, double fraction, qsizetype count)
{
    const qsizetype at = qsizetype(double(bytes.size()) * fraction);
    std::uint32_t x = 12345;
    for (qsizetype i = at; i < std::min(bytes.size(), at + count); ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

// The SHA-256 digest of bytes in lower-case hexadecimal.
inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace kinora::testing
