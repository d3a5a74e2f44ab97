/*
 * Works out the folders for bundled resources, page libraries, user data, caches and file dialogs.
 * For bundled folders an installed one near the executable wins over a path fixed at build time,
 * and the answer is kept for the rest of the process. The resources override is looked up on every
 * call, ahead of that kept answer.
 */
#include "platform/AppPaths.h"

#include "platform/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace kinora::paths {
namespace {

QMutex overrideMutex;
QString overrideDir; // guarded by overrideMutex

QString installedSibling(const QString &relative)
{
    // The executable's folder is known only once the application object exists. A caller that asks
    // earlier keeps its fallback for good, since it stores the first answer.
    if (!QCoreApplication::instance())
        return {};
    const QString candidate = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../share/plinkwave-kinora/") + relative);
    // An executable in /opt/app/bin leads to /opt/app/share/plinkwave-kinora/ plus the name; an
    // empty result means no such folder.
    return QFileInfo(candidate).isDir() ? QDir::cleanPath(candidate) : QString();
}

} // namespace

QString resourcesDir()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!overrideDir.isEmpty())
            return overrideDir;
    }
    static const QString found = [] {
        const QString installed = installedSibling(QStringLiteral("resources"));
        return installed.isEmpty() ? QStringLiteral(KINORA_SOURCE_RESOURCES_DIR) : installed;
    }();
    return found;
}

void setResourcesDir(const QString &dir)
{
    QMutexLocker lock(&overrideMutex);
    // An empty folder removes the override.
    overrideDir = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString resourcePath(const QString &relativeName)
{
    return resourcesDir() + QLatin1Char('/') + relativeName;
}

QString pageLibrariesDir()
{
    static const QString found = [] {
        const QString installed = installedSibling(QStringLiteral("node_modules"));
        return installed.isEmpty() ? QStringLiteral(KINORA_SOURCE_NODE_MODULES_DIR) : installed;
    }();
    return found;
}

QString minifiedPageLibrariesDir()
{
    // Checked on each call, outside the stored answer; an empty path means there are no minified
    // libraries to use.
    if (qEnvironmentVariableIsSet("KINORA_READABLE_PAGE_LIBRARIES"))
        return {};
    static const QString found = [] {
        const QString installed = installedSibling(QStringLiteral("page-libraries-min"));
        if (!installed.isEmpty())
            return installed;
        const QString built = QStringLiteral(KINORA_BUILD_MINIFIED_LIBRARIES_DIR);
        return !built.isEmpty() && QFileInfo(built).isDir() ? built : QString();
    }();
    return found;
}

QString appSupportDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + kBundleIdentifier;
}

QString appCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
           + kBundleIdentifier;
}

namespace {
constexpr QLatin1StringView kSaveFolderKey{"lastSaveFolder"};
}

QString fileDialogFolder(QStandardPaths::StandardLocation preferred)
{
    const QString saved = QSettings().value(kSaveFolderKey).toString();
    // A remembered folder that has since been deleted fails the check, and the next choice is
    // tried.
    for (const QString &folder : {saved, QStandardPaths::writableLocation(preferred), QDir::homePath()}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::rootPath();
}

void rememberSaveFolder(const QString &savedPath)
{
    if (savedPath.isEmpty())
        return;
    // Keeps the folder around the saved path: /home/u/out.mp4 gives /home/u. Cleaning first drops
    // a trailing slash, so /a/b/ gives /a.
    QSettings().setValue(kSaveFolderKey, QFileInfo(QDir::cleanPath(savedPath)).absolutePath());
}

} // namespace kinora::paths
