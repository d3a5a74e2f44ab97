/*
 * Builds the text element's inspector rows and connects them to a TextInspectorModel, which holds
 * the view state and makes the commits. User input goes from a widget's signal to a model method;
 * changes come back through the model's signals, which make showState or showModelRows write the
 * widgets again. showState covers the editable values, showModelRows what depends on the element
 * or its scene: the entrance tiles, exit switch, locks and tips. The make functions have to run
 * before either of these, since both write to the widgets created there. Several rows find their
 * widget or value by position, so the order of enums, tables and arrays must stay in step.
 */
#include "inspector/TextInspectorSection.h"

#include "inspector/ElementNameRow.h"
#include "inspector/InspectorPanel.h"
#include "inspector/LineHeightRow.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetSections.h"
#include "inspector/TextInspectorModel.h"
#include "platform/ui/Symbols.h"
#include "widgets/DoubleSlider.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kinora::inspector {

namespace {

using Align = SceneElement::TextAlign;
using Effect = SceneElement::EntranceEffect;

// With a parent the layout installs itself on that widget. Without one the caller has to add it to
// another layout, which then takes ownership of it and places its widgets.
QHBoxLayout *textRowStack(QWidget *parent = nullptr)
{
    auto *stack = new QHBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    return stack;
}

// The name serves as both object name and accessible name. `parent` must not be null, because its
// palette supplies the icon colour, read once when the button is made.
QToolButton *textSymbolButton(const QString &name, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(ui::symbolIcon(symbol, parent->palette().color(QPalette::WindowText)));
    button->setIconSize(QSize(14, 14));
    return button;
}

// A colour row's swatch and code field, named apart from the section's other colour row.
void nameTextColorRow(widgets::HexColorPicker *picker, const QString &name)
{
    picker->swatch()->setAccessibleName(name);
    if (auto *code = picker->field()->findChild<QLineEdit *>())
        code->setAccessibleName(name + QStringLiteral(" Code"));
}

// The id is the effect's enum number as text, which showModelRows turns back into an effect on the
// way to a click. `effect` must hold a value; the None tile has no id and must not be passed here.
QString entranceTileID(const std::optional<Effect> &effect)
{
    return QString::number(int(*effect));
}

} // namespace

// All font pickers share one model, so the installed families are read and sorted once per
// process. The application owns the model, and the QPointer notices if it has been destroyed, in
// which case the next call builds another from the same list.
QAbstractItemModel *textFontFamilyModel()
{
    static const QStringList families = sortedFontFamilies(QFontDatabase::families());
    static QPointer<QStringListModel> shared;
    if (!shared) {
        // "System" is put in front after the sorting, so row 0 means "no family stored" whatever
        // is installed. The font picker's handler and showState both rely on that.
        shared = new QStringListModel(QStringList{QStringLiteral("System")} + families, qApp);
        shared->setObjectName(QStringLiteral("fontFamilies"));
    }
    return shared;
}

// The order here is the order in which the tiles are handed to the grid. The entry without an
// effect is the one that removes an entrance.
const QList<EntranceTile> &entranceTiles()
{
    static const QList<EntranceTile> tiles{
        {std::nullopt, "None", "slash.circle"},
        {Effect::inkBleed, "Ink Bleed", "drop.halffull"},
        {Effect::fadeIn, "Fade In Up", "arrow.up.circle.dotted"},
        {Effect::fadeInDown, "Fade In Down", "arrow.down.circle.dotted"},
        {Effect::zoomOut, "Zoom Out", "arrow.down.right.and.arrow.up.left"},
        {Effect::bounceIn, "Bounce In", "arrow.uturn.up"},
        {Effect::scaleUp, "Scale Up", "arrow.up.left.and.arrow.down.right"},
        {Effect::fadeUpWords, "Fade Up Words", "text.word.spacing"},
        {Effect::blurInWords, "Blur In Words", "aqi.medium"},
    };
    return tiles;
}

