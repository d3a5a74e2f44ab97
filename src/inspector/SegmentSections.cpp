/*
 * Puts the inspector's widgets for a selected zoom or callout segment in front of their models.
 * Each section creates its model as a child object, and its fields and buttons hand the user's
 * input to that model without touching the segment themselves. The model answers with changed(),
 * and showModel() then copies its values back into the widgets, so what is shown comes from the
 * model. The button row is emptied and filled again only when the model asks for another layout,
 * and the sections' button pointers are replaced at that moment. makeSegmentSection() is the way
 * in: it looks up the current selection and picks the section to build.
 */
#include "inspector/SegmentSections.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "inspector/MusicSection.h"
#include "platform/ui/Symbols.h"
#include "widgets/SegmentButton.h"
#include "widgets/inputs/ScrubField.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kinora::inspector {

namespace {

// A button with a symbol and a title, stretched across the row when asked.
QPushButton *segmentTitledButton(const QString &symbol, const QString &title, bool stretched, QWidget *parent)
{
    // The button is returned outside any layout; fillSegmentButtons() places it. Stretching
    // changes only the horizontal policy, so the button keeps its natural height.
    auto *button = new QPushButton(ui::symbolIcon(symbol), title, parent);
    button->setAccessibleName(title);
    if (stretched)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// This button shows an icon and no text, so the accessible name is the only wording a screen
// reader gets from it.
QToolButton *segmentTrashButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(QStringLiteral("trash")));
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

// Empties a row of buttons made for another layout.
void clearSegmentButtons(QLayout *row)
{
    // takeAt(0) detaches the first item and moves the rest up, so the loop runs until it returns
    // null. It also hands the item to the caller, which is why each one is deleted below.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater() waits for the event loop, so a button whose own click led to this
            // rebuild is not destroyed in the middle of its signal. Hiding it first keeps it from
            // showing beside the new buttons until then.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *stack = item->layout()) {
            // An edit button with an info glyph sits in a nested layout. Deleting a layout does
            // not delete the widgets it arranges, so they have to be cleared here before the
            // layout itself goes.
            clearSegmentButtons(stack);
        }
        delete item;
    }
}

// What a segment's button row holds in its two layouts.
struct SegmentButtonSpec
{
    // Both buildButtons() fill this struct by position. Most members are strings, so swapping two
    // of them would still compile and only show up as wrong texts; a new member has to be matched
    // in both places.
    QString editSymbol;
    QString editTitle;
    QString trashName;      // the trash button beside the edit button (its tip too)
    QString labelledDelete; // the delete button standing alone
    // When false, the button keeps its natural width and fillSegmentButtons() adds an empty
    // stretch after it.
    bool stretchLabelledDelete = false;
    bool tipOnLabelledDelete = false;
    std::optional<InspectorTip> editExplained; // the info glyph's tip beside the edit button
};

// The buttons of one filling. `remove` is set in both layouts, `edit` only in editAndDelete, and
// `editGlyph` only where the spec also has an explanation. The pointers do not own the widgets and
// go stale with the next filling of the same row.
struct SegmentButtonsShown
{
    QAbstractButton *edit = nullptr;
    QAbstractButton *remove = nullptr;
    InfoGlyph *editGlyph = nullptr;
};

