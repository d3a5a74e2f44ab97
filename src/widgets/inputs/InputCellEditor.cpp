#include "widgets/inputs/InputCellEditor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace kinora::widgets {

namespace {
// Set on the text while a click's request to type waits for its focus.
constexpr char kTypingAsked[] = "typingAsked";
} // namespace

InputCellEditor::InputCellEditor(QWidget *cell, Qt::Alignment alignment)
    : QObject(cell), m_cell(cell), m_edit(new QLineEdit(cell)), m_catcher(new QWidget(cell))
{
    m_edit->setObjectName(QStringLiteral("inputText"));
    m_edit->setFrame(false);
    m_edit->setAlignment(alignment | Qt::AlignVCenter);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Typing starts with a click or with Tab, never because a window gave its first focus to
    // the cell (see the focus-in below).
    m_edit->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    cell->setFocusProxy(m_edit);

    m_catcher->setObjectName(QStringLiteral("inputClickCatcher"));
    m_catcher->setCursor(Qt::IBeamCursor);
    m_catcher->installEventFilter(this);
}

void InputCellEditor::setGeometry(const QRect &rect)
{
    m_edit->setGeometry(rect);
    m_catcher->setGeometry(rect);
    m_catcher->raise();
}

void InputCellEditor::startTyping()
{
    if (m_cell->isEnabled() && !m_typing) {
        // In a window not yet active the focus arrives on activation, as the window's.
        m_edit->setProperty(kTypingAsked, true);
        m_edit->setFocus(Qt::MouseFocusReason);
    }
}

void InputCellEditor::stopTyping()
{
    if (m_typing)
        m_edit->clearFocus();
}

void InputCellEditor::gained()
{
    m_edit->setProperty(kTypingAsked, false);
    if (m_typing)
        return;
    m_typing = true;
    m_escaping = false;
    m_catcher->hide();
    emit typingStarted();
    // Queued: the line edit may still place a caret of its own while it takes focus.
    QMetaObject::invokeMethod(
        m_edit,
        [edit = m_edit] {
            if (edit->hasFocus())
                edit->selectAll();
        },
        Qt::QueuedConnection);
}

void InputCellEditor::lost()
{
    if (!m_typing)
        return;
    const InputTypingEnd end = m_escaping ? InputTypingEnd::escape : InputTypingEnd::commit;
    m_typing = false;
    m_escaping = false;
    m_catcher->show();
    m_catcher->raise();
    emit typingEnded(end);
}

bool InputCellEditor::consumes(int key) const
{
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || m_handledKeys.contains(key);
}

bool InputCellEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_catcher) {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            startTyping();
            return true;
        }
        return false;
    }
    if (watched != m_edit)
        return false;

    switch (event->type()) {
    case QEvent::FocusIn:
        // A window handing its first focus to the first cell in its chain is no request to type.
        if (!m_typing && !m_edit->property(kTypingAsked).toBool()
            && static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason) {
            m_edit->clearFocus();
            return true;
        }
        gained();
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            lost();
        break;
    }
    case QEvent::ShortcutOverride:
        if (m_typing && consumes(static_cast<QKeyEvent *>(event)->key())) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        if (!m_typing)
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            m_escaping = true;
            m_edit->clearFocus();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_edit->clearFocus();
            return true;
        default:
            if (m_keyHandler && m_keyHandler(key))
                return true;
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace kinora::widgets
