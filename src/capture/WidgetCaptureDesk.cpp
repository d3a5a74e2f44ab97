#include "capture/WidgetCaptureDesk.h"

#include "capture/AreaSelector.h"
#include "capture/CaptureRules.h"
#include "capture/CaptureScreens.h"
#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/MirroringPicker.h"
#include "capture/ProcessingStatusPanel.h"
#include "capture/RecordingFiles.h"
#include "capture/RecordingHud.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WindowPicker.h"
#include "platform/desktop/FileReveal.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace kinora::capture {

namespace {

// Closes a picker now and deletes it once control is back in the loop: it may be the one
// whose button is reporting the pick right now.
template <typename Picker>
void retire(std::unique_ptr<Picker> &picker)
{
    if (!picker)
        return;
    picker->close();
    struct Holder : QObject
    {
        std::unique_ptr<Picker> picker;
    };
    auto *holder = new Holder;
    holder->picker = std::move(picker);
    holder->deleteLater();
}

// One take's recording on this display.
class LiveTakeSession final : public TakeSession
{
public:
    LiveTakeSession()
    {
        m_session.onEvent = [this](const RecordingEvent &event) {
            if (onEvent)
                onEvent(event);
        };
        m_session.onFinalising = [this](std::uint64_t framesLeft) {
            if (onFinalising)
                onFinalising(framesLeft);
        };
    }
    Status<RecordingFailure> start(const CaptureTarget &target,
                                   const ScreenRecordingSession::StartOptions &options) override
    {
        return m_session.start(target, options);
    }
    void stop(std::function<void()> whenEnded) override { m_session.stop(std::move(whenEnded)); }
    void abandon() override { m_session.abandon(); }
    bool isCapturing() const override { return m_session.isCapturing(); }
    bool isFinished() const override { return m_session.isFinished(); }
    double recordedSeconds() const override { return m_session.recordedSeconds(); }
    std::optional<double> contentCornerFraction() const override { return m_session.contentCornerFraction(); }

private:
    ScreenRecordingSession m_session;
};

// The top-level X window of each of our panels: the window manager's frame around it, or the
// panel itself when nothing frames it. Empty off X11.
QHash<quint32, quint32> deskTopLevelsOf(const QSet<quint32> &panels)
{
    QHash<quint32, quint32> tops;
    if (panels.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return tops;
    auto conn = x11::Connection::open();
    if (!conn)
        return tops;
    for (quint32 id : panels) {
        const xcb_window_t top = x11::topLevelAncestor(**conn, id);
        tops.insert(id, top != XCB_WINDOW_NONE ? quint32(top) : id);
    }
    return tops;
}

bool deskAnyViewable(x11::Connection &conn, const QList<quint32> &windows)
{
    for (quint32 window : windows) {
        x11::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
    }
    return false;
}

// A window manager that keeps a frame up cannot hold a take back for longer than this.
constexpr int kOffScreenWaitMs = 2000;

// Runs `then` once the X server shows none of `windows` (closed or destroyed), and once our
// own windows under them have drawn themselves again. Waits in the event loop, which is also
// where Qt sends the server its unmaps.
void waitUntilOffScreen(const QList<quint32> &windows, std::function<void()> then)
{
    std::shared_ptr<x11::Connection> conn;
    if (!windows.isEmpty()) {
        if (auto opened = x11::Connection::open())
            conn = *opened;
    }
    // Owns itself: `then` holds whatever it needs weakly.
    auto *timer = new QTimer;
    timer->setInterval(5);
    const QDeadlineTimer deadline(kOffScreenWaitMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, conn, windows, deadline, then] {
        if (conn && !deadline.hasExpired() && deskAnyViewable(*conn, windows))
            return;
        timer->stop();
        timer->deleteLater();
        // The server has sent the windows that were under the panels their exposures; ours
        // draw again before anything is recorded.
        QGuiApplication::sync();
        then();
    });
    timer->start();
}

void raiseWindow(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

WidgetCaptureDesk::WidgetCaptureDesk() = default;

WidgetCaptureDesk::~WidgetCaptureDesk()
{
    closePickers();
    closeToolbar();
    closeHud();
}

CaptureToolbarPanel *WidgetCaptureDesk::toolbar() const
{
    return m_toolbar.data();
}

RecordingHudPanel *WidgetCaptureDesk::hud() const
{
    return m_hud.data();
}

void WidgetCaptureDesk::showToolbar(std::function<void(CaptureMode)> onModeChange, std::function<void()> onCancel)
{
    closeToolbar();
    m_screenPictures.clear();
    if (!CapturePanel::isCompositing()) {
        // The picture is of the screen without the menu the capture was started from: it is
        // closed, the server has taken it down and our windows under it have drawn again
        // (the grab goes through the same connection, after their pixels). They draw now: the
        // server's word that the menu uncovered them may not have been handled yet, and until
        // then the menu's pixels stay where it was.
        for (int open = 0; open < 8 && QApplication::activePopupWidget(); ++open)
            QApplication::activePopupWidget()->close();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->isMinimized())
                window->repaint();
        }
        QGuiApplication::sync();
        for (QScreen *screen : QGuiApplication::screens())
            m_screenPictures.insert(screen, grabScreen(screen));
    }
    m_toolbarModel = std::make_unique<CaptureToolbarModel>();
    m_toolbar = new CaptureToolbarPanel(*m_toolbarModel, MirroringPickController::isMirroringInstalled(),
                                        std::move(onModeChange), std::move(onCancel));
    m_toolbar->present(true);
}

