#pragma once

#include <QFile>
#include <QString>

#include <optional>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kinora::testing {

// Takes from the calling thread, for as long as it lives, the capabilities with which root
// reads, searches and links files whatever their permissions: the thread then meets
// permissions as any other user does (capabilities are per thread). All comes back when it ends.
class WithoutFileCapabilities
{
public:
    WithoutFileCapabilities()
    {
        if (::syscall(SYS_capget, &m_header, m_held) != 0)
            return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3] = {m_held[0], m_held[1]};
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileCapabilities()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_held);
    }
    WithoutFileCapabilities(const WithoutFileCapabilities &) = delete;
    WithoutFileCapabilities &operator=(const WithoutFileCapabilities &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_held[_LINUX_CAPABILITY_U32S_3]{};
    bool m_lowered = false;
};

// Makes the file at a path unreadable to the calling thread for as long as it lives, whoever
// the test runs as: the file gets mode 000 (or, given to another user, 0600) and the thread
// goes without the capabilities with which root reads, or links, such a file anyway
// (capabilities are per thread, so only this thread is refused). All comes back when it ends.
// A folder may be given the permissions to make it unreadable with instead (0300: entered and
// written to, but not listed).
class UnreadableFile
{
public:
    enum class Owner { self, anotherUser };

    explicit UnreadableFile(QString path, Owner owner = Owner::self)
        : UnreadableFile(std::move(path), owner, QFileDevice::Permissions())
    {
    }
    UnreadableFile(QString path, QFileDevice::Permissions permissions)
        : UnreadableFile(std::move(path), Owner::self, permissions)
    {
    }
    ~UnreadableFile()
    {
        m_withoutCapabilities.reset();
        if (m_givenAway && ::chown(QFile::encodeName(m_path).constData(), m_owner, m_group) != 0)
            qWarning("cannot give %s back", qPrintable(m_path));
        QFile::setPermissions(m_path, m_permissions);
    }
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    // Whether opening the file for reading fails now, as it will for the code under test.
    bool holds() const
    {
        QFile file(m_path);
        return !file.open(QIODevice::ReadOnly);
    }
    // Whether the file belongs to another user now (only root can give a file away).
    bool ownedByAnotherUser() const { return m_givenAway; }

    // Given to another user, the file gets `permissions` where any are given (another user's
    // folder of mode 0700), else 0600.
    UnreadableFile(QString path, Owner owner, QFileDevice::Permissions permissions)
        : m_path(std::move(path)), m_permissions(QFile::permissions(m_path))
    {
        struct stat info{};
        // The mode is set while the file is still this user's: a thread that has already given
        // up CAP_FOWNER could not set it on another user's file.
        if (owner == Owner::anotherUser && ::stat(QFile::encodeName(m_path).constData(), &info) == 0) {
            QFile::setPermissions(m_path, permissions ? permissions : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (::chown(QFile::encodeName(m_path).constData(), kNobody, kNobody) == 0) {
                m_owner = info.st_uid;
                m_group = info.st_gid;
                m_givenAway = true;
            }
        }
        if (!m_givenAway)
            QFile::setPermissions(m_path, permissions);
        m_withoutCapabilities.emplace();
    }

private:
    static constexpr uid_t kNobody = 65534;

    QString m_path;
    QFileDevice::Permissions m_permissions;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    bool m_givenAway = false;
    std::optional<WithoutFileCapabilities> m_withoutCapabilities;
};

} // namespace kinora::testing
