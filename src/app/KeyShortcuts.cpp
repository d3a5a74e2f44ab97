#include "app/KeyShortcuts.h"

namespace kinora::app {
namespace {

// The modifiers that count: Shift, Ctrl (the original's Command), Alt (Option) and
// Meta (Control). Keypad and group switches never matter.
constexpr Qt::KeyboardModifiers kCountedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

constexpr quint16 kEscape = 53, kDelete = 51, kForwardDelete = 117, kSpace = 49, kLeftBracket = 33,
                  kRightBracket = 30, kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

struct PlainKeyBinding
{
    quint16 appleKeyCode;
    bool swallowWhileExporting;
    bool actsWhileTyping;
    KeyCommand command;
};

// Looked up in this order; the first match wins.
constexpr PlainKeyBinding kPlainKeyBindings[] = {
    {kSpace, true, false, KeyCommand::playPause},
    {kLeftBracket, true, false, KeyCommand::previousSceneStart},
    {kRightBracket, true, false, KeyCommand::nextSceneStart},
    {kLeft, true, false, KeyCommand::previousSceneStart},
    {kRight, true, false, KeyCommand::nextSceneStart},
    {kUp, true, false, KeyCommand::stepBackOneFrame},
    {kDown, true, false, KeyCommand::stepForwardOneFrame},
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

std::optional<quint16> appleKeyCodeOf(const KeyPress &press)
{
    for (const KeyCodeRow &row : keyCodeTable()) {
        if (matches(press, row))
            return row.appleKeyCode;
    }
    // A layout whose key differs from the PC keycode table still has its Qt key.
    if (press.nativeScanCode != 0) {
        for (const KeyCodeRow &row : keyCodeTable()) {
            if (press.qtKey == row.qtKey && row.qtKey != Qt::Key_BracketLeft && row.qtKey != Qt::Key_BracketRight)
                return row.appleKeyCode;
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
        {kEscape, Qt::Key_Escape, 9},
        {kDelete, Qt::Key_Backspace, 22},
        {kForwardDelete, Qt::Key_Delete, 119},
        {kSpace, Qt::Key_Space, 65},
        {kLeftBracket, Qt::Key_BracketLeft, 34},
        {kRightBracket, Qt::Key_BracketRight, 35},
        {kLeft, Qt::Key_Left, 113},
        {kRight, Qt::Key_Right, 114},
        {kDown, Qt::Key_Down, 116},
        {kUp, Qt::Key_Up, 111},
    };
    return table;
}

std::optional<KeyCodeRow> keyCodeRow(quint16 appleKeyCode)
{
    for (const KeyCodeRow &row : keyCodeTable()) {
        if (row.appleKeyCode == appleKeyCode)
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
    const std::optional<quint16> code = appleKeyCodeOf(press);

    if (code == kEscape)
        return escape(anyModifier, context);
    if (code == kDelete || code == kForwardDelete)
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

    if (!code)
        return pass;
    for (const PlainKeyBinding &binding : kPlainKeyBindings) {
        if (binding.appleKeyCode != *code)
            continue;
        if (context.exporting)
            return binding.swallowWhileExporting ? consumeOnly : pass;
        if (!binding.actsWhileTyping && context.typing)
            return pass;
        if (anyModifier)
            return pass;
        return run(binding.command);
    }
    return pass;
}

} // namespace kinora::app
