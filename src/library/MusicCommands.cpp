/*
 * Carries out the window's music edits on the project. An edit of the existing track lets the
 * arithmetic in MusicEditing make a changed copy and hands it to registerMusicUndo, which stores
 * it, records the undo and brings the player in step. A new file is probed first, by addMusic for
 * an asset already in the document and by importMusicFile for one from disk; both then meet in
 * addProbedMusic. A drag goes another way: previewMusicAdjustment keeps its result in the
 * controller's adjustment preview, which the volume, fade, trim and resize edits clear before they
 * commit.
 */
#include "library/MusicCommands.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "controller/UndoManager.h"
#include "preview/PreviewEngine.h"
#include "document/AssetBytes.h"
#include "document/MimeTypes.h"
#include "library/AudioProbe.h"
#include "library/LibraryText.h"
#include "library/MusicSession.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace kinora::library {

bool registerMusicUndo(ProjectController &controller, const std::optional<MusicTrack> &track, const QString &actionName)
{
    if (controller.refusesEdits())
        return false;
    Project &project = controller.project();
    // A copy taken before the change: it shows whether anything changes at all and is the state
    // the undo goes back to.
    const std::optional<MusicTrack> old = project.musicTrack();
    // An equal track counts as success, so addProbedMusic still selects the music when the same
    // track is added again.
    if (old == track)
        return true;
    project.setMusicTrack(track);
    // What was said of a file (that it ended early) goes when the music is no longer that file.
    if (!old || !track || old->assetFilename != track->assetFilename)
        controller.setMusicImportError(std::nullopt);
    if (UndoManager *undo = controller.undoManager()) {
        // The undo step may outlive the controller, hence the guarded pointer. Its closure calls
        // this function with the former track, and that call registers the track it replaces,
        // which makes the redo: going from volume 1.0 to 0.5 registers 1.0, and undoing that sets
        // 1.0 and registers 0.5.
        QPointer<ProjectController> guard(&controller);
        undo->registerUndo(&controller, actionName, [guard, old, actionName] {
            if (guard)
                registerMusicUndo(*guard, old, actionName);
        });
        undo->setActionName(actionName);
    } else {
        controller.markDocumentEdited();
    }
    MusicSession &session = MusicSession::of(controller);
    // The player is brought in step only after the project holds the new track, and the playback
    // is told of the track before the sync to the current global time.
    session.playback().musicChanged(track);
    session.mirrorPlayer();
    syncMusicPlayer(controller, project.globalTime());
    return true;
}

std::optional<MusicCandidate> musicCandidate(const ProjectDocument &document, const QString &filename)
{
    // The first entry whose stored name matches exactly, case included, wins; the original name is
    // not looked at.
    for (const auto &entry : document.assetEntries()) {
        if (entry.filename == filename)
            return MusicCandidate{entry.filename, entry.originalName, entry.mediaType};
    }
    return std::nullopt;
}

namespace {

// The music track of a file already probed, and whether the file ended early: every way a
// file becomes the music passes here.
bool addProbedMusic(ProjectController &controller, const MusicCandidate &candidate, const AudioInfo &info)
{
    Project &project = controller.project();
    // Asked before the commit, since afterwards the project has music in either case.
    const bool replacing = project.musicTrack().has_value();
    const MusicTrack track = newMusicTrack(candidate.filename, candidate.originalName, info.duration,
                                           project.totalDuration());
    const QString name = replacing ? LibraryText::tr("Replace Music") : LibraryText::tr("Add Music");
    if (!registerMusicUndo(controller, track, name))
        return false;
    selectAdded(controller, SelectedItem::music());
    // Must come after registerMusicUndo, which clears this error when the file changes and would
    // wipe the notice. A file that decoded in full yields none here, which also removes an older
    // notice.
    controller.setMusicImportError(endedEarlyMusicMessage(candidate.originalName, info.duration, info.statedDuration));
    return true;
}

} // namespace

bool addMusic(ProjectController &controller, const MusicCandidate &candidate)
{
    // For the messages only; the track keeps the original name as it is, even when empty.
    const QString name = candidate.originalName.isEmpty() ? candidate.filename : candidate.originalName;
    if (!isMusicMediaType(candidate.mediaType)) {
        controller.setMediaImportError(unsupportedMusicMessage(name));
        return false;
    }
    ProjectDocument *document = controller.document();
    if (!document)
        return false;
    // A name without bytes in the document is turned into an error with no text, so that it takes
    // the same branch as bytes that fail to read.
    const auto it = document->assets().constFind(candidate.filename);
    auto bytes = it == document->assets().constEnd() ? Result<QByteArray, QString>(Err(QString())) : it.value().readAll();
    if (!bytes) {
        controller.setMediaImportError(unreadableMusicMessage(name));
        return false;
    }
    auto info = probeAudio(*bytes);
    if (!info) {
        controller.setMediaImportError(damagedMusicMessage(name));
        return false;
    }
    return addProbedMusic(controller, candidate, *info);
}

