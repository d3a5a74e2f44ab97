#pragma once

// Writes short audio files through our media layer, in the formats users bring as music.

#include <QString>

#include <functional>

namespace kinora::testing {

// vbrMp3: MP3 at a variable bitrate (as `-q:a 2`) with no header of its length (as
// `-write_xing 0`): a reader can only guess the length from the first frames' bitrate.
enum class ToneFormat { wav, m4a, mp3, vbrMp3 };

// Writes `seconds` of audio whose samples are f(t) in -1...1 on every channel, as 16-bit PCM
// WAV, AAC in an M4A (its header first) or MP3. Returns an error message, empty on success.
QString writeTone(const QString &path, ToneFormat format, double seconds, const std::function<double(double)> &f,
                  int sampleRate = 44100, int channels = 2);

// The file extension of a format.
QString extensionOf(ToneFormat format);

} // namespace kinora::testing
