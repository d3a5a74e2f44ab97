#pragma once

// Reads a song as FFmpeg reads it, and the tags an MP3 holds between its frames.

#include <QByteArray>

#include <vector>

namespace kinora::testing {

// What FFmpeg decodes of the song's first audio stream: every block as it comes, nothing added,
// each sample as a float, channel after channel within each sample time. `*channels` is set to
// the stream's channel count.
std::vector<float> decodedByFfmpeg(const QByteArray &file, int *channels);

// The length of the song's audio as FFmpeg reads it (as ffprobe states it), seconds; 0 where it
// is guessed from the bit rate.
double ffprobeSeconds(const QByteArray &file);

// Where an MP3's first ID3v2 tag ends.
qsizetype tagEnd(const QByteArray &song);

// An APEv2 tag with its header and footer, and an ID3v1 tag, as an MP3 may end on them.
QByteArray endingTags();

} // namespace kinora::testing
