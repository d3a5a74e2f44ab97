/*
 * Works out the geometry of the scene lane and its tiles as plain calculation, without any widget.
 * LaneLayout is built once from the scenes, the resize preview and the lane width: fittingScale
 * finds the pixels per second, the constructor lays the slots end to end, and the conversions
 * between time and x read those slots. The other functions place the filmstrip cells and the media
 * end line inside a tile and format the timecode.
 */
#include "strip/SceneLane.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kinora::strip {

namespace {
// The smallest slot, 20 px of tile plus the 3 px gap after it.
constexpr double kMinimumSlot = StripMetrics::minimumTileWidth + StripMetrics::tileSpacing;
} // namespace

std::optional<double> fittingScale(const QList<double> &durations, double laneWidth, double minimumSlot)
{
    // Written as a negated comparison so that a lane width that is not a number is turned away
    // too, along with a lane that the minimums fill exactly.
    if (durations.isEmpty() || !(laneWidth > minimumSlot * double(durations.size())))
        return std::nullopt;
    // Slots held at their minimum leave the rest of the lane to the others; holding one may
    // push the scale down far enough to hold another, so repeat until none is added.
    QList<bool> held(durations.size(), false);
    // Lengths 1, 1 and 8 in a 100 px lane with a minimum of 23: the first scale is 10, which holds
    // the two short slots; 54 px are then left for 8 s, giving 6.75 and slots of 23, 23 and 54.
    // Each further round holds at least one more slot, so the loop ends.
    for (;;) {
        double free = laneWidth;
        double shared = 0;
        for (qsizetype i = 0; i < durations.size(); ++i) {
            if (held.at(i))
                free -= minimumSlot;
            else
                shared += std::max(durations.at(i), 0.0);
        }
        // Reached when every length is zero or less; there is no time to share the lane by.
        if (!(shared > 0))
            return std::nullopt;
        const double scale = free / shared;
        bool added = false;
        for (qsizetype i = 0; i < durations.size(); ++i) {
            if (!held.at(i) && scale * std::max(durations.at(i), 0.0) < minimumSlot) {
                held[i] = true;
                added = true;
            }
        }
        if (!added)
            return scale;
    }
}

LaneLayout::LaneLayout(const QList<ScenePtr> &scenes, const std::optional<ResizePreview> &preview, double laneWidth)
    : m_preview(preview), m_width(laneWidth)
{
    QList<double> committed, shown;
    for (const ScenePtr &scene : scenes) {
        committed << scene->duration();
        shown << displayedDuration(*scene);
        m_committed += committed.last();
        m_previewed += shown.last();
    }
    m_display = std::max(0.01, std::max(m_committed, m_previewed));
    const std::optional<double> fitting =
        fittingScale(m_previewed > m_committed ? shown : committed, m_width, kMinimumSlot);
    m_scale = fitting.value_or(m_width / m_display);
    // Too narrow a lane for every minimum: the tiles share it evenly.
    const double even = scenes.isEmpty() ? 0 : m_width / double(scenes.size());
    double x = 0;
    double start = 0;
    m_tiles.reserve(scenes.size());
    m_slots.reserve(scenes.size());
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        const double slot = fitting ? std::max(kMinimumSlot, m_scale * shown.at(i)) : even;
        m_slots.append(Slot{start, shown.at(i), x, slot});
        // The tile gives up the gap from its slot. Evenly shared slots can be narrower than the
        // gap, hence the floor at 0.
        m_tiles.append(TileSpan{scenes.at(i), x, std::max(0.0, slot - StripMetrics::tileSpacing)});
        x += slot;
        start += shown.at(i);
    }
}

double LaneLayout::displayedDuration(const VideoScene &scene) const
{
    if (m_preview && m_preview->id == scene.id())
        return m_preview->duration;
    return scene.duration();
}

// Takes the first slot that ends after the time and goes the same share of its width. A slot at x
// 100, 80 px wide, for 4 s from second 2 puts second 3 at 120. Times past the last scene stand at
// the row's end.
double LaneLayout::playheadX(double time) const
{
    if (m_slots.isEmpty())
        return std::clamp(m_width * time / m_display, 0.0, m_width);
    for (const Slot &slot : m_slots) {
        if (time < slot.start + slot.duration) {
            const double into = slot.duration > 0 ? std::max(time - slot.start, 0.0) / slot.duration : 0.0;
            return std::min(m_width, slot.x + into * slot.width);
        }
    }
    const Slot &last = m_slots.last();
    return std::min(m_width, last.x + last.width);
}

