#pragma once

// Reads a song as FFmpeg reads it, and the tags an MP3 holds between its frames.

#include <QByteArray>
#include <QList>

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

// `song` (an MP3 that begins with an ID3v2 tag without a footer) with `bytes` more zero bytes
// of padding at its tag's end, as taggers leave room there to edit the tag in place.
QByteArray withTagPadding(const QByteArray &song, qsizetype bytes);

// An APEv2 tag with its header and footer, and an ID3v1 tag, as an MP3 may end on them.
QByteArray endingTags();

// An APEv2 tag without its header (a title, an artist and a replay gain, then its footer), 112
// bytes, as taggers that write the first version's layout end an MP3 on it.
QByteArray apeTagWithoutHeader();

// A Lyrics3v2 block and the ID3v1 tag that follows it, as an MP3 may end on them.
QByteArray lyricsTags();

// `parts` (MP3s) joined as an mp3wrap-style joiner joins them: `tag` (an ID3v2 tag), an index
// that names each part and where it lies, the parts whole one after the other, a zero byte.
QByteArray wrappedMp3(const QByteArray &tag, const QList<QByteArray> &parts);

} // namespace kinora::testing
