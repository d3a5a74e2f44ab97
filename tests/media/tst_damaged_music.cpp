// Songs of every kind users bring, damaged as a disk or a copy damages them, read through the
// export's music reader and the preview player's: what follows the damage plays at its own time
// where the file states it, the lost stretch is silent, the damage is said where it begins, and
// where the time after it can only be estimated that is said. Undamaged songs read as FFmpeg
// decodes them.
#include "MovieProbe.h"
#include "SongProbe.h"

#include "media/MusicMix.h"
#include "platform/AudioReader.h"
#include "platform/MediaInput.h"

#include <QTemporaryDir>
#include <QTest>
#include "support/FileBytes.h"
#include "support/TestMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

using namespace kinora;
using namespace kinora::media;

namespace kinora::testing::damaged_songs {

// Early and late both fail past this.
constexpr double kTolerance = 0.01;
constexpr int kRate = MusicReader::kSampleRate;

// Quiet until three quarters of the way, loud after: the sound is steady up to most damage. Its
// tone fills each 4,608-sample FLAC frame with whole periods, so that those frames are alike.
double steadySong(double t, double seconds)
{
    return (t < 0.75 * seconds ? 0.05 : 0.8) * std::sin(2 * M_PI * (44100.0 * 46 / 4608) * t);
}

// Quiet, with a loud fifth of a second every half second from 0.25 s on.
double markedSong(double t, double)
{
    return (std::fmod(t - 0.25 + 1.0, 0.5) < 0.2 ? 0.8 : 0.05) * std::sin(2 * M_PI * 440 * t);
}

// Quiet, with a loud half second every 5 s.
double sparseSong(double t, double)
{
    return (std::fmod(t, 5.0) < 0.5 ? 0.8 : 0.05) * std::sin(2 * M_PI * 440 * t);
}

struct SongKind
{
    const char *name;
    AudioEncoding encoding;
    double (*song)(double, double);
    bool estimated; // the file states neither each block's time nor a constant rate
    int sampleRate = 44100;
};

std::vector<SongKind> kinds()
{
    const QMap<QString, QString> header;
    const QMap<QString, QString> noHeader{{QStringLiteral("write_xing"), QStringLiteral("0")}};
    const QMap<QString, QString> moovFirst{{QStringLiteral("movflags"), QStringLiteral("+faststart")}};
    const QString mp3 = QStringLiteral("mp3");
    const QString lame = QStringLiteral("libmp3lame");
    const AudioEncoding flac{QStringLiteral("flac"), QStringLiteral("flac"), 0, -1, {}};
    return {
        {"FLAC, steady", flac, steadySong, false},
        {"FLAC, changing", flac, markedSong, false},
        {"MP3 192k with header", {lame, mp3, 192000, -1, header}, markedSong, false},
        {"MP3 192k without header", {lame, mp3, 192000, -1, noHeader}, markedSong, false},
        {"MP3 -q:a 2 with header", {lame, mp3, 0, 2, header}, markedSong, true},
        {"MP3 -q:a 2 without header", {lame, mp3, 0, 2, noHeader}, markedSong, true},
        {"ADTS AAC", {QStringLiteral("aac"), QStringLiteral("adts"), 128000, -1, {}}, markedSong, true},
        {"AAC in M4A", {QStringLiteral("aac"), QStringLiteral("ipod"), 128000, -1, moovFirst}, markedSong, false},
        {"ALAC in M4A", {QStringLiteral("alac"), QStringLiteral("ipod"), 0, -1, moovFirst}, markedSong, false},
    };
}

QByteArray encoded(const QString &folder, const SongKind &kind, double seconds)
{
    const QString path = folder + QStringLiteral("/song");
    const QString error = writeEncodedAudio(path, kind.encoding, kind.sampleRate, 2, seconds,
                                            [&](double t, int) { return kind.song(t, seconds); });
    if (!error.isEmpty())
        qFatal("cannot encode %s: %s", kind.name, qPrintable(error));
    return readFile(path);
}

// Songs that carry a cover picture (as `-disposition:v attached_pic` attaches one): an MP3's in
// an ID3v2.3 tag, an M4A's and a FLAC's in their own metadata.
std::vector<SongKind> coverKinds()
{
    const QSize cover(64, 64);
    const QMap<QString, QString> id3v23{{QStringLiteral("id3v2_version"), QStringLiteral("3")}};
    const QMap<QString, QString> moovFirst{{QStringLiteral("movflags"), QStringLiteral("+faststart")}};
    const QString mp3 = QStringLiteral("mp3");
    const QString lame = QStringLiteral("libmp3lame");
    return {
        {"MP3 192k with header and a cover", {lame, mp3, 192000, -1, id3v23, cover}, markedSong, false},
        {"MP3 -q:a 2 with header and a cover", {lame, mp3, 0, 2, id3v23, cover}, markedSong, true},
        {"AAC in M4A with a cover", {QStringLiteral("aac"), QStringLiteral("ipod"), 128000, -1, moovFirst, cover}, markedSong, false},
        {"FLAC with a cover", {QStringLiteral("flac"), QStringLiteral("flac"), 0, -1, {}, cover}, markedSong, false},
    };
}

// The left channel of what a reader hands out, from `from` seconds into the song.
struct Heard
{
    std::vector<float> samples;
    double from = 0;
    std::optional<AudioDamage> damage;
    QString error;

