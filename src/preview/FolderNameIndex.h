#pragma once

#include <QHash>
#include <QMultiHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace kinora::preview {

// The names of the files directly in folders, case-folded, for lookups that ignore case.
// A folder is read once; from then on the index follows what changes in it through the
// kernel's file-change notices (inotify), which it takes in at the start of each lookup, so
// a folder that an extraction fills with a frame every few milliseconds is never read again
// for a name that is missing. A folder that is replaced, or whose notices were lost, is read
// again once. Where notices cannot be had, the index falls back to reading the folder again
// whenever its modification time or identity changed. Any thread.
class FolderNameIndex
{
public:
    FolderNameIndex();
    ~FolderNameIndex();
    FolderNameIndex(const FolderNameIndex &) = delete;
    FolderNameIndex &operator=(const FolderNameIndex &) = delete;

    // The actual name of the file in `folder` whose name equals `fileName` ignoring case.
    std::optional<QString> find(const QString &folder, const QString &fileName);
    // How many times the folder was read (for tests and diagnostics).
    quint64 scanCount(const QString &folder) const;
    // Whether the folder's changes reach the index as notices (for tests and diagnostics).
    bool followsChanges(const QString &folder) const;

    static FolderNameIndex &shared();

private:
    struct Stamp
    {
        qint64 device = 0, inode = 0, modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
        bool sameFolder(const Stamp &other) const { return device == other.device && inode == other.inode; }
    };
    struct Entry
    {
        Stamp stamp;
        int watch = -1; // the notice watch on the folder, or -1 when its changes are not followed
        bool recent = false; // unfollowed and read within moments of its last change
        bool stale = false; // notices were lost: read the folder again before trusting it
        QMultiHash<QString, QString> names; // case-folded name to actual name(s)
    };
    static std::optional<Stamp> stampOf(const QString &folder);
    // Reads the folder into its entry, watching it first so that no change falls between.
    Entry &scan(const QString &folder, const Stamp &stamp);
    // Applies the notices that arrived since the last lookup. Caller holds the mutex.
    void takeNotices();
    void applyNotice(int watch, quint32 mask, const QString &name);
    void forget(const QString &folder);

    mutable QMutex m_mutex;
    int m_notices = -1; // the inotify descriptor, or -1 when there is none
    QHash<QString, Entry> m_folders;
    QMultiHash<int, QString> m_watched; // watch to the folders it follows
    QHash<QString, quint64> m_scans;
};

} // namespace kinora::preview
