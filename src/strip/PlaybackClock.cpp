/*
 * Advances the project's playhead in real time while it plays, and seeks to each new position. The
 * timer runs only while the clock is active and the project is playing; each firing adds the
 * measured time since the previous one, so uneven firings don't change the speed. While the
 * project is stopped, an active clock instead seeks to wherever the playhead is moved.
 */
#include "strip/PlaybackClock.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <algorithm>
#include <cmath>

namespace kinora::strip {

double clockFrameRate(int fps)
{
    // A rate of 0 or less counts as 1, which keeps the divisions by it valid.
    return std::max(1, fps);
}

PlaybackClock::PlaybackClock(ProjectController &controller, Now now, QObject *parent)
    : QObject(parent), m_controller(&controller), m_now(std::move(now))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(m_now()); });
    connect(&controller.project(), &Project::fpsChanged, this, &PlaybackClock::updateInterval);
    connect(&controller.project(), &Project::playbackStateChanged, this, &PlaybackClock::updateTimer);
    updateInterval();
}

int PlaybackClock::intervalMs() const
{
    if (!m_controller)
        return 1000;
    // 30 fps gives 33 ms; the rounding causes no drift because ticks measure elapsed time.
    return int(std::lround(1000.0 / clockFrameRate(m_controller->project().fps())));
}

void PlaybackClock::updateInterval()
{
    m_timer.setInterval(intervalMs());
}

void PlaybackClock::setActive(bool active)
{
    // Ignoring a repeated call also keeps the playhead signal from being connected twice.
    if (active == m_active || !m_controller)
        return;
    m_active = active;
    if (active) {
        m_follower = connect(&m_controller->project(), &Project::globalTimeChanged, this,
                             &PlaybackClock::followPlayheadWhileStopped);
    } else {
        disconnect(m_follower);
    }
    updateTimer();
}

void PlaybackClock::updateTimer()
{
    // A stopped project needs no firing: an idle window must not wake thirty times a second.
    const bool run = m_active && m_controller
        && m_controller->project().playbackState() == Project::PlaybackState::playing;
    if (run == m_timer.isActive())
        return;
    if (run) {
        m_timer.start();
    } else {
        m_timer.stop();
        // Without this the first tick after a pause would count the pause as played time.
        m_anchor.reset();
    }
}

void PlaybackClock::tick(TimePoint now)
{
    if (!m_controller)
        return;
    ProjectController &controller = *m_controller;
    Project &project = controller.project();
    if (project.playbackState() != Project::PlaybackState::playing) {
        m_anchor.reset();
        return;
    }
    // The first tick has nothing to measure from and advances one frame, 1/30 s at 30 fps.
    const double dt = m_anchor ? std::chrono::duration<double>(now - *m_anchor).count()
                               : 1.0 / clockFrameRate(project.fps());
    m_anchor = now;
    // A late tick moves at most the longest step, and a time that didn't advance moves nothing.
    const double step = dt > 0 ? std::min(dt, kLongestStep) : 0.0;
    double time = project.globalTime() + step;
    // Playback loops to exactly 0, dropping any overshoot; an empty project stays at 0.
    if (time >= project.totalDuration())
        time = 0;
    project.setGlobalTime(time);
    seek(controller, time);
}

void PlaybackClock::followPlayheadWhileStopped()
{
    if (!m_controller)
        return;
    ProjectController &controller = *m_controller;
    // A seek moved the playhead: it brings everything else along itself.
    if (controller.isSeeking() || controller.project().playbackState() != Project::PlaybackState::stopped
        || !controller.engine().isProjectLoaded())
        return;
    seek(controller, controller.project().globalTime());
}

} // namespace kinora::strip
