#pragma once

#include "capture/CaptureFlowTypes.h"
#include "capture/CapturePanel.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kinora::x11 {
class Connection;
}

namespace kinora::capture {

// The window picker: the window under the pointer is outlined, with a "Record This Window"
// button in its middle; the button picks it, Escape in it cancels. X11 tells no client about
// pointer motion over other clients' windows, so the pointer is polled.
class WindowPickController
{
public:
    static constexpr int kPollMs = 50;

    WindowPickController(const ShareableContent &content, std::function<void(const x11::WindowInfo &)> onPick,
                         std::function<void()> onCancel, std::function<void()> beep);
    ~WindowPickController();

    // Starts following the pointer and outlines the window under it at once.
    void start();
    // Follows the window under the pointer at `rootPosition` (root pixels).
    void updateHighlight(QPoint rootPosition);
    // The record button's action.
    void pickCurrentWindow();
    void close();

    std::optional<quint32> currentWindowId() const { return m_currentWindowId; }
    CapturePanel *highlight() const { return m_highlight.data(); }
    CapturePanel *recordButtonPanel() const { return m_recordButton.data(); }

private:
    void poll();
    void makePanels();

    ShareableContent m_content;
    std::function<void(const x11::WindowInfo &)> m_onPick;
    std::function<void()> m_onCancel;
    std::function<void()> m_beep;
    std::shared_ptr<x11::Connection> m_conn;
    QPointer<CapturePanel> m_highlight;
    QPointer<CapturePanel> m_recordButton;
    QTimer m_poll;
    std::optional<QPoint> m_lastPointer;
    std::optional<quint32> m_currentWindowId;
    bool m_isClosed = false;
};

} // namespace kinora::capture