// The model is created in the initialiser list because the make functions below connect their
// widgets to it straight away.
TextInspectorSection::TextInspectorSection(ProjectController &controller, const QUuid &elementID, InspectorTipHook tips,
                                           QWidget *parent)
    : QWidget(parent), m_model(new TextInspectorModel(controller, elementID, this)), m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("textInspector"));
    auto *list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    list->addWidget(new InspectorSection(QStringLiteral("Text"), makeTextRows(), this));
    list->addWidget(new InspectorSection(QStringLiteral("Position"), makePositionRows(), this));
    list->addWidget(new InspectorSection(QStringLiteral("Text Style"), makeStyleRows(), this));
    list->addWidget(new InspectorSection(QStringLiteral("Text Background"), makeBackgroundRows(), this));
    list->addWidget(new InspectorSection(QStringLiteral("Entrance Animation"), makeEntranceRows(), this));

    connect(m_model, &TextInspectorModel::seeded, this, &TextInspectorSection::showState);
    connect(m_model, &TextInspectorModel::elementChanged, this, &TextInspectorSection::showModelRows);
    // Only the visibility follows here. The user's click has already set the checkbox, and the
    // other background values have not been seeded again.
    connect(m_model, &TextInspectorModel::backgroundShownChanged, this,
            [this] { m_backgroundRows->setVisible(m_model->state().hasBackground); });
    // The signals were connected only just now, so the first fill is done by hand.
    showState();
    showModelRows();
}

// The label starts empty and callers set a text or symbol afterwards. The field is created under
// the section and moves to the rows' widget once its layout is attached there.
widgets::ScrubField *TextInspectorSection::makeField(const QString &name, double minimum, double maximum, double step)
{
    auto *field = new widgets::ScrubField(widgets::ScrubFieldLabel::text(QString()), this);
    field->setObjectName(name);
    field->setAccessibleName(name);
    field->setRange(widgets::ScrubRange{minimum, maximum});
    field->setStep(step);
    return field;
}

QWidget *TextInspectorSection::makeTextRows()
{
    m_nameRow = new ElementNameRow(this);
    m_name = m_nameRow->field();
    // Typing and Return are separate paths: each edit updates the model's state, and only a submit
    // asks for the rename.
    connect(m_nameRow, &ElementNameRow::edited, m_model, &TextInspectorModel::editName);
    connect(m_nameRow, &ElementNameRow::submitted, m_model, &TextInspectorModel::submitName);
    return m_nameRow;
}

QWidget *TextInspectorSection::makePositionRows()
{
    auto *rows = new QWidget(this);
    QHBoxLayout *stack = textRowStack(rows);
    using Axis = TextInspectorModel::Axis;
    for (const Axis axis : {Axis::x, Axis::y}) {
        const QString name = axis == Axis::x ? QStringLiteral("X") : QStringLiteral("Y");
        widgets::ScrubField *field = makeField(name, -10000, 10000, 1);
        field->setLabel(widgets::ScrubFieldLabel::text(name));
        // The model is the context object of this connection, so Qt drops it when the model is
        // destroyed and a field that outlives the model during teardown cannot call into it.
        connect(field, &widgets::ScrubField::valueEdited, m_model,
                [this, axis](double value) { m_model->editPosition(axis, value); });
        // The model keeps one editing flag for both fields, so the axis is passed along to tell it
        // which value the edit concerns.
        connect(field, &widgets::ScrubField::editingChanged, m_model,
                [this, axis](bool editing) { m_model->setPositionEditing(editing, axis); });
        stack->addWidget(field, 1);
        (axis == Axis::x ? m_x : m_y) = field;
    }
    return rows;
}

