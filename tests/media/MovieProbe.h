#pragma once

// Reads back what the writer produced, through our media layer.

#include "platform/MediaTypes.h"

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

namespace kinora::testing {

struct ProbedFrame
{
    double seconds = 0;
    bool key = false;
};

struct MovieProbe
{
    QString error; // empty when the file was read completely
    QString container;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    int profile = -1;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    int width = 0;
    int height = 0;
    uint32_t codecTag = 0;
    QVector<ProbedFrame> frames; // decoded, in presentation order
    // The first plane's sample (luma) at (x, y) of every decoded frame, in 8-bit units.
    QVector<int> lumaAt;
    // The alpha plane's sample at the same point, in 8-bit units; -1 without alpha.
    QVector<int> alphaAt;
    // Every decoded frame's luma averaged over the cells of a grid (gridColumns x gridRows,
    // row by row), in 8-bit units: where and whether the pictures change.
    static constexpr int gridColumns = 16;
    static constexpr int gridRows = 9;
    QVector<QVector<int>> lumaGrid;

    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int audioRate = 0;
    int audioChannels = 0;
    QVector<float> audioLeft; // decoded, first channel, as floats at the stream's rate
    double audioStartSeconds = 0;
};

MovieProbe probeMovie(const QString &path, int sampleX = 0, int sampleY = 0);

// Writes a 16-bit stereo WAV file whose samples are f(t) for both channels.
QString writeWav(const QString &path, int sampleRate, double seconds, const std::function<double(double)> &f);

// How a song is encoded: an FFmpeg encoder ("libmp3lame", "aac", "flac", "alac", "libvorbis")
// into a file of the container `muxer` ("mp3", "adts", "ipod", "flac", "ogg").
struct AudioEncoding
{
    QString encoder;
    QString muxer;
    int bitRate = 0;  // bits per second; 0: 64 kb/s a channel
    int quality = -1; // a variable rate of this quality (as `ffmpeg -q:a`) instead of a bit rate
    QMap<QString, QString> muxerOptions;
    // A JPEG picture of this size, of noise (its bytes grow with it: 64x64 ~13 KB, 256x256
    // ~200 KB), attached as the song's cover; none when empty.
    QSize cover = {};
    // The file's tags ("title", "comment" and the like).
    QMap<QString, QString> tags = {};
};

// Encodes `seconds` of audio as `encoding` says, channel c of sample time t being f(t, c).
// Returns an error message, empty on success.
QString writeEncodedAudio(const QString &path, const AudioEncoding &encoding, int sampleRate, int channels,
                          double seconds, const std::function<double(double, int)> &f);
// The same at 64 kb/s a channel; an "mp3" without a Xing header, so that files can be joined.
QString writeEncodedAudio(const QString &path, const QString &encoder, const QString &muxer, int sampleRate,
                          int channels, double seconds, const std::function<double(double, int)> &f);

// Copies the audio of `song` from where a seek to `seconds` lands into a new file of the same
// container at `path`, packet for packet, the stamps kept, as `ffmpeg -ss <seconds> -i song -c copy
// -copyts` cuts it. Returns an error message, empty on success.
QString writeCopiedFrom(const QString &path, const QByteArray &song, double seconds);

} // namespace kinora::testing
