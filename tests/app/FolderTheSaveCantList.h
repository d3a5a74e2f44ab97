#pragma once

// A folder of the package that a save can't list, in the rows of the save table that say so: a
// "libraries" of mode 000, 0300 or 0100, or another user's of mode 0700, holding a library of the
// user's; an "assets" of mode 0300 (entered, not listed) holding a file of the user's beside the
// project's media. A save that replaces the package keeps the folder whole or fails naming it;
// either way the package stays whole, that very folder as the user left it, and no hidden folder
// is left to hold the only copy of their file.
#include "app/PackageKeepingSupport.h"
#include "document/PackageTestSupport.h"
#include "support/UnreadableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace kinora::test {

class FolderTheSaveCantList
{
public:
    static constexpr QLatin1StringView kLibraries000{"libraries can't be listed, mode 000"};
    static constexpr QLatin1StringView kLibraries0300{"libraries can't be listed, mode 0300"};
    static constexpr QLatin1StringView kLibraries0100{"libraries can't be listed, mode 0100"};
    static constexpr QLatin1StringView kAnotherUsersLibraries{"libraries can't be listed, another user's of mode 0700"};
    static constexpr QLatin1StringView kAssets{"assets can't be listed, holding a file of the user's"};

    static QList<QLatin1StringView> states()
    {
        return {kLibraries000, kLibraries0300, kLibraries0100, kAnotherUsersLibraries, kAssets};
    }
    static bool isOneOf(const QString &state) { return states().contains(state); }

    FolderTheSaveCantList(const QString &state, const QString &package)
        : m_state(state), m_package(package),
          m_folder(package + (state == kAssets ? QStringLiteral("/assets") : QStringLiteral("/libraries"))),
          m_file(m_folder + (state == kAssets ? QStringLiteral("/mine.bin") : QStringLiteral("/mine.lib")))
    {
    }

    // The folder gets back its owner and the permissions to remove it, also where a save took it
    // into a hidden folder beside the package, so that the test's folders can be removed.
    ~FolderTheSaveCantList()
    {
        m_locked.reset();
        if (m_lockedInfo.st_ino == 0)
            return;
        const QDir parent = QFileInfo(m_package).dir();
        for (const QString &entry : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QByteArray path = QFile::encodeName(parent.filePath(entry) + m_folder.mid(m_package.size()));
            struct stat info{};
            if (::lstat(path.constData(), &info) != 0 || info.st_ino != m_lockedInfo.st_ino
                || info.st_dev != m_lockedInfo.st_dev)
                continue;
            if (::chown(path.constData(), ::geteuid(), ::getegid()) != 0 || ::chmod(path.constData(), 0755) != 0)
                qWarning("cannot give %s back", path.constData());
        }
    }
    FolderTheSaveCantList(const FolderTheSaveCantList &) = delete;
    FolderTheSaveCantList &operator=(const FolderTheSaveCantList &) = delete;

    // Whether the row can be made here: only root can give a folder to another user.
    bool canBeMade() const { return m_state != kAnotherUsersLibraries || ::geteuid() == 0; }

    // The user puts their file in the folder (mkdir, echo x > …), before anything of the package
    // is read; the package is taken as it then is.
    bool put()
    {
        if (!QDir().mkpath(m_folder) || !writeBytes(m_file, kBytes))
            return false;
        m_before = treeListing(m_package);
        return m_before.value(QDir(m_package).relativeFilePath(m_file))
            == QCryptographicHash::hash(kBytes, QCryptographicHash::Sha256);
    }

    // The user takes from the folder what lets it be listed (chmod, or it is given to another
    // user), for this thread: the code under test meets it so.
    void lock()
    {
        if (m_state == kAnotherUsersLibraries)
            m_locked.emplace(m_folder, testing::UnreadableFile::Owner::anotherUser,
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            m_locked.emplace(m_folder, m_state == kLibraries000   ? QFileDevice::Permissions()
                                       : m_state == kLibraries0100 ? QFileDevice::Permissions(QFileDevice::ExeOwner)
                                                                   : QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ::lstat(QFile::encodeName(m_folder).constData(), &m_lockedInfo);
    }

    // Whether giving the folder to another user went through where the row says so.
    bool madeAsTheRowSays() const { return m_state != kAnotherUsersLibraries || m_locked->ownedByAnotherUser(); }

    // Whether the row's state holds, as the code under test meets it: the folder can't be
    // listed, its mode and owner are the row's, and the user's file is entered by name where
    // the mode lets it be, and can't be looked at where it doesn't.
    bool holds() const
    {
        const mode_t mode = m_state == kLibraries000           ? 0
                            : m_state == kLibraries0100          ? 0100
                            : m_state == kAnotherUsersLibraries ? 0700
                                                                 : 0300;
        const bool anotherUser = m_state == kAnotherUsersLibraries;
        struct stat info{};
        if (::lstat(QFile::encodeName(m_folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || (info.st_mode & 07777) != mode || (info.st_uid != ::geteuid()) != anotherUser || canList(m_folder))
            return false;
        return mode & 0100 && !anotherUser ? readBytes(m_file) == kBytes : lookupFails(m_file, EACCES);
    }

    // The folder a save to `target` can't keep, and must name: this one, where the save replaces
    // the package that holds it.
    QStringList notKept(const QString &target) const
    {
        if (QFileInfo(target).absoluteFilePath() != QFileInfo(m_package).absoluteFilePath())
            return {};
        return {QFileInfo(m_folder).fileName()};
    }

    // After the saves: the package still holds that very folder with the mode and owner the user
    // gave it; then they give it its permissions back, and it holds their file and all the
    // package held, as it was; and no save left a hidden folder in `folders`.
    void keptWhole(const QStringList &folders)
    {
        struct stat now{};
        QVERIFY2(::lstat(QFile::encodeName(m_folder).constData(), &now) == 0 && now.st_ino == m_lockedInfo.st_ino
                     && now.st_dev == m_lockedInfo.st_dev,
                 "the folder the user can't list is not that very folder any more");
        QCOMPARE(now.st_mode, m_lockedInfo.st_mode);
        QCOMPARE(now.st_uid, m_lockedInfo.st_uid);
        m_locked.reset();
        QCOMPARE(readBytes(m_file), kBytes);
        QCOMPARE(treeListing(m_package), m_before);
        for (const QString &folder : folders)
            QCOMPARE(leftoversIn(folder), QStringList());
    }

private:
    static inline const QByteArray kBytes = QByteArrayLiteral("x\n");

    QString m_state;
    QString m_package;
    QString m_folder;
    QString m_file;
    QMap<QString, QByteArray> m_before;
    std::optional<testing::UnreadableFile> m_locked;
    struct stat m_lockedInfo{}; // the folder as the user left it
};

} // namespace kinora::test
