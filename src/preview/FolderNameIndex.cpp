#include "preview/FolderNameIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kinora::preview {

namespace {

// What changes a name in a folder, and what ends the folder's watch.
constexpr quint32 kFolderNoticeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                      | IN_MOVE_SELF | IN_ONLYDIR;
constexpr quint32 kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

} // namespace

FolderNameIndex::FolderNameIndex() : m_notices(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderNameIndex::~FolderNameIndex()
{
    if (m_notices >= 0)
        ::close(m_notices);
}

FolderNameIndex &FolderNameIndex::shared()
{
    static FolderNameIndex index;
    return index;
}

quint64 FolderNameIndex::scanCount(const QString &folder) const
{
    QMutexLocker lock(&m_mutex);
    return m_scans.value(folder);
}

bool FolderNameIndex::followsChanges(const QString &folder) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_folders.constFind(folder);
    return it != m_folders.constEnd() && it->watch >= 0;
}

std::optional<FolderNameIndex::Stamp> FolderNameIndex::stampOf(const QString &folder)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Stamp{qint64(info.st_dev), qint64(info.st_ino),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

void FolderNameIndex::forget(const QString &folder)
{
    const auto it = m_folders.find(folder);
    if (it == m_folders.end())
        return;
    const int watch = it->watch;
    m_folders.erase(it);
    if (watch < 0)
        return;
    m_watched.remove(watch, folder);
    if (!m_watched.contains(watch))
        ::inotify_rm_watch(m_notices, watch); // fails harmlessly when the kernel ended it already
}

FolderNameIndex::Entry &FolderNameIndex::scan(const QString &folder, const Stamp &stamp)
{
    Entry entry;
    entry.stamp = stamp;
    if (m_notices >= 0)
        entry.watch = ::inotify_add_watch(m_notices, QFile::encodeName(folder).constData(), kFolderNoticeMask);
    const auto old = m_folders.constFind(folder);
    if (old != m_folders.constEnd() && old->watch >= 0 && old->watch != entry.watch) {
        m_watched.remove(old->watch, folder);
        if (!m_watched.contains(old->watch))
            ::inotify_rm_watch(m_notices, old->watch);
    }
    if (entry.watch >= 0) {
        if (!m_watched.contains(entry.watch, folder))
            m_watched.insert(entry.watch, folder);
    } else {
        // Without notices the index goes by the folder's modification time, which advances in
        // clock ticks of a few milliseconds: a change in the same tick as this read would
        // leave it as it is. Such a fresh index is not trusted for misses.
        constexpr qint64 kTickNs = 100'000'000;
        struct timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + qint64(now.tv_nsec);
        entry.recent = nowNs - stamp.modifiedNs < kTickNs;
    }
    // Notices that arrive while the folder is read are applied at the next lookup: each name's
    // last notice then decides, so the index ends up as the folder is.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        entry.names.insert(it.fileName().toCaseFolded(), it.fileName());
    }
    ++m_scans[folder];
    return *m_folders.insert(folder, std::move(entry));
}

void FolderNameIndex::takeNotices()
{
    if (m_notices < 0)
        return;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_notices, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // EAGAIN: nothing more has arrived
        for (const char *at = buffer; at < buffer + got;) {
            const auto *notice = reinterpret_cast<const struct inotify_event *>(at);
            at += sizeof(struct inotify_event) + notice->len;
            if (notice->mask & IN_Q_OVERFLOW) {
                // Notices were lost: every folder is read again when it is next asked for.
                for (Entry &entry : m_folders)
                    entry.stale = true;
                continue;
            }
            applyNotice(notice->wd, notice->mask, notice->len ? QFile::decodeName(notice->name) : QString());
        }
    }
}

void FolderNameIndex::applyNotice(int watch, quint32 mask, const QString &name)
{
    const QList<QString> folders = m_watched.values(watch);
    if (mask & kWatchEnded) {
        // The folder went away or was moved: whatever is at its path is read afresh.
        for (const QString &folder : folders)
            forget(folder);
        return;
    }
    if ((mask & IN_ISDIR) || name.isEmpty())
        return;
    const QString folded = name.toCaseFolded();
    for (const QString &folder : folders) {
        const auto it = m_folders.find(folder);
        if (it == m_folders.end())
            continue;
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            if (!it->names.contains(folded, name))
                it->names.insert(folded, name);
        } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
            it->names.remove(folded, name);
        }
    }
}

std::optional<QString> FolderNameIndex::find(const QString &folder, const QString &fileName)
{
    const auto stamp = stampOf(folder);
    const QString folded = fileName.toCaseFolded();
    QMutexLocker lock(&m_mutex);
    takeNotices();
    if (!stamp) {
        forget(folder);
        return std::nullopt;
    }
    const auto it = m_folders.find(folder);
    Entry *entry = it == m_folders.end() ? nullptr : &*it;
    if (entry && entry->watch >= 0) {
        // Followed: only a folder replaced under the same path (or lost notices) needs a read.
        if (entry->stale || !entry->stamp.sameFolder(*stamp))
            entry = &scan(folder, *stamp);
    } else if (!entry || !(entry->stamp == *stamp)) {
        entry = &scan(folder, *stamp);
    }
    if (entry->watch < 0 && entry->recent && !entry->names.contains(folded))
        entry = &scan(folder, *stamp);
    const auto name = entry->names.constFind(folded);
    if (name == entry->names.constEnd())
        return std::nullopt;
    return *name;
}

} // namespace kinora::preview
