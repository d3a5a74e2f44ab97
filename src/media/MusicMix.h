#pragma once

// The project music as the exported movie plays it: the file from its head trim on, cut to
// the length it plays, shaped by the track's envelope, as 48 kHz stereo 16-bit samples.

#include "model/MusicTrack.h"
#include "platform/AudioTimeline.h"
#include "platform/MediaTypes.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kinora::media {

// What to mix, in seconds. `forTrack` fills it the way an export does.
struct MusicMixSettings
{
    MusicTrack track;            // whose envelope is sampled
    double sourceStart = 0;      // position in the file that plays at export time 0
    double length = 0;           // how much music plays from export time 0
    double fadeIn = 0;
    double fadeOut = 0;
    double envelopeDuration = 0; // the duration the envelope is evaluated with

    // The track's trim and fades; length is the shorter of the exported duration and the
    // track's duration.
    static MusicMixSettings forTrack(const MusicTrack &track, double exportDuration);
};

// The music file, as a path or as its bytes in memory.
class MusicSource
{
public:
    static MusicSource fromFile(const QString &path);
    static MusicSource fromBytes(const QByteArray &bytes);

    const QString &path() const { return m_path; }
    const QByteArray &bytes() const { return m_bytes; }
    bool inMemory() const { return m_inMemory; }

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_inMemory = false;
};

// One step of the volume schedule: a linear ramp from `from` to `to` over [start, end), or,
// when start == end, the volume set from `start` on.
struct VolumeStep
{
    double start = 0;
    double end = 0;
    float from = 1;
    float to = 1;

    bool isRamp() const { return end > start; }
    friend bool operator==(const VolumeStep &, const VolumeStep &) = default;
};

// The envelope as 20 ms linear ramps over the fades and one constant volume between them.
std::vector<VolumeStep> volumeSchedule(const MusicMixSettings &settings);

// The gain the schedule gives at time t: inside a ramp its interpolation, after a step its
// final volume, before the first step 1.
double scheduledGain(const std::vector<VolumeStep> &steps, double t);

enum class MusicReadFailure { noAudioTrack, startBeyondEnd, unreadable };

struct MusicReadError
{
    MusicReadFailure failure = MusicReadFailure::unreadable;
    std::optional<media::MediaError> cause;
};

// A block of mixed music: interleaved signed 16-bit stereo at 48 kHz.
struct MusicChunk
{
    std::int64_t start = 0; // in samples since export time 0
    int samples = 0;
    QByteArray data;        // samples x 4 bytes

    double startSeconds() const { return double(start) / 48000.0; }
    double endSeconds() const { return double(start + samples) / 48000.0; }
};

// Reads the mixed music in blocks of at most `chunkSamples` samples.
class MusicReader
{
public:
    static constexpr int kSampleRate = 48000;

    static kinora::Result<std::unique_ptr<MusicReader>, MusicReadError>
    open(const MusicSource &source, const MusicMixSettings &settings, int chunkSamples = 1024);
    ~MusicReader();

    // The next block; none once the music has ended (the file ended or length was reached).
    kinora::Result<std::optional<MusicChunk>, MusicReadError> next();

    const std::vector<VolumeStep> &schedule() const { return m_schedule; }

    // Where in its file the first damage lies after which the music decoded again (the damaged
    // stretch plays as silence); none while no such damage was read.
    std::optional<media::AudioDamage> damage() const;

private:
    struct State;
    explicit MusicReader(std::unique_ptr<State> state);
    kinora::Result<bool, MusicReadError> decodeMore();
    kinora::Status<MusicReadError> resamplerFor(const AVFrame *frame);
    kinora::Status<MusicReadError> drainResampler();
    void appendConverted(const AVFrame *converted);
    void appendSilence(std::int64_t samples);
    void applyGain(QByteArray &data, std::int64_t firstSample);

    std::unique_ptr<State> m_state;
    std::vector<VolumeStep> m_schedule;
};

} // namespace kinora::media
