/*
 * Turns a state flag and the hover into a drawn, animated symbol button. A setter stores the new
 * flag and calls stateChanged(), which may start a pulse and then runs refreshLook(); that asks
 * the subclass's lookFor() for a ButtonLook, stores it in m_look and starts the animations the
 * difference calls for. The animations write the fade, the pulse and the two scales and request
 * repaints, and paintEvent() combines these with m_look. The first show divides the button's life:
 * state changes before it neither cross-fade nor bounce.
 */
#include "organizer/OrganizerButtons.h"

#include "platform/ui/Motion.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kinora::organizer {

namespace {

constexpr double kHoverResponse = 0.25, kHoverDamping = 0.55;
constexpr double kPressResponse = 0.22, kPressDamping = 0.45;
constexpr int kPulseMs = 320;
constexpr double kPulseGrowth = 0.25;
constexpr double kSymbolPixels = 15; // a 13-point glyph's drawing box

} // namespace

QColor buttonTintColor(ButtonTint tint, const QPalette &palette)
{
    switch (tint) {
    case ButtonTint::red: return QColor(255, 59, 48);
    case ButtonTint::primary: return widgets::hierarchicalColor(palette, widgets::Hierarchy::primary);
    case ButtonTint::secondary: return widgets::hierarchicalColor(palette, widgets::Hierarchy::secondary);
    }
    return {};
}

OrganizerSymbolButton::OrganizerSymbolButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(kButtonSide, kButtonSide);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);

    m_fadeAnimation = new QVariantAnimation(this);
    m_fadeAnimation->setDuration(kSymbolCrossFadeMs);
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fade = value.toDouble();
        update();
    });
    // An empty m_fadingSymbol tells paintEvent() that no cross-fade is running. stop() does not
    // emit finished, so a fade restarted in refreshLook() keeps the symbol just stored there.
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] { m_fadingSymbol.clear(); });

    // One pulse: up and back down.
    m_pulseAnimation = new QVariantAnimation(this);
    m_pulseAnimation->setDuration(kPulseMs);
    m_pulseAnimation->setKeyValueAt(0, 0.0);
    m_pulseAnimation->setKeyValueAt(0.4, kPulseGrowth);
    m_pulseAnimation->setKeyValueAt(1, 0.0);
    // The easing bends the progress of the whole run before the key values are looked up, so the
    // peak falls near 140 ms of the 320, not at 128.
    m_pulseAnimation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pulse = value.toDouble();
        update();
    });

    connect(this, &QAbstractButton::pressed, this,
            [this] { animateScale(m_pressAnimation, m_pressScale, kPressedScale, kPressResponse, kPressDamping); });
    connect(this, &QAbstractButton::released, this,
            [this] { animateScale(m_pressAnimation, m_pressScale, 1.0, kPressResponse, kPressDamping); });
}

OrganizerSymbolButton::~OrganizerSymbolButton() = default;

bool OrganizerSymbolButton::isBouncing() const
{
    return m_pulseAnimation->state() == QAbstractAnimation::Running;
}

// Hovered, pressed and at the peak of the pulse this gives 1.15 × 0.8 × 1.25 = 1.15.
double OrganizerSymbolButton::currentScale() const
{
    return m_hoverScale * m_pressScale * (1.0 + m_pulse);
}

// Restarts from the value reached so far, so a quick press and release does not jump. The spring
// is built on the first call: response and damping count only then, and the slot stays bound to
// that first value, so an animation must be passed with the same member each time.
void OrganizerSymbolButton::animateScale(ui::SpringAnimation *&animation, double &value, double target,
                                         double response, double damping)
{
    if (animation)
        animation->stop();
    else {
        animation = new ui::SpringAnimation(ui::Spring{response, damping}, ui::MotionPreference::full, this);
        double *slot = &value;
        connect(animation, &QVariantAnimation::valueChanged, this, [this, slot](const QVariant &v) {
            *slot = v.toDouble();
            update();
        });
    }
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->start();
}

void OrganizerSymbolButton::refreshLook()
{
    const ButtonLook next = lookFor(m_hovering);
    // Before the button is first shown its state only sets the look it starts with.
    if (m_shownOnce && next.symbol != m_look.symbol) {
        // Has to come before m_look is overwritten below, which loses the old symbol.
        m_fadingSymbol = m_look.symbol;
        m_fade = 0.0;
        m_fadeAnimation->stop();
        m_fadeAnimation->start();
    }
    m_look = next;
    setToolTip(m_look.help);
    setAccessibleName(m_look.accessibleName);
    setEnabled(m_look.enabled);
    // Compared with the live scale, not the last target, so a refresh during the growth sends the
    // spring on from where it is.
    if (m_look.scale != m_hoverScale)
        animateScale(m_hoverAnimation, m_hoverScale, m_look.scale, kHoverResponse, kHoverDamping);
    update();
}

void OrganizerSymbolButton::showEvent(QShowEvent *event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Seeds the rule with the starting value, which therefore plays no bounce. Later shows do
        // not seed it again.
        m_bounceRule.update(flag());
    }
    QAbstractButton::showEvent(event);
}

void OrganizerSymbolButton::stateChanged(bool flag)
{
    // The rule is not fed before the first show. A button starred before it is shown bounces only
    // after going to false and back to true.
    if (m_shownOnce && m_bounceRule.update(flag)) {
        ++m_bounces;
        m_pulseAnimation->stop();
        m_pulseAnimation->start();
    }
    refreshLook();
}

void OrganizerSymbolButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    refreshLook();
    QAbstractButton::enterEvent(event);
}

void OrganizerSymbolButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    refreshLook();
    QAbstractButton::leaveEvent(event);
}

void OrganizerSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    const double scale = currentScale();
    painter.scale(scale, scale);
    const QRectF box(-kSymbolPixels / 2, -kSymbolPixels / 2, kSymbolPixels, kSymbolPixels);
    const QColor color = buttonTintColor(m_look.tint, palette());
    if (!m_fadingSymbol.isEmpty()) {
        painter.setOpacity(1.0 - m_fade);
        ui::paintSymbol(painter, box, m_fadingSymbol, color);
        // The new symbol gains the share the old one loses; without a fade the opacity stays at 1.
        painter.setOpacity(m_fade);
    }
    ui::paintSymbol(painter, box, m_look.symbol, color);
}

OrganizerFavoriteButton::OrganizerFavoriteButton(QWidget *parent) : OrganizerSymbolButton(parent)
{
    // The base constructor cannot reach this class's lookFor(), so the first look is taken here.
    refreshLook();
}

void OrganizerFavoriteButton::setStarred(bool starred, const QString &help)
{
    const bool changed = starred != m_starred || help != m_help;
    // Stored before stateChanged(), whose refresh reads it through lookFor(). A new help text
    // alone refreshes the look without feeding the bounce rule.
    m_help = help;
    if (starred != m_starred) {
        m_starred = starred;
        stateChanged(starred);
    } else if (changed)
        refreshLook();
}

ButtonLook OrganizerFavoriteButton::lookFor(bool hovering) const
{
    return favoriteButtonLook(m_starred, hovering, m_help);
}

OrganizerAddToProjectButton::OrganizerAddToProjectButton(QWidget *parent) : OrganizerSymbolButton(parent)
{
    refreshLook();
}

void OrganizerAddToProjectButton::setAdded(bool added)
{
    if (added == m_added)
        return;
    m_added = added;
    stateChanged(added);
}

ButtonLook OrganizerAddToProjectButton::lookFor(bool hovering) const
{
    return addButtonLook(m_added, hovering);
}

} // namespace kinora::organizer
