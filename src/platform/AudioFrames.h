#pragma once

#include "platform/MediaTypes.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kinora::media {

class MediaInput;

// Where a file's audio begins after an ID3v2 tag at its start (0 without one).
std::int64_t afterId3Tag(MediaInput &input);

// The frames of a stream whose blocks carry no time of their own (an MP3, an ADTS AAC stream),
// found by their headers: each states its length in bytes and in samples, so a frame's time is
// the samples of those before it, and bytes that no header chains to are lost, a break in the
// chain. The time a lost stretch held is known where the frames around it are of one bit rate,
// and estimated from their bytes a second elsewhere. Walked only as far as asked, through the
// input's own reading, which is left where it was; lives no longer than the input.
class AudioFrames
{
public:
    // None for a stream whose blocks carry their own time (a container's, a FLAC frame's).
    static std::shared_ptr<AudioFrames> of(MediaInput &input, int stream);

    // Whether the stream's packets are best read as the frames found here: an ADTS demuxer that
    // meets damage takes bytes within frames for headers, and loses whole frames after it.
    bool readsPackets() const { return m_kind == Kind::adts; }
    // The next frame's bytes from where the reading stands; false at the stream's end.
    MediaResult<bool> readPacket(Packet &packet);
    // Seconds from the song's first frame to the frame that begins at `position`; within lost
    // bytes, as far into the stretch's time as they are into its bytes.
    double secondsAt(std::int64_t position);
    // How long the frame that holds `position` plays, seconds.
    double frameSeconds(std::int64_t position);
    // Where the last frame that begins at or before `seconds` lies in the file.
    std::int64_t frameBefore(double seconds);
    // How long the whole song plays, seconds: where its last frame ends, lost stretches counted.
    // Reads every frame's header, and decodes nothing.
    double songSeconds();
    // Whether `position` lies in bytes that hold no sound: a tag, padding, a frame holding a
    // header of the others.
    bool soundlessAt(std::int64_t position);
    // Takes off the front of `packet` the bytes that hold no sound: a demuxer hands out a tag
    // between joined files (and a header frame after it) with the frame that follows, and the
    // decoder fails on the whole. False where no sound is left to decode.
    bool dropSoundless(AVPacket *packet);
    // Whether `position` lies in bytes lost to damage: what decodes from there is noise.
    bool lostAt(std::int64_t position);
    // Whether the time at `position` rests on the estimated length of a lost stretch before it.
    bool estimatedAt(std::int64_t position);
    // Sets `format`'s demuxer to read `stream` from a frame a little before `seconds` (for what
    // the decoder draws from earlier frames), found by the frames' headers; from the song's start
    // where that frame is its first. FFmpeg's error code, or 0.
    int seekBefore(AVFormatContext *format, int stream, double seconds);

private:
    enum class Kind { mp3, adts };
    struct Header
    {
        int bytes = 0;
        int samples = 0;
        int sampleRate = 0;
        int kbps = 0; // 0 where the header states none (ADTS)
        std::uint32_t fixed = 0; // the bits every frame of the stream shares
    };
    struct Frame
    {
        std::int64_t pos = 0;
        double time = -1; // seconds from the first frame, lost stretches counted; -1 until known
        std::int32_t sampleRate = 0;
        std::uint16_t bytes = 0;
        std::uint16_t samples = 0;
        std::uint16_t kbps = 0;

        double seconds() const { return double(samples) / sampleRate; }
    };
    struct Lost
    {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::size_t frame = 0; // the first frame after it
        double seconds = 0;
        bool exact = false;
    };

    AudioFrames(AVIOContext *io, const AVStream *stream, Kind kind, std::int64_t audioStart, std::int64_t size);
    // A frame's header at `at`, of the stream's kind; with `fixed`, only one that shares those bits.
    std::optional<Header> headerAt(std::int64_t at, std::uint32_t fixed = 0);
    const unsigned char *bytes(std::int64_t at, int count);
    // The length of the tag (ID3v2, APE, ID3v1, Lyrics3v2) or joiner's index that begins at
    // `at`, as it states it; 0 where none does. A tag told by its end is looked for up to `end`.
    std::int64_t tagAt(std::int64_t at, std::int64_t end);
    // Where the bytes from `from` that hold no sound end, no further than `resumes`, where the
    // frames resume.
    std::int64_t soundlessUntil(std::int64_t from, std::int64_t resumes);
    // Whether the MP3 frame at `at` holds a header of the others instead of sound.
    bool holdsHeader(std::int64_t at, const Header &header);
    std::int64_t resync(std::int64_t from);
    bool step();
    void settle();
    void settleLost(Lost &lost);
    // Walks until the frame after `position` has its time, or the file ends.
    void walkPast(std::int64_t position);
    std::size_t frameAt(std::int64_t position) const;

    AVIOContext *m_io = nullptr;
    const AVStream *m_stream = nullptr;
    Kind m_kind = Kind::mp3;
    std::int64_t m_size = 0;
    QByteArray m_buffer;
    std::int64_t m_bufferStart = 0;
    std::int64_t m_next = 0; // where the walk goes on
    bool m_ended = false;
    std::uint32_t m_fixed = 0; // the bits the frames since the last break share
    std::vector<Frame> m_frames;
    std::size_t m_known = 0; // frames whose time is known
    std::vector<Lost> m_lost;
    std::size_t m_settled = 0; // lost stretches whose length is known
    std::vector<std::pair<std::int64_t, std::int64_t>> m_soundless; // from, to
    std::size_t m_reading = 0; // the frame the reading stands at
};

} // namespace kinora::media
