#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// What an exported movie is made of: container, codec, bit-rate budget, profile and the
// format of its audio track. Six fixed formats; each export preset maps to one of them.
namespace kinora::media {

enum class VideoFormat { proRes4444, h264, hevc, h264Social, hevcAlpha, h264Web };

inline constexpr VideoFormat kAllVideoFormats[] = {VideoFormat::proRes4444, VideoFormat::h264,
                                                   VideoFormat::hevc,       VideoFormat::h264Social,
                                                   VideoFormat::hevcAlpha,  VideoFormat::h264Web};

// The stored name, equal to the case name ("proRes4444", "h264Web", ...).
QString rawValue(VideoFormat format);
// Exactly one of the six names, case-sensitive; anything else gives nothing.
std::optional<VideoFormat> videoFormatFromRaw(QStringView raw);

enum class Container { quickTimeMovie, mpeg4 };
enum class VideoCodec { proRes4444, h264, hevc, hevcWithAlpha };
enum class ProfileLevel { h264HighAutoLevel, hevcMain10AutoLevel };

Container fileType(VideoFormat format);
VideoCodec codec(VideoFormat format);
// Average bits per pixel per frame; none for ProRes, which gets no compression settings.
std::optional<double> bitRateFactor(VideoFormat format);
std::optional<ProfileLevel> profileLevel(VideoFormat format);
// The target quality of the alpha channel, for the alpha-carrying HEVC format only.
std::optional<double> alphaQuality(VideoFormat format);

// "mov" for QuickTime movies, "mp4" for MPEG-4 files.
QString fileExtension(Container container);
// The FFmpeg muxer that writes the container.
QString muxerName(Container container);

// Compression settings of every format that has a bit-rate factor.
struct CompressionSettings
{
    std::int64_t averageBitRate = 0;
    int expectedSourceFrameRate = 0;
    int maxKeyFrameInterval = 0; // frames
    std::optional<ProfileLevel> profileLevel;
    std::optional<double> alphaQuality;

    friend bool operator==(const CompressionSettings &, const CompressionSettings &) = default;
};

// The video track's settings for W x H pixels at F frames a second. Every format is tagged
// BT.709 (primaries, transfer function and YCbCr matrix).
struct VideoSettings
{
    VideoCodec codec = VideoCodec::h264;
    int width = 0;
    int height = 0;
    std::optional<CompressionSettings> compression; // none for ProRes

    friend bool operator==(const VideoSettings &, const VideoSettings &) = default;
};

// W x H x F as an integer, times the factor, truncated toward zero; none without a factor.
std::optional<std::int64_t> averageBitRate(VideoFormat format, int width, int height, int fps);
// A key frame at least every two seconds.
int maxKeyFrameInterval(int fps);
VideoSettings videoSettings(VideoFormat format, int width, int height, int fps);

enum class AudioCodec { pcmS16LittleEndian, aac };

// The audio track: 48 kHz stereo; 16-bit interleaved little-endian PCM for ProRes, 256 kbit/s
// AAC for every other format.
struct AudioSettings
{
    AudioCodec codec = AudioCodec::aac;
    int sampleRate = 48000;
    int channels = 2;
    std::optional<int> bitDepth;       // PCM only
    std::optional<int> encoderBitRate; // AAC only

    friend bool operator==(const AudioSettings &, const AudioSettings &) = default;
};

AudioSettings audioSettings(VideoFormat format);

} // namespace kinora::media