// Fills `row` anew for `layout`: the edit button (none in the delete-only layout), with its
// info glyph when it has one, and the delete button, whose tip names the Delete key.
SegmentButtonsShown fillSegmentButtons(QHBoxLayout *row, SegmentButtons layout, const SegmentButtonSpec &spec,
                                       const InspectorTipHook &tips, QWidget *parent)
{
    // The row may still hold the previous layout's buttons; without this the new ones would be
    // added after them.
    clearSegmentButtons(row);
    if (layout == SegmentButtons::editAndDelete) {
        QPushButton *edit = segmentTitledButton(spec.editSymbol, spec.editTitle, true, parent);
        QToolButton *trash = segmentTrashButton(spec.trashName, parent);
        attachDeleteTip(tips, trash, spec.trashName);
        InfoGlyph *glyph = nullptr;
        if (spec.editExplained) {
            const ExplainedControl explained = explainWithInfoGlyph(edit, tips, *spec.editExplained);
            // The row takes the returned stack in place of the bare button, and the stretch of 1
            // gives it the spare width, leaving the trash button at its own size.
            row->addLayout(explained.stack, 1);
            glyph = explained.glyph;
        } else {
            row->addWidget(edit);
        }
        row->addWidget(trash);
        return {edit, trash, glyph};
    }
    QPushButton *remove = segmentTitledButton(QStringLiteral("trash"), spec.labelledDelete, spec.stretchLabelledDelete,
                                              parent);
    if (spec.tipOnLabelledDelete)
        attachDeleteTip(tips, remove, spec.labelledDelete);
    row->addWidget(remove);
    // The stretch takes up the rest of the row, so a button of natural width stays at the row's
    // leading edge.
    if (!spec.stretchLabelledDelete)
        row->addStretch(1);
    return {nullptr, remove, nullptr};
}

} // namespace

// Builds the section from the scene and the segment's ID, not from a copy of the segment, so the
// model can look the segment up again later. When nothing matching is selected, control falls
// through to the null at the end, which callers have to handle. The widget is created here without
// a parent, so the caller has to take ownership.
QWidget *makeSegmentSection(ProjectController &controller, InspectorContent content, const InspectorTipHook &tips)
{
    if (content == InspectorContent::zoom) {
        if (const std::optional<SceneZoomSegment> zoom = selectedZoomSegment(controller))
            return new ZoomSegmentSection(controller, zoom->scene, zoom->segment.id, tips);
    } else if (content == InspectorContent::callout) {
        if (const std::optional<editing::SceneCalloutSegment> callout = editing::selectedCalloutSegment(controller))
            return new CalloutSegmentSection(controller, callout->scene, callout->segment.id, tips);
    } else if (content == InspectorContent::music) {
        if (controller.project().musicTrack())
            return new MusicSection(controller);
    }
    return nullptr;
}

void attachDeleteTip(const InspectorTipHook &tips, QWidget *button, const QString &title)
{
    // The middle member, the explaining text, stays empty: this tip consists of a title and a
    // shortcut.
    attachInspectorTip(tips, button, InspectorTip{title, std::nullopt, QKeyCombination(Qt::Key_Delete)});
}

// ---- Zoom ---------------------------------------------------------------------------------

