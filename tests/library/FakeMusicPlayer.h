#pragma once

#include "library/MusicPlayer.h"

namespace kinora::testing {

// Records what the music sync does; its clock moves only when the test moves it.
class FakeMusicPlayer final : public library::MusicPlayer
{
public:
    void play() override { playing = true, ++plays; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    double currentTime() const override { return time; }
    void setCurrentTime(double seconds) override { time = seconds, ++seeks; }
    void setVolume(float g) override { gain = g; }
    float volume() const override { return gain; }
    double duration() const override { return 60; }

    bool playing = false;
    double time = 0;
    float gain = 1;
    int plays = 0;
    int seeks = 0;
};

} // namespace kinora::testing
