/*
 * Computes the music track's edits without touching the project or the player: an edit takes a
 * track by value and returns the changed copy. trimmedStart holds the limits of the head for both
 * headTrimmed and adjusted, and wherever the length or the fades change, the fades are fitted
 * last, fade-out first. The remaining functions word the import messages, test the media type and
 * name an imported asset.
 */
#include "library/MusicEditing.h"

#include "document/MimeTypes.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kinora::library {
namespace {

// The start clamped as a head trim allows for a stretch that ends at `end`.
double trimmedStart(double requested, double end, double projectLength)
{
    // `lo` keeps the stretch within the project's length, `hi` leaves at least 1 s of it, or all
    // from the file's start if it ends sooner. With an end at 12 s and a 10 s project they are 2
    // and 11: a request for 0 gives 2, one for 11.5 gives 11.
    const double lo = std::max(0.0, end - std::max(projectLength, 0.25));
    const double hi = end - std::min(end, 1.0);
    // In a project under 1 s `lo` can pass `hi`, and then `lo` wins: an end at 12 s and a 0.5 s
    // project give 11.5.
    return std::min(std::max(lo, hi), std::max(lo, requested));
}

void fitFades(MusicTrack &track, double fadeIn, double fadeOut)
{
    // The fade-in gets what the fade-out leaves: in 10 s, a fade-in of 6 and a fade-out of 7
    // become 3 and 7.
    track.fadeOut = std::min(track.duration, std::max(fadeOut, 0.0));
    track.fadeIn = std::min(track.duration - track.fadeOut, std::max(fadeIn, 0.0));
}

} // namespace

MusicTrack newMusicTrack(const QString &assetFilename, const QString &originalName, double sourceDuration,
                         double projectLength)
{
    MusicTrack track;
    track.assetFilename = assetFilename;
    track.originalName = originalName;
    track.sourceDuration = sourceDuration;
    track.sourceStart = 0;
    // The file's length is the outer limit: a 180 s song in a 45 s project plays 45 s, but a 0.6 s
    // sound stays at 0.6 s despite the 1 s minimum.
    track.duration = std::min(sourceDuration, std::max(projectLength, 1.0));
    track.volume = 1.0;
    track.fadeIn = 0;
    track.fadeOut = 0;
    return track;
}

MusicTrack withVolume(MusicTrack track, double volume)
{
    // std::clamp would let NaN through, since comparisons with it are false; the old volume is
    // kept instead.
    track.volume = std::isnan(volume) ? track.volume : std::clamp(volume, 0.0, 1.0);
    return track;
}

MusicTrack withFades(MusicTrack track, double fadeIn, double fadeOut)
{
    // NaN means no fade here, whereas adjusted() keeps the former fade.
    fitFades(track, std::isnan(fadeIn) ? 0.0 : fadeIn, std::isnan(fadeOut) ? 0.0 : fadeOut);
    return track;
}

MusicTrack headTrimmed(MusicTrack track, double sourceStart, double projectLength)
{
    // Taken before the start moves, because the new duration is measured back from it: a start
    // moved from 3 to 5 s in a 10 s stretch leaves 8 s.
    const double end = track.sourceStart + track.duration;
    const double start = trimmedStart(std::isnan(sourceStart) ? track.sourceStart : sourceStart, end, projectLength);
    const double fadeIn = track.fadeIn;
    const double fadeOut = track.fadeOut;
    track.sourceStart = start;
    track.duration = end - start;
    track.fadeOut = std::min(track.duration, fadeOut);
    track.fadeIn = std::min(track.duration - track.fadeOut, fadeIn);
    return track;
}

std::optional<MusicTrack> renamed(MusicTrack track, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == track.originalName)
        return std::nullopt;
    track.originalName = trimmed;
    return track;
}

MusicTrack adjusted(MusicTrack base, const MusicAdjustment &a, double projectLength)
{
    MusicTrack track = base;
    if (a.sourceStart && !std::isnan(*a.sourceStart)) {
        const double end = track.sourceStart + track.duration;
        track.sourceStart = trimmedStart(*a.sourceStart, end, projectLength);
        track.duration = end - track.sourceStart;
    }
    if (a.duration && !std::isnan(*a.duration)) {
        // Worked out after the start has moved, as that decides how much of the file is left. The
        // 1 s minimum gives way to this limit: with 0.5 s left, a request for 0.2 s gives 0.5 s.
        const double maxDuration = std::min(std::max(projectLength, 0.25), track.sourceDuration - track.sourceStart);
        track.duration = std::min(maxDuration, std::max(std::min(maxDuration, 1.0), *a.duration));
    }
    if (a.volume && !std::isnan(*a.volume))
        track.volume = std::clamp(*a.volume, 0.0, 1.0);
    const double fadeOut = a.fadeOut && !std::isnan(*a.fadeOut) ? std::min(std::max(*a.fadeOut, 0.0), track.duration)
                                                                 : base.fadeOut;
    const double fadeIn = a.fadeIn && !std::isnan(*a.fadeIn)
                              ? std::min(std::max(*a.fadeIn, 0.0), track.duration - fadeOut)
                              : base.fadeIn;
    // Needed even when no fade was adjusted, since the duration may have shrunk above: a fade-in
    // of 2 and a fade-out of 3 in a track cut to 4 s become 1 and 3.
    track.fadeOut = std::min(track.duration, fadeOut);
    track.fadeIn = std::min(track.duration - track.fadeOut, fadeIn);
    return track;
}

bool isMusicMediaType(const QString &mediaType)
{
    return mediaType.startsWith(QLatin1String("audio/")) && mediaType != QLatin1String("audio/ogg");
}

QString unsupportedMusicMessage(const QString &fileName)
{
    return QStringLiteral("\u201C%1\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.").arg(fileName);
}

QString unreadableMusicMessage(const QString &fileName)
{
    return QStringLiteral("Couldn\u2019t read \u201C%1\u201D.").arg(fileName);
}

QString damagedMusicMessage(const QString &fileName)
{
    return QStringLiteral("\u201C%1\u201D can\u2019t be played. The file may be damaged.").arg(fileName);
}

std::optional<QString> endedEarlyMusicMessage(const QString &fileName, double decodedSeconds, double statedSeconds)
{
    // A shortfall of 5 percent, and of 0.05 s in short files, is let pass: of a stated 200 s, 192
    // decoded give no notice and 185 do. The negated test also catches a stated length that is
    // NaN.
    if (!(statedSeconds > 0) || decodedSeconds + std::max(0.05, 0.05 * statedSeconds) >= statedSeconds)
        return std::nullopt;
    // Passing the texts to one arg() call fills the places in a single pass, so a "%2" within the
    // file name stays as it is.
    return QStringLiteral("The music \u201C%1\u201D ended early: only %2 s of its %3 s could be read, and only that much "
                          "was imported.")
        .arg(fileName, QString::number(decodedSeconds, 'f', 1), QString::number(statedSeconds, 'f', 1));
}

QString damagedMidwayMusicMessage(const QString &fileName, const media::AudioDamage &damage)
{
    return (damage.timeEstimated
                ? QStringLiteral("The music \u201C%1\u201D is damaged at %2 s: the time of what plays after it is estimated.")
                : QStringLiteral("The music \u201C%1\u201D is damaged at %2 s: what can\u2019t be read there plays as silence."))
        .arg(fileName, QString::number(damage.at, 'f', 1));
}

QString importedAssetName(const QString &fileName)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString extension = pathExtension(fileName);
    return extension.isEmpty() ? uuid : uuid + QLatin1Char('.') + extension;
}

} // namespace kinora::library
