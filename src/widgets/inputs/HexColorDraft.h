#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

// The rules of the hex colour field apart from its widget: what it shows for a colour, which
// typed texts it takes, and one editing period from focus to commit or Escape. Pure.
namespace kinora::widgets {

// The colour's six digits in upper case ("1E4D47"); "000000" without a colour.
QString hexFieldDigits(const std::optional<QColor> &color);

// Typed text as six upper-case digits: spaces and tabs at both ends and runs of "#" at both ends
// are dropped; six digits are taken as they are, three are doubled ("F0A" -> "FF00AA"); anything
// else is refused.
std::optional<QString> normalizedHexDigits(QStringView typed);

// Why typed text is not a colour code, to show where it was typed.
QString hexRefusalText(const QString &typed);

class HexColorDraft
{
public:
    explicit HexColorDraft(std::optional<QColor> color = std::nullopt);

    // What the field's text is.
    const QString &text() const { return m_text; }
    const std::optional<QColor> &color() const { return m_color; }
    bool isEditing() const { return m_editing; }
    QString displayHex() const { return hexFieldDigits(m_color); }

    // The colour changed elsewhere: the text follows, unless the field is being edited.
    void setColor(const std::optional<QColor> &color);

    void focusGained();
    // The user changed the text.
    void edited(const QString &text);

    struct Commit
    {
        std::optional<QColor> write; // the colour to write, when it differs
        std::optional<QString> committed; // "#rrggbb" for the owner, when the user typed
        std::optional<QString> refused;   // the typed text, when it was no colour code
    };
    // Focus lost other than by Escape. Text that is refused, or text nobody typed, writes
    // nothing and shows the colour's digits again; a colour set elsewhere during the edit then
    // stays.
    Commit commit();
    // Escape: nothing is written, the text shows the colour again.
    void cancel();

private:
    std::optional<QColor> m_color;
    QString m_text;
    bool m_editing = false;
    bool m_editedSinceFocus = false;
};

} // namespace kinora::widgets
