#pragma once

#include "document/ProjectManifest.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The hidden folders in which saves build packages, and the clean-up of those that saves left
// behind; what in a package is the user's, which saves keep. Used by the package reader and
// writer (ProjectPackage.h) only.
namespace kinora::package {

Q_DECLARE_LOGGING_CATEGORY(lcPackage)

inline QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Entries of a package are named by the bytes the file system holds, which need not be UTF-8
// (a name from an old archive or another system's share): they are looked up, listed and kept
// by those bytes, never through a decoded name.

// An entry found below `root` without following a link on the way: the folder that holds it,
// open, and its name there. No folder where one on the way is missing, is a link or can't be
// entered (errno says why).
struct EntryAt
{
    UniqueFd folder = UniqueFd();
    QByteArray name;
};
EntryAt entryAt(const QString &root, const QByteArray &relative);

// The names in the folder open for reading at `folder`, but "." and ".."; nothing where it
// can't be listed (errno says why).
std::optional<QList<QByteArray>> namesIn(int folder);

// What the link `name` in `folder` holds, as it holds it; nothing where it can't be read.
std::optional<QByteArray> linkText(int folder, const QByteArray &name);

// The files of a package's "assets" that are the project's: those a manifest names as media,
// and the cursor track and images of a recording it names ("<stem>.cursor.json",
// "<stem>.cursor-<id>.png").
class ProjectFiles
{
public:
    void addNamedBy(const ProjectManifest &manifest);
    void add(const QString &fileName);
    bool contains(const QByteArray &name) const;

private:
    QSet<QByteArray> m_files;
    QSet<QString> m_cursorStems;
};

// What the user put in the package folder at `package` that the project does not hold, relative
// to it: all at its top but the manifest, and "assets" and "libraries" where they are folders
// (one that is not, a link, a file or a FIFO, is the user's as it is, and so is one that can't be
// listed); all in "libraries"; and in "assets" all but the files that the package's own manifest
// or `alsoTheProjects` names as the project's (ProjectFiles), which the rule for listed files
// judges. No link is followed. A package that can't be listed shows none.
QList<QByteArray> usersEntries(const QString &package, const ProjectFiles &alsoTheProjects = {});

// The files that the packages in one folder list, read once for every folder that saves left
// there: any of them may hold the only copy of such a file, whatever the packages are called now.
class ListedFilesBeside
{
public:
    explicit ListedFilesBeside(QString parent) : m_parent(std::move(parent)) {}

    // Whether the folder a save left at `leftover` may hold the only copy of a file that a
    // package beside it lists: its "assets" folder holds a file that a package's manifest names
    // (any file at all, where a manifest can't be read), and no package beside holds that very
    // file or its bytes under that name. A file that can't be looked at may be one; an "assets"
    // folder that can't be listed is looked into by the names the packages list.
    bool mayHoldOnlyCopy(const QString &leftover);

private:
    void readPackages();
    void readPackage(const QString &packagePath);
    // Whether a package beside holds the file at `path`, or one with its bytes, as `name`.
    bool heldByAPackage(const QString &name, const QString &path) const;
    // Whether the leftover holds something the user put in the package (usersEntries, which
    // saves keep where it was) that no package beside holds at the same place as that very
    // entry or with its bytes (a link: pointing where it points). What can't be looked at may
    // be such.
    bool holdsUnheldEntryOfTheUser(const QString &leftover) const;
    bool heldEntryOfTheUser(const QString &leftover, const QByteArray &relative) const;

    QString m_parent;
    bool m_read = false;
    bool m_unknown = false;              // a package whose manifest can't be read: it may list anything
    QSet<QString> m_listed;              // every file a package lists
    QMultiHash<QString, QString> m_held; // files listed by a package that holds them, by name
    QStringList m_packages;              // the packages beside
};

// The folder in which a new package is built, beside the one it replaces. Removed again
// unless the save went through.
//
// The saving process holds a lock on the folder for as long as it lives; the kernel drops the
// lock when the process dies however it dies. A staging folder of a package that nobody holds
// is therefore left by a save that was killed, and the next save or open of that package
// removes it (removeStale).
class StagingFolder
{
public:
    StagingFolder() = default;
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool create(const QString &parent, const QString &baseName);
    const QString &path() const { return m_path; }
    // After the exchange the folder holds the replaced package, which the save deletes only
    // where it holds no file that may be the only copy (ListedFilesBeside): it is no longer
    // removed when this goes.
    void forget() { m_path.clear(); }

    // Removes the staging folders in `parent` that no living save holds: those of the package
    // `baseName` (none when empty), and those of any package that hold nothing but what a save
    // writes (a hidden folder of the user's that merely looks like one stays). One that may
    // hold the only copy of a file a package lists stays; the packages are read once for all.
    // Errors are only logged: this is tidying up.
    static void removeStale(const QString &parent, const QString &baseName = {});

    // Deletes a file, a link (never what it points to) or a folder with everything in it.
    static bool removeEntry(const QString &path);

private:
    QString m_path;
    UniqueFd m_lock; // released after the folder is gone or has become the package
};

} // namespace kinora::package
