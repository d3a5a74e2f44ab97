#pragma once

// A project package holding large recordings for benchmarks, "assets/recording.mov" and, for a
// second and further ones, "assets/recording-2.mov" and so on: bytes of a quick generator, no
// two chunks alike, written to disk (no sparse file).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kinora::bench {

// `seed` sets the generator apart, so that recordings of one package hold different bytes.
inline bool writeRecording(const QString &path, qint64 bytes, quint32 seed = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    quint32 state = 12345 + seed;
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

// The file name of the package's recording at `index`, counted from 0.
inline QString recordingName(qsizetype index)
{
    return index == 0 ? QStringLiteral("recording.mov") : QStringLiteral("recording-%1.mov").arg(index + 1);
}

// One scene with a media element for each recording, of the sizes given.
inline bool makePackage(const QString &path, const QList<qint64> &recordingBytes)
{
    QJsonArray elements;
    QJsonArray assets;
    for (qsizetype i = 0; i < recordingBytes.size(); ++i) {
        const QString name = recordingName(i);
        elements.append(QJsonObject{{"id", QStringLiteral("00000001-AAAA-4BBB-8CCC-DDDDEEEEF%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                                    {"kind", "media"},
                                    {"key", QStringLiteral("pw-media-%1").arg(i + 1, 8, 10, QLatin1Char('0'))},
                                    {"name", i == 0 ? QStringLiteral("Recording") : QStringLiteral("Recording %1").arg(i + 1)},
                                    {"isAuthored", false},
                                    {"content", QJsonObject{{"type", "video"}, {"src", "plinkwave-asset://" + name}}}});
        QString shown = name;
        shown[0] = QLatin1Char('R');
        assets.append(QJsonObject{{"filename", name}, {"originalName", shown}, {"mediaType", "video/quicktime"}});
    }
    const QJsonObject scene{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                            {"label", "Scene 1"},
                            {"duration", 30},
                            {"elements", elements}};
    const QJsonObject manifest{{"formatVersion", 1},
                               {"name", "Benchmark"},
                               {"fps", 60},
                               {"width", 1920},
                               {"height", 1080},
                               {"scenes", QJsonArray{scene}},
                               {"dependencies", QJsonObject{{"assets", assets}, {"external", QJsonArray{}}}}};
    if (!QDir().mkpath(path + "/assets") || !QDir().mkpath(path + "/libraries"))
        return false;
    QFile file(path + "/project.json");
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(manifest).toJson()) < 0)
        return false;
    file.close();
    for (qsizetype i = 0; i < recordingBytes.size(); ++i) {
        if (!writeRecording(path + "/assets/" + recordingName(i), recordingBytes.at(i), quint32(i)))
            return false;
    }
    return true;
}

inline bool makePackage(const QString &path, qint64 recordingBytes)
{
    return makePackage(path, QList<qint64>{recordingBytes});
}

} // namespace kinora::bench
