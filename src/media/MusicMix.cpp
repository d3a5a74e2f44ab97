/*
 * Delivers a music file as trimmed, faded 48 kHz stereo blocks. MusicReader::open seeks to before
 * the start, prepares the decoder and timeline and computes the volume schedule; next calls
 * decodeMore until the buffer holds a block, cuts it off and applies the gain. In decodeMore a
 * decoded frame is placed on the timeline, converted by a resampler that fits its format, and
 * appended after the samples before the start are dropped. Buffer sizes are in bytes, positions in
 * stereo samples of four bytes.
 */
#include "media/MusicMix.h"

#include "platform/AudioTimeline.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinora::media {

// A 60 s track in a 45 s export gets length 45, and its envelope is evaluated over those 45 s
// rather than the track's own 60.
MusicMixSettings MusicMixSettings::forTrack(const MusicTrack &track, double exportDuration)
{
    MusicMixSettings s;
    s.track = track;
    s.sourceStart = track.sourceStart;
    // A duration that is not a number plays nothing rather than everything.
    s.length = track.duration >= 0 && exportDuration >= 0 ? std::min(exportDuration, track.duration) : 0.0;
    s.fadeIn = track.fadeIn;
    s.fadeOut = track.fadeOut;
    s.envelopeDuration = s.length;
    return s;
}

MusicSource MusicSource::fromFile(const QString &path)
{
    MusicSource s;
    s.m_path = path;
    return s;
}

// The flag, not the presence of bytes, tells open where to read, so an empty array still counts as
// a source in memory.
MusicSource MusicSource::fromBytes(const QByteArray &bytes)
{
    MusicSource s;
    s.m_bytes = bytes;
    s.m_inMemory = true;
    return s;
}

// --- Volume schedule

namespace {

constexpr double kRampSeconds = 0.02;
// Half a millisecond: shorter leftovers of a fade get no ramp, and a shorter head trim does not
// cause a seek.
constexpr double kEpsilon = 0.0005;

} // namespace

// For a length of 10 s, a fade-in of 1 s and a fade-out of 2 s this gives 50 ramps up to 1 s, one
// constant step at 1 s with the gain sampled at 4.5 s, and 100 ramps from 8 s to 10 s. The steps
// come out ordered by start, which scheduledGain relies on.
std::vector<VolumeStep> volumeSchedule(const MusicMixSettings &s)
{
    std::vector<VolumeStep> steps;
    const double length = s.length;
    // The negation also catches NaN; an infinite length could make the ramp loop run without end.
    if (!(length > 0) || !std::isfinite(length))
        return steps;
    const auto gain = [&](double t) { return float(s.track.volumeAt(t, s.envelopeDuration)); };
    const auto ramps = [&](double t, double end) {
        for (;;) {
            const double t1 = std::min(t + kRampSeconds, end);
            steps.push_back({t, t1, gain(t), gain(t1)});
            t = t1;
            if (!(t1 < end - kEpsilon))
                break;
        }
    };

    // std::max would pass a NaN through, and std::min would then stretch the fade-in over the
    // whole length.
    const double fadeIn = std::isnan(s.fadeIn) ? 0.0 : std::max(s.fadeIn, 0.0);
    const double fadeInEnd = std::min(length, fadeIn);
    const double fadeOutStart = s.fadeOut > 0 ? std::max(length - s.fadeOut, 0.0) : length;

    if (fadeInEnd > 0 && fadeInEnd - kEpsilon > 0)
        ramps(0.0, fadeInEnd);
    // Fades that meet or overlap leave no constant part between them.
    if (fadeInEnd < fadeOutStart) {
        const float body = gain((fadeInEnd + fadeOutStart) * 0.5);
        steps.push_back({fadeInEnd, fadeInEnd, body, body});
    }
    if (fadeOutStart < length) {
        // Where fades overlap, the fade-in goes first: with length 3 and two fades of 2 s, the
        // fade-out would start at 1 s, but its ramps begin at 2 s.
        const double t = std::max(fadeInEnd, fadeOutStart);
        if (t < length - kEpsilon)
            ramps(t, length);
    }
    return steps;
}

