/*
 * Sets up a checkable, text-only button that shares its row's width, and restores Tab focus across
 * its group whenever it gains focus.
 */
#include "widgets/SegmentButton.h"

#include <QButtonGroup>

namespace kinora::widgets {

SegmentButton::SegmentButton(const QString &text, QWidget *parent) : QToolButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentButton::focusInEvent(QFocusEvent *event)
{
    // The base class has to run first, since it removes Tab focus from the group's other options;
    // the loop then adds that flag back and keeps the other focus flags.
    QToolButton::focusInEvent(event);
    if (QButtonGroup *options = group()) {
        for (QAbstractButton *option : options->buttons())
            option->setFocusPolicy(Qt::FocusPolicy(option->focusPolicy() | Qt::TabFocus));
    }
}

} // namespace kinora::widgets
