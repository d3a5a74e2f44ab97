#pragma once

#include "model/CameraPreset.h"
#include "model/Framing.h"

#include <QList>
#include <QString>

#include <optional>

// Which preset tiles the scene's Camera Motion and Layout sections offer, which one is marked
// and what a click applies.
namespace kinora::inspector {

// One tile of a preset grid: `id` none is the "None" tile.
struct PresetTile
{
    std::optional<QString> id;
    QString name;
    QString symbol; // the preview's symbol; empty for tiles with a drawn preview
    bool selected = false;

    friend bool operator==(const PresetTile &, const PresetTile &) = default;
};

// "None" (marked when the scene has no preset), then each offered preset in its order (marked
// when it is the stored one). A stored preset that is not offered marks no tile at all.
QList<PresetTile> cameraMotionTiles(const std::optional<QString> &stored, const QList<CameraPreset> &offered);

// What a click on the tile `clicked` applies: a preset every time, also the marked one; "None"
// (none) only when the scene has a preset to drop; nothing otherwise.
struct CameraMotionChoice
{
    std::optional<QString> presetID;
    friend bool operator==(const CameraMotionChoice &, const CameraMotionChoice &) = default;
};
std::optional<CameraMotionChoice> cameraMotionClick(const std::optional<QString> &stored,
                                                    const std::optional<QString> &clicked);

// The default layout, which has no tile of its own.
inline constexpr QLatin1StringView kDefaultLayoutPreset{"centered"};

// The layout presets' tiles in the order of the placement presets, the default left out; the
// current layout's tile is marked.
QList<PresetTile> layoutTiles(const std::optional<QString> &current);
// A tap applies the tile's layout, or the default one when the tile is the current layout.
QString layoutTapPreset(const std::optional<QString> &current, const QString &tapped);

} // namespace kinora::inspector
