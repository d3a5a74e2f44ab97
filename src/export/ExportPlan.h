#pragma once

// What one video export is fixed to when it starts: the writer format, the files, the sizes
// and the frame counts. Pure; the export run follows it.

#include "export/ExportFailure.h"
#include "export/ExportPreset.h"
#include "media/VideoFormat.h"
#include "platform/Result.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace kinora::exporting {

// Rows of zero bytes between the colour frame and its alpha matte in the web set's video.
inline constexpr int kStackGap = 8;

struct ExportRequest
{
    // A movie file, or for the web preset the folder that receives the set.
    QString destination;
    ExportPreset preset = ExportPreset::proRes4444;
    // Scene backgrounds left out; honoured where the movie keeps alpha (keepsTransparency).
    bool transparent = false;
};

// The project as the export reads it when it starts.
struct ExportSource
{
    int width = 0;
    int height = 0;
    int fps = 0;
    QList<double> sceneDurations;
    double playhead = 0;
    bool hasMusic = false; // the project has music an export can carry
};

struct ExportPlan
{
    ExportPreset preset = ExportPreset::proRes4444;
    media::VideoFormat format = media::VideoFormat::proRes4444;
    bool transparent = false;
    QString destination;
    // The folder the files go to (the destination itself for the web set).
    QString folder;
    // The destination's name: the folder's name for the web set, else the file's without
    // its extension.
    QString baseName;
    QString videoPath;
    QString posterPath; // web set only
    QString embedPath;  // web set only
    PixelSize output;
    PixelSize writerSize; // the stacked frame's size for the web set
    int fps = 0;
    bool includesAudio = false;
    std::int64_t frameBudget = 1;
    std::int64_t posterIndex = 0;

    bool isWeb() const { return preset == ExportPreset::web; }
};

// Whether the preset's movie can carry a transparent background: ProRes 4444 and HEVC with
// alpha keep an alpha channel, the web set its matte.
bool keepsTransparency(ExportPreset preset);

// A scene's frames: duration x fps, truncated toward zero (0 for a duration that is not a
// positive finite number).
std::int64_t sceneFrameCount(double duration, int fps);
// All scenes' frames, at least 1.
std::int64_t frameBudget(const QList<double> &durations, int fps);

// A web set's folder with a movie, image or page extension typed onto its name taken off
// ("web.mp4" names the folder "web"); other names as they are.
QString withoutMovieExtension(const QString &folder);

// Why an export cannot be planned: no usable destination name (destinationUnusable), a frame
// rate or size that is not positive (projectUnexportable), and the detail.
struct PlanRefusal
{
    ExportFailureKind kind = ExportFailureKind::projectUnexportable;
    QString detail;
};

// The plan of an export, or why it cannot be made.
Result<ExportPlan, PlanRefusal> planExport(const ExportRequest &request, const ExportSource &source);

// "3.0", "4.5", "12.25": the shortest text that reads back as the same seconds, with ".0"
// for whole numbers.
QString durationText(double seconds);

} // namespace kinora::exporting
