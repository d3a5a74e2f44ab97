/*
 * Holds the fixed list of frames that media can be shown in and answers lookups by id or by screen
 * shape. The list is built once, on first use, and is not changed afterwards; the lookups hand out
 * copies of its entries. descriptor() turns an entry into the frame description that an element
 * carries, linked back to the catalogue by its id.
 */
#include "model/FrameCatalog.h"

#include "model/ScreenContent.h"

#include <cmath>
#include <numbers>

namespace kinora {

namespace {

using Assignment = FrameCatalog::MaterialAssignment;
using Colorway = FrameCatalog::Colorway;

// Metalness and roughness stay absent unless given, which keeps "not specified" distinct from an
// explicit 0.
Assignment paint(const char *material, const char *color, std::optional<double> metalness = std::nullopt,
                 std::optional<double> roughness = std::nullopt)
{
    return Assignment{QString::fromLatin1(material), QString::fromLatin1(color), metalness, roughness};
}

// Without assignments a colourway is just an id, a name and a swatch, as with "black" and the clay
// colours below.
Colorway colorway(const char *id, const char *name, const char *swatch, QList<Assignment> assignments = {})
{
    return Colorway{QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(swatch),
                    std::move(assignments)};
}

// The realistic colourways share one shape: the body, the frame band and the back glass.
Colorway metalColorway(const char *id, const char *name, const char *body, const char *band, const char *glass)
{
    // The body colour doubles as the swatch, so the two cannot drift apart. Metalness and
    // roughness are the same for each colourway made here; the glass gets a colour alone.
    return colorway(id, name, body,
                    {paint("17ProMax_color", body, 0.6, 0.45), paint("17ProMax_color2", band, 0.35, 0.55),
                     paint("17ProMax_2222", glass)});
}

QList<FrameCatalog::Entry> makeEntries()
{
    // The flat entry has no asset and no screen aspect, so deviceEntry() passes over it and
    // descriptor() sets no asset for it.
    FrameCatalog::Entry flat;
    flat.id = QStringLiteral("flat");
    flat.displayName = QStringLiteral("Flat rectangle");
    flat.symbolName = QStringLiteral("rectangle");
    flat.style = FrameDescriptor::Style::flat;

    FrameCatalog::Entry phone;
    phone.id = QStringLiteral("iphone-17-pro-max");
    phone.displayName = QStringLiteral("iPhone 17 Pro Max");
    phone.symbolName = QStringLiteral("iphone.gen3");
    phone.style = FrameDescriptor::Style::device;
    phone.assetFilename = QStringLiteral("iPhone17ProMax-optimized.glb");
    phone.metrics = FrameCatalog::Metrics{0.079115, 0.013487, 0.163081, std::numbers::pi / 2, 0, 0};
    phone.screenAspect = 1320.0 / 2868.0;
    phone.screenHeight = 0.155;
    phone.preferredCursorStyle = CursorStyle::touch;
    phone.cameraHardwareMaterialNames = {QStringLiteral("17ProMax_2112"), QStringLiteral("17ProMax_Lens2")};
    phone.cameraHardwareCutout =
        FrameCatalog::HardwareCutout{{QStringLiteral("17ProMax_Black2")}, -0.017, 0.017, -0.074, -0.0625, 0.005};
    phone.cameraHardwareLabel = QStringLiteral("Dynamic Island");
    // Silver is written out because its body paint carries no metalness or roughness, which
    // metalColorway() would add. It assigns the same three materials as the colourways made by
    // that helper.
    phone.colorways = {
        colorway("black", "Black", "#1c1c1e"),
        colorway("silver", "Silver", "#d8d9dd",
                 {paint("17ProMax_color", "#d8d9dd"), paint("17ProMax_color2", "#e8e9ec", 0.35, 0.55),
                  paint("17ProMax_2222", "#ffffff")}),
        metalColorway("natural", "Natural", "#b7aea4", "#c6beb2", "#d5ccc0"),
        metalColorway("desert", "Desert", "#bda684", "#cdb794", "#c9ad7d"),
        metalColorway("deep-blue", "Deep Blue", "#3e4a5e", "#46536a", "#4a5468"),
        metalColorway("copper", "Copper", "#b06a3f", "#c07a4a", "#b5713f"),
    };
    phone.clayColors = {
        colorway("white", "White", "#f2f2f4"),        colorway("light-gray", "Light Gray", "#c9c9ce"),
        colorway("graphite", "Graphite", "#4a4a50"),  colorway("sky", "Sky", "#a8c3e8"),
        colorway("blush", "Blush", "#eec0cd"),        colorway("mint", "Mint", "#b8dcc4"),
    };
    return {flat, phone};
}

} // namespace

const QList<FrameCatalog::Entry> &FrameCatalog::entries()
{
    static const QList<Entry> list = makeEntries(); // thread-safe one-time initialisation
    return list;
}

std::optional<FrameCatalog::Entry> FrameCatalog::entry(const QString &id)
{
    for (const Entry &item : entries()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

std::optional<FrameCatalog::Entry> FrameCatalog::entry(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    return entry(*id);
}

// Finds the device whose screen shape is nearest to `aspect`, provided it lies within `tolerance`.
// The tolerance is a difference of natural logarithms, not of aspects.
std::optional<FrameCatalog::Entry> FrameCatalog::deviceEntry(double aspect, double tolerance)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values; the logarithm below needs a positive ratio.
    if (!(aspect > 0))
        return std::nullopt;
    // Points into the static list, so it remains valid after the loop.
    const Entry *best = nullptr;
    double bestDistance = 0;
    for (const Entry &item : entries()) {
        if (item.style != FrameDescriptor::Style::device || !item.screenAspect || !(*item.screenAspect > 0))
            continue;
        // The logarithm treats too wide and too narrow alike: double and half the aspect are both
        // about 0.69 away. For the phone's 1320 / 2868, about 0.460, an aspect of 0.5 is about
        // 0.083 away, so it matches at a tolerance of 0.1 but not at 0.05.
        const double distance = std::abs(std::log(aspect / *item.screenAspect));
        if (!(distance <= tolerance))
            continue;
        // The strict comparison lets the earlier entry win a tie, which makes list order part of
        // the result.
        if (!best || distance < bestDistance) {
            best = &item;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<FrameDescriptor> FrameCatalog::descriptor(const QString &id)
{
    const std::optional<Entry> found = entry(id);
    if (!found)
        return std::nullopt;
    FrameDescriptor descriptor;
    descriptor.style = found->style;
    descriptor.catalogID = found->id;
    if (found->assetFilename)
        descriptor.asset = QString(kAssetUrlPrefix) + *found->assetFilename;
    // Just the flat style gets a shadow preset here; a device descriptor keeps the default of
    // FrameDescriptor.
    if (found->style == FrameDescriptor::Style::flat)
        descriptor.shadow = FrameDescriptor::ShadowPreset::subtle;
    return descriptor;
}

} // namespace kinora
