/*
 * Opens media from a path or from bytes in memory and hands out its packets through FFmpeg's
 * demuxer. Both ways meet in one private open function, which attaches the memory reader if there
 * is one, opens the container and probes its streams. Packets then come from readPacket, which
 * skips streams that keepOnlyStream turned off. The byte-reading helpers share the demuxer's I/O
 * context and put its position back afterwards.
 */
#include "platform/MediaInput.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace kinora::media {

// What an open input owns. It lives on the heap because the memory reader's callbacks hold its
// address, which has to stay the same when the MediaInput moves.
struct MediaInput::State
{
    AVFormatContext *format = nullptr;
    // Only for files read from memory.
    AVIOContext *io = nullptr;
    QByteArray bytes;
    int64_t position = 0;

    ~State()
    {
        // The demuxer is closed first, as it may still use `io`; with custom I/O it leaves that
        // context to its owner.
        avformat_close_input(&format);
        if (io) {
            // FFmpeg may have replaced the buffer since opening, so the current one is freed, and
            // separately, because avio_context_free leaves it alone.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int read(void *opaque, uint8_t *buffer, int size)
    {
        auto *self = static_cast<State *>(opaque);
        const int64_t left = self->bytes.size() - self->position;
        // Also true after a seek past the end, so such a read reports the end of the file.
        if (left <= 0)
            return AVERROR_EOF;
        // 100000 bytes read through a 65536-byte buffer come as 65536, then 34464, then the end.
        const int n = int(std::min<int64_t>(left, size));
        std::memcpy(buffer, self->bytes.constData() + self->position, size_t(n));
        self->position += n;
        return n;
    }

    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<State *>(opaque);
        const int64_t size = self->bytes.size();
        int64_t target = 0;
        // AVSEEK_FORCE is a flag added to the mode and would hide it from the cases. AVSEEK_SIZE
        // asks for the size and moves nothing.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // A refused seek leaves the position as it was; a target past the end is accepted.
        if (target < 0)
            return AVERROR(EINVAL);
        self->position = target;
        return target;
    }
};

MediaInput::MediaInput(std::unique_ptr<State> state) : m_state(std::move(state)) {}
MediaInput::MediaInput(MediaInput &&) noexcept = default;
MediaInput &MediaInput::operator=(MediaInput &&) noexcept = default;
MediaInput::~MediaInput() = default;

MediaResult<MediaInput> MediaInput::open(std::unique_ptr<State> state, const QString &url)
{
    // Allocated here because `pb` has to be set before avformat_open_input runs.
    state->format = avformat_alloc_context();
    if (!state->format)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "opening media"));
    if (state->io) {
        state->format->pb = state->io;
        state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const QByteArray urlBytes = url.toUtf8();
    // On failure avformat_open_input frees the context itself.
    if (const int rc = avformat_open_input(&state->format, urlBytes.constData(), nullptr, nullptr); rc < 0)
        return Err(MediaError::fromCode(rc, "opening media"));
    // Reads ahead to fill in what the header leaves out; the packets read are kept for
    // av_read_frame.
    if (const int rc = avformat_find_stream_info(state->format, nullptr); rc < 0)
        return Err(MediaError::fromCode(rc, "reading stream information"));
    return MediaInput(std::move(state));
}

MediaResult<MediaInput> MediaInput::openFile(const QString &path)
{
    // The "file:" protocol keeps names with a colon from being read as another protocol.
    return open(std::make_unique<State>(), QStringLiteral("file:") + path);
}

MediaResult<MediaInput> MediaInput::openBytes(const QByteArray &bytes)
{
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    constexpr int kBufferSize = 64 * 1024;
    // Comes from av_malloc because FFmpeg may free or replace this buffer itself.
    auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
    if (!buffer)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "opening media"));
    state->io = avio_alloc_context(buffer, kBufferSize, 0, state.get(), &State::read, nullptr, &State::seek);
    if (!state->io) {
        // Without an I/O context the State's destructor does not know of the buffer, so it is
        // freed here.
        av_free(buffer);
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "opening media"));
    }
    return open(std::move(state), QString());
}

AVFormatContext *MediaInput::get() const
{
    return m_state->format;
}

int MediaInput::streamCount() const
{
    return int(m_state->format->nb_streams);
}

AVStream *MediaInput::stream(int index) const
{
    // The index is not checked: it must lie from 0 to streamCount() - 1.
    return m_state->format->streams[index];
}

int MediaInput::firstStream(AVMediaType type) const
{
    for (int i = 0; i < streamCount(); ++i) {
        const AVStream *s = stream(i);
        if (s->codecpar->codec_type != type)
            continue;
        // Cover art is stored as a video stream, so a song with a cover still answers -1 for
        // video.
        if (type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        return i;
    }
    return -1;
}

// Sets each stream anew, so a later call replaces the earlier choice. An index that matches none,
// such as -1 from firstStream, discards them all, and readPacket then runs to the end.
void MediaInput::keepOnlyStream(int index)
{
    for (int i = 0; i < streamCount(); ++i)
        stream(i)->discard = i == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

double MediaInput::durationSeconds() const
{
    const int64_t d = m_state->format->duration;
    if (d == AV_NOPTS_VALUE || d <= 0)
        return 0;
    // The duration counts microseconds: 2500000 gives 2.5.
    return double(d) / AV_TIME_BASE;
}

QByteArray MediaInput::bytesAt(std::int64_t offset, int size)
{
    return readBytesAt(m_state->format->pb, offset, size);
}

QByteArray readBytesAt(AVIOContext *io, std::int64_t offset, int size)
{
    QByteArray bytes;
    readBytesAt(io, offset, size, bytes);
    return bytes;
}

void readBytesAt(AVIOContext *io, std::int64_t offset, int size, QByteArray &bytes)
{
    // Emptied first, so a failed seek or read leaves no bytes of an earlier call.
    bytes.resize(0);
    if (!io || size <= 0)
        return;
    const int64_t here = avio_tell(io);
    if (avio_seek(io, offset, SEEK_SET) >= 0) {
        bytes.resize(size);
        const int n = avio_read(io, reinterpret_cast<unsigned char *>(bytes.data()), size);
        // Near the end of the file fewer bytes arrive than asked for, and an error gives a
        // negative count, hence an empty result.
        bytes.resize(std::max(n, 0));
    }
    // Runs even when the seek failed; the demuxer would otherwise go on reading from the wrong
    // place.
    avio_seek(io, here, SEEK_SET);
}

std::int64_t MediaInput::fileSize() const
{
    AVIOContext *io = m_state->format->pb;
    // avio_size is negative where the size is unknown, which becomes 0.
    return io ? std::max<int64_t>(avio_size(io), 0) : 0;
}

MediaResult<bool> MediaInput::readPacket(Packet &packet)
{
    // A cover picture is handed out at opening and after every seek, whatever its stream's
    // discard setting: it is no packet of a stream kept alone.
    do {
        // Also releases a packet skipped in the previous round before the next is read.
        packet.unref();
        const int rc = av_read_frame(m_state->format, packet.get());
        if (rc == AVERROR_EOF)
            return false;
        if (rc < 0)
            return Err(MediaError::fromCode(rc, "reading media"));
    } while (stream(packet->stream_index)->discard == AVDISCARD_ALL);
    return true;
}

} // namespace kinora::media
