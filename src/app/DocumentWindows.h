#pragma once

#include "app/RecoveryStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace kinora::app {

class DocumentSession;
class MainWindow;

// The application's document system: one window per open document, New, Open, Open
// Recent and Quit, the packages named on the command line, and the recovery copies left
// by a crash, offered back at start-up. Main thread only.
class DocumentWindows : public QObject
{
    Q_OBJECT
public:
    // Makes the window of an opened document; the default is the desktop's window.
    using WindowMaker = std::function<MainWindow *(std::unique_ptr<DocumentSession> session)>;

    explicit DocumentWindows(RecoveryStore recoveryStore, QObject *parent = nullptr, WindowMaker makeWindow = {});
    ~DocumentWindows() override;

    // Start-up: offers recovery copies, then opens the packages given (or a new document
    // when nothing else opened).
    void start(const QStringList &packagePaths);

    MainWindow *newDocument();
    // Opens a package (or raises its window when it is open already); reports a failure
    // to the user and answers nothing. Asked from an untouched new document's window, the
    // opened project takes that window's place.
    MainWindow *openPackage(const QString &path, MainWindow *askedFrom = nullptr);
    void chooseAndOpen(MainWindow *askedFrom = nullptr);
    // Closes every window, each asking about its unsaved edits; a window whose user chose
    // to save closes, and the quit goes on, once the save has finished. Stops at the first
    // Cancel or failed save.
    void quit();

    QList<MainWindow *> windows() const;
    const RecoveryStore &recoveryStore() const { return m_recoveryStore; }

signals:
    // A document window was opened and shown.
    void windowShown(kinora::app::MainWindow *window);

private:
    MainWindow *show(MainWindow *window, MainWindow *replacing = nullptr);
    void closeInTurn(QList<QPointer<MainWindow>> remaining);
    void offerRecovery();
    void refreshRecentMenus();
    QString nextUntitledName();

    RecoveryStore m_recoveryStore;
    WindowMaker m_makeWindow;
    QList<QPointer<MainWindow>> m_windows;
    int m_untitledCount = 0;
};

} // namespace kinora::app