    double end() const { return from + double(samples.size()) / kRate; }
    // The loud parts from where the reading starts, seconds into the song: from a loud sample
    // to the last before 20 ms of quiet ones (or the reading's start, where it starts loud).
    std::vector<std::pair<double, double>> marks(double since) const
    {
        std::vector<std::pair<double, double>> found;
        const auto first = qsizetype(std::max(0.0, std::ceil((since - from) * kRate)));
        qsizetype quiet = kRate / 50;
        for (qsizetype i = first; i < qsizetype(samples.size()); ++i) {
            if (std::abs(samples[size_t(i)]) <= 0.3f) {
                ++quiet;
                continue;
            }
            const double t = from + double(i) / kRate;
            if (quiet >= kRate / 50 || found.empty())
                found.push_back({i == first ? since : t, t});
            found.back().second = t;
            quiet = 0;
        }
        return found;
    }
    // Where the loud parts begin, seconds into the song: a loud sample after 20 ms of quiet ones.
    std::vector<double> onsets() const
    {
        std::vector<double> found;
        qsizetype quiet = 0;
        for (qsizetype i = 0; i < qsizetype(samples.size()); ++i) {
            if (std::abs(samples[size_t(i)]) <= 0.3f) {
                ++quiet;
                continue;
            }
            if (quiet >= kRate / 50)
                found.push_back(from + double(i) / kRate);
            quiet = 0;
        }
        return found;
    }
};

Heard throughExport(const QByteArray &file, double from, double seconds)
{
    Heard heard;
    heard.from = from;
    MusicTrack track;
    track.sourceStart = from;
    track.duration = seconds + 1 - from;
    auto reader = MusicReader::open(MusicSource::fromBytes(file), MusicMixSettings::forTrack(track, track.duration));
    if (!reader) {
        heard.error = QStringLiteral("the export's reader can't open it");
        return heard;
    }
    for (;;) {
        auto chunk = reader.value()->next();
        if (!chunk) {
            heard.error = QStringLiteral("the export's reader failed");
            return heard;
        }
        if (!chunk.value())
            break;
        const auto *samples = reinterpret_cast<const std::int16_t *>(chunk.value()->data.constData());
        for (int i = 0; i < chunk.value()->samples; ++i)
            heard.samples.push_back(samples[2 * i] / 32768.0f);
    }
    heard.damage = reader.value()->damage();
    return heard;
}

// Why the export's reader does not open the song with the music starting `from` seconds into it;
// none where it opens it.
std::optional<MusicReadFailure> exportRefusal(const QByteArray &file, double from)
{
    MusicTrack track;
    track.sourceStart = from;
    track.duration = 1;
    auto reader = MusicReader::open(MusicSource::fromBytes(file), MusicMixSettings::forTrack(track, track.duration));
    return reader ? std::nullopt : std::optional(reader.error().failure);
}

// Through the player's reader, sought to `from` unless it is 0, in `format`.
AudioReader openedReader(const QByteArray &file, const AudioTarget &target)
{
    auto input = MediaInput::openBytes(file);
    if (!input)
        qFatal("cannot open the song: %s", qPrintable(input.error().message));
    auto reader = AudioReader::open(std::move(input).value(), target);
    if (!reader)
        qFatal("cannot read the song: %s", qPrintable(reader.error().message));
    return std::move(reader).value();
}

Heard throughPlayer(const QByteArray &file, double from)
{
    Heard heard;
    heard.from = from;
    AudioReader reader = openedReader(file, {AV_SAMPLE_FMT_S16, 2, kRate});
    if (from > 0 && !reader.seek(from)) {
        heard.error = QStringLiteral("the player's reader can't seek");
        return heard;
    }
    for (;;) {
        auto block = reader.next();
        if (!block) {
            heard.error = QStringLiteral("the player's reader failed");
            return heard;
        }
        if (!*block)
            break;
        const AVFrame *f = block->value().get();
        const auto *samples = reinterpret_cast<const std::int16_t *>(f->data[0]);
        for (int i = 0; i < f->nb_samples; ++i)
            heard.samples.push_back(samples[2 * i] / 32768.0f);
    }
    heard.damage = reader.damage();
    return heard;
}

// `bytes` with `count` of them, from `fraction` of the way in, set to zero.
QByteArray zeroedBytes(QByteArray bytes, double fraction, qsizetype count)
{
    const auto at = qsizetype(double(bytes.size()) * fraction);
    std::fill(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + count), '\0');
    return bytes;
}

// A damaged size of the ID3v2 tag an MP3 begins with: bytes set from one of its size's.
struct TagSizeDamage
{
    const char *name;
    qsizetype from;
    QByteArray bytes;
};

// A byte of the size set to 1: the first (2 MB more, past the end of a short song) and the
// second (16 KB more, into the song's frames); and a size past the end of any song.
std::vector<TagSizeDamage> tagSizeDamages()
{
    return {
        {"the first byte of its size set to 1", 6, "\x01"},
        {"the second byte of its size set to 1, claiming frames", 7, "\x01"},
        {"its size past the file's end", 6, "\x7f\x7f\x7f\x7f"},
    };
}

QByteArray withTagSize(QByteArray song, const TagSizeDamage &damage)
{
    song.replace(damage.from, damage.bytes.size(), damage.bytes);
    return song;
}

// A block of the undamaged song: where it lies in the file and in the song.
struct Block
{
    qint64 pos = 0;
    int size = 0;
    double start = 0;
    double length = 0;
};

std::vector<Block> blocksOf(const QByteArray &whole)
{
    std::vector<Block> blocks;
    auto input = MediaInput::openBytes(whole);
    if (!input)
        qFatal("cannot open the song");
    const int index = input->firstStream(AVMEDIA_TYPE_AUDIO);
    const AVStream *stream = input->stream(index);
    const double origin = stream->start_time == AV_NOPTS_VALUE ? 0 : toSeconds(stream->start_time, stream->time_base);
    Packet packet;
    while (input->readPacket(packet).valueOr(false)) {
        if (packet->stream_index != index || packet->pts == AV_NOPTS_VALUE)
            continue;
        blocks.push_back({packet->pos, packet->size, toSeconds(packet->pts, stream->time_base) - origin,
                          toSeconds(packet->duration, stream->time_base)});
    }
    return blocks;
}

// Where the damaged bytes lie in the song, seconds: from the start of the first block they touch
// to the end of the last, as the undamaged file's blocks say.
struct Stretch
{
    double begin = 0;
    double end = 0;
    double block = 0; // the longest block's time
};

