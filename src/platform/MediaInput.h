#pragma once

#include "platform/MediaTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace kinora::media {

// An opened media file (demuxer) read from a path or from bytes held in memory.
// Move-only; closes the file when destroyed.
class MediaInput
{
public:
    static MediaResult<MediaInput> openFile(const QString &path);
    // Reads from the bytes themselves (no temporary file); the buffer is shared, not copied.
    static MediaResult<MediaInput> openBytes(const QByteArray &bytes);

    MediaInput(MediaInput &&) noexcept;
    MediaInput &operator=(MediaInput &&) noexcept;
    ~MediaInput();

    AVFormatContext *get() const;
    int streamCount() const;
    AVStream *stream(int index) const;
    // The index of the first stream of this kind (cover pictures are not video streams),
    // or -1 when there is none.
    int firstStream(AVMediaType type) const;
    // Reads only this stream's packets from now on; the others are skipped by the demuxer.
    void keepOnlyStream(int index);
    // The whole file's duration in seconds; 0 when unknown.
    double durationSeconds() const;
    // Up to `size` of the file's bytes from `offset`, leaving the reading where it was; empty
    // when they can't be read.
    QByteArray bytesAt(std::int64_t offset, int size);
    // The file's size in bytes; 0 when unknown.
    std::int64_t fileSize() const;

    // The next packet of the streams kept; false at the end of the file.
    MediaResult<bool> readPacket(Packet &packet);

private:
    struct State;
    explicit MediaInput(std::unique_ptr<State> state);
    static MediaResult<MediaInput> open(std::unique_ptr<State> state, const QString &url);
    std::unique_ptr<State> m_state;
};

// Up to `size` of the bytes `io` reads from `offset`, leaving its reading where it was; empty
// when they can't be read.
QByteArray readBytesAt(AVIOContext *io, std::int64_t offset, int size);
// The same into `bytes`, whose room is used again: a walk through a long file in chunks would
// otherwise fault in fresh memory for each.
void readBytesAt(AVIOContext *io, std::int64_t offset, int size, QByteArray &bytes);

} // namespace kinora::media
