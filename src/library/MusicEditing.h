#pragma once

#include "model/MusicTrack.h"
#include "platform/AudioTimeline.h"

#include <QString>

#include <optional>

// The arithmetic of the music track's edits. Every track these produce keeps
// 0 <= volume <= 1, fades >= 0 and fadeIn + fadeOut <= duration. `projectLength` is the sum
// of the scene durations in seconds.
namespace kinora::library {

// A new music track for an audio asset: from the file's start, as long as the project (at
// least 1 s) but no longer than the file, full volume, no fades.
MusicTrack newMusicTrack(const QString &assetFilename, const QString &originalName, double sourceDuration,
                         double projectLength);

MusicTrack withVolume(MusicTrack track, double volume);

// The fade-out is settled first; when both together exceed the duration the fade-in gives way.
MusicTrack withFades(MusicTrack track, double fadeIn, double fadeOut);

// Moves where the music starts in its file while the point where it stops stays put: the
// played stretch is kept no longer than the project (at least 0.25 s) and, where the file
// allows, at least 1 s long. The fades shrink to fit.
MusicTrack headTrimmed(MusicTrack track, double sourceStart, double projectLength);

// The track under a new name (trimmed of surrounding white space); none when that name is
// empty or the current one.
std::optional<MusicTrack> renamed(MusicTrack track, const QString &name);

// A dragged adjustment; the music lane passes only a duration while the tail moves and only
// a source start while the head moves.
struct MusicAdjustment
{
    std::optional<double> volume;
    std::optional<double> fadeIn;
    std::optional<double> fadeOut;
    std::optional<double> duration;
    std::optional<double> sourceStart;
};

// `base` with the adjustment applied: the start as headTrimmed() moves it (fades untouched),
// the duration kept between 1 s (or less when file or project are shorter) and what the
// project and the file allow, the volume clamped, the fades fitted into the duration.
MusicTrack adjusted(MusicTrack base, const MusicAdjustment &adjustment, double projectLength);

// Whether an asset may become the music: audio by kind and MIME type, but not "audio/ogg",
// which the player does not take.
bool isMusicMediaType(const QString &mediaType);

// The messages of a failed music import, for the file named `fileName`.
QString unsupportedMusicMessage(const QString &fileName);
QString unreadableMusicMessage(const QString &fileName);
QString damagedMusicMessage(const QString &fileName);
// The notice for a file cut short: it states `statedSeconds` and only `decodedSeconds`
// decode, well less; nothing when what decodes covers it.
std::optional<QString> endedEarlyMusicMessage(const QString &fileName, double decodedSeconds, double statedSeconds);
// The notice for a file damaged where `damage` says, where something decodes again after it.
QString damagedMidwayMusicMessage(const QString &fileName, const media::AudioDamage &damage);

// The name an imported file gets inside the document: a new upper-case UUID and the file's
// extension with its case kept (none without one).
QString importedAssetName(const QString &fileName);

} // namespace kinora::library
