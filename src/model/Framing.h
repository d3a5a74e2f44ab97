#pragma once

#include "model/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>

// Where a media element sits in its scene: its framing request (FramingSpec), the solved state and
// the fixed placement presets. u runs 0 (left) to 1 (right), v 0 (top) to 1 (bottom).
namespace kinora {

struct FramingSpec
{
    enum class Fit { contain, cover };

    // A band of the view beside the region where text can go.
    struct FreeBand
    {
        double extent = 0; // width of a side band, height of a top or bottom band
        double centerU = 0;
        double centerV = 0;
        bool isSide = false;

        friend bool operator==(const FreeBand &, const FreeBand &) = default;
    };

    Fit fit = Fit::contain;
    double regionX = 0;
    double regionY = 0;
    double regionW = 1;
    double regionH = 1;
    double coverage = 0.85; // share of the region the media fills
    double anchorU = 0.5;
    double anchorV = 0.5;
    double margin = 0.05; // inset on every side, as a fraction of the view's height
    double tiltY = 0;
    std::optional<QString> presetID;

    friend bool operator==(const FramingSpec &, const FramingSpec &) = default;

    // The largest free band left, right, above or below the region (earlier wins on ties), or
    // nothing when the region leaves no room.
    std::optional<FreeBand> freeBand() const;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("fit", self.fit);
        io.required("regionX", self.regionX);
        io.required("regionY", self.regionY);
        io.required("regionW", self.regionW);
        io.required("regionH", self.regionH);
        io.required("coverage", self.coverage);
        io.required("anchorU", self.anchorU);
        io.required("anchorV", self.anchorV);
        io.required("margin", self.margin);
        io.required("tiltY", self.tiltY);
        io.optional("presetID", self.presetID);
    }
};

// The solved framing of one media element.
struct FramingState
{
    std::optional<double> planeHeight;  // scene units; the page uses 0.25 when absent
    std::optional<double> wrapperScale; // device group scale; the page uses 1 when absent
    double solvedAspect = 0;            // output aspect (width / height) the framing was solved for
    std::optional<FramingSpec> spec;

    friend bool operator==(const FramingState &, const FramingState &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.optional("planeHeight", self.planeHeight);
        io.optional("wrapperScale", self.wrapperScale);
        io.required("solvedAspect", self.solvedAspect);
        io.optional("spec", self.spec);
    }
};

// A named, ready-made FramingSpec of the layout presets.
struct PlacementPreset
{
    QString id;
    QString displayName;
    QString symbolName;
    FramingSpec spec;

    friend bool operator==(const PlacementPreset &, const PlacementPreset &) = default;

    // The six presets: "centered", "right-panel", "left-panel", "bottom-panel", "top-panel", "fill".
    static const QList<PlacementPreset> &all();

    // The preset with exactly this id (case matters), or nothing.
    static std::optional<PlacementPreset> preset(const QString &id);
    static std::optional<PlacementPreset> preset(const std::optional<QString> &id);
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::FramingSpec::Fit>
{
    static constexpr std::array values{std::pair{FramingSpec::Fit::contain, std::string_view("contain")},
                                       std::pair{FramingSpec::Fit::cover, std::string_view("cover")}};
};
