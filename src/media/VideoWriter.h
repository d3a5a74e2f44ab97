#pragma once

#include "media/MusicMix.h"
#include "media/VideoFormat.h"
#include "platform/MediaError.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kinora::media {

struct VideoWriterError
{
    enum class Kind {
        appendFailed,      // a frame or a block of music could not be encoded or written
        writerStopped,     // the writer had stopped (failed or cancelled), or finishing failed
        unsupportedFormat, // this machine cannot encode the format at this size
        frameRateRefused,  // the encoder takes the format at this size, but not at this frame rate
        musicUnreadable,   // the music cannot be opened or read
        fileFailed,        // the output file could not be replaced or created
        notReady,          // the encoder is behind: the frame was not taken; offer it again after `ready`
    };

    Kind kind = Kind::appendFailed;
    VideoFormat format = VideoFormat::h264;
    std::optional<media::MediaError> cause;

    // "VideoWriterError.unsupportedFormat(hevcAlpha): ..." for the console.
    QString describe() const;
};

using VideoWriterStatus = kinora::Status<VideoWriterError>;

// A frame handed to the writer: 8-bit B, G, R, A in memory order (premultiplied alpha),
// rows top to bottom, `stride` bytes apart.
struct BgraFrame
{
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    std::int64_t stride = 0;
};

// What keeps a frame's bytes alive and unchanged until the writer has read them.
using FrameKeeper = std::shared_ptr<const void>;

// Writes one export's movie: frames stamped at index / fps, the project music interleaved
// so that it runs at most two seconds ahead of the video. Conversion into the encoder's
// pixel format, encoding and writing run on threads of the writer's own, and no call waits
// for them, so the writer can be driven from the GUI thread:
// - `append` hands the frame over and returns; while the encoder is a few frames behind it
//   refuses the frame with `notReady` instead of waiting, and `ready` is emitted once a
//   frame would be taken again (or the writer has stopped, so that `append` can say why);
// - `finish` queues the end of the movie and returns; the outcome arrives through its
//   callback once the encoders are drained and the file is complete;
// - `cancel` abandons the movie at once, also while a finish is pending.
// Signals and callbacks arrive on the writer's own thread affinity (through its event loop).
// A writer serves one export.
class VideoWriter : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        QString outputPath;
        int width = 0;  // frame width in pixels
        int height = 0; // frame height (the stacked height for the web set)
        int fps = 0;
        VideoFormat format = VideoFormat::h264;
        bool includesAudio = false;
    };
    using Completion = std::function<void(const VideoWriterStatus &)>;

    explicit VideoWriter(const Config &config, QObject *parent = nullptr);
    ~VideoWriter() override; // cancels an unfinished writer
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    const Config &config() const { return m_config; }

    // Checks that the format can be encoded at this size and rate and opens the encoders
    // first, so that a refused format (`unsupportedFormat`, `frameRateRefused`) leaves the
    // file system untouched; then
    // replaces any file at the output path and writes the file's header. Called once.
    // Sides that 4:2:0 codecs cannot take odd are padded by repeating the last column or
    // row, so the file may be one pixel wider or taller than the frames.
    VideoWriterStatus start();

    // Sets up the music (after start, before the first frame). Does nothing without an
    // audio track or when nothing is to be played. Failures are `musicUnreadable`; a file that
    // holds no sound from where the music starts is none, see musicGaveNoSamples.
    VideoWriterStatus prepareMusic(const MusicSource &source, const MusicMixSettings &settings);

    // Whether `append` would take a frame now; when it would not, `ready` follows.
    bool readyForMoreFrames() const;
    // Appends the next frame (width x height) at frameIndex / fps, then the music that
    // starts less than two seconds after the end of that frame. Never waits: `notReady`
    // while the encoder is behind (the frame is not taken; offer it again after `ready`).
    // The frame is converted on the writer's thread after this call has returned: `keep`
    // holds its bytes until then (the writer lets go of it on that thread); without it the
    // bytes are copied here. A frame that cannot be converted or encoded stops the writer:
    // a later append or the finish says why (`writerStopped`).
    VideoWriterStatus append(const BgraFrame &frame, FrameKeeper keep = {});
    // Appends the rest of the music and returns; the encoders are drained and the file
    // completed on the writer's thread, and `whenDone` then runs with the outcome (on this
    // object's thread, never from inside this call). Cancelling before that completes it
    // with `writerStopped`.
    void finish(Completion whenDone);
    // Whether a finish is under way.
    bool isFinishing() const;
    // Stops reading and writing and removes the partial file of a started, unfinished
    // writer, without waiting for the encoder. A writer that was never started, or has
    // finished, leaves the file alone.
    void cancel();

    std::int64_t frameIndex() const;
    // The end, in seconds, of the last block of music handed to the encoder.
    double musicAppendedThrough() const;
    bool musicInputFinished() const;
    // Whether the music set up gave no sample at all: its file holds none from where the music
    // starts (a start at or past its end), so the movie goes without sound.
    bool musicGaveNoSamples() const;
    // Where in its file the music read so far is damaged (that stretch plays as silence).
    std::optional<AudioDamage> musicDamage() const;
    // The size of the pictures in the file (the frame size, padded where needed).
    int codedWidth() const;
    int codedHeight() const;

signals:
    // `append` would take a frame again (sent after it refused one, or after
    // `readyForMoreFrames` said no), or the writer has stopped.
    void ready();

private:
    VideoWriterStatus pumpMusic(double through);
    VideoWriterError error(VideoWriterError::Kind kind, std::optional<media::MediaError> cause = {}) const;
    void completeFinish(const VideoWriterStatus &outcome);

    struct Impl;
    Config m_config;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kinora::media
