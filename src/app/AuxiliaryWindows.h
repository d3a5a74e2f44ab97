#pragma once

class QLabel;
class QWidget;

namespace kinora::app {

// Escape and Ctrl+W close `window`, as they close any secondary window (About, Settings).
void closeWithEscapeOrCtrlW(QWidget *window);

// Shows `window` over `over` (centred on it, inside the usable area of its screen) and gives
// it the keyboard. A window already on screen stays where the user left it and is raised;
// without `over` the window opens where the window manager puts it.
void presentOver(QWidget *window, const QWidget *over);

// The application's icon at `side` x `side` pixels, as a label of `parent` named
// "applicationIcon"; none when the application has no icon, so that a window leaves no empty
// band where it would be.
QLabel *applicationIconLabel(QWidget *parent, int side);

} // namespace kinora::app
