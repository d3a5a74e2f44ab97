/*
 * Two self-painted strip buttons: one shows play or pause, the other a plus on a plate that reacts
 * to the pointer, to presses and to drags. The first just repaints when its state changes. In the
 * second, three animations each write one number (bounce, hover amount, scale) and ask for a
 * repaint, and paintEvent derives the whole picture from those numbers and the drop flag. Colours
 * are taken from the palette at each paint.
 */
#include "strip/StripButtons.h"

#include "strip/SceneLane.h"
#include "widgets/StripLook.h"

#include "platform/ui/Motion.h"
#include "platform/ui/Symbols.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kinora::strip {

namespace {

constexpr double kPlateCornerRadius = 5;

// Mixes each channel, alpha included, in a straight line: `a` at t = 0, `b` at t = 1. Alphas of
// 0.2 and 0.6 give 0.4 at t = 0.5.
QColor blendStripColors(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

TransportButton::TransportButton(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("playPauseButton"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setAccessibleName(tr("Play"));
}

QSize TransportButton::sizeHint() const
{
    return QSize(34, int(StripMetrics::clipHeight));
}

void TransportButton::setPlaying(bool playing)
{
    // The accessible name and the repaint follow real changes only. The constructor's "Play"
    // matches the initial state, so the two agree from the start.
    if (playing == m_playing)
        return;
    m_playing = playing;
    setAccessibleName(playing ? tr("Pause") : tr("Play"));
    update();
}

void TransportButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const widgets::StripLook look = widgets::StripLook::of(palette());
    const QRectF symbol(QPointF(), QSizeF(22, 22));
    // Moves the symbol's centre onto the button's: at 34 px wide, the 22 px symbol starts at x =
    // 6.
    ui::paintSymbol(painter, symbol.translated(QRectF(rect()).center() - symbol.center()),
                    m_playing ? u"pause.fill" : u"play.fill", look.primary);
}

AddSceneButton::AddSceneButton(QWidget *parent)
    : QAbstractButton(parent), m_bounceAnimation(new QVariantAnimation(this)),
      m_hoverAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("addSceneButton"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    setAccessibleName(tr("Add scene"));
    setToolTip(tr("Add scene"));
    // No easing curve is set, so the value runs evenly from 0 to 1 and the sine in paintEvent
    // shapes the movement.
    m_bounceAnimation->setDuration(430);
    m_bounceAnimation->setStartValue(0.0);
    m_bounceAnimation->setEndValue(1.0);
    connect(m_bounceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_bounce = value.toDouble();
        update();
    });
    m_hoverAnimation->setEasingCurve(ui::easeInOutCurve());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateScale(0.94); });
    connect(this, &QAbstractButton::released, this, [this] { animateScale(1.0); });
}

QSize AddSceneButton::sizeHint() const
{
    return QSize(48, int(StripMetrics::clipHeight));
}

void AddSceneButton::animateScale(double target)
{
    // A new spring each time: the preference may have changed since the last press.
    delete m_scaleAnimation;
    m_scaleAnimation = new ui::SpringAnimation(ui::Spring{0.25, 0.6}, widgets::stripMotionPreference(), this);
    // The connection belongs to this animation object and goes when the next call deletes it, so
    // it is made anew each time.
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
    });
    // Starts from the scale shown now, so a release in the middle of a press turns round without a
    // jump, for example from 0.97 back to 1.
    m_scaleAnimation->setStartValue(m_scale);
    m_scaleAnimation->setEndValue(target);
    m_scaleAnimation->start();
}

void AddSceneButton::fadeHover(double target)
{
    // Starting an animation that is already running does nothing, so it is stopped first. The new
    // fade begins at the current amount: leaving at 0.4 fades from 0.4 to 0.
    m_hoverAnimation->stop();
    m_hoverAnimation->setDuration(ui::motionDurationMs(0.15, widgets::stripMotionPreference()));
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void AddSceneButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    ++m_arrivals;
    fadeHover(1.0);
    // The bounce plays only under the full motion preference; the hover fade and the arrival count
    // happen regardless.
    if (widgets::stripMotionPreference() == ui::MotionPreference::full) {
        m_bounceAnimation->stop();
        m_bounceAnimation->start();
    }
    QAbstractButton::enterEvent(event);
}

void AddSceneButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Only the light fades here; a bounce still running plays to its end.
    fadeHover(0.0);
    QAbstractButton::leaveEvent(event);
}

void AddSceneButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const widgets::StripLook look = widgets::StripLook::of(palette());
    const QRectF plate = QRectF(rect());
    // Scales about the plate's centre instead of the top left corner. Everything drawn afterwards
    // shrinks along with it, including the plus and the drop border: at 0.94 the 48 px width shows
    // as about 45.
    painter.translate(plate.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-plate.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(blendStripColors(look.quaternary, look.tertiary, m_hoverAmount));
    painter.drawRoundedRect(plate, kPlateCornerRadius, kPlateCornerRadius);
    // The bounce: up and back once, a little overshoot on the way down.
    const double lift = std::sin(m_bounce * M_PI) * 4 * (1 - m_bounce * 0.3);
    const QRectF symbol(QPointF(), QSizeF(18, 18));
    // The lift is subtracted because y grows downwards. It is zero at both ends of the bounce, so
    // the plus rests in the centre, and 3.4 px halfway (4 x 0.85).
    ui::paintSymbol(painter, symbol.translated(plate.center() - symbol.center() - QPointF(0, lift)), u"plus",
                    blendStripColors(look.secondary, look.primary, m_hoverAmount));
    if (m_dropTargeted) {
        painter.setPen(QPen(look.brand(), 2));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 2 px border inside the plate, and the radius shrinks with it.
        painter.drawRoundedRect(plate.adjusted(1, 1, -1, -1), kPlateCornerRadius - 1, kPlateCornerRadius - 1);
    }
}

void AddSceneButton::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    update();
}

} // namespace kinora::strip
