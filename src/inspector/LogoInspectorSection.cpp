/*
 * Builds the logo's rows and wires them to LogoInspectorModel in both directions. A field reports
 * the start and end of an edit and each value to the model; the model's signals bring the stored
 * logo back into the rows. Display is split by cause: showState() for the editable values,
 * showModelRows() for the picture and the opacity lock, showError() for the import error and
 * showHeight() for the caption that depends on the width. Opacity is a percentage in the field and
 * a fraction in the model.
 */
#include "inspector/LogoInspectorSection.h"

#include "controller/ProjectController.h"
#include "inspector/AssetThumbnails.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/ElementNameRow.h"
#include "inspector/InspectorPanel.h"
#include "inspector/LogoInspectorModel.h"
#include "inspector/MediaInspectorRules.h"
#include "inspector/TextInspectorRules.h"
#include "widgets/inputs/ScrubField.h"
#include "widgets/NamedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kinora::inspector {

namespace {

using LogoField = LogoInspectorModel::Field;

QWidget *logoRowsWidget(QWidget *parent, QLayout *layout)
{
    // Rows are created with the section as parent, but setLayout() moves the layout and its
    // widgets under this new widget, which then owns them.
    auto *rows = new QWidget(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    rows->setLayout(layout);
    return rows;
}

} // namespace

LogoInspectorSection::LogoInspectorSection(ProjectController &controller, const QUuid &elementID,
                                           InspectorTipHook tips, QWidget *parent)
    : QWidget(parent)
    , m_model(new LogoInspectorModel(controller, elementID, this))
    , m_thumbnails(new AssetThumbnails(controller, devicePixelRatioF(), this))
    , m_controller(&controller)
    , m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("logoInspector"));
    auto *list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);

    // Does the setup the four number fields share. The editing signal is wired here, but
    // valueEdited is left to each caller, because width and opacity need more than a plain
    // forward.
    const auto field = [this](const QString &name, LogoField which, double minimum, double maximum) {
        auto *scrub = new widgets::ScrubField(widgets::ScrubFieldLabel::text(name), this);
        scrub->setObjectName(name);
        scrub->setAccessibleName(name);
        scrub->setRange(widgets::ScrubRange{minimum, maximum});
        scrub->setStep(1);
        // With the model as context object, the connection ends when the model is destroyed, so
        // the lambda cannot call it afterwards.
        connect(scrub, &widgets::ScrubField::editingChanged, m_model,
                [this, which](bool editing) { m_model->setEditing(which, editing); });
        return scrub;
    };

    // Logo: name, picture, replace, the import's error.
    auto *logo = new QVBoxLayout;
    logo->setSpacing(8);
    m_nameRow = new ElementNameRow(this);
    connect(m_nameRow, &ElementNameRow::edited, m_model, &LogoInspectorModel::editName);
    connect(m_nameRow, &ElementNameRow::submitted, m_model, &LogoInspectorModel::submitName);
    logo->addWidget(m_nameRow);
    m_content = new ContentSummaryRow(QStringLiteral("Image"), *m_thumbnails, this);
    logo->addWidget(m_content);
    m_replace = new QPushButton(QStringLiteral("Replace Image…"), this);
    m_replace->setAccessibleName(QStringLiteral("Replace Image…"));
    connect(m_replace, &QPushButton::clicked, m_model, &LogoInspectorModel::replaceImage);
    logo->addWidget(m_replace, 0, Qt::AlignLeft);
    m_error = inspectorCaptionLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("importError"));
    m_error->setWordWrap(true);
    // The red goes into the WindowText role, and the label is then told to draw with that role, so
    // the colour applies whichever role the caption helper had chosen.
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, widgets::refusalRed());
    m_error->setPalette(red);
    m_error->setForegroundRole(QPalette::WindowText);
    logo->addWidget(m_error);
    list->addWidget(new InspectorSection(QStringLiteral("Logo"), logoRowsWidget(this, logo), this));

    // Position.
    auto *position = new QHBoxLayout;
    position->setSpacing(8);
    m_x = field(QStringLiteral("X"), LogoField::x, -10000, 10000);
    connect(m_x, &widgets::ScrubField::valueEdited, m_model, [this](double v) { m_model->edit(LogoField::x, v); });
    m_y = field(QStringLiteral("Y"), LogoField::y, -10000, 10000);
    connect(m_y, &widgets::ScrubField::valueEdited, m_model, [this](double v) { m_model->edit(LogoField::y, v); });
    position->addWidget(m_x, 1);
    position->addWidget(m_y, 1);
    list->addWidget(new InspectorSection(QStringLiteral("Position"), logoRowsWidget(this, position), this));

    // Size: the width; the height follows the picture.
    auto *size = new QVBoxLayout;
    size->setSpacing(4);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("Width"), this));
    widthRow->addStretch(1);
    m_width = field(QStringLiteral("Width"), LogoField::width, 1, 10000);
    // Only the visible label becomes "px"; the object name and accessible name set by the helper
    // remain "Width".
    m_width->setLabel(widgets::ScrubFieldLabel::text(QStringLiteral("px")));
    m_width->setFixedWidth(90);
    connect(m_width, &widgets::ScrubField::valueEdited, m_model, [this](double v) {
        // The model emits no signal for an edit, so the caption has to be refreshed here. It must
        // come after edit(), since the height is worked out from the model's new width.
        m_model->edit(LogoField::width, v);
        showHeight();
    });
    widthRow->addWidget(m_width);
    size->addLayout(widthRow);
    m_height = inspectorCaptionLabel(QString(), this);
    m_height->setObjectName(QStringLiteral("heightCaption"));
    size->addWidget(m_height);
    list->addWidget(new InspectorSection(QStringLiteral("Size"), logoRowsWidget(this, size), this));

    // Style: the opacity in percent.
    auto *style = new QHBoxLayout;
    style->addWidget(new QLabel(QStringLiteral("Opacity"), this));
    style->addStretch(1);
    // The field runs from 0 to 100 while the model keeps 0 to 1, so 55 in the field is edited as
    // 0.55. showState() converts the other way.
    m_opacity = field(QStringLiteral("Opacity"), LogoField::opacity, 0, 100);
    m_opacity->setLabel(widgets::ScrubFieldLabel::symbol(QStringLiteral("rectangle.pattern.checkered")));
    m_opacity->setSuffix(QStringLiteral("%"));
    m_opacity->setFixedWidth(90);
    connect(m_opacity, &widgets::ScrubField::valueEdited, m_model,
            [this](double percent) { m_model->edit(LogoField::opacity, percent / 100); });
    style->addWidget(m_opacity);
    list->addWidget(new InspectorSection(QStringLiteral("Style"), logoRowsWidget(this, style), this));

    // The model sends seeded before elementChanged, so the field values are refreshed first, then
    // the picture and the opacity lock.
    connect(m_model, &LogoInspectorModel::seeded, this, &LogoInspectorSection::showState);
    connect(m_model, &LogoInspectorModel::elementChanged, this, &LogoInspectorSection::showModelRows);
    // A thumbnail may arrive after the row was drawn; showing the content again lets the row pick
    // it up.
    connect(m_thumbnails, &AssetThumbnails::ready, this, &LogoInspectorSection::showModelRows);
    connect(&controller, &ProjectController::mediaImportErrorChanged, this, &LogoInspectorSection::showError);
    // The model was seeded in its own constructor, before these connections existed, so the first
    // display has to be asked for directly.
    showState();
    showModelRows();
    showError();
}