double scheduledGain(const std::vector<VolumeStep> &steps, double t)
{
    // Finds the first step that starts after t; the one before it is the step in force.
    const auto after = std::upper_bound(steps.begin(), steps.end(), t,
                                        [](double time, const VolumeStep &step) { return time < step.start; });
    if (after == steps.begin())
        return 1.0;
    const VolumeStep &step = *(after - 1);
    // The ramp test also keeps the division away from a zero span. A quarter of the way through a
    // ramp from 0.2 to 0.6 the gain is 0.3.
    if (step.isRamp() && t < step.end)
        return step.from + (step.to - step.from) * ((t - step.start) / (step.end - step.start));
    return step.to;
}

// --- Reader

struct MusicReader::State
{
    State(media::MediaInput &&in, int index, media::CodecContext &&codec)
        : input(std::move(in)), stream(index), decoder(std::move(codec))
    {
    }
    // A channel layout can own allocated memory, so it has to be released here; a copied State
    // would release it twice.
    ~State() { av_channel_layout_uninit(&resamplerLayout); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    media::MediaInput input;
    int stream = -1;
    media::CodecContext decoder;
    std::optional<media::Resampler> resampler;
    // What the resampler was built for; a decoded block in another layout, sample format or
    // rate (files joined from parts) gets a resampler of its own.
    AVChannelLayout resamplerLayout{};
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;
    int resamplerRate = 0;
    media::Packet packet;
    media::Frame frame;
    media::AudioTimeline timeline;
    std::shared_ptr<media::AudioFrames> frames; // for a stream whose blocks carry no time of their own

    double startSeconds = 0;
    std::int64_t totalSamples = 0;
    std::int64_t emitted = 0;
    // While it is -1 nothing is dropped; from then on it counts down to 0 and never turns negative
    // again.
    std::int64_t toDrop = -1;   // decided by the first decoded block
    int chunkSamples = 1024;
    bool inputEnded = false;
    bool finished = false;
    QByteArray buffer;          // converted samples not yet handed out
};

MusicReader::MusicReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}

MusicReader::~MusicReader() = default;

