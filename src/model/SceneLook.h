#pragma once

#include "model/JsonCoding.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// How a scene looks apart from its elements: camera, lights, post-processing effects and
// background. Plain values; an edit replaces the whole value in the scene.
namespace kinora {

// The scene's static camera. Every key is required in JSON.
struct CameraConfig
{
    double fov = 0; // vertical field of view in degrees
    double x = 0, y = 0, z = 0;
    double lookAtX = 0, lookAtY = 0, lookAtZ = 0;

    friend bool operator==(const CameraConfig &, const CameraConfig &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("fov", self.fov);
        io.required("x", self.x);
        io.required("y", self.y);
        io.required("z", self.z);
        io.required("lookAtX", self.lookAtX);
        io.required("lookAtY", self.lookAtY);
        io.required("lookAtZ", self.lookAtZ);
    }
};

// The scene's lights. Defaults apply to new values only: decoding requires all eleven keys.
struct LightingConfig
{
    double exposure = 1.2;
    double ambientIntensity = 1.0;
    QString ambientColor = QStringLiteral("#404060");
    double keyLightIntensity = 3.0;
    double keyLightX = 5.0, keyLightY = 5.0, keyLightZ = 5.0;
    double fillLightIntensity = 1.5;
    double fillLightX = -3.0, fillLightY = 3.0, fillLightZ = -3.0;

    friend bool operator==(const LightingConfig &, const LightingConfig &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("exposure", self.exposure);
        io.required("ambientIntensity", self.ambientIntensity);
        io.required("ambientColor", self.ambientColor);
        io.required("keyLightIntensity", self.keyLightIntensity);
        io.required("keyLightX", self.keyLightX);
        io.required("keyLightY", self.keyLightY);
        io.required("keyLightZ", self.keyLightZ);
        io.required("fillLightIntensity", self.fillLightIntensity);
        io.required("fillLightX", self.fillLightX);
        io.required("fillLightY", self.fillLightY);
        io.required("fillLightZ", self.fillLightZ);
    }
};

// One post-processing effect; both keys are required in JSON.
struct EffectConfig
{
    bool enabled = false;
    QMap<QString, double> parameters;

    friend bool operator==(const EffectConfig &, const EffectConfig &) = default;

    // The six effects a scene without post-processing settings renders with; only "smaa" is on.
    static const QMap<QString, EffectConfig> &defaults();

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("enabled", self.enabled);
        io.required("parameters", self.parameters);
    }
};

// The animated gradient from the scene's background colour to `color2`. All keys required.
struct SceneBackgroundDynamic
{
    QString color2;
    double noise = 0;
    double speed = 0;
    double waveScale = 0;
    double waveAngle = 0; // radians
    double wavePhaseX = 0, wavePhaseY = 0;

    friend bool operator==(const SceneBackgroundDynamic &, const SceneBackgroundDynamic &) = default;

    // A copy with new random waves from the system's random source: waveScale in [0.6, 1.8],
    // waveAngle in [0, 2π), phases in [0, 64). color2, noise and speed are kept.
    SceneBackgroundDynamic withRandomWaves() const;

    // The same with a chosen source: `below(n)` returns a uniform integer in [0, n).
    SceneBackgroundDynamic withRandomWaves(const std::function<quint64(quint64)> &below) const;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("color2", self.color2);
        io.required("noise", self.noise);
        io.required("speed", self.speed);
        io.required("waveScale", self.waveScale);
        io.required("waveAngle", self.waveAngle);
        io.required("wavePhaseX", self.wavePhaseX);
        io.required("wavePhaseY", self.wavePhaseY);
    }
};

// The scene's background picture.
struct SceneBackgroundImage
{
    enum class Fit { cover, contain, stretch };

    // The background of one scene as the preview page receives it; every key optional.
    struct Payload
    {
        // The gradient part of a payload; every key required.
        struct DynamicPayload
        {
            QString color2;
            double noise = 0, speed = 0, waveScale = 0, waveAngle = 0, phaseX = 0, phaseY = 0;

            friend bool operator==(const DynamicPayload &, const DynamicPayload &) = default;

            template <typename Io, typename Self>
            static void fields(Io &io, Self &self)
            {
                io.required("color2", self.color2);
                io.required("noise", self.noise);
                io.required("speed", self.speed);
                io.required("waveScale", self.waveScale);
                io.required("waveAngle", self.waveAngle);
                io.required("phaseX", self.phaseX);
                io.required("phaseY", self.phaseY);
            }
        };

        std::optional<QString> color;
        std::optional<QString> image;
        std::optional<qint64> imageW, imageH;
        std::optional<QString> fit;
        std::optional<double> opacity;
        std::optional<DynamicPayload> dynamic;

        friend bool operator==(const Payload &, const Payload &) = default;

        // The page's description of a background: the colour, then the picture, else the
        // gradient (a picture wins over a gradient); nothing when all three are absent.
        static std::optional<Payload> make(const std::optional<QString> &color,
                                           const std::optional<SceneBackgroundImage> &image,
                                           const std::optional<SceneBackgroundDynamic> &dynamic);

        template <typename Io, typename Self>
        static void fields(Io &io, Self &self)
        {
            io.optional("color", self.color);
            io.optional("image", self.image);
            io.optional("imageW", self.imageW);
            io.optional("imageH", self.imageH);
            io.optional("fit", self.fit);
            io.optional("opacity", self.opacity);
            io.optional("dynamic", self.dynamic);
        }
    };

    QString src; // URL as the page loads it, "plinkwave-asset://<file>" for project pictures
    std::optional<QString> originalName;
    std::optional<qint64> width;
    std::optional<qint64> height;
    Fit fit = Fit::cover;
    std::optional<double> opacity; // 0...1; absent draws fully opaque

    friend bool operator==(const SceneBackgroundImage &, const SceneBackgroundImage &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("src", self.src);
        io.optional("originalName", self.originalName);
        io.optional("width", self.width);
        io.optional("height", self.height);
        io.required("fit", self.fit);
        io.optional("opacity", self.opacity);
    }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::SceneBackgroundImage::Fit>
{
    using F = SceneBackgroundImage::Fit;
    static constexpr std::array values{std::pair{F::cover, std::string_view("cover")},
                                       std::pair{F::contain, std::string_view("contain")},
                                       std::pair{F::stretch, std::string_view("stretch")}};
};
