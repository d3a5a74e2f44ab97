// The inspector's inputs: the scrub field in every control size with each kind of label, joined
// rows in every group position, the field's states (idle, hovered, typing, disabled), and the hex
// colour field and picker with and without a colour.
#include "GalleryPages.h"
#include "inspector/color/HexColor.h"
#include "platform/ui/Symbols.h"
#include "strip/inputs/HexColorField.h"
#include "strip/inputs/HexColorPicker.h"
#include "strip/inputs/ScrubField.h"
#include "strip/inputs/ScrubFieldRow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kinora::gallery {
namespace {

using strip::ControlSize;
using strip::ScrubField;
using strip::ScrubFieldLabel;

QLabel *inputsCaption(const QString &text)
{
    auto *caption = new QLabel(text);
    caption->setForegroundRole(QPalette::PlaceholderText);
    return caption;
}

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
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(input, &enter);
    return input;
}

QWidget *inputsControlSizes()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    const std::array<std::pair<ControlSize, const char *>, 5> sizes{{{ControlSize::mini, "mini"},
                                                                     {ControlSize::small, "small"},
                                                                     {ControlSize::regular, "regular"},
                                                                     {ControlSize::large, "large"},
                                                                     {ControlSize::extraLarge, "extra large"}}};
    for (int row = 0; row < int(sizes.size()); ++row) {
        layout->addWidget(inputsCaption(QString::fromLatin1(sizes[row].second)), row, 0);
        const std::array<ScrubField *, 3> fields{
            inputsField(ScrubFieldLabel::text(QStringLiteral("W")), 1280, QStringLiteral("px")),
            inputsField(ScrubFieldLabel::symbol(QStringLiteral("speedometer")), 1.5, QStringLiteral("×")),
            inputsField(ScrubFieldLabel::icon(ui::symbolIcon(u"scope")), 75, QStringLiteral("%"))};
        for (int column = 0; column < int(fields.size()); ++column) {
            fields[column]->setControlSize(sizes[row].first);
            layout->addWidget(fields[column], row, column + 1, Qt::AlignVCenter);
        }
    }
    return grid;
}

strip::ScrubFieldRow *inputsRow(const QStringList &labels, ControlSize size)
{
    auto *row = new strip::ScrubFieldRow;
    for (const QString &label : labels) {
        ScrubField *field = inputsField(ScrubFieldLabel::text(label), 12.5);
        field->setMinimumWidth(0);
        row->addField(field);
    }
    row->setControlSize(size);
    return row;
}

QWidget *inputsGroupPositions()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->addWidget(inputsCaption(QStringLiteral("standalone")), 0, 0);
    layout->addWidget(inputsField(ScrubFieldLabel::text(QStringLiteral("X")), 12.5), 0, 1);
    layout->addWidget(inputsCaption(QStringLiteral("only")), 1, 0);
    layout->addWidget(inputsRow({QStringLiteral("X")}, ControlSize::regular), 1, 1);
    layout->addWidget(inputsCaption(QStringLiteral("first, last")), 2, 0);
    layout->addWidget(inputsRow({QStringLiteral("W"), QStringLiteral("H")}, ControlSize::regular), 2, 1);
    layout->addWidget(inputsCaption(QStringLiteral("first, middle, last")), 3, 0);
    layout->addWidget(inputsRow({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}, ControlSize::regular),
                      3, 1);
    layout->addWidget(inputsCaption(QStringLiteral("middle hovered")), 4, 0);
    strip::ScrubFieldRow *hovered = inputsRow({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")},
                                              ControlSize::regular);
    inputsHovered(hovered->fields().at(1));
    layout->addWidget(hovered, 4, 1);
    layout->addWidget(inputsCaption(QStringLiteral("small, large")), 5, 0);
    auto *sizes = new QWidget;
    auto *sizesLayout = new QHBoxLayout(sizes);
    sizesLayout->setContentsMargins(0, 0, 0, 0);
    sizesLayout->addWidget(inputsRow({QStringLiteral("X"), QStringLiteral("Y")}, ControlSize::small));
    sizesLayout->addWidget(inputsRow({QStringLiteral("X"), QStringLiteral("Y")}, ControlSize::large));
    layout->addWidget(sizes, 5, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

QWidget *inputsStates(QList<QWidget *> &focusAfterShow)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->addWidget(inputsCaption(QStringLiteral("idle")), 0, 0);
    layout->addWidget(inputsField(ScrubFieldLabel::text(QStringLiteral("Opacity")), 80, QStringLiteral("%")), 0, 1);
    layout->addWidget(inputsCaption(QStringLiteral("hovered")), 1, 0);
    layout->addWidget(inputsHovered(inputsField(ScrubFieldLabel::text(QStringLiteral("Opacity")), 80, QStringLiteral("%"))),
                      1, 1);
    layout->addWidget(inputsCaption(QStringLiteral("typing")), 2, 0);
    ScrubField *typing = inputsField(ScrubFieldLabel::text(QStringLiteral("Opacity")), 80, QStringLiteral("%"));
    focusAfterShow.append(typing);
    layout->addWidget(typing, 2, 1);
    layout->addWidget(inputsCaption(QStringLiteral("disabled")), 3, 0);
    ScrubField *disabled = inputsField(ScrubFieldLabel::text(QStringLiteral("Opacity")), 80, QStringLiteral("%"));
    disabled->setEnabled(false);
    layout->addWidget(disabled, 3, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

QWidget *inputsHexFields()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    const QColor teal = inspector::colorFromHex(u"#1e4d47");
    layout->addWidget(inputsCaption(QStringLiteral("picker")), 0, 0);
    auto *picker = new strip::HexColorPicker;
    picker->setColor(teal);
    layout->addWidget(picker, 0, 1);
    layout->addWidget(inputsCaption(QStringLiteral("picker, no colour")), 1, 0);
    layout->addWidget(new strip::HexColorPicker, 1, 1);
    layout->addWidget(inputsCaption(QStringLiteral("field hovered")), 2, 0);
    auto *hovered = new strip::HexColorField;
    hovered->setColor(inspector::colorFromHex(u"#f9d54b"));
    layout->addWidget(inputsHovered(hovered), 2, 1);
    layout->addWidget(inputsCaption(QStringLiteral("field disabled")), 3, 0);
    auto *disabled = new strip::HexColorField;
    disabled->setColor(teal);
    disabled->setEnabled(false);
    layout->addWidget(disabled, 3, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

} // namespace

QWidget *make_inputs_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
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
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::MouseFocusReason); });
    }
    return page;
}

} // namespace kinora::gallery
