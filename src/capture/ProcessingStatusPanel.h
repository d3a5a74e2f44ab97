#pragma once

#include "capture/CaptureDesk.h"
#include "capture/CapturePanel.h"

#include <QMetaObject>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QScreen;

namespace kinora::capture {

// The capsule near the bottom of a screen that shows a take's import while
// another application is in front: the progress (a spinner until there is some), the
// controller's processing title, the way to stop the work when the controller offers one
// under a name ("Discard" for a take whose movie no longer progresses) and "Open Plinkwave".
// It closes itself as soon as this application becomes active.
class ProcessingStatusPanel final : public ProcessingIndicator
{
public:
    // `screen`: the one it shows on (that of the take); the primary one, or the first, when
    // none is given or it is gone.
    ProcessingStatusPanel(ProjectController &controller, std::function<void()> onOpen, QScreen *screen = nullptr);
    ~ProcessingStatusPanel() override;

    void show() override;
    void close() override;

    CapturePanel *panel() const { return m_panel.data(); }
    QProgressBar *progressBar() const { return m_bar; }
    QLabel *percentLabel() const { return m_percent; }
    QLabel *titleLabel() const { return m_title; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *stopButton() const { return m_stop; }
    bool isObservingActivation() const { return bool(m_activation); }

    // Whether the bar (not the spinner) shows, and its percentage: the whole part of
    // progress × 100.
    static bool showsBar(bool isExtracting, double progress);
    static QString percentText(double progress);

private:
    void refresh();

    QPointer<ProjectController> m_controller;
    QPointer<CapturePanel> m_panel;
    QProgressBar *m_bar = nullptr;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_stop = nullptr;
    QMetaObject::Connection m_activation;
    QList<QMetaObject::Connection> m_observers;
};

} // namespace kinora::capture
