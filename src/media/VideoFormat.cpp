/*
 * Maps each export format to its stored name, container, codec, bit rate, profile and audio
 * settings. The functions are pure lookups and arithmetic without shared state. videoSettings()
 * gathers the video ones into a single value, and whether a format has a bit-rate factor decides
 * if it gets compression settings at all. The switches list the formats without a default case, so
 * a compiler can warn when a new one is left out.
 */
#include "media/VideoFormat.h"

namespace kinora::media {

QString rawValue(VideoFormat format)
{
    switch (format) {
    case VideoFormat::proRes4444: return QStringLiteral("proRes4444");
    case VideoFormat::h264: return QStringLiteral("h264");
    case VideoFormat::hevc: return QStringLiteral("hevc");
    case VideoFormat::h264Social: return QStringLiteral("h264Social");
    case VideoFormat::hevcAlpha: return QStringLiteral("hevcAlpha");
    case VideoFormat::h264Web: return QStringLiteral("h264Web");
    }
    // Reached only by a value outside the enumeration; the empty name matches no format.
    return {};
}

std::optional<VideoFormat> videoFormatFromRaw(QStringView raw)
{
    // Compares against rawValue() rather than a second table, so reading and writing names cannot
    // drift apart. A format must be in kAllVideoFormats to be found.
    for (VideoFormat format : kAllVideoFormats) {
        if (raw == rawValue(format))
            return format;
    }
    return std::nullopt;
}

Container fileType(VideoFormat format)
{
    switch (format) {
    case VideoFormat::proRes4444:
    case VideoFormat::hevcAlpha:
        return Container::quickTimeMovie;
    case VideoFormat::h264:
    case VideoFormat::hevc:
    case VideoFormat::h264Social:
    case VideoFormat::h264Web:
        return Container::mpeg4;
    }
    return Container::mpeg4;
}

VideoCodec codec(VideoFormat format)
{
    switch (format) {
    case VideoFormat::proRes4444: return VideoCodec::proRes4444;
    case VideoFormat::h264:
    case VideoFormat::h264Social:
    case VideoFormat::h264Web:
        return VideoCodec::h264;
    case VideoFormat::hevc: return VideoCodec::hevc;
    case VideoFormat::hevcAlpha: return VideoCodec::hevcWithAlpha;
    }
    return VideoCodec::h264;
}

std::optional<double> bitRateFactor(VideoFormat format)
{
    switch (format) {
    // Having no factor is what leaves ProRes without a bit rate and, through videoSettings(),
    // without compression settings.
    case VideoFormat::proRes4444: return std::nullopt;
    case VideoFormat::h264: return 0.16;
    case VideoFormat::hevc: return 0.1;
    case VideoFormat::h264Social: return 0.12;
    case VideoFormat::hevcAlpha: return 0.1;
    case VideoFormat::h264Web: return 0.03;
    }
    return std::nullopt;
}

std::optional<ProfileLevel> profileLevel(VideoFormat format)
{
    switch (format) {
    case VideoFormat::h264:
    case VideoFormat::h264Social:
    case VideoFormat::h264Web:
        return ProfileLevel::h264HighAutoLevel;
    case VideoFormat::hevc: return ProfileLevel::hevcMain10AutoLevel;
    case VideoFormat::proRes4444:
    case VideoFormat::hevcAlpha:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> alphaQuality(VideoFormat format)
{
    // Asks for the codec rather than the format, so another format mapped to this codec would get
    // the same quality.
    if (codec(format) == VideoCodec::hevcWithAlpha)
        return 0.75;
    return std::nullopt;
}

QString fileExtension(Container container)
{
    return container == Container::quickTimeMovie ? QStringLiteral("mov") : QStringLiteral("mp4");
}

QString muxerName(Container container)
{
    return container == Container::quickTimeMovie ? QStringLiteral("mov") : QStringLiteral("mp4");
}

std::optional<std::int64_t> averageBitRate(VideoFormat format, int width, int height, int fps)
{
    const auto factor = bitRateFactor(format);
    if (!factor)
        return std::nullopt;
    // Widened before the first multiplication: 7680 x 4320 at 120 frames a second is
    // 3,981,312,000, more than a 32-bit int holds.
    const std::int64_t pixelsPerSecond = std::int64_t(width) * height * fps;
    // For h264 at 1920 x 1080 and 60 frames a second, 124,416,000 pixels times 0.16 gives about
    // 19.9 million bits a second.
    return std::int64_t(double(pixelsPerSecond) * *factor);
}

int maxKeyFrameInterval(int fps)
{
    return 2 * fps;
}

VideoSettings videoSettings(VideoFormat format, int width, int height, int fps)
{
    VideoSettings settings;
    settings.codec = codec(format);
    settings.width = width;
    settings.height = height;
    // Without a rate the compression member stays empty, and openVideoEncoder() then sets neither
    // bit rate nor key-frame interval.
    if (const auto rate = averageBitRate(format, width, height, fps)) {
        CompressionSettings compression;
        compression.averageBitRate = *rate;
        compression.expectedSourceFrameRate = fps;
        compression.maxKeyFrameInterval = maxKeyFrameInterval(fps);
        compression.profileLevel = profileLevel(format);
        compression.alphaQuality = alphaQuality(format);
        settings.compression = compression;
    }
    return settings;
}

AudioSettings audioSettings(VideoFormat format)
{
    AudioSettings settings;
    // Sample rate and channel count keep their defaults in both branches. Bit depth is filled in
    // for PCM only and the bit rate for AAC only, so openAudioEncoder() sets no bit rate for PCM.
    if (format == VideoFormat::proRes4444) {
        settings.codec = AudioCodec::pcmS16LittleEndian;
        settings.bitDepth = 16;
    } else {
        settings.codec = AudioCodec::aac;
        settings.encoderBitRate = 256000;
    }
    return settings;
}

} // namespace kinora::media