Stretch damagedStretch(const QByteArray &whole, qsizetype at, qsizetype count)
{
    Stretch stretch{1e9, -1e9, 0};
    const std::vector<Block> blocks = blocksOf(whole);
    for (auto b = blocks.cbegin(); b != blocks.cend(); ++b) {
        // An Ogg packet's place is its page's, and it may run on into the page where the next
        // one begins.
        const auto later = std::find_if(b, blocks.cend(), [b](const Block &next) { return next.pos > b->pos; });
        const qint64 end = std::max(b->pos + b->size, later == blocks.cend() ? 0 : later->pos);
        stretch.block = std::max(stretch.block, b->length);
        if (b->pos < at + count && end > at) {
            stretch.begin = std::min(stretch.begin, b->start);
            stretch.end = std::max(stretch.end, b->start + b->length);
        }
    }
    return stretch;
}

} // namespace kinora::testing::damaged_songs

using namespace kinora::testing::damaged_songs;

Q_DECLARE_METATYPE(kinora::testing::damaged_songs::Stretch)
Q_DECLARE_METATYPE(QVector<kinora::testing::damaged_songs::Stretch>)

class TestDamagedMusic : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // What the readers hand out of the current song's files from their beginning, read once for
    // all of its rows.
    QByteArray m_song;
    std::map<std::tuple<QByteArray, bool, double>, Heard> m_fromBeginning;

    const Heard &fromBeginning(const QByteArray &file, bool player, double seconds)
    {
        const auto key = std::make_tuple(file, player, seconds);
        auto found = m_fromBeginning.find(key);
        if (found == m_fromBeginning.end())
            found = m_fromBeginning.emplace(key, player ? throughPlayer(file, 0) : throughExport(file, 0, seconds)).first;
        return found->second;
    }

private slots:
    void damagedSongKeepsItsTime_data();
    void damagedSongKeepsItsTime();
    void startAfterTheDamagePlaysAsFromTheBeginning_data();
    void startAfterTheDamagePlaysAsFromTheBeginning();
    void undamagedSongReadsAsFfmpegDecodesIt_data();
    void undamagedSongReadsAsFfmpegDecodesIt();
};

