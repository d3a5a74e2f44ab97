#pragma once

#include "app/KeyShortcuts.h"

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

class OrganizerCardState;

// The document window's own keys (plain keys for the playhead and selection, Ctrl+D), seen
// before the focused widget and the menus: an application-wide filter while the window's
// content is shown. It only gathers the facts of a press and carries out what decideKey()
// decides; keys it does not take go on unchanged.
class WindowKeyMonitor : public QObject
{
    Q_OBJECT
public:
    WindowKeyMonitor(QWidget &window, ProjectController &controller, QObject *parent = nullptr);
    ~WindowKeyMonitor() override;

    // What is true for a key delivered to `receiver` now.
    KeyContext contextFor(const QObject *receiver) const;
    // The window's organizer card, which Escape closes while it is open.
    void setOrganizerCard(OrganizerCardState *card) { m_organizerCard = card; }
    // Decides and carries out one key press; true when it was consumed.
    bool handleKeyPress(QKeyEvent *event, const QObject *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(KeyCommand command);

    QPointer<QWidget> m_window;
    QPointer<ProjectController> m_controller;
    QPointer<OrganizerCardState> m_organizerCard;
    // The widget that last took the focus, when it took it from Tab or Backtab.
    QPointer<QWidget> m_focusedByKeyboard;
};

// The press as the rules read it: the key, its modifiers, the X keycode and the character
// the layout types on it without modifiers.
KeyPress keyPressOf(const QKeyEvent &event);

// Whether keys typed into the widget are text: an editable field of any kind.
bool isTextEntry(const QWidget *widget);

} // namespace kinora::app
