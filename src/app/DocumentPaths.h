#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace kinora::app {

// The package folder a path names: a ".kinora" folder itself, or the "project.json"
// inside one (what a file dialog or a file manager hands over). Nothing for anything
// else. The answer is absolute and clean; the folder must exist.
std::optional<QString> packagePathFor(const QString &path);

// A save path with the package extension: "Demo" and "Demo.kinora" both give "Demo.kinora".
QString withPackageExtension(const QString &path);

// Whether a save to `packagePath` would replace something: a package, any other file or
// folder, or a symbolic link (even one that leads nowhere).
bool packageExists(const QString &packagePath);

// Where a save of the package at `packagePath` writes: a symbolic link is followed to the
// folder it leads to (which the save then replaces), so the link stays a link; any other
// path is its own target.
QString packageWriteTarget(const QString &packagePath);

// The name a window shows for a package: its folder name without ".kinora".
QString packageDisplayName(const QString &packagePath);

// The folder a file dialog starts in (see paths::fileDialogFolder): where the user last saved
// or exported, else the user's standard folder of that kind, else home, else the root.
QString dialogStartFolder(QStandardPaths::StandardLocation preferred);

// The recently opened packages, newest first, kept in the user's settings.
class RecentDocuments
{
public:
    static constexpr int kMaximum = 10;
    static constexpr QLatin1StringView kSettingsKey{"recentDocuments"};

    // Those that still exist.
    static QStringList paths();
    // Puts a package first (once), dropping the oldest beyond the maximum.
    static void add(const QString &packagePath);
    static void remove(const QString &packagePath);
    static void clear();
};

// Removes, off the GUI thread, the hidden folders that saves killed midway left in the folders
// of the recent packages (a leftover may hold a whole recording). Run once at start.
void removeStaleSavesNearRecentDocuments();

} // namespace kinora::app
