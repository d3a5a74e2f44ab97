/*
 * Builds the name field of an inspector section and passes its typing and Return on as signals,
 * leaving the commit to the owner.
 */
#include "inspector/ElementNameRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kinora::inspector {

QLabel *inspectorCaptionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    // Scales from the label's own font, so a 10 point font gives 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

ElementNameRow::ElementNameRow(QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(inspectorCaptionLabel(QStringLiteral("Name"), this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("elementName"));
    m_field->setAccessibleName(QStringLiteral("Name"));
    stack->addWidget(m_field);
    // textEdited fires for typing but not for setText, so showName can fill the field without
    // sending edited back to the owner.
    connect(m_field, &QLineEdit::textEdited, this, &ElementNameRow::edited);
    connect(m_field, &QLineEdit::returnPressed, this, &ElementNameRow::submitted);
}

void ElementNameRow::showName(const QString &name, const QString &placeholder)
{
    m_field->setText(name);
    m_field->setPlaceholderText(placeholder);
}

} // namespace kinora::inspector
