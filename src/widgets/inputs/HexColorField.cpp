/*
 * Draws a cell made of a painted "#" and a line edit, and turns each editing period into at most
 * one colour write. The editor's signals for the start and end of typing and the line edit's typed
 * text all go to m_draft, which holds the colour and judges the text; the line edit is then
 * refilled from the draft. Painting takes the typing state from the draft and the hover state from
 * the enter and leave events.
 */
#include "widgets/inputs/HexColorField.h"

#include "widgets/inputs/InputAccessibility.h"
#include "widgets/inputs/InputCell.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

namespace kinora::widgets {

namespace {

// The hex field is always a standalone cell of regular size, whatever its row's size.
constexpr int kHexFieldHeight = 24;
constexpr int kHexFieldHashPixels = 10;
constexpr int kHexFieldTextPixels = 12;

} // namespace

HexColorField::HexColorField(QWidget *parent) : QWidget(parent)
{
    installInputAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHexFieldHeight);

    m_editor = new InputCellEditor(this, Qt::AlignLeft);
    QLineEdit *text = m_editor->lineEdit();
    text->setObjectName(QStringLiteral("hexText"));
    QFont textFont = font();
    textFont.setPixelSize(kHexFieldTextPixels);
    text->setFont(textFont);
    text->setText(m_draft.text());
    // The repaint brings up the focus ring, since isTyping() reads the draft that has just been
    // told.
    connect(m_editor, &InputCellEditor::typingStarted, this, [this] {
        m_draft.focusGained();
        update();
    });
    connect(m_editor, &InputCellEditor::typingEnded, this, &HexColorField::typingEnded);
    // textEdited is silent on setText(), so text set by the code never counts as typed by the
    // user.
    connect(text, &QLineEdit::textEdited, this, [this](const QString &typed) { m_draft.edited(typed); });
    layoutParts();
}

HexColorField::~HexColorField()
{
    // QWidget's own destructor still moves the focus out of the text, which would commit
    // through this half-destroyed field.
    m_editor->disconnect(this);
}

void HexColorField::setColor(const std::optional<QColor> &color)
{
    // An owner that hands back the colour already held stops here, without a second announcement
    // to assistive technology.
    if (color == m_draft.color())
        return;
    m_draft.setColor(color);
    // During an edit the draft takes the new colour but the line edit keeps what the user has
    // typed so far.
    if (!m_draft.isEditing())
        m_editor->lineEdit()->setText(m_draft.text());
    notifyInputValueChanged(this, u'#' + displayHex());
}

void HexColorField::typingEnded(InputTypingEnd end)
{
    if (end == InputTypingEnd::escape) {
        m_draft.cancel();
        m_editor->lineEdit()->setText(m_draft.text());
        update();
        return;
    }
    // The text is refilled before the signals go out, so a slot that reads the field finds the
    // edit finished. A changed colour is announced before the typed code.
    const HexColorDraft::Commit commit = m_draft.commit();
    m_editor->lineEdit()->setText(m_draft.text());
    update();
    if (commit.write) {
        notifyInputValueChanged(this, u'#' + displayHex());
        emit colorEdited(*commit.write);
    }
    if (commit.committed)
        emit committed(*commit.committed);
    if (commit.refused)
        emit refused(hexRefusalText(*commit.refused));
}

QFont HexColorField::hashFont() const
{
    QFont hash = font();
    hash.setPixelSize(kHexFieldHashPixels);
    hash.setWeight(QFont::Medium);
    return hash;
}

int HexColorField::hashWidth() const
{
    return QFontMetrics(hashFont()).horizontalAdvance(u'#') + 1;
}

void HexColorField::layoutParts()
{
    // With a hash width of 8 the text starts at 7 + 8 + 4 = 19; a field 100 wide leaves it 100 - 7
    // - 19 = 74. The lower bound of 0 keeps a very narrow field from giving a negative width.
    const int left = inputCellInset + hashWidth() + inputCellSpacing;
    m_editor->setGeometry(QRect(left, 0, std::max(0, width() - inputCellInset - left), height()));
}

QSize HexColorField::sizeHint() const
{
    // Room is measured for six capital D's in the editor's own font, so the hint follows the font
    // and not the digits shown at the moment.
    const int digits = QFontMetrics(m_editor->lineEdit()->font()).horizontalAdvance(QStringLiteral("DDDDDD")) + 8;
    return {std::max(2 * inputCellInset + hashWidth() + inputCellSpacing + digits, inputCellMinimumWidth),
            kHexFieldHeight};
}

QSize HexColorField::minimumSizeHint() const
{
    // Six digits always fit: a row short of room squeezes its other parts, never the code.
    return sizeHint();
}

void HexColorField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const InputCellLayers layers = inputCellLayers(
        {.standalone = true, .hovering = m_hovering, .typing = isTyping(), .enabled = isEnabled()});
    paintInputCell(painter, rect(), inputCellCorners(std::nullopt), layers, palette());
    painter.setFont(hashFont());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRect(inputCellInset, 0, hashWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("#"));
}

void HexColorField::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void HexColorField::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void HexColorField::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

void HexColorField::changeEvent(QEvent *event)
{
    // Qt also sends this event when a parent is enabled or disabled, so the opacity follows the
    // effective state.
    if (event->type() == QEvent::EnabledChange)
        applyInputCellOpacity(this);
    QWidget::changeEvent(event);
}

} // namespace kinora::widgets
