#pragma once

#include "platform/Result.h"

#include <QString>

namespace kinora::media {

// A failure of the media libraries, carrying their own message. `code` is FFmpeg's
// negative error code, or 0 when the failure was found by our own checks.
struct MediaError
{
    int code = 0;
    QString message;

    // "<operation>: <FFmpeg's text for code>".
    static MediaError fromCode(int code, const char *operation);
    static MediaError plain(const QString &message);

    bool isEndOfFile() const;
    bool isTryAgain() const;
};

template <typename T>
using MediaResult = kinora::Result<T, MediaError>;
using MediaStatus = kinora::Status<MediaError>;

// FFmpeg's text for an error code ("Invalid data found when processing input").
QString errorText(int code);

} // namespace kinora::media