// Checks run from the cheapest failure on: unreadable file, no audio stream, start past the end,
// no decoder. No sound is decoded here; that waits for the first call of next.
kinora::Result<std::unique_ptr<MusicReader>, MusicReadError>
MusicReader::open(const MusicSource &source, const MusicMixSettings &settings, int chunkSamples)
{
    auto input = source.inMemory() ? media::MediaInput::openBytes(source.bytes())
                                   : media::MediaInput::openFile(source.path());
    if (!input)
        return Err(MusicReadError{MusicReadFailure::unreadable, input.error()});
    const int stream = input->firstStream(AVMEDIA_TYPE_AUDIO);
    if (stream < 0)
        return Err(MusicReadError{MusicReadFailure::noAudioTrack, std::nullopt});
    input->keepOnlyStream(stream);
    AVStream *st = input->stream(stream);

    const double origin = media::songOrigin(*input, stream);
    double start = 0;
    double end = 0;
    end = media::statedSeconds(*input, stream, origin);
    // Falls back to the container's duration. If that is not positive either, the end is unknown
    // and the start is not checked against it.
    if (end <= 0)
        end = input->durationSeconds();
    // A length guessed from the first frames' bitrate (a variable-bitrate MP3 without a
    // header of its length) may end long before the song does: it refuses no start.
    const bool guessed = input->get()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    const std::shared_ptr<media::AudioFrames> frames = media::AudioFrames::of(*input, stream);
    double readFrom = 0;
    if (settings.sourceStart > kEpsilon) {
        start = settings.sourceStart;
        // A start equal to the end is refused as well, since nothing would be left to play.
        if (!guessed && end > 0 && !(start < end))
            return Err(MusicReadError{MusicReadFailure::startBeyondEnd, std::nullopt});
        // Land before the start; the samples up to it are dropped after decoding. A file
        // that cannot seek is read from its beginning instead. Where blocks carry no time of
        // their own, a seek past damage would land by a count of the blocks read: the frames'
        // headers tell where the start lies.
        if (frames)
            frames->seekBefore(input->get(), stream, start);
        else
            av_seek_frame(input->get(), stream, media::seekStamp(st, start, origin), AVSEEK_FLAG_BACKWARD);
        readFrom = start;
    }

    auto decoder = media::CodecContext::openDecoder(st, 1);
    if (!decoder)
        return Err(MusicReadError{MusicReadFailure::unreadable, decoder.error()});

    // The input and decoder move into the state, so code from here on must go through
    // state->input.
    auto state = std::make_unique<State>(std::move(input).value(), stream, std::move(decoder).value());
    state->startSeconds = start;
    state->timeline = media::AudioTimeline(st->time_base, origin, readFrom);
    if (!guessed)
        state->timeline.statesLength(end);
    if (frames)
        state->timeline.placesByFrames(frames);
    state->frames = frames;
    if (const std::optional<double> slack = media::pageTimeSlack(state->input, stream))
        state->timeline.statesPageTimes(*slack);
    // An infinite or NaN length becomes zero, because llround has no defined result for it. Ten
    // seconds make 480000 samples.
    const double length = std::isfinite(settings.length) ? std::max(settings.length, 0.0) : 0.0;
    state->totalSamples = std::llround(length * kSampleRate);
    // A block size of zero would make next take its empty block for the end of the file.
    state->chunkSamples = std::max(chunkSamples, 1);
    std::unique_ptr<MusicReader> reader(new MusicReader(std::move(state)));
    reader->m_schedule = volumeSchedule(settings);
    return reader;
}

// Converting a null frame fetches the samples the resampler still holds back. They go through
// appendConverted, so they count towards the drop like others.
kinora::Status<MusicReadError> MusicReader::drainResampler()
{
    State &s = *m_state;
    if (!s.resampler)
        return Done{};
    auto rest = s.resampler->convert(nullptr);
    if (!rest)
        return Err(MusicReadError{MusicReadFailure::unreadable, rest.error()});
    appendConverted(rest.value().get());
    return Done{};
}

// The drop can span several blocks: with 1500 samples to drop and blocks of 1024, the first
// vanishes whole, leaving 476; the second loses those 476 and adds 548.
void MusicReader::appendConverted(const AVFrame *converted)
{
    State &s = *m_state;
    const std::int64_t samples = converted->nb_samples;
    const std::int64_t dropped = std::clamp<std::int64_t>(s.toDrop, 0, samples);
    s.toDrop -= dropped;
    s.buffer.append(reinterpret_cast<const char *>(converted->data[0]) + dropped * 4, (samples - dropped) * 4);
}

// Silence uses up the drop count just as sound does, so a gap before the start does not delay the
// music. Zero bytes are silence in signed 16-bit samples.
void MusicReader::appendSilence(std::int64_t samples)
{
    State &s = *m_state;
    const std::int64_t dropped = std::clamp<std::int64_t>(s.toDrop, 0, samples);
    s.toDrop -= dropped;
    s.buffer.append(QByteArray((samples - dropped) * 4, '\0'));
}

std::optional<media::AudioDamage> MusicReader::damage() const
{
    return m_state->timeline.damage();
}

