#include "library/AudioProbe.h"

#include "platform/AudioReader.h"
#include "platform/MediaInput.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kinora::library {

namespace {

constexpr std::int64_t kWholeStream = std::numeric_limits<std::int64_t>::max();

Result<media::AudioReader> openReader(const QByteArray &bytes, int *channels)
{
    auto input = media::MediaInput::openBytes(bytes);
    if (!input)
        return Err(input.error().message);
    const int stream = input->firstStream(AVMEDIA_TYPE_AUDIO);
    if (channels)
        *channels = stream >= 0 ? input->stream(stream)->codecpar->ch_layout.nb_channels : 0;
    // Mono at the file's own rate: the cheapest conversion that still proves decoding works.
    auto reader = media::AudioReader::open(std::move(input).value(), {AV_SAMPLE_FMT_S16, 1, 0});
    if (!reader)
        return Err(reader.error().message);
    return std::move(reader).value();
}

// Decodes from where the reader stands until at least `enough` samples came or the stream
// ended: the samples decoded.
Result<std::int64_t> decodeSamples(media::AudioReader &reader, std::int64_t enough)
{
    std::int64_t samples = 0;
    while (samples < enough) {
        auto block = reader.next();
        if (!block)
            return Err(block.error().message);
        if (!*block)
            break;
        samples += block->value()->nb_samples;
    }
    return samples;
}

// The seconds a WAV file's header states for its samples when its data chunk runs past the end
// of the bytes (an interrupted copy): FFmpeg then takes the length from the bytes that are there,
// as if the file were whole. 0 for any other file, and for a size left unknown by a recorder.
double statedWaveSeconds(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return 0;
    std::uint32_t byteRate = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qFromLittleEndian<std::uint32_t>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size())
            byteRate = qFromLittleEndian<std::uint32_t>(bytes.constData() + body + 8);
        if (id == "data") {
            const bool cut = size != 0 && size != 0xFFFFFFFF && qint64(size) > bytes.size() - body;
            return cut && byteRate > 0 ? double(size) / byteRate : 0;
        }
        at = body + qsizetype(size) + qsizetype(size & 1);
    }
    return 0;
}

// Whether samples still decode in the last quarter second the file states.
bool endDecodes(media::AudioReader &reader, double stated)
{
    if (!reader.seek(std::max(0.0, stated - 0.25)))
        return false;
    const Result<std::int64_t> samples = decodeSamples(reader, 1);
    return samples && *samples > 0;
}

} // namespace

Result<AudioInfo> probeAudio(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Err(QStringLiteral("The file is empty."));
    AudioInfo info;
    auto reader = openReader(bytes, &info.channels);
    if (!reader)
        return Err(reader.error());
    info.sampleRate = reader->sampleRate();
    info.statedDuration = std::max(0.0, reader->durationSeconds());
    if (info.statedDuration == 0)
        info.statedDuration = statedWaveSeconds(bytes);
    // A raw stream (an MP3 without a header of its length, an ADTS AAC stream) states no length,
    // but each of its frames states how long it plays.
    const double known = info.statedDuration > 0 ? info.statedDuration : reader->framesSeconds();
    // The first samples (or, without a length, every one).
    Result<std::int64_t> decoded = decodeSamples(*reader, known > 0 ? 1 : kWholeStream);
    if (!decoded)
        return Err(decoded.error());
    if (*decoded == 0)
        return Err(QStringLiteral("The audio stream holds no samples that decode."));
    if (known > 0 && endDecodes(*reader, known)) {
        info.duration = known;
    } else {
        if (known > 0) {
            // Cut short: the header still gives the whole length. Count what is there.
            reader = openReader(bytes, nullptr);
            if (!reader)
                return Err(reader.error());
            decoded = decodeSamples(*reader, kWholeStream);
            if (!decoded)
                return Err(decoded.error());
        }
        info.duration = double(*decoded) / info.sampleRate;
    }
    if (!std::isfinite(info.duration) || info.duration <= 0)
        return Err(QStringLiteral("The audio stream has no usable duration."));
    return info;
}

} // namespace kinora::library
