/*
 * Watches the application's events for key presses, gathers what is true at that moment and
 * carries out the command the key rules answer with. eventFilter() hands a press to
 * handleKeyPress(), which pairs keyPressOf() with contextFor(), asks decideKey() and passes the
 * result to run(). Focus changes go through the same filter and leave a record of the widget
 * reached with Tab, which contextFor() reads on a later press. The window, controller and
 * organizer card are weak pointers, so each is tested before use and may go away first.
 */
#include "app/WindowKeyMonitor.h"

#include "app/OrganizerCardState.h"
#include "app/WindowOverlays.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "editing/ElementClipboard.h"
#include "editing/ZoomEdits.h"
#include "library/MediaPaste.h"
#include "preview/PreviewEngine.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kinora::app {

// A read-only field is no text entry, as typing changes nothing in it. Null, which
// QApplication::focusWidget() returns when nothing has the focus, gives false.
bool isTextEntry(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    // A spin box holds the focus on behalf of the line edit inside it, so the line edit test above
    // does not catch it; an editable combo box below works the same way.
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

// Qt numbers the letter keys in sequence, so the distance from Key_A picks the letter: Ctrl+D
// arrives as Key_D, 3 past Key_A, and gives "d" with or without Shift. Other keys use the event's
// own text in lower case, which may be empty for keys that type nothing.
KeyPress keyPressOf(const QKeyEvent &event)
{
    KeyPress press;
    press.qtKey = event.key();
    press.modifiers = event.modifiers();
    press.nativeScanCode = event.nativeScanCode();
    // With Ctrl held the event's text is a control character; the key names the letter.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        press.charactersIgnoringModifiers = QString(QChar(u'a' + (event.key() - Qt::Key_A)));
    else
        press.charactersIgnoringModifiers = event.text().toLower();
    return press;
}

WindowKeyMonitor::WindowKeyMonitor(QWidget &window, ProjectController &controller, QObject *parent)
    : QObject(parent), m_window(&window), m_controller(&controller)
{
    // On the application rather than the window, so that presses in dialogs and tool windows are
    // seen too, before the widget they are sent to.
    qApp->installEventFilter(this);
}

WindowKeyMonitor::~WindowKeyMonitor()
{
    // Needs the application object, so the monitor must not outlive it.
    qApp->removeEventFilter(this);
}

// Returning true stops the press from reaching its widget. A press that the widget ignores is
// offered again by Qt for each parent up to the window, so one key can pass through here several
// times with different receivers.
bool WindowKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // Focus gained in another way, such as a click, clears the record, so it never names a
        // widget that was reached by keyboard earlier and then clicked.
        m_focusedByKeyboard = keyboard ? static_cast<QWidget *>(watched) : nullptr;
        return false;
    }
    // The native window behind a widget window gets the press first and is no widget; skipping it
    // means the press is judged with the widget it is meant for.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    return handleKeyPress(static_cast<QKeyEvent *>(event), watched);
}