QWidget *TextInspectorSection::makeStyleRows()
{
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Colour and opacity.
    QHBoxLayout *first = textRowStack();
    m_color = new widgets::HexColorPicker(rows);
    m_color->setObjectName(QStringLiteral("textColor"));
    nameTextColorRow(m_color, QStringLiteral("Text Color"));
    connect(m_color, &widgets::HexColorPicker::colorEdited, m_model, &TextInspectorModel::chooseTextColor);
    first->addWidget(m_color, 1);
    // The field works in percent and the model in fractions, so 45 is sent as 0.45 and showState
    // multiplies by 100 on the way back.
    m_opacity = makeField(QStringLiteral("Opacity"), 0, 100, 1);
    m_opacity->setLabel(widgets::ScrubFieldLabel::symbol(QStringLiteral("rectangle.pattern.checkered")));
    m_opacity->setSuffix(QStringLiteral("%"));
    m_opacity->setFixedWidth(90);
    connect(m_opacity, &widgets::ScrubField::valueEdited, m_model,
            [this](double percent) { m_model->editOpacity(percent / 100); });
    connect(m_opacity, &widgets::ScrubField::editingChanged, m_model, &TextInspectorModel::setOpacityEditing);
    first->addWidget(m_opacity);
    column->addLayout(first);

    // Font family.
    m_font = new QComboBox(rows);
    m_font->setObjectName(QStringLiteral("Font"));
    m_font->setAccessibleName(QStringLiteral("Font"));
    m_font->setModel(textFontFamilyModel());
    // Without this policy the picker would ask for the width of the longest installed family name
    // and could stretch the whole panel.
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(8);
    // QComboBox emits `activated` only for a choice made by the user, so setting the row in
    // showState does not come back as an edit.
    connect(m_font, &QComboBox::activated, m_model, [this](int index) {
        // Row 0 is "System" and clears the stored family; the other rows' text is the family name
        // itself.
        m_model->chooseFontFamily(index <= 0 ? std::nullopt : std::optional<QString>(m_font->itemText(index)));
    });
    column->addWidget(m_font);

    // Weight, italic, size.
    QHBoxLayout *third = textRowStack();
    m_weight = new QComboBox(rows);
    m_weight->setObjectName(QStringLiteral("Weight"));
    m_weight->setAccessibleName(QStringLiteral("Weight"));
    // Rows are added in the order of textWeights, which lets the handler below use the row as an
    // index into that list, and showState use textWeightIndex as the row.
    for (const TextWeight &weight : textWeights())
        m_weight->addItem(QString::fromLatin1(weight.label), weight.value);
    attachInspectorTip(m_tips, m_weight, QStringLiteral("Font Weight"), QString());
    connect(m_weight, &QComboBox::activated, m_model,
            [this](int index) { m_model->chooseWeight(textWeights().at(index).value); });
    third->addWidget(m_weight, 1);
    m_italic = textSymbolButton(QStringLiteral("Italic"), QStringLiteral("italic"), rows);
    attachInspectorTip(m_tips, m_italic, QStringLiteral("Italic"), QString());
    // `clicked` carries the new checked state and is not emitted by setChecked, so showing a
    // stored value in the button commits nothing.
    connect(m_italic, &QToolButton::clicked, m_model, &TextInspectorModel::chooseItalic);
    third->addWidget(m_italic);
    m_size = makeField(QStringLiteral("Font Size"), 1, 999, 1);
    m_size->setLabel(widgets::ScrubFieldLabel::symbol(QStringLiteral("textformat.size")));
    m_size->setFixedWidth(80);
    attachInspectorTip(m_tips, m_size, QStringLiteral("Font Size"), QStringLiteral("Size in pixels at the base resolution"));
    connect(m_size, &widgets::ScrubField::valueEdited, m_model, &TextInspectorModel::editFontSize);
    connect(m_size, &widgets::ScrubField::editingChanged, m_model, &TextInspectorModel::setSizeEditing);
    third->addWidget(m_size);
    column->addLayout(third);

    // Line height, letter spacing, alignment.
    QHBoxLayout *fourth = textRowStack();
    m_lineHeight = new LineHeightRow(rows);
    attachInspectorTip(m_tips, m_lineHeight, QStringLiteral("Line Height"),
                       QStringLiteral("Spacing between lines as a multiplier. Clear the field for Auto."));
    // Values arrive here as they are edited. The separate commit signal is what makes the model
    // normalise and store the result, so both connections are needed.
    connect(m_lineHeight, &LineHeightRow::valueEdited, m_model, &TextInspectorModel::editLineHeight);
    connect(m_lineHeight, &LineHeightRow::committed, m_model, &TextInspectorModel::commitLineHeight);
    fourth->addWidget(m_lineHeight, 1);
    m_letterSpacing = makeField(QStringLiteral("Letter Spacing"), -20, 100, 0.5);
    m_letterSpacing->setLabel(widgets::ScrubFieldLabel::symbol(QStringLiteral("arrow.left.and.right")));
    attachInspectorTip(m_tips, m_letterSpacing, QStringLiteral("Letter Spacing"),
                       QStringLiteral("Extra space between characters in pixels"));
    connect(m_letterSpacing, &widgets::ScrubField::valueEdited, m_model, &TextInspectorModel::editLetterSpacing);
    // The start of an edit needs no action for this field. Only its end is passed on, as the
    // moment when the spacing may be stored.
    connect(m_letterSpacing, &widgets::ScrubField::editingChanged, m_model, [this](bool editing) {
        if (!editing)
            m_model->letterSpacingEditingEnded();
    });
    fourth->addWidget(m_letterSpacing, 1);
    // Three buttons of their own rather than a button group: a group takes the unchecked ones
    // out of the Tab chain.
    auto *alignment = new QHBoxLayout;
    alignment->setSpacing(0);
    const std::pair<Align, const char *> aligns[] = {
        {Align::left, "text.alignleft"}, {Align::center, "text.aligncenter"}, {Align::right, "text.alignright"}};
    for (const auto &[align, symbol] : aligns) {
        // These names and m_align are indexed by the enum's number, so left, center and right must
        // stay 0, 1 and 2.
        static const char *const names[] = {"Align Left", "Align Center", "Align Right"};
        QToolButton *button = textSymbolButton(QString::fromLatin1(names[int(align)]), QString::fromLatin1(symbol), rows);
        attachInspectorTip(m_tips, button, QStringLiteral("Text Alignment"), QString());
        m_align[int(align)] = button;
        alignment->addWidget(button);
        // A click on a checked button unchecks it, and with no group nothing unchecks the others,
        // so the row is set explicitly before the model hears of the choice.
        connect(button, &QToolButton::clicked, m_model, [this, align = align] {
            showAlignment(align); // a click on the chosen one leaves it chosen
            m_model->chooseAlignment(align);
        });
    }
    fourth->addLayout(alignment);
    column->addLayout(fourth);
    return rows;
}

