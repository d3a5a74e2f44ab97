#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace kinora::strip {

// The play/pause button: a symbol without a bezel, "pause.fill" while playing, else
// "play.fill", in the primary text colour.
class TransportButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TransportButton(QWidget *parent = nullptr);

    void setPlaying(bool playing);
    bool isPlaying() const { return m_playing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_playing = false;
};

// The add-scene button: the plus on a rounded plate that lights up under the pointer, with
// the plus bouncing once per entry and the plate shrinking a little while pressed.
class AddSceneButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AddSceneButton(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // How often the pointer has entered the button.
    int arrivals() const { return m_arrivals; }
    double pressScale() const { return m_scale; }
    // An organizer item hovers the button: it carries the accent border.
    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return m_dropTargeted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void animateScale(double target);
    void fadeHover(double target);

    bool m_hovered = false;
    bool m_dropTargeted = false;
    int m_arrivals = 0;
    double m_scale = 1;
    double m_bounce = 0; // 0..1 of the plus's bounce
    double m_hoverAmount = 0;
    QVariantAnimation *m_scaleAnimation = nullptr;
    QVariantAnimation *m_bounceAnimation;
    QVariantAnimation *m_hoverAnimation;
};

} // namespace kinora::strip
