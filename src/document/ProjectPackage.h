#pragma once

#include "document/AssetBytes.h"
#include "document/DocumentError.h"
#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// The project package on disk: a folder holding "project.json", an "assets" folder with one
// regular file per asset, and an empty "libraries" folder. These functions touch no document
// or model state, so they may run on any thread.
namespace kinora::package {

inline constexpr QLatin1StringView kExtension{".kinora"};
inline constexpr QLatin1StringView kManifestFileName{"project.json"};
inline constexpr QLatin1StringView kAssetsFolderName{"assets"};
inline constexpr QLatin1StringView kLibrariesFolderName{"libraries"};

// Asset bytes by file name.
using AssetMap = QMap<QString, AssetBytes>;

// An open handle on a package's folder: it finds the package's files wherever the package has
// been renamed or moved to on its disk since; in one deleted since, it finds nothing.
using PackageFolder = std::shared_ptr<const UniqueFd>;

// What a package holds, as read from disk.
struct PackageFiles
{
    QByteArray manifestData; // the bytes of "project.json", not yet decoded
    AssetMap assets;         // every regular file of "assets", large ones read when needed
    bool assetsFolderIsLink = false; // "assets" was a link, not followed: no asset was read
    bool assetsFolderUnreadable = false; // "assets" is a folder that could not be read: no asset was read
    QStringList unreadableAssets;    // regular files of "assets" that could not be read, by name
    PackageFolder folder;            // the package's folder, as it was read
};

// Reads the package folder at `path`. A path that is not a folder, an empty folder, or one
// without a regular file "project.json" fails as a corrupt file; a manifest larger than
// ProjectManifest::kMaxManifestBytes fails as unreadable. A missing "assets" folder gives
// no assets, and so does one that cannot be listed or entered (`assetsFolderUnreadable`);
// children of "assets" that are not regular files (folders, links, devices) are skipped and
// logged, and regular files that cannot be read are skipped, logged and named in `unreadableAssets`.
// Links are never followed inside the package.
Result<PackageFiles, DocumentError> readPackage(const QString &path);

// The bytes of the package's "project.json", not yet decoded. A link or a file that is not a
// regular one fails as a corrupt file, one too large (ProjectManifest::kMaxManifestBytes) as
// unreadable, one that can't be opened or read as a read failure.
Result<QByteArray, DocumentError> readManifest(const QString &packagePath);

// Opens the folder of the package at `path`; nothing where there is none.
PackageFolder openPackageFolder(const QString &path);

// Whether something is at `path` that none of `own` refers to (the packages a document was read
// from and last saved to, wherever they are now): another project put at the package's place
// since it was renamed or moved, or anything else a save there would replace. False where
// nothing is there; true where that can't be looked at.
bool holdsAnotherThan(const QString &path, const QList<PackageFolder> &own);

// Whether the package's "assets" is a link rather than a folder: its files are then not the
// package's own, and nothing reads them.
bool assetsFolderIsLink(const QString &packagePath);

// Writes a package at `path`, replacing whatever is there, so that at every moment `path`
// holds either the previous package, whole, or the new one, whole:
//  1. the new package is built in a hidden folder beside `path` (same file system), every
//     file flushed to disk; an asset whose bytes are read from a file of the package being
//     replaced is hard-linked from there instead of copied;
//  2. the new folder is exchanged with the old one in one rename, and the old one deleted,
//     unless it may hold the only copy of a file that a package beside it lists (see
//     removeStaleStagingFolders).
// On any failure the hidden folder is removed and `path` is left exactly as it was; the error
// names what failed. Asset names must be single file names; another name fails the save
// before anything is written, and so does a `path` inside a package (below a folder that
// holds a "project.json" and is named as a package or holds a project's manifest there, as the
// path is written or where it leads, links followed), which the next save of that package would
// delete. Saves of one package must not overlap: the caller runs them one after another.
//
// What the user put in the package being replaced, which the project does not hold (a project
// inside it, any folder, file, link or FIFO, under whatever bytes its name is; in "assets", all
// but the files the replaced package's manifest or the new one names as the project's), goes
// into the new package where it was, as what it is: hard-linked, copied where a link can't be
// made, a link kept as that link and never followed. One that can't be kept fails the save
// before anything is replaced, naming it; so does an "assets" that is not a folder. A
// "libraries" that is not a folder stays in place of the empty one.
//
// Every file the manifest lists that is not among `assets` goes into the new package as it
// is, hard-linked from where the user has it: the first of `sourcePackages` (those the document
// was read from or saved to, wherever they are now) that holds it, else the package at `path`
// being replaced; copied where it is on another file system. A file in none is missing and
// stays so; so is one under a name no file can have. When one of them holds a listed file
// that can't be kept, or can't even be looked at, the save fails before anything is replaced,
// naming the media it could not keep as the user knows them. A manifest that does not decode
// fails the save before anything is written.
//
// `usersFiles` names files of the replaced package's "assets" that are the user's though its
// manifest names them (those a recovery did not take): kept where they are, as above, unless the
// new package holds a file of that name.
Status<DocumentError> writePackage(const QByteArray &manifestData, const AssetMap &assets,
                                   const QList<PackageFolder> &sourcePackages, const QString &path,
                                   const QStringList &usersFiles = {});

// Removes from `folder` the hidden folders in which saves of any package were built and that
// no living save holds any more (a save killed midway leaves one). Opening and saving a
// package do this for the package's folder; the application does it at start for the
// folders of recent projects. Errors are only logged. A folder that may hold the only copy of
// a file that any package in `folder` lists, whatever the packages are called now, stays (a
// save that could not delete the package it replaced leaves one): a package's manifest names
// the file, the hidden folder's "assets" holds it, and no package there holds that very file
// or its bytes under that name; or the file can't be looked at. So does one holding anything
// the user put in a package (see writePackage) that no package there holds at the same place,
// as that very file or with its bytes. Where a package's manifest
// can't be read, any file of the hidden folder that no package holds so may be one; a folder
// that can't be entered and is not named as a package lists nothing. Each package is read
// once, however many such folders there are.
void removeStaleStagingFolders(const QString &folder);

} // namespace kinora::package