// Makes sure s.resampler fits this frame, keeping the present one if layout, format and rate are
// unchanged. The local layout is a copy of its own, so each way out either releases it or hands it
// to the state.
kinora::Status<MusicReadError> MusicReader::resamplerFor(const AVFrame *f)
{
    State &s = *m_state;
    AVChannelLayout layout{};
    // A frame that names no speaker order gets the default layout for its channel count, taken as
    // mono if the count is missing too.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
        av_channel_layout_default(&layout, std::max(f->ch_layout.nb_channels, 1));
    else if (const int rc = av_channel_layout_copy(&layout, &f->ch_layout); rc < 0)
        return Err(MusicReadError{MusicReadFailure::unreadable, media::MediaError::fromCode(rc, "reading the music")});
    const AVSampleFormat format = AVSampleFormat(f->format);
    if (s.resampler && format == s.resamplerFormat && f->sample_rate == s.resamplerRate
        && av_channel_layout_compare(&layout, &s.resamplerLayout) == 0) {
        av_channel_layout_uninit(&layout);
        return Done{};
    }
    // What the old resampler still holds belongs before this block.
    if (auto drained = drainResampler(); !drained) {
        av_channel_layout_uninit(&layout);
        return drained;
    }
    s.resampler.reset();
    media::AudioFormat from;
    from.format = format;
    from.layout = layout;
    from.sampleRate = f->sample_rate;
    media::AudioFormat to;
    to.format = AV_SAMPLE_FMT_S16;
    to.layout = AV_CHANNEL_LAYOUT_STEREO;
    to.sampleRate = kSampleRate;
    auto resampler = media::Resampler::create(from, to);
    if (!resampler) {
        av_channel_layout_uninit(&layout);
        return Err(MusicReadError{MusicReadFailure::unreadable, resampler.error()});
    }
    s.resampler.emplace(std::move(resampler).value());
    // Releases the previous layout before the assignment overwrites it.
    av_channel_layout_uninit(&s.resamplerLayout);
    s.resamplerLayout = layout; // takes over the copy
    s.resamplerFormat = format;
    s.resamplerRate = f->sample_rate;
    return Done{};
}

// Runs until one frame has been converted, or returns false at the end. True does not promise new
// samples in the buffer: all of them may have been dropped or still sit in the resampler, so next
// checks the buffer and calls again.
kinora::Result<bool, MusicReadError> MusicReader::decodeMore()
{
    State &s = *m_state;
    for (;;) {
        // The decoder is asked for output before it is fed, since one packet may yield several
        // frames.
        auto received = s.decoder.receiveFrame(s.frame);
        // What cannot be decoded (damage, or the bytes of a WAV cut within a sample frame) is
        // skipped, as players do; what decodes after it keeps its own time.
        if (!received && received.error().code != AVERROR(ENOMEM)) {
            s.timeline.decodeFailed(s.packet.get());
            continue;
        }
        if (!received)
            return Err(MusicReadError{MusicReadFailure::unreadable, received.error()});
        if (*received == media::Received::end) {
            // The resampler's tail is the last sound of the file and would be cut off without
            // this.
            if (auto drained = drainResampler(); !drained)
                return Err(drained.error());
            s.finished = true;
            return false;
        }
        if (*received == media::Received::needMore) {
            // The input is used up and the decoder was told so; leaving here keeps the loop from
            // reading on forever.
            if (s.inputEnded) {
                s.finished = true;
                return false;
            }
            auto more = s.frames && s.frames->readsPackets() ? s.frames->readPacket(s.packet) : s.input.readPacket(s.packet);
            if (!more)
                return Err(MusicReadError{MusicReadFailure::unreadable, more.error()});
            if (!*more) {
                s.inputEnded = true;
                // A null packet tells the decoder that no more input follows, so it releases the
                // frames it still holds before reporting the end.
                if (auto sent = s.decoder.sendPacket(nullptr); !sent)
                    return Err(MusicReadError{MusicReadFailure::unreadable, sent.error()});
                continue;
            }
            if (s.frames && !s.frames->dropSoundless(s.packet.get()))
                continue;
            media::stampFlacPacket(s.packet.get(), s.input.stream(s.stream));
            if (auto sent = s.decoder.sendPacket(s.packet.get()); !sent && !sent.error().isTryAgain()) {
                // A damaged packet is skipped, as players do; the rest of the file still plays.
                if (sent.error().code != AVERROR(ENOMEM)) {
                    s.timeline.decodeFailed(s.packet.get());
                    continue;
                }
                return Err(MusicReadError{MusicReadFailure::unreadable, sent.error()});
            }
            continue;
        }

        AVFrame *f = s.frame.get();
        const media::AudioTimeline::Placement placed = s.timeline.place(f);
        if (const double silence = placed.silence; silence > 0) {
            // What the resampler holds plays before the lost stretch.
            if (auto drained = drainResampler(); !drained)
                return Err(drained.error());
            // Left empty so that resamplerFor builds a fresh one for the sound after the gap.
            s.resampler.reset();
            // No more of it than the music still plays.
            const std::int64_t unplayed = s.totalSamples - s.emitted - s.buffer.size() / 4 + std::max<std::int64_t>(s.toDrop, 0);
            // With 480000 samples in total, 96000 handed out and 4000 buffered, 380000 are
            // unplayed, so a gap of 20 s (960000 samples) adds just 380000. This keeps a wild
            // timestamp from filling memory.
            appendSilence(std::clamp<std::int64_t>(std::llround(silence * kSampleRate), 0, std::max<std::int64_t>(unplayed, 0)));
        }
        if (auto ready = resamplerFor(f); !ready)
            return Err(ready.error());
        // Decided once, from where the first frame really lies: for a start at 30 s and a frame at
        // 29.95 s, 2400 samples go. A frame that begins after the start drops nothing.
        if (s.toDrop < 0)
            s.toDrop = std::max<std::int64_t>(0, std::llround((s.startSeconds - placed.start) * kSampleRate));
        auto converted = s.resampler->convert(f);
        if (!converted)
            return Err(MusicReadError{MusicReadFailure::unreadable, converted.error()});
        appendConverted(converted.value().get());
        return true;
    }
}

