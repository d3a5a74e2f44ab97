#pragma once

#include "model/JsonCoding.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

// The picture or video a media or logo element shows, and how the recorded cursor is drawn.
namespace kinora {

// How the cursor is drawn: the recorded images, or a round touch marker.
enum class CursorStyle { pointer, touch };

// Cursor drawing settings of a screen recording; "style" absent means pointer.
struct CursorSettings
{
    bool visible = true;
    double size = 1;      // scale relative to the recorded size
    double smoothing = 0; // 0 (none) to 1 (strongest)
    std::optional<CursorStyle> style;

    friend bool operator==(const CursorSettings &, const CursorSettings &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("visible", self.visible);
        io.required("size", self.size);
        io.required("smoothing", self.smoothing);
        io.optional("style", self.style);
    }
};

// How the page addresses a project asset file: this prefix, then the file name.
inline constexpr QLatin1StringView kAssetUrlPrefix{"plinkwave-asset://"};

// A still picture or an extracted video frame set. Only "type" is required in JSON.
struct ScreenContent
{
    enum class Kind { image, video };

    Kind type = Kind::image;
    std::optional<QString> src;       // "plinkwave-asset://<file>" of the picture or source video
    std::optional<QString> framesKey; // frame files "<framesKey>_000001.jpg", "<framesKey>_times.json"
    std::optional<qint64> frameCount;
    std::optional<double> extractFps;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> originalName;
    std::optional<double> extractLongEdge;
    std::optional<QString> cursorSrc; // "plinkwave-asset://<key>.cursor.json"
    std::optional<CursorSettings> cursor;

    friend bool operator==(const ScreenContent &, const ScreenContent &) = default;

    // frameCount / extractFps for a video with at least one frame and a positive rate; else absent.
    std::optional<double> videoDuration() const;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("type", self.type);
        io.optional("src", self.src);
        io.optional("framesKey", self.framesKey);
        io.optional("frameCount", self.frameCount);
        io.optional("extractFps", self.extractFps);
        io.optional("width", self.width);
        io.optional("height", self.height);
        io.optional("originalName", self.originalName);
        io.optional("extractLongEdge", self.extractLongEdge);
        io.optional("cursorSrc", self.cursorSrc);
        io.optional("cursor", self.cursor);
    }
};

} // namespace kinora

template <>
struct kinora::json::EnumRaw<kinora::CursorStyle>
{
    static constexpr std::array values{std::pair{CursorStyle::pointer, std::string_view("pointer")},
                                       std::pair{CursorStyle::touch, std::string_view("touch")}};
};

template <>
struct kinora::json::EnumRaw<kinora::ScreenContent::Kind>
{
    static constexpr std::array values{std::pair{ScreenContent::Kind::image, std::string_view("image")},
                                       std::pair{ScreenContent::Kind::video, std::string_view("video")}};
};
