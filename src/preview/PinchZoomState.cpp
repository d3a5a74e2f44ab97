/*
 * Scales the page's body by script while a pinch goes on and lets it spring back afterwards.
 * handleMagnify() updates the scale and applyScale() sends it to the page; endPinch() starts the
 * timer whose ticks run springTick() until the page is back at 1. Gesture and spring write the
 * same scale, so a new pinch stops the spring first.
 */
#include "preview/PinchZoomState.h"

#include "preview/PageText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kinora::preview {

PinchZoomState::PinchZoomState(QObject *parent) : QObject(parent)
{
    m_springTimer.setTimerType(Qt::PreciseTimer);
    m_springTimer.setInterval(16);
    connect(&m_springTimer, &QTimer::timeout, this, [this] {
        // Timestamps start above zero: zero means "not started yet".
        springTick(1.0 + double(m_clock.nsecsElapsed()) / 1e9);
    });
    m_clock.start();
}

PinchZoomState::~PinchZoomState() = default;

QString PinchZoomState::resetScript()
{
    return QStringLiteral("document.body.style.transform='';document.body.style.transformOrigin='';");
}

QString PinchZoomState::zoomScript(double scale, QPointF origin)
{
    return QStringLiteral("document.body.style.transform='scale(%1)';document.body.style.transformOrigin='%2px %3px';")
        .arg(jsNumber(scale), jsNumber(origin.x()), jsNumber(origin.y()));
}

void PinchZoomState::applyScale()
{
    if (!m_run)
        return;
    // Close to 1 the transform is removed altogether instead of being set to a scale of 1.
    m_run(m_scale <= 1.0001 ? resetScript() : zoomScript(m_scale, m_origin));
}

void PinchZoomState::stopSpring()
{
    m_springTimer.stop();
    m_springStartTime = 0;
}

void PinchZoomState::handleMagnify(Phase phase, double magnification, QPointF location, QSizeF pageSize)
{
    if (!m_enabled)
        return;
    switch (phase) {
    case Phase::began:
        stopSpring();
        m_active = true;
        // A pinch that starts while the page is still magnified keeps its fixed point.
        if (m_scale <= 1.001) {
            m_origin = QPointF(std::clamp(location.x(), 0.0, std::max(0.0, pageSize.width())),
                               std::clamp(location.y(), 0.0, std::max(0.0, pageSize.height())));
        }
        return;
    case Phase::changed:
        if (!m_active)
            return;
        // At 2.45 a step of 0.1 adds 0.08, and the resulting 2.53 is held at 2.5.
        m_scale = std::clamp(m_scale + magnification * kSensitivity, 1.0, kMaxScale);
        applyScale();
        return;
    case Phase::ended:
    case Phase::cancelled:
        endPinch();
        return;
    case Phase::other:
        return;
    }
}

void PinchZoomState::endPinch()
{
    m_active = false;
    // A second end during the spring must not restart it from the current scale.
    if (m_springTimer.isActive())
        return;
    if (m_run && m_scale > 1.001) {
        m_springStartValue = m_scale;
        m_springStartTime = 0;
        m_springTimer.start();
        return;
    }
    m_scale = 1.0;
    applyScale();
}

void PinchZoomState::resetNow()
{
    stopSpring();
    m_active = false;
    m_scale = 1.0;
    applyScale();
}

double PinchZoomState::springValue(double from, double t, bool reduceMotion)
{
    const double response = reduceMotion ? 0.15 : 0.3;
    const double zeta = reduceMotion ? 1.0 : 0.85;
    const double omega = 2 * std::numbers::pi / response;
    const double a = from - 1.0;
    if (zeta < 1.0) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        // The sine term cancels the starting slope, so the page leaves `from` at rest. This curve
        // swings below 1, which springTick() clamps.
        return 1.0 + std::exp(-zeta * omega * t) * (a * std::cos(omegaD * t) + (zeta * omega * a / omegaD) * std::sin(omegaD * t));
    }
    return 1.0 + a * (1 + omega * t) * std::exp(-omega * t);
}

void PinchZoomState::springTick(double timestamp)
{
    if (!m_run) {
        stopSpring();
        return;
    }
    // The first tick only sets the origin of time, so it draws the starting scale.
    if (m_springStartTime == 0)
        m_springStartTime = timestamp;
    const double t = timestamp - m_springStartTime;
    m_scale = std::max(springValue(m_springStartValue, t, m_reduceMotion), 1.0);
    applyScale();
    // Once the curve swings below 1 the clamp makes the distance zero, which ends the spring;
    // after one second it ends in any case.
    if ((t > 0.15 && std::abs(m_scale - 1.0) < 0.001) || t > 1.0) {
        m_scale = 1.0;
        applyScale();
        stopSpring();
    }
}

} // namespace kinora::preview
