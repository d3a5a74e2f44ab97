#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace kinora::widgets {

// How a spell of typing ended.
enum class InputTypingEnd { commit, escape };

// The typed part of an input cell: a borderless line edit, with a transparent catcher over it
// while not typing, so that a click or Tab starts typing (everything selected) instead of
// placing a caret. Return ends typing and commits, Escape ends it without; both are consumed, so they
// never reach a dialog's buttons or the window's shortcuts. Another window or a popup taking
// the keyboard does not end typing.
class InputCellEditor : public QObject
{
    Q_OBJECT

public:
    InputCellEditor(QWidget *cell, Qt::Alignment alignment);

    QLineEdit *lineEdit() const { return m_edit; }
    void setGeometry(const QRect &rect);
    bool isTyping() const { return m_typing; }

    // Focuses the text when the cell is enabled.
    void startTyping();
    // Ends typing as if the user pressed Return.
    void stopTyping();

    // Further keys the owner consumes while typing (the scrub field's arrows); returns whether it did.
    void setKeyHandler(std::function<bool(QKeyEvent *)> handler) { m_keyHandler = std::move(handler); }
    // Keys a handler takes; they are kept from the window's shortcuts too.
    void setHandledKeys(QList<int> keys) { m_handledKeys = std::move(keys); }

signals:
    void typingStarted();
    void typingEnded(InputTypingEnd end);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void gained();
    void lost();
    bool consumes(int key) const;

    QWidget *m_cell;
    QLineEdit *m_edit;
    QWidget *m_catcher;
    bool m_typing = false;
    bool m_escaping = false;
    std::function<bool(QKeyEvent *)> m_keyHandler;
    QList<int> m_handledKeys;
};

} // namespace kinora::widgets
