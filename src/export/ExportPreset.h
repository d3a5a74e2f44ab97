#pragma once

#include "media/VideoFormat.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The user's choice of what a video export produces.
namespace kinora::exporting {

enum class ExportPreset { proRes4444, h264, hevcAlpha, web, h264Social };

inline constexpr ExportPreset kAllExportPresets[] = {ExportPreset::proRes4444, ExportPreset::h264,
                                                     ExportPreset::hevcAlpha, ExportPreset::web,
                                                     ExportPreset::h264Social};

// The stored name, equal to the case name; "exportVideoFormat" holds it.
QString rawValue(ExportPreset preset);
// Exactly one of the five names, case-sensitive; anything else gives nothing.
std::optional<ExportPreset> exportPresetFromRaw(QStringView raw);

// The writer format the preset exports with.
media::VideoFormat videoFormat(ExportPreset preset);
// Whether the preset honours the "Transparent background" choice (the others are opaque).
bool takesTransparentChoice(ExportPreset preset);
// Whether the export carries the project's music (the web set never does).
bool carriesMusic(ExportPreset preset);

struct PixelSize
{
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize &, const PixelSize &) = default;
};

// The output size for a project of width x height: the project size, or for the web and
// social presets the size whose short side is capped at 1080 or 720 (the long side
// rounded to an even number, never below 2). A size with a side that is not positive is
// returned as it is (the writer refuses it) instead of dividing by zero.
PixelSize outputSize(ExportPreset preset, std::int64_t width, std::int64_t height);

// The HTML that plays a web export's double-height video (colour above, alpha matte below a
// guard strip of `gap` rows) as a transparent canvas. `baseName` names the files
// "<baseName>.mp4" and "<baseName>-poster.png" beside the page.
QString embedSnippet(const QString &baseName, std::int64_t width, std::int64_t height, std::int64_t gap);

// The escapes the snippet uses, exposed for the page that shows it.
// Text and attribute values: & < > " ' as character references.
QString escapeHtml(const QString &text);
// A relative URL path segment: everything but unreserved ASCII percent-encoded as UTF-8,
// so "#", "?", "%", "/" and ":" keep their meaning as parts of the file name.
QString escapeUrlSegment(const QString &text);

} // namespace kinora::exporting
