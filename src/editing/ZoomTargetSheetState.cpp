/*
 * Holds the aim and level of the zoom target sheet as plain values. The pin is kept as fractions
 * of the still, with the context converting media points and clicks into it. The level exists
 * twice: rounded for display and commit, raw for adding up scroll steps. Both slide and scroll
 * mark it as chosen, which stops follow from replacing it.
 */
#include "editing/ZoomTargetSheetState.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

constexpr double kMinLevel = 0.5;
constexpr double kMaxLevel = 3.0;
constexpr double kPreciseStep = 0.004; // per point
constexpr double kLineStep = 0.05;     // per line

} // namespace

ZoomTargetSheetState::ZoomTargetSheetState(ZoomTargetPickerContext context)
    : m_context(std::move(context)), m_level(m_context.level), m_rawLevel(m_context.level)
{
}

QSizeF ZoomTargetSheetState::pictureSize(QSizeF imageSize)
{
    const double a = std::max(imageSize.width(), 1.0) / std::max(imageSize.height(), 1.0);
    const double w = std::min(400 * a, 640.0);
    return {w, w / a};
}

// Twenty steps make one level: 1.23 * 20 is 24.6, rounded 25, so 1.25.
double ZoomTargetSheetState::snap(double level)
{
    return std::round(level * 20) / 20;
}

void ZoomTargetSheetState::shown()
{
    m_pin = m_context.imagePoint(m_context.initialMediaTarget.value_or(QPointF(0.5, 0.5)));
}

void ZoomTargetSheetState::aimAt(QPointF location, QSizeF size)
{
    m_pin = m_context.clampedPin(location, size);
}

void ZoomTargetSheetState::resetToCenter()
{
    m_pin = m_context.imagePoint(QPointF(0.5, 0.5));
}

void ZoomTargetSheetState::takeStill(const ZoomTargetPickerContext &filled)
{
    if (!m_context.sameZoom(filled))
        return;
    m_context.image = filled.image;
    m_context.stillMissing = filled.stillMissing;
}

void ZoomTargetSheetState::follow(double storedLevel)
{
    if (m_levelChosen)
        return;
    m_level = storedLevel;
    m_rawLevel = storedLevel;
}

std::optional<double> ZoomTargetSheetState::chosenLevel() const
{
    return m_levelChosen ? std::optional<double>(m_level) : std::nullopt;
}

void ZoomTargetSheetState::slide(double value)
{
    m_level = snap(std::clamp(value, kMinLevel, kMaxLevel));
    m_rawLevel = m_level;
    m_levelChosen = true;
}

// Steps add up in the raw level, or small ones would be rounded away: from 1.0, five precise
// points give 1.02, shown as 1.0, and five more give 1.04, shown as 1.05. As the raw level is
// clamped too, no overshoot has to be scrolled back.
void ZoomTargetSheetState::scroll(double deltaY, bool precise)
{
    const double step = deltaY * (precise ? kPreciseStep : kLineStep);
    if (step == 0 || std::isnan(step))
        return;
    m_rawLevel = std::clamp(m_rawLevel + step, kMinLevel, kMaxLevel);
    m_level = snap(m_rawLevel);
    m_levelChosen = true;
}

std::optional<QRectF> ZoomTargetSheetState::window() const
{
    if (!m_pin)
        return std::nullopt;
    return m_context.zoomWindow(*m_pin, m_level);
}

QString ZoomTargetSheetState::levelText() const
{
    return QString::asprintf("%g", m_level) + QChar(0x00D7);
}

} // namespace kinora::editing
