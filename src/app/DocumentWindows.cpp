/*
 * Keeps the set of open document windows and carries New, Open, recovery and Quit requests through
 * to them. Each of the first three routes wraps a document in a DocumentSession, has m_makeWindow
 * build its window and hands that to show(), which registers, wires, places and displays it. The
 * window's signals lead back here, so an Open request arrives with the window it came from.
 * m_windows holds guarded pointers because a window can be destroyed while a dialog, a save or a
 * quit is still under way.
 */
#include "app/DocumentWindows.h"

#include "app/DocumentPaths.h"
#include "app/PackageFileDialog.h"
#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "app/RecoveryReadingWindow.h"
#include "app/ScreenRecordingPermission.h"
#include "app/WindowSizing.h"
#include "capture/ProjectTakeImport.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WidgetCaptureDesk.h"
#include "controller/FrameSets.h"
#include "document/ProjectDocument.h"
#include "platform/ui/PlainText.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace kinora::app {
namespace {

// A recovery that reads its files for longer than this shows what it reads.
constexpr std::chrono::milliseconds kRecoveryReadingShownAfter{400};

} // namespace

DocumentWindows::DocumentWindows(RecoveryStore recoveryStore, QObject *parent, WindowMaker makeWindow)
    : QObject(parent), m_recoveryStore(std::move(recoveryStore)), m_makeWindow(std::move(makeWindow))
{
    // An empty maker means the plain MainWindow, so the rest of the class can call m_makeWindow
    // without checking it.
    if (!m_makeWindow)
        m_makeWindow = [](std::unique_ptr<DocumentSession> session) { return new MainWindow(std::move(session)); };
    // The recording coordinator brings a take's project window forward through us.
    auto &coordinator = capture::ScreenRecordingCoordinator::shared();
    coordinator.setTakeImporter(capture::importTakeIntoProject);
    // Only a widget desk takes these two hooks; with another kind of desk the cast gives null and
    // it keeps its own behaviour.
    if (auto *desk = dynamic_cast<capture::WidgetCaptureDesk *>(&coordinator.desk())) {
        // The desk belongs to the shared coordinator and can outlive this object, so the resolver
        // holds a guarded pointer and answers null once this is gone.
        QPointer<DocumentWindows> self(this);
        desk->setPermissionAlert([](x11::CaptureAccess reason) {
            showScreenRecordingPermissionAlert(reason, QApplication::activeWindow());
        });
        desk->setWindowResolver([self](ProjectController *controller) -> QWidget * {
            if (!self || !controller)
                return nullptr;
            for (MainWindow *window : self->windows()) {
                if (&window->controller() == controller)
                    return window;
            }
            return nullptr;
        });
    }
}

DocumentWindows::~DocumentWindows()
{
    for (const QPointer<MainWindow> &window : std::as_const(m_windows))
        delete window.data();
}

