/*
 * Builds one framed box per offered effect, with a switch that stays and parameter rows that exist
 * only while the effect is on. Edits travel one way: a switch, slider or spin box calls the
 * controller functions and leaves the section's own state alone. The scene's postProcessingChanged
 * signal then brings control back to rebuildRows, which compares the scene with the hashes of
 * existing widgets and creates, updates or removes rows. The constructor must fill the switch and
 * row-area hashes before the first rebuildRows, which looks up both without checking for null.
 */
#include "inspector/EffectsSection.h"

#include "controller/PostProcessingEdits.h"
#include "controller/ProjectController.h"
#include "inspector/BackgroundRules.h"
#include "model/VideoScene.h"
#include "platform/ui/Symbols.h"
#include "widgets/DoubleSlider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kinora::inspector {

namespace {
// Sliders move in thousandths: the value text shows three decimals.
constexpr double kEffectSliderStep = 0.001;

// The font is scaled relative to the label's own, so a 10-point font gives a 9-point caption.
QLabel *effectsCaption(const QString &text, QPalette::ColorRole role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(role);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}
} // namespace

EffectsSection::EffectsSection(ProjectController &controller, ScenePtr scene, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_scene(std::move(scene))
{
    setObjectName(QStringLiteral("effectsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const EffectSpec &effect : offeredEffects()) {
        auto *box = new QFrame(this);
        box->setObjectName(QStringLiteral("effectBox:") + effect.key);
        box->setFrameShape(QFrame::StyledPanel);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(6, 6, 6, 6);
        inner->setSpacing(8);
        auto *header = new QHBoxLayout;
        auto *icon = new QLabel(box);
        icon->setPixmap(ui::symbolIcon(effect.symbol, palette().color(QPalette::PlaceholderText))
                            .pixmap(QSize(14, 14), devicePixelRatioF()));
        header->addWidget(icon);
        header->addWidget(new QLabel(effect.title, box));
        header->addStretch(1);
        auto *toggle = new QCheckBox(box);
        toggle->setAccessibleName(effect.title);
        header->addWidget(toggle);
        inner->addLayout(header);
        QLabel *tip = effectsCaption(effect.tip, QPalette::PlaceholderText, box);
        tip->setWordWrap(true);
        inner->addWidget(tip);
        // Starts empty; rebuildRows puts the parameter rows here, below the tip.
        auto *rows = new QVBoxLayout;
        rows->setSpacing(8);
        inner->addLayout(rows);
        column->addWidget(box);
        m_switches.insert(effect.key, toggle);
        m_rowAreas.insert(effect.key, rows);
        // The handler outlives this loop pass, so it captures its own copy of the key.
        const QString key = effect.key;
        // `clicked` comes from the user and not from setChecked, so when rebuildRows sets the
        // switch from the scene no edit is sent back.
        connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) {
            if (m_controller)
                setPostProcessingEnabled(*m_controller, key, on);
        });
    }
    if (m_scene)
        connect(m_scene.get(), &VideoScene::postProcessingChanged, this, &EffectsSection::rebuildRows);
    rebuildRows();
}

// Gives null for an effect that is not offered; for an offered one the switch lives as long as the
// section.
QCheckBox *EffectsSection::effectSwitch(const QString &effect) const
{
    return m_switches.value(effect);
}

// Null while the parameter's effect is off and for a parameter shown as a stepper. The pointer
// should be fetched anew after a scene change, since switching the effect off deletes the slider.
widgets::DoubleSlider *EffectsSection::slider(const QString &parameter) const
{
    return m_sliders.value(parameter);
}

QLabel *EffectsSection::caption(const QString &parameter) const
{
    return m_captions.value(parameter);
}

QSpinBox *EffectsSection::stepper(const QString &parameter) const
{
    return m_steppers.value(parameter);
}

