#pragma once

#include "organizer/OrganizerButtonRules.h"

#include <QAbstractButton>
#include <QPointer>

namespace kinora::ui {
class SpringAnimation;
}

class QVariantAnimation;

// The organizer's heart and add buttons: 20 × 20 squares that draw the state their owner
// passes in, animate its changes (the symbol cross-fades, a change to true plays one scale
// pulse), grow on hover and shrink while pressed. Pressing only emits clicked(); the owner
// decides what the state becomes.
namespace kinora::organizer {

class OrganizerSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit OrganizerSymbolButton(QWidget *parent = nullptr);
    ~OrganizerSymbolButton() override;

    QSize sizeHint() const override { return {kButtonSide, kButtonSide}; }
    const ButtonLook &look() const { return m_look; }
    // How many bounces this button has played.
    int bounceCount() const { return m_bounces; }
    // Whether a bounce is playing.
    bool isBouncing() const;
    // The label's scale now: hover growth times the press shrink times the pulse.
    double currentScale() const;

protected:
    // The subclass's look for its state and the hover.
    virtual ButtonLook lookFor(bool hovering) const = 0;
    // The state flag (starred, added) now.
    virtual bool flag() const = 0;
    // Call after the state flag changed, and once when set up. Changes before the button is
    // first shown only set the look it starts with.
    void stateChanged(bool flag);
    void showEvent(QShowEvent *event) override;
    void refreshLook();

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void animateScale(ui::SpringAnimation *&animation, double &value, double target, double response, double damping);

    ButtonLook m_look;
    QString m_fadingSymbol; // the symbol being replaced, while the cross-fade runs
    double m_fade = 1.0;    // 0 → 1: the new symbol's share
    bool m_hovering = false;
    double m_hoverScale = 1.0;
    double m_pressScale = 1.0;
    double m_pulse = 0.0;
    BounceOnTrue m_bounceRule;
    bool m_shownOnce = false;
    int m_bounces = 0;
    ui::SpringAnimation *m_hoverAnimation = nullptr;
    ui::SpringAnimation *m_pressAnimation = nullptr;
    QVariantAnimation *m_fadeAnimation = nullptr;
    QVariantAnimation *m_pulseAnimation = nullptr;
};

class OrganizerFavoriteButton : public OrganizerSymbolButton
{
    Q_OBJECT
public:
    explicit OrganizerFavoriteButton(QWidget *parent = nullptr);
    bool isStarred() const { return m_starred; }
    void setStarred(bool starred, const QString &help);

protected:
    ButtonLook lookFor(bool hovering) const override;
    bool flag() const override { return m_starred; }

private:
    bool m_starred = false;
    QString m_help = favoriteHelp(false);
};

class OrganizerAddToProjectButton : public OrganizerSymbolButton
{
    Q_OBJECT
public:
    explicit OrganizerAddToProjectButton(QWidget *parent = nullptr);
    bool isAdded() const { return m_added; }
    void setAdded(bool added);

protected:
    ButtonLook lookFor(bool hovering) const override;
    bool flag() const override { return m_added; }

private:
    bool m_added = false;
};

// The colour of a look's tint in a palette.
QColor buttonTintColor(ButtonTint tint, const QPalette &palette);

} // namespace kinora::organizer
