#include "platform/AudioReader.h"

#include "platform/AudioTimeline.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>

namespace kinora::media {

struct AudioReader::State
{
    State(MediaInput &&in, int index, CodecContext &&codec) : input(std::move(in)), stream(index), decoder(std::move(codec)) {}

    MediaInput input;
    int stream = -1;
    CodecContext decoder;
    AudioTarget target;
    int outputRate = 0;
    double origin = 0; // the stream's first time stamp, seconds

    // The converter and the source layout it was made for.
    std::optional<Resampler> resampler;
    AVSampleFormat fromFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout fromLayout{};
    int fromRate = 0;

    Packet packet;
    Frame frame;
    std::shared_ptr<AudioFrames> frames; // for a stream whose blocks carry no time of their own
    std::optional<double> pageSlack; // for a stream whose pages state their time
    AudioTimeline timeline;
    bool inputEnded = false;
    bool drained = false;
    // After a seek: the position to drop samples up to, decided by the first block.
    std::optional<double> dropUntil;
    std::int64_t toDrop = 0;
    // Converted blocks waiting for the next calls, the first first.
    std::deque<Frame> queued;

    ~State() { av_channel_layout_uninit(&fromLayout); }
};

AudioReader::AudioReader(std::unique_ptr<State> state) : m_state(std::move(state)) {}
AudioReader::AudioReader(AudioReader &&) noexcept = default;
AudioReader &AudioReader::operator=(AudioReader &&) noexcept = default;
AudioReader::~AudioReader() = default;

MediaResult<AudioReader> AudioReader::open(MediaInput &&input, const AudioTarget &target)
{
    const int stream = input.firstStream(AVMEDIA_TYPE_AUDIO);
    if (stream < 0)
        return Err(MediaError::plain(QStringLiteral("The file holds no audio.")));
    input.keepOnlyStream(stream);
    AVStream *st = input.stream(stream);
    auto decoder = CodecContext::openDecoder(st, 1);
    if (!decoder)
        return Err(decoder.error());
    auto state = std::make_unique<State>(std::move(input), stream, std::move(decoder).value());
    state->target = target;
    state->target.channels = std::max(target.channels, 1);
    const int sourceRate = st->codecpar->sample_rate;
    state->outputRate = target.sampleRate > 0 ? target.sampleRate : sourceRate;
    if (state->outputRate <= 0)
        return Err(MediaError::plain(QStringLiteral("The audio stream has no sample rate.")));
    state->origin = songOrigin(state->input, stream);
    state->frames = AudioFrames::of(state->input, stream);
    state->pageSlack = pageTimeSlack(state->input, stream);
    AudioReader reader(std::move(state));
    reader.startTimeline(0);
    return reader;
}

void AudioReader::startTimeline(double seconds)
{
    State &s = *m_state;
    s.timeline = AudioTimeline(s.input.stream(s.stream)->time_base, s.origin, seconds);
    s.timeline.statesLength(durationSeconds());
    if (s.frames)
        s.timeline.placesByFrames(s.frames);
    if (s.pageSlack)
        s.timeline.statesPageTimes(*s.pageSlack);
}

int AudioReader::sampleRate() const
{
    return m_state->outputRate;
}

int AudioReader::channels() const
{
    return m_state->target.channels;
}

double AudioReader::durationSeconds() const
{
    // A length worked out from the first frames' bitrate and the file's size is far off for a
    // variable bitrate (a 15 s song read as 9.6 s or as 19.2 s), so it counts as none.
    if (m_state->input.get()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return 0;
    if (const double stated = statedSeconds(m_state->input, m_state->stream, m_state->origin); stated > 0)
        return stated;
    return m_state->input.durationSeconds();
}

double AudioReader::framesSeconds() const
{
    return m_state->frames ? m_state->frames->songSeconds() : 0.0;
}

namespace {

bool sameLayout(const AVChannelLayout &a, const AVChannelLayout &b)
{
    return av_channel_layout_compare(&a, &b) == 0;
}

// `samples` of silence in the target's layout.
MediaResult<Frame> silence(std::int64_t samples, const AudioTarget &target, int rate)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, target.channels);
    auto frame = Frame::allocateAudio(int(samples), target.format, layout, rate);
    av_channel_layout_uninit(&layout);
    if (frame)
        av_samples_set_silence(frame.value()->data, 0, int(samples), target.channels, target.format);
    return frame;
}

} // namespace