// Brings switches and rows in line with the scene, and can run any number of times. Each row takes
// one of three paths: effect off removes it, an existing row is updated in place, and a missing
// one is built. Updating in place keeps the widget the user is working with alive, since its own
// edit can lead back here.
void EffectsSection::rebuildRows()
{
    if (!m_scene)
        return;
    for (const EffectSpec &effect : offeredEffects()) {
        const bool on = effectIsOn(*m_scene, effect.key);
        m_switches.value(effect.key)->setChecked(on);
        for (const EffectRowSpec &row : effect.rows) {
            const QString id = row.parameter;
            const double value = effectValue(*m_scene, effect.key, row);
            // Rows are keyed by effect and parameter, but sliders, captions and steppers by
            // parameter alone, so a parameter name must not occur in two offered effects.
            QWidget *existing = m_rows.value(effect.key + u'/' + id);
            if (!on) {
                if (existing) {
                    // The hash entries go first, so the accessors stop returning these widgets at
                    // once. The deletion itself waits for the event loop, and takes the holder's
                    // children with it.
                    m_rows.remove(effect.key + u'/' + id);
                    m_sliders.remove(id);
                    m_captions.remove(id);
                    m_steppers.remove(id);
                    existing->deleteLater();
                }
                continue;
            }
            if (existing) {
                // A slider being dragged keeps its own position; the text follows the value.
                if (widgets::DoubleSlider *slider = m_sliders.value(id); slider && !slider->isAdjusting())
                    slider->setValue(value);
                if (QLabel *label = m_captions.value(id))
                    label->setText(effectValueText(row, value));
                // The scene's double is cut to a whole number, so 2.9 compares and shows as 2.
                if (QSpinBox *spin = m_steppers.value(id); spin && spin->value() != int(value)) {
                    // Without the blocker, setValue would emit valueChanged and the handler would
                    // write the scene's own value back as a new edit.
                    const QSignalBlocker quiet(spin);
                    spin->setValue(int(value));
                }
                continue;
            }
            auto *holder = new QWidget(this);
            m_rows.insert(effect.key + u'/' + id, holder);
            const QString key = effect.key;
            if (row.stepper) {
                auto *line = new QHBoxLayout(holder);
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(effectsCaption(row.label, QPalette::PlaceholderText, holder));
                line->addStretch(1);
                auto *spin = new QSpinBox(holder);
                // The range comes before the value, because a spin box clamps to its current
                // range, which starts at 0 to 99.
                spin->setRange(int(row.minimum), int(row.maximum));
                spin->setSingleStep(1);
                spin->setValue(int(value));
                spin->setAccessibleName(row.label);
                line->addWidget(spin);
                m_steppers.insert(id, spin);
                // Connected after the initial setValue, so filling a new row sends no edit.
                connect(spin, &QSpinBox::valueChanged, this, [this, key, id](int next) {
                    if (m_controller)
                        setPostProcessingValue(*m_controller, key, id, double(next));
                });
            } else {
                auto *stack = new QVBoxLayout(holder);
                stack->setContentsMargins(0, 0, 0, 0);
                stack->setSpacing(2);
                QLabel *label = effectsCaption(effectValueText(row, value), QPalette::PlaceholderText, holder);
                stack->addWidget(label);
                auto *slider = new widgets::DoubleSlider(row.minimum, row.maximum, kEffectSliderStep, holder);
                slider->setValue(value);
                slider->setAccessibleName(row.label);
                stack->addWidget(slider);
                m_sliders.insert(id, slider);
                m_captions.insert(id, label);
                connect(slider, &widgets::DoubleSlider::valueEdited, this, [this, key, id](double next) {
                    if (m_controller)
                        setPostProcessingValue(*m_controller, key, id, next);
                });
            }
            // Appending is enough to keep the order of `effect.rows`, because the rows of one
            // effect appear and disappear together. The layout also moves the holder from the
            // section into the effect's box.
            m_rowAreas.value(effect.key)->addWidget(holder);
        }
    }
}

} // namespace kinora::inspector
