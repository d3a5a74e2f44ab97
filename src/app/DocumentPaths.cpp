/*
 * Turns paths from users and dialogs into package folders, save targets and display names, and
 * keeps the recent list. The path helpers may inspect the disk but change nothing on it.
 * RecentDocuments holds no copy in memory and works on the settings entry directly.
 */
#include "app/DocumentPaths.h"

#include "document/ProjectPackage.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>

namespace kinora::app {

std::optional<QString> packagePathFor(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Cleaning drops a trailing slash; otherwise fileName() of "Demo.kinora/" would be empty and
    // the extension test would fail.
    QFileInfo info(QDir::cleanPath(path));
    // A manifest is swapped for its folder, which must then pass the same test as a folder given
    // directly.
    if (info.isFile() && info.fileName() == package::kManifestFileName)
        info = QFileInfo(info.absolutePath());
    if (!info.isDir() || !info.fileName().endsWith(package::kExtension))
        return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

QString dialogStartFolder(QStandardPaths::StandardLocation preferred)
{
    return paths::fileDialogFolder(preferred);
}

QString withPackageExtension(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(package::kExtension))
        clean += package::kExtension;
    return clean;
}

bool packageExists(const QString &packagePath)
{
    const QFileInfo info(packagePath);
    // exists() follows links and is false for a broken one, hence the second test.
    return info.exists() || info.isSymLink();
}

QString packageWriteTarget(const QString &packagePath)
{
    const QFileInfo info(packagePath);
    if (!info.isSymLink())
        return packagePath;
    // The whole chain of links; a link to nothing yet names the folder it will lead to.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

QString packageDisplayName(const QString &packagePath)
{
    QString name = QFileInfo(QDir::cleanPath(packagePath)).fileName();
    if (name.endsWith(package::kExtension))
        name.chop(package::kExtension.size());
    return name;
}

QStringList RecentDocuments::paths()
{
    QStringList existing;
    for (const QString &path : QSettings().value(QString(kSettingsKey)).toStringList()) {
        // Missing packages are left out of the answer but stay in the settings, so one on a drive
        // mounted later shows up again.
        if (QFileInfo(path).isDir())
            existing.append(path);
    }
    return existing;
}

void RecentDocuments::add(const QString &packagePath)
{
    QSettings settings;
    QStringList list = settings.value(QString(kSettingsKey)).toStringList();
    // With A, B, C stored, adding C gives C, A, B. Paths are compared as text, so two spellings of
    // one folder count as two.
    list.removeAll(packagePath);
    list.prepend(packagePath);
    while (list.size() > kMaximum)
        list.removeLast();
    settings.setValue(QString(kSettingsKey), list);
}

void RecentDocuments::remove(const QString &packagePath)
{
    QSettings settings;
    QStringList list = settings.value(QString(kSettingsKey)).toStringList();
    list.removeAll(packagePath);
    settings.setValue(QString(kSettingsKey), list);
}

void RecentDocuments::clear()
{
    QSettings().remove(QString(kSettingsKey));
}

void removeStaleSavesNearRecentDocuments()
{
    QStringList folders;
    for (const QString &recent : RecentDocuments::paths()) {
        const QString folder = QFileInfo(recent).absolutePath();
        // Packages that share a parent folder lead to a single scan of it.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (folders.isEmpty())
        return;
    // The list is captured by copy because the task may run after this function has returned.
    QThreadPool::globalInstance()->start([folders] {
        for (const QString &folder : folders)
            package::removeStaleStagingFolders(folder);
    });
}

} // namespace kinora::app
