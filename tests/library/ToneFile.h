#pragma once

// Writes short audio files through our media layer, in the formats users bring as music.

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

namespace kinora::testing {

// vbrMp3: MP3 at a variable bitrate (as `-q:a 2`) with no header of its length (as
// `-write_xing 0`): a reader can only guess the length from the first frames' bitrate.
// wav24 and floatWav: WAV of 24-bit or of 32-bit float samples.
enum class ToneFormat { wav, m4a, mp3, vbrMp3, wav24, floatWav, adts };

// Writes `seconds` of audio whose samples are f(t) in -1...1 on every channel, as PCM WAV (as
// FFmpeg writes it, its samples after a list of tags), AAC in an M4A (its header first) or a raw
// ADTS stream, or MP3 (`vbrMp3`: at a variable rate, without a header of its length).
// Returns an error message, empty on success.
QString writeTone(const QString &path, ToneFormat format, double seconds, const std::function<double(double)> &f,
                  int sampleRate = 44100, int channels = 2);

// The file extension of a format.
QString extensionOf(ToneFormat format);

// A 2 s WAV at 44.1 kHz of which an interrupted copy kept the first `cut` bytes.
struct CutWav
{
    QString name;
    ToneFormat format = ToneFormat::wav;
    int channels = 2;
    int sampleBytes = 2;
    qint64 cut = 0;

    // The seconds of sound the bytes hold: the header takes less than a millisecond of them.
    double keptSeconds() const { return double(cut) / (44100.0 * channels * sampleBytes); }
};

// 16-bit, 24-bit, float and 6-channel WAVs, each cut at a few bytes, mostly within a sample
// frame: FFmpeg writes a list of tags before the samples, so even a round cut falls within one.
QList<CutWav> cutWavs();

// Writes the WAV of f(t) and cuts it. Returns an error message, empty on success.
QString writeCutWav(const QString &path, const CutWav &wav, const std::function<double(double)> &f);

} // namespace kinora::testing

Q_DECLARE_METATYPE(kinora::testing::CutWav)
