/*
 * Asks the linked FFmpeg libraries for their version, licence and two encoders.
 */
#include "platform/MediaLibraryInfo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

namespace kinora::media {

MediaLibraryInfo mediaLibraryInfo()
{
    MediaLibraryInfo info;
    if (const char *version = av_version_info())
        info.version = version;
    if (const char *license = avcodec_license())
        info.license = license;
    // Looked up by encoder name, so another H.264 encoder does not count.
    info.hasX264 = avcodec_find_encoder_by_name("libx264") != nullptr;
    info.hasX265 = avcodec_find_encoder_by_name("libx265") != nullptr;
    return info;
}

} // namespace kinora::media
