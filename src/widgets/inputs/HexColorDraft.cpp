/*
 * Holds the text and colour of a hex colour field while the user types, apart from any widget.
 * Gaining focus opens an edit, changes to the text mark it as typed, and a commit or cancel closes
 * it. A commit turns valid text into a colour, or reports the refused text and shows the current
 * colour again. The helpers normalise typed digits and word the refusal.
 */
#include "widgets/inputs/HexColorDraft.h"

#include "widgets/HexColor.h"

#include <QCoreApplication>

#include <algorithm>

namespace kinora::widgets {

namespace {

// Lower-case letters fail here, so the caller converts to upper case first.
bool isHexFieldDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F');
}

} // namespace

QString hexFieldDigits(const std::optional<QColor> &color)
{
    const QString code = color ? widgets::hexString(*color) : QStringLiteral("#000000");
    return code.sliced(1).toUpper();
}

// Blanks are dropped before the "#" signs, and only at the ends: " #f0a " gives "FF00AA", while "#
// f0a" keeps its inner blank and is refused. Lengths other than 3 and 6 give nullopt.
std::optional<QString> normalizedHexDigits(QStringView typed)
{
    qsizetype begin = 0;
    qsizetype end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(typed[begin]))
        ++begin;
    while (end > begin && blank(typed[end - 1]))
        --end;
    while (begin < end && typed[begin] == u'#')
        ++begin;
    while (end > begin && typed[end - 1] == u'#')
        --end;
    const QString digits = typed.sliced(begin, end - begin).toString().toUpper();
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isHexFieldDigit))
        return std::nullopt;
    if (digits.size() == 6)
        return digits;
    if (digits.size() == 3) {
        QString doubled;
        doubled.reserve(6);
        for (QChar c : digits)
            doubled.append(c).append(c);
        return doubled;
    }
    return std::nullopt;
}

QString hexRefusalText(const QString &typed)
{
    return QCoreApplication::translate("kinora::strip::HexColorField",
                                       "\u201C%1\u201D isn\u2019t a color code. Type 3 or 6 hex digits (0\u20139, "
                                       "A\u2013F), like F0A or 1E4D47.")
        .arg(typed.trimmed());
}

HexColorDraft::HexColorDraft(std::optional<QColor> color) : m_color(std::move(color)), m_text(displayHex()) {}

void HexColorDraft::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    // During an edit the typed text stays, but the new colour is already stored, so commit
    // compares against it and cancel shows it.
    if (!m_editing)
        m_text = displayHex();
}

void HexColorDraft::focusGained()
{
    m_editing = true;
    m_editedSinceFocus = false;
}

void HexColorDraft::edited(const QString &text)
{
    m_text = text;
    // Text set outside an edit is stored without counting as typing, so a commit does not turn it
    // into a colour.
    if (m_editing)
        m_editedSinceFocus = true;
}

HexColorDraft::Commit HexColorDraft::commit()
{
    // Read before the flags are cleared, as the rest of the method depends on it.
    const bool typed = m_editedSinceFocus;
    m_editing = false;
    m_editedSinceFocus = false;
    // Leaving without typing is no edit: with no colour it would otherwise write the black the
    // field only shows, and after a change from elsewhere it would undo that change.
    const std::optional<QString> digits = typed ? normalizedHexDigits(m_text) : std::nullopt;
    if (!digits) {
        Commit refusal;
        // Blank text goes back to the current colour without a refusal.
        if (typed && !m_text.trimmed().isEmpty())
            refusal.refused = m_text;
        m_text = displayHex();
        return refusal;
    }
    m_text = *digits;
    const QString code = u'#' + digits->toLower();
    // With no colour this is empty and differs from every code, so typing 000000 then still writes
    // black.
    const QString current = m_color ? widgets::hexString(*m_color) : QString();
    Commit result;
    // An unchanged code sets committed but not write, which leaves the stored colour untouched,
    // including any precision or opacity the code cannot express.
    if (code != current) {
        m_color = widgets::colorFromHex(code);
        result.write = m_color;
    }
    result.committed = code;
    return result;
}

// Only the text is reset; a colour set during the edit stays.
void HexColorDraft::cancel()
{
    m_editing = false;
    m_editedSinceFocus = false;
    m_text = displayHex();
}

} // namespace kinora::widgets