void TestDamagedMusic::damagedSongKeepsItsTime_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVector<Stretch>>("stretches");
    QTest::addColumn<double>("from"); // where the export's music starts and the player seeks to
    QTest::addColumn<bool>("estimated");
    for (const SongKind &kind : kinds()) {
        // 4 s of song, or as long as it takes for the damage at 90 % to leave its end whole.
        const QByteArray fourSeconds = encoded(m_dir.path(), kind, 4);
        for (const qsizetype count : {qsizetype(3000), qsizetype(30000)}) {
            const double seconds = std::max(4.0, std::ceil(4.0 * double(count) * 13 / double(fourSeconds.size())));
            const QByteArray whole = seconds == 4 ? fourSeconds : encoded(m_dir.path(), kind, seconds);
            const auto stretchAt = [&](double fraction) {
                return damagedStretch(whole, qsizetype(double(whole.size()) * fraction), count);
            };
            // A variable-rate MP3's parser skips damage near its start without a decode error.
            std::vector<double> fractions{0.1, 0.5, 0.9};
            if (kind.encoding.quality >= 0 && count == 3000)
                fractions.insert(fractions.begin(), 0.01);
            for (const double fraction : fractions) {
                const Stretch stretch = stretchAt(fraction);
                const QByteArray file = testing::overwrittenBytes(whole, fraction, count);
                QTest::addRow("%s, %d bytes at %d %%", kind.name, int(count), int(std::lround(fraction * 100)))
                    << whole << file << QVector<Stretch>{stretch} << 0.0 << kind.estimated;
                // The music starts, and the player seeks, inside the damage.
                if (count == 30000 && fraction == 0.5) {
                    QTest::addRow("%s, %d bytes at %d %%, from inside the damage", kind.name, int(count),
                                  int(fraction * 100))
                        << whole << file << QVector<Stretch>{stretch} << (stretch.begin + stretch.end) / 2
                        << kind.estimated;
                }
            }
            // Where the time after damage is estimated: zeroed bytes are damage too, and damage at
            // two places adds up.
            if (kind.estimated && count == 30000) {
                QTest::addRow("%s, %d zeroed bytes at 50 %%", kind.name, int(count))
                    << whole << zeroedBytes(whole, 0.5, count) << QVector<Stretch>{stretchAt(0.5)} << 0.0 << true;
                QTest::addRow("%s, %d bytes at 30 and 70 %%", kind.name, int(count))
                    << whole << testing::overwrittenBytes(testing::overwrittenBytes(whole, 0.3, count), 0.7, count)
                    << QVector<Stretch>{stretchAt(0.3), stretchAt(0.7)} << 0.0 << true;
            }
        }
    }

    // Damage over a FLAC's first audio frame, whose header is lost with it, on a song of a minute
    // with a loud half second every 5 s and on one loud from 3 s of 4, and from the fourth or the
    // fifth byte of that frame, where its sync code survives and only its header's checksum tells
    // the damage (from the fourth, the frame's number reads as a later frame's);
    // Ogg Vorbis and Opus songs (a package made elsewhere may hold them) damaged half way, whose
    // lost pages fail no decoding, and in their first pages, after which the first page read
    // states a time later than the song's start, and at both. One damage of each kind is also
    // read from after it, as a start or a seek reads.
    const AudioEncoding flac{QStringLiteral("flac"), QStringLiteral("flac"), 0, -1, {}};
    const AudioEncoding vorbis{QStringLiteral("libvorbis"), QStringLiteral("ogg"), 0, -1, {}};
    const AudioEncoding opus{QStringLiteral("libopus"), QStringLiteral("ogg"), 0, -1, {}};
    struct Damage
    {
        qsizetype count;
        std::vector<double> after; // seconds after the last damage where a reading also starts
        std::vector<double> from = {}; // seconds into the song where a reading also starts
    };
    // Where damage begins: that many bytes into the first audio frame, or that far into the file.
    struct Place
    {
        std::optional<qsizetype> intoFirstFrame;
        double fraction = 0;
    };
    struct DamagedSong
    {
        SongKind kind;
        double seconds;
        std::vector<Place> places;
        std::vector<Damage> damages;
    };
    const std::vector<double> after{0.1, 5, 15};
    const Place firstFrame{qsizetype(0)};
    const Place half{std::nullopt, 0.5};
    const std::vector<DamagedSong> songs{
        {{"FLAC", flac, sparseSong, false}, 60, {firstFrame}, {{3000, after}}},
        {{"FLAC", flac, sparseSong, false}, 60, {{qsizetype(3)}}, {{3000, {}}}},
        {{"FLAC", flac, sparseSong, false}, 60, {{qsizetype(4)}}, {{3000, after}}},
        {{"FLAC, steady", flac, steadySong, false}, 4, {firstFrame}, {{30000, {}}}},
        {{"Ogg Vorbis", vorbis, sparseSong, false}, 60, {half}, {{3000, after}, {30000, {}}}},
        {{"Ogg Opus", opus, sparseSong, false, 48000}, 60, {half}, {{3000, {}}, {30000, after}}},
        {{"Ogg Vorbis", vorbis, sparseSong, false}, 60, {firstFrame}, {{3000, after}}},
        {{"Ogg Opus", opus, sparseSong, false, 48000}, 60, {{std::nullopt, 0.01}}, {{3000, after}}},
        {{"Ogg Vorbis", vorbis, sparseSong, false}, 20, {firstFrame, half}, {{3000, {}, {19}}}},
    };
    for (const DamagedSong &song : songs) {
        const QByteArray whole = encoded(m_dir.path(), song.kind, song.seconds);
        QStringList where;
        std::vector<qsizetype> places;
        for (const Place &place : song.places) {
            if (place.intoFirstFrame) {
                places.push_back(qsizetype(blocksOf(whole).front().pos) + *place.intoFirstFrame);
                where << (*place.intoFirstFrame == 0 ? QStringLiteral("over the first audio frame")
                                                     : QStringLiteral("from byte %1 of the first audio frame").arg(*place.intoFirstFrame));
            } else {
                places.push_back(qsizetype(double(whole.size()) * place.fraction));
                where << QStringLiteral("at %1 %").arg(place.fraction * 100);
            }
        }
        const QByteArray at = where.join(QStringLiteral(" and ")).toUtf8();
        for (const Damage &damage : song.damages) {
            QVector<Stretch> stretches;
            QByteArray file = whole;
            for (const qsizetype place : places) {
                stretches.push_back(damagedStretch(whole, place, damage.count));
                file = testing::overwrittenBytes(file, (double(place) + 0.5) / double(whole.size()), damage.count);
            }
            QTest::addRow("%s, %d s, %d bytes %s", song.kind.name, int(song.seconds), int(damage.count), at.constData())
                << whole << file << stretches << 0.0 << false;
            for (const double seconds : damage.after) {
                QTest::addRow("%s, %d s, %d bytes %s, from %g s after it", song.kind.name, int(song.seconds),
                              int(damage.count), at.constData(), seconds)
                    << whole << file << stretches << stretches.back().end + seconds << false;
            }
            for (const double seconds : damage.from) {
                QTest::addRow("%s, %d s, %d bytes %s, from %g s", song.kind.name, int(song.seconds), int(damage.count),
                              at.constData(), seconds)
                    << whole << file << stretches << seconds << false;
            }
        }
    }

    // Joined parts whose second tag states a damaged size, damaged as well in the frames that size
    // claims: the frames there play, and what can't be read is said where it is.
    const QMap<QString, QString> noHeader{{QStringLiteral("write_xing"), QStringLiteral("0")}};
    const QByteArray part = encoded(
        m_dir.path(), {"MP3 128k", {QStringLiteral("libmp3lame"), QStringLiteral("mp3"), 128000, -1, noHeader}, markedSong, false}, 4);
    for (const TagSizeDamage &size : tagSizeDamages()) {
        const QByteArray file = part + withTagSize(part, size);
        const qsizetype at = part.size() + 8000;
        QTest::addRow("two MP3s 128k without header joined, both tagged, the second tag with %s, 3000 bytes 8000 bytes into the second",
                      size.name)
            << part + part << testing::overwrittenBytes(file, (double(at) + 0.5) / double(file.size()), 3000)
            << QVector<Stretch>{damagedStretch(part + part, at, 3000)} << 0.0 << false;
    }

    // Zero bytes between two frames of a song (a failing disk, a zero-filled gap in a download)
    // are damage, not padding, though they run up to a frame's header: from halfway into a frame
    // to the header ten frames on, over ten whole frames, and over an aligned 4,096-byte block
    // that ends on a header (where the tag's padding puts one).
    for (const char *name : {"MP3 192k with header", "MP3 192k without header", "MP3 -q:a 2 with header"}) {
        const std::vector<SongKind> all = kinds();
        const SongKind &kind = *std::find_if(all.cbegin(), all.cend(), [name](const SongKind &k) { return qstrcmp(k.name, name) == 0; });
        const QByteArray whole = encoded(m_dir.path(), kind, 4);
        const std::vector<Block> blocks = blocksOf(whole);
        const std::size_t half = blocks.size() / 2;
        const auto row = [&](const char *zeroed, const QByteArray &song, qsizetype from, qsizetype to) {
            QTest::addRow("%s, %s", name, zeroed) << song << zeroedBytes(song, (double(from) + 0.5) / double(song.size()), to - from)
                                                  << QVector<Stretch>{damagedStretch(song, from, to - from)} << 0.0 << kind.estimated;
        };
        const auto frameAt = [](const std::vector<Block> &of, std::size_t frame) { return qsizetype(of[frame].pos); };
        row("zeroed from halfway into a frame to the header ten frames on", whole, frameAt(blocks, half) + blocks[half].size / 2,
            frameAt(blocks, half + 10));
        row("ten whole frames zeroed", whole, frameAt(blocks, half), frameAt(blocks, half + 10));
        const QByteArray padded = withTagPadding(whole, (4096 - frameAt(blocks, half) % 4096) % 4096);
        const qsizetype header = frameAt(blocksOf(padded), half);
        row("an aligned 4096-byte block zeroed up to a header", padded, header - 4096, header);
    }

    // A cover picture is no part of the sound: damage is said where it is, and what follows keeps
    // its time.
    for (const SongKind &kind : coverKinds()) {
        const QByteArray whole = encoded(m_dir.path(), kind, 8);
        const Stretch stretch = damagedStretch(whole, qsizetype(double(whole.size()) * 0.5), 3000);
        QTest::addRow("%s, 3000 bytes at 50 %%", kind.name) << whole << testing::overwrittenBytes(whole, 0.5, 3000)
                                                            << QVector<Stretch>{stretch} << 0.0 << kind.estimated;
    }
}

