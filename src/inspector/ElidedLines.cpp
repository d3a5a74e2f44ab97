/*
 * Fits text into a limited number of lines by wrapping it with QTextLayout and ending the last
 * line with an ellipsis when text remains. The label keeps the full text in m_full and refits from
 * it on each resize and font change, so a wider label gets back words that an earlier fit had cut.
 */
#include "inspector/ElidedLines.h"

#include "platform/ui/PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace kinora::inspector {

QString elidedToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    // A label without a width yet has nothing to measure against, so the text comes back whole.
    if (width <= 0 || maxLines <= 0)
        return text;
    QStringList shown;
    const QStringList paragraphs = text.split(u'\n');
    const QFontMetrics metrics(font);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line breaks, so it must be set before textLength is
            // read.
            line.setLineWidth(width);
            const bool lastRoom = shown.size() == maxLines - 1;
            const bool more = line.textStart() + line.textLength() < paragraph.size() || p + 1 < paragraphs.size();
            if (lastRoom && more) {
                // The rest of the text, run together, cut to what the last line holds.
                QString rest = paragraph.mid(line.textStart());
                for (qsizetype q = p + 1; q < paragraphs.size(); ++q)
                    rest += u' ' + paragraphs.at(q);
                QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
                if (cut == rest) {
                    // The line holds the rest of this paragraph, but more paragraphs follow.
                    cut = rest + QChar(0x2026);
                    // Drops the character just before the ellipsis until the line fits; the size
                    // check keeps the ellipsis itself even when the width is too small for it.
                    while (cut.size() > 1 && metrics.horizontalAdvance(cut) > width)
                        cut.remove(cut.size() - 2, 1);
                }
                shown << cut;
                layout.endLayout();
                return shown.join(u'\n');
            }
            shown << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            shown << QString();
    }
    return text;
}

ElidedLinesLabel::ElidedLinesLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(text, parent), m_full(text), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setToolTip(ui::plainToolTip(text));
    setAccessibleName(text);
}

void ElidedLinesLabel::fit()
{
    const QString shown = elidedToLines(m_full, font(), contentsRect().width(), m_maxLines);
    // setText can make the layout resize the label and so call fit again; skipping an equal text
    // ends that round.
    if (shown != QLabel::text())
        setText(shown);
}

void ElidedLinesLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLinesLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

} // namespace kinora::inspector
