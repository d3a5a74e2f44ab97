/*
 * Edits one optional line height through three routes: scrubbing the handle, typing in the field
 * and stepping from assistive technology. They all end in write(), which stores the value, shows
 * it and emits valueEdited; committed follows separately when an edit ends. The handle only
 * forwards mouse events to the row, which keeps the press and scrub state. The row also filters
 * the field's events, since focus and keys there decide when typed text is taken, and it paints
 * the cell around both children.
 */
#include "inspector/LineHeightRow.h"

#include "inspector/TextInspectorRules.h"
#include "platform/ui/Symbols.h"
#include "widgets/inputs/InputAccessibility.h"
#include "widgets/inputs/InputCell.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace kinora::inspector {

// The leading handle: an up-and-down glyph, a column-resize pointer, and the scrub drag.
class LineHeightHandle final : public QWidget
{
public:
    explicit LineHeightHandle(LineHeightRow *row) : QWidget(row), m_row(row)
    {
        setObjectName(QStringLiteral("lineHeightHandle"));
        setCursor(Qt::SplitHCursor);
        setFixedWidth(widgets::inputCellLabelMinimumWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The ink follows the row's state, not the handle's own, so the pointer anywhere over the
        // row strengthens the glyph. The row therefore has to update the handle whenever hovering
        // or scrubbing changes.
        const bool strong = m_row->isHovering() || m_row->isScrubbing();
        const QColor ink = palette().color(strong ? QPalette::WindowText : QPalette::PlaceholderText);
        const QRect glyph(QPoint(0, 0), QSize(10, 10));
        ui::symbolIcon(u"arrow.up.and.down", ink).paint(&painter, glyph.translated(rect().center() - glyph.center()));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_row->handlePressed(event->globalPosition());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The modifiers of each event: a modifier pressed during the drag counts from then on.
        if (event->buttons() & Qt::LeftButton)
            m_row->handleMoved(event->globalPosition(), event->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_row->handleReleased();
    }

private:
    LineHeightRow *m_row;
};

namespace {

// The row is one adjustable element: its field and handle are not exposed on their own.
class LineHeightRowAccessible final : public widgets::SteppedInputAccessible
{
public:
    explicit LineHeightRowAccessible(LineHeightRow *row) : SteppedInputAccessible(row) {}

    LineHeightRow *row() const { return static_cast<LineHeightRow *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        // Only the spoken value is replaced; name, description and the rest come from the base
        // class.
        if (kind == QAccessible::Value)
            return spokenLineHeight(row()->value(), row()->locale());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return accessibleLineHeight(row()->value()); }
    void setCurrentValue(const QVariant &value) override
    {
        // Input that does not convert to a number is dropped: nothing is written and nothing is
        // committed.
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            row()->setValueFromUser(number);
    }
    QVariant maximumValue() const override { return maximumLineHeight; }
    QVariant minimumValue() const override { return minimumLineHeight; }
    QVariant minimumStepSize() const override { return lineHeightStep; }

protected:
    void stepBy(int steps) override { row()->stepBy(steps); }
};

QAccessibleInterface *lineHeightAccessibleFactory(const QString &, QObject *object)
{
    // Qt asks the installed factories in turn, so any other object must get null here for the next
    // one to be tried.
    if (auto *row = qobject_cast<LineHeightRow *>(object))
        return new LineHeightRowAccessible(row);
    return nullptr;
}

} // namespace

LineHeightRow::LineHeightRow(QWidget *parent) : QWidget(parent)
{
    // The static initialiser runs once per process, so the factory is installed with the first row
    // and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&lineHeightAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("lineHeightRow"));
    setAccessibleName(QStringLiteral("Line Height"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(widgets::inputCellInset, 0, widgets::inputCellInset, 0);
    stack->setSpacing(widgets::inputCellSpacing);

    m_handle = new LineHeightHandle(this);
    stack->addWidget(m_handle);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("lineHeightField"));
    m_field->setAccessibleName(QStringLiteral("Line Height"));
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Auto"));
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With a transparent base and no frame, the cell that the row paints shows through the field.
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    QFont font = m_field->font();
    font.setPixelSize(widgets::inputCellMetrics(widgets::ControlSize::regular).numberFontPixels);
    m_field->setFont(font);
    m_field->installEventFilter(this);
    stack->addWidget(m_field, 1);
}

QSize LineHeightRow::sizeHint() const
{
    return {90, widgets::inputCellMetrics(widgets::ControlSize::regular).height};
}

QSize LineHeightRow::minimumSizeHint() const
{
    return {widgets::inputCellMinimumWidth, widgets::inputCellMetrics(widgets::ControlSize::regular).height};
}

void LineHeightRow::setValue(std::optional<double> value)
{
    m_value = value;
    // Typed text stays in the field while m_value already changes beneath it. QLineEdit::setText
    // clears the modified flag, so after showValue() the owner's values are shown again.
    if (!m_field->isModified())
        showValue();
}

void LineHeightRow::showValue()
{
    m_field->setText(lineHeightText(m_value, locale()));
    widgets::notifyInputValueChanged(this, accessibleLineHeight(m_value));
}

void LineHeightRow::write(std::optional<double> value)
{
    // An unchanged value emits nothing. Otherwise m_value is set before the signal, so if the
    // owner answers valueEdited with a normalised setValue(), that value is the one that remains.
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    emit valueEdited(value);
}

void LineHeightRow::stepBy(int direction)
{
    setValueFromUser(steppedLineHeight(m_value, direction));
}

void LineHeightRow::setValueFromUser(double value)
{
    // The commit is sent even when write() found no change, so the owner can get committed without
    // a valueEdited before it.
    write(value);
    emit committed();
}

void LineHeightRow::takeTypedText()
{
    // The outer optional is empty for unreadable text, the inner one for Auto, which is a real
    // value to write. Nothing is committed here; the callers emit committed afterwards, so that
    // the owner already has the new value.
    if (m_field->isModified()) {
        if (const std::optional<std::optional<double>> typed = readLineHeightText(m_field->text(), locale()))
            write(*typed);
    }
    // This is also needed for readable text: if the value is 1.5 and "1.50" is typed, write() sees
    // no change and returns early, and only this call restores the usual form and clears the
    // modified flag.
    showValue(); // unreadable text gives way to the value it left alone
}

void LineHeightRow::handlePressed(QPointF globalPosition)
{
    m_pressed = true;
    m_pressPosition = globalPosition;
    // Each press starts a fresh scrub, so nothing carries over from the last drag.
    m_scrub = LineHeightScrub();
}

void LineHeightRow::handleMoved(QPointF globalPosition, Qt::KeyboardModifiers modifiers)
{
    if (!m_pressed)
        return;
    // The scrub gets the whole offset from the press point, not the distance since the last event.
    // After moves of 3 and 4 px to the right it is given 7.
    const LineHeightScrub::Update update = m_scrub.moved(globalPosition - m_pressPosition, m_value, modifiers);
    if (update.began) {
        // Leaving the field commits what was typed before the scrub starts from it.
        if (m_field->hasFocus())
            m_field->clearFocus();
        m_handle->update();
    }
    if (update.write)
        write(*update.write);
}

void LineHeightRow::handleReleased()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    // A press that never became a scrub counts as a click and puts the cursor in the field. It
    // commits nothing, as no value was written.
    if (m_scrub.end()) {
        m_handle->update();
        emit committed();
    } else {
        m_field->setFocus(Qt::MouseFocusReason);
    }
}

bool LineHeightRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The row paints the focus ring for the field, so it must repaint when the field's focus
        // changes.
        update();
        break;
    case QEvent::FocusOut:
        takeTypedText();
        update();
        emit committed();
        break;
    case QEvent::ShortcutOverride:
        // Escape ends the edit here instead of reaching the window's shortcuts.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            event->accept();
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return keeps the focus in the field, so committed comes a second time when the focus
            // leaves later, even if nothing more was typed.
            takeTypedText();
            emit committed();
            return true;
        case Qt::Key_Escape:
            // Clearing the focus raises FocusOut, which takes the typed text and commits it.
            // Escape thus ends the edit without restoring the earlier value.
            m_field->clearFocus();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Written without a commit, so a held arrow key gives a run of valueEdited signals;
            // committed waits for Return or the loss of focus.
            write(steppedLineHeight(m_value, key->key() == Qt::Key_Up ? 1 : -1));
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LineHeightRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    widgets::InputCellLayers layers;
    const bool focused = m_field->hasFocus();
    // The focus ring replaces the hover tint; the two are not shown together.
    layers.hoverTint = m_hovering && !focused;
    layers.focusRing = focused;
    // The half-pixel inset puts the cell's edge on pixel centres, where a thin antialiased line
    // stays sharp instead of spreading over two pixels.
    widgets::paintInputCell(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), widgets::inputCellCorners(std::nullopt),
                          layers, palette());
}

void LineHeightRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    m_handle->update();
    QWidget::enterEvent(event);
}

void LineHeightRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    m_handle->update();
    QWidget::leaveEvent(event);
}

} // namespace kinora::inspector
