/*
 * Implements a number input that is changed by dragging its label or by typing. The handle passes
 * mouse events to the field, which asks ScrubDrag and ScrubValueRules for the next number; the
 * editor reports the start and end of typing and offers its Up and Down keys. Both paths end in
 * write(), which stores the value and emits valueEdited, bracketed by editingChanged(true) and
 * editingChanged(false). Values from the owner come in through setValue() and are not reported
 * back through valueEdited.
 */
#include "widgets/inputs/ScrubField.h"

#include "platform/ui/PointerStyles.h"
#include "platform/ui/PointerWarp.h"
#include "widgets/inputs/InputAccessibility.h"
#include "widgets/inputs/InputLabelPainter.h"
#include "widgets/NamedColors.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kinora::widgets {

namespace {

constexpr int kNoteGap = 2;
constexpr int kNotePixels = 10;

} // namespace

QString ScrubFieldLabel::accessibleName() const
{
    // A symbol's name is a table key and an icon has no name, so neither would make sense read
    // aloud.
    return m_kind == Kind::text ? m_name : ScrubField::tr("Value");
}

// The label: draws it and carries the scrub drag.
class ScrubFieldHandle final : public QWidget
{
public:
    explicit ScrubFieldHandle(ScrubField *field) : QWidget(field), m_field(field)
    {
        setObjectName(QStringLiteral("scrubHandle"));
        ui::setPointerStyle(*this, ui::PointerStyle::columnResize);
    }

    // Where the label is drawn inside the handle, which also takes the cell's left inset.
    QRect labelRect;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette::ColorRole role = m_field->isHovering() ? QPalette::WindowText : QPalette::PlaceholderText;
        paintInputLabel(painter, labelRect, m_field->label(), inputCellMetrics(m_field->controlSize()),
                        palette().color(role), font());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_field->handlePressed(event->globalPosition());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event carries no button of its own, so the held buttons are tested instead of
        // button().
        if (event->buttons() & Qt::LeftButton)
            m_field->handleMoved(event->globalPosition(), event->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_field->handleReleased();
    }

private:
    ScrubField *m_field;
};

ScrubField::ScrubField(const ScrubFieldLabel &label, QWidget *parent)
    : QWidget(parent), m_label(label), m_screens(std::make_unique<ui::SystemPointerScreens>())
{
    installInputAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_handle = new ScrubFieldHandle(this);

    m_editor = new InputCellEditor(this, Qt::AlignRight);
    m_editor->lineEdit()->setObjectName(QStringLiteral("scrubNumber"));
    // These keys must match the ones typingKeyPressed() accepts: the list keeps them from the
    // window's shortcuts, the handler acts on them.
    m_editor->setHandledKeys({Qt::Key_Up, Qt::Key_Down});
    m_editor->setKeyHandler([this](QKeyEvent *event) { return typingKeyPressed(event); });
    connect(m_editor, &InputCellEditor::typingStarted, this, &ScrubField::typingStarted);
    connect(m_editor, &InputCellEditor::typingEnded, this, &ScrubField::typingEnded);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("scrubNote"));
    m_note->setWordWrap(true);
    // The note quotes what the user typed; plain text keeps typed markup from being rendered.
    m_note->setTextFormat(Qt::PlainText);
    QFont small = m_note->font();
    small.setPixelSize(kNotePixels);
    m_note->setFont(small);
    QPalette red = m_note->palette();
    red.setColor(QPalette::WindowText, refusalRed());
    m_note->setPalette(red);
    m_note->hide();

    // This comes after the handle, the editor and the note exist, since it sizes and places all
    // three.
    applyMetrics();
    showValue();
}

ScrubField::~ScrubField()
{
    // The owner previews while an edit lasts and commits when it ends: it must hear the end
    // also when the field goes away in the middle (a section rebuilt for a new selection).
    const bool editing = m_drag.end() || isTyping();
    // QWidget's own destructor still moves the focus out of the line edit, which would end the
    // typing through this half-destroyed field.
    m_editor->disconnect(this);
    if (editing)
        emit editingChanged(false);
}

