#pragma once

#include "model/FrameDescriptor.h"
#include "model/ScreenContent.h"

#include <QList>
#include <QString>

#include <optional>

// The built-in frames a media element can be shown in: a flat rectangle or a device model.
// Constant after its first use; safe from any thread.
namespace kinora {

struct FrameCatalog
{
    // Measured size (model units) and upright rotation (radians) of a device model.
    struct Metrics
    {
        double rawSizeX = 0, rawSizeY = 0, rawSizeZ = 0;
        double uprightRotationX = 0, uprightRotationY = 0, uprightRotationZ = 0;
        friend bool operator==(const Metrics &, const Metrics &) = default;
    };

    // Model-space box whose triangles are cut from meshes of `materialNames` when the camera
    // hardware is hidden: minX <= x <= maxX, minZ <= z <= maxZ, y <= maxY for all corners.
    struct HardwareCutout
    {
        QList<QString> materialNames;
        double minX = 0, maxX = 0, minZ = 0, maxZ = 0, maxY = 0;
        friend bool operator==(const HardwareCutout &, const HardwareCutout &) = default;
    };

    // A colour for one model material; absent metalness/roughness keep the material's own.
    struct MaterialAssignment
    {
        QString materialName;
        QString color; // "#rrggbb"
        std::optional<double> metalness;
        std::optional<double> roughness;
        friend bool operator==(const MaterialAssignment &, const MaterialAssignment &) = default;
    };

    // A colour variant (realistic finish) or clay colour; no assignments keeps the model's materials.
    struct Colorway
    {
        QString id;
        QString displayName;
        QString swatch; // "#rrggbb"
        QList<MaterialAssignment> assignments;
        friend bool operator==(const Colorway &, const Colorway &) = default;
    };

    struct Entry
    {
        QString id;
        QString displayName;
        QString symbolName;
        FrameDescriptor::Style style = FrameDescriptor::Style::flat;
        std::optional<QString> assetFilename; // device model file among the application's resources
        std::optional<Metrics> metrics;
        std::optional<double> screenAspect; // width / height of the device screen
        std::optional<double> screenHeight; // of the device screen, model units; centred on the model
        std::optional<CursorStyle> preferredCursorStyle;
        QList<QString> cameraHardwareMaterialNames;
        std::optional<HardwareCutout> cameraHardwareCutout;
        std::optional<QString> cameraHardwareLabel;
        QList<Colorway> colorways;
        QList<Colorway> clayColors;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // "flat", then "iphone-17-pro-max".
    static const QList<Entry> &entries();

    // The entry with this id, or nothing (no fallback).
    static std::optional<Entry> entry(const QString &id);
    static std::optional<Entry> entry(const std::optional<QString> &id);

    // The device entry whose screen aspect is nearest to `aspect` by |ln(aspect / screenAspect)|,
    // when that distance is at most `tolerance`; earlier entries win ties. Nothing for aspect <= 0.
    static std::optional<Entry> deviceEntry(double aspect, double tolerance);

    // A new descriptor for the entry: its style and id, the model's asset URL, a subtle shadow
    // for flat frames; nothing when no entry has the id.
    static std::optional<FrameDescriptor> descriptor(const QString &id);
};

} // namespace kinora
