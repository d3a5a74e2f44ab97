#pragma once

#include "model/SceneElement.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The rules of one clip chip on a lane: where it stands and how wide it is drawn, and the drag
// engine that turns a drag's travel into the window the chip previews, the snap state and the
// one result a release reports. No widgets: the lane feeds it pointer travel and draws what it
// answers.
namespace kinora::timeline {

// What differs between kinds of chips.
struct ChipPolicy
{
    double minWindow = 0.1; // the shortest chip a trim leaves, seconds
    // Resizing an edge snaps to the neighbours' edges too (they always limit it).
    bool neighbourSnapOnResize = false;
    // A move stops where the chip's earliest keyframe would pass time 0.
    bool keyframeFloor = true;
    // Without a right neighbour the trailing edge may pass the scene's end, taking the scene's
    // end with it (unless Alt or Ctrl is held).
    bool wallRule = false;

    static ChipPolicy forElement(SceneElement::Kind kind);
};

struct ChipWindow
{
    double start = 0;
    double end = 0;
    friend bool operator==(const ChipWindow &, const ChipWindow &) = default;
};

// Everything a chip's geometry and drags depend on.
struct ChipInputs
{
    std::optional<double> startTime;
    std::optional<double> endTime;
    double sceneDuration = 0;
    double trackWidth = 0;
    std::optional<double> leftNeighborEnd;
    std::optional<double> rightNeighborStart;
    QList<double> snapTimes;
    std::optional<double> earliestKeyframe;
    // Where the chip's video runs out, in scene time (video media without a right neighbour).
    std::optional<double> naturalEnd;
    ChipPolicy policy;

    // The inputs of an element's chip in its lane row.
    static ChipInputs ofElement(const SceneElement &element, double sceneDuration, double trackWidth,
                                std::optional<double> leftNeighborEnd, std::optional<double> rightNeighborStart,
                                QList<double> snapTimes);
};

// The scene time at which a video clip runs out; none for other clips, a clip with a right
// neighbour, an unknown video length or a speed that is not above 0.
std::optional<double> naturalEnd(const SceneElement &element, bool hasRightNeighbor);

struct ChipGeometry
{
    double x = 0;
    double width = 0;
};

// Minimum drawn width: both handles and a little body.
inline constexpr double kChipHandleWidth = 8;
inline constexpr double kChipMinimumDrawnWidth = 2 * kChipHandleWidth + 6;

// Where the chip stands, given the window previewed by a drag (if one runs): at least 22 px
// wide unless its right neighbour is closer, never narrower than its true length; an end past
// the scene is drawn at the scene's end unless a drag shows it.
ChipGeometry chipGeometry(const ChipInputs &in, const std::optional<ChipWindow> &preview);
// The chip has room to move on either side.
bool chipCanMove(const ChipInputs &in);

enum class ChipGesture { move, leadingTrim, trailingTrim };
// Whether a press has travelled far enough to start the gesture: 3 px for a move, 1 px for a
// handle.
bool chipDragStarts(ChipGesture gesture, double distance);

struct ChipDragStep
{
    ChipWindow preview;
    bool onTarget = false; // an edge rests on a snap target
    bool cueDue = false;   // the drag has just entered a snap: play the alignment cue
    // Trailing trims of a wall-capable chip: whether the release resizes the scene.
    std::optional<bool> wallMode;
};

struct ChipMove { double shift = 0; };
struct ChipTrim { std::optional<double> start; std::optional<double> end; };
struct ChipWallResize { double end = 0; };
using ChipDragResult = std::variant<std::monostate, ChipMove, ChipTrim, ChipWallResize>;

// One drag of one chip, from its first change to its release.
class ChipDragEngine
{
public:
    // A committed trim within this distance of a scene edge reports the edge as absent.
    static constexpr double kEdgeSnap = 0.02;

    ChipDragEngine(ChipInputs inputs, ChipGesture gesture);

    // The drag has travelled `translation` px sideways from its press. For trailing trims
    // `alternate` is Alt (or Ctrl) held now: the edge stops at the scene's end.
    ChipDragStep update(double translation, bool alternate = false);
    // The release: what to report, once; nothing when the drag never changed.
    ChipDragResult finish();

    ChipGesture gesture() const { return m_gesture; }
    const std::optional<ChipWindow> &preview() const { return m_preview; }
    const std::optional<bool> &wallMode() const { return m_wallMode; }

private:
    ChipDragStep move(double delta, double threshold);
    ChipDragStep trimLeading(double delta, double threshold);
    ChipDragStep trimTrailing(double delta, double threshold, bool alternate);
    ChipDragStep landed(ChipWindow preview, bool onTarget);

    ChipInputs m_in;
    ChipGesture m_gesture;
    std::optional<ChipWindow> m_base;
    std::optional<ChipWindow> m_preview;
    std::optional<double> m_moveDelta;
    std::optional<bool> m_wallMode;
    bool m_onTarget = false;
};

// The name a rename reports when its field commits `text`: white space other than line breaks
// trimmed from both ends; nothing for an unchanged name, or for an empty one on an element
// without a custom name; "" drops a custom name.
std::optional<QString> renameResult(const QString &text, const SceneElement &element);

} // namespace kinora::timeline