void ScrubField::setValue(double value)
{
    // An owner that answers valueEdited by setting the same number back stops here, so the note
    // and the text stay untouched.
    if (value == m_value)
        return;
    // Compared before m_value is replaced. With a note showing for a value held to 100, an owner's
    // 100.0001 reads the same and keeps the note, while an undo to 40 removes it.
    if (!m_note->isHidden() && !scrubClampNoteStays(m_value, value, locale()))
        showNote(std::nullopt);
    m_value = value;
    // Text the user typed stays until the edit ends.
    if (!isTyping() || !m_editor->lineEdit()->isModified())
        showValue();
    notifyInputValueChanged(this, m_value);
}

void ScrubField::setRange(std::optional<ScrubRange> range)
{
    // The current value is not touched, even when it lies outside the new range; the clamp comes
    // with the user's next nudge, scrub or text edit.
    m_rules = ScrubValueRules(range, m_rules.step());
}

void ScrubField::setStep(double step)
{
    m_rules = ScrubValueRules(m_rules.range(), step);
}

void ScrubField::setLabel(const ScrubFieldLabel &label)
{
    m_label = label;
    layoutParts();
    updateGeometry();
    m_handle->update();
}

void ScrubField::setSuffix(const QString &suffix)
{
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    layoutParts();
    updateGeometry();
    update();
}

void ScrubField::setGroupPosition(std::optional<ScrubFieldPosition> position)
{
    if (position == m_position)
        return;
    m_position = position;
    update();
}

void ScrubField::setControlSize(ControlSize size)
{
    if (size == m_controlSize)
        return;
    m_controlSize = size;
    applyMetrics();
}

void ScrubField::setPointerScreens(std::unique_ptr<ui::PointerScreens> screens)
{
    // A null pointer turns the edge warp off, as handleMoved() checks for it.
    m_screens = std::move(screens);
}

void ScrubField::stepBy(int direction)
{
    if (!isEnabled())
        return;
    write(m_rules.nudged(m_value, direction, Qt::NoModifier));
}

void ScrubField::setValueFromUser(double value)
{
    if (isEnabled())
        write(m_rules.clamp(value));
}

// --- scrubbing ------------------------------------------------------------------------------

void ScrubField::handlePressed(QPointF globalPosition)
{
    if (!isEnabled())
        return;
    // A press starts no edit yet: it may turn out to be a click. The fresh ScrubDrag drops any
    // state of the previous drag.
    m_pressed = true;
    m_pressPosition = globalPosition;
    m_drag = ScrubDrag();
}

void ScrubField::handleMoved(QPointF globalPosition, Qt::KeyboardModifiers modifiers)
{
    if (!m_pressed || !isEnabled())
        return;
    // Measured from the press, not from the last event; ScrubDrag works out the difference between
    // events itself.
    const QPointF translation = globalPosition - m_pressPosition;
    // A scrub ends a text edit first, so that it starts from the number that edit committed.
    if (!m_drag.isScrubbing() && ScrubDrag::reachesStart(translation))
        m_editor->stopTyping();
    // The update that begins a scrub carries no number, so the owner hears editingChanged(true)
    // before the first valueEdited.
    const ScrubDrag::Update update = m_drag.moved(translation, m_value, modifiers, m_rules);
    if (update.began) {
        showNote(std::nullopt);
        emit editingChanged(true);
        this->update();
    }
    if (update.write) {
        write(*update.write);
        if (m_screens) {
            // The drag must learn of the jump, or the next move would count the trip across the
            // screen as scrubbing.
            if (const int jump = ui::warpPointerAtScreenEdge(*m_screens))
                m_drag.pointerWarped(jump);
        }
    }
}

void ScrubField::handleReleased()
{
    // After abandonScrub() the late release ends here, so it neither reports a second end nor
    // starts typing.
    if (!m_pressed)
        return;
    m_pressed = false;
    // end() tells whether the press had become a scrub, which separates a drag from a click.
    if (m_drag.end())
        emit editingChanged(false);
    else
        m_editor->startTyping(); // a click on the label starts typing
    update();
}

// --- typing ---------------------------------------------------------------------------------