void TestDamagedMusic::damagedSongKeepsItsTime()
{
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, file);
    QFETCH(QVector<Stretch>, stretches);
    QFETCH(double, from);
    QFETCH(bool, estimated);
    for (const Stretch &stretch : stretches)
        QVERIFY(stretch.end > stretch.begin);
    const Stretch &first = stretches.front();
    if (whole != m_song) {
        m_fromBeginning.clear();
        m_song = whole;
    }
    // What decodes around the damage may be noise: nothing is judged from a block before it to a
    // few blocks after it (an MP3 frame draws on the bytes of those before it).
    const auto nearDamage = [&](double t) {
        return std::any_of(stretches.cbegin(), stretches.cend(), [t](const Stretch &s) {
            return t >= s.begin - s.block - kTolerance && t <= s.end + 4 * s.block + kTolerance;
        });
    };
    // Where the time after damage is estimated, what follows lands within the larger of 100 ms
    // and a quarter of the time the damaged bytes held, early or late.
    const auto tolerance = [&](double t) {
        double lost = 0;
        for (const Stretch &s : stretches)
            lost += s.end <= t ? s.end - s.begin : 0.0;
        return estimated && lost > 0 ? std::max(0.1, lost / 4) : kTolerance;
    };
    // A length the damaged song states is its own, as FFmpeg reads the undamaged file: the export
    // refuses a start past it, and none before it.
    const AudioReader damaged = openedReader(file, {AV_SAMPLE_FMT_S16, 2, kRate});
    if (const double stated = damaged.durationSeconds(); stated > 0) {
        const double length = ffprobeSeconds(whole);
        QVERIFY2(std::abs(stated - length) <= kTolerance,
                 qPrintable(QStringLiteral("the player's reader states %1 s, not %2 s").arg(stated).arg(length)));
        QVERIFY2(exportRefusal(file, length + 0.5) == MusicReadFailure::startBeyondEnd,
                 qPrintable(QStringLiteral("the export does not refuse a start at %1 s").arg(length + 0.5)));
        QVERIFY2(!exportRefusal(file, length - 0.5),
                 qPrintable(QStringLiteral("the export refuses a start at %1 s").arg(length - 0.5)));
    } else if (const double frames = damaged.framesSeconds(); frames > 0) {
        // Where the file states none, the length is its frames' (as import states it), the lost
        // stretch counted for what it held.
        const double length = openedReader(whole, {AV_SAMPLE_FMT_S16, 2, kRate}).framesSeconds();
        QVERIFY2(std::abs(frames - length) <= tolerance(length),
                 qPrintable(QStringLiteral("the player's reader states %1 s by the frames, not %2 s").arg(frames).arg(length)));
    }
    for (const bool player : {false, true}) {
        const char *reader = player ? "the player" : "the export";
        const Heard &own = fromBeginning(whole, player, 100);
        QVERIFY2(own.error.isEmpty(), qPrintable(own.error));
        QVERIFY(!own.damage);
        const std::vector<double> ownOnsets = own.onsets();
        QVERIFY(ownOnsets.size() >= 1);
        const Heard &heard = from > 0 ? (player ? throughPlayer(file, from) : throughExport(file, from, own.end()))
                                      : fromBeginning(file, player, own.end());
        QVERIFY2(heard.error.isEmpty(), qPrintable(heard.error));

        // The damage is said where it begins; a reading that starts inside it says it there, and
        // one that starts after it reads none. Apple Lossless has no checksum: damage that decodes
        // as sound loses no time and can't be told.
        if (heard.damage) {
            QVERIFY2(from < stretches.back().end, qPrintable(QStringLiteral("%1 says damage at %2 s that it did not read")
                                                                 .arg(reader)
                                                                 .arg(heard.damage->at)));
            const double begins = first.begin - first.block - kTolerance;
            const double said = from > 0 ? from + kTolerance : first.begin + first.block + kTolerance;
            QVERIFY2(heard.damage->at >= begins && heard.damage->at <= said,
                     qPrintable(QStringLiteral("%1 says damage at %2 s; it is at %3 to %4 s")
                                    .arg(reader)
                                    .arg(heard.damage->at)
                                    .arg(first.begin)
                                    .arg(first.end)));
            QVERIFY2(heard.damage->timeEstimated == estimated,
                     qPrintable(QStringLiteral("%1 says the time after the damage is %2")
                                    .arg(reader, heard.damage->timeEstimated ? "estimated" : "as the file states")));
        } else {
            // Damage that takes the song's first blocks is heard as silence where they played.
            QVERIFY2(from > 0 || first.begin > kTolerance,
                     qPrintable(QStringLiteral("%1 says no damage, though the song's start is lost").arg(reader)));
            QVERIFY2(!estimated && std::abs(heard.end() - own.end()) <= kTolerance,
                     qPrintable(QStringLiteral("%1 says no damage, and ends the song at %2 s, not %3 s")
                                    .arg(reader)
                                    .arg(heard.end())
                                    .arg(own.end())));
        }

        // Every loud part plays at its own time, early and late both wrong: to the sample's
        // precision where the file states that time, within the estimate's bound where it can
        // only be estimated.
        const auto judged = [&](double t) { return t >= from + kTolerance && !nearDamage(t); };
        const std::vector<double> onsets = heard.onsets();
        for (const double t : ownOnsets) {
            if (!judged(t))
                continue;
            const bool heardThere = std::any_of(onsets.cbegin(), onsets.cend(),
                                                [&](double o) { return std::abs(o - t) <= tolerance(t); });
            const auto nearest = std::min_element(onsets.cbegin(), onsets.cend(), [t](double a, double b) {
                return std::abs(a - t) < std::abs(b - t);
            });
            QVERIFY2(heardThere, qPrintable(QStringLiteral("%1 plays the loud part of %2 s at %3 s")
                                                .arg(reader)
                                                .arg(t)
                                                .arg(nearest == onsets.cend() ? -1.0 : *nearest)));
        }
        for (const double o : onsets) {
            if (!judged(o))
                continue;
            QVERIFY2(std::any_of(ownOnsets.cbegin(), ownOnsets.cend(), [&](double t) { return std::abs(o - t) <= tolerance(o); }),
                     qPrintable(QStringLiteral("%1 plays a loud part at %2 s that is at no such time").arg(reader).arg(o)));
        }
        // A start after the damage, or inside it where the time after it is estimated, places what
        // follows as a reading from the song's beginning does, neither earlier nor later (a loud
        // part needs quiet before it to be told, so none is told at the start).
        if (from > 0 && (estimated || from >= stretches.back().end)) {
            const double toldFrom = from + 1.0 / 50 + kTolerance;
            const Heard &whole = fromBeginning(file, player, own.end());
            QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
            const std::vector<double> fromStart = whole.onsets();
            const auto sameIn = [](const std::vector<double> &in, double t) {
                return std::any_of(in.cbegin(), in.cend(), [t](double o) { return std::abs(o - t) <= kTolerance; });
            };
            for (const double t : fromStart) {
                QVERIFY2(t < toldFrom || sameIn(onsets, t),
                         qPrintable(QStringLiteral("%1 plays the loud part it plays at %2 s from the start elsewhere").arg(reader).arg(t)));
            }
            for (const double o : onsets) {
                QVERIFY2(o < toldFrom || sameIn(fromStart, o),
                         qPrintable(QStringLiteral("%1 plays a loud part at %2 s it does not play there from the start").arg(reader).arg(o)));
            }
        }
        // The song ends at its own time: the lost stretch is as long as what it held.
        QVERIFY2(std::abs(heard.end() - own.end()) <= tolerance(own.end()),
                 qPrintable(QStringLiteral("%1 ends the song at %2 s, not %3 s").arg(reader).arg(heard.end()).arg(own.end())));
    }
}

