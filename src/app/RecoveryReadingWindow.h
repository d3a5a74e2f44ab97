#pragma once

#include "app/RecoveryStore.h"

#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <memory>

namespace kinora::app {

// The words of a recovery that reads files to prove them the project's: what it reads, and how
// far it has come.
QString recoveryReadingText(const QString &projectName, const RecoveryReading::Progress &progress);

// Why the files a recovery did not take were left out, and where they are now: the alert's
// informative text, naming each file under the reason that holds for it.
QString filesNotRecoveredText(const QList<RecoveryStore::NotTaken> &notTaken);

// Shows a recovery's reading while it runs: what it reads, its progress, and Cancel, which
// stops it (Escape and closing the window do too). The copy stays for the next start.
class RecoveryReadingWindow : public QProgressDialog
{
    Q_OBJECT
public:
    RecoveryReadingWindow(QString projectName, std::shared_ptr<RecoveryReading> reading, QWidget *parent = nullptr);

protected:
    void reject() override;

private:
    void refresh();

    QString m_projectName;
    std::shared_ptr<RecoveryReading> m_reading;
    QTimer m_poll;
};

} // namespace kinora::app
