#include "strip/SceneLane.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kinora::strip {

double sceneTileWidth(double laneWidth, double displayedDuration, double displayTotal)
{
    return std::max(StripMetrics::minimumTileWidth,
                    laneWidth * displayedDuration / displayTotal - StripMetrics::tileSpacing);
}

LaneLayout::LaneLayout(const QList<ScenePtr> &scenes, const std::optional<ResizePreview> &preview, double laneWidth)
    : m_preview(preview), m_width(laneWidth)
{
    for (const ScenePtr &scene : scenes) {
        m_committed += scene->duration();
        m_previewed += displayedDuration(*scene);
    }
    m_display = std::max(0.01, std::max(m_committed, m_previewed));
    double x = 0;
    m_tiles.reserve(scenes.size());
    for (const ScenePtr &scene : scenes) {
        const double width = sceneTileWidth(m_width, displayedDuration(*scene), m_display);
        m_tiles.append(TileSpan{scene, x, width});
        x += width + StripMetrics::tileSpacing;
    }
}

double LaneLayout::displayedDuration(const VideoScene &scene) const
{
    if (m_preview && m_preview->id == scene.id())
        return m_preview->duration;
    return scene.duration();
}

double LaneLayout::playheadX(double time) const
{
    return std::min(m_width, m_width * time / m_display);
}

double LaneLayout::timeAt(double x) const
{
    const double fraction = m_width > 0 ? std::clamp(x / m_width, 0.0, 1.0) : 0.0;
    return m_display * fraction;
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
    const double whole = std::trunc(time);
    const auto seconds = static_cast<std::int64_t>(whole);
    const auto frame = static_cast<std::int64_t>(std::trunc((time - whole) * fps));
    const auto two = [](std::int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60) + QLatin1Char(':') + two(frame);
}

FilmstripLayout FilmstripLayout::of(double tileWidth, double tileHeight, int projectWidth, int projectHeight)
{
    FilmstripLayout layout;
    layout.cellHeight = tileHeight - 2 * padding;
    const double aspect = double(projectWidth) / double(std::max(1, projectHeight));
    layout.cellWidth = aspect * layout.cellHeight;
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
    return int(qint64(cell) * (entryCount - 1) / std::max(1, cellCount - 1));
}

FilmstripImage shownFilmstripImage(const QList<FilmstripImage> &filmstrip, int entry)
{
    const auto taken = [&filmstrip](qsizetype k) {
        return k >= 0 && k < filmstrip.size() && filmstrip.at(k) && !filmstrip.at(k)->isNull();
    };
    for (qsizetype distance = 0; distance < filmstrip.size(); ++distance) {
        if (taken(entry - distance))
            return filmstrip.at(entry - distance);
        if (taken(entry + distance))
            return filmstrip.at(entry + distance);
    }
    return {};
}

std::optional<double> mediaEndLineX(double tileWidth, std::optional<double> longestMedia, double previewDuration)
{
    if (!longestMedia)
        return std::nullopt;
    const double tick = std::clamp(std::ceil(*longestMedia * 4) * 0.25, 0.25, 600.0);
    if (!(tick < previewDuration - 0.001))
        return std::nullopt;
    return tileWidth * tick / previewDuration;
}

} // namespace kinora::strip
