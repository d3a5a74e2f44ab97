#pragma once

#include <QObject>
#include <QString>

namespace kinora::update {

// Holds the version of an update that waits for the user, so the document window can show a
// quiet "Update Available" pill instead of a window popping up while the user works.
// One per process (shared()); main thread only.
class UpdateReminder : public QObject
{
    Q_OBJECT

public:
    explicit UpdateReminder(QObject *parent = nullptr);

    static UpdateReminder &shared();

    // The display version waiting for the user; a null string when none waits.
    const QString &pendingVersion() const { return m_pendingVersion; }
    bool hasPendingVersion() const { return !m_pendingVersion.isNull(); }

    // Stores a found version; the same text again changes nothing and notifies nobody.
    void setPendingVersion(const QString &version);
    // The user attended to the update, or the update cycle ended: the pill goes.
    void clear();

signals:
    void pendingVersionChanged(const QString &version);

private:
    QString m_pendingVersion;
};

} // namespace kinora::update
