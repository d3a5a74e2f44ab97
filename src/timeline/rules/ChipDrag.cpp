/*
 * Works out how a clip chip is drawn, dragged and renamed, without touching the model. A caller
 * fills ChipInputs from the element and its neighbours, then feeds an engine the pointer's
 * translation. Each update applies the gesture to the window held at the start of the drag, limits
 * and snaps it, and returns a preview that chipGeometry can draw. finish() turns the last preview
 * into a move, a trim or a wall resize and clears the drag state. All times are in seconds; pixels
 * are converted through the track mapping.
 */
#include "timeline/rules/ChipDrag.h"

#include "timeline/rules/TimelineMapping.h"

#include <cmath>
#include <limits>

namespace kinora::timeline {

namespace {
// Pixels, converted to seconds in update(), so snapping feels the same on screen whatever the
// scene's length.
constexpr double kChipSnapPoints = 6;
constexpr double kChipTimeSlack = 0.001;
constexpr double kChipWallSlack = 0.0005;
constexpr double kChipLongestWall = 600;
constexpr double kChipShortestUntimedMedia = 0.25;

// The first time within the threshold of `value` and inside [lo, hi]; a later one replaces it
// only when strictly closer.
std::optional<double> nearestChipSnap(const QList<double> &times, double value, double threshold, double lo,
                                      double hi)
{
    std::optional<double> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (double t : times) {
        const double distance = std::abs(t - value);
        // The threshold itself is excluded while both bounds are included, so a time lying exactly
        // on a limit can be snapped to.
        if (distance < threshold && t >= lo && t <= hi && distance < bestDistance) {
            best = t;
            bestDistance = distance;
        }
    }
    return best;
}

double earliestKeyframeOf(const SceneElement &element)
{
    // Stays infinite without any keyframes; the caller tests for that and leaves the input unset.
    double earliest = std::numeric_limits<double>::infinity();
    if (element.animation) {
        for (const AnimatedProperty &property : element.animation->properties) {
            for (const Keyframe &keyframe : property.keyframes)
                earliest = std::min(earliest, keyframe.time);
        }
    }
    return earliest;
}

} // namespace

ChipPolicy ChipPolicy::forElement(SceneElement::Kind kind)
{
    ChipPolicy policy;
    policy.wallRule = kind == SceneElement::Kind::media;
    return policy;
}

std::optional<double> naturalEnd(const SceneElement &element, bool hasRightNeighbor)
{
    // Only video has a natural end, and only as the last clip in its row: a right neighbour limits
    // the trim before the footage would.
    if (element.kind != SceneElement::Kind::media || hasRightNeighbor || !element.content
        || element.content->type != ScreenContent::Kind::video)
        return std::nullopt;
    const std::optional<double> length = element.content->videoDuration();
    if (!length)
        return std::nullopt;
    // Turns away zero, negative and NaN speeds before the division below. A missing speed passes
    // and counts as 1.
    if (element.playbackSpeed && !(*element.playbackSpeed > 0))
        return std::nullopt;
    // The time the remaining footage takes to play: 12 s of video with an offset of 2 at double
    // speed gives (12 - 2) / 2 = 5. An offset beyond the end gives 0.
    return std::max((*length - element.sourceOffset.value_or(0)) / element.playbackSpeed.value_or(1), 0.0);
}

ChipInputs ChipInputs::ofElement(const SceneElement &element, double sceneDuration, double trackWidth,
                                 std::optional<double> leftNeighborEnd, std::optional<double> rightNeighborStart,
                                 QList<double> snapTimes)
{
    ChipInputs in;
    in.startTime = element.startTime;
    in.endTime = element.endTime;
    in.sceneDuration = sceneDuration;
    in.trackWidth = trackWidth;
    in.leftNeighborEnd = leftNeighborEnd;
    in.rightNeighborStart = rightNeighborStart;
    in.snapTimes = std::move(snapTimes);
    const double earliest = earliestKeyframeOf(element);
    if (std::isfinite(earliest))
        in.earliestKeyframe = earliest;
    in.naturalEnd = timeline::naturalEnd(element, rightNeighborStart.has_value());
    in.policy = ChipPolicy::forElement(element.kind);
    return in;
}

ChipGeometry chipGeometry(const ChipInputs &in, const std::optional<ChipWindow> &preview)
{
    // The floor keeps the divisions below finite for an empty scene.
    const double d = std::max(in.sceneDuration, 0.01);
    const double start = preview ? preview->start : in.startTime.value_or(0);
    const double end = preview ? preview->end : in.endTime.value_or(in.sceneDuration);
    const double s = std::min(start, d);
    const double x = in.trackWidth * s / d;
    // A stored end is cut at the scene's end, but a preview is not, so a wall drag can show the
    // chip growing past the track. In a 10 s scene on a 500 px track, a preview from 0 to 12 is
    // 600 px wide; the same stored window is 500.
    const double e = !preview && end > d ? d : end;
    const double trueWidth = in.trackWidth * (e - s) / d;
    // Short clips are widened to stay visible, but not over the next chip: a 2 px clip with 5 px
    // before its neighbour gets at most 5. The true width stays the lower bound even when the
    // clips overlap.
    double width = std::max(trueWidth, kChipMinimumDrawnWidth);
    if (in.rightNeighborStart)
        width = std::max(trueWidth, std::min(width, in.trackWidth * std::min(*in.rightNeighborStart, d) / d - x));
    return {x, width};
}

bool chipCanMove(const ChipInputs &in)
{
    const double start = in.startTime.value_or(0);
    // Room on the left is measured from the neighbour's end, or from 0 without one. A gap of up to
    // a millisecond counts as none, so rounding does not make a packed chip look movable.
    if (in.leftNeighborEnd ? start > *in.leftNeighborEnd + kChipTimeSlack : start > kChipTimeSlack)
        return true;
    return in.endTime.value_or(in.sceneDuration) < in.rightNeighborStart.value_or(in.sceneDuration) - kChipTimeSlack;
}

bool chipDragStarts(ChipGesture gesture, double distance)
{
    // A move needs more travel than a trim, so that a slightly unsteady click on the chip still
    // counts as a click.
    return distance >= (gesture == ChipGesture::move ? 3.0 : 1.0);
}

ChipDragEngine::ChipDragEngine(ChipInputs inputs, ChipGesture gesture) : m_in(std::move(inputs)), m_gesture(gesture)
{
}

ChipDragStep ChipDragEngine::update(double translation, bool alternate)
{
    const TrackMapping mapping{m_in.sceneDuration, m_in.trackWidth};
    // The window is fixed on the first update and kept until finish(). The translation must
    // therefore be the total since the press, not the step since the last update, or the chip
    // would lag behind the pointer.
    if (!m_base)
        m_base = ChipWindow{m_in.startTime.value_or(0), m_in.endTime.value_or(m_in.sceneDuration)};
    const double delta = mapping.seconds(translation);
    const double threshold = mapping.seconds(kChipSnapPoints);
    switch (m_gesture) {
    case ChipGesture::move: return move(delta, threshold);
    case ChipGesture::leadingTrim: return trimLeading(delta, threshold);
    case ChipGesture::trailingTrim: return trimTrailing(delta, threshold, alternate);
    }
    return {};
}

ChipDragStep ChipDragEngine::landed(ChipWindow preview, bool onTarget)
{
    ChipDragStep step;
    step.preview = preview;
    step.onTarget = onTarget;
    // The cue is due only on the step from off target to on target. Staying on a target, or
    // passing straight from one to another, gives no second cue.
    step.cueDue = onTarget && !m_onTarget;
    step.wallMode = m_wallMode;
    m_onTarget = onTarget;
    m_preview = preview;
    return step;
}

ChipDragStep ChipDragEngine::move(double delta, double threshold)
{
    const double d = std::max(m_in.sceneDuration, 0.01);
    const double s0 = m_base->start;
    const double e0 = m_base->end;
    const double k = m_in.policy.keyframeFloor ? m_in.earliestKeyframe.value_or(s0) : s0;
    // The allowed shift. For a clip from 2 to 5 in a 10 s scene, with neighbours ending at 1 and
    // starting at 8, lo is -1 and hi is 3. If the keyframe floor applies and the first keyframe is
    // at 0.5, lo rises to -0.5, so no keyframe is moved before 0.
    const double lo = std::max(m_in.leftNeighborEnd.value_or(0) - s0, -std::min(s0, k));
    const double hi = std::min(m_in.rightNeighborStart.value_or(d) - e0, d - e0);
    const double c = std::min(std::max(delta, lo), hi);

    std::optional<double> target;
    // Neighbours go before the other snap times, even when one of those is closer, and the left
    // neighbour goes before the right.
    if (m_in.leftNeighborEnd && std::abs(s0 + c - *m_in.leftNeighborEnd) < threshold) {
        target = *m_in.leftNeighborEnd - s0;
    } else if (m_in.rightNeighborStart && std::abs(e0 + c - *m_in.rightNeighborStart) < threshold) {
        target = *m_in.rightNeighborStart - e0;
    } else {
        double bestDistance = std::numeric_limits<double>::infinity();
        for (double t : m_in.snapTimes) {
            // Either edge may meet the time: for a clip from 2 to 5, a time of 6 offers a shift of
            // 4 for the start and 1 for the end.
            for (double shift : {t - s0, t - e0}) {
                const double distance = std::abs(shift - c);
                if (shift >= lo && shift <= hi && distance < threshold && distance < bestDistance) {
                    target = shift;
                    bestDistance = distance;
                }
            }
        }
    }
    // Neighbour targets were not checked against the range above, so they are limited here; the
    // keyframe floor, for one, can stop the clip short of its left neighbour.
    const double shift = target ? std::min(std::max(*target, lo), hi) : c;
    m_moveDelta = shift;
    return landed({s0 + shift, e0 + shift}, target.has_value());
}

ChipDragStep ChipDragEngine::trimLeading(double delta, double threshold)
{
    const double s0 = m_base->start;
    const double e0 = m_base->end;
    const double lo = m_in.leftNeighborEnd.value_or(0);
    const double maxStart = e0 - m_in.policy.minWindow;
    // The left limit is applied last and wins if it conflicts with the shortest window.
    double start = std::max(std::min(s0 + delta, maxStart), lo);
    std::optional<double> target;
    if (m_in.policy.neighbourSnapOnResize && m_in.leftNeighborEnd && std::abs(start - *m_in.leftNeighborEnd) < threshold)
        target = *m_in.leftNeighborEnd;
    else
        target = nearestChipSnap(m_in.snapTimes, start, threshold, lo, maxStart);
    if (target)
        start = *target;
    return landed({start, e0}, target.has_value());
}

ChipDragStep ChipDragEngine::trimTrailing(double delta, double threshold, bool alternate)
{
    const double d = std::max(m_in.sceneDuration, 0.01);
    const double s0 = m_base->start;
    const double e0 = m_base->end;
    // The wall rule concerns media with nothing to its right: dragging its end can resize the
    // scene. Holding the alternate key suspends that for as long as it is held and makes the drag
    // a plain trim within the scene.
    const bool wallChip = m_in.policy.wallRule && !m_in.rightNeighborStart;
    const bool wallCapable = wallChip && !alternate;
    double limit = m_in.rightNeighborStart.value_or(d);
    // The end may run past the scene, up to the footage's end or 600 s. In a 10 s scene, a natural
    // end of 15 gives a limit of 15, one of 7 gives 10, and none at all gives 600.
    if (wallCapable)
        limit = std::min(std::max(m_in.naturalEnd.value_or(kChipLongestWall), d), kChipLongestWall);
    const double minEnd = s0 + m_in.policy.minWindow;
    double end = std::min(std::max(e0 + delta, minEnd), limit);
    std::optional<double> target;
    if (wallCapable) {
        // The scene's end is tried before the footage's end, and the general snap times are not
        // used in this mode.
        if (std::abs(end - d) < threshold)
            target = d;
        else if (m_in.naturalEnd && *m_in.naturalEnd > d && std::abs(end - *m_in.naturalEnd) < threshold)
            target = *m_in.naturalEnd;
        if (target)
            end = *target;
        // Applied after snapping, so that the scene cannot shrink below a quarter second along
        // with media that has no end of its own.
        if (!m_in.endTime)
            end = std::max(end, kChipShortestUntimedMedia);
    } else {
        if (m_in.policy.neighbourSnapOnResize && m_in.rightNeighborStart
            && std::abs(end - *m_in.rightNeighborStart) < threshold)
            target = *m_in.rightNeighborStart;
        else
            target = nearestChipSnap(m_in.snapTimes, end, threshold, minEnd, limit);
        if (target)
            end = *target;
    }
    // Decides what the release will do; it must be set before landed(), which copies it into the
    // step. In a 10 s scene, an end at 12 resizes the scene. An end at 8 does so only for media
    // without an end time, and trims media that has one.
    if (wallChip) {
        if (alternate)
            m_wallMode = false;
        else if (end > d + kChipWallSlack)
            m_wallMode = true;
        else
            m_wallMode = !m_in.endTime && end < d - kChipWallSlack;
    } else {
        m_wallMode.reset();
    }
    return landed({s0, end}, target.has_value());
}

ChipDragResult ChipDragEngine::finish()
{
    ChipDragResult result;
    if (m_gesture == ChipGesture::move) {
        // Without an update there is no shift, and the result stays in its default state.
        if (m_moveDelta)
            result = ChipMove{*m_moveDelta};
    } else if (m_preview) {
        if (m_wallMode.value_or(false)) {
            result = ChipWallResize{m_preview->end};
        } else {
            // An edge at or close to the scene's boundary is left unset instead of being stored as
            // a number: a window from 0 to 10 in a 10 s scene gives a trim with neither value.
            ChipTrim trim;
            if (m_preview->start > kEdgeSnap)
                trim.start = m_preview->start;
            if (m_preview->end < m_in.sceneDuration - kEdgeSnap)
                trim.end = m_preview->end;
            result = trim;
        }
    }
    // Clears the drag but not the inputs, so another drag on the same engine starts again from the
    // window it was built with.
    m_base.reset();
    m_preview.reset();
    m_moveDelta.reset();
    m_wallMode.reset();
    m_onTarget = false;
    return result;
}

// An empty optional means that nothing changes, while an empty string asks for the custom name to
// be removed.
std::optional<QString> renameResult(const QString &text, const SceneElement &element)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Line breaks stay: a name may end in one on purpose.
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        return c.isSpace() && !lineBreak;
    };
    // Trimming stops at the first character that is not blank, and a line break counts as one.
    // Spaces around "Intro" go, but a space between "Intro" and a final line break stays.
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    const QString name = text.mid(from, to - from);
    // Compared after trimming, so adding only outer spaces to the shown name is not a rename.
    if (name == element.displayName())
        return std::nullopt;
    // Clearing the field matters only when there is a custom name to remove.
    if (name.isEmpty())
        return element.hasCustomName.value_or(false) ? std::optional<QString>(QString()) : std::nullopt;
    return name;
}

} // namespace kinora::timeline