void setMusicVolume(ProjectController &controller, double volume)
{
    // Cleared even without music: a preview left behind would be the base of the next drag. The
    // commit starts from the project's own track, so the steps of the drag do not add up in it.
    controller.setMusicAdjustmentPreview(std::nullopt);
    if (const auto track = controller.project().musicTrack())
        registerMusicUndo(controller, withVolume(*track, volume), LibraryText::tr("Change Music Volume"));
}

void setMusicFade(ProjectController &controller, double fadeIn, double fadeOut)
{
    controller.setMusicAdjustmentPreview(std::nullopt);
    if (const auto track = controller.project().musicTrack())
        registerMusicUndo(controller, withFades(*track, fadeIn, fadeOut), LibraryText::tr("Change Music Fade"));
}

void trimMusic(ProjectController &controller, double sourceStart)
{
    controller.setMusicAdjustmentPreview(std::nullopt);
    if (const auto track = controller.project().musicTrack())
        registerMusicUndo(controller, headTrimmed(*track, sourceStart, controller.project().totalDuration()),
                          LibraryText::tr("Trim Music"));
}

void resizeMusic(ProjectController &controller, double duration)
{
    // Only the duration is set, so the start and the volume stay and the fades change only if they
    // no longer fit. In a 30 s project, a 20 s file started at 5 s and asked to play 40 s gets 15
    // s.
    controller.setMusicAdjustmentPreview(std::nullopt);
    MusicAdjustment adjustment;
    adjustment.duration = duration;
    if (const auto track = controller.project().musicTrack())
        registerMusicUndo(controller, adjusted(*track, adjustment, controller.project().totalDuration()),
                          LibraryText::tr("Trim Music"));
}

void removeMusic(ProjectController &controller)
{
    registerMusicUndo(controller, std::nullopt, LibraryText::tr("Remove Music"));
}

void renameMusic(ProjectController &controller, const QString &name)
{
    const auto track = controller.project().musicTrack();
    if (!track)
        return;
    // An empty or unchanged name yields no track, and so no undo step.
    if (const auto named = renamed(*track, name))
        registerMusicUndo(controller, *named, LibraryText::tr("Rename Music"));
}

void selectMusicTrack(ProjectController &controller)
{
    selectOutsideThePage(controller, SelectedItem::music());
}

void previewMusicAdjustment(ProjectController &controller, const MusicAdjustment &adjustment)
{
    // The preview of the running drag comes before the project's track, so values set by earlier
    // calls of the drag are kept.
    std::optional<MusicTrack> base = controller.musicAdjustmentPreview();
    if (!base)
        base = controller.project().musicTrack();
    if (!base)
        return;
    controller.setMusicAdjustmentPreview(adjusted(*base, adjustment, controller.project().totalDuration()));
    syncMusicPlayer(controller, controller.project().globalTime());
}

void importMusicFile(ProjectController &controller, const std::optional<QString> &path)
{
    if (!path || path->isEmpty() || controller.refusesEdits())
        return;
    const QFileInfo chosen(*path);
    const QString name = chosen.fileName();
    // The extension is lowered first, so "SONG.MP3" is judged as "song.mp3" is.
    const QString mediaType = mimeTypeForPathExtension(pathExtension(name).toLower());
    if (!isMusicMediaType(mediaType)) {
        controller.setMusicImportError(unsupportedMusicMessage(name));
        return;
    }
    ProjectDocument *document = controller.document();
    // The dialog may hand over a link to the file; its target is what the user meant.
    auto bytes = document ? AssetBytes::fromFile(chosen.canonicalFilePath().isEmpty() ? *path : chosen.canonicalFilePath())
                          : Result<AssetBytes, QString>(Err(QString()));
    if (!document || !bytes) {
        controller.setMusicImportError(unreadableMusicMessage(name));
        return;
    }
    // A file that cannot be played is refused before any of it is stored in the document.
    const Result<QByteArray, QString> content = bytes->readAll();
    if (!content) {
        controller.setMusicImportError(unreadableMusicMessage(name));
        return;
    }
    const auto info = probeAudio(*content);
    if (!info) {
        controller.setMusicImportError(damagedMusicMessage(name));
        return;
    }
    // The new name keeps two imports of one file apart; the name the user knows goes into
    // originalName.
    const QString filename = importedAssetName(name);
    ProjectDocument::AssetEntry entry;
    entry.filename = filename;
    entry.originalName = name;
    entry.mediaType = mediaType;
    entry.addedAt = QDateTime::currentDateTime();
    if (!document->setAsset(filename, *bytes) || !document->appendAssetEntry(entry)) {
        controller.setMusicImportError(unreadableMusicMessage(name));
        return;
    }
    // The file was probed above: its track is made from that, without reading it again.
    if (!addProbedMusic(controller, MusicCandidate{filename, name, mediaType}, *info)) {
        // Comes about when registerMusicUndo refuses the edit. The entry and the bytes stored just
        // above are taken out again, so no asset stays that nothing uses.
        document->removeAssetEntries({filename});
        document->removeAssets({filename});
        controller.setMusicImportError(damagedMusicMessage(name));
        return;
    }
    analytics::trackEvent(QStringLiteral("music_added"), {{QStringLiteral("source"), QStringLiteral("panel")}});
}

QString musicFileFilter()
{
    return QStringLiteral("Audio (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.flac)");
}

} // namespace kinora::library
