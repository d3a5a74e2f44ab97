#pragma once

#include "platform/x11/X11Windows.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kinora::capture {

// The window the window picker outlines at `p` (root pixels): the frontmost of `windows`
// (bottom to top) that is viewable, is none of our own panels (`own`, by client or frame
// id), is at least 40 × 40 and whose frame holds `p`.
std::optional<x11::WindowInfo> windowUnderPoint(const std::vector<x11::WindowInfo> &windows, QPoint p,
                                                const QSet<quint32> &own);

// Phone mirroring on Linux: an iPhone's screen shows in the window of UxPlay, the AirPlay
// mirroring server.
inline constexpr QLatin1StringView kMirroringProgram{"uxplay"};

// The mirroring window among `windows`: one that belongs to a running UxPlay (by process id,
// else by a class or title naming it), is viewable and upright (narrower than high), at least
// 200 wide and 400 high; the largest such, the earlier of equal ones.
std::optional<x11::WindowInfo> findMirroringWindow(const std::vector<x11::WindowInfo> &windows,
                                                   const QList<qint64> &mirroringPids);

// Whether to suggest a larger mirroring window: under 1500 pixels high. (Root pixels are
// device pixels here, so no screen scale enters.)
bool mirroringWindowIsSmall(const QRect &frame);

// What the phone picker's checklist shows; each setter notifies only on a change.
class MirroringChecklist : public QObject
{
    Q_OBJECT
public:
    bool isAppRunning() const { return m_isAppRunning; }
    bool hasWindow() const { return m_hasWindow; }
    bool launchFailed() const { return m_launchFailed; }
    bool showsQualityHint() const { return m_showsQualityHint; }
    void setIsAppRunning(bool value);
    void setHasWindow(bool value);
    void setLaunchFailed(bool value);
    void setShowsQualityHint(bool value);

    // The status line under the checklist.
    QString statusText() const;

signals:
    void changed();

private:
    void assign(bool &field, bool value);
    bool m_isAppRunning = false;
    bool m_hasWindow = false;
    bool m_launchFailed = false;
    bool m_showsQualityHint = false;
};

} // namespace kinora::capture