bool ScrubField::isTyping() const
{
    return m_editor->isTyping();
}

void ScrubField::typingStarted()
{
    showNote(std::nullopt);
    // Kept for Escape, because Up and Down write to the owner while typing is still going on.
    m_preEditValue = m_value;
    emit editingChanged(true);
    update();
}

void ScrubField::typingEnded(InputTypingEnd end)
{
    QLineEdit *number = m_editor->lineEdit();
    if (end == InputTypingEnd::escape) {
        write(m_preEditValue);
    } else if (number->isModified()) {
        // Text that cannot be read as a finite number leaves the value as it was.
        const QString text = number->text();
        if (const std::optional<double> typed = parseScrubFieldText(text, locale())) {
            // With a range of 0 to 100, a typed 150 writes 100. The note is built from the
            // unclamped 150, so it appears even when the value was 100 already and write() did
            // nothing.
            write(m_rules.clamp(*typed));
            showNote(scrubClampNote(text, *typed, m_rules.range(), m_suffix, locale()));
        }
    }
    // However the edit ended, the value goes back clamped (not snapped).
    write(m_rules.clamp(m_value));
    // Needed even when no write happened: unreadable text such as "abc" has to give way to the
    // current number.
    showValue();
    // Sent after the last write, so an owner that commits here has the final value.
    emit editingChanged(false);
    update();
}

bool ScrubField::typingKeyPressed(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)
        return false;
    // Shift makes the nudge ten times larger and Alt ten times smaller, as in a scrub. The result
    // is clamped but not snapped to the step.
    write(m_rules.nudged(m_value, event->key() == Qt::Key_Up ? 1 : -1, event->modifiers()));
    // write() leaves the text alone while typing, so it is refreshed here. setText() also clears
    // the modified flag, which keeps typingEnded() from parsing the rounded number.
    showValue();
    // With everything selected, the next digit replaces the number instead of being added to it.
    m_editor->lineEdit()->selectAll();
    return true;
}

// --- state and drawing ----------------------------------------------------------------------

void ScrubField::write(double value)
{
    // Every write of the user's passes here: a number that is not finite never reaches the
    // owner, whatever produced it (a value the field was given, a drag out of range).
    if (value == m_value || !std::isfinite(value))
        return;
    // Stored before the signal goes out, so a handler that reads value() or sets the same number
    // back finds it in place.
    m_value = value;
    if (!isTyping())
        showValue();
    notifyInputValueChanged(this, m_value);
    emit valueEdited(m_value);
}

void ScrubField::showValue()
{
    m_editor->lineEdit()->setText(scrubFieldText(m_value, locale()));
}

void ScrubField::showNote(const std::optional<QString> &note)
{
    // isHidden() reflects the note's own flag, so the test also works while the whole field is not
    // on screen.
    if (note.value_or(QString()) == m_note->text() && note.has_value() == !m_note->isHidden())
        return;
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
    fitHeight();
}

int ScrubField::cellHeight() const
{
    return inputCellMetrics(m_controlSize).height;
}

// The cell, and the note under it while one shows.
void ScrubField::fitHeight()
{
    if (!m_note)
        return; // still being made
    // The wrapped note's height depends on the field's width. A 24 pixel cell with a 12 pixel note
    // gives 24 + 2 + 12 = 38 in all, with the note placed at 26.
    const int note = m_note->isHidden() ? 0 : kNoteGap + m_note->heightForWidth(width());
    // Setting the height causes a resize, which calls this again; the test ends that loop. The
    // minimum is checked too, because the height may fit by chance before it was ever fixed.
    if (height() != cellHeight() + note || minimumHeight() != cellHeight() + note) {
        setFixedHeight(cellHeight() + note);
        updateGeometry();
    }
    m_note->setGeometry(0, cellHeight() + kNoteGap, width(), std::max(0, note - kNoteGap));
}

void ScrubField::applyMetrics()
{
    const InputCellMetrics metrics = inputCellMetrics(m_controlSize);
    fitHeight();
    QFont numberFont = font();
    numberFont.setPixelSize(metrics.numberFontPixels);
    // Set before updateGeometry(), since sizeHint() measures the number in the line edit's font.
    m_editor->lineEdit()->setFont(numberFont);
    layoutParts();
    updateGeometry();
    update();
}

