/*
 * Turns a project's frame rate, size and timeline height into menu rows and bounded numbers, and
 * turns a chosen row back into a setting. Rows carry a text value, and the way back looks that
 * value up among the offered choices, so an unknown one yields nothing. Apart from the constant
 * preset list, the only thing kept between calls is a drag's starting height.
 */
#include "app/ProjectSettingsRules.h"

#include "model/Project.h"

#include <algorithm>
#include <cmath>

namespace kinora::app {

QString SizePreset::id() const
{
    return sizeID(width, height);
}

QString sizeID(int width, int height)
{
    return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

const QList<SizePreset> &sizePresets()
{
    static const QList<SizePreset> presets{
        {QStringLiteral("16:9 (1920×1080)"), 1920, 1080},
        {QStringLiteral("9:16 (1080×1920)"), 1080, 1920},
        {QStringLiteral("1:1 (1080×1080)"), 1080, 1080},
        {QStringLiteral("4:5 (1080×1350)"), 1080, 1350},
    };
    return presets;
}

QList<SettingsRow> frameRateRows(int currentFps)
{
    QList<SettingsRow> rows;
    for (int rate : kProjectFrameRates)
        rows.append({QStringLiteral("%1 fps").arg(rate), QString::number(rate), rate == currentFps});
    return rows;
}

std::optional<int> frameRateToApply(const QString &rowValue, int currentFps)
{
    bool ok = false;
    const int rate = rowValue.toInt(&ok);
    // A text such as "24 fps" fails to parse, and a number outside the offered rates is refused as
    // well.
    if (!ok || std::ranges::find(kProjectFrameRates, rate) == kProjectFrameRates.end())
        return std::nullopt;
    if (rate == currentFps)
        return std::nullopt;
    return rate;
}

QList<SettingsRow> aspectRatioRows(int width, int height)
{
    const QString current = sizeID(width, height);
    QList<SettingsRow> rows;
    bool matched = false;
    for (const SizePreset &preset : sizePresets()) {
        const bool selected = preset.id() == current;
        matched = matched || selected;
        rows.append({preset.label, preset.id(), selected});
    }
    // The presets differ in size, so with this fallback exactly one row is selected.
    if (!matched)
        rows.append({QStringLiteral("Custom (%1)").arg(current), current, true});
    return rows;
}

std::optional<SizePreset> presetForRow(const QString &rowValue)
{
    for (const SizePreset &preset : sizePresets()) {
        if (preset.id() == rowValue)
            return preset;
    }
    return std::nullopt;
}

double displayedTimelineHeight(std::optional<double> stored)
{
    const double value = stored.value_or(kDefaultTimelineHeight);
    // NaN compares false with both bounds and would pass through the min and max below unchanged.
    if (std::isnan(value))
        return kDefaultTimelineHeight;
    return std::min(std::max(value, 300.0), 600.0);
}

double TimelineHeightDrag::moved(double currentHeight, double dy)
{
    // Only the first call of a drag uses currentHeight: 900 starts at 600, and a dy of 100 then
    // gives 500. Later calls measure from that start until ended() clears it.
    if (!m_start)
        m_start = displayedTimelineHeight(currentHeight);
    return displayedTimelineHeight(*m_start - dy);
}

} // namespace kinora::app
