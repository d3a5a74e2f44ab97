#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace kinora::media {

// The cursor track of a recording as stored beside it ("<stem>.cursor.json"): where the
// pointer was, which cursor image it showed and when buttons went down and up. Positions
// are fractions of the capture rectangle (origin top left); times are seconds from the
// movie's first frame. Readers place samples by `t`, never by `rate`.
struct CursorTrackFile
{
    // From time `t` on the cursor shows image `id`.
    struct Shape
    {
        double t = 0;
        QString id;
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    // One button transition: `b` 1 left, 2 right; `d` true for a press.
    struct Click
    {
        double t = 0;
        qint64 b = 1;
        bool d = true;
        friend bool operator==(const Click &, const Click &) = default;
    };

    // One cursor image: its PNG's file name beside the document (empty until stored), the hot
    // spot as fractions of the image, and the image's size in the capture's units.
    struct CursorImage
    {
        QString file;
        double hx = 0;
        double hy = 0;
        double w = 0;
        double h = 0;
        friend bool operator==(const CursorImage &, const CursorImage &) = default;
    };

    static constexpr qint64 kVersion = 1;
    static constexpr double kNominalRate = 120;

    qint64 v = kVersion;
    double rate = kNominalRate;
    double capW = 0;
    double capH = 0;
    QList<double> t;
    QList<double> x;
    QList<double> y;
    QList<Shape> shapes;
    QList<Click> clicks;
    QMap<QString, CursorImage> cursors;

    friend bool operator==(const CursorTrackFile &, const CursorTrackFile &) = default;

    // Compact JSON, members in the order above; every number except "v", "rate" and "b" is
    // rounded to 4 decimals. Fails only on a number that is not finite.
    kinora::Result<QByteArray> encode() const;

    // Requires all ten members, and every member of the nested objects, with their JSON types;
    // unknown members are ignored. Also refuses "t", "x" and "y" of different lengths, which
    // no reader could place. The error says which member failed.
    static kinora::Result<CursorTrackFile> decode(const QByteArray &json);

    // The document's name for a stem, and the name of one cursor image's PNG.
    static QString documentName(const QString &stem);
    static QString imageName(const QString &stem, const QString &imageId);
};

// Multiply by 10000, round to the nearest integer with halves away from zero, divide.
double roundTo4Decimals(double value);

// A finished recording's cursor track: the document (with every image's `file` still empty)
// and the PNG bytes of each image, keyed exactly like the document's "cursors".
struct CursorTrack
{
    CursorTrackFile file;
    QMap<QString, QByteArray> images;
    // Seconds by which a pointer sample's time may be off either way: the server read the
    // pointer somewhere within the round trip of the request. Not stored.
    double timeUncertainty = 0;

    // One file of a stored track.
    struct Sidecar
    {
        QString name;
        QByteArray bytes;
    };

    // The files that store the track under `stem`: each image's PNG ("<stem>.cursor-<id>.png"),
    // then the document ("<stem>.cursor.json") with every image's `file` set to its PNG's
    // name. Refuses a stem or image id that would name a file outside the folder ("/", "\\",
    // ".." or empty).
    kinora::Result<QList<Sidecar>> sidecars(const QString &stem) const;

    // Writes the sidecars into `folder`, each atomically; returns their names.
    kinora::Result<QStringList> writeSidecars(const QString &folder, const QString &stem) const;
};

} // namespace kinora::media
