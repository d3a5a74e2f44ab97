#pragma once

// A folder of the package to which the user gave permission bits of their own, in the rows of
// the save table that say so: a "libraries" of mode 0700 or 1777, an "assets" of mode 0700 or
// 0500, each holding a file of the user's. A save that replaces the package gives the new
// package's folder those bits and keeps the file in it; a new package's folder gets the usual
// bits, those of any folder the user makes there.
#include "app/PackageKeepingSupport.h"
#include "document/PackageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLatin1StringView>
#include <QList>
#include <QTest>

#include <sys/stat.h>

namespace kinora::test {

class FolderOfTheUsersBits
{
public:
    static constexpr QLatin1StringView kLibraries0700{"libraries of mode 0700"};
    static constexpr QLatin1StringView kAssets0700{"assets of mode 0700"};
    static constexpr QLatin1StringView kAssets0500{"assets of mode 0500"};
    static constexpr QLatin1StringView kLibraries1777{"libraries of mode 1777"};

    static QList<QLatin1StringView> states() { return {kLibraries0700, kAssets0700, kAssets0500, kLibraries1777}; }
    static bool isOneOf(const QString &state) { return states().contains(state); }

    FolderOfTheUsersBits(const QString &state, const QString &package)
        : m_package(package),
          m_name(state.startsWith(QLatin1String("assets")) ? QStringLiteral("assets") : QStringLiteral("libraries")),
          m_file(m_name
                 + (m_name == QLatin1String("assets") ? QStringLiteral("/mine.bin") : QStringLiteral("/mine.lib"))),
          m_mode(state == kLibraries1777 ? 01777 : state == kAssets0500 ? 0500 : 0700)
    {
    }

    // A folder of mode 0500 can't be emptied: the test's folders get their owner's write bit back
    // to be removed, also where the test runs as a user who is not root.
    ~FolderOfTheUsersBits()
    {
        QDirIterator it(QFileInfo(m_package).absolutePath(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray path = QFile::encodeName(it.next());
            struct stat info{};
            if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR))
                ::chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR);
        }
    }
    FolderOfTheUsersBits(const FolderOfTheUsersBits &) = delete;
    FolderOfTheUsersBits &operator=(const FolderOfTheUsersBits &) = delete;

    // The user puts their file in the folder and gives the folder its bits (chmod 0500 …), before
    // anything of the package is read; whether the folder then is as the row says.
    bool put() const
    {
        const QString folder = m_package + QLatin1Char('/') + m_name;
        if (!QDir().mkpath(folder) || !writeBytes(m_package + QLatin1Char('/') + m_file, kBytes)
            || ::chmod(QFile::encodeName(folder).constData(), m_mode) != 0)
            return false;
        return modeOf(folder) == m_mode && readBytes(m_package + QLatin1Char('/') + m_file) == kBytes;
    }

    // A package saved to a new place: its folder has the usual bits.
    void newPackageHasTheUsualBits(const QString &package) const
    {
        QCOMPARE(octal(modeOf(package + QLatin1Char('/') + m_name)),
                 octal(usualBits(QFileInfo(package).absolutePath())));
    }

    // After the saves to `target`, which replaced the package that held the folder: the folder
    // there has the bits the user gave it and holds their file; and no save left a hidden folder
    // in `folders`.
    void keptIn(const QString &target, const QStringList &folders) const
    {
        QCOMPARE(QFileInfo(target).absoluteFilePath(), QFileInfo(m_package).absoluteFilePath());
        QCOMPARE(octal(modeOf(target + QLatin1Char('/') + m_name)), octal(m_mode));
        QCOMPARE(readBytes(target + QLatin1Char('/') + m_file), kBytes);
        for (const QString &folder : folders)
            QCOMPARE(leftoversIn(folder), QStringList());
    }

private:
    static inline const QByteArray kBytes = QByteArrayLiteral("x\n");

    static QString octal(mode_t bits) { return QString::number(bits, 8); }

    // The permission bits of the folder at `path`; none where it is no folder.
    static mode_t modeOf(const QString &path)
    {
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return 0;
        return info.st_mode & 07777;
    }

    // The bits a folder the user makes in `folder` gets (mkdir, by their umask or the folder's
    // default ACL).
    static mode_t usualBits(const QString &folder)
    {
        const QString made = folder + QStringLiteral("/made by the user");
        if (!QDir().mkdir(made))
            return 0;
        const mode_t bits = modeOf(made);
        QDir().rmdir(made);
        return bits;
    }

    QString m_package;
    QString m_name;
    QString m_file;
    mode_t m_mode;
};

} // namespace kinora::test
