#include "app/KeyShortcuts.h"

namespace kinora::app {
namespace {

// The modifiers that count: Shift, Ctrl, Alt and Meta. Keypad and group switches never matter.
constexpr Qt::KeyboardModifiers kCountedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

struct PlainKeyBinding
{
    Qt::Key key;
    bool swallowWhileExporting;
    bool actsWhileTyping;
    KeyCommand command;
};

// Looked up in this order; the first match wins.
constexpr PlainKeyBinding kPlainKeyBindings[] = {
    {Qt::Key_Space, true, false, KeyCommand::playPause},
    {Qt::Key_BracketLeft, true, false, KeyCommand::previousSceneStart},
    {Qt::Key_BracketRight, true, false, KeyCommand::nextSceneStart},
    {Qt::Key_Left, true, false, KeyCommand::previousSceneStart},
    {Qt::Key_Right, true, false, KeyCommand::nextSceneStart},
    {Qt::Key_Up, true, false, KeyCommand::stepBackOneFrame},
    {Qt::Key_Down, true, false, KeyCommand::stepForwardOneFrame},
};

constexpr KeyDecision pass{};
constexpr KeyDecision consumeOnly{true, KeyCommand::none};
constexpr KeyDecision run(KeyCommand command) { return {true, command}; }

bool matches(const KeyPress &press, const KeyCodeRow &row)
{
    // On X11 the keycode names the physical key; elsewhere (or for synthetic keys) the Qt key.
    if (press.nativeScanCode != 0)
        return press.nativeScanCode == row.x11KeyCode;
    return press.qtKey == row.qtKey;
}

// The table's key that was pressed, if any.
std::optional<Qt::Key> tableKeyOf(const KeyPress &press)
{
    for (const KeyCodeRow &row : keyCodeTable()) {
        if (matches(press, row))
            return row.qtKey;
    }
    // A layout whose key differs from the PC keycode table still has its Qt key.
    if (press.nativeScanCode != 0) {
        for (const KeyCodeRow &row : keyCodeTable()) {
            if (press.qtKey == row.qtKey && row.qtKey != Qt::Key_BracketLeft && row.qtKey != Qt::Key_BracketRight)
                return row.qtKey;
        }
    }
    return std::nullopt;
}

// A dialog or a field keeps its own Escape; then an open organizer card closes; only then
// does the window clear its selection.
KeyDecision escape(bool anyModifier, const KeyContext &c)
{
    if (anyModifier || c.typing || !c.inMainWindow)
        return pass;
    if (c.organizerCardOpen)
        return run(KeyCommand::closeOrganizerCard);
    if (c.exporting)
        return pass;
    return c.hasSelectionToClear ? run(KeyCommand::clearSelection) : pass;
}

KeyDecision deleteKey(bool anyModifier, const KeyContext &c)
{
    if (anyModifier || c.exporting || c.typing || !c.inMainWindow)
        return pass;
    if (c.hasSelectedZoomSegment)
        return run(KeyCommand::deleteZoomSegment);
    if (c.hasSelectedCallout)
        return run(KeyCommand::deleteCallout);
    if (c.hasSelectedElement)
        return run(KeyCommand::deleteElement);
    return pass;
}

KeyDecision copy(const KeyContext &c)
{
    if (c.typing || !c.inMainWindow || !c.hasCopyableElement)
        return pass;
    return run(KeyCommand::copyElement);
}

KeyDecision paste(const KeyContext &c)
{
    if (c.typing || !c.inMainWindow)
        return pass;
    if (c.clipboardHoldsCurrentElement)
        return run(KeyCommand::pasteElement);
    if (c.pasteboardHasMedia)
        return run(KeyCommand::pasteMedia);
    return pass;
}

KeyDecision duplicate(const KeyContext &c)
{
    if (c.typing || !c.inMainWindow || c.exporting || !c.hasDuplicatableElement)
        return pass;
    return run(KeyCommand::duplicateElement);
}

} // namespace

const QList<KeyCodeRow> &keyCodeTable()
{
    // X keycodes are evdev codes + 8: ESC 1, BACKSPACE 14, DELETE 111, SPACE 57,
    // LEFTBRACE 26, RIGHTBRACE 27, LEFT 105, RIGHT 106, DOWN 108, UP 103.
    static const QList<KeyCodeRow> table{
        {Qt::Key_Escape, 9},
        {Qt::Key_Backspace, 22},
        {Qt::Key_Delete, 119},
        {Qt::Key_Space, 65},
        {Qt::Key_BracketLeft, 34},
        {Qt::Key_BracketRight, 35},
        {Qt::Key_Left, 113},
        {Qt::Key_Right, 114},
        {Qt::Key_Down, 116},
        {Qt::Key_Up, 111},
    };
    return table;
}

std::optional<KeyCodeRow> keyCodeRow(Qt::Key key)
{
    for (const KeyCodeRow &row : keyCodeTable()) {
        if (row.qtKey == key)
            return row;
    }
    return std::nullopt;
}

KeyDecision decideKey(const KeyPress &press, const KeyContext &context)
{
    if (!context.inOwnWindow)
        return pass;
    const Qt::KeyboardModifiers held = press.modifiers & kCountedModifiers;
    const bool anyModifier = held != Qt::NoModifier;
    const std::optional<Qt::Key> key = tableKeyOf(press);

    if (key == Qt::Key_Escape)
        return escape(anyModifier, context);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return deleteKey(anyModifier, context);

    // The three Ctrl shortcuts follow the character the layout types.
    if (held == Qt::ControlModifier) {
        const QString &chars = press.charactersIgnoringModifiers;
        if (chars == QLatin1String("c"))
            return copy(context);
        if (chars == QLatin1String("v"))
            return paste(context);
        if (chars == QLatin1String("d"))
            return duplicate(context);
    }

    if (!key)
        return pass;
    for (const PlainKeyBinding &binding : kPlainKeyBindings) {
        if (binding.key != *key)
            continue;
        if (context.exporting)
            return binding.swallowWhileExporting ? consumeOnly : pass;
        if (!binding.actsWhileTyping && context.typing)
            return pass;
        if (binding.command == KeyCommand::playPause && context.buttonReachedByKeyboard)
            return pass;
        if (anyModifier)
            return pass;
        return run(binding.command);
    }
    return pass;
}

} // namespace kinora::app