// Leaves out entries whose window is already destroyed. The answer is a separate list, so a
// caller's loop is not disturbed when m_windows changes meanwhile.
QList<MainWindow *> DocumentWindows::windows() const
{
    QList<MainWindow *> open;
    for (const QPointer<MainWindow> &window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

void DocumentWindows::start(const QStringList &packagePaths)
{
    removeStaleSavesNearRecentDocuments();
    // Recovery comes before the named packages: a recovered project then has its window already,
    // and openPackage raises it when the same path is also on the command line.
    offerRecovery();
    for (const QString &path : packagePaths)
        openPackage(path);
    // Asks for windows rather than for paths, because a package that failed to open leaves none
    // behind.
    if (windows().isEmpty())
        newDocument();
}

// The count only goes up, so a closed window's number is not given out again: the first call gives
// "Untitled", the second "Untitled 2".
QString DocumentWindows::nextUntitledName()
{
    ++m_untitledCount;
    return m_untitledCount == 1 ? tr("Untitled") : tr("Untitled %1").arg(m_untitledCount);
}

MainWindow *DocumentWindows::newDocument()
{
    auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt, nextUntitledName(),
                                                     m_recoveryStore);
    return show(m_makeWindow(std::move(session)));
}

MainWindow *DocumentWindows::openPackage(const QString &path, MainWindow *askedFrom)
{
    const std::optional<QString> package = packagePathFor(path);
    if (!package) {
        ui::warnPlainly(nullptr, tr("Couldn't Open"),
                        tr("“%1” is not a Plinkwave Kinora project. Choose a “.kinora” folder or the "
                           "“project.json” inside one.").arg(path));
        return nullptr;
    }
    // Done before reading from disk, so one package does not end up in two sessions that would
    // save over each other. An untitled session has no path and cannot match.
    for (MainWindow *window : windows()) {
        if (window->session().packagePath() == *package) {
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    Result<std::unique_ptr<ProjectDocument>, DocumentError> document =
        ProjectDocument::open(*package, FrameSets::frameCache().exists);
    if (!document) {
        // A package that cannot be read leaves the recent list, and the menus are rebuilt at once
        // so that none still offers it.
        RecentDocuments::remove(*package);
        refreshRecentMenus();
        ui::warnPlainly(nullptr, tr("Couldn't Open"), document.error().message);
        return nullptr;
    }
    // Added before show(), whose menu refresh then already lists this package.
    RecentDocuments::add(*package);
    auto session = std::make_unique<DocumentSession>(std::move(document).value(), *package, QString(), m_recoveryStore);
    // Decided only after the document was read, so a failed open leaves the asking window in
    // place. A window with a file, an edit or an undone edit is kept and the project opens beside
    // it.
    MainWindow *replacing = askedFrom && askedFrom->session().isUntouched() ? askedFrom : nullptr;
    return show(m_makeWindow(std::move(session)), replacing);
}

void DocumentWindows::chooseAndOpen(MainWindow *askedFrom)
{
    // The dialog runs its own event loop, during which the asking window may be destroyed; the
    // pointer is then null and the project opens without replacing anything.
    const QPointer<MainWindow> from(askedFrom);
    PackageFileDialog dialog(nullptr, tr("Open Project"), dialogStartFolder(QStandardPaths::DocumentsLocation),
                             tr("Plinkwave Kinora Project (project.json)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    std::optional<QString> chosen = dialog.choose();
    if (!chosen)
        return;
    // Any file picked inside a package opens the package.
    if (packagePathFor(dialog.directory().absolutePath()))
        chosen = dialog.directory().absolutePath();
    openPackage(*chosen, from);
}

void DocumentWindows::quit()
{
    // A running take is stopped and kept first; the quit goes on once it is.
    QPointer<DocumentWindows> self(this);
    // Any other reply ends this attempt. When the coordinator calls back, quit() is queued and
    // starts again from the top, so it runs from the event loop and not inside the coordinator's
    // call.
    const auto reply = capture::ScreenRecordingCoordinator::shared().confirmQuitWhileRecording([self] {
        if (self)
            QMetaObject::invokeMethod(self, &DocumentWindows::quit, Qt::QueuedConnection);
    });
    if (reply != capture::ScreenRecordingCoordinator::QuitReply::terminateNow)
        return;
    closeInTurn(m_windows);
}

// Asks one window at a time and carries the rest along in the callback. With A destroyed and B and
// C open, A is dropped, B is asked with [C] remaining, and C is asked once B reports closed. An
// answer of false ends the chain and leaves the remaining windows open.
void DocumentWindows::closeInTurn(QList<QPointer<MainWindow>> remaining)
{
    while (!remaining.isEmpty() && (!remaining.first() || !remaining.first()->isVisible()))
        remaining.removeFirst();
    if (remaining.isEmpty())
        return;
    const QPointer<MainWindow> window = remaining.takeFirst();
    QPointer<DocumentWindows> self(this);
    window->closeAsking([self, remaining](bool closed) {
        if (self && closed)
            self->closeInTurn(remaining);
    });
}

MainWindow *DocumentWindows::show(MainWindow *window, MainWindow *replacing)
{
    // Appended before the placing below, which therefore finds the previous window at size - 2.
    m_windows.append(window);
    connect(window, &MainWindow::newRequested, this, &DocumentWindows::newDocument);
    connect(window, &MainWindow::openRequested, this, [this, window] { chooseAndOpen(window); });
    connect(window, &MainWindow::quitRequested, this, &DocumentWindows::quit);
    connect(window, &MainWindow::newScreenRecordingRequested, window,
            [window] { capture::ScreenRecordingCoordinator::shared().begin(window->controller()); });
    connect(window, &MainWindow::openRecentRequested, this,
            [this, window](const QString &path) { openPackage(path, window); });
    connect(window, &MainWindow::clearRecentRequested, this, [this] {
        RecentDocuments::clear();
        refreshRecentMenus();
    });
    // The slot takes no argument, so the menus are reread after failed saves as well as good ones.
    connect(&window->session(), &DocumentSession::saveFinished, this, &DocumentWindows::refreshRecentMenus);
    // QObject clears guarded pointers before it emits destroyed, so the entry is already null here
    // and can be found by that alone.
    connect(window, &QObject::destroyed, this, [this] {
        m_windows.removeIf([](const QPointer<MainWindow> &w) { return w.isNull(); });
    });
    // A new window takes an untouched window's place, or opens beside the previous one rather
    // than over it, and on the screen.
    const MainWindow *previous = m_windows.size() > 1 ? m_windows.at(m_windows.size() - 2).data() : nullptr;
    if (replacing) {
        window->setGeometry(replacing->geometry());
        if (replacing->isMaximized())
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
    } else if (const QScreen *screen = previous ? previous->screen() : QGuiApplication::primaryScreen()) {
        QMargins frame;
        std::optional<QRect> previousFrame;
        if (previous) {
            const QRect outer = previous->frameGeometry();
            const QRect inner = previous->geometry();
            // The previous window's frame stands in for the new one's, which cannot be measured
            // before it is shown. An outer left of 100 and an inner left of 108 give a left margin
            // of 8; without a previous window the margins stay zero.
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
            previousFrame = outer;
        }
        window->setGeometry(documentWindowGeometry(window->size(), screen->availableGeometry(), frame, previousFrame));
    }
    refreshRecentMenus();
    window->show();
    window->raise();
    window->activateWindow();
    // Closed last, so a visible window remains throughout; closing it first could make Qt quit the
    // application as its last window went.
    if (replacing)
        replacing->close();
    emit windowShown(window);
    return window;
}

void DocumentWindows::refreshRecentMenus()
{
    const QStringList recent = RecentDocuments::paths();
    for (MainWindow *window : windows()) {
        QMenu *menu = window->recentMenu();
        // Clearing deletes the old actions the menu owns, and their connections go with them, so
        // repeated refreshes do not pile up.
        menu->clear();
        for (const QString &path : recent) {
            QAction *action = menu->addAction(packageDisplayName(path));
            action->setToolTip(path);
            action->setData(path);
            // Goes through the window's own signal, so show()'s connection opens the path with
            // this window as the one that asked.
            connect(action, &QAction::triggered, window, [window, path] { emit window->openRecentRequested(path); });
        }
        menu->addSeparator();
        QAction *clear = menu->addAction(tr("Clear Menu"));
        clear->setEnabled(!recent.isEmpty());
        connect(clear, &QAction::triggered, window, &MainWindow::clearRecentRequested);
    }
}

void DocumentWindows::offerRecovery()
{
    std::vector<ClaimedRecovery> copies = m_recoveryStore.claimOrphans();
    if (copies.empty())
        return;
    QStringList names;
    for (const ClaimedRecovery &copy : copies)
        names.append(QStringLiteral("• ") + copy.info.displayName);
    QMessageBox box(QMessageBox::Question, tr("Recover Unsaved Changes"),
                    tr("Plinkwave Kinora quit unexpectedly. Recover the unsaved changes to these projects?"),
                    QMessageBox::NoButton);
    ui::showPlainly(box);
    box.setInformativeText(names.join(QLatin1Char('\n')));
    QPushButton *recover = box.addButton(tr("&Recover"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(tr("&Discard"), QMessageBox::DestructiveRole);
    box.addButton(tr("&Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(recover);
    box.exec();
    if (box.clickedButton() == discard) {
        for (ClaimedRecovery &copy : copies)
            m_recoveryStore.removeCopy(copy.info.id);
        return;
    }
    // Closing the box without choosing ends here as well as Not Now.
    if (box.clickedButton() != recover)
        return; // the copies stay for the next start
    for (ClaimedRecovery &copy : copies) {
        // Reading the copy reads whole each file it proves by its bytes, long for a long
        // recording: on a worker, while the windows go on painting, and past a moment in a
        // window that says so and can stop it.
        using Read = std::optional<Result<RecoveryStore::RecoveredContents, DocumentError>>;
        const auto reading = std::make_shared<RecoveryReading>();
        QFutureWatcher<Read> watcher;
        QEventLoop waiting;
        // Connected before setFuture, so a read that finishes at once is not missed. The timer
        // quits the same loop, and isFinished() afterwards tells which of the two ended it.
        connect(&watcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
        QTimer showReading;
        showReading.setSingleShot(true);
        connect(&showReading, &QTimer::timeout, &waiting, &QEventLoop::quit);
        // The worker gets its own copies of the store and the info; only `reading` is shared, so
        // the window can stop the read through it.
        watcher.setFuture(QtConcurrent::run(
            [store = m_recoveryStore, info = copy.info, reading] { return Read(store.readCopy(info, *reading)); }));
        if (!watcher.isFinished()) {
            showReading.start(kRecoveryReadingShownAfter);
            // User input is held back during this short wait. A read of 250 ms ends it with no
            // window shown; one of 3 s is cut off at 400 ms and goes on below, where input is let
            // in so the reading can be stopped.
            waiting.exec(QEventLoop::ExcludeUserInputEvents);
        }
        if (!watcher.isFinished()) {
            RecoveryReadingWindow window(copy.info.displayName, reading);
            window.show();
            waiting.exec();
        }
        Result<RecoveryStore::RecoveredContents, DocumentError> read = *watcher.future().takeResult();
        if (!read && read.error().kind == DocumentError::Kind::cancelled) {
            qInfo().noquote() << "recovery of" << copy.info.displayName << "cancelled; its copy stays for the next start";
            continue;
        }
        // A failed copy is reported and not removed here, and the loop goes on to the next one.
        if (!read) {
            ui::warnPlainly(nullptr, tr("Couldn't Recover"), read.error().message);
            continue;
        }
        const QList<RecoveryStore::NotTaken> notTaken = read->notTaken;
        // The contents and `copy` are moved from here on, so the name shown below comes from the
        // new session and not from copy.info.
        auto session = std::make_unique<DocumentSession>(
            ProjectDocument::fromContents(std::move(read->contents), FrameSets::frameCache().exists), std::move(copy),
            m_recoveryStore);
        // A recovered untitled document takes up a number too: after one of them, the next new
        // document is "Untitled 2".
        if (!session->packagePath())
            ++m_untitledCount;
        MainWindow *window = show(m_makeWindow(std::move(session)));
        if (!notTaken.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, tr("Some Files Couldn't Be Recovered"),
                            tr("Some files of “%1” couldn't be recovered.").arg(window->session().displayName()),
                            QMessageBox::Ok, window);
            ui::showPlainly(box);
            box.setInformativeText(filesNotRecoveredText(notTaken));
            box.exec();
        }
    }
}

} // namespace kinora::app
