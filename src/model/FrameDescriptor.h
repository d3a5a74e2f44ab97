#pragma once

#include "model/JsonCoding.h"

#include <QString>

#include <optional>

// How one media element is framed: flat rectangle or device model, shadow, finish, colour.
namespace kinora {

struct FrameDescriptor
{
    enum class Style { flat, device };
    enum class ShadowPreset { subtle, intense };
    enum class Finish { realistic, clay };

    Style style = Style::flat;
    std::optional<QString> catalogID;
    std::optional<QString> asset; // "plinkwave-asset://<model file>"
    std::optional<ShadowPreset> shadow;     // absent: no shadow
    std::optional<bool> showsCameraHardware; // absent or false: hidden
    std::optional<Finish> finish;           // absent: realistic
    std::optional<QString> colorwayID;
    std::optional<double> cornerRadius; // fraction of the frame's size; absent means 0

    friend bool operator==(const FrameDescriptor &, const FrameDescriptor &) = default;

    // "shadow" reads leniently ("intense" and "darkCentered" are intense, any other string
    // subtle), as does "finish" ("clay" or realistic); "style" must be "flat" or "device".
    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("style", self.style);
        io.optional("catalogID", self.catalogID);
        io.optional("asset", self.asset);
        io.optional("shadow", self.shadow);
        io.optional("showsCameraHardware", self.showsCameraHardware);
        io.optional("finish", self.finish);
        io.optional("colorwayID", self.colorwayID);
        io.optional("cornerRadius", self.cornerRadius);
    }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::FrameDescriptor::Style>
{
    static constexpr std::array values{std::pair{FrameDescriptor::Style::flat, std::string_view("flat")},
                                       std::pair{FrameDescriptor::Style::device, std::string_view("device")}};
};

template <>
struct kinora::json::EnumRaw<kinora::FrameDescriptor::ShadowPreset>
{
    static constexpr std::array values{
        std::pair{FrameDescriptor::ShadowPreset::subtle, std::string_view("subtle")},
        std::pair{FrameDescriptor::ShadowPreset::intense, std::string_view("intense")}};
    static FrameDescriptor::ShadowPreset lenient(QStringView raw)
    {
        return raw == u"intense" || raw == u"darkCentered" ? FrameDescriptor::ShadowPreset::intense
                                                           : FrameDescriptor::ShadowPreset::subtle;
    }
};

template <>
struct kinora::json::EnumRaw<kinora::FrameDescriptor::Finish>
{
    static constexpr std::array values{
        std::pair{FrameDescriptor::Finish::realistic, std::string_view("realistic")},
        std::pair{FrameDescriptor::Finish::clay, std::string_view("clay")}};
    static FrameDescriptor::Finish lenient(QStringView raw)
    {
        return raw == u"clay" ? FrameDescriptor::Finish::clay : FrameDescriptor::Finish::realistic;
    }
};
