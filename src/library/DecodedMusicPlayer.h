#pragma once

#include "library/MusicPlayer.h"
#include "platform/AudioOutput.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kinora::library {

// The player behind createMusicPlayer(). The worker keeps about half a second of decoded audio
// ahead of the output; the output takes the samples that belong to its clock, so a late or
// stalled device skips ahead rather than drifting behind the position. After a start or a
// seek the device is started only once the worker has sound for it (a device given silence
// asks again only once its buffer has drained); the position runs meanwhile.
class DecodedMusicPlayer final : public MusicPlayer
{
public:
    // A file found to be audio a player can be made for: its bytes read and its first samples
    // decoded.
    struct Playable
    {
        QByteArray bytes;
        double duration = 0;
    };

    // Reads the bytes whole and checks them: a worker's job for a file of any size. Any thread.
    static Result<Playable> check(const AssetBytes &bytes);
    static Result<Playable> check(const QByteArray &bytes);
    // A player for checked content: takes no time. The thread the player is used on.
    static std::unique_ptr<DecodedMusicPlayer> create(Playable playable);
    // check() and create() in one.
    static Result<std::unique_ptr<DecodedMusicPlayer>> create(const AssetBytes &bytes);
    ~DecodedMusicPlayer() override;

    void play() override;
    void pause() override;
    bool isPlaying() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void setVolume(float gain) override;
    float volume() const override { return m_volume; }
    double duration() const override { return m_duration; }

    bool hasOutputDevice() const { return m_output.hasDevice(); }
    // Whether the output device runs: after a start or a seek, only once the worker has sound.
    bool isOutputStarted() const { return m_output.isRunning(); }
    // Seconds of decoded audio the output device has taken since the last start or seek
    // (silence given while the decoder was behind is not counted).
    double decodedSecondsPlayed() const;
    // Seconds of silence the output device was given since the last start or seek before its
    // first decoded sample.
    double silenceBeforeSound() const;

private:
    DecodedMusicPlayer(const QByteArray &bytes, double duration);
    void startOutput();
    void startOutputWithSound(std::uint64_t generation);
    double secondsOf(std::int64_t bytes) const;
    void pull(char *data, qint64 maxBytes);
    void decodeLoop();

    QByteArray m_bytes; // the file, read once
    double m_duration = 0;
    float m_volume = 1.0f;
    audio::AudioOutput m_output;
    double m_base = 0; // file position at which the output's clock started
    bool m_playing = false;
    // Playing, the device not yet started: the position runs by this clock.
    bool m_awaitingSound = false;
    QElapsedTimer m_awaitClock;

    // Shared with the worker.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    bool m_quit = false;
    std::uint64_t m_generation = 0; // bumped by every seek; the worker re-seeks to m_base
    double m_seekTarget = 0;
    bool m_ended = false;           // the worker reached the end of the file
    QByteArray m_queue;             // decoded bytes from m_queueStart on
    std::int64_t m_queueStart = 0;  // bytes since m_base
    std::int64_t m_skip = 0;        // decoded bytes still to discard before queueing
    std::int64_t m_decodedTaken = 0;
    std::int64_t m_silenceBeforeSound = 0; // bytes
};

} // namespace kinora::library
