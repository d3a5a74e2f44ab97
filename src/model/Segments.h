#pragma once

#include "model/JsonCoding.h"

#include <QUuid>

#include <optional>

// Spans of a scene's timeline: zooms that move the camera in, callouts that lift a region out.
namespace kinora {

// A zoom span. autoTarget absent or true follows the recorded cursor; false aims at the fixed
// point (targetU, targetV), which exists only when both are present.
struct ZoomSegment
{
    QUuid id;
    double start = 0; // seconds from the start of the scene
    double end = 0;
    double level = 0;
    std::optional<bool> autoTarget;
    std::optional<double> targetU; // fraction of the media's width
    std::optional<double> targetV; // fraction of the media's height

    friend bool operator==(const ZoomSegment &, const ZoomSegment &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("start", self.start);
        io.required("end", self.end);
        io.required("level", self.level);
        io.optional("autoTarget", self.autoTarget);
        io.optional("targetU", self.targetU);
        io.optional("targetV", self.targetV);
    }
};

// How a callout region is drawn. Any string reads as `trace`; only "trace" is its raw value.
enum class CalloutStyle { trace };

// A callout span; all twelve keys are required in JSON.
struct CalloutSegment
{
    QUuid id;
    double start = 0;
    double end = 0;
    double u0 = 0, v0 = 0; // one corner on the media, fractions of its width and height
    double u1 = 0, v1 = 0; // the opposite corner
    CalloutStyle style = CalloutStyle::trace;
    double zoom = 0;
    double dim = 0;  // 0...1
    double glow = 0; // 0...1
    double cornerRadius = 0;

    friend bool operator==(const CalloutSegment &, const CalloutSegment &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("start", self.start);
        io.required("end", self.end);
        io.required("u0", self.u0);
        io.required("v0", self.v0);
        io.required("u1", self.u1);
        io.required("v1", self.v1);
        io.required("style", self.style);
        io.required("zoom", self.zoom);
        io.required("dim", self.dim);
        io.required("glow", self.glow);
        io.required("cornerRadius", self.cornerRadius);
    }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::CalloutStyle>
{
    static constexpr std::array values{std::pair{CalloutStyle::trace, std::string_view("trace")}};
    static CalloutStyle lenient(QStringView) { return CalloutStyle::trace; }
};
