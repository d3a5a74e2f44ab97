#pragma once

#include "capture/CaptureDesk.h"

#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class QScreen;
class QWidget;

namespace kinora::capture {

class AreaSelectController;
class CaptureToolbarModel;
class CaptureToolbarPanel;
class DisplayPickController;
class MirroringPickController;
class RecordingHudPanel;
class WindowPickController;

// The capture desk on screen: the panels as Qt tool windows, alerts as message boxes, the
// project window found through the application.
class WidgetCaptureDesk final : public CaptureDesk
{
public:
    WidgetCaptureDesk();
    ~WidgetCaptureDesk() override;

    // The document window of a controller; the application installs it.
    void setWindowResolver(std::function<QWidget *(ProjectController *)> resolver) { m_windowOf = std::move(resolver); }
    // How a kept movie is shown; the desktop's file manager by default.
    void setFileRevealer(std::function<void(const QString &)> reveal) { m_reveal = std::move(reveal); }
    // The application's alert for a session whose screen cannot be recorded.
    void setPermissionAlert(std::function<void(x11::CaptureAccess)> alert) { m_permissionAlert = std::move(alert); }

    void showToolbar(std::function<void(CaptureMode)> onModeChange, std::function<void()> onCancel) override;
    void closeToolbar() override;
    void showPicker(CaptureMode mode, const ShareableContent &content, const PickServices &callbacks) override;
    void closePickers() override;
    void enterRecordingLayout(bool keepsAreaFrame) override;
    void whenClosedPanelsAreOffScreen(std::function<void()> then) override;
    bool hasHud() const override;
    void showHud(const CaptureTarget &target, const HudServices &callbacks) override;
    void closeHud() override;
    QSet<quint32> chromeWindowIds() const override;
    void bringProjectWindowForward(ProjectController *controller) override;
    bool isApplicationActive() const override;
    std::unique_ptr<ProcessingIndicator> makeProcessingIndicator(ProjectController &controller,
                                                                 std::function<void()> onOpen) override;
    void beep() override;
    void showAlert(const QString &title, const QString &text) override;
    void showPermissionAlert(x11::CaptureAccess reason) override;
    void showKeptAsFileAlert(const QString &moviePath) override;
    bool confirmStopAndQuit() override;
    void revealFile(const QString &path) override;

    // What is on screen, for tests and screenshots.
    CaptureToolbarPanel *toolbar() const;
    DisplayPickController *displayPicker() const { return m_displayPicker.get(); }
    WindowPickController *windowPicker() const { return m_windowPicker.get(); }
    AreaSelectController *areaPicker() const { return m_areaPicker.get(); }
    MirroringPickController *mirroringPicker() const { return m_mirroringPicker.get(); }
    RecordingHudPanel *hud() const;

private:
    QImage screenPicture(QScreen *screen) const;

    std::unique_ptr<CaptureToolbarModel> m_toolbarModel;
    QPointer<CaptureToolbarPanel> m_toolbar;
    std::unique_ptr<DisplayPickController> m_displayPicker;
    std::unique_ptr<WindowPickController> m_windowPicker;
    std::unique_ptr<AreaSelectController> m_areaPicker;
    std::unique_ptr<MirroringPickController> m_mirroringPicker;
    QPointer<RecordingHudPanel> m_hud;
    // The mirroring receiver the phone picker started, kept while its window is recorded.
    std::shared_ptr<void> m_mirroringReceiver;
    // The screen of the last take's heads-up display; its import shows there too.
    QPointer<QScreen> m_takeScreen;
    // Without a compositor: the screens as they were before the toolbar showed, so that a
    // picker opened after another does not paint the other's panels beneath its own.
    QHash<QScreen *, QImage> m_screenPictures;
    // The top-level X windows (the window manager's frames) of the panels the recording
    // layout closed, until they are off the screen.
    QList<quint32> m_leavingScreen;
    std::function<QWidget *(ProjectController *)> m_windowOf;
    std::function<void(const QString &)> m_reveal;
    std::function<void(x11::CaptureAccess)> m_permissionAlert;
};

// Captures on this X display: RandR displays, the window manager's windows, sessions that
// write HEVC movies into the private recordings folder.
class LiveCaptureBackend final : public CaptureBackend
{
public:
    Result<ShareableContent> loadContent() override;
    x11::CaptureAccess checkAccess() override;
    std::unique_ptr<TakeSession> makeSession() override;
    Result<QString> createMovieFile() override;
};

} // namespace kinora::capture
