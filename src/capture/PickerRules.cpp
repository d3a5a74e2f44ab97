/*
 * Chooses windows for the pickers from plain lists and keeps the state behind the phone checklist.
 * Both searches answer with a copy, which outlives the list, or with nothing when no window fits.
 * The checklist's setters share assign(), which stores the value before it signals, so a slot
 * reads the new state.
 */
#include "capture/PickerRules.h"

namespace kinora::capture {

std::optional<x11::WindowInfo> windowUnderPoint(const std::vector<x11::WindowInfo> &windows, QPoint p,
                                                const QSet<quint32> &own)
{
    // Walked from the back, as the list runs bottom to top: the first hit is the frontmost.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const x11::WindowInfo &w = *it;
        if (!w.viewable || own.contains(w.id) || own.contains(w.frame))
            continue;
        const QRect frame = w.frameGeometry;
        if (frame.width() < 40 || frame.height() < 40 || !frame.contains(p))
            continue;
        return w;
    }
    return std::nullopt;
}

std::optional<x11::WindowInfo> findMirroringWindow(const std::vector<x11::WindowInfo> &windows,
                                                   const QList<qint64> &mirroringPids)
{
    const x11::WindowInfo *best = nullptr;
    qint64 bestArea = -1;
    for (const x11::WindowInfo &w : windows) {
        // Without a running process a name alone is not enough, so a window that merely has the
        // word in its title is not taken.
        if (mirroringPids.isEmpty())
            break;
        const bool byPid = w.pid && mirroringPids.contains(*w.pid);
        const bool byName = w.windowClass.contains(kMirroringProgram, Qt::CaseInsensitive)
            || w.title.contains(kMirroringProgram, Qt::CaseInsensitive);
        if (!(byPid || byName) || !w.viewable)
            continue;
        const QRect f = w.frameGeometry;
        // A frame of 390 by 844 passes; the same one turned to 844 by 390 does not, nor does a
        // square.
        if (f.width() >= f.height() || f.width() < 200 || f.height() < 400)
            continue;
        const qint64 area = qint64(f.width()) * f.height();
        // Strictly greater, so the earlier of two equal windows stays.
        if (area > bestArea) {
            best = &w;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

bool mirroringWindowIsSmall(const QRect &frame)
{
    return frame.height() < 1500;
}

void MirroringChecklist::assign(bool &field, bool value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void MirroringChecklist::setIsAppRunning(bool value) { assign(m_isAppRunning, value); }
void MirroringChecklist::setHasWindow(bool value) { assign(m_hasWindow, value); }
void MirroringChecklist::setLaunchFailed(bool value) { assign(m_launchFailed, value); }
void MirroringChecklist::setShowsQualityHint(bool value) { assign(m_showsQualityHint, value); }

QString MirroringChecklist::statusText() const
{
    // A failed launch outranks the other states. The text is empty when a window is found and
    // large enough, or when the program neither runs nor failed to launch.
    if (m_launchFailed)
        return QStringLiteral("UxPlay couldn't be opened. Open it manually to continue.");
    if (m_hasWindow && m_showsQualityHint)
        return QStringLiteral("Enlarge the UxPlay window for a sharper recording.");
    if (!m_hasWindow && m_isAppRunning)
        return QStringLiteral("Waiting for the iPhone window\u2026");
    return {};
}

} // namespace kinora::capture
