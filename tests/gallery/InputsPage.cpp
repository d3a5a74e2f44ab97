// The inspector's inputs: the scrub field in every control size with each kind of label, joined
// rows in every group position, the field's states (idle, hovered, typing, disabled), and the hex
// colour field and picker with and without a colour.
#include "GalleryPages.h"
#include "platform/ui/Symbols.h"
#include "widgets/HexColor.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"
#include "widgets/inputs/ScrubFieldRow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kinora::gallery {
namespace {

using widgets::ControlSize;
using widgets::ScrubField;
using widgets::ScrubFieldLabel;

// Takes its colour from a palette role instead of a fixed value, so captions follow the light or
// dark scheme.
QLabel *inputsCaption(const QString &text)
{
    auto *caption = new QLabel(text);
    caption->setForegroundRole(QPalette::PlaceholderText);
    return caption;
}

// Returns a field without a parent; the layout it is added to gives it one. The minimum width of
// 140 suits a field standing alone, and inputsRow lifts it again for joined fields.
ScrubField *inputsField(const ScrubFieldLabel &label, double value, const QString &suffix = {})
{
    auto *field = new ScrubField(label);
    field->setValue(value);
    field->setSuffix(suffix);
    field->setMinimumWidth(140);
    return field;
}

// Shown hovered, as with the pointer over it.
template <typename Input>
Input *inputsHovered(Input *input)
{
    // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack.
    // No leave event follows, so the input keeps its hovered look until the real pointer changes
    // it.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(input, &enter);
    return input;
}

// Rows of a caption and what it names.
class InputsGrid
{
public:
    InputsGrid() : m_widget(new QWidget), m_layout(new QGridLayout(m_widget))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setHorizontalSpacing(12);
    }

    // Returns the input with its own type, so a caller can go on setting it up in the same
    // expression or keep it for later.
    template <typename Input>
    Input *add(const QString &caption, Input *input)
    {
        // An empty QGridLayout already reports one row, so the first input lands in row 1 and row
        // 0 stays empty. After that the count is 2, the next input goes to row 2, and so on.
        const int row = m_layout->rowCount();
        m_layout->addWidget(inputsCaption(caption), row, 0);
        m_layout->addWidget(input, row, 1, Qt::AlignVCenter);
        m_layout->setColumnStretch(1, 1);
        return input;
    }
    QGridLayout *layout() const { return m_layout; }
    // The grid object is a short-lived helper and doesn't delete this widget; whoever receives it
    // has to put it into a layout or otherwise own it.
    QWidget *widget() const { return m_widget; }

private:
    // Must stay declared before m_layout: members are initialised in declaration order, and the
    // layout's constructor is passed this widget.
    QWidget *m_widget;
    QGridLayout *m_layout;
};

QWidget *inputsControlSizes()
{
    InputsGrid grid;
    const std::array<std::pair<ControlSize, const char *>, 5> sizes{{{ControlSize::mini, "mini"},
                                                                     {ControlSize::small, "small"},
                                                                     {ControlSize::regular, "regular"},
                                                                     {ControlSize::large, "large"},
                                                                     {ControlSize::extraLarge, "extra large"}}};
    for (const auto &[size, name] : sizes) {
        ScrubField *text = grid.add(QString::fromLatin1(name),
                                    inputsField(ScrubFieldLabel::text(QStringLiteral("W")), 1280, QStringLiteral("px")));
        // The row add() has just filled: after the first call the count is 2, so this gives 1. The
        // symbol and icon fields then join the text field in columns 2 and 3.
        const int row = grid.layout()->rowCount() - 1;
        ScrubField *symbol = inputsField(ScrubFieldLabel::symbol(QStringLiteral("speedometer")), 1.5, QStringLiteral("×"));
        ScrubField *icon = inputsField(ScrubFieldLabel::icon(ui::symbolIcon(u"scope")), 75, QStringLiteral("%"));
        grid.layout()->addWidget(symbol, row, 2, Qt::AlignVCenter);
        grid.layout()->addWidget(icon, row, 3, Qt::AlignVCenter);
        // Sized together in one loop, so the three kinds of label in a row can't drift apart in
        // size.
        for (ScrubField *field : {text, symbol, icon})
            field->setControlSize(size);
    }
    return grid.widget();
}

widgets::ScrubFieldRow *inputsRow(const QStringList &labels, ControlSize size)
{
    auto *row = new widgets::ScrubFieldRow;
    for (const QString &label : labels) {
        ScrubField *field = inputsField(ScrubFieldLabel::text(label), 12.5);
        // Undoes the 140 from inputsField; three joined fields would otherwise demand at least 420
        // px.
        field->setMinimumWidth(0);
        row->addField(field);
    }
    // Set after the fields have been added, so the size is applied to a filled row.
    row->setControlSize(size);
    return row;
}

