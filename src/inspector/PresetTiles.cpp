/*
 * Turns the stored preset and the presets on offer into tile lists, and a click on a tile into the
 * choice to apply, working only from the arguments and the preset table.
 */
#include "inspector/PresetTiles.h"

namespace kinora::inspector {

QList<PresetTile> cameraMotionTiles(const std::optional<QString> &stored, const QList<CameraPreset> &offered)
{
    QList<PresetTile> tiles{{std::nullopt, QStringLiteral("None"), QStringLiteral("slash.circle"), !stored}};
    for (const CameraPreset &preset : offered)
        tiles.append({preset.id, preset.displayName, preset.symbolName, stored == preset.id});
    return tiles;
}

std::optional<CameraMotionChoice> cameraMotionClick(const std::optional<QString> &stored,
                                                    const std::optional<QString> &clicked)
{
    if (!clicked && !stored)
        return std::nullopt;
    // An empty presetID inside a present choice drops the preset, while an empty result means
    // there is nothing to do, so callers must tell the two apart.
    return CameraMotionChoice{clicked};
}

QList<PresetTile> layoutTiles(const std::optional<QString> &current)
{
    QList<PresetTile> tiles;
    for (const PlacementPreset &preset : PlacementPreset::all()) {
        // While the default layout is current, no tile is marked.
        if (preset.id == kDefaultLayoutPreset)
            continue;
        tiles.append({preset.id, preset.displayName, QString(), current == preset.id});
    }
    return tiles;
}

QString layoutTapPreset(const std::optional<QString> &current, const QString &tapped)
{
    return current == tapped ? QString(kDefaultLayoutPreset) : tapped;
}

} // namespace kinora::inspector
