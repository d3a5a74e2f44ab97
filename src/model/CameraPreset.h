#pragma once

#include "model/JsonCoding.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Named camera moves for a scene: each track takes one property of the page's camera rig from
// a start value to an end value with a named ease. Read once from the application resource
// "CameraPresets.json"; a missing, unreadable, malformed or invalid file gives the four
// built-in moves instead.
namespace kinora {

class VideoScene;

struct CameraPreset
{
    // Which scenes may use a preset, by the frames of their media.
    enum class Availability { all, device, flat };

    struct Track
    {
        QString property; // "distance", "targetX", "targetY", "orbitX" or "orbitY"
        double from = 0;
        double to = 0;
        QString ease;

        friend bool operator==(const Track &, const Track &) = default;

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.required("property", self.property);
            io.required("from", self.from);
            io.required("to", self.to);
            io.required("ease", self.ease);
        }
    };

    QString id; // what VideoScene::cameraPreset stores
    QString displayName;
    QString symbolName;
    QList<Track> tracks;
    std::optional<Availability> availability; // absent behaves as `all`
    std::optional<QList<QString>> frames;     // frame catalogue ids the preset is limited to

    friend bool operator==(const CameraPreset &, const CameraPreset &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("displayName", self.displayName);
        io.required("symbolName", self.symbolName);
        io.required("tracks", self.tracks);
        io.optional("availability", self.availability);
        io.optional("frames", self.frames);
    }

    // The five properties of the camera rig a track may move.
    static const QStringList &rigProperties();

    // "slow-push", "pull-back", "orbit-drift", "push-drift".
    static const QList<CameraPreset> &fallbackPresets();

    // The application's presets, loaded from the resource folder on first use and fixed for
    // the life of the process. Safe from any thread.
    static const QList<CameraPreset> &bundledPresets();
    // Whether bundledPresets() is the built-in list because the presets file was missing or
    // could not be used. Then an id it lacks may well be a preset of the real file.
    static bool bundledPresetsAreBuiltIn();

    // The presets of a preset file, or the built-in list when the file cannot be read,
    // decoded or fails validate(). Never fails.
    static QList<CameraPreset> loadPresets(const QString &path);

    // A copy of the first bundled preset with this id; nothing for an absent id (without
    // loading the list) or an unknown one.
    static std::optional<CameraPreset> preset(const std::optional<QString> &id);

    // The bundled presets that suit the scene's media, in list order.
    static QList<CameraPreset> available(const VideoScene &scene);
    static QList<CameraPreset> available(const QList<CameraPreset> &presets, const QList<SceneElement> &elements);

    // The problems of a preset list in the order found; empty when the list is usable.
    static QStringList validate(const QList<CameraPreset> &presets);

    // Whether the preset check accepts an ease text: a base name, optionally ".in", ".out" or
    // ".inOut", optionally followed by a parenthesised argument. Exact: no trimming, no case folding.
    static bool isValidEase(const QString &ease);
};

// The top level of "CameraPresets.json".
struct CameraPresetFile
{
    QList<CameraPreset> presets;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("presets", self.presets);
    }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::CameraPreset::Availability>
{
    using A = CameraPreset::Availability;
    static constexpr std::array values{std::pair{A::all, std::string_view("all")},
                                       std::pair{A::device, std::string_view("device")},
                                       std::pair{A::flat, std::string_view("flat")}};
};
