/*
 * Lines up scrub fields side by side and paints one shared background beneath them. Adding a field
 * or changing the size runs placeFields(), which tells the fields their place and size. The row
 * also filters the fields' events, because its own painting depends on whether they are shown and
 * enabled.
 */
#include "widgets/inputs/ScrubFieldRow.h"

#include "widgets/inputs/ScrubField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace kinora::widgets {

ScrubFieldRow::ScrubFieldRow(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1); // the hairline between neighbours
}

void ScrubFieldRow::addField(ScrubField *field)
{
    m_fields.append(field);
    layout()->addWidget(field);
    field->installEventFilter(this);
    // A new last field changes its neighbours as well: the lone field of a row goes from only to
    // first, and a former last one becomes middle.
    placeFields();
}

void ScrubFieldRow::setControlSize(ControlSize size)
{
    if (size == m_controlSize)
        return;
    m_controlSize = size;
    placeFields();
}

void ScrubFieldRow::placeFields()
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        ScrubFieldPosition position = ScrubFieldPosition::middle;
        if (m_fields.size() == 1)
            position = ScrubFieldPosition::only;
        else if (i == 0)
            position = ScrubFieldPosition::first;
        else if (i == m_fields.size() - 1)
            position = ScrubFieldPosition::last;
        // Hidden fields still count for the positions, which follow the order of adding.
        m_fields[i]->setGroupPosition(position);
        m_fields[i]->setControlSize(m_controlSize);
    }
    update();
}

bool ScrubFieldRow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::Show:
    case QEvent::Hide:
        update();
        break;
    default:
        break;
    }
    // The event is watched, not consumed, so the field still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void ScrubFieldRow::paintEvent(QPaintEvent *)
{
    // Under each field, in its shape: the gaps between them stay open as hairlines. A disabled
    // field dims itself, so its background is dimmed here alike.
    QPainter painter(this);
    for (const ScrubField *field : std::as_const(m_fields)) {
        if (field->isHidden())
            continue;
        painter.setOpacity(field->isEnabled() ? 1.0 : inputCellDisabledOpacity);
        paintInputCell(painter, field->geometry(), inputCellCorners(field->groupPosition()), InputCellLayers{},
                       palette());
    }
}

} // namespace kinora::widgets