int ScrubField::labelWidth() const
{
    return inputLabelWidth(m_label, inputCellMetrics(m_controlSize), font());
}

int ScrubField::suffixWidth() const
{
    if (m_suffix.isEmpty())
        return 0;
    return QFontMetrics(inputSuffixFont(font(), inputCellMetrics(m_controlSize))).horizontalAdvance(m_suffix) + 1;
}

void ScrubField::layoutParts()
{
    const int h = cellHeight();
    const int label = labelWidth();
    const int suffix = suffixWidth();
    const int numberLeft = inputCellInset + label + inputCellSpacing;
    // A suffix takes its width and one spacing from the right; without one the number reaches to
    // the inset. With an inset of 6, a spacing of 4 and a 12 pixel suffix, a field 100 wide ends
    // its number at 78.
    const int numberRight = width() - inputCellInset - (suffix > 0 ? suffix + inputCellSpacing : 0);
    // The handle reaches from the cell's left edge to half-way into the spacing.
    auto *handle = static_cast<ScrubFieldHandle *>(m_handle);
    handle->setGeometry(0, 0, inputCellInset + label + inputCellSpacing / 2, h);
    handle->labelRect = QRect(inputCellInset, 0, label, h);
    // In a very narrow field the right edge can fall left of the left one, so the width stops at
    // zero.
    m_editor->setGeometry(QRect(numberLeft, 0, std::max(0, numberRight - numberLeft), h));
}

QSize ScrubField::sizeHint() const
{
    const QLineEdit *edit = m_editor->lineEdit();
    const int number = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 8;
    const int suffix = suffixWidth();
    const int width = 2 * inputCellInset + labelWidth() + inputCellSpacing + number
                      + (suffix > 0 ? inputCellSpacing + suffix : 0);
    // The height is the one fitHeight() fixed, so a layout also makes room for a visible note.
    return {std::max(width, inputCellMinimumWidth), height()};
}

QSize ScrubField::minimumSizeHint() const
{
    return {inputCellMinimumWidth, height()};
}

void ScrubField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A field with a group position is not standalone, and leaves the resting background to its
    // row.
    const InputCellLayers layers = inputCellLayers(
        {.standalone = !m_position, .hovering = m_hovering, .typing = isTyping(), .enabled = isEnabled()});
    const QRect cell(0, 0, width(), cellHeight());
    paintInputCell(painter, cell, inputCellCorners(m_position), layers, palette());
    if (!m_suffix.isEmpty()) {
        const int suffix = suffixWidth();
        painter.setFont(inputSuffixFont(font(), inputCellMetrics(m_controlSize)));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        // The same inset and width as in layoutParts(), which kept this strip free of the number.
        painter.drawText(QRect(width() - inputCellInset - suffix, 0, suffix, cell.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_suffix);
    }
}

void ScrubField::resizeEvent(QResizeEvent *)
{
    // Both depend on the width: the number's space here, the note's line wrapping in fitHeight().
    layoutParts();
    fitHeight();
}

void ScrubField::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
    // The handle is a widget of its own and picks its label colour from isHovering(), so it is
    // repainted separately.
    m_handle->update();
}

void ScrubField::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
    m_handle->update();
}

void ScrubField::hideEvent(QHideEvent *)
{
    abandonScrub();
}

void ScrubField::abandonScrub()
{
    // No release arrives for a field that is hidden or disabled during a drag.
    m_pressed = false;
    // end() returns true once per scrub, so hiding and then disabling the field reports a single
    // end.
    if (m_drag.end())
        emit editingChanged(false);
}

void ScrubField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        applyInputCellOpacity(this);
        if (!isEnabled())
            abandonScrub();
    }
    else if (event->type() == QEvent::FontChange)
        applyMetrics();
    else if (event->type() == QEvent::LocaleChange && !isTyping())
        showValue();
    QWidget::changeEvent(event);
}

} // namespace kinora::widgets