ZoomSegmentSection::ZoomSegmentSection(ProjectController &controller, ScenePtr scene, const QUuid &segmentID,
                                       InspectorTipHook tips, QWidget *parent)
    : QWidget(parent), m_model(new ZoomSectionModel(controller, std::move(scene), segmentID, this)), m_tips(std::move(tips))
{
    // `scene` and `tips` were moved from in the initialiser list, so the rest of the constructor
    // has to use m_tips.
    setObjectName(QStringLiteral("zoomSegmentSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_form = new QFormLayout;
    QFormLayout *form = m_form;
    column->addLayout(form);

    m_level = new widgets::ScrubField(widgets::ScrubFieldLabel::text(QStringLiteral("\u00D7")), this);
    m_level->setAccessibleName(QStringLiteral("Level"));
    m_level->setRange(widgets::ScrubRange{0.5, 3.0});
    m_level->setStep(0.05);
    m_level->setFixedWidth(90);
    // The first value is set before the field's signals are connected, so this seeding cannot
    // reach the model as a user's edit.
    m_level->setValue(m_model->level());
    form->addRow(QStringLiteral("Level"), m_level);
    connect(m_level, &widgets::ScrubField::valueEdited, m_model, &ZoomSectionModel::editLevel);
    connect(m_level, &widgets::ScrubField::editingChanged, m_model, &ZoomSectionModel::setLevelEditing);

    m_modeRow = new QWidget(this);
    m_modeRow->setObjectName(QStringLiteral("zoomModeRow"));
    // The two buttons join as one segmented control; the glyph beside it explains both.
    auto *segmented = new QWidget(m_modeRow);
    segmented->setObjectName(QStringLiteral("zoomModeButtons"));
    segmented->setAccessibleName(QStringLiteral("Mode"));
    segmented->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *mode = new QHBoxLayout(segmented);
    mode->setContentsMargins(0, 0, 0, 0);
    mode->setSpacing(0);
    // Exclusive means that checking one button unchecks the other, so showModel() needs to check
    // only the one that applies.
    auto *group = new QButtonGroup(m_modeRow);
    group->setExclusive(true);
    const InspectorTip aim{QStringLiteral("Zoom Aim"),
                           QStringLiteral("Follow Cursor tracks the recorded cursor through this zoom; Manual aims at a "
                                          "spot you choose"),
                           std::nullopt};
    // The outer lambda may capture locals by reference because it runs only inside this
    // constructor. The click handler outlives it and therefore copies `follows`. It listens to
    // clicked, which setChecked() does not emit, so showModel() can check a button without calling
    // chooseMode() again.
    const auto modeButton = [&](const QString &title, bool follows) {
        auto *button = new widgets::SegmentButton(title, segmented);
        group->addButton(button);
        mode->addWidget(button);
        connect(button, &QToolButton::clicked, m_model, [this, follows] { m_model->chooseMode(follows); });
        return button;
    };
    m_follow = modeButton(QStringLiteral("Follow Cursor"), true);
    m_manual = modeButton(QStringLiteral("Manual"), false);
    // This has to come before the two descriptions are copied, since they are read back from
    // `segmented`.
    const ExplainedControl explained = explainWithInfoGlyph(segmented, m_tips, aim);
    m_modeGlyph = explained.glyph;
    // Each button is read with the explanation the glyph shows.
    m_follow->setAccessibleDescription(segmented->accessibleDescription());
    m_manual->setAccessibleDescription(segmented->accessibleDescription());
    m_modeRow->setLayout(explained.stack);
    form->addRow(QStringLiteral("Mode"), m_modeRow);
    m_modeAbsence = new QLabel(this);
    m_modeAbsence->setObjectName(QStringLiteral("zoomModeAbsence"));
    m_modeAbsence->setWordWrap(true);
    m_modeAbsence->setForegroundRole(QPalette::PlaceholderText);
    // A row added without a label spans both columns of the form. This row and the Mode row both
    // stay in the form for good; showModel() switches between them.
    form->addRow(m_modeAbsence);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    column->addLayout(m_buttonRow);

    // The model was seeded in its own constructor, before this connection existed, so the first
    // showing is called by hand. It also fills the button row, which is empty until then.
    connect(m_model, &ZoomSectionModel::changed, this, &ZoomSegmentSection::showModel);
    showModel();
}

void ZoomSegmentSection::showModel()
{
    m_level->setValue(m_model->level());
    const bool modeShown = m_model->showsModeRow();
    // Hiding the whole form row takes the "Mode" label away along with the buttons. The absence
    // line gets the opposite flag, so exactly one of the two rows is visible.
    m_form->setRowVisible(m_modeRow, modeShown);
    m_modeAbsence->setText(m_model->modeAbsenceText());
    m_form->setRowVisible(m_modeAbsence, !modeShown);
    (m_model->followsCursor() ? m_follow : m_manual)->setChecked(true);
    // The buttons come before the enabled state: a rebuild creates a new, enabled edit button,
    // which has to be disabled again while the target is opening. In the delete-only layout m_edit
    // is null.
    buildButtons();
    if (m_edit)
        m_edit->setEnabled(!m_model->isOpeningTarget());
}

// Rebuilds the row only when the layout differs from the one shown. m_shownButtons starts empty
// and so equals no layout, which makes the first call always build. Later changes, such as a new
// level, leave the existing buttons with their focus and connections in place.
void ZoomSegmentSection::buildButtons()
{
    const SegmentButtons layout = m_model->buttons();
    if (m_shownButtons == layout)
        return;
    m_shownButtons = layout;
    // The two flags mean that "Delete Zoom" standing alone keeps its natural width and carries the
    // Delete key tip, as the trash button does in the other layout.
    const SegmentButtonSpec spec{QStringLiteral("scope"),
                                 QStringLiteral("Edit\u2026"),
                                 QStringLiteral("Delete Zoom"),
                                 QStringLiteral("Delete Zoom"),
                                 false,
                                 true,
                                 InspectorTip{QStringLiteral("Zoom Target"),
                                              QStringLiteral("Choose where the zoom aims and how strong it is. "
                                                             "Double-clicking the timeline chip opens this too"),
                                              std::nullopt}};
    const SegmentButtonsShown shown = fillSegmentButtons(m_buttonRow, layout, spec, m_tips, this);
    // The old pointers refer to buttons already due for deletion, so all three are replaced
    // together. Connections disappear with the old buttons and are made anew for each filling.
    m_edit = shown.edit;
    m_delete = shown.remove;
    m_editGlyph = shown.editGlyph;
    if (m_edit)
        connect(m_edit, &QAbstractButton::clicked, m_model, &ZoomSectionModel::openTarget);
    connect(m_delete, &QAbstractButton::clicked, m_model, &ZoomSectionModel::remove);
}

// ---- Callout ------------------------------------------------------------------------------

CalloutSegmentSection::CalloutSegmentSection(ProjectController &controller, ScenePtr scene, const QUuid &segmentID,
                                             InspectorTipHook tips, QWidget *parent)
    : QWidget(parent)
    , m_model(new CalloutSectionModel(controller, std::move(scene), segmentID, this))
    , m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("calloutSegmentSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    column->addLayout(form);
    // Range, step, label and title come from the knob table, so a knob added there gets its field
    // here without further code.
    for (const CalloutKnob &knob : calloutKnobs()) {
        auto *field = new widgets::ScrubField(knob.labelIsSymbol ? widgets::ScrubFieldLabel::symbol(knob.label)
                                                               : widgets::ScrubFieldLabel::text(knob.label),
                                            this);
        field->setAccessibleName(knob.title);
        field->setRange(widgets::ScrubRange{knob.minimum, knob.maximum});
        field->setStep(knob.step);
        field->setValue(m_model->value(knob.key));
        form->addRow(knob.title, field);
        // The handlers outlive the loop, so they capture their own copy of the key and not the
        // loop's reference.
        const QString key = knob.key;
        connect(field, &widgets::ScrubField::valueEdited, m_model, [this, key](double v) { m_model->editKnob(key, v); });
        connect(field, &widgets::ScrubField::editingChanged, m_model,
                [this, key](bool editing) { m_model->setKnobEditing(key, editing); });
        m_knobs.insert(key, field);
    }
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    column->addLayout(m_buttonRow);
    // As in the zoom section, the first showing is called by hand, because the model was seeded
    // before this connection.
    connect(m_model, &CalloutSectionModel::changed, this, &CalloutSegmentSection::showModel);
    showModel();
}

void CalloutSegmentSection::showModel()
{
    // The hash has no fixed order, which does no harm here: each field is looked up by its own key
    // and set independently of the others.
    for (auto it = m_knobs.cbegin(); it != m_knobs.cend(); ++it)
        it.value()->setValue(m_model->value(it.key()));
    buildButtons();
    if (m_edit)
        m_edit->setEnabled(!m_model->isOpeningRegion());
}

// Follows the same rule as the zoom section: an unchanged layout returns early and keeps its
// buttons, and only a switch between the two layouts refills the row.
void CalloutSegmentSection::buildButtons()
{
    const SegmentButtons layout = m_model->buttons();
    if (m_shownButtons == layout)
        return;
    m_shownButtons = layout;
    // Here the lone delete button stretches across the row and has no tip. With no explanation
    // given, the edit button goes straight into the row and no glyph is made, so shown.editGlyph
    // is not kept.
    const SegmentButtonSpec spec{QStringLiteral("rectangle.dashed"), QStringLiteral("Edit Region\u2026"),
                                 QStringLiteral("Delete this callout"), QStringLiteral("Delete Callout"), true, false,
                                 std::nullopt};
    const SegmentButtonsShown shown = fillSegmentButtons(m_buttonRow, layout, spec, m_tips, this);
    m_edit = shown.edit;
    m_delete = shown.remove;
    if (m_edit)
        connect(m_edit, &QAbstractButton::clicked, m_model, &CalloutSectionModel::openRegion);
    connect(m_delete, &QAbstractButton::clicked, m_model, &CalloutSectionModel::remove);
}

} // namespace kinora::inspector
