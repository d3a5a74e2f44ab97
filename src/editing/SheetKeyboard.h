#pragma once

class QWidget;

namespace kinora::editing {

// Keeps the keyboard with `sheet`, a window-modal sheet over its parent's window: a click on
// the window it blocks gives that window the keyboard (a window manager activates what is
// clicked), and the sheet, while shown, takes it back, so that Escape and Return still reach
// it. Lasts as long as the sheet.
void keepKeyboardOnSheet(QWidget &sheet);

} // namespace kinora::editing
