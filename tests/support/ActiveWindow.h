#pragma once

// A test that needs an active window gets one as a user's click on it would give it: the window
// asks the window system for the keyboard, and the test waits until it has it. The window system
// answers asynchronously (an X server without a window manager only once it has mapped the
// window), so the wait has a bound a busy machine meets.
#include <QTest>
#include <QWidget>

namespace kinora::testing {

[[nodiscard]] inline bool makeActive(QWidget &widget, int timeoutMs = 60000)
{
    QWidget *window = widget.window();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, timeoutMs);
}

} // namespace kinora::testing
