#pragma once

#include <QKeyCombination>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace kinora::app {

// What a hover tip shows: a title, an optional explanation, an optional themed icon name at
// the leading edge and an optional keyboard shortcut drawn as a key cap. An eager tip comes
// up sooner; a suppressed one never does.
struct RichTipContent
{
    QString title;
    std::optional<QString> message;
    std::optional<QString> icon;
    std::optional<QKeyCombination> shortcut;
    bool eager = false;
    bool suppressed = false;
};

// What a screen reader says for the site: the message (or the title), then
// ". Shortcut: Control-Shift-Z." when there is a shortcut; empty when suppressed.
QString accessibilityHint(const RichTipContent &tip);

// The key cap text ("Ctrl+Shift+Z", "Ctrl+⏎") and the spoken words ("Control-Shift-Z").
// Modifiers in this desktop's order: Super, Ctrl, Alt, Shift.
QString shortcutGlyphs(QKeyCombination shortcut);
QString keyGlyph(Qt::Key key);
QString spokenShortcut(QKeyCombination shortcut);
QString spokenKeyName(Qt::Key key);

// How long the pointer must rest on a site before its tip shows: quick (50 ms) while another
// tip of the window is up or was hidden less than 0.4 s ago, else 150 ms for an eager tip and
// 500 ms for the others. `sinceLastHide` is empty when no tip was hidden yet.
std::chrono::milliseconds richTipDelay(bool tipVisible, std::optional<std::chrono::milliseconds> sinceLastHide,
                                       bool eager);

// Where the bubble goes, in global coordinates (y grows downwards): centred above the site
// with a 7 px gap (on the pointer's x, kept within the site, when the site is wider than
// 120 px); below the site when there is no room above; kept 4 px inside the screen's
// available area at the sides and the bottom. Without a screen, no flip and no margins.
QPoint richTipPosition(const QRect &site, const QSize &bubble, std::optional<int> pointerX,
                       std::optional<QRect> availableScreen);

} // namespace kinora::app
