#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>

namespace kinora::preview {

// The preview's temporary magnification: a pinch (or Ctrl+wheel) over the preview scales
// the page's body up to 2.5x about the point where it began; when the gesture ends the page
// springs back to its normal size. It changes neither the project nor the size the page
// renders at. Main thread only.
class PinchZoomState : public QObject
{
    Q_OBJECT
public:
    using ScriptRunner = std::function<void(const QString &script)>;

    static constexpr double kSensitivity = 0.8;
    static constexpr double kMaxScale = 2.5;

    enum class Phase { began, changed, ended, cancelled, other };

    explicit PinchZoomState(QObject *parent = nullptr);
    ~PinchZoomState() override;

    // Where the scripts go; an empty runner means the page is gone.
    void setScriptRunner(ScriptRunner runner) { m_run = std::move(runner); }
    bool hasPage() const { return bool(m_run); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The shorter, critically damped spring for users who asked for less motion.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

    bool isActive() const { return m_active; }
    double scale() const { return m_scale; }
    QPointF origin() const { return m_origin; }
    bool isSpringing() const { return m_springTimer.isActive(); }

    // One step of a zoom gesture. `location` is in page coordinates, `pageSize` the page's
    // size there; `magnification` is the step's change (0.1 makes the page 8% larger).
    void handleMagnify(Phase phase, double magnification, QPointF location, QSizeF pageSize);

    // Ends a gesture and springs back (also when a layout drag begins or the window
    // stops being active).
    void endPinch();

    // One spring step at `timestamp` seconds of a steady clock; the spring's own timer
    // calls it about 60 times a second.
    void springTick(double timestamp);

    // Stops everything and resets the page at once (an export is starting).
    void resetNow();

    void applyScale();
    void stopSpring();

    // The scripts the page gets.
    static QString resetScript();
    static QString zoomScript(double scale, QPointF origin);

    // The spring's value `t` seconds after it started from `from`, before clamping.
    static double springValue(double from, double t, bool reduceMotion);

private:
    ScriptRunner m_run;
    bool m_enabled = true;
    bool m_reduceMotion = false;
    bool m_active = false;
    double m_scale = 1.0;
    QPointF m_origin;
    double m_springStartTime = 0;
    double m_springStartValue = 1.0;
    QTimer m_springTimer;
    QElapsedTimer m_clock;
};

} // namespace kinora::preview
