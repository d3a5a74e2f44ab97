#pragma once

#include "model/SceneElement.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// What the timeline panel shows for a scene: its lanes top to bottom, the rows the elements are
// grouped into, the edge times drags snap to, and where the playhead stands. Derived from the
// model on every change; nothing here is kept.
namespace kinora {
class Project;
class VideoScene;
} // namespace kinora

namespace kinora::timeline {

// One row of element clips: the pieces of one sliced clip (the slice group's id), or one
// unsliced element (its own id), ordered by start time.
struct ClipLane
{
    QUuid id;
    QList<SceneElement> elements;

    // The rows of a scene's elements of one kind, given in scene order: keys in order of first
    // appearance, each row sorted by start (a missing start counts as 0; equal starts keep
    // scene order).
    static QList<ClipLane> lanes(const QList<SceneElement> &elements);
};

// An edge time of an element or segment, with the id of what owns it.
struct SnapCandidate
{
    QUuid owner;
    double time = 0;
    friend bool operator==(const SnapCandidate &, const SnapCandidate &) = default;
};

// Every element's start and end (0 and the scene's end where missing), then every zoom
// segment's, then every callout segment's; neither sorted nor de-duplicated.
QList<SnapCandidate> snapCandidates(const VideoScene &scene);
// The times of the candidates that `owner` does not own, in order.
QList<double> snapTimesWithout(const QList<SnapCandidate> &candidates, const QUuid &owner);

enum class LaneKind { logo, text, object3D, zoom, callout, media };

struct LaneRow
{
    enum class Type {
        clips,      // a ClipLane of elements
        addRow,     // a row that adds an element of the lane's kind
        addPopover, // the same, opening a list of ways to add
        header,     // the caption over the 3D object rows
        segments,   // the zoom or callout lane
    };
    Type type = Type::clips;
    LaneKind kind = LaneKind::text;
    ClipLane lane;      // for clips
    QString name;       // the add row's or header's text
    int group = 0;      // rows of one group stand closer together
    QRectF rect;        // in the lane list, filled by layoutLanes
};

// The lane list top to bottom: Logo (or its add row), Text rows and the "Text" add row, the
// 3D object group while the scene holds a 3D object, Zoom, Callout while the scene has media
// or callouts, and Media (or its add popover row).
QList<LaneRow> laneStack(const VideoScene &scene);

// Places the rows one under another, `width` wide; answers the list's height.
double layoutLanes(QList<LaneRow> &rows, double width);

// The playhead's share of the selected scene, at most 1 (no lower limit).
double playheadFraction(const Project &project);
// The left edge of the playhead's marker in the panel.
double playheadMarkerLeft(double fraction, double trackWidth);

// The project time a scrub at `x` on the ruler's track stands for: the selected scene's own
// span, ending one frame short of its end, which is already the next scene's first frame.
double scrubTime(const Project &project, double x, double trackWidth);

} // namespace kinora::timeline