// The inverse of playheadX: in that same slot x 120 gives 2 + 20 / 80 * 4 = 3 s. The gap after a
// tile still belongs to its scene's time.
double LaneLayout::timeAt(double x) const
{
    if (m_slots.isEmpty()) {
        const double fraction = m_width > 0 ? std::clamp(x / m_width, 0.0, 1.0) : 0.0;
        return m_display * fraction;
    }
    if (!(x > 0))
        return 0;
    for (const Slot &slot : m_slots) {
        if (x < slot.x + slot.width)
            return slot.start + (slot.width > 0 ? (x - slot.x) / slot.width : 0.0) * slot.duration;
    }
    return m_previewed;
}

std::optional<qsizetype> LaneLayout::tileAt(double x) const
{
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const TileSpan &tile = m_tiles.at(i);
        if (x >= tile.x && x < tile.x + tile.width)
            return i;
    }
    return std::nullopt;
}

QString timecodeText(double time, int fps)
{
    if (!std::isfinite(time))
        time = 0;
    // Counted in frames of the whole time: the fraction of a time like 5 + 1/30 falls just
    // short of a frame, and a step to that frame would read as no step at all.
    const int rate = std::max(fps, 1);
    // A millionth of a frame is added before rounding down, so 5 + 1/30 s at 30 fps counts as 151
    // frames and reads 00:05:01.
    const auto frames = static_cast<std::int64_t>(std::floor(std::max(time, 0.0) * rate + 1e-6));
    const std::int64_t seconds = frames / rate;
    const std::int64_t frame = frames % rate;
    const auto two = [](std::int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60) + QLatin1Char(':') + two(frame);
}

FilmstripLayout FilmstripLayout::of(double tileWidth, double tileHeight, int projectWidth, int projectHeight)
{
    FilmstripLayout layout;
    layout.cellHeight = tileHeight - 2 * padding;
    const double aspect = double(projectWidth) / double(std::max(1, projectHeight));
    layout.cellWidth = aspect * layout.cellHeight;
    // A 1920 by 1080 project in a tile of 200 by 56 has cells of about 88.9 by 50, and 194 / 90.9
    // leaves room for 2. The limit of 10000 is applied before the conversion to int.
    const double fit = std::trunc((tileWidth - 2 * padding) / (layout.cellWidth + spacing));
    layout.count = fit >= 1 ? int(std::min(fit, 10000.0)) : 1;
    return layout;
}

QRectF FilmstripLayout::cell(int index) const
{
    return QRectF(padding + index * (cellWidth + spacing), padding, cellWidth, cellHeight);
}

int filmstripEntry(int cell, int cellCount, int entryCount)
{
    if (entryCount <= 1)
        return 0;
    // Five cells over nine entries show 0, 2, 4, 6 and 8. The product is taken in 64 bits so that
    // it cannot overflow, and a lone cell shows the first entry.
    return int(qint64(cell) * (entryCount - 1) / std::max(1, cellCount - 1));
}

FilmstripImage shownFilmstripImage(const QList<FilmstripImage> &filmstrip, int entry)
{
    if (entry < 0 || entry >= filmstrip.size() || !filmstrip.at(entry) || filmstrip.at(entry)->isNull())
        return {};
    return filmstrip.at(entry);
}

std::optional<double> mediaEndLineX(double tileWidth, std::optional<double> longestMedia, double previewDuration)
{
    if (!longestMedia)
        return std::nullopt;
    // Media of 2.1 s rounds up to 2.25 s; previewed at 4.5 s in a 180 px tile, its line stands at
    // 90. A preview that does not pass the rounded length gets no line.
    const double tick = std::clamp(std::ceil(*longestMedia * 4) * 0.25, 0.25, 600.0);
    if (!(tick < previewDuration - 0.001))
        return std::nullopt;
    return tileWidth * tick / previewDuration;
}

} // namespace kinora::strip
