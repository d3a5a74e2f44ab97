#pragma once

#include "document/AssetBytes.h"
#include "document/DocumentError.h"
#include "document/KeptFrames.h"
#include "document/OpenNote.h"
#include "document/ProjectManifest.h"
#include "document/ProjectPackage.h"
#include "model/Project.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kinora {

// The document of one open project: the live Project, the bytes of every asset file and
// their manifest records, and the conversion between that state and the package on disk.
//
// Opening is split so that the slow part may run anywhere: readPackage() reads and decodes
// on any thread; the document itself (and its Project) is then built on the thread that
// owns it, the main thread. Saving is split the same way: snapshot() reads the live project
// on the main thread, write() puts a snapshot on disk from any thread.
//
// `assets` and `assetEntries` are not observed themselves: every change made through the
// functions below increments `changeCount` by 1 afterwards.
class ProjectDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int changeCount READ changeCount NOTIFY changeCountChanged)

public:
    using AssetEntry = ProjectManifest::AssetEntry;
    using AssetMap = package::AssetMap;

    // The document type, for the application's file dialogs.
    static constexpr QLatin1StringView kContentType{"com.plinkwave.kinora-project"};

    // What a save writes: the encoded manifest and the asset bytes to write, shared with the
    // document rather than copied.
    struct Snapshot
    {
        QByteArray manifestData;
        AssetMap assets;
        // The packages the document was last saved to and read from, wherever they are now:
        // listed files a save does not write are carried over from there or from the package
        // it replaces (see package::writePackage).
        QList<package::PackageFolder> sourcePackages;
        // Files the document leaves where they are in the package a save replaces (see
        // PackageContents::leftAtThePlace).
        QStringList leftAtThePlace;
    };

    // A package read from disk and decoded, not yet made into a document.
    struct PackageContents
    {
        ProjectManifest manifest;
        AssetMap assets;
        // "assets" was a link, not followed (see openNotes()).
        bool assetsFolderIsLink = false;
        // "assets" could not be read: every listed file that the package may hold counts as
        // one that could not be read (see openNotes()).
        bool assetsFolderUnreadable = false;
        // Files of "assets" that could not be read, by name (see openNotes()).
        QStringList unreadableAssets;
        // The package in whose "assets" folder they are, wherever it is now.
        package::PackageFolder unreadableAssetsPackage;
        // Files of the package at the document's place that are not the project's though that
        // package may list them (those a recovery did not take, with their cursor files): a save
        // there leaves them where they are, as the user's.
        QStringList leftAtThePlace;
    };

    // A new document: an "Untitled" project with one scene "Scene 1" of 3 s on "#F9D54B",
    // selected. Sends the usage event "document_created".
    static std::unique_ptr<ProjectDocument> createNew();

    // Reads and decodes the package at `path`; touches no QObject, so it may run on any thread.
    static Result<PackageContents, DocumentError> readPackage(const QString &path);

    // Builds the document from a read package, repairing what older packages got wrong.
    // `keptFrames` finds the recordings' frame sets kept on this computer, which the notes
    // on media without their files tell apart (see openNotes()).
    static std::unique_ptr<ProjectDocument> fromContents(PackageContents contents,
                                                         const KeptFrames &keptFrames = {});

    // readPackage() and fromContents() in one, on the calling thread.
    static Result<std::unique_ptr<ProjectDocument>, DocumentError> open(const QString &path,
                                                                        const KeptFrames &keptFrames = {});

    // The open project; set once and never replaced. Owned by the document.
    Project *project() const { return m_project; }

    int changeCount() const { return m_changeCount; }

    // The bytes of every asset file, by file name. Large files from the package are read from
    // its files when needed (see AssetBytes).
    const AssetMap &assets() const { return m_assets; }
    // Whether the document holds the file of this asset. An empty file counts as none: it is
    // what an interrupted copy or a full disk leaves, never a medium. Its bytes stay as they
    // are and are saved as they are.
    bool holdsFileOf(const QString &fileName) const;
    // The asset records, in manifest order. Records read from a package are kept as they
    // stand, including any whose file name is not one plain name (no file is read or written
    // for those): check a name with files::isSingleFileName before using it as a path.
    const QList<AssetEntry> &assetEntries() const { return m_assetEntries; }

    // Records an edit of the project itself (changeCount goes up by 1), so the document is saved.
    void noteEdited() { noteAssetsChanged(); }

    // What opening found out of range or left out, one note each with what was done about it;
    // empty for a sound package. Media left out are said from what the document holds once
    // built, also where assets were filled in after the package was read (a recovery copy);
    // those drawn from kept frames (shownFromKeptFrames) are said apart from those shown empty.
    // The window shows them in one alert.
    const QList<OpenNote> &openNotes() const { return m_openNotes; }

    // The format version of the opened package when it came from a newer program (3 or more).
    std::optional<qint64> openedNewerFormatVersion() const { return m_openedNewerFormatVersion; }

    // Stores bytes under a file name, replacing any of that name. A name that is not a single
    // file name is refused and changes nothing.
    Status<DocumentError> setAsset(const QString &fileName, const AssetBytes &bytes);

    // While locked the assets and their records do not change: the setters below answer
    // Kind::locked and the removals do nothing. The window's controller locks them while an
    // export reads the project.
    void setAssetsLocked(bool locked) { m_assetsLocked = locked; }
    bool assetsLocked() const { return m_assetsLocked; }
    // Stores bytes under the record's file name and appends the record, as one change. A name
    // that is not a single file name is refused and changes nothing.
    Status<DocumentError> addAsset(const AssetEntry &entry, const AssetBytes &bytes);
    // Drops the bytes of these names (their entries stay).
    void removeAssets(const QSet<QString> &fileNames);
    // Appends a record; one whose file name is not a single file name is refused.
    Status<DocumentError> appendAssetEntry(const AssetEntry &entry);
    // Replaces the records; refused as a whole when any file name is not a single file name,
    // unless it is a record the document already holds exactly as it stands.
    Status<DocumentError> setAssetEntries(const QList<AssetEntry> &entries);
    // Removes the records with these file names, keeping the order of the others. The bytes
    // stay; the next save leaves them out. Counts as a change even when nothing matched.
    void removeAssetEntries(const QSet<QString> &fileNames);

    // What a save of the current state writes. Drops cursor sidecars ("<stem>.cursor.json",
    // "<stem>.cursor-<id>.png") whose track no element or record refers to and whose file the
    // project does not use itself, and bytes that no kept record names; changes nothing in the document. Cannot fail: the
    // model's JSON writer stores finite stand-ins for numbers that are not finite.
    Snapshot snapshot() const;

    // Writes a snapshot as the package at `path`, replacing the previous one atomically (see
    // package::writePackage). Touches no document state; may run on any thread.
    static Status<DocumentError> write(const Snapshot &snapshot, const QString &path);

    // After write() of `snapshot` to `path` succeeded: large assets that the document still
    // holds as they were in the snapshot are read from now on from their files in the new
    // package, so that imported bytes leave memory and the next save over that
    // package links them instead of copying; listed files it does not hold are carried over
    // from there too. Main thread; `assets` keeps the same bytes, so this is no change of the
    // document.
    void adoptSavedAssets(const Snapshot &snapshot, const QString &path);

    // Whether a save to `path` would replace something other than the packages the document was
    // read from and last saved to (see package::holdsAnotherThan): another project put at its
    // place since. The user is asked before such a save.
    bool savingWouldReplaceAnother(const QString &path) const;

    // snapshot(), write() and adoptSavedAssets().
    Status<DocumentError> save(const QString &path);

    // A scene's persisted form, and a new scene from it. Use no document state.
    static ProjectManifest::SceneEntry sceneEntry(const VideoScene &scene);
    static ScenePtr videoScene(const ProjectManifest::SceneEntry &entry);

signals:
    void changeCountChanged();

private:
    ProjectDocument() = default;
    void noteAssetsChanged();
    void restore(PackageContents contents, const KeptFrames &keptFrames);

    Project *m_project = nullptr;
    int m_changeCount = 0;
    bool m_assetsLocked = false;
    AssetMap m_assets;
    // Files the package held that could not be read, as opening said.
    QSet<QString> m_unreadableAssets;
    // The packages the document was read from and last saved to, where its files are, followed
    // wherever they are renamed to.
    package::PackageFolder m_unreadableAssetsPackage;
    package::PackageFolder m_savedPackage;
    QStringList m_leftAtThePlace;
    QList<AssetEntry> m_assetEntries;
    std::optional<qint64> m_openedNewerFormatVersion;
    QList<OpenNote> m_openNotes;
};

} // namespace kinora
