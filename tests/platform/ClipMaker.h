#pragma once

// Writes small test clips through our media layer.

#include "platform/MediaTypes.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace kinora::testing {

struct ClipRecipe
{
    QString codec = QStringLiteral("libx264");
    QString container = QStringLiteral("mov");
    int width = 64;
    int height = 36;
    int frames = 6;
    AVRational timeBase{1, 60};
    AVRational frameRate{60, 1};
    // Presentation times in timeBase units, one per frame; empty means 0, 1, 2, ...
    QList<int64_t> pts;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    // The matrix used to encode; `tagged` false writes no colour tags.
    AVColorSpace matrix = AVCOL_SPC_BT709;
    bool tagged = true;
    std::optional<media::DisplayMatrix> displayMatrix;
    // Encoder options on top of the ones chosen for the codec (for example "qp" "0" for a
    // lossless picture).
    QMap<QString, QString> encoderOptions;
    // The picture of frame i (RGB888 of the clip's size); default: a flat grey.
    std::function<QImage(int index, int width, int height)> paint;
};

// Encodes the clip into `path`; returns an error message, empty on success.
QString writeClip(const QString &path, const ClipRecipe &recipe);
// The same, returned as bytes (through a temporary file).
QByteArray makeClip(const ClipRecipe &recipe);
// A short silent PCM audio file with no video stream.
QByteArray makeAudioOnly();

// A flat picture in one colour.
QImage flat(int width, int height, QRgb colour);

} // namespace kinora::testing
