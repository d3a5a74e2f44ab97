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

// The name a window shows for a package: its folder name without ".kinora".
QString packageDisplayName(const QString &packagePath);

// The folder a file dialog starts in: the user's standard folder of that kind when it exists
// (a new account may have no Documents or Pictures folder), else the home folder, else the
// file system's root.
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

} // namespace kinora::app