void TestDamagedMusic::startAfterTheDamagePlaysAsFromTheBeginning_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("damageEnds"); // where the last block the damaged bytes touch ends
    std::vector<SongKind> all = kinds();
    const QString mp3 = QStringLiteral("mp3");
    const QString lame = QStringLiteral("libmp3lame");
    all.push_back({"MP3 128k with header", {lame, mp3, 128000, -1, {}}, markedSong, false});
    all.push_back({"MP3 320k with header", {lame, mp3, 320000, -1, {}}, markedSong, false});
    // Long enough for a start 15 s after the damage to have loud parts after it.
    constexpr double kSeconds = 24;
    for (const SongKind &kind : all) {
        const QByteArray whole = encoded(m_dir.path(), kind, kSeconds);
        for (const auto &[count, fraction] : {std::pair{qsizetype(3000), 0.3}, std::pair{qsizetype(30000), 0.1}}) {
            const Stretch stretch = damagedStretch(whole, qsizetype(double(whole.size()) * fraction), count);
            QTest::addRow("%s, %d bytes at %d %%", kind.name, int(count), int(std::lround(fraction * 100)))
                << testing::overwrittenBytes(whole, fraction, count) << stretch.end;
        }
    }
}

// The music started, or the player sought, after the damage plays what a reading from the song's
// beginning plays there, to the sample's precision, and says no damage: it read none.
void TestDamagedMusic::startAfterTheDamagePlaysAsFromTheBeginning()
{
    QFETCH(QByteArray, file);
    QFETCH(double, damageEnds);
    for (const bool player : {false, true}) {
        const char *reader = player ? "the player" : "the export";
        const Heard whole = player ? throughPlayer(file, 0) : throughExport(file, 0, 100);
        QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
        QVERIFY2(whole.end() > damageEnds + 16, qPrintable(QStringLiteral("the song ends at %1 s").arg(whole.end())));
        for (const double after : {0.1, 5.0, 15.0}) {
            const double from = damageEnds + after;
            const Heard heard = player ? throughPlayer(file, from) : throughExport(file, from, whole.end());
            QVERIFY2(heard.error.isEmpty(), qPrintable(heard.error));
            QVERIFY2(!heard.damage, qPrintable(QStringLiteral("%1, from %2 s, says damage at %3 s")
                                                   .arg(reader)
                                                   .arg(from)
                                                   .arg(heard.damage ? heard.damage->at : 0)));
            const auto expected = whole.marks(from);
            const auto marks = heard.marks(from);
            const auto same = [](const std::pair<double, double> &a, const std::pair<double, double> &b) {
                return std::abs(a.first - b.first) <= kTolerance && std::abs(a.second - b.second) <= kTolerance;
            };
            QVERIFY(!expected.empty());
            for (const auto &mark : expected) {
                const auto nearest = std::min_element(marks.cbegin(), marks.cend(), [&](const auto &a, const auto &b) {
                    return std::abs(a.first - mark.first) < std::abs(b.first - mark.first);
                });
                QVERIFY2(std::any_of(marks.cbegin(), marks.cend(), [&](const auto &m) { return same(m, mark); }),
                         qPrintable(QStringLiteral("%1, from %2 s, plays the loud part of %3 to %4 s at %5 to %6 s")
                                        .arg(reader)
                                        .arg(from)
                                        .arg(mark.first)
                                        .arg(mark.second)
                                        .arg(nearest == marks.cend() ? -1.0 : nearest->first)
                                        .arg(nearest == marks.cend() ? -1.0 : nearest->second)));
            }
            for (const auto &mark : marks) {
                QVERIFY2(std::any_of(expected.cbegin(), expected.cend(), [&](const auto &m) { return same(m, mark); }),
                         qPrintable(QStringLiteral("%1, from %2 s, plays a loud part at %3 to %4 s it does not play there from the start")
                                        .arg(reader)
                                        .arg(from)
                                        .arg(mark.first)
                                        .arg(mark.second)));
            }
            QVERIFY2(std::abs(heard.end() - whole.end()) <= kTolerance,
                     qPrintable(QStringLiteral("%1, from %2 s, ends the song at %3 s, not %4 s")
                                    .arg(reader)
                                    .arg(from)
                                    .arg(heard.end())
                                    .arg(whole.end())));
        }
    }
}

