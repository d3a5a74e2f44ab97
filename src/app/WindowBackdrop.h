#pragma once

#include <QObject>

namespace kinora::app {

// Installed on the application: every window and dialog it shows is filled by the X server with
// the window's background colour from the moment it is mapped, until its first frame is drawn
// over it. Without it the X server shows what was on the screen there, black on many displays,
// for the frame or two before the first one.
class WindowBackdrop : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kinora::app
