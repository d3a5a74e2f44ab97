/*
 * Builds the name and duration rows and connects them to a model that is created here as a child.
 * What the user types or scrubs goes to the model as view state, and reaches the scene only on
 * Return or when the scrub field reports the end of its edit. In the other direction, the model's
 * seeded signals write its values back into the fields. The match button appears and disappears
 * with the model's offer, and an event filter on the name field handles Escape.
 */
#include "inspector/SceneSection.h"

#include "platform/ui/Symbols.h"
#include "widgets/inputs/ScrubField.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace kinora::inspector {

SceneSection::SceneSection(ProjectController &controller, ScenePtr scene, InspectorTipHook tips, QWidget *parent)
    : QWidget(parent), m_model(new SceneSectionModel(controller, std::move(scene), this)), m_tips(std::move(tips))
{
    setObjectName(QStringLiteral("sceneSection"));
    auto *rows = new QFormLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The model seeds itself in its constructor, before anything is connected to it, so the fields
    // take their first values directly and the signals carry only later changes.
    m_name = new QLineEdit(m_model->name(), this);
    m_name->setObjectName(QStringLiteral("sceneName"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setAlignment(Qt::AlignRight);
    m_name->setMaximumWidth(140);
    m_name->installEventFilter(this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addStretch(1);
    nameRow->addWidget(m_name);
    rows->addRow(QStringLiteral("Name"), nameRow);
    // Only Return renames: leaving the field keeps what was typed, uncommitted.
    connect(m_name, &QLineEdit::textEdited, m_model, &SceneSectionModel::editName);
    connect(m_name, &QLineEdit::returnPressed, m_model, &SceneSectionModel::submitName);
    // QLineEdit::setText does not emit textEdited, so a seeded name does not come back to the
    // model as an edit.
    connect(m_model, &SceneSectionModel::nameSeeded, this, [this] { m_name->setText(m_model->name()); });

    m_match = new QToolButton(this);
    m_match->setObjectName(QStringLiteral("matchMediaLength"));
    m_match->setAccessibleName(QStringLiteral("Match Media Length"));
    m_match->setAutoRaise(true);
    m_match->setIcon(ui::symbolIcon(u"arrow.right.to.line", palette().color(QPalette::PlaceholderText)));
    m_match->setIconSize(QSize(12, 12));
    m_match->setFocusPolicy(Qt::TabFocus);
    connect(m_match, &QToolButton::clicked, m_model, &SceneSectionModel::matchMedia);

    m_duration = new widgets::ScrubField(widgets::ScrubFieldLabel::symbol(QStringLiteral("clock")), this);
    m_duration->setObjectName(QStringLiteral("sceneDuration"));
    m_duration->setAccessibleName(QStringLiteral("Duration in seconds"));
    m_duration->setRange(widgets::ScrubRange{kSceneDurationMinimum, kSceneDurationMaximum});
    m_duration->setStep(kSceneDurationStep);
    m_duration->setSuffix(QStringLiteral("s"));
    m_duration->setFixedWidth(90);
    m_duration->setValue(m_model->duration());
    connect(m_duration, &widgets::ScrubField::valueEdited, m_model, &SceneSectionModel::editDuration);
    // Only the end of an edit is passed on; the model then commits the last value it got through
    // editDuration.
    connect(m_duration, &widgets::ScrubField::editingChanged, m_model, [this](bool editing) {
        if (!editing)
            m_model->durationEditingEnded();
    });
    connect(m_model, &SceneSectionModel::durationSeeded, this, [this] { m_duration->setValue(m_model->duration()); });

    auto *durationRow = new QHBoxLayout;
    durationRow->setSpacing(6);
    durationRow->addStretch(1);
    durationRow->addWidget(m_match);
    durationRow->addWidget(m_duration);
    rows->addRow(QStringLiteral("Duration"), durationRow);

    connect(m_model, &SceneSectionModel::matchOfferChanged, this, &SceneSection::showMatchOffer);
    // The signal reports changes only, so the first state has to be asked for here; otherwise the
    // button would show even without an offer.
    showMatchOffer();
}

void SceneSection::showMatchOffer()
{
    const std::optional<MatchMediaOffer> offer = m_model->matchOffer();
    m_match->setVisible(offer.has_value());
    // The message names the target duration, so the tip is attached anew with each offer.
    if (offer)
        attachInspectorTip(m_tips, m_match, QStringLiteral("Match Media Length"), offer->message);
}

bool SceneSection::eventFilter(QObject *watched, QEvent *event)
{
    // Escape belongs to the name field: it puts back the scene's name instead of reaching the
    // window's shortcuts.
    if (watched == m_name && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Qt sends ShortcutOverride first, and accepting it makes the key arrive as a normal
            // KeyPress instead of triggering a shortcut.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                // The model has to be told explicitly, because setText below does not report an
                // edit. Without this, a later Return would submit the discarded text.
                m_model->editName(m_model->scene()->label());
                m_name->setText(m_model->name());
            }
            // The key press is consumed here, whereas the override event still goes on to the
            // field.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kinora::inspector
