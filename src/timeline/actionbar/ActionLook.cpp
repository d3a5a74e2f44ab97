/*
 * Paints the small glyph and value text used in the action bar's rows. Both widgets fix their size
 * at construction, so a setter has to schedule a repaint but no new layout, and it skips even that
 * when the value is unchanged.
 */
#include "timeline/actionbar/ActionLook.h"

#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QPainter>

namespace kinora::timeline {

QFont actionFont(const QFont &base, int pixels)
{
    return widgets::fontOfPixelSize(base, pixels, QFont::Medium);
}

ActionGlyph::ActionGlyph(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
{
    // Within a constructor the virtual call reaches this class's own sizeHint, not an override in
    // a subclass.
    setFixedSize(sizeHint());
}

void ActionGlyph::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void ActionGlyph::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void ActionGlyph::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize ActionGlyph::sizeHint() const { return QSize(16, 22); }

void ActionGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const QColor color = widgets::hierarchicalColor(
        palette(), m_dimmed ? widgets::Hierarchy::secondary : widgets::Hierarchy::primary);
    // Centres a 14 px box in the widget. At 16 by 22 the centres are (8, 11) and (7, 7), so the
    // box moves by (1, 4).
    const QRectF box(QPointF(0, 0), QSizeF(14, 14));
    ui::paintSymbol(painter, box.translated(QRectF(rect()).center() - box.center()), m_symbol, color);
}

ActionValueText::ActionValueText(int width, QWidget *parent) : QWidget(parent), m_width(width)
{
    // sizeHint reads m_width, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

void ActionValueText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize ActionValueText::sizeHint() const { return QSize(m_width, 22); }

void ActionValueText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(actionFont(font(), 11));
    painter.setPen(widgets::hierarchicalColor(palette(), widgets::Hierarchy::secondary));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace kinora::timeline
