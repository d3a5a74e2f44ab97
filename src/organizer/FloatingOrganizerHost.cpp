/*
 * Presents, switches and removes one organizer card over a content widget, moving a picture of the
 * card instead of the card itself. A present call with a bucket either builds, connects, places
 * and animates a new card or hands the bucket to the one already up; a call without one lets go of
 * the card and fades its picture out. The current card pointer is the shared state: placement, the
 * file chooser and the end of a show animation all consult it. A filter on the content places the
 * card again after each resize.
 */
#include "organizer/FloatingOrganizerHost.h"

#include "platform/ui/Motion.h"

#include <QEvent>
#include <QPainter>

namespace kinora::organizer {

namespace {

// The card's picture during its transition: scaled about the panel's top-left corner.
class CardTransitionPicture : public QWidget
{
public:
    CardTransitionPicture(const QPixmap &picture, QPoint anchor, QWidget *parent)
        : QWidget(parent), m_picture(picture), m_anchor(anchor)
    {
        // Clicks go through the picture to whatever lies beneath it while it moves.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // 0: the start (small, clear), 1: the card as it stands.
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Only the opacity is held to 0..1; the scale below follows the progress even where it
        // leaves that range.
        painter.setOpacity(std::clamp(m_progress, 0.0, 1.0));
        // At progress 0.5 this gives 0.94 + 0.06 * 0.5 = 0.97.
        const double scale = FloatingOrganizerHost::kStartScale + (1 - FloatingOrganizerHost::kStartScale) * m_progress;
        // Moving to the anchor and back keeps that point still while the rest scales. With the
        // anchor at (24, 24) and scale 0.94, the picture's corner (0, 0) lands at 24 - 0.94 * 24 =
        // 1.44 on both axes.
        painter.translate(m_anchor);
        painter.scale(scale, scale);
        painter.translate(-m_anchor);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QPoint m_anchor;
    double m_progress = 0;
};

} // namespace

FloatingOrganizerHost::FloatingOrganizerHost(QWidget &content, FloatingOrganizerCard::Services services, QObject *parent)
    : QObject(parent), m_content(&content), m_services(services)
{
    content.installEventFilter(this);
}

FloatingOrganizerHost::~FloatingOrganizerHost()
{
    if (m_content)
        m_content->removeEventFilter(this);
}

bool FloatingOrganizerHost::isAnimating() const
{
    // Entries stay in the list after their overlay is deleted, but their QPointer is then null, so
    // a live pointer means a transition that has not been cleaned up yet.
    for (const auto &picture : m_transitions) {
        if (picture)
            return true;
    }
    return false;
}

void FloatingOrganizerHost::setReplacementFileChooser(std::function<void(const library::OrganizerItem &item)> choose)
{
    // Copied first for cards built later; the parameter is moved from when a card is already up.
    m_services.chooseReplacementFile = choose;
    if (m_card)
        m_card->environment().chooseReplacementFile = std::move(choose);
}

void FloatingOrganizerHost::present(std::optional<library::OrganizerBucket> bucket, double springResponse)
{
    if (!bucket) {
        if (FloatingOrganizerCard *card = m_card) {
            // Cleared before the animation starts, so a second call without a bucket does nothing
            // and a show animation still running finds at its end that its card is no longer
            // current.
            m_card = nullptr;
            animate(*card, false, springResponse);
        }
        return;
    }
    if (m_card) {
        // The same card stays in place here, so no transition runs and springResponse goes unused.
        m_card->setBucket(*bucket);
        return;
    }
    if (!m_content)
        return;
    m_card = new FloatingOrganizerCard(*bucket, m_services, m_content);
    connect(m_card, &FloatingOrganizerCard::closeRequested, this, &FloatingOrganizerHost::closeRequested);
    connect(m_card, &FloatingOrganizerCard::newScreenRecordingRequested, this,
            &FloatingOrganizerHost::newScreenRecordingRequested);
    connect(m_card, &FloatingOrganizerCard::importMediaRequested, this, &FloatingOrganizerHost::importMediaRequested);
    // Size and position must be set before animating, because the picture is grabbed at the card's
    // size and the overlay takes over its geometry.
    place();
    animate(*m_card, true, springResponse);
}

void FloatingOrganizerHost::place()
{
    if (!m_card || !m_content)
        return;
    m_card->fitInto(m_content->height());
    const int margin = FloatingOrganizerCard::kShadowMargin;
    // The widget includes its shadow margin, so it sits at 12 - 24 = -12 on both axes to bring the
    // visible panel to 12.
    m_card->move(kInset - margin, kInset - margin);
    m_card->raise();
}

void FloatingOrganizerHost::animate(FloatingOrganizerCard &card, bool showing, double springResponse)
{
    // Grabbed before the card is hidden or scheduled for deletion below.
    const QPixmap picture = card.grab();
    auto *overlay = new CardTransitionPicture(
        picture, QPoint(FloatingOrganizerCard::kShadowMargin, FloatingOrganizerCard::kShadowMargin), card.parentWidget());
    overlay->setGeometry(card.geometry());
    overlay->setProgress(showing ? 0 : 1);
    overlay->show();
    overlay->raise();
    m_transitions.append(overlay);
    if (showing)
        card.hide();
    else
        card.deleteLater();

    // The overlay is the parent, so the spring is deleted along with it.
    auto *spring = new ui::SpringAnimation(ui::Spring{springResponse, 1.0}, ui::MotionPreference::full, overlay);
    spring->setStartValue(showing ? 0.0 : 1.0);
    spring->setEndValue(showing ? 1.0 : 0.0);
    connect(spring, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant &value) { overlay->setProgress(value.toDouble()); });
    QPointer<FloatingOrganizerCard> shown = showing ? &card : nullptr;
    connect(spring, &QVariantAnimation::finished, overlay, [this, overlay, shown, showing] {
        // The card may have been dismissed or replaced while its picture grew; only the card that
        // is still current appears. The null test matters because two null pointers would also
        // compare equal.
        if (showing && shown && shown == m_card) {
            shown->show();
            shown->raise();
        }
        overlay->deleteLater();
    });
    spring->start();
}

bool FloatingOrganizerHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        place();
    // The resize is only observed, and the content still handles it itself.
    return QObject::eventFilter(watched, event);
}

} // namespace kinora::organizer
