#pragma once

#include "organizer/FloatingOrganizerCard.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kinora::organizer {

// Shows the floating card over a window's content area: built when a bucket is presented,
// switched to another bucket in place, removed when none is; placed 12 px from the area's
// top-left corner and kept within its height. Showing and removing scale a picture of the
// card from 0.94 at its top-left corner with a fade (the card itself is not re-laid out
// during the animation).
class FloatingOrganizerHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int kInset = 12;
    static constexpr double kStartScale = 0.94;

    FloatingOrganizerHost(QWidget &content, FloatingOrganizerCard::Services services, QObject *parent = nullptr);
    ~FloatingOrganizerHost() override;

    void present(std::optional<library::OrganizerBucket> bucket, double springResponse);
    // What "Replace File…" of the cards' image entries opens.
    void setReplacementFileChooser(std::function<void(const library::OrganizerItem &item)> choose);
    FloatingOrganizerCard *card() const { return m_card; }
    // Whether a show or hide animation is running.
    bool isAnimating() const;

signals:
    void closeRequested();
    void newScreenRecordingRequested();
    void importMediaRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void animate(FloatingOrganizerCard &card, bool showing, double springResponse);

    QPointer<QWidget> m_content; // goes first when both belong to one window
    FloatingOrganizerCard::Services m_services;
    QPointer<FloatingOrganizerCard> m_card;
    QList<QPointer<QWidget>> m_transitions;
};

} // namespace kinora::organizer
