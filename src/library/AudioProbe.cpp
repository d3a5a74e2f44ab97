#include "library/AudioProbe.h"

#include "platform/AudioReader.h"
#include "platform/MediaInput.h"

#include <cmath>

namespace kinora::library {

Result<AudioInfo> probeAudio(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Err(QStringLiteral("The file is empty."));
    auto input = media::MediaInput::openBytes(bytes);
    if (!input)
        return Err(input.error().message);
    const int stream = input->firstStream(AVMEDIA_TYPE_AUDIO);
    const int channels = stream >= 0 ? input->stream(stream)->codecpar->ch_layout.nb_channels : 0;
    // Mono at the file's own rate: the cheapest conversion that still proves decoding works.
    auto reader = media::AudioReader::open(std::move(input).value(), {AV_SAMPLE_FMT_S16, 1, 0});
    if (!reader)
        return Err(reader.error().message);

    AudioInfo info;
    info.sampleRate = reader->sampleRate();
    info.channels = channels;
    const double stated = reader->durationSeconds();
    std::int64_t decodedSamples = 0;
    // Decode until the first samples (or, without a stated duration, to the end).
    for (;;) {
        auto block = reader->next();
        if (!block)
            return Err(block.error().message);
        if (!*block)
            break;
        decodedSamples += block->value()->nb_samples;
        if (decodedSamples > 0 && stated > 0)
            break;
    }
    if (decodedSamples == 0)
        return Err(QStringLiteral("The audio stream holds no samples that decode."));
    info.duration = stated > 0 ? stated : double(decodedSamples) / info.sampleRate;
    if (!std::isfinite(info.duration) || info.duration <= 0)
        return Err(QStringLiteral("The audio stream has no usable duration."));
    return info;
}

} // namespace kinora::library