void TestDamagedMusic::undamagedSongReadsAsFfmpegDecodesIt_data()
{
    QTest::addColumn<QByteArray>("file");
    // The songs the file joins end to end: what plays is their own decodes one after the other.
    // None where it is FFmpeg's decode of the file.
    QTest::addColumn<QList<QByteArray>>("parts");
    // Whether the readers are held to stating the length of what plays: the player's reader as
    // the song's (or, where it states none, as its frames add up), the export's by refusing a
    // start past it.
    QTest::addColumn<bool>("statesItsLength");
    std::map<QByteArray, QByteArray> songs;
    for (const SongKind &kind : kinds())
        QTest::newRow(kind.name) << (songs[kind.name] = encoded(m_dir.path(), kind, 4)) << QList<QByteArray>() << false;
    for (const SongKind &kind : coverKinds())
        QTest::newRow(kind.name) << encoded(m_dir.path(), kind, 4) << QList<QByteArray>() << false;
    // Tags and padding before or between an MP3's frames are no sound: 2,000 zero bytes after its
    // tag, a second tag holding a picture of ~200 KB (files tagged twice), and two files joined
    // end to end, the first ending on the tags an MP3 may end on, or on none.
    SongKind tagged = coverKinds().front();
    tagged.encoding.cover = QSize(256, 256);
    const QByteArray pictured = encoded(m_dir.path(), tagged, 1);
    const QByteArray secondTag = pictured.left(tagEnd(pictured));
    for (const char *name : {"MP3 192k with header", "MP3 -q:a 2 with header"}) {
        const QByteArray &song = songs.at(name);
        const qsizetype at = tagEnd(song);
        QTest::addRow("%s, 2000 zero bytes after its tag", name)
            << song.left(at) + QByteArray(2000, '\0') + song.mid(at) << QList<QByteArray>() << false;
        QTest::addRow("%s, tagged twice, a picture in the second tag", name)
            << song.left(at) + secondTag + song.mid(at) << QList<QByteArray>() << false;
    }
    const QByteArray &joined = songs.at("MP3 192k with header");
    QTest::newRow("two MP3s 192k with header joined") << joined + joined << QList<QByteArray>() << false;
    QTest::newRow("two MP3s 192k with header joined, the first ending on tags")
        << joined + endingTags() + joined << QList<QByteArray>() << false;
    // Files without the header frame joined by `cat`, the second's ID3v2 tag between them (the
    // parts of an audiobook or a podcast): the demuxer hands out that tag with the frame after it.
    const QString lame = QStringLiteral("libmp3lame");
    const QString mp3 = QStringLiteral("mp3");
    const QMap<QString, QString> noHeader{{QStringLiteral("write_xing"), QStringLiteral("0")}};
    QMap<QString, QString> noHeaderNoTag = noHeader;
    noHeaderNoTag.insert(QStringLiteral("id3v2_version"), QStringLiteral("0"));
    const QByteArray first = encoded(m_dir.path(), {"MP3 128k", {lame, mp3, 128000, -1, noHeaderNoTag}, markedSong, false}, 4);
    for (const int rate : {128, 320}) {
        const QByteArray second = encoded(m_dir.path(), {"MP3", {lame, mp3, rate * 1000, -1, noHeader}, markedSong, false}, 4);
        QTest::addRow("two MP3s 128k and %dk without header joined, the second tagged", rate)
            << first + second << QList<QByteArray>{first, second} << true;
    }
    // A tag between the parts is passed over only as far as the frames resume: its size, damaged,
    // may claim the next part's frames or more than the file holds.
    const QByteArray taggedPart = encoded(m_dir.path(), {"MP3 128k", {lame, mp3, 128000, -1, noHeader}, markedSong, false}, 4);
    for (const TagSizeDamage &size : tagSizeDamages()) {
        QTest::addRow("two MP3s 128k without header joined, both tagged, the second tag with %s", size.name)
            << taggedPart + withTagSize(taggedPart, size) << QList<QByteArray>{taggedPart, taggedPart} << true;
    }
    // Nor are the tags and padding an MP3 may end on sound or damage: an APEv2 tag without its
    // header, zero bytes, a Lyrics3v2 block and ID3v1; nor the index a joiner of the mp3wrap kind
    // puts before the frames.
    const struct
    {
        const char *between;
        QByteArray bytes;
    } betweens[] = {
        {"an APEv2 tag without its header", apeTagWithoutHeader()},
        {"2048 zero bytes", QByteArray(2048, '\0')},
        {"a Lyrics3v2 block and ID3v1", lyricsTags()},
    };
    for (const auto &between : betweens) {
        QTest::addRow("two MP3s 128k without header joined, %s between them, the second tagged", between.between)
            << first + between.bytes + taggedPart << QList<QByteArray>{first, taggedPart} << true;
    }
    // Such a joiner keeps each part whole, its tag too (here with a cover picture).
    QMap<QString, QString> noHeaderId3v23 = noHeader;
    noHeaderId3v23.insert(QStringLiteral("id3v2_version"), QStringLiteral("3"));
    const QByteArray picturedPart
        = encoded(m_dir.path(), {"MP3 128k", {lame, mp3, 128000, -1, noHeaderId3v23, QSize(64, 64)}, markedSong, false}, 4);
    QTest::newRow("two MP3s 128k without header, tagged with a picture, joined by an mp3wrap-style joiner")
        << wrappedMp3(taggedPart.left(tagEnd(taggedPart)), {picturedPart, picturedPart})
        << QList<QByteArray>{picturedPart, picturedPart} << true;
    // A package may hold an Ogg Vorbis or Opus song as its music, though import refuses one; a
    // Vorbis song's short blocks between long ones are stamped ahead of where they play. Stamps
    // need not start at 0: a song made with `-output_ts_offset 3`, or cut from a longer one with
    // `-ss 5 -c copy -copyts`, plays from its first stamp. A comment long enough runs on over a
    // page that ends no packet (granule position -1).
    const SongKind vorbis{"Ogg Vorbis", {QStringLiteral("libvorbis"), QStringLiteral("ogg"), 0, -1, {}}, markedSong, false};
    const SongKind opus{"Ogg Opus", {QStringLiteral("libopus"), QStringLiteral("ogg"), 0, -1, {}}, markedSong, false, 48000};
    for (SongKind kind : {vorbis, opus}) {
        QTest::newRow(kind.name) << encoded(m_dir.path(), kind, 4) << QList<QByteArray>() << true;
        kind.encoding.muxerOptions.insert(QStringLiteral("output_ts_offset"), QStringLiteral("3"));
        QTest::addRow("%s, stamps from 3 s", kind.name) << encoded(m_dir.path(), kind, 4) << QList<QByteArray>() << true;
        kind.encoding.tags.insert(QStringLiteral("comment"), QString(100000, QLatin1Char('x')));
        QTest::addRow("%s, stamps from 3 s, a comment over two pages", kind.name)
            << encoded(m_dir.path(), kind, 4) << QList<QByteArray>() << true;
    }
    const QString cut = m_dir.filePath(QStringLiteral("cut.ogg"));
    const QString error = testing::writeCopiedFrom(cut, encoded(m_dir.path(), vorbis, 9), 5);
    if (!error.isEmpty())
        qFatal("cannot cut the song: %s", qPrintable(error));
    QTest::newRow("Ogg Vorbis cut from 5 s, its stamps kept") << readFile(cut) << QList<QByteArray>() << true;
}

