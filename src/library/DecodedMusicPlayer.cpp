/*
 * Plays an audio file held in memory. The content is probed first, which yields the duration; a
 * worker thread then decodes it into a byte queue that pull() empties for the output. Each start
 * or seek raises m_generation under m_mutex, and work belonging to an older generation is dropped.
 * The position never comes from the queue: it is m_base plus a running clock, first the waiting
 * clock and then the output's. The queue and its counters are shared under m_mutex, while m_base,
 * m_playing and m_awaitingSound are used without it and must stay out of the worker and pull().
 */
#include "library/DecodedMusicPlayer.h"

#include "library/AudioProbe.h"
#include "platform/AudioReader.h"
#include "platform/MediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinora::library {

Result<std::unique_ptr<MusicPlayer>> createMusicPlayer(const AssetBytes &bytes)
{
    auto player = DecodedMusicPlayer::create(bytes);
    if (!player)
        return Err(player.error());
    return std::unique_ptr<MusicPlayer>(std::move(player).value());
}

Result<DecodedMusicPlayer::Playable> DecodedMusicPlayer::check(const AssetBytes &bytes)
{
    auto data = bytes.readAll();
    if (!data)
        return Err(data.error());
    return check(*data);
}

Result<DecodedMusicPlayer::Playable> DecodedMusicPlayer::check(const QByteArray &bytes)
{
    auto info = probeAudio(bytes);
    if (!info)
        return Err(info.error());
    return Playable{bytes, info->duration};
}

// The constructor is private, so std::make_unique could not reach it. Duration and bytes are taken
// as given, so they must come from check().
std::unique_ptr<DecodedMusicPlayer> DecodedMusicPlayer::create(Playable playable)
{
    return std::unique_ptr<DecodedMusicPlayer>(new DecodedMusicPlayer(playable.bytes, playable.duration));
}

Result<std::unique_ptr<DecodedMusicPlayer>> DecodedMusicPlayer::create(const AssetBytes &bytes)
{
    auto playable = check(bytes);
    if (!playable)
        return Err(playable.error());
    return create(std::move(playable).value());
}

DecodedMusicPlayer::DecodedMusicPlayer(const QByteArray &bytes, double duration)
    : m_bytes(bytes), m_duration(duration)
{
}

// The worker uses m_output, the mutex and the queue, so it has to be joined before any member is
// destroyed. m_quit is set under the lock so that the worker cannot miss it between testing its
// condition and going to sleep.
DecodedMusicPlayer::~DecodedMusicPlayer()
{
    m_output.stop();
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void DecodedMusicPlayer::play()
{
    if (m_playing)
        return;
    m_playing = true;
    startOutput();
}

void DecodedMusicPlayer::pause()
{
    if (!m_playing)
        return;
    // Read while m_playing is still true: afterwards currentTime() returns m_base itself, and the
    // time played since the last start would be lost.
    m_base = currentTime();
    m_playing = false;
    m_awaitingSound = false;
    m_output.stop();
}

// m_playing stays set when the end is reached; it is the position arriving at the duration that
// turns this false.
bool DecodedMusicPlayer::isPlaying() const
{
    return m_playing && currentTime() < m_duration;
}

double DecodedMusicPlayer::currentTime() const
{
    if (!m_playing)
        return m_base;
    const double running = m_awaitingSound ? double(m_awaitClock.nsecsElapsed()) / 1e9 : m_output.elapsed();
    // Capped because the clock runs on past the end: with a base of 12 s, 3 s running and a
    // duration of 14 s, the result is 14 and not 15.
    return std::min(m_base + running, m_duration);
}

void DecodedMusicPlayer::setCurrentTime(double seconds)
{
    // std::clamp gives no usable answer for NaN, so a value that is not finite goes to the start
    // of the file.
    const double target = std::isfinite(seconds) ? std::clamp(seconds, 0.0, m_duration) : 0.0;
    if (m_playing) {
        m_output.stop();
        m_awaitingSound = false;
        m_base = target;
        startOutput();
    } else {
        m_base = target;
    }
}

void DecodedMusicPlayer::setVolume(float gain)
{
    m_volume = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    m_output.setVolume(m_volume);
}

// At 48000 Hz and 4 bytes a frame, 192000 bytes are one second.
double DecodedMusicPlayer::secondsOf(std::int64_t bytes) const
{
    return double(bytes) / (double(m_output.sampleRate()) * m_output.bytesPerFrame());
}

double DecodedMusicPlayer::decodedSecondsPlayed() const
{
    std::lock_guard lock(m_mutex);
    return secondsOf(m_decodedTaken);
}

double DecodedMusicPlayer::silenceBeforeSound() const
{
    std::lock_guard lock(m_mutex);
    return secondsOf(m_silenceBeforeSound);
}

void DecodedMusicPlayer::startOutput()
{
    if (!m_output.hasDevice()) {
        // Nothing to decode for: the clock alone keeps the position.
        m_output.start([this](char *data, qint64 maxBytes) { pull(data, maxBytes); });
        return;
    }
    {
        // All of this changes in one locked step, so neither the worker nor pull() can pair the
        // new generation with the old queue. Byte positions count from m_base again, hence the
        // zeros. The target is copied to m_seekTarget because the worker must not read m_base,
        // which changes without the lock.
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_seekTarget = m_base;
        m_queue.clear();
        m_queueStart = 0;
        m_skip = 0;
        m_ended = false;
        m_decodedTaken = 0;
        m_silenceBeforeSound = 0;
    }
    m_awaitingSound = true;
    m_awaitClock.start();
    m_wake.notify_all();
    // The thread is made at the first start that has a device and serves every later start and
    // seek; the notification above wakes it when it already exists.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { decodeLoop(); });
    // The worker calls startOutputWithSound() once it has sound for the device's first reads.
}

// Runs through the event loop, so a pause or a seek may have happened since the worker queued it.
// The generation catches a seek or a new start, the flags below catch a pause.
void DecodedMusicPlayer::startOutputWithSound(std::uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return; // a later start or seek waits for its own sound
    }
    if (!m_playing || !m_awaitingSound)
        return;
    m_awaitingSound = false;
    // The clock goes on from where the wait left it: the samples of the wait are late and the
    // first read skips them.
    m_output.start([this](char *data, qint64 maxBytes) { pull(data, maxBytes); },
                   double(m_awaitClock.nsecsElapsed()) / 1e9);
}

