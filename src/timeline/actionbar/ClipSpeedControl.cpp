/*
 * Offers a clip's playback speed as a rail of stop buttons and as a menu, both built from
 * clipSpeedRail and both applying a choice through chooseSpeedStop. In the rail a click goes
 * through choose to the controller; the new speed shows once the host calls setSelection, which
 * makes refresh work out the rail again, update the buttons and move the platter. The platter is
 * painted by the control itself, beneath its child buttons, and takes its place from their
 * geometry, so the layout must be current before it is placed.
 */
#include "timeline/actionbar/ClipSpeedControl.h"

#include "controller/ProjectController.h"
#include "platform/ui/Motion.h"
#include "platform/ui/Symbols.h"
#include "widgets/StripLook.h"
#include "widgets/palette/TextStyles.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kinora::timeline {
namespace {

constexpr double kStopHeight = 22;
constexpr double kStopLabelPadding = 6;
constexpr double kStopDotSlot = 12;
constexpr double kStopCornerRadius = 5;
constexpr double kUnavailableStopOpacity = 0.35;
const ui::Spring kPlatterSpring{0.28, 0.85};

} // namespace

// One animation serves both hover directions. It drives m_hoverAmount between 0 and 1, and
// paintEvent scales the wash and the dot by that amount.
SpeedStopButton::SpeedStopButton(QWidget *parent) : QAbstractButton(parent), m_hoverAnimation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_hoverAnimation->setEasingCurve(ui::easeOutCurve());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

void SpeedStopButton::setState(const SpeedStopState &state, bool railEnabled)
{
    // Compared before m_state is overwritten. The width depends on the label alone, so other
    // changes repaint without disturbing the layout.
    const bool resize = state.showsLabel != m_state.showsLabel || state.label != m_state.label;
    m_state = state;
    m_railEnabled = railEnabled;
    setEnabled(state.isAvailable);
    setAccessibleName(state.label + QStringLiteral(" speed"));
    setCheckable(true);
    // Changing the check in code emits toggled but not clicked, so a refresh cannot set off
    // choose.
    setChecked(state.isCurrent);
    // An unavailable stop explains itself in a plain tooltip; an available one in its rich tip.
    setToolTip(state.isAvailable ? QString() : state.help);
    if (resize) {
        setFixedSize(sizeHint());
        updateGeometry();
    }
    update();
}

QSize SpeedStopButton::sizeHint() const
{
    // A stop without a label is a dot in a fixed 12 px slot, whatever its speed.
    if (!m_state.showsLabel)
        return QSize(int(kStopDotSlot), int(kStopHeight));
    const QFontMetricsF metrics(actionFont(font(), 11));
    // Rounded up so that the label is not cut: an advance of 20.3 plus 6 on each side gives 32.3,
    // hence 33 px.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_state.label) + 2 * kStopLabelPadding)), int(kStopHeight));
}

void SpeedStopButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    m_hoverAnimation->stop();
    m_hoverAnimation->setDuration(ui::motionDurationMs(0.12, widgets::stripMotionPreference()));
    // Starts from the amount reached so far, so entering during a fade-out turns it round without
    // a jump. The same holds for leaving during a fade-in.
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(1.0);
    m_hoverAnimation->start();
}

void SpeedStopButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    m_hoverAnimation->stop();
    m_hoverAnimation->setDuration(ui::motionDurationMs(0.12, widgets::stripMotionPreference()));
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(0.0);
    m_hoverAnimation->start();
}

void SpeedStopButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply: an unavailable stop on a disabled rail is drawn at 0.45 × 0.35,
    // about 0.16.
    painter.setOpacity((m_railEnabled ? 1.0 : kInertOpacity) * (m_state.isAvailable ? 1.0 : kUnavailableStopOpacity));
    QPalette colours = palette();
    // The Active colours are used even when the button is disabled, because the opacity above
    // already does the dimming and the Disabled group would dim it again.
    colours.setCurrentColorGroup(QPalette::Active);
    const QColor primary = widgets::hierarchicalColor(colours, widgets::Hierarchy::primary);
    const double hover = m_state.isInteractive ? m_hoverAmount : 0;
    // The current stop gets no wash, as it already stands on the platter. At half hover the wash
    // has 0.04 of the primary colour's alpha, at full hover 0.08.
    if (m_state.isInteractive && !m_state.isCurrent && hover > 0) {
        QColor wash = primary;
        wash.setAlphaF(float(primary.alphaF() * 0.08 * hover));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), kStopCornerRadius, kStopCornerRadius);
    }
    if (m_state.showsLabel) {
        // The text colour follows m_hovered and switches at once, while the wash fades with the
        // animation.
        const bool strong = m_state.isCurrent || (m_state.isInteractive && m_hovered);
        painter.setFont(actionFont(font(), 11));
        painter.setPen(strong ? primary : widgets::hierarchicalColor(colours, widgets::Hierarchy::secondary));
        painter.drawText(rect(), Qt::AlignCenter, m_state.label);
        return;
    }
    // From rest to full hover the dot grows from 4 to 5.6 px and its alpha factor rises from 0.3
    // to 0.55.
    const double diameter = 4 * (1 + 0.4 * hover);
    QColor dot = primary;
    dot.setAlphaF(float(primary.alphaF() * (0.3 + 0.25 * hover)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(rect()).center(), diameter / 2, diameter / 2);
}