QToolButton *TextInspectorSection::alignButton(SceneElement::TextAlign align) const
{
    return m_align[int(align)];
}

// Writes all the buttons, so exactly the one for `align` ends up checked. As setChecked emits no
// `clicked`, showState can call this without starting a commit.
void TextInspectorSection::showAlignment(SceneElement::TextAlign align)
{
    for (int i = 0; i < int(std::size(m_align)); ++i)
        m_align[i]->setChecked(i == int(align));
}

QWidget *TextInspectorSection::makeBackgroundRows()
{
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_background = new QCheckBox(QStringLiteral("Background"), rows);
    m_background->setObjectName(QStringLiteral("Background"));
    m_background->setAccessibleName(QStringLiteral("Background"));
    connect(m_background, &QCheckBox::clicked, m_model, &TextInspectorModel::chooseBackground);
    column->addWidget(m_background, 0, Qt::AlignLeft);

    // The colour and the three number fields share one container, so a single visibility call
    // shows or hides them together with the switch.
    m_backgroundRows = new QWidget(rows);
    m_backgroundRows->setObjectName(QStringLiteral("backgroundRows"));
    auto *inner = new QVBoxLayout(m_backgroundRows);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    m_bgColor = new widgets::HexColorPicker(m_backgroundRows);
    m_bgColor->setObjectName(QStringLiteral("backgroundColor"));
    nameTextColorRow(m_bgColor, QStringLiteral("Background Color"));
    connect(m_bgColor, &widgets::HexColorPicker::colorEdited, m_model, &TextInspectorModel::chooseBackgroundColor);
    inner->addWidget(m_bgColor);

    using Field = TextInspectorModel::BackgroundField;
    struct Row
    {
        Field field;
        const char *title;
        const char *message;
        const char *symbol;
        double maximum;
    };
    // The order here is the order on screen. Each field is filed by its enum number, not by its
    // place in this table, so moving a row does not change which value it edits.
    const Row fields[] = {
        {Field::padH, "Horizontal Padding", "Space between the text and the left and right edges", "arrow.left.and.right", 400},
        {Field::padY, "Vertical Padding", "Space between the text and the top and bottom edges", "arrow.up.and.down", 200},
        {Field::radius, "Corner Radius", "", "square.round.corner", 200},
    };
    QHBoxLayout *stack = textRowStack();
    for (const Row &row : fields) {
        widgets::ScrubField *field = makeField(QString::fromLatin1(row.title), 0, row.maximum, 1);
        field->setLabel(widgets::ScrubFieldLabel::symbol(QString::fromLatin1(row.symbol)));
        attachInspectorTip(m_tips, field, QString::fromLatin1(row.title), QString::fromLatin1(row.message));
        connect(field, &widgets::ScrubField::valueEdited, m_model,
                [this, which = row.field](double value) { m_model->editBackgroundField(which, value); });
        // As with letter spacing, only the end of an edit is reported, together with the field it
        // belongs to.
        connect(field, &widgets::ScrubField::editingChanged, m_model, [this, which = row.field](bool editing) {
            if (!editing)
                m_model->backgroundFieldEditingEnded(which);
        });
        stack->addWidget(field, 1);
        // showState reads this array with the plain indices 0, 1 and 2, which stand for padH, padY
        // and radius; a change to the enum's order has to be carried over there.
        m_bgFields[int(row.field)] = field;
    }
    inner->addLayout(stack);
    column->addWidget(m_backgroundRows);
    return rows;
}

