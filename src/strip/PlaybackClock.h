#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace kinora {

class ProjectController;

namespace strip {

// Moves the playhead in real time while the project plays, looping to the start at the end
// of the last scene, and, while the project is stopped, brings the page, the scene selection
// and the music to every new playhead time that code set without seeking. It works only while
// active: the strip activates it while it shows, that is while the project has scenes. Its
// timer runs only while the project plays.
//
// The timer fires every round(1000 / fps) ms; each step is the steady time since the
// previous firing, so late firings do not slow playback down: a firing held back by a slow
// frame of the preview (several hundred milliseconds in software GL) is made up, and the
// playhead stays with the music, which plays on meanwhile. Only a longer stall (a machine
// that slept) is cut to kLongestStep, so that the playhead does not leap. A frame rate below 1
// counts as 1.
class PlaybackClock : public QObject
{
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    static constexpr double kLongestStep = 2.0; // seconds

    // `now` is the steady clock the steps are measured on; tests pass their own.
    explicit PlaybackClock(ProjectController &controller, Now now = &std::chrono::steady_clock::now,
                           QObject *parent = nullptr);

    // Starts or stops the stopped-playhead follower, and the timer while the project plays.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    // The timer's period for the project's frame rate now.
    int intervalMs() const;
    const QTimer &timer() const { return m_timer; }

    // One firing at `now`: while playing, advances the playhead by the time since the last
    // firing (1 / fps for the first of a run) and seeks there, wrapping to 0 at the end;
    // while stopped, forgets the last firing.
    void tick(TimePoint now);
    const std::optional<TimePoint> &anchor() const { return m_anchor; }

private:
    void followPlayheadWhileStopped();
    void updateInterval();
    void updateTimer();

    QPointer<ProjectController> m_controller;
    Now m_now;
    QTimer m_timer;
    std::optional<TimePoint> m_anchor;
    bool m_active = false;
    QMetaObject::Connection m_follower;
};

// The project's frame rate as the clock divides by it: at least 1.
double clockFrameRate(int fps);

} // namespace strip
} // namespace kinora
