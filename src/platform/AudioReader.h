#pragma once

#include "platform/AudioTimeline.h"
#include "platform/MediaInput.h"
#include "platform/MediaTypes.h"

#include <memory>
#include <optional>

namespace kinora::media {

// The samples a reader hands out: packed (interleaved) `format`, `channels` channels at
// `sampleRate` (0 keeps the file's own rate).
struct AudioTarget
{
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    int channels = 2;
    int sampleRate = 0;
};

// Decodes the first audio stream of a media file and converts it to one sample layout.
// A stream whose layout or rate changes part-way is converted block by block, so the output
// never changes format. Damaged packets are skipped, as players do: what decodes after them
// keeps its own time, the lost stretch handed out as silence. Move-only.
class AudioReader
{
public:
    // Fails when the file has no audio stream or its decoder cannot be opened.
    static MediaResult<AudioReader> open(MediaInput &&input, const AudioTarget &target);

    AudioReader(AudioReader &&) noexcept;
    AudioReader &operator=(AudioReader &&) noexcept;
    ~AudioReader();

    // The rate of the samples handed out.
    int sampleRate() const;
    int channels() const;
    // The audio stream's length in seconds (the file's when the stream has none); 0 when unknown
    // or only guessed from the bitrate (a variable-bitrate MP3 without a header of its length):
    // its frames then tell it (framesSeconds), or decoding to the end.
    double durationSeconds() const;
    // The length its frames' headers add up to, for a stream whose blocks carry no time of their
    // own (an MP3, an ADTS AAC stream), read without decoding; 0 for any other.
    double framesSeconds() const;

    // The next block of converted samples, or none at the end of the stream. A block may
    // hold no samples.
    MediaResult<std::optional<Frame>> next();

    // Continues from `seconds` into the stream: lands on an earlier point the demuxer can
    // reach and drops the samples before `seconds`; where it lands later (in damage), silence
    // plays from `seconds` up to what it reads. A stream whose blocks carry no time of their own
    // (an MP3, an ADTS AAC stream) lands where its frames' headers place `seconds`, damage before
    // it counted.
    MediaStatus seek(double seconds);

    // Where the first damage lies after which the stream decoded again, since the reader was
    // opened or last sought; none while no such damage was read.
    std::optional<AudioDamage> damage() const;

private:
    struct State;
    explicit AudioReader(std::unique_ptr<State> state);
    void startTimeline(double seconds);
    std::unique_ptr<State> m_state;
};

} // namespace kinora::media
