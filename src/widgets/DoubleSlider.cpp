/*
 * Wraps an integer QSlider so that it edits a double in fixed steps; the value is the slider's
 * integer times the step. An event filter takes over the mouse, wheel and value keys, and each
 * user change is reported as adjustmentStarted, valueEdited, then adjustmentFinished, with a drag
 * sending any number of edits in between. Changes made by this class go through moveTo, whose
 * m_moving flag keeps the slider's valueChanged handler from reporting them a second time.
 */
#include "widgets/DoubleSlider.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>
#include <optional>

namespace kinora::widgets {
namespace {

constexpr int kDoubleSliderPageSteps = 5;

} // namespace

DoubleSlider::DoubleSlider(double minimum, double maximum, double step, QWidget *parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
    // The range is held in whole steps: 0.5 to 2 in steps of 0.25 becomes 2 to 8, and position 6
    // reads as 1.5. The step must not be 0.
    m_slider->setRange(int(std::lround(minimum / step)), int(std::lround(maximum / step)));
    m_slider->setPageStep(kDoubleSliderPageSteps);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    m_slider->installEventFilter(this);
    setFocusProxy(m_slider);
    // Whatever else moves the slider (an assistive tool setting its value) is an adjustment
    // of its own, so the shown value never parts from what the owner stores.
    connect(m_slider, &QSlider::valueChanged, this, [this](int n) {
        // Set while moveTo runs; its callers send their own signals where they are due.
        if (m_moving)
            return;
        emit adjustmentStarted();
        m_adjusting = true;
        emit valueEdited(m_step * n);
        m_adjusting = false;
        emit adjustmentFinished();
    });
}

double DoubleSlider::value() const { return m_step * m_slider->value(); }

void DoubleSlider::setValue(double value)
{
    // Snaps to the nearest step, then clamps: 1.3 with a step of 0.25 becomes 5 steps, or 1.25. No
    // signal of this class is emitted, so an owner can show a stored value without starting an
    // edit.
    const long n = std::lround(value / m_step);
    moveTo(int(std::clamp<long>(n, m_slider->minimum(), m_slider->maximum())));
}

// Answers whether the position changed, which lets the drag code skip valueEdited while the
// pointer stays within one step.
bool DoubleSlider::moveTo(int n)
{
    if (n == m_slider->value())
        return false;
    m_moving = true;
    m_slider->setValue(n);
    m_moving = false;
    return true;
}

int DoubleSlider::stepAtX(int x) const
{
    // Rebuilds the style option by hand so that the style reports the groove and handle as it lays
    // them out for this slider.
    QStyleOptionSlider option;
    option.initFrom(m_slider);
    option.orientation = Qt::Horizontal;
    option.minimum = m_slider->minimum();
    option.maximum = m_slider->maximum();
    option.sliderPosition = m_slider->sliderPosition();
    option.sliderValue = m_slider->value();
    option.subControls = QStyle::SC_All;
    QStyle *style = m_slider->style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, m_slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
    // The handle's centre can only travel the groove less one handle width. With a 200 px groove
    // at 0 and a 20 px handle, x 100 gives position 90 of 180, the middle of the range. At least 1
    // keeps the span usable on a tiny slider.
    const int span = std::max(1, groove.width() - handle.width());
    const int position = std::clamp(x - groove.x() - handle.width() / 2, 0, span);
    return QStyle::sliderValueFromPosition(option.minimum, option.maximum, position, span, option.upsideDown);
}

double DoubleSlider::valueAtX(int x) const { return m_step * stepAtX(x); }

// The target may lie outside the range, as wholeAdjustment clamps it. No value means the key is
// not one that moves the slider.
std::optional<int> DoubleSlider::keyTarget(int key) const
{
    const int n = m_slider->value();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return n - 1;
    case Qt::Key_Right:
    case Qt::Key_Up:
        return n + 1;
    case Qt::Key_PageDown:
        return n - m_slider->pageStep();
    case Qt::Key_PageUp:
        return n + m_slider->pageStep();
    case Qt::Key_Home:
        return m_slider->minimum();
    case Qt::Key_End:
        return m_slider->maximum();
    default:
        return std::nullopt;
    }
}

void DoubleSlider::wholeAdjustment(int n)
{
    n = std::clamp(n, m_slider->minimum(), m_slider->maximum());
    // At a limit, or for any key that changes nothing, no signals are sent, so the owner sees no
    // empty adjustment.
    if (n == m_slider->value())
        return;
    emit adjustmentStarted();
    m_adjusting = true;
    moveTo(n);
    emit valueEdited(value());
    m_adjusting = false;
    emit adjustmentFinished();
}

void DoubleSlider::finishDrag()
{
    // Release, hide and disable can all arrive for one drag. The flag is cleared before the signal
    // goes out, so adjustmentFinished is sent once per drag even if a slot hides the slider.
    if (!m_dragging)
        return;
    m_dragging = false;
    m_adjusting = false;
    m_slider->setSliderDown(false);
    emit adjustmentFinished();
}

bool DoubleSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_slider)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a quick pair as a double click, so it has to start a drag as
    // well.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_dragging)
            return true;
        // The press never reaches QSlider, so focus on click is given here.
        if (m_slider->focusPolicy() & Qt::ClickFocus)
            m_slider->setFocus(Qt::MouseFocusReason);
        m_dragging = true;
        m_adjusting = true;
        m_slider->setSliderDown(true);
        emit adjustmentStarted();
        // The handle jumps to the pointer at once. A press on the current step still starts an
        // adjustment but sends no valueEdited.
        if (moveTo(stepAtX(int(mouse->position().x()))))
            emit valueEdited(value());
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragging && moveTo(stepAtX(int(mouse->position().x()))))
            emit valueEdited(value());
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Releasing another button leaves the drag running.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            finishDrag();
        return true;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        // A slider that goes away or is disabled mid-drag gets no release: end the
        // adjustment now, so its owner stores what was shown.
        finishDrag();
        // Only observed: the slider still has to handle its own hiding or disabling.
        return false;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<int> target = keyTarget(key->key());
        if (!target)
            return false;
        // Value keys are swallowed during a drag, since a second adjustment must not start inside
        // the running one.
        if (!m_dragging)
            wholeAdjustment(*target);
        return true;
    }
    case QEvent::Wheel:
        // Returning true keeps the wheel from changing the value, and ignoring the event lets it
        // pass on to the parent, such as a scroll area.
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace kinora::widgets