// The time is counted from export time 0, not from the file's beginning, because the schedule is
// laid out in export time.
void MusicReader::applyGain(QByteArray &data, std::int64_t firstSample)
{
    auto *samples = reinterpret_cast<std::int16_t *>(data.data());
    const qsizetype frames = data.size() / 4;
    for (qsizetype i = 0; i < frames; ++i) {
        const double t = double(firstSample + i) / kSampleRate;
        const float gain = float(scheduledGain(m_schedule, t));
        // Full volume leaves the samples exactly as decoded.
        if (gain == 1.0f)
            continue;
        for (int c = 0; c < 2; ++c) {
            const float v = std::nearbyint(samples[2 * i + c] * gain);
            // Limits before narrowing: 30000 at a gain of 1.5 is 45000, which would wrap to a
            // negative value instead of stopping at 32767.
            samples[2 * i + c] = std::int16_t(std::clamp(v, -32768.0f, 32767.0f));
        }
    }
}

kinora::Result<std::optional<MusicChunk>, MusicReadError> MusicReader::next()
{
    State &s = *m_state;
    const std::int64_t remaining = s.totalSamples - s.emitted;
    if (remaining <= 0)
        return std::optional<MusicChunk>();
    // The last block is cut to what is left of the length.
    const qsizetype wanted = std::min<std::int64_t>(s.chunkSamples, remaining);
    while (s.buffer.size() / 4 < wanted && !s.finished) {
        auto more = decodeMore();
        if (!more)
            return Err(more.error());
    }
    // Once the file has ended, the buffer may hold less than wanted: with 300 samples left of a
    // wanted 1024, a block of 300 goes out.
    const qsizetype n = std::min<qsizetype>(wanted, s.buffer.size() / 4);
    if (n <= 0) {
        // Makes later calls return at the check above without touching the decoder.
        s.totalSamples = s.emitted; // the file has ended
        return std::optional<MusicChunk>();
    }
    MusicChunk chunk;
    chunk.start = s.emitted;
    chunk.samples = int(n);
    chunk.data = s.buffer.left(n * 4);
    s.buffer.remove(0, n * 4);
    s.emitted += n;
    // Uses the block's own start, as s.emitted already points past it.
    applyGain(chunk.data, chunk.start);
    return std::optional<MusicChunk>(std::move(chunk));
}

} // namespace kinora::media
