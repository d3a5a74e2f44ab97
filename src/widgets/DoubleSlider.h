#pragma once

#include <QWidget>

#include <optional>

class QSlider;

namespace kinora::widgets {

// A horizontal slider over a range of decimal values in whole steps (a QSlider of step
// numbers n underneath; the value is step × n). Every change a user makes is one adjustment:
// adjustmentStarted, valueEdited for each new value, adjustmentFinished.
//   - A press anywhere on the slider jumps there and starts the adjustment; moves follow the
//     pointer; the release finishes it.
//   - Each arrow, page, Home or End key that moves the value is a whole adjustment.
//   - Any other way the underlying slider changes (assistive tools) is a whole adjustment too.
//   - The wheel is left to the parent.
// setValue() is the model's way in and emits nothing.
class DoubleSlider : public QWidget
{
    Q_OBJECT
public:
    DoubleSlider(double minimum, double maximum, double step, QWidget *parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double step() const { return m_step; }

    // step × n of the position shown.
    double value() const;
    // Shows the nearest step of `value` within the range.
    void setValue(double value);
    bool isAdjusting() const { return m_adjusting; }

    // The slider underneath (for its look, and for tests to find its geometry).
    QSlider *slider() const { return m_slider; }

    // The value a press at `x` in the underlying slider's coordinates picks.
    double valueAtX(int x) const;

signals:
    void adjustmentStarted();
    void valueEdited(double value);
    void adjustmentFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int stepAtX(int x) const;
    // The step a slider key moves to; none for other keys.
    std::optional<int> keyTarget(int key) const;
    // Moves the underlying slider to step `n` without reporting it as a change from elsewhere.
    bool moveTo(int n);
    void wholeAdjustment(int n);
    void finishDrag();

    double m_minimum;
    double m_maximum;
    double m_step;
    QSlider *m_slider;
    bool m_adjusting = false;
    bool m_dragging = false;
    bool m_moving = false;
};

} // namespace kinora::widgets
