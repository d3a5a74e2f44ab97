/*
 * Supplies the built-in effect settings, rolls new random waves for an animated background, and
 * flattens a scene's background into the payload the page receives. Random numbers enter through a
 * `below(n)` function, so the same wave code runs on the system generator or on a source the
 * caller picks.
 */
#include "model/SceneLook.h"

#include <QRandomGenerator>

#include <numbers>

namespace kinora {

const QMap<QString, EffectConfig> &EffectConfig::defaults()
{
    // Built on the first call and shared by later ones through the returned reference.
    static const QMap<QString, EffectConfig> table{
        {QStringLiteral("bloom"),
         {false, {{QStringLiteral("strength"), 1.0}, {QStringLiteral("radius"), 0.0}, {QStringLiteral("threshold"), 0.0}}}},
        {QStringLiteral("dof"),
         {false,
          {{QStringLiteral("focusDistance"), 0.35}, {QStringLiteral("focalLength"), 0.15}, {QStringLiteral("bokehScale"), 4.0}}}},
        {QStringLiteral("motionBlur"),
         {false,
          {{QStringLiteral("intensity"), 1.0}, {QStringLiteral("velocityClamp"), 0.025}, {QStringLiteral("samples"), 24.0}}}},
        {QStringLiteral("smaa"), {true, {}}},
        {QStringLiteral("gtao"),
         {false, {{QStringLiteral("radius"), 0.25}, {QStringLiteral("thickness"), 1.0}, {QStringLiteral("scale"), 1.0}}}},
        {QStringLiteral("anamorphic"),
         {false, {{QStringLiteral("threshold"), 0.9}, {QStringLiteral("scale"), 3.0}, {QStringLiteral("samples"), 32.0}}}},
    };
    return table;
}

namespace {

constexpr quint64 kTwoTo53 = quint64(1) << 53;
constexpr double kUnit = 1.0 / double(kTwoTo53); // 2^-53

// Uniform in [0, upper): 53 random bits scaled, drawn again when rounding reaches the bound.
double halfOpen(const std::function<quint64(quint64)> &below, double upper)
{
    for (;;) {
        const double value = double(below(kTwoTo53)) * kUnit * upper;
        // With upper = 64 the largest draw, 2^53 - 1, gives 64 - 2^-47, still below the bound.
        if (value < upper)
            return value;
    }
}

} // namespace

SceneBackgroundDynamic SceneBackgroundDynamic::withRandomWaves(const std::function<quint64(quint64)> &below) const
{
    SceneBackgroundDynamic copy = *this;
    // One value more than halfOpen draws from, so that both ends of the range can come up.
    const quint64 r = below(kTwoTo53 + 1); // 0 ... 2^53 inclusive
    // The top draw returns 1.8 itself, since 0.6 + (1.8 - 0.6) may round to a neighbour; a draw of
    // 2^52 gives about 1.2.
    copy.waveScale = r == kTwoTo53 ? 1.8 : 0.6 + double(r) * kUnit * (1.8 - 0.6);
    copy.waveAngle = halfOpen(below, 2 * std::numbers::pi);
    copy.wavePhaseX = halfOpen(below, 64);
    copy.wavePhaseY = halfOpen(below, 64);
    return copy;
}

SceneBackgroundDynamic SceneBackgroundDynamic::withRandomWaves() const
{
    return withRandomWaves([](quint64 bound) { return QRandomGenerator::system()->bounded(bound); });
}

std::optional<SceneBackgroundImage::Payload>
SceneBackgroundImage::Payload::make(const std::optional<QString> &color, const std::optional<SceneBackgroundImage> &image,
                                    const std::optional<SceneBackgroundDynamic> &dynamic)
{
    if (!color && !image && !dynamic)
        return std::nullopt;
    Payload payload;
    payload.color = color;
    if (image) {
        payload.image = image->src;
        payload.imageW = image->width;
        payload.imageH = image->height;
        payload.fit = json::rawValue(image->fit);
        payload.opacity = image->opacity;
    } else if (dynamic) {
        // Filled by position: the order must match DynamicPayload's fields, and as six of the
        // seven are doubles, a swap would still compile.
        payload.dynamic = DynamicPayload{dynamic->color2,    dynamic->noise,      dynamic->speed,     dynamic->waveScale,
                                         dynamic->waveAngle, dynamic->wavePhaseX, dynamic->wavePhaseY};
    }
    return payload;
}

} // namespace kinora
