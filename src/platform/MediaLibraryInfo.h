#pragma once

#include <string>

namespace kinora::media {

// What the FFmpeg libraries this process runs on say of themselves.
struct MediaLibraryInfo
{
    // The FFmpeg release ("5.1.6-0+deb12u1").
    std::string version;
    // The licence libavcodec says it was built under ("GPL version 2 or later").
    std::string license;
    // Whether the x264 (H.264) and x265 (HEVC) encoders are built in.
    bool hasX264 = false;
    bool hasX265 = false;
};

MediaLibraryInfo mediaLibraryInfo();

} // namespace kinora::media