// The captions name the place of each field in its row, which follows from the number of labels:
// one is the only field, two are first and last, and a third adds a middle.
QWidget *inputsGroupPositions()
{
    const QString x = QStringLiteral("X");
    const QString y = QStringLiteral("Y");
    InputsGrid grid;
    grid.add(QStringLiteral("standalone"), inputsField(ScrubFieldLabel::text(x), 12.5));
    grid.add(QStringLiteral("only"), inputsRow({x}, ControlSize::regular));
    grid.add(QStringLiteral("first, last"), inputsRow({QStringLiteral("W"), QStringLiteral("H")}, ControlSize::regular));
    grid.add(QStringLiteral("first, middle, last"), inputsRow({x, y, QStringLiteral("Z")}, ControlSize::regular));
    widgets::ScrubFieldRow *hovered = grid.add(QStringLiteral("middle hovered"),
                                             inputsRow({x, y, QStringLiteral("Z")}, ControlSize::regular));
    // Index 1 is Y, the middle of X, Y and Z. at() needs the row to have at least two fields.
    inputsHovered(hovered->fields().at(1));
    // add() takes one widget per caption, so the two rows are wrapped in a holder.
    auto *sizes = new QWidget;
    auto *sizesLayout = new QHBoxLayout(sizes);
    sizesLayout->setContentsMargins(0, 0, 0, 0);
    sizesLayout->addWidget(inputsRow({x, y}, ControlSize::small));
    sizesLayout->addWidget(inputsRow({x, y}, ControlSize::large));
    grid.add(QStringLiteral("small, large"), sizes);
    return grid.widget();
}

// Focus can't be shown until the page is in a window, so the typing field is only appended to
// `focusAfterShow`; make_inputs_GalleryPage focuses it later.
QWidget *inputsStates(QList<QWidget *> &focusAfterShow)
{
    // Makes a new field at each call, since a widget can sit in only one place in a layout.
    const auto opacity = [] { return inputsField(ScrubFieldLabel::text(QStringLiteral("Opacity")), 80, QStringLiteral("%")); };
    InputsGrid grid;
    grid.add(QStringLiteral("idle"), opacity());
    grid.add(QStringLiteral("hovered"), inputsHovered(opacity()));
    focusAfterShow.append(grid.add(QStringLiteral("typing"), opacity()));
    grid.add(QStringLiteral("disabled"), opacity())->setEnabled(false);
    return grid.widget();
}

QWidget *inputsHexFields()
{
    const QColor teal = widgets::colorFromHex(u"#1e4d47");
    InputsGrid grid;
    grid.add(QStringLiteral("picker"), new widgets::HexColorPicker)->setColor(teal);
    // setColor is not called, which is what leaves this picker without a colour.
    grid.add(QStringLiteral("picker, no colour"), new widgets::HexColorPicker);
    auto *hovered = grid.add(QStringLiteral("field hovered"), new widgets::HexColorField);
    hovered->setColor(widgets::colorFromHex(u"#f9d54b"));
    inputsHovered(hovered);
    auto *disabled = grid.add(QStringLiteral("field disabled"), new widgets::HexColorField);
    disabled->setColor(teal);
    disabled->setEnabled(false);
    return grid.widget();
}

} // namespace

QWidget *make_inputs_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    // Filled by inputsStates while the sections are being built, so the loop over it has to come
    // last.
    QList<QWidget *> focusAfterShow;
    layout->addWidget(gallerySection(QStringLiteral("Scrub field: control sizes; text, symbol and icon labels"),
                                     inputsControlSizes()));
    layout->addWidget(gallerySection(QStringLiteral("Group positions"), inputsGroupPositions()));
    layout->addWidget(gallerySection(QStringLiteral("States"), inputsStates(focusAfterShow)));
    layout->addWidget(gallerySection(QStringLiteral("Hex colour field and picker"), inputsHexFields()));
    layout->addStretch();
    page->setMinimumWidth(560);
    // The typing field takes the keyboard once its window is up.
    for (QWidget *field : focusAfterShow) {
        // A zero timer fires when control is back in the event loop, after the caller has had its
        // chance to show the page. The field is also the timer's context, so the call is dropped
        // if the field is deleted first. With several fields in the list, the last to run would
        // keep the focus.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::MouseFocusReason); });
    }
    return page;
}

} // namespace kinora::gallery