void LogoInspectorSection::showState()
{
    const LogoInspectorState &state = m_model->state();
    m_nameRow->showName(state.name, QStringLiteral("Name"));
    m_x->setValue(state.posX);
    m_y->setValue(state.posY);
    m_width->setValue(state.width);
    // Rounding to six decimals removes floating-point noise: 0.07 * 100 gives 7.000000000000001,
    // which becomes 7. Finer values survive, so 0.123456789 shows as 12.345679.
    m_opacity->setValue(std::round(state.opacity * 100 * 1e6) / 1e6);
    showHeight();
}

void LogoInspectorSection::showHeight()
{
    const std::optional<double> height = m_model->aspectHeight();
    // Without a picture size there is no height, and the caption is hidden instead of showing a
    // number that means nothing.
    m_height->setVisible(height.has_value());
    if (height)
        m_height->setText(logoHeightCaption(*height));
}

void LogoInspectorSection::showModelRows()
{
    m_content->showContent(m_model->element().content);
    // Keyframes own the opacity, so the field is disabled and its tool tip says why. This is
    // checked again at each change of the logo; an empty tool tip removes the explanation once the
    // keyframes are gone.
    const bool locked = hasOpacityKeyframes(m_model->element());
    m_opacity->setEnabled(!locked);
    m_opacity->setToolTip(locked ? QStringLiteral("Opacity is controlled by keyframes in the timeline") : QString());
}

void LogoInspectorSection::showError()
{
    // The controller may be destroyed before the section; the guarded pointer is then null and
    // counts as no error.
    const std::optional<QString> error = m_controller ? m_controller->mediaImportError() : std::nullopt;
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

} // namespace kinora::inspector
