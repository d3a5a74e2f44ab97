#pragma once

#include "document/AssetBytes.h"
#include "platform/Result.h"

#include <memory>

namespace kinora::library {

// What the music sync needs of an audio player: a position in the file that runs while
// playing, and a gain.
class MusicPlayer
{
public:
    virtual ~MusicPlayer() = default;

    virtual void play() = 0;
    virtual void pause() = 0;
    // False once the end of the file was reached.
    virtual bool isPlaying() const = 0;
    // Seconds into the file.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // Linear gain, 0...1.
    virtual void setVolume(float gain) = 0;
    virtual float volume() const = 0;
    // Length of the file in seconds.
    virtual double duration() const = 0;
};

// Our player: the file's audio decoded on a worker thread and handed to the default audio
// output, its position kept by the output's clock (so it runs, silently, without a device).
// Fails when the bytes cannot be read or hold no decodable audio.
Result<std::unique_ptr<MusicPlayer>> createMusicPlayer(const AssetBytes &bytes);

} // namespace kinora::library
