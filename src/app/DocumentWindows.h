#pragma once

#include "app/RecoveryStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace kinora::app {

class MainWindow;

// The application's document system: one window per open document, New, Open, Open
// Recent and Quit, the packages named on the command line, and the recovery copies left
// by a crash, offered back at start-up. Main thread only.
class DocumentWindows : public QObject
{
    Q_OBJECT
public:
    explicit DocumentWindows(RecoveryStore recoveryStore, QObject *parent = nullptr);
    ~DocumentWindows() override;

    // Start-up: offers recovery copies, then opens the packages given (or a new document
    // when nothing else opened).
    void start(const QStringList &packagePaths);

    MainWindow *newDocument();
    // Opens a package (or raises its window when it is open already); reports a failure
    // to the user and answers nothing.
    MainWindow *openPackage(const QString &path);
    void chooseAndOpen();
    // Closes every window, each asking about its unsaved edits; stops at the first Cancel.
    void quit();

    QList<MainWindow *> windows() const;
    const RecoveryStore &recoveryStore() const { return m_recoveryStore; }

signals:
    // A document window was opened and shown.
    void windowShown(kinora::app::MainWindow *window);

private:
    MainWindow *show(MainWindow *window);
    void offerRecovery();
    void removeStaleSavesNearRecentProjects();
    void refreshRecentMenus();
    QString nextUntitledName();

    RecoveryStore m_recoveryStore;
    QList<QPointer<MainWindow>> m_windows;
    int m_untitledCount = 0;
};

} // namespace kinora::app
