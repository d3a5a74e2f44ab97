#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace kinora::app {

// The window's plain keys and its three Ctrl shortcuts, decided before menus and the
// focused widget see a key. Pure rules: the window gathers the facts of a key press and
// carries out what the decision names.

// One key the window knows: the Qt key it is, and the X keycode of that key on a PC keyboard
// (evdev code + 8), by which the scene keys are matched whatever the layout types on them.
struct KeyCodeRow
{
    Qt::Key qtKey = Qt::Key_unknown;
    quint32 x11KeyCode = 0;
};

const QList<KeyCodeRow> &keyCodeTable();
std::optional<KeyCodeRow> keyCodeRow(Qt::Key key);

// What the plain-key table does with a key.
enum class KeyCommand
{
    none,
    closeOrganizerCard,
    clearSelection,
    deleteZoomSegment,
    deleteCallout,
    deleteElement,
    copyElement,
    pasteElement,
    pasteMedia,
    duplicateElement,
    playPause,
    previousSceneStart,
    nextSceneStart,
    stepBackOneFrame,
    stepForwardOneFrame,
};

// One key press as the window saw it.
struct KeyPress
{
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode = 0;   // the X keycode; 0 when unknown
    QString charactersIgnoringModifiers; // what the layout types on the key, lower case
};

// What is true at the moment of the press.
struct KeyContext
{
    bool inOwnWindow = false;     // the document window, one of its child windows or sheets
    bool typing = false;          // a text field has focus or a text element is edited in the page
    bool buttonReachedByKeyboard = false; // a button that took the focus from Tab has it: Space presses it
    bool inMainWindow = false;    // the document window itself, not a sheet or child window
    bool exporting = false;
    bool organizerCardOpen = false; // the floating organizer card is shown
    bool hasSelectionToClear = false; // an element (in the editor or the page) or a zoom segment
    bool hasSelectedZoomSegment = false;
    bool hasSelectedCallout = false;
    bool hasSelectedElement = false;
    bool hasCopyableElement = false;
    bool clipboardHoldsCurrentElement = false; // an element was copied and nothing since
    bool pasteboardHasMedia = false;
    bool hasDuplicatableElement = false;
};

struct KeyDecision
{
    bool consume = false;               // the key stops here
    KeyCommand command = KeyCommand::none; // what to run (only when consumed)
    friend bool operator==(const KeyDecision &, const KeyDecision &) = default;
};

KeyDecision decideKey(const KeyPress &press, const KeyContext &context);

} // namespace kinora::app