void WidgetCaptureDesk::closeToolbar()
{
    CapturePanel::dispose(m_toolbar);
    m_toolbar.clear();
    m_screenPictures.clear();
}

QImage WidgetCaptureDesk::screenPicture(QScreen *screen) const
{
    const auto kept = m_screenPictures.constFind(screen);
    return kept != m_screenPictures.cend() ? *kept : grabScreen(screen);
}

void WidgetCaptureDesk::showPicker(CaptureMode mode, const ShareableContent &content, const PickServices &callbacks)
{
    closePickers();
    const ScreenPicture picture = [this](QScreen *screen) { return screenPicture(screen); };
    switch (mode) {
    case CaptureMode::display:
        m_displayPicker =
            std::make_unique<DisplayPickController>(content, callbacks.display, callbacks.cancel, picture);
        m_displayPicker->show();
        break;
    case CaptureMode::window:
        m_windowPicker = std::make_unique<WindowPickController>(content, callbacks.window, callbacks.cancel,
                                                                [this] { beep(); });
        m_windowPicker->start();
        break;
    case CaptureMode::area:
        m_areaPicker = std::make_unique<AreaSelectController>(content, callbacks.area, callbacks.cancel, picture);
        m_areaPicker->show();
        break;
    case CaptureMode::iphone:
        m_mirroringPicker = std::make_unique<MirroringPickController>(content, callbacks.phone, callbacks.cancel);
        m_mirroringPicker->start();
        break;
    }
    // The toolbar stays in front of the pickers' panels.
    if (m_toolbar) {
        m_toolbar->raise();
        // The window manager lifts a focused undecorated window that fills its screen into
        // its full-screen layer, above every panel on top, and stacks a display's dim on top
        // when it maps it, which may be after this raise; the toolbar keeps above the area
        // overlay or the dim under it.
        QList<QWidget *> underneath;
        if (m_areaPicker) {
            for (const auto &overlay : m_areaPicker->panels())
                underneath << overlay;
        }
        if (m_displayPicker) {
            for (const auto &dim : m_displayPicker->dims())
                underneath << dim;
        }
        const QPoint toolbarCentre = m_toolbar->geometry().center();
        for (QWidget *panel : std::as_const(underneath)) {
            if (panel && panel->geometry().contains(toolbarCentre))
                m_toolbar->keepAbove(panel);
        }
    }
}

void WidgetCaptureDesk::closePickers()
{
    retire(m_displayPicker);
    retire(m_windowPicker);
    retire(m_areaPicker);
    retire(m_mirroringPicker);
}

void WidgetCaptureDesk::enterRecordingLayout(bool keepsAreaFrame)
{
    // The frames are looked up before the panels go: once unmapped, a window manager hands
    // a panel back to the root while its frame may still be on screen.
    const QHash<quint32, quint32> frames = deskTopLevelsOf(CapturePanel::chromeWindowIds());
    closeToolbar();
    retire(m_displayPicker);
    retire(m_windowPicker);
    if (m_mirroringPicker)
        m_mirroringReceiver = m_mirroringPicker->takeReceiverLease();
    retire(m_mirroringPicker);
    if (keepsAreaFrame && m_areaPicker)
        m_areaPicker->enterRecordingState();
    else
        retire(m_areaPicker);
    const QSet<quint32> staying = CapturePanel::chromeWindowIds();
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (!staying.contains(it.key()))
            m_leavingScreen << it.value();
    }
}

void WidgetCaptureDesk::whenClosedPanelsAreOffScreen(std::function<void()> then)
{
    waitUntilOffScreen(std::exchange(m_leavingScreen, {}), std::move(then));
}

bool WidgetCaptureDesk::hasHud() const
{
    return !m_hud.isNull();
}

