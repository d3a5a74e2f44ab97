#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kinora::app {

// One output size the aspect-ratio menu offers.
struct SizePreset
{
    QString label;
    int width = 0;
    int height = 0;

    // "<width>×<height>" (U+00D7), the value the aspect-ratio menu selects by.
    QString id() const;
    friend bool operator==(const SizePreset &, const SizePreset &) = default;
};

// The four presets, in menu order.
const QList<SizePreset> &sizePresets();

// The text a project size is selected by: "1280×720".
QString sizeID(int width, int height);

// One row of the project settings menu: its text, the value it stands for and whether
// it shows as the current choice.
struct SettingsRow
{
    QString text;
    QString value;
    bool selected = false;
    friend bool operator==(const SettingsRow &, const SettingsRow &) = default;
};

// "24 fps", "30 fps", "60 fps"; a rate other than those leaves no row selected.
QList<SettingsRow> frameRateRows(int currentFps);
// The frame rate a row stands for, when the row is one of them and differs from the current.
std::optional<int> frameRateToApply(const QString &rowValue, int currentFps);

// The presets, then "Custom (<size>)" when the project size is none of them.
QList<SettingsRow> aspectRatioRows(int width, int height);
// The preset a chosen row stands for; the custom row stands for none.
std::optional<SizePreset> presetForRow(const QString &rowValue);

// The height the timeline panel is drawn at for a stored height: 300-600, 450 by default.
inline constexpr double kDefaultTimelineHeight = 450;
double displayedTimelineHeight(std::optional<double> stored);

// Dragging the divider above the timeline: each drag measures from the (clamped) height the
// panel had when it began; dragging up makes the panel taller; 300-600.
class TimelineHeightDrag
{
public:
    // The new height for a drag that has moved `dy` pixels down since it began.
    double moved(double currentHeight, double dy);
    void ended() { m_start.reset(); }
    bool isDragging() const { return m_start.has_value(); }

private:
    std::optional<double> m_start;
};

} // namespace kinora::app
