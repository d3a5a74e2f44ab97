#pragma once

// Drag and mouse events sent to a widget as a user's drag and pointer send them,
// built from the drag's own data.
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

namespace kinora::testing {

// What a drop target made of one drag event.
struct DragAnswer
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

inline DragAnswer sendDrag(QWidget *target, QEvent::Type type, QPointF at, const QMimeData &data)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    if (type == QEvent::DragEnter) {
        QDragEnterEvent event(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return {event.isAccepted() && event.dropAction() != Qt::IgnoreAction, event.dropAction()};
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent event(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    QDropEvent event(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return {event.isAccepted(), event.dropAction()};
}

inline void sendDragLeave(QWidget *target)
{
    QDragLeaveEvent event;
    QApplication::sendEvent(target, &event);
}

// A press or release of the left button, or a move with `held` buttons down.
inline void sendMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace kinora::testing
