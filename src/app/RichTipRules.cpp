/*
 * Turns key shortcuts into text for display and for speech, and decides the wording, delay and
 * place of a tip. Shortcut texts are built from two tables, one of keys and one of modifiers, with
 * Qt's own key name for a key in neither. The functions keep no state: the caller passes in
 * whether a tip is showing, how long ago one was hidden, and the screen area.
 */
#include "app/RichTipRules.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <algorithm>
#include <cmath>

namespace kinora::app {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::RichTips", text);
}

// The glyph is shown as it stands, while the spoken name goes through tr() first.
struct NamedKey
{
    Qt::Key key;
    const char16_t *glyph;
    const char *spoken;
};

constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Space, u"Space", "Space"},
    {Qt::Key_Return, u"\u23CE", "Return"},
    {Qt::Key_Enter, u"\u23CE", "Return"},
    {Qt::Key_Escape, u"\u238B", "Escape"},
    {Qt::Key_Backspace, u"\u232B", "Backspace"},
    // The key cap as Qt writes the key, and as keyboards here label it.
    {Qt::Key_Delete, u"Del", "Delete"},
    {Qt::Key_Tab, u"\u21E5", "Tab"},
    {Qt::Key_Up, u"\u2191", "Up Arrow"},
    {Qt::Key_Down, u"\u2193", "Down Arrow"},
    {Qt::Key_Left, u"\u2190", "Left Arrow"},
    {Qt::Key_Right, u"\u2192", "Right Arrow"},
    {Qt::Key_Home, u"\u2196", "Home"},
    {Qt::Key_End, u"\u2198", "End"},
    {Qt::Key_PageUp, u"\u21DE", "Page Up"},
    {Qt::Key_PageDown, u"\u21DF", "Page Down"},
};

struct NamedModifier
{
    Qt::KeyboardModifier modifier;
    const char *glyph;
    const char *spoken;
};

// The order this desktop writes shortcuts in.
constexpr NamedModifier kModifiers[] = {
    {Qt::MetaModifier, "Super", "Super"},
    {Qt::ControlModifier, "Ctrl", "Control"},
    {Qt::AltModifier, "Alt", "Alt"},
    {Qt::ShiftModifier, "Shift", "Shift"},
};

const NamedKey *namedKey(Qt::Key key)
{
    for (const NamedKey &named : kNamedKeys) {
        if (named.key == key)
            return &named;
    }
    return nullptr;
}

QString plainKey(Qt::Key key)
{
    // PortableText keeps the name independent of the user's language and platform.
    return QKeySequence(key).toString(QKeySequence::PortableText).toUpper();
}

} // namespace

QString keyGlyph(Qt::Key key)
{
    if (const NamedKey *named = namedKey(key))
        return QString::fromUtf16(named->glyph);
    return plainKey(key);
}

QString spokenKeyName(Qt::Key key)
{
    if (const NamedKey *named = namedKey(key))
        return tr(named->spoken);
    return plainKey(key);
}

// Modifiers come out in table order, so Shift+Ctrl+S reads "Ctrl+Shift+S". One that isn't in the
// table, such as the keypad's, is dropped.
QString shortcutGlyphs(QKeyCombination shortcut)
{
    QStringList parts;
    for (const NamedModifier &modifier : kModifiers) {
        if (shortcut.keyboardModifiers().testFlag(modifier.modifier))
            parts << tr(modifier.glyph);
    }
    parts << keyGlyph(shortcut.key());
    return parts.join(QLatin1Char('+'));
}

QString spokenShortcut(QKeyCombination shortcut)
{
    QStringList parts;
    for (const NamedModifier &modifier : kModifiers) {
        if (shortcut.keyboardModifiers().testFlag(modifier.modifier))
            parts << tr(modifier.spoken);
    }
    parts << spokenKeyName(shortcut.key());
    return parts.join(QLatin1Char('-'));
}

QString accessibilityHint(const RichTipContent &tip)
{
    if (tip.suppressed)
        return {};
    // A message replaces the title rather than following it.
    QString hint = tip.message.value_or(tip.title);
    if (tip.shortcut)
        hint += tr(". Shortcut: ") + spokenShortcut(*tip.shortcut) + QLatin1Char('.');
    return hint;
}

std::chrono::milliseconds richTipDelay(bool tipVisible, std::optional<std::chrono::milliseconds> sinceLastHide,
                                       bool eager)
{
    using namespace std::chrono_literals;
    // The limit is exclusive: a tip hidden exactly 400 ms ago no longer counts as recent.
    const bool quick = tipVisible || (sinceLastHide && *sinceLastHide < 400ms);
    if (quick)
        return 50ms;
    return eager ? 150ms : 500ms;
}

QPoint richTipPosition(const QRect &site, const QSize &bubble, std::optional<int> pointerX,
                       std::optional<QRect> availableScreen)
{
    constexpr int gap = 7;
    constexpr int margin = 4;
    const double siteLeft = site.x();
    const double siteRight = site.x() + site.width();
    double centre = siteLeft + site.width() / 2.0;
    // Over a wide site the bubble follows the pointer, held within the site's edges; up to 120
    // wide it stays centred.
    if (site.width() > 120 && pointerX)
        centre = std::clamp(double(*pointerX), siteLeft, siteRight);
    int x = int(std::lround(centre - bubble.width() / 2.0));
    // Above the site by default: with the site at y 50 and a bubble 30 high, y is 50 - 7 - 30 =
    // 13.
    int y = site.y() - gap - bubble.height();
    if (availableScreen) {
        const QRect &v = *availableScreen;
        if (y < v.y())
            y = site.y() + site.height() + gap;
        x = std::max(x, v.x() + margin);
        // Coming after the left limit, the right one wins, so a bubble too wide for the screen
        // runs off its left side.
        x = std::min(x, v.x() + v.width() - bubble.width() - margin);
        // Where the bubble fits neither above nor below, this moves it up over the site.
        y = std::min(y, v.y() + v.height() - bubble.height() - margin);
    }
    return {x, y};
}

} // namespace kinora::app
