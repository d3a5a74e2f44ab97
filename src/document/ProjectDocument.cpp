/*
 * Converts between the live project, with its asset bytes and records, and the package on disk.
 * Opening goes through readPackage() to restore(), which repairs values, builds the scenes and
 * words the notes on missing media. Saving goes through snapshot(), write() and
 * adoptSavedAssets(), in that order, the last only after a successful write. Bytes and records are
 * two collections joined by file name, so either may exist without the other. The functions that
 * change them look at the lock first, and those that store a name check it before anything is
 * changed, so a refusal leaves both collections as they were.
 */
#include "document/ProjectDocument.h"

#include "document/FileNames.h"
#include "document/MimeTypes.h"
#include "document/OutOfRangeRepairs.h"
#include "model/CameraPreset.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

namespace kinora {
namespace {

Q_LOGGING_CATEGORY(lcDocument, "kinora.document")

QString withoutAssetScheme(QString reference)
{
    // A reference without the prefix comes back unchanged, so plain file names and asset URLs end
    // up as the same key.
    return reference.remove(kAssetUrlPrefix);
}

DocumentError lockedAssets()
{
    return DocumentError{DocumentError::Kind::locked,
                         QStringLiteral("The project's files cannot change while it is being exported.")};
}

DocumentError refusedName(const QString &problem)
{
    return DocumentError{DocumentError::Kind::refusedName,
                         QStringLiteral("The asset name was refused: %1.").arg(problem)};
}

// Entries written before the importer recorded a recording's cursor track get it back from
// the elements that show the recording.
void repairCursorReferences(QList<ProjectManifest::AssetEntry> &entries, const QList<ProjectManifest::SceneEntry> &scenes)
{
    // Keyed by the bare file name, as the records hold it; the cursor reference keeps the form the
    // element has. Where elements give different tracks for one recording, the last in scene order
    // wins, since insert() replaces.
    QHash<QString, QString> cursorOfMedia;
    for (const ProjectManifest::SceneEntry &scene : scenes) {
        for (const SceneElement &element : scene.elements) {
            if (element.content && element.content->src && element.content->cursorSrc)
                cursorOfMedia.insert(withoutAssetScheme(*element.content->src), *element.content->cursorSrc);
        }
    }
    if (cursorOfMedia.isEmpty())
        return;
    for (ProjectManifest::AssetEntry &entry : entries) {
        // A record that already names a track is left alone, even if an element names another.
        if (!entry.cursorSrc && cursorOfMedia.contains(entry.filename))
            entry.cursorSrc = cursorOfMedia.value(entry.filename);
    }
}

// The name the user knows an asset's medium by.
QString shownName(const ProjectManifest::AssetEntry &entry)
{
    return entry.originalName.isEmpty() ? entry.filename : entry.originalName;
}

// Every text anywhere in a JSON value.
void collectTexts(const QJsonValue &value, QSet<QString> &texts)
{
    // Only values count: object keys are passed over, and numbers, booleans and null add nothing.
    // For {"a": ["x", {"b": "y"}]} the set gains "x" and "y".
    if (value.isString()) {
        texts.insert(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectTexts(item, texts);
    } else if (value.isObject()) {
        // Held in a variable because toObject() returns by value: begin and end must come from one
        // object that outlives the loop.
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            collectTexts(it.value(), texts);
    }
}

} // namespace

std::unique_ptr<ProjectDocument> ProjectDocument::createNew()
{
    // The constructor is private, which std::make_unique can't reach.
    std::unique_ptr<ProjectDocument> document(new ProjectDocument);
    // The document is the project's QObject parent, so the project is deleted with it and needs no
    // delete of its own.
    document->m_project = new Project(document.get());
    const ScenePtr scene = document->m_project->addScene(QStringLiteral("Scene 1"), 3.0);
    scene->setBackgroundColor(QStringLiteral("#F9D54B"));
    analytics::trackEvent(QStringLiteral("document_created"));
    return document;
}

Result<ProjectDocument::PackageContents, DocumentError> ProjectDocument::readPackage(const QString &path)
{
    Result<package::PackageFiles, DocumentError> files = package::readPackage(path);
    if (!files)
        return Err(files.error());
    Result<ProjectManifest, QString> manifest = ProjectManifest::decode(files->manifestData);
    if (!manifest) {
        return Err(DocumentError{DocumentError::Kind::unreadableManifest,
                                 QStringLiteral("The project \"%1\" could not be read: %2.")
                                     .arg(QFileInfo(path).fileName(), manifest.error())});
    }
    // These values match the members of PackageContents by position, so a member added there needs
    // its place here too. The last one, leftAtThePlace, starts empty: a plain read has nothing to
    // put in it.
    return PackageContents{std::move(manifest).value(), std::move(files->assets), files->assetsFolderIsLink,
                           files->assetsFolderUnreadable, std::move(files->unreadableAssets),
                           std::move(files->folder), {}};
}

std::unique_ptr<ProjectDocument> ProjectDocument::fromContents(PackageContents contents, const KeptFrames &keptFrames)
{
    std::unique_ptr<ProjectDocument> document(new ProjectDocument);
    document->restore(std::move(contents), keptFrames);
    return document;
}

Result<std::unique_ptr<ProjectDocument>, DocumentError> ProjectDocument::open(const QString &path,
                                                                              const KeptFrames &keptFrames)
{
    Result<PackageContents, DocumentError> contents = readPackage(path);
    if (!contents)
        return Err(contents.error());
    return fromContents(std::move(contents).value(), keptFrames);
}

void ProjectDocument::restore(PackageContents contents, const KeptFrames &keptFrames)
{
    // Comes before anything is taken from the manifest, as the casts to int and the scenes below
    // rely on repaired values. Each repair becomes a note without names.
    for (const QString &repaired : repairOutOfRangeValues(contents.manifest))
        m_openNotes.append({repaired, {}});
    const ProjectManifest &manifest = contents.manifest;
    m_openedNewerFormatVersion = ProjectManifest::newerFormatVersion(manifest.formatVersion);

    m_project = new Project(this);
    m_project->setName(manifest.name);
    // decode() has checked that these fit, and repairOutOfRangeValues() that they are in range.
    m_project->setFps(int(manifest.fps));
    m_project->setWidth(int(manifest.width));
    m_project->setHeight(int(manifest.height));
    m_project->setMusicTrack(manifest.musicTrack);

    QList<ScenePtr> scenes;
    for (const ProjectManifest::SceneEntry &entry : manifest.scenes) {
        ScenePtr scene = videoScene(entry);
        // A preset id this program does not know would animate nothing; its keyframes belong
        // to that preset, so they go with it. Without the presets file there is no telling
        // which ids are unknown: then every scene keeps its preset and animation.
        if (scene->cameraPreset() && !CameraPreset::bundledPresetsAreBuiltIn()
            && !CameraPreset::preset(scene->cameraPreset())) {
            // Reached only by a scene that names a preset; an animation without a preset id stays.
            scene->setCameraPreset(std::nullopt);
            scene->setCameraAnimation(std::nullopt);
        }
        scenes.append(std::move(scene));
    }
    m_project->setScenes(scenes);
    // A manifest may list no scenes, and first() must not be called on an empty list.
    if (!scenes.isEmpty())
        m_project->setSelectedSceneID(scenes.first()->id());

    // A record whose name is not one plain file name is kept as it was read and written back,
    // but no file is ever read or written for it (the reader and writer refuse such names).
    for (const AssetEntry &entry : manifest.dependencies.assets) {
        if (const QString problem = files::fileNameProblem(entry.filename); !problem.isEmpty())
            qCWarning(lcDocument).noquote() << "asset record kept without a file, its file name was refused:" << problem;
        m_assetEntries.append(entry);
    }
    // The bytes are moved out of `contents` here, so everything below has to ask m_assets for
    // them.
    m_assets = std::move(contents.assets);
    m_unreadableAssets = QSet<QString>(contents.unreadableAssets.cbegin(), contents.unreadableAssets.cend());
    // readPackage() fills this with the opened package even when every file in it could be read.
    // It lets snapshot() name that package as a source, and savingWouldReplaceAnother() recognise
    // it, before the first save.
    m_unreadableAssetsPackage = contents.unreadableAssetsPackage;
    m_leftAtThePlace = contents.leftAtThePlace;
    if (contents.assetsFolderUnreadable) {
        // With the folder unreadable there is no telling which files it holds, so each record with
        // a plain name and no bytes counts as unreadable. Bytes filled in after the package was
        // read take a record out of this. It has to run before the notes are sorted below, which
        // look names up in this set.
        for (const AssetEntry &entry : std::as_const(m_assetEntries)) {
            if (files::isSingleFileName(entry.filename) && !m_assets.contains(entry.filename))
                m_unreadableAssets.insert(entry.filename);
        }
    }

    // Repairs the document's own records, not the manifest's, so that the next snapshot() sees the
    // result: it looks for cursor tracks in records as well as in scenes. A repaired record can
    // thus keep its cursor files after the elements that showed the recording are gone.
    repairCursorReferences(m_assetEntries, manifest.scenes);
    for (AssetEntry &entry : m_assetEntries)
        entry.mediaType = repairedMediaType(entry.mediaType, entry.filename);

    // The media listed whose files the document does not hold, by the names the user gave them:
    // said from what it holds now, whatever filled the assets after the package was read.
    QStringList unread;
    QStringList unreadFromKeptFrames;
    QStringList unreadable;
    QStringList unreadableFromKeptFrames;
    // Sorts each medium without a usable file into one of four lists by two questions: could its
    // file not be read, or is it missing or empty; and do kept frames stand in for it or not.
    for (const AssetEntry &entry : std::as_const(m_assetEntries)) {
        if (holdsFileOf(entry.filename))
            continue;
        const QString shown = shownName(entry);
        // Looks at the scenes of the live project, which therefore have to be set before this
        // loop.
        const bool fromKeptFrames = shownFromKeptFrames(m_project->scenes(), entry.filename, keptFrames);
        // An empty file gets this far because holdsFileOf() doesn't count it, but it has an entry
        // in m_assets. It is therefore reported as missing or holding nothing, even if its name is
        // also in the unreadable set.
        if (m_unreadableAssets.contains(entry.filename) && !m_assets.contains(entry.filename))
            (fromKeptFrames ? unreadableFromKeptFrames : unreadable).append(shown);
        else
            (fromKeptFrames ? unreadFromKeptFrames : unread).append(shown);
    }
    // The link explains all the missing files at once, so both lists of them go into this one
    // note. Clearing the second list, and the check before the first say() below, keep the same
    // media from being named again.
    if (contents.assetsFolderIsLink) {
        unread += unreadFromKeptFrames;
        unreadFromKeptFrames.clear();
        OpenNote note{QCoreApplication::translate(
                          "ProjectDocument", "The package's “assets” folder is a link to another place, which Plinkwave "
                                             "Kinora doesn't follow: a package keeps its media inside itself."),
                      {}};
        // Without names the note is the first sentence alone, so no placeholder is left unfilled.
        // Otherwise %1 stays in the sentence and the names travel beside it in the note.
        if (!unread.isEmpty()) {
            note.sentence += QLatin1Char(' ')
                             + QCoreApplication::translate("ProjectDocument", "These media were left out: %1.");
            note.names = unread;
        }
        m_openNotes.append(note);
    }
    if (contents.assetsFolderUnreadable) {
        m_openNotes.append({QCoreApplication::translate("ProjectDocument", "The package's “assets” folder can't be "
                                                                           "read, so Plinkwave Kinora can't see the "
                                                                           "files in it."),
                            {}});
    }
    // An empty list gives no note. The sentences arrive as variables, which the translation tools
    // can't collect from translate(); that is why each call marks its literal with
    // QT_TRANSLATE_NOOP, under the same context as the lookup here.
    const auto say = [this](const char *sentence, const QStringList &names) {
        if (!names.isEmpty())
            m_openNotes.append({QCoreApplication::translate("ProjectDocument", sentence), names});
    };
    if (!contents.assetsFolderIsLink)
        say(QT_TRANSLATE_NOOP("ProjectDocument", "The files of these media are missing from the package's “assets” "
                                                 "folder or hold nothing, so they show empty: %1."),
            unread);
    say(QT_TRANSLATE_NOOP("ProjectDocument", "The files of these media are missing from the package's “assets” folder "
                                             "or hold nothing; they show frames kept on this computer: %1."),
        unreadFromKeptFrames);
    say(QT_TRANSLATE_NOOP("ProjectDocument", "The files of these media in the package's “assets” folder can't be read, "
                                             "so they show empty; they stay in the package as they are: %1."),
        unreadable);
    say(QT_TRANSLATE_NOOP("ProjectDocument", "The files of these media in the package's “assets” folder can't be read; "
                                             "they show frames kept on this computer, and the files stay in the package "
                                             "as they are: %1."),
        unreadableFromKeptFrames);
}

bool ProjectDocument::holdsFileOf(const QString &fileName) const
{
    const auto bytes = m_assets.constFind(fileName);
    return bytes != m_assets.cend() && !bytes->isEmpty();
}

void ProjectDocument::noteAssetsChanged()
{
    // Raised before the signal, so that a slot reading changeCount() gets the new number. Callers
    // make their change first for the same reason.
    ++m_changeCount;
    emit changeCountChanged();
}

Status<DocumentError> ProjectDocument::setAsset(const QString &fileName, const AssetBytes &bytes)
{
    if (m_assetsLocked)
        return Err(lockedAssets());
    if (const QString problem = files::fileNameProblem(fileName); !problem.isEmpty())
        return Err(refusedName(problem));
    // Bytes alone don't reach the package: snapshot() takes only those a kept record names, so a
    // new file needs its record as well (addAsset() stores both).
    m_assets.insert(fileName, bytes);
    noteAssetsChanged();
    return Done{};
}

Status<DocumentError> ProjectDocument::addAsset(const AssetEntry &entry, const AssetBytes &bytes)
{
    if (m_assetsLocked)
        return Err(lockedAssets());
    if (const QString problem = files::fileNameProblem(entry.filename); !problem.isEmpty())
        return Err(refusedName(problem));
    // Both checks are done by now, so bytes and record go in together and count as one change. The
    // bytes replace any under that name, while the record is appended without a search for an
    // earlier one.
    m_assets.insert(entry.filename, bytes);
    m_assetEntries.append(entry);
    noteAssetsChanged();
    return Done{};
}

void ProjectDocument::removeAssets(const QSet<QString> &fileNames)
{
    if (m_assetsLocked)
        return;
    // A record left without bytes is still listed by snapshot(), and the save may carry its file
    // over from a source package. To drop the file from the project, its record has to go too.
    for (const QString &name : fileNames)
        m_assets.remove(name);
    // Counts as a change even when no name matched.
    noteAssetsChanged();
}

Status<DocumentError> ProjectDocument::appendAssetEntry(const AssetEntry &entry)
{
    if (m_assetsLocked)
        return Err(lockedAssets());
    if (const QString problem = files::fileNameProblem(entry.filename); !problem.isEmpty())
        return Err(refusedName(problem));
    m_assetEntries.append(entry);
    noteAssetsChanged();
    return Done{};
}

Status<DocumentError> ProjectDocument::setAssetEntries(const QList<AssetEntry> &entries)
{
    if (m_assetsLocked)
        return Err(lockedAssets());
    // Every record is checked before the list is replaced, so one refused name leaves the old list
    // whole.
    for (const AssetEntry &entry : entries) {
        const QString problem = files::fileNameProblem(entry.filename);
        // Opening keeps records with refused names, and a caller that edits the list hands them
        // back with the rest. Those pass as long as they equal a record held now; one that was
        // altered counts as new and is refused.
        if (!problem.isEmpty() && !m_assetEntries.contains(entry))
            return Err(refusedName(problem));
    }
    // The bytes of records dropped here stay in m_assets; the next snapshot leaves them out.
    m_assetEntries = entries;
    noteAssetsChanged();
    return Done{};
}

void ProjectDocument::removeAssetEntries(const QSet<QString> &fileNames)
{
    if (m_assetsLocked)
        return;
    m_assetEntries.removeIf([&fileNames](const AssetEntry &entry) { return fileNames.contains(entry.filename); });
    noteAssetsChanged();
}

ProjectDocument::Snapshot ProjectDocument::snapshot() const
{
    const QList<ScenePtr> &scenes = m_project->scenes();

    ProjectManifest manifest;
    manifest.name = m_project->name();
    manifest.fps = m_project->fps();
    manifest.width = m_project->width();
    manifest.height = m_project->height();
    manifest.musicTrack = m_project->musicTrack();
    for (const ScenePtr &scene : scenes)
        manifest.scenes.append(sceneEntry(*scene));
    // The version is worked out from the scenes, so all of them must be in the manifest by now.
    manifest.formatVersion = ProjectManifest::formatVersionFor(manifest.scenes);

    // A recording's cursor track "<stem>.cursor.json" and its images "<stem>.cursor-<id>.png"
    // stay as long as an element or a record still refers to the track.
    const QSet<QString> stems = ProjectManifest::cursorTrackStems(manifest.scenes, m_assetEntries);

    // Cursor sidecars that no track refers to go, unless the project uses the file itself (a
    // picture that merely has a sidecar-like name).
    QSet<QString> referenced;
    // Gathers texts from the scenes and the music track, but not from the records: each record
    // holds its own file name, so a sidecar would count as used merely by being listed.
    collectTexts(json::toJson(manifest.scenes), referenced);
    if (manifest.musicTrack)
        collectTexts(json::toJson(*manifest.musicTrack), referenced);
    QList<AssetEntry> kept;
    for (const AssetEntry &entry : m_assetEntries) {
        const std::optional<QString> stem = ProjectManifest::cursorFileStem(entry.filename);
        // A name that is no cursor file has no stem and is kept at once. "take.cursor.json" has
        // the stem "take": it is kept if a track of that stem is still referred to, or if the
        // scenes or music hold exactly that file name, bare or behind the asset prefix.
        if (!stem || stems.contains(*stem) || referenced.contains(entry.filename)
            || referenced.contains(kAssetUrlPrefix + entry.filename))
            kept.append(entry);
    }
    manifest.dependencies.assets = kept;

    Snapshot snapshot;
    snapshot.manifestData = manifest.encode();
    snapshot.sourcePackages = {m_savedPackage, m_unreadableAssetsPackage};
    snapshot.leftAtThePlace = m_leftAtThePlace;
    for (const AssetEntry &entry : std::as_const(kept)) {
        // A kept record whose bytes the document lacks is carried over by the save, or listed
        // without a file.
        const auto bytes = m_assets.constFind(entry.filename);
        // Asks whether there is an entry, not holdsFileOf(): an empty file is passed on to the
        // save as it is.
        if (bytes != m_assets.cend())
            snapshot.assets.insert(entry.filename, bytes.value());
    }
    return snapshot;
}

Status<DocumentError> ProjectDocument::write(const Snapshot &snapshot, const QString &path)
{
    return package::writePackage(snapshot.manifestData, snapshot.assets, snapshot.sourcePackages, path,
                                 snapshot.leftAtThePlace);
}

void ProjectDocument::adoptSavedAssets(const Snapshot &snapshot, const QString &path)
{
    // From now on the package just written is the one that the next snapshot() names as a source
    // and that savingWouldReplaceAnother() recognises.
    m_savedPackage = package::openPackageFolder(path);
    const QString folder = path + QLatin1Char('/') + package::kAssetsFolderName + QLatin1Char('/');
    for (auto saved = snapshot.assets.cbegin(); saved != snapshot.assets.cend(); ++saved) {
        // Compares storage, not names: the write may run on another thread while the document
        // changes. If setAsset() replaced an asset meanwhile, switching it to the saved file would
        // bring the old bytes back. An asset of exactly kFileThreshold bytes is already large
        // enough to switch.
        const auto held = m_assets.find(saved.key());
        // Replaced since the snapshot was taken, or small enough to stay in memory.
        if (held == m_assets.end() || !held->sharesStorageWith(saved.value()) || held->size() < AssetBytes::kFileThreshold)
            continue;
        Result<AssetBytes, QString> fromSaved = AssetBytes::fromFile(folder + saved.key());
        // The bytes held now are still good, so a saved file that can't be opened or has another
        // size costs only the switch. It is logged and the save still counts as done.
        if (!fromSaved || fromSaved->size() != held->size()) {
            qCDebug(lcDocument).noquote() << "kept" << saved.key() << "as it was:"
                                          << (fromSaved ? QStringLiteral("its saved size differs") : fromSaved.error());
            continue;
        }
        if (held->backingFile() != fromSaved->backingFile()) // already that very file: keep it
            *held = std::move(fromSaved).value();
    }
}

bool ProjectDocument::savingWouldReplaceAnother(const QString &path) const
{
    return package::holdsAnotherThan(path, {m_savedPackage, m_unreadableAssetsPackage});
}

Status<DocumentError> ProjectDocument::save(const QString &path)
{
    const Snapshot saved = snapshot();
    Status<DocumentError> written = write(saved, path);
    // After a failed write the assets keep their present storage and m_savedPackage still stands
    // for the last successful save. Adoption gets the very snapshot that was written, as it
    // compares storage with it.
    if (written)
        adoptSavedAssets(saved, path);
    return written;
}

ProjectManifest::SceneEntry ProjectDocument::sceneEntry(const VideoScene &scene)
{
    // Mirror of videoScene(): a field copied in only one of the two is lost between saving and
    // opening.
    ProjectManifest::SceneEntry entry;
    entry.id = scene.id();
    entry.label = scene.label();
    entry.duration = scene.duration();
    entry.compositionID = scene.compositionID();
    entry.postProcessing = scene.postProcessing();
    entry.backgroundColor = scene.backgroundColor();
    entry.backgroundImage = scene.backgroundImage();
    entry.backgroundDynamic = scene.backgroundDynamic();
    entry.camera = scene.camera();
    entry.lighting = scene.lighting();
    entry.cameraAnimation = scene.cameraAnimation();
    entry.cameraPreset = scene.cameraPreset();
    // An empty list is left unset in the entry, here and for the callouts; videoScene() turns
    // unset back into an empty list, so the scene comes back the same.
    if (!scene.zoomSegments().isEmpty())
        entry.zoomSegments = scene.zoomSegments();
    if (!scene.calloutSegments().isEmpty())
        entry.calloutSegments = scene.calloutSegments();
    entry.elements = scene.elements();
    return entry;
}

ScenePtr ProjectDocument::videoScene(const ProjectManifest::SceneEntry &entry)
{
    // A crafted or damaged file may hold any length; everything after expects one within limits.
    ScenePtr scene = VideoScene::create(entry.id, entry.label, boundedSceneDuration(entry.duration));
    scene->setCompositionID(entry.compositionID);
    scene->setPostProcessing(entry.postProcessing);
    scene->setBackgroundColor(entry.backgroundColor);
    scene->setBackgroundImage(entry.backgroundImage);
    scene->setBackgroundDynamic(entry.backgroundDynamic);
    scene->setCamera(entry.camera);
    scene->setLighting(entry.lighting);
    scene->setCameraAnimation(entry.cameraAnimation);
    scene->setCameraPreset(entry.cameraPreset);
    // Unset and empty both give a scene without segments.
    scene->setZoomSegments(entry.zoomSegments.value_or(QList<ZoomSegment>{}));
    scene->setCalloutSegments(entry.calloutSegments.value_or(QList<CalloutSegment>{}));
    scene->setElements(entry.elements);
    return scene;
}

} // namespace kinora
