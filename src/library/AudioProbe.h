#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace kinora::library {

// What the media library needs to know of an audio file before it becomes the music.
struct AudioInfo
{
    double duration = 0;       // seconds that decode, finite and greater than 0
    double statedDuration = 0; // seconds the file says it holds; 0 when it says nothing
    int sampleRate = 0;
    int channels = 0;
};

// Opens the bytes as audio and decodes their first samples: a file only counts as playable
// when its audio stream decodes. The duration is the stream's (or the container's, or for a raw
// stream the sum of its frames' lengths) when its last moments decode too; when nothing tells
// it, or the file was cut short and so states more than it holds, the whole stream is decoded
// to count it. The error is a sentence for the log.
Result<AudioInfo> probeAudio(const QByteArray &bytes);

} // namespace kinora::library
