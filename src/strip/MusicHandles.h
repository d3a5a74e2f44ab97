#pragma once

#include "model/MusicTrack.h"
#include "platform/ui/Haptics.h"

#include <optional>

// The music clip's two drag handles: the tail sets how long the music plays, the head where
// in the song it starts while the point where it stops stays put. Each pointer position gives
// a value to preview; the release commits the last one previewed. Entering a snap plays one
// haptic cue.
namespace kinora::strip {

// What a handle's value snapped to.
enum class MusicSnap {
    song,    // the end of the song
    project, // the end of the project
    start,   // the start of the song
};

// The live value of a handle drag: where in the song the music starts and how long it plays.
struct MusicResizePreview
{
    double sourceStart = 0;
    double duration = 0;
    std::optional<MusicSnap> snap;

    friend bool operator==(const MusicResizePreview &, const MusicResizePreview &) = default;
};

// What a handle drag knows of the lane when it starts: the committed track (not the live
// adjustment), the lane's width, which spans the whole project, and the project's length.
struct MusicHandleContext
{
    MusicTrack track;
    double laneWidth = 0;
    double totalDuration = 0;

    // The project length the handles work with: the music edits keep the played stretch at
    // least this long, so a shorter project counts as this long here too.
    static constexpr double shortestProject = 0.25;
    double projectLength() const;
};

// The tail handle. `laneX` is the pointer's x in the lane (0 at the project's start).
class MusicTailDrag
{
public:
    MusicTailDrag(MusicHandleContext context, ui::HapticPerformer &haptics) : m_context(std::move(context)), m_cue(haptics) {}

    // The duration to preview, with the committed start; none on a lane 2 px wide or less.
    std::optional<MusicResizePreview> move(double laneX);
    // The duration to commit; none when nothing was previewed.
    std::optional<double> finish();

private:
    MusicHandleContext m_context;
    ui::SnapCue m_cue;
    std::optional<double> m_lastPreview;
};

// The head handle. `dx` is the horizontal distance dragged since the press.
class MusicHeadDrag
{
public:
    MusicHeadDrag(MusicHandleContext context, ui::HapticPerformer &haptics) : m_context(std::move(context)), m_cue(haptics) {}

    // The start and the duration up to the fixed end point; none on a lane 2 px wide or less.
    std::optional<MusicResizePreview> move(double dx);
    // The source start to commit; none when nothing was previewed.
    std::optional<double> finish();

private:
    MusicHandleContext m_context;
    ui::SnapCue m_cue;
    std::optional<double> m_lastPreview;
};

} // namespace kinora::strip