ClipSpeedControl::ClipSpeedControl(ProjectController &controller, const std::optional<SceneElement> &selected,
                                   bool busy, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_selected(selected)
    , m_busy(busy)
    , m_glyph(new ActionGlyph(QStringLiteral("speedometer"), this))
    , m_platterAnimation(new ui::SpringAnimation(kPlatterSpring, widgets::stripMotionPreference(), this))
{
    setObjectName(QStringLiteral("clipSpeedControl"));
    setAccessibleName(QStringLiteral("Clip speed"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_glyph);
    auto *stops = new QHBoxLayout;
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(0);
    // Creates one button per entry of kSpeedStops, in the same order. The index therefore
    // addresses the button, its state in m_rail.stops and its rate alike, and must stay in step
    // across all three.
    for (int i = 0; i < int(kSpeedStops.size()); ++i) {
        auto *stop = new SpeedStopButton(this);
        stop->setObjectName(QStringLiteral("speedStop%1").arg(i));
        connect(stop, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_stops << stop;
        stops->addWidget(stop);
    }
    row->addLayout(stops);
    setFixedHeight(int(kStopHeight));
    connect(m_platterAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_platter = value.toRectF();
        QWidget::update();
    });
    refresh();
}

void ClipSpeedControl::setSelection(const std::optional<SceneElement> &selected, bool busy)
{
    m_selected = selected;
    m_busy = busy;
    refresh();
}

void ClipSpeedControl::setTipAttacher(const ActionTipAttacher &attach)
{
    m_attach = attach;
    attachTips();
}

// Works the whole rail out again from the controller, the selection and the busy flag. The old
// rail is kept for the length of the call to tell whether the tips have to be attached again.
void ClipSpeedControl::refresh()
{
    const ClipSpeedRail before = m_rail;
    m_rail = clipSpeedRail(m_controller, m_selected, m_busy);
    setEnabled(m_rail.enabled);
    m_glyph->setDimmed(!m_rail.enabled);
    m_glyph->setOpacity(m_rail.enabled ? 1.0 : kInertOpacity);
    m_glyph->setToolTip(m_rail.glyphToolTip);
    setAccessibleDescription(m_rail.accessibleValue);
    for (int i = 0; i < m_stops.size(); ++i)
        m_stops.at(i)->setState(m_rail.stops[std::size_t(i)], m_rail.enabled);
    // setState may have resized buttons. Without this the layout would run later, from the event
    // loop, and placePlatter would read outdated geometry.
    layout()->activate();
    placePlatter(m_springNext);
    bool tipsChanged = before.glyphTitle != m_rail.glyphTitle || before.glyphMessage != m_rail.glyphMessage;
    // A tip depends on the stop's help and availability, so a mere change of the current stop
    // attaches nothing.
    for (std::size_t i = 0; i < kSpeedStops.size() && !tipsChanged; ++i)
        tipsChanged = before.stops[i].help != m_rail.stops[i].help
                      || before.stops[i].isAvailable != m_rail.stops[i].isAvailable;
    if (tipsChanged)
        attachTips();
}

void ClipSpeedControl::attachTips()
{
    // No attacher is set yet when the constructor refreshes; setTipAttacher attaches the tips once
    // there is one.
    if (!m_attach)
        return;
    m_attach(m_glyph, ActionTip{m_rail.glyphTitle, m_rail.glyphMessage, std::nullopt});
    for (int i = 0; i < m_stops.size(); ++i) {
        const SpeedStopState &stop = m_rail.stops[std::size_t(i)];
        // An unavailable stop has its plain tooltip instead.
        m_attach(m_stops.at(i), ActionTip{stop.isAvailable ? stop.help : QString(), std::nullopt, std::nullopt,
                                          !stop.isAvailable || stop.help.isEmpty()});
    }
}

// Moves the platter to the current stop, sliding if `spring` is set and jumping otherwise. Without
// a current stop the target is empty, which makes paintEvent draw no platter.
void ClipSpeedControl::placePlatter(bool spring)
{
    QRectF target;
    if (m_rail.currentStop)
        target = QRectF(m_stops.at(*m_rail.currentStop)->geometry());
    // Returns before the pending flag is cleared, so an update that still reports the old stop
    // does not use up the slide.
    if (target == m_platter && !m_platterAnimation->state())
        return;
    m_platterAnimation->stop();
    // One slide per choice, whichever of the edit's updates brings the new stop.
    m_springNext = false;
    // A slide needs a real rectangle at both ends; a platter that appears or disappears does so at
    // once.
    if (spring && !m_platter.isEmpty() && !target.isEmpty()) {
        m_platterAnimation->setStartValue(m_platter);
        m_platterAnimation->setEndValue(target);
        m_platterAnimation->start();
        return;
    }
    m_platter = target;
    QWidget::update();
}

bool ClipSpeedControl::isPlatterMoving() const { return m_platterAnimation->state() == QAbstractAnimation::Running; }

void ClipSpeedControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize is no choice of speed, so the platter follows its button without a slide.
    placePlatter(false);
}

void ClipSpeedControl::choose(int index)
{
    // Checked here as well as through the disabled state of the buttons, against the rail as last
    // worked out.
    if (!m_rail.enabled || !m_rail.stops[std::size_t(index)].isAvailable)
        return;
    // Set before the call because the edit may bring the host's setSelection while it is still
    // running, and refresh reads the flag then.
    m_springNext = true;
    chooseSpeedStop(m_controller, m_selected, kSpeedStops[std::size_t(index)]);
    // Nothing changed (the current stop, or the controller refused): no slide is pending.
    m_springNext = false;
}

void ClipSpeedControl::paintEvent(QPaintEvent *)
{
    if (m_platter.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_rail.enabled ? 1.0 : kInertOpacity);
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    QColor fill = widgets::hierarchicalColor(colours, widgets::Hierarchy::primary);
    fill.setAlphaF(float(fill.alphaF() * 0.16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(m_platter, kStopCornerRadius, kStopCornerRadius);
}

// Returns null for anything but a video clip, so a caller has to check the result before adding
// the menu.
ClipSpeedMenu *ClipSpeedMenu::create(ProjectController &controller, const SceneElement &element, QWidget *parent)
{
    if (!isVideoClip(element))
        return nullptr;
    return new ClipSpeedMenu(controller, element, parent);
}

ClipSpeedMenu::ClipSpeedMenu(ProjectController &controller, const SceneElement &element, QWidget *parent)
    : QMenu(QStringLiteral("Playback Speed"), parent)
{
    setIcon(ui::symbolIcon(u"speedometer"));
    setEnabled(!controller.isBusy());
    // Passes false for busy because the whole menu is disabled above. The entries are worked out
    // once, so a menu shows the state at its creation.
    const ClipSpeedRail rail = clipSpeedRail(controller, element, false);
    for (const SpeedStopState &stop : rail.stops) {
        QAction *entry = addAction(stop.label);
        entry->setCheckable(true);
        entry->setChecked(stop.isCurrent);
        entry->setEnabled(stop.isAvailable);
        const bool current = stop.isCurrent;
        const double rate = stop.rate;
        // The entry may outlive the controller, so the pointer is guarded and tested on use. The
        // element is captured by value and does not depend on the caller's reference.
        QPointer<ProjectController> owner(&controller);
        connect(entry, &QAction::triggered, this, [entry, current, rate, owner, element] {
            // Qt flips the check on every click: the mark stays with the clip's own stop.
            entry->setChecked(current);
            if (owner)
                chooseSpeedStop(*owner, element, rate);
        });
    }
}

} // namespace kinora::timeline