// An early return leaves the facts at their defaults, without asking the controller for anything.
KeyContext WindowKeyMonitor::contextFor(const QObject *receiver) const
{
    KeyContext context;
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    if (!m_window || !m_controller || !widget)
        return context;

    // An open menu or other pop-up keeps its keys, as menus do everywhere; so does a card
    // over the window (an export's), whose Escape and Return are its own.
    if (QApplication::activePopupWidget())
        return context;
    // Goes up through the parents, so a button or label inside a card counts as the card.
    for (const QObject *walk = widget; walk; walk = walk->parent()) {
        if (qobject_cast<const WindowOverlays *>(walk))
            return context;
    }
    // The window itself, or a dialog, sheet or tool window that belongs to it.
    const QWidget *top = widget->window();
    // Climbs from window to window: for a dialog opened from another dialog of this window, the
    // second step reaches m_window. A window with no parent ends the walk with inOwnWindow
    // untouched.
    for (const QWidget *walk = top; walk; walk = walk->parentWidget() ? walk->parentWidget()->window() : nullptr) {
        if (walk == m_window) {
            context.inOwnWindow = true;
            break;
        }
    }
    context.inMainWindow = top == m_window && QApplication::activeWindow() == m_window;

    ProjectController &controller = *m_controller;
    context.typing = isTextEntry(QApplication::focusWidget()) || controller.engine().isEditingText();
    // A button clicked with the mouse leaves Space to the playback, as buttons that take no focus
    // from a click do elsewhere; one reached with Tab presses with Space.
    QWidget *focused = QApplication::focusWidget();
    // The record is a weak pointer, so a new button created at a deleted one's address is not
    // mistaken for it.
    context.buttonReachedByKeyboard =
        focused && focused == m_focusedByKeyboard && qobject_cast<const QAbstractButton *>(focused);
    context.exporting = controller.isExporting();
    context.organizerCardOpen = m_organizerCard && m_organizerCard->bucket().has_value();
    // Bare ids are enough for this flag, while the ones below look up the segment or element
    // itself.
    context.hasSelectionToClear = controller.selectedElementID() || controller.engine().selectedElement()
        || controller.selectedZoomSegmentID();
    // A selected segment goes before the element on Delete.
    context.hasSelectedZoomSegment = selectedZoomSegment(controller).has_value();
    context.hasSelectedCallout = editing::selectedCalloutSegment(controller).has_value();
    // Only what the window can carry out counts as selected for the Delete and Ctrl keys.
    context.hasSelectedElement = selectedElement(controller).has_value() && bool(controller.hooks().deleteElement);
    context.hasDuplicatableElement =
        duplicatableSelectedElement(controller).has_value() && bool(controller.hooks().duplicateElement);
    context.hasCopyableElement = editing::copyableSelectedElement(controller).has_value();
    context.clipboardHoldsCurrentElement = editing::ElementClipboard::shared().currentEntry() != nullptr;
    context.pasteboardHasMedia = library::canPaste(library::PasteTarget::media);
    return context;
}

bool WindowKeyMonitor::handleKeyPress(QKeyEvent *event, const QObject *receiver)
{
    if (!m_controller)
        return false;
    const KeyDecision decision = decideKey(keyPressOf(*event), contextFor(receiver));
    if (!decision.consume)
        return false;
    // A press may be consumed with the command none; it is then swallowed and run() does nothing.
    run(decision.command);
    return true;
}

// Needs a live controller, which handleKeyPress() has tested. The selection is looked up again
// here instead of being carried over from the context, and a lookup that finds nothing makes the
// command do nothing.
void WindowKeyMonitor::run(KeyCommand command)
{
    ProjectController &controller = *m_controller;
    switch (command) {
    case KeyCommand::none: return;
    case KeyCommand::closeOrganizerCard:
        if (m_organizerCard)
            m_organizerCard->closeCard();
        return;
    case KeyCommand::clearSelection: clearSelection(controller); return;
    case KeyCommand::deleteElement:
        // The hook is called untested: contextFor() reports no selected element while it is unset,
        // and duplicating follows the same rule.
        if (const std::optional<SceneElement> element = selectedElement(controller))
            controller.hooks().deleteElement(*element);
        return;
    case KeyCommand::duplicateElement:
        if (const std::optional<SceneElement> element = duplicatableSelectedElement(controller))
            controller.hooks().duplicateElement(*element);
        return;
    case KeyCommand::playPause: togglePlayback(controller); return;
    case KeyCommand::previousSceneStart: jumpToPreviousSceneStart(controller); return;
    case KeyCommand::nextSceneStart: jumpToNextSceneStart(controller); return;
    case KeyCommand::stepBackOneFrame: stepFrames(controller, -1); return;
    case KeyCommand::stepForwardOneFrame: stepFrames(controller, 1); return;
    case KeyCommand::copyElement:
        if (const std::optional<SceneElement> element = editing::copyableSelectedElement(controller))
            editing::ElementClipboard::shared().copy(*element, controller.document());
        return;
    case KeyCommand::pasteElement: editing::pasteElement(controller, editing::ElementClipboard::shared()); return;
    // The result is dropped because the press counts as consumed whether or not anything was
    // pasted.
    case KeyCommand::pasteMedia: (void)library::pasteMedia(controller); return;
    case KeyCommand::deleteZoomSegment:
        if (const std::optional<SceneZoomSegment> zoom = selectedZoomSegment(controller))
            editing::deleteZoomSegment(controller, zoom->scene, zoom->segment.id);
        return;
    case KeyCommand::deleteCallout:
        if (const std::optional<editing::SceneCalloutSegment> callout = editing::selectedCalloutSegment(controller))
            editing::deleteCallout(controller, *callout->scene, callout->segment.id);
        return;
    }
}

} // namespace kinora::app
