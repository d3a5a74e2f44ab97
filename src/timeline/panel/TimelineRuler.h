#pragma once

#include <QWidget>

#include <functional>

namespace kinora::timeline {

// The time ruler across the top of the panel: ticks and labels for a span on the track (which
// starts one side padding in), on the shelf background. While scrubbing is on, a press and
// every move with the button held report the x on the track; it keeps no other state.
class TimelineRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineRuler(QWidget *parent = nullptr);

    void setDuration(double seconds);
    double duration() const { return m_duration; }
    // Off in the empty state: the ruler only shows its scale.
    void setScrubHandler(std::function<void(double trackX)> scrub);
    double trackWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    double m_duration = 0;
    std::function<void(double)> m_scrub;
};

// The playhead over the whole panel: a line and the tab-shaped head standing in the ruler. It
// takes no pointer events, so presses reach the ruler and the lanes under it.
class TimelinePlayheadMarker : public QWidget
{
    Q_OBJECT
public:
    // Room for the head's shadow on either side of the 14 px marker.
    static constexpr int kShadowMargin = 3;

    explicit TimelinePlayheadMarker(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kinora::timeline
