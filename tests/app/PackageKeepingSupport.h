#pragma once

// Looking at packages and the hidden folders saves leave beside them, as the save table of
// tst_package_keeping does: what can be read or listed, where files are held, which hidden
// folders hold nothing a package lacks.
#include "document/PackageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace kinora::test {

// Whether any file under `folder`, hidden ones included, holds exactly `bytes`.
inline bool anyFileHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() == bytes.size() && readBytes(path) == bytes)
            return true;
    }
    return false;
}

// Whether looking up `path` fails with `error`, as it does for the code under test.
inline bool lookupFails(const QString &path, int error)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == error;
}

inline bool canRead(const QString &path)
{
    return QFile(path).open(QIODevice::ReadOnly);
}

inline bool canList(const QString &folder)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(QFile::encodeName(folder).constData()), &::closedir);
    return listing != nullptr;
}

// The hidden folders saves left in `folder`.
inline QStringList leftoversIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.saving-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The hidden folders in `folder` each file of which a package there holds too, as that very file
// or with its bytes: none of them holds an only copy, so nothing should keep them. One whose
// files can't be listed shows none that it keeps. What is behind an "assets" that is a link is
// no package's, and is not looked into.
inline QStringList needlessLeftoversIn(const QString &folder)
{
    QList<QFileInfo> held;
    for (const QString &package : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString assets = folder + QLatin1Char('/') + package + QStringLiteral("/assets");
        if (QFileInfo(assets).isSymLink())
            continue;
        QDirIterator it(assets, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            held.append(it.fileInfo());
        }
    }
    const auto isHeld = [&held](const QString &path) {
        struct stat file{};
        if (::lstat(QFile::encodeName(path).constData(), &file) != 0)
            return false;
        const QByteArray bytes = readBytes(path);
        return std::any_of(held.cbegin(), held.cend(), [&](const QFileInfo &other) {
            struct stat info{};
            return ::lstat(QFile::encodeName(other.filePath()).constData(), &info) == 0
                && ((info.st_dev == file.st_dev && info.st_ino == file.st_ino)
                    || (canRead(path) && other.size() == file.st_size && readBytes(other.filePath()) == bytes));
        });
    };
    QStringList needless;
    for (const QString &leftover : leftoversIn(folder)) {
        const QString assets = folder + QLatin1Char('/') + leftover + QStringLiteral("/assets");
        bool keepsOne = false;
        if (canList(assets)) {
            QDirIterator it(assets, QDir::Files | QDir::Hidden | QDir::System);
            while (it.hasNext() && !keepsOne)
                keepsOne = !isHeld(it.next());
        }
        if (!keepsOne)
            needless.append(leftover);
    }
    return needless;
}

// A folder for a package on another file system than `folder`'s, where a file can't be linked
// to from there; nothing where this machine has no second file system open to the user.
inline std::unique_ptr<QTemporaryDir> folderOnAnotherFileSystem(const QString &folder)
{
    struct stat here{};
    if (::stat(QFile::encodeName(folder).constData(), &here) != 0)
        return nullptr;
    for (const QString &root : {QStringLiteral("/dev/shm"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                                QDir::homePath()}) {
        struct stat there{};
        if (::stat(QFile::encodeName(root).constData(), &there) != 0 || there.st_dev == here.st_dev)
            continue;
        auto made = std::make_unique<QTemporaryDir>(root + QStringLiteral("/kinora-other-XXXXXX"));
        if (made->isValid())
            return made;
    }
    return nullptr;
}

} // namespace kinora::test
