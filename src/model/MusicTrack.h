#pragma once

#include "model/JsonCoding.h"

#include <QString>

// The project's one music track: which audio asset plays, which stretch, how loud, which fades.
namespace kinora {

struct MusicTrack
{
    QString assetFilename;
    QString originalName;
    double sourceDuration = 0; // seconds of the whole audio file
    double sourceStart = 0;    // head trim, seconds into the file
    double duration = 0;       // seconds the track plays
    double volume = 1.0;       // loudness factor, used clamped to 0...1
    double fadeIn = 0;         // seconds; 0 or less: none
    double fadeOut = 0;        // seconds; 0 or less: none

    friend bool operator==(const MusicTrack &, const MusicTrack &) = default;

    // The envelope in 0...1 at `t` seconds since the track started, for a track that plays
    // `duration` seconds: volume with linear fades; 0 outside [0, duration) and for NaN input.
    double volumeAt(double t, double duration) const;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("assetFilename", self.assetFilename);
        io.required("originalName", self.originalName);
        io.required("sourceDuration", self.sourceDuration);
        io.withDefault("sourceStart", self.sourceStart, 0.0);
        io.required("duration", self.duration);
        io.withDefault("volume", self.volume, 1.0);
        io.withDefault("fadeIn", self.fadeIn, 0.0);
        io.withDefault("fadeOut", self.fadeOut, 0.0);
    }
};

} // namespace kinora
