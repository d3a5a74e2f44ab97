#pragma once

// A project package holding one large recording, "assets/recording.mov", for benchmarks: bytes
// of a quick generator, no two chunks alike, written to disk (no sparse file).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kinora::bench {

inline bool writeRecording(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        chunk[i] = char(state >> 24);
    }
    for (qint64 done = 0; done < bytes; done += chunk.size()) {
        const qint64 n = qMin<qint64>(chunk.size(), bytes - done);
        chunk[0] = char(done >> 23); // no two chunks alike
        if (file.write(chunk.constData(), n) != n)
            return false;
    }
    return file.flush();
}

inline bool makePackage(const QString &path, qint64 recordingBytes)
{
    const QJsonObject element{{"id", "00000001-AAAA-4BBB-8CCC-DDDDEEEEFFF1"},
                              {"kind", "media"},
                              {"key", "pw-media-00000001"},
                              {"name", "Recording"},
                              {"isAuthored", false},
                              {"content", QJsonObject{{"type", "video"}, {"src", "plinkwave-asset://recording.mov"}}}};
    const QJsonObject scene{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                            {"label", "Scene 1"},
                            {"duration", 30},
                            {"elements", QJsonArray{element}}};
    const QJsonObject asset{{"filename", "recording.mov"}, {"originalName", "Recording.mov"}, {"mediaType", "video/quicktime"}};
    const QJsonObject manifest{{"formatVersion", 1},
                               {"name", "Benchmark"},
                               {"fps", 60},
                               {"width", 1920},
                               {"height", 1080},
                               {"scenes", QJsonArray{scene}},
                               {"dependencies", QJsonObject{{"assets", QJsonArray{asset}}, {"external", QJsonArray{}}}}};
    if (!QDir().mkpath(path + "/assets") || !QDir().mkpath(path + "/libraries"))
        return false;
    QFile file(path + "/project.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(manifest).toJson()) < 0)
        return false;
    file.close();
    return writeRecording(path + "/assets/recording.mov", recordingBytes);
}

} // namespace kinora::bench
