/*
 * Turns an export request and the project's state into fixed paths, sizes and frame counts.
 * planExport() rejects a bad frame rate or size first, then derives destination, folder and base
 * name, and can only then tell whether the name is usable; the rest of the plan follows from
 * these. sceneFrameCount() serves both the budget here and the scene loop in ExportRun, so
 * progress is measured in the frames that are written.
 */
#include "export/ExportPlan.h"

#include "export/FrameComposition.h"
#include "model/TextForms.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace kinora::exporting {

bool keepsTransparency(ExportPreset preset)
{
    return preset == ExportPreset::proRes4444 || preset == ExportPreset::hevcAlpha || preset == ExportPreset::web;
}

std::int64_t sceneFrameCount(double duration, int fps)
{
    if (fps <= 0 || !std::isfinite(duration) || !(duration > 0))
        return 0;
    // A huge finite duration can overflow to infinity here. The negated comparison below turns
    // that into 0 before the cast, which would be undefined.
    const double frames = duration * double(fps);
    // A duration of some hours at most; anything beyond what a count can hold is no project.
    if (!(frames < 9.0e15))
        return 0;
    // 1.99 s at 30 fps is 59.7, so 59 frames.
    return std::int64_t(frames);
}

std::int64_t frameBudget(const QList<double> &durations, int fps)
{
    // Each scene is truncated by itself: two scenes of 1.99 s at 30 fps give 118 frames, not the
    // 119 of their sum.
    std::int64_t total = 0;
    for (double duration : durations)
        total += sceneFrameCount(duration, fps);
    // ExportRun divides its progress by this, so it must not be 0.
    return std::max<std::int64_t>(total, 1);
}

QString withoutMovieExtension(const QString &folder)
{
    // The extensions of what an export writes: typed onto a folder's name they would end up
    // inside the file names too ("web.mp4/web.mp4.mp4").
    static const QStringList known{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("png"),
                                   QStringLiteral("html")};
    const QFileInfo info(folder);
    const QString suffix = info.suffix();
    // A name that is nothing but an extension, such as ".mp4", is kept, since cutting it would
    // leave no name.
    if (!known.contains(suffix, Qt::CaseInsensitive) || info.completeBaseName().isEmpty())
        return folder;
    return folder.left(folder.size() - suffix.size() - 1);
}

Result<ExportPlan, PlanRefusal> planExport(const ExportRequest &request, const ExportSource &source)
{
    if (source.fps <= 0)
        return Err(PlanRefusal{ExportFailureKind::projectUnexportable,
                               QStringLiteral("the frame rate %1 is not positive").arg(source.fps)});
    if (source.width <= 0 || source.height <= 0)
        return Err(PlanRefusal{ExportFailureKind::projectUnexportable,
                               QStringLiteral("the size %1 x %2 is not positive").arg(source.width).arg(source.height)});

    ExportPlan plan;
    plan.preset = request.preset;
    plan.format = videoFormat(request.preset);
    // H.264 movies have no alpha to keep: leaving the backgrounds out would only blacken them.
    plan.transparent = request.transparent && keepsTransparency(request.preset);
    // Cleaning drops a trailing slash, without which "out/web/" would give an empty file name
    // below.
    plan.destination = QDir::cleanPath(request.destination);
    if (plan.isWeb())
        plan.destination = withoutMovieExtension(plan.destination);
    const QFileInfo chosen(plan.destination);
    if (plan.isWeb()) {
        plan.folder = plan.destination;
        plan.baseName = chosen.fileName();
    } else {
        plan.folder = chosen.path();
        plan.baseName = chosen.completeBaseName();
    }
    // A movie named just ".mov" has an empty base name and is refused; ".." arrives here as "."
    // for a movie and unchanged for the web set.
    if (request.destination.isEmpty() || plan.baseName.isEmpty() || plan.baseName == QLatin1String(".")
        || plan.baseName == QLatin1String(".."))
        return Err(PlanRefusal{ExportFailureKind::destinationUnusable,
                               QStringLiteral("\"%1\" names no file to export to").arg(request.destination)});
    const QDir folder(plan.folder);
    if (plan.isWeb()) {
        plan.videoPath = folder.filePath(plan.baseName + QStringLiteral(".mp4"));
        plan.posterPath = folder.filePath(plan.baseName + QStringLiteral("-poster.png"));
        plan.embedPath = folder.filePath(plan.baseName + QStringLiteral("-embed.html"));
    } else {
        plan.videoPath = plan.destination;
    }

    plan.output = outputSize(request.preset, source.width, source.height);
    plan.writerSize = plan.output;
    // Colour, gap and matte are stacked: 1920 x 1080 is written as 1920 x 2168 (2 x 1080 + 8).
    if (plan.isWeb())
        plan.writerSize.height = 2 * plan.output.height + kStackGap;
    plan.fps = source.fps;
    plan.includesAudio = carriesMusic(request.preset) && source.hasMusic;
    plan.frameBudget = frameBudget(source.sceneDurations, source.fps);
    plan.posterIndex = posterFrameIndex(source.playhead, source.fps, plan.frameBudget);
    return plan;
}

QString durationText(double seconds)
{
    QString text = text::doubleText(seconds);
    // The 'n' catches inf and nan, the 'e' an exponent; ".0" after either would no longer read as
    // a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace kinora::exporting
