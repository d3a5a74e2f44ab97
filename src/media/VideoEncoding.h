#pragma once

// How the writer formats map onto this machine's FFmpeg encoders.

#include "media/VideoFormat.h"
#include "platform/MediaCodec.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kinora::media {

struct EncoderChoice
{
    QString encoderName;           // FFmpeg's name ("libx264", "prores_ks", ...)
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    QString profile;               // the encoder's "profile" option; empty for none
    QMap<QString, QString> extraOptions;
};

// The first HEVC encoder of this FFmpeg that takes a YUV picture with an alpha plane, with
// that pixel format; none when there is no such encoder (libx265 before 4.0 has none, and
// encoders that merely accept BGRA drop the alpha, so they do not count).
std::optional<EncoderChoice> findAlphaHevcEncoder();

// The names of this FFmpeg's software HEVC encoders ("libx265"), for telling the user what is
// missing.
QStringList hevcEncoderNames();

// The encoder for a codec, or none when this FFmpeg cannot encode it.
std::optional<EncoderChoice> encoderFor(VideoCodec codec);

// The picture size the encoder gets for frames of width x height: the size rounded up to
// what the pixel format's chroma subsampling needs (4:2:0 needs even sides); the extra
// column or row repeats the edge.
int paddedSide(int side, int log2Subsampling);

struct VideoEncoderRequest
{
    VideoSettings settings;
    EncoderChoice choice;
    int codedWidth = 0;
    int codedHeight = 0;
    int fps = 0;
    bool globalHeader = false;
    bool withProfile = true;
};

// Opens the encoder with the size, rate, BT.709 tags (limited range), bit rate, key-frame
// interval and profile of the request.
media::MediaResult<media::CodecContext> openVideoEncoder(const VideoEncoderRequest &request);

// Opens the audio encoder of the format's audio settings (48 kHz stereo PCM or AAC).
media::MediaResult<media::CodecContext> openAudioEncoder(const AudioSettings &settings, bool globalHeader);

} // namespace kinora::media
