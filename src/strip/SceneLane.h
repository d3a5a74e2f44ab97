#pragma once

#include "model/Project.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora::strip {

// The strip's fixed sizes, in logical pixels.
struct StripMetrics
{
    static constexpr double clipHeight = 56;       // the tiles and both buttons
    static constexpr double musicLaneHeight = 28;
    static constexpr double musicLaneSpacing = 4;  // between the scene lane area and the music lane
    static constexpr double playheadHeadroom = 16; // above the tiles, for the playhead's head
    static constexpr double laneAreaHeight = clipHeight + playheadHeadroom;
    static constexpr double playheadHeight = laneAreaHeight + musicLaneSpacing + musicLaneHeight;
    static constexpr double playheadWidth = 14;
    static constexpr double tileSpacing = 3;
    static constexpr double minimumTileWidth = 20;
};

// The live length of a scene being resized; the strip holds at most one.
struct ResizePreview
{
    QUuid id;
    double duration = 0;
    bool snapped = false; // the previewed length is the scene's media length

    friend bool operator==(const ResizePreview &, const ResizePreview &) = default;
};

// Where one tile stands in the lane, in lane coordinates (x = 0 is the first tile's left edge).
struct TileSpan
{
    ScenePtr scene;
    double x = 0;
    double width = 0;

    double midX() const { return x + width / 2; }
};

// The lanes' one time scale and the tiles on it. Each scene takes a slot (its tile and the gap
// after it) of `scale()` pixels a second, at least 23 px; the scale is the one at which the
// slots of the longer of the committed and the previewed lengths fill the lane exactly, so a
// scene previewed shorter leaves the other tiles as they are and one previewed longer narrows
// them all to still fit. Time maps to x through the slots, both ways: each scene's start lies
// on its tile's left edge, and its time runs evenly across its slot.
class LaneLayout
{
public:
    LaneLayout() = default;
    LaneLayout(const QList<ScenePtr> &scenes, const std::optional<ResizePreview> &preview, double laneWidth);

    double width() const { return m_width; }
    double committedTotal() const { return m_committed; } // C
    double previewedTotal() const { return m_previewed; } // P
    double displayTotal() const { return m_display; }     // T, at least 0.01
    // Pixels a second of a tile above its minimum; the lane's width over T when every tile
    // sits at its minimum.
    double scale() const { return m_scale; }
    const QList<TileSpan> &tiles() const { return m_tiles; }

    // The scene's length as the lanes show it: the preview's for the scene being resized.
    double displayedDuration(const VideoScene &scene) const;
    // The playhead's centre line for a project time, never past the lane's right edge.
    double playheadX(double time) const;
    // The project time under a lane x, the row's ends taken for anything beyond them.
    double timeAt(double x) const;
    // The tile under a lane x; none in a gap or beside the row.
    std::optional<qsizetype> tileAt(double x) const;

private:
    struct Slot
    {
        double start = 0;    // the scene's start, seconds
        double duration = 0; // as shown
        double x = 0;
        double width = 0;    // the tile and the gap after it
    };

    std::optional<ResizePreview> m_preview;
    double m_width = 0;
    double m_committed = 0;
    double m_previewed = 0;
    double m_display = 0.01;
    double m_scale = 0;
    QList<TileSpan> m_tiles;
    QList<Slot> m_slots;
};

// The pixels a second at which slots of `durations`, each at least `minimumSlot` wide, fill
// `laneWidth`; none when the minimums alone take the lane.
std::optional<double> fittingScale(const QList<double> &durations, double laneWidth, double minimumSlot);

// The readout's playhead text: whole minutes (not limited to 59), seconds and the frame
// within the second, "01:15:30" for 75.5 s at 60 fps.
QString timecodeText(double time, int fps);

// The filmstrip of a tile: as many cells of the project's aspect as fit (at least one),
// 3 px in from the tile's edges and 2 px apart; what passes the right edge is cut off.
struct FilmstripLayout
{
    static constexpr double padding = 3;
    static constexpr double spacing = 2;

    double cellWidth = 0;
    double cellHeight = 0;
    int count = 1;

    // A project height below 1 counts as 1.
    static FilmstripLayout of(double tileWidth, double tileHeight, int projectWidth, int projectHeight);
    QRectF cell(int index) const;
};

// The filmstrip entry cell `cell` of `cellCount` shows: the entries are sampled evenly from
// the first to the last.
int filmstripEntry(int cell, int cellCount, int entryCount);
// The picture a cell showing `entry` draws: the entry's own; null (the cell shows a
// placeholder) while its slot is empty, never a picture of another time.
FilmstripImage shownFilmstripImage(const QList<FilmstripImage> &filmstrip, int entry);

// Where the line marking the end of the scene's media stands while the tile is resized
// longer than its media (rounded up to a quarter second): x from the tile's left edge.
std::optional<double> mediaEndLineX(double tileWidth, std::optional<double> longestMedia, double previewDuration);

} // namespace kinora::strip