void DecodedMusicPlayer::pull(char *data, qint64 maxBytes)
{
    const int frameBytes = m_output.bytesPerFrame();
    // Where the clock says the output is: samples before it are late and are skipped.
    const std::int64_t due = std::int64_t(m_output.elapsed() * m_output.sampleRate()) * frameBytes;
    {
        std::lock_guard lock(m_mutex);
        // Example: the queue starts at 0 and holds 1000 bytes, and 1200 are due. The 1000 are
        // dropped, and the missing 200 go to m_skip so that the worker discards them on arrival;
        // the queue then starts at 1200.
        if (due > m_queueStart) {
            const qint64 dropped = std::min<qint64>(due - m_queueStart, m_queue.size());
            m_queue.remove(0, dropped);
            m_queueStart += dropped;
            if (due > m_queueStart) {
                m_skip += due - m_queueStart;
                m_queueStart = due;
            }
        }
        const qint64 taken = std::min<qint64>(maxBytes, m_queue.size());
        std::memcpy(data, m_queue.constData(), size_t(taken));
        m_queue.remove(0, taken);
        m_queueStart += taken;
        m_decodedTaken += taken;
        const qint64 silence = maxBytes - taken;
        if (silence > 0) {
            // The decoder is behind (or the file ended): these places are silent, and the
            // samples that belong to them are discarded when they arrive.
            std::memset(data + taken, 0, size_t(silence));
            if (m_decodedTaken == 0)
                m_silenceBeforeSound += silence;
            m_skip += silence;
            m_queueStart += silence;
        }
    }
    // Taking bytes may have brought the queue below its capacity, which is what the worker waits
    // for.
    m_wake.notify_all();
}

void DecodedMusicPlayer::decodeLoop()
{
    const int frameBytes = m_output.bytesPerFrame();
    // Half a second: 96000 bytes at 48000 Hz and 4 bytes a frame. It is tested before a block is
    // decoded, so the last block may carry the queue past it.
    const qsizetype capacity = qsizetype(m_output.sampleRate() / 2) * frameBytes;
    // Enough for the device's first reads (its buffer is about 150 ms) with room for the
    // wait until it starts.
    const qsizetype enoughToStart = qsizetype(m_output.sampleRate() / 4) * frameBytes;
    std::optional<media::AudioReader> reader;
    if (auto input = media::MediaInput::openBytes(m_bytes)) {
        auto opened = media::AudioReader::open(std::move(input).value(),
                                               {AV_SAMPLE_FMT_S16, m_output.channels(), m_output.sampleRate()});
        if (opened)
            reader.emplace(std::move(opened).value());
    }
    std::uint64_t generation = 0;
    std::uint64_t announced = 0; // the last generation the output was told had sound
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Announced once for each generation. m_ended counts as ready too: with less than a
        // quarter second left to play, or with nothing that decodes, the threshold would never be
        // reached and the output never started.
        if (generation == m_generation && announced != generation && (m_ended || m_queue.size() >= enoughToStart)) {
            announced = generation;
            QMetaObject::invokeMethod(
                &m_output, [this, generation] { startOutputWithSound(generation); }, Qt::QueuedConnection);
        }
        m_wake.wait(lock, [&] {
            return m_quit || m_generation != generation || (!m_ended && m_queue.size() < capacity);
        });
        if (m_quit)
            return;
        // Without a reader the generation is still adopted and marked as ended, so the output
        // starts and the position runs on in silence.
        if (!reader) {
            m_ended = true;
            generation = m_generation;
            continue;
        }
        if (m_generation != generation) {
            generation = m_generation;
            const double target = m_seekTarget;
            // Seeking and decoding run unlocked so that pull() is not held up by them. The
            // generation may move meanwhile, so it is compared again after each relock.
            lock.unlock();
            const bool sought = bool(reader->seek(target));
            lock.lock();
            if (!sought && generation == m_generation)
                m_ended = true;
            continue;
        }
        lock.unlock();
        auto block = reader->next();
        lock.lock();
        if (generation != m_generation)
            continue; // decoded for a position that is no longer wanted
        if (!block || !*block) {
            m_ended = true;
            continue;
        }
        const AVFrame *f = block->value().get();
        qint64 bytes = qint64(f->nb_samples) * frameBytes;
        const char *samples = reinterpret_cast<const char *>(f->data[0]);
        // With 500 bytes to skip and a block of 4096, the first 500 are discarded and 3596 queued.
        // A larger debt swallows the whole block and carries over to the next.
        const qint64 skipped = std::min<qint64>(bytes, m_skip);
        m_skip -= skipped;
        m_queue.append(samples + skipped, bytes - skipped);
    }
}

} // namespace kinora::library
