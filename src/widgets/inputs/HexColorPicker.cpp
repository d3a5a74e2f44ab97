/*
 * Keeps a swatch, a hex field and a colour dialog on one colour, m_color. A user's change from the
 * field or the dialog ends in userWrote(), which makes it opaque, passes it through setColor() to
 * both children and then emits colorEdited. A colour set by the owner takes only the setColor()
 * part, so it emits nothing here. The refusal label follows the field's signals and is also hidden
 * by a click on the swatch.
 */
#include "widgets/inputs/HexColorPicker.h"

#include "widgets/HexColor.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/InputCell.h"
#include "widgets/NamedColors.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>

namespace kinora::widgets {

namespace {

constexpr int kPickerSpacing = 8;

// The colour as a small rounded well; without a colour, a slash across an empty well.
class ColorSwatchButton final : public QAbstractButton
{
public:
    // Takes focus by Tab only, so a click opens the dialog without first moving the focus to the
    // swatch.
    explicit ColorSwatchButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("colorSwatch"));
        setFixedSize(36, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(tr("Color"));
    }

    void setSwatchColor(const std::optional<QColor> &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel edge on whole pixels: 36 by 24 becomes 35 by
        // 23, and the colour inside, 3 further in on each side, 29 by 17.
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath well = inputCellShape(outer, inputCellCorners(std::nullopt));
        painter.fillPath(well, inputCellFill(palette()));
        const QRectF inner = outer.adjusted(3, 3, -3, -3);
        const CornerRadii innerRadii{3, 3, 3, 3};
        if (m_color) {
            // The owner may set a translucent colour; the swatch shows it solid, as the hex digits
            // carry no opacity either.
            QColor opaque = *m_color;
            opaque.setAlpha(255);
            painter.fillPath(inputCellShape(inner, innerRadii), opaque);
        } else {
            painter.setPen(QPen(QColor(220, 40, 40), 1.5));
            painter.drawLine(inner.bottomLeft(), inner.topRight());
        }
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(isDown() ? 0.5f : 0.2f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(well);
        // Drawn last and on the same path, so the focus colour covers the edge.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawPath(well);
        }
    }

private:
    std::optional<QColor> m_color;
};

} // namespace

HexColorPicker::HexColorPicker(QWidget *parent) : QWidget(parent)
{
    auto *swatch = new ColorSwatchButton(this);
    m_swatch = swatch;
    m_field = new HexColorField(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(kPickerSpacing);
    row->addWidget(m_swatch, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    column->addLayout(row);
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("hexRefusal"));
    // The reason is made from typed text, so any tags in it must show as characters and not be
    // interpreted.
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setWordWrap(true);
    QFont small = m_refusal->font();
    small.setPixelSize(10);
    m_refusal->setFont(small);
    QPalette red = m_refusal->palette();
    red.setColor(QPalette::WindowText, widgets::refusalRed());
    m_refusal->setPalette(red);
    // A hidden label takes no room in the column, so the picker grows only while there is a reason
    // to show.
    m_refusal->hide();
    column->addWidget(m_refusal);

    connect(m_swatch, &QAbstractButton::clicked, this, &HexColorPicker::openDialog);
    connect(m_field, &HexColorField::colorEdited, this, &HexColorPicker::userWrote);
    connect(m_field, &HexColorField::refused, this, [this](const QString &reason) {
        m_refusal->setText(reason);
        m_refusal->show();
    });
    // Tied to committed and not to colorEdited, because a valid code equal to the present colour
    // must clear the old reason too.
    connect(m_field, &HexColorField::committed, m_refusal, &QWidget::hide);
    connect(m_swatch, &QAbstractButton::clicked, m_refusal, &QWidget::hide);
}

void HexColorPicker::setColor(const std::optional<QColor> &color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The cast holds because the constructor stores nothing but a ColorSwatchButton in m_swatch.
    static_cast<ColorSwatchButton *>(m_swatch)->setSwatchColor(color);
    m_field->setColor(color);
}

void HexColorPicker::openDialog()
{
    // The dialog deletes itself on close and the QPointer then turns null, so a pointer still set
    // means a dialog to bring forward, not a second one to open.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new QColorDialog(m_color.value_or(Qt::black), this);
    dialog->setObjectName(QStringLiteral("hexColorDialog"));
    // Setting this one option leaves the alpha channel option off, so the dialog offers no
    // opacity.
    dialog->setOptions(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // Only the accepted colour counts: moving around inside the dialog writes nothing.
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &picked) {
        // Codes are compared, not QColor objects, which also differ by colour model. Without a
        // colour every accepted pick is written, even the black the dialog started on.
        if (!m_color || widgets::hexString(picked) != widgets::hexString(*m_color))
            userWrote(picked);
    });
    // Returns at once; the result arrives later through colorSelected.
    dialog->open(); // modal to this window
}

void HexColorPicker::userWrote(const QColor &color)
{
    QColor opaque = color;
    opaque.setAlpha(255);
    // The colour is stored before the signal, so an owner that answers by setting the same colour
    // ends at the comparison in setColor().
    setColor(opaque);
    emit colorEdited(opaque);
}

} // namespace kinora::widgets
