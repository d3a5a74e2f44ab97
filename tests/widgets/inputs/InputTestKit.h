#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include "support/ActiveWindow.h"

// Drives the inspector's inputs the way the window system does: mouse events with fractional
// global positions (a scrub reads only those), typing into the cell's line edit.
namespace kinora::testing {

inline void sendInputMouse(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButton button,
                           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// A press on `target` at `global`, moves to other global positions, a release.
class InputPointer
{
public:
    InputPointer(QWidget *target, QPointF global) : m_target(target), m_at(global) {}

    void press(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendInputMouse(m_target, QEvent::MouseButtonPress, m_at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void moveTo(QPointF global, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_at = global;
        sendInputMouse(m_target, QEvent::MouseMove, m_at, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void moveBy(QPointF delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { moveTo(m_at + delta, modifiers); }
    void release()
    {
        sendInputMouse(m_target, QEvent::MouseButtonRelease, m_at, Qt::LeftButton, Qt::NoButton);
    }
    QPointF at() const { return m_at; }

private:
    QWidget *m_target;
    QPointF m_at;
};

// Shows a window holding the inputs and waits until it takes the keyboard.
inline bool showInputWindow(QWidget &window)
{
    window.resize(240, 60);
    window.show();
    return makeActive(window);
}

} // namespace kinora::testing