MediaResult<std::optional<Frame>> AudioReader::next()
{
    State &s = *m_state;
    const auto firstQueued = [&s] {
        Frame first = std::move(s.queued.front());
        s.queued.pop_front();
        return std::optional<Frame>(std::move(first));
    };
    if (!s.queued.empty())
        return firstQueued();
    if (s.drained)
        return std::optional<Frame>();
    for (;;) {
        auto received = s.decoder.receiveFrame(s.frame);
        // What cannot be decoded (damage, or the bytes of a WAV cut within a sample frame) is
        // skipped, as players do; what decodes after it keeps its own time.
        if (!received && received.error().code != AVERROR(ENOMEM)) {
            s.timeline.decodeFailed(s.packet.get());
            continue;
        }
        if (!received)
            return Err(received.error());
        if (*received == Received::end) {
            s.drained = true;
            if (!s.resampler)
                return std::optional<Frame>();
            auto rest = s.resampler->convert(nullptr);
            if (!rest)
                return Err(rest.error());
            return std::optional<Frame>(std::move(rest).value());
        }
        if (*received == Received::needMore) {
            if (s.inputEnded) {
                s.drained = true;
                return std::optional<Frame>();
            }
            auto more = s.frames && s.frames->readsPackets() ? s.frames->readPacket(s.packet) : s.input.readPacket(s.packet);
            if (!more)
                return Err(more.error());
            if (!*more) {
                s.inputEnded = true;
                if (auto sent = s.decoder.sendPacket(nullptr); !sent)
                    return Err(sent.error());
                continue;
            }
            if (s.frames && !s.frames->dropSoundless(s.packet.get()))
                continue;
            stampFlacPacket(s.packet.get(), s.input.stream(s.stream));
            if (auto sent = s.decoder.sendPacket(s.packet.get()); !sent && !sent.error().isTryAgain()) {
                if (sent.error().code != AVERROR(ENOMEM)) {
                    s.timeline.decodeFailed(s.packet.get());
                    continue;
                }
                return Err(sent.error());
            }
            continue;
        }

        AVFrame *f = s.frame.get();
        const AudioTimeline::Placement placed = s.timeline.place(f);
        if (const double lost = placed.silence; lost > 0) {
            // What the converter holds plays before the lost stretch, which is silent.
            if (s.resampler) {
                auto rest = s.resampler->convert(nullptr);
                if (!rest)
                    return Err(rest.error());
                if (rest.value()->nb_samples > 0)
                    s.queued.push_back(std::move(rest).value());
                s.resampler.reset();
            }
            auto quiet = silence(std::llround(lost * s.outputRate), s.target, s.outputRate);
            if (!quiet)
                return Err(quiet.error());
            s.queued.push_back(std::move(quiet).value());
        }
        AVChannelLayout layout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
            av_channel_layout_default(&layout, std::max(f->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&layout, &f->ch_layout);
        const bool changed = !s.resampler || s.fromFormat != AVSampleFormat(f->format)
                             || s.fromRate != f->sample_rate || !sameLayout(s.fromLayout, layout);
        if (changed) {
            // What the previous converter still holds belongs before this block.
            if (s.resampler) {
                auto rest = s.resampler->convert(nullptr);
                if (!rest) {
                    av_channel_layout_uninit(&layout);
                    return Err(rest.error());
                }
                if (rest.value()->nb_samples > 0)
                    s.queued.push_back(std::move(rest).value());
            }
            AudioFormat from;
            from.format = AVSampleFormat(f->format);
            av_channel_layout_copy(&from.layout, &layout);
            from.sampleRate = f->sample_rate;
            AudioFormat to;
            to.format = s.target.format;
            av_channel_layout_default(&to.layout, s.target.channels);
            to.sampleRate = s.outputRate;
            auto resampler = Resampler::create(from, to);
            av_channel_layout_uninit(&from.layout);
            av_channel_layout_uninit(&to.layout);
            if (!resampler) {
                av_channel_layout_uninit(&layout);
                return Err(resampler.error());
            }
            s.resampler.emplace(std::move(resampler).value());
            s.fromFormat = AVSampleFormat(f->format);
            s.fromRate = f->sample_rate;
            av_channel_layout_uninit(&s.fromLayout);
            s.fromLayout = layout;
        } else {
            av_channel_layout_uninit(&layout);
        }

        if (s.dropUntil) {
            s.toDrop = std::max<std::int64_t>(0, std::llround((*s.dropUntil - placed.start) * s.outputRate));
            s.dropUntil.reset();
        }
        auto converted = s.resampler->convert(f);
        if (!converted)
            return Err(converted.error());
        s.queued.push_back(std::move(converted).value());
        if (s.toDrop > 0) {
            for (Frame &out : s.queued) {
                const int dropped = int(std::min<std::int64_t>(s.toDrop, out->nb_samples));
                s.toDrop -= dropped;
                const int bytesPerSample = av_get_bytes_per_sample(s.target.format) * s.target.channels;
                std::memmove(out->data[0], out->data[0] + size_t(dropped) * bytesPerSample,
                             size_t(out->nb_samples - dropped) * bytesPerSample);
                out->nb_samples -= dropped;
            }
        }
        return firstQueued();
    }
}

std::optional<AudioDamage> AudioReader::damage() const
{
    return m_state->timeline.damage();
}

MediaStatus AudioReader::seek(double seconds)
{
    State &s = *m_state;
    const double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    AVStream *st = s.input.stream(s.stream);
    // The stamps of blocks that carry no time of their own count the blocks the demuxer read:
    // a seek past damage would land by a count that leaves out the lost blocks. The frames'
    // headers tell where the time asked lies in the file.
    int rc = s.frames ? s.frames->seekBefore(s.input.get(), s.stream, target)
                      : av_seek_frame(s.input.get(), s.stream, seekStamp(st, target, s.origin), AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        // Some files seek only to their start; the drop below then reads up to the target.
        rc = av_seek_frame(s.input.get(), s.stream, 0, AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            return Err(MediaError::fromCode(rc, "seeking in audio"));
    }
    avcodec_flush_buffers(s.decoder.get());
    if (s.resampler) {
        // Drop what the converter held from before the seek.
        (void)s.resampler->convert(nullptr);
    }
    s.inputEnded = false;
    s.drained = false;
    s.dropUntil = target;
    s.toDrop = 0;
    s.queued.clear();
    startTimeline(target);
    return Done{};
}

} // namespace kinora::media