QWidget *TextInspectorSection::makeEntranceRows()
{
    auto *rows = new QWidget(this);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The grid stays empty here. showModelRows fills it, because which tile is selected depends on
    // the element.
    m_entrance = new PresetGrid(rows);
    m_entrance->setObjectName(QStringLiteral("entranceGrid"));
    column->addWidget(m_entrance);

    // The speed slider and the exit switch sit in one container, which showModelRows hides while
    // the element has no entrance effect.
    m_speedRows = new QWidget(rows);
    m_speedRows->setObjectName(QStringLiteral("speedRows"));
    auto *speed = new QVBoxLayout(m_speedRows);
    speed->setContentsMargins(0, 0, 0, 0);
    speed->setSpacing(4);
    m_speedCaption = inspectorCaptionLabel(QString(), m_speedRows);
    m_speedCaption->setObjectName(QStringLiteral("speedCaption"));
    speed->addWidget(m_speedCaption);
    // The slider moves on a log2 scale, so its ends are 0.25x and 4x, its middle is 1x, and equal
    // travel multiplies the speed equally.
    m_speed = new widgets::DoubleSlider(-2, 2, 0.01, m_speedRows);
    m_speed->setObjectName(QStringLiteral("entranceSpeed"));
    m_speed->setAccessibleName(QStringLiteral("Entrance Speed"));
    connect(m_speed, &widgets::DoubleSlider::valueEdited, m_model, [this](double speedLog) {
        m_model->editEntranceSpeedLog(speedLog);
        // The caption is written here because the user's own edit does not emit `seeded`, so
        // showState would not refresh it during a drag.
        m_speedCaption->setText(entranceSpeedCaption(speedLog));
    });
    // Snapping waits for the release; while dragging, the thumb can pass through the band around
    // 1x without sticking to it.
    connect(m_speed, &widgets::DoubleSlider::adjustmentFinished, m_model, &TextInspectorModel::entranceSpeedReleased);
    speed->addWidget(m_speed);
    m_exit = new QCheckBox(QStringLiteral("Exit Animation"), m_speedRows);
    m_exit->setObjectName(QStringLiteral("Exit Animation"));
    m_exit->setAccessibleName(QStringLiteral("Exit Animation"));
    connect(m_exit, &QCheckBox::clicked, m_model, &TextInspectorModel::chooseExitAnimation);
    speed->addWidget(m_exit, 0, Qt::AlignLeft);
    column->addWidget(m_speedRows);
    return rows;
}

