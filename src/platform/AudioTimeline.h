#pragma once

#include "platform/AudioFrames.h"
#include "platform/MediaTypes.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kinora::media {

// Stamps a FLAC packet with the time its frame header states: after damage FFmpeg's parser
// leaves some without a stamp and guesses others. Leaves any other packet as it is.
void stampFlacPacket(AVPacket *packet, const AVStream *stream);

// Where the stamps of a song's stream begin, seconds: its first frame's for a FLAC file (or 0
// where damage took that frame), its first sound's by its first page for an Ogg Vorbis file,
// the demuxer's first stamp for any other (or 0 for an Ogg file whose first pages were damaged).
double songOrigin(MediaInput &input, int stream);

// The length `stream` states, seconds from the song's `origin`; 0 where it states none. An Ogg
// Vorbis stream's runs from the first stamp its demuxer read, a later page's where the first were
// lost; an Ogg Opus stream's from 0.
double statedSeconds(const MediaInput &input, int stream, double origin);

// The stamp of `stream` to seek to for a reading from `seconds` into the song, whose stamps begin
// at `origin`: earlier by what its decoder reads before a point to sound right there (Opus's
// pre-roll), so that what it trims after a seek is before the point too.
std::int64_t seekStamp(const AVStream *stream, double seconds, double origin);

// How far ahead of the block before it a block of an undamaged song may be stamped, seconds,
// where the file's pages state their time (an Ogg file's); none for other files.
std::optional<double> pageTimeSlack(const MediaInput &input, int stream);

// Where damage lies in a song, and whether what follows it plays at a time the file states or
// at an estimate (a variable-rate MP3, an ADTS AAC stream).
struct AudioDamage
{
    double at = 0; // seconds into the song where the first damage after which something decoded begins
    bool timeEstimated = false;

    friend bool operator==(const AudioDamage &, const AudioDamage &) = default;
};

// Where each decoded block of a song belongs. A decoder (or a parser) drops what it cannot read
// of a damaged song; the blocks after the damage keep their own time: by their stamps where the
// file states each block's time (a FLAC frame's sample number, an MP4's sample table), by their
// place in the file where it does not. The lost stretch is silence. A stamp that runs ahead is a
// gap only where decoding failed, bytes were skipped or it runs further ahead than an undamaged
// song's pages let it: an undamaged song plays as it decodes.
class AudioTimeline
{
public:
    AudioTimeline() = default;
    // Blocks whose stamps count in `timeBase` from `origin` seconds, read from `start` seconds
    // into the song: from its beginning, or from where a seek went. Nothing before `start` is
    // handed out, and silence fills the time up to the first block read.
    AudioTimeline(AVRational timeBase, double origin, double start);

    // The length the song states, seconds; no lost stretch reaches past it.
    void statesLength(double seconds) { m_length = seconds; }

    // The blocks' stamps only count the blocks read: each is placed where `frames` put it.
    void placesByFrames(std::shared_ptr<AudioFrames> frames) { m_frames = std::move(frames); }

    // The song's pages state their time, and lost pages fail no decoding: a block stamped more
    // than `slack` seconds ahead of the one before it follows a gap.
    void statesPageTimes(double slack) { m_pageSlack = slack; }

    // `packet` of the song, or one before it, could not be decoded.
    void decodeFailed(const AVPacket *packet);

    struct Placement
    {
        double silence = 0; // seconds of silence that play before the block
        double start = 0;   // where the block begins, seconds into the song (before `start` when a
                            // seek landed early: the readers drop what comes before it)
    };
    Placement place(const AVFrame *frame);

    // Where the first damage after which something decoded lies, since the reading started.
    std::optional<AudioDamage> damage() const;

private:
    double byFrames(const AVFrame *frame) const;

    AVRational m_timeBase{1, 1};
    double m_origin = 0;
    double m_start = 0;
    double m_length = 0;
    std::shared_ptr<AudioFrames> m_frames;
    std::optional<double> m_pageSlack;
    bool m_failed = false;
    std::optional<double> m_failedAt; // where the first packet that failed before the first block begins
    bool m_started = false;
    double m_end = 0;      // where the last block ends, seconds into the song
    double m_stampEnd = 0; // the same, by that block's stamp
    std::int64_t m_lastEnd = -1; // where that block's bytes end in the file
    bool m_tiled = true;   // every block so far began where the one before it ended
    bool m_estimated = false; // a lost stretch's length is estimated
    std::optional<double> m_damagedAt;
};

} // namespace kinora::media
