#pragma once

#include "capture/CaptureFlowTypes.h"
#include "capture/CapturePanel.h"
#include "capture/PickerRules.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kinora::capture {

// Starts `program` as a child of this process and answers a lease on it: when the last copy
// of the lease goes, the program is asked to end (and killed when it has not within a few
// seconds). Nothing when it could not be started. `pid`, when given, receives its id.
std::shared_ptr<void> startLeasedProcess(const QString &program, const QStringList &arguments,
                                         qint64 *pid = nullptr);

// The phone picker. An iPhone is mirrored to this computer by UxPlay, the AirPlay mirroring
// server; the picker starts it when it does not run, shows a small checklist ("UxPlay is
// running", "iPhone window found"), looks for the mirroring window every second, suggests a
// larger window when it is small, and hands the window over on "Start Recording".
class MirroringPickController
{
public:
    static constexpr int kPollMs = 1000;

    // What the picker asks of the machine; tests give stand-ins.
    struct System
    {
        std::function<QList<qint64>()> runningMirroringPids;
        std::function<std::optional<std::vector<x11::WindowInfo>>()> windowsOnScreen;
        // Starts the mirroring program; the answer is a lease that keeps it running (the
        // program ends when the last copy goes), nothing when it could not be started.
        std::function<std::shared_ptr<void>()> launch;
        static System live();
    };

    // Whether UxPlay can be started here (found on PATH).
    static bool isMirroringInstalled();

    MirroringPickController(const ShareableContent &content, std::function<void(const x11::WindowInfo &)> onPick,
                            std::function<void()> onCancel, System system = System::live());
    ~MirroringPickController();

    void start();
    void poll();
    void check(const std::vector<x11::WindowInfo> &windows);
    void pickCandidate();
    // Stops polling and closes the panel; a receiver the picker started ends with it
    // unless its lease was taken.
    void close();
    // The lease on the receiver the picker started (nothing when it found one running):
    // a take of the picked window keeps it running until the take ends.
    std::shared_ptr<void> takeReceiverLease() { return std::move(m_receiver); }

    MirroringChecklist &model() { return m_model; }
    const std::optional<x11::WindowInfo> &candidate() const { return m_candidate; }
    CapturePanel *panel() const { return m_panel.data(); }
    QPushButton *startButton() const { return m_start; }
    QLabel *statusLabel() const { return m_status; }
    bool isPolling() const { return m_timer.isActive(); }

private:
    void launchOrActivate();
    void showPanel();
    void refreshPanel();

    ShareableContent m_content;
    std::function<void(const x11::WindowInfo &)> m_onPick;
    std::function<void()> m_onCancel;
    System m_system;
    MirroringChecklist m_model;
    QPointer<CapturePanel> m_panel;
    QLabel *m_rows[2] = {nullptr, nullptr};
    QLabel *m_marks[2] = {nullptr, nullptr};
    QLabel *m_status = nullptr;
    QPushButton *m_start = nullptr;
    QTimer m_timer;
    std::optional<x11::WindowInfo> m_candidate;
    std::shared_ptr<void> m_receiver;
    bool m_isClosed = false;
};

} // namespace kinora::capture