// Writes the model's whole view state into the widgets, whichever value changed. It must not start
// commits, which is why the pickers and buttons are connected to signals that only a user's action
// emits.
void TextInspectorSection::showState()
{
    const TextInspectorState &state = m_model->state();
    m_nameRow->showName(state.name, m_model->element().displayName());
    m_x->setValue(state.posX);
    m_y->setValue(state.posY);
    m_color->setColor(state.textColor);
    // Scaling to percent leaves binary residue: 0.29 times 100 gives 28.999999999999996. Rounding
    // to six decimals shows 29 and still keeps finer stored fractions.
    m_opacity->setValue(std::round(state.opacity * 100 * 1e6) / 1e6);
    {
        const QSignalBlocker blocker(m_font);
        // No stored family selects "System". A stored one has to match exactly, case included; if
        // it is missing from the list, findText returns -1.
        const int row = state.fontFamily ? m_font->findText(*state.fontFamily, Qt::MatchExactly | Qt::MatchCaseSensitive) : 0;
        // A family that is not installed shows its name without a row of its own.
        m_font->setPlaceholderText(state.fontFamily.value_or(QString()));
        // A combo box draws its placeholder only at index -1, so the text set above appears just
        // for a family that is not in the list.
        m_font->setCurrentIndex(row);
    }
    {
        const QSignalBlocker blocker(m_weight);
        // A weight outside the list, such as 650, gives -1 and leaves the picker without a
        // selection instead of showing a neighbouring weight.
        m_weight->setCurrentIndex(textWeightIndex(state.fontWeight));
    }
    m_italic->setChecked(state.italic);
    m_size->setValue(state.fontSize);
    m_lineHeight->setValue(state.lineHeight);
    m_letterSpacing->setValue(state.letterSpacing);
    showAlignment(state.align);
    m_background->setChecked(state.hasBackground);
    // Only the visibility depends on the switch. The background values below are written even
    // while hidden, so the rows are up to date when they appear.
    m_backgroundRows->setVisible(state.hasBackground);
    m_bgColor->setColor(state.bgColor);
    m_bgFields[0]->setValue(state.bgPadH);
    m_bgFields[1]->setValue(state.bgPadY);
    m_bgFields[2]->setValue(state.bgRadius);
    m_speed->setValue(state.entranceSpeedLog);
    m_speedCaption->setText(entranceSpeedCaption(state.entranceSpeedLog));
}

// Refreshes what is read from the element and its scene and not from the view state. It runs on
// every elementChanged, so each line sets both outcomes, for example clearing the X field's
// tooltip when the lock ends.
void TextInspectorSection::showModelRows()
{
    const SceneElement &element = m_model->element();
    QList<PresetTile> tiles;
    for (const EntranceTile &tile : entranceTiles()) {
        // Comparing optionals makes None the selected tile when the element has no effect. That
        // tile is also the one without an id.
        tiles.append({tile.effect ? std::optional<QString>(entranceTileID(tile.effect)) : std::nullopt,
                      QString::fromLatin1(tile.name), QString::fromLatin1(tile.symbol),
                      tile.effect == element.entranceEffect});
    }
    m_entrance->showTiles(tiles, [this](const PresetTile &tile) {
        auto *widget = new MotionTile(tile.name, MotionTilePreview::symbol(tile.symbol), m_entrance);
        // Reverses entranceTileID: the id's number becomes the effect again, and a missing id
        // becomes no effect, which asks the model to remove the entrance.
        const std::optional<Effect> effect = tile.id ? std::optional<Effect>(Effect(tile.id->toInt())) : std::nullopt;
        connect(widget, &MotionTile::clicked, m_model, [this, effect] { m_model->chooseEntrance(effect); });
        return widget;
    });
    m_speedRows->setVisible(element.entranceEffect.has_value());
    // An element that stores no exit setting counts as having the exit animation on.
    m_exit->setChecked(element.exitEnabled.value_or(true));

    // A locked X field still shows its value but takes no input, and the tooltip explains why. Y
    // is never locked here.
    const bool locked = m_model->xLockedByLayout();
    m_x->setEnabled(!locked);
    m_x->setToolTip(locked ? QString(kLayoutLockedXHelp) : QString());

    const bool opacityLocked = m_model->opacityLocked();
    // Keyframes own the opacity, so the field is disabled while they exist; showState still gives
    // it the value picked by inspectorOpacity.
    m_opacity->setEnabled(!opacityLocked);
    const QString tip = m_model->opacityTipTitle();
    // The title changes with the lock, so makeStyleRows attaches no tip to this field. Remembering
    // the last title avoids attaching the same tip again on each element change.
    if (tip != m_opacityTip) {
        m_opacityTip = tip;
        attachInspectorTip(m_tips, m_opacity, tip, QString());
    }
}

} // namespace kinora::inspector