// A song that is not damaged reads as FFmpeg decodes it (or, joined from songs, as it decodes
// them), without a sample more or less, through the player's reader and the export's, and no
// damage is said, from its start or from inside it.
void TestDamagedMusic::undamagedSongReadsAsFfmpegDecodesIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, parts);
    QFETCH(bool, statesItsLength);
    int channels = 0;
    std::vector<float> decoded;
    for (const QByteArray &part : parts.isEmpty() ? QList<QByteArray>{file} : parts) {
        const std::vector<float> samples = decodedByFfmpeg(part, &channels);
        decoded.insert(decoded.end(), samples.cbegin(), samples.cend());
    }
    QVERIFY(!decoded.empty());

    AudioReader own = openedReader(file, {AV_SAMPLE_FMT_FLT, channels, 0});
    std::vector<float> read;
    for (;;) {
        auto block = own.next();
        QVERIFY(block.ok());
        if (!*block)
            break;
        const AVFrame *f = block->value().get();
        const auto *samples = reinterpret_cast<const float *>(f->data[0]);
        read.insert(read.end(), samples, samples + qsizetype(f->nb_samples) * channels);
    }
    QVERIFY2(!own.damage(), qPrintable(QStringLiteral("damage said at %1 s").arg(own.damage() ? own.damage()->at : 0)));
    QCOMPARE(read.size(), decoded.size());
    const auto differ = std::mismatch(read.cbegin(), read.cend(), decoded.cbegin());
    QVERIFY2(differ.first == read.cend(),
             qPrintable(QStringLiteral("sample %1 differs").arg(differ.first - read.cbegin())));

    // The export's reader hands out what the player's does at its rate.
    const Heard player = throughPlayer(file, 0);
    const Heard exported = throughExport(file, 0, 100);
    QVERIFY(exported.error.isEmpty() && player.error.isEmpty());
    QVERIFY(!exported.damage && !player.damage);
    QCOMPARE(exported.samples.size(), player.samples.size());
    QVERIFY(exported.samples == player.samples);
    // Nor is damage said where the music starts, or the player seeks, inside the song.
    for (const bool sought : {false, true}) {
        const Heard from = sought ? throughPlayer(file, 1.3) : throughExport(file, 1.3, 100);
        QVERIFY(from.error.isEmpty());
        QVERIFY2(!from.damage, sought ? "the player" : "the export");
    }

    if (!statesItsLength)
        return;
    const double plays = double(decoded.size()) / channels / own.sampleRate();
    const double stated = own.durationSeconds() > 0 ? own.durationSeconds() : own.framesSeconds();
    QVERIFY2(std::abs(stated - plays) <= kTolerance,
             qPrintable(QStringLiteral("the player's reader states %1 s; %2 s play").arg(stated).arg(plays)));
    if (own.durationSeconds() > 0) {
        QVERIFY2(exportRefusal(file, plays + 0.5) == MusicReadFailure::startBeyondEnd,
                 qPrintable(QStringLiteral("the export does not refuse a start at %1 s").arg(plays + 0.5)));
        QVERIFY2(!exportRefusal(file, plays - 0.5),
                 qPrintable(QStringLiteral("the export refuses a start at %1 s").arg(plays - 0.5)));
    }
}

KINORA_TEST_MAIN(TestDamagedMusic)
#include "tst_damaged_music.moc"
