/*
 * Finds where text fits beside a framed region and holds the fixed table of placement presets. A
 * panel preset shifts a full-size region half out of view, and freeBand() then reports the half
 * left open.
 */
#include "model/Framing.h"

namespace kinora {

// Measures the gap on each side of the region in view fractions. With regionX 0.5 and regionW 1,
// the left gap is 0.5 centred at u 0.25, and the right edge at 1.5 leaves none.
std::optional<FramingSpec::FreeBand> FramingSpec::freeBand() const
{
    // Gaps of a millionth or less count as none, so rounding in the region's edges yields no
    // sliver band.
    constexpr double low = 1e-6;
    constexpr double high = 0.999999;
    std::optional<FreeBand> best;
    const auto consider = [&best](FreeBand band) {
        if (!best || band.extent > best->extent)
            best = band;
    };
    if (regionX > low)
        consider({regionX, regionX * 0.5, 0.5, true});
    if (const double r = regionX + regionW; r < high)
        consider({1 - r, (r + 1) * 0.5, 0.5, true});
    if (regionY > low)
        consider({regionY, 0.5, regionY * 0.5, false});
    if (const double b = regionY + regionH; b < high)
        consider({1 - b, 0.5, (b + 1) * 0.5, false});
    return best;
}

namespace {

PlacementPreset makePreset(const char *id, const char *displayName, const char *symbolName, FramingSpec::Fit fit,
                           double regionX, double regionY, double coverage, double margin)
{
    // Anchors, tilt and presetID keep their defaults; the id is stored only in the
    // PlacementPreset.
    FramingSpec spec;
    spec.fit = fit;
    spec.regionX = regionX;
    spec.regionY = regionY;
    spec.regionW = 1;
    spec.regionH = 1;
    spec.coverage = coverage;
    spec.margin = margin;
    return PlacementPreset{QString::fromLatin1(id), QString::fromLatin1(displayName),
                           QString::fromLatin1(symbolName), spec};
}

} // namespace

const QList<PlacementPreset> &PlacementPreset::all()
{
    using Fit = FramingSpec::Fit;
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const QList<PlacementPreset> presets{
        makePreset("centered", "Centered", "rectangle", Fit::contain, 0, 0, 0.95, 0.05),
        makePreset("right-panel", "Text Left", "inset.filled.leftthird.rectangle", Fit::contain, 0.5, 0, 1, 0.05),
        makePreset("left-panel", "Text Right", "inset.filled.rightthird.rectangle", Fit::contain, -0.5, 0, 1, 0.05),
        makePreset("bottom-panel", "Text Top", "inset.filled.topthird.rectangle", Fit::contain, 0, 0.5, 1, 0.05),
        makePreset("top-panel", "Text Bottom", "inset.filled.bottomthird.rectangle", Fit::contain, 0, -0.5, 1, 0.05),
        makePreset("fill", "Overlay", "inset.filled.center.rectangle", Fit::cover, 0, 0, 1, 0),
    };
    return presets;
}

std::optional<PlacementPreset> PlacementPreset::preset(const QString &id)
{
    for (const PlacementPreset &item : all()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

std::optional<PlacementPreset> PlacementPreset::preset(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    return preset(*id);
}

} // namespace kinora
