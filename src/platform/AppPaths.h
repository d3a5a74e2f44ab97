#pragma once

#include <QStandardPaths>
#include <QString>

namespace kinora::paths {

// The folder of the application's read-only data files (camera presets, catalogue,
// device models). Looked up once: an installed copy beside the executable
// ("../share/plinkwave-kinora/resources"), else the source tree's resources folder.
QString resourcesDir();

// Points resourcesDir() at another folder (tests use a temporary one); an empty
// path restores the normal lookup.
void setResourcesDir(const QString &dir);

// The full path of a resource file by its bare name, or of a name inside a subfolder
// ("catalog/sunset.png"). Does not check that the file exists.
QString resourcePath(const QString &relativeName);

// The installed page libraries (three.js, GSAP) from npm.
QString pageLibrariesDir();

// The page libraries minified at build time, in the same layout as pageLibrariesDir() (only
// some files have a minified copy): an installed copy beside the executable
// ("../share/plinkwave-kinora/page-libraries-min"), else the build's own folder. Empty when
// there is none, or while the environment variable KINORA_READABLE_PAGE_LIBRARIES is set
// (to debug the page with the libraries' readable code).
QString minifiedPageLibrariesDir();

// The user's per-application data folder: "<data home>/com.plinkwave.kinora".
// Honours QStandardPaths' test mode. Not created here.
QString appSupportDir();

// The user's per-application cache folder: "<cache home>/com.plinkwave.kinora".
QString appCacheDir();

// The folder a file dialog starts in: the one the user last saved a project or an export
// into, while it exists; else the user's standard folder of the `preferred` kind when it
// exists (a new account may have no Documents or Pictures folder); else the home folder;
// else the file system's root.
QString fileDialogFolder(QStandardPaths::StandardLocation preferred);

// Remembers, in the user's settings, the folder that holds `savedPath` (a project package or
// an exported file the user just chose), for fileDialogFolder().
void rememberSaveFolder(const QString &savedPath);

} // namespace kinora::paths