void WidgetCaptureDesk::showHud(const CaptureTarget &target, const HudServices &callbacks)
{
    if (m_hud)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (const QScreen *screen : screens)
        geometries << pixelGeometry(screen);
    const int index = hudScreenIndex(target, geometries, int(screens.indexOf(QGuiApplication::primaryScreen())));
    QScreen *screen = index >= 0 ? screens[index] : nullptr;
    m_takeScreen = screen;
    m_hud = new RecordingHudPanel(screen, callbacks.recordedSeconds, callbacks.onStop, callbacks.onRestart,
                                  callbacks.onDiscard);
    m_hud->present(false);
}

void WidgetCaptureDesk::closeHud()
{
    if (m_hud)
        m_hud->closeHud();
    m_hud.clear();
    // The take is over: a receiver started for it is needed no more.
    m_mirroringReceiver.reset();
}

QSet<quint32> WidgetCaptureDesk::chromeWindowIds() const
{
    return CapturePanel::chromeWindowIds();
}

void WidgetCaptureDesk::bringProjectWindowForward(ProjectController *controller)
{
    QPointer<QWidget> window = m_windowOf ? m_windowOf(controller) : nullptr;
    if (!window)
        return;
    raiseWindow(window);
    // Window managers may refuse to focus a window the user did not click; ask once more.
    QTimer::singleShot(250, window, [window] {
        if (window && QGuiApplication::applicationState() != Qt::ApplicationActive)
            raiseWindow(window);
    });
}

bool WidgetCaptureDesk::isApplicationActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::unique_ptr<ProcessingIndicator> WidgetCaptureDesk::makeProcessingIndicator(ProjectController &controller,
                                                                                std::function<void()> onOpen)
{
    return std::make_unique<ProcessingStatusPanel>(controller, std::move(onOpen), m_takeScreen.data());
}

void WidgetCaptureDesk::beep()
{
    QApplication::beep();
}

void WidgetCaptureDesk::showAlert(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, title);
    box.setInformativeText(text);
    box.exec();
}

void WidgetCaptureDesk::showPermissionAlert(x11::CaptureAccess reason)
{
    if (m_permissionAlert) {
        m_permissionAlert(reason);
        return;
    }
    qWarning("the screen cannot be recorded in this session (%d)", int(reason));
    beep();
}

void WidgetCaptureDesk::showKeptAsFileAlert(const QString &moviePath)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Recording Kept as a File"),
                    QStringLiteral("Recording Kept as a File"));
    box.setInformativeText(QStringLiteral("The recording couldn't be imported into the project, so it was kept at a "
                                          "temporary location. Move it somewhere safe if you want to keep it."));
    QPushButton *reveal = box.addButton(QStringLiteral("Show in Folder"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == reveal)
        revealFile(moviePath);
}

bool WidgetCaptureDesk::confirmStopAndQuit()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("A screen recording is in progress"),
                    QStringLiteral("A screen recording is in progress"));
    box.setInformativeText(
        QStringLiteral("The recording will be stopped and saved to a file, but won't be imported into the project."));
    QPushButton *stop = box.addButton(QStringLiteral("Stop Recording and Quit"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(stop);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == stop;
}

void WidgetCaptureDesk::revealFile(const QString &path)
{
    if (m_reveal)
        m_reveal(path);
    else
        platform::revealInFileManager(path);
}

ScreenRecordingCoordinator &ScreenRecordingCoordinator::shared()
{
    // Never deleted: it may hold panels and a running take until the process ends.
    static auto *coordinator =
        new ScreenRecordingCoordinator(std::make_unique<WidgetCaptureDesk>(), std::make_unique<LiveCaptureBackend>());
    return *coordinator;
}

x11::CaptureAccess LiveCaptureBackend::checkAccess()
{
    return x11::checkCaptureAccess(x11::CaptureServices::current());
}

Result<ShareableContent> LiveCaptureBackend::loadContent()
{
    auto conn = x11::Connection::open();
    if (!conn)
        return Err(conn.error());
    auto displays = x11::listDisplays(**conn);
    if (!displays)
        return Err(displays.error());
    auto windows = x11::listWindows(**conn, x11::WindowScope::onScreenOnly);
    if (!windows)
        return Err(windows.error());
    return ShareableContent{std::move(displays).value(), std::move(windows).value()};
}

std::unique_ptr<TakeSession> LiveCaptureBackend::makeSession()
{
    return std::make_unique<LiveTakeSession>();
}

Result<QString> LiveCaptureBackend::createMovieFile()
{
    return createRecordingFile();
}

} // namespace kinora::capture
