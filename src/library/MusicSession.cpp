/*
 * Ties the music player and the waveform loader to a ProjectController. A session, made on demand
 * and found again among the controller's children, holds both; the free functions for playback and
 * peaks fetch it, act on it and copy the outcome into the controller's fields. The controller's
 * sync hook and its playback state changes end in the same sync function. Export needs no session:
 * it reads the committed track and the document, and passes the bytes to the writer through a
 * temporary file.
 */
#include "library/MusicSession.h"

#include "controller/ProjectController.h"
#include "document/MimeTypes.h"
#include "library/AssetQueries.h"
#include "library/MusicCommands.h"
#include "library/MusicEditing.h"
#include "media/MusicMix.h"
#include "media/VideoWriter.h"
#include "platform/PrivateFiles.h"

namespace kinora::library {
namespace {

MusicPlaybackInputs inputsOf(const ProjectController &controller)
{
    const Project &project = controller.project();
    // Filled by position, so the order must follow MusicPlaybackInputs: playing, committed,
    // preview, project length.
    return {project.playbackState() == Project::PlaybackState::playing, project.musicTrack(),
            controller.musicAdjustmentPreview(), project.totalDuration()};
}

} // namespace

MusicSession::MusicSession(ProjectController &controller)
    : QObject(&controller),
      m_controller(controller),
      m_playback([&controller](const QString &name) { return assetBytes(controller, name); })
{
    // MusicSession::of finds the session by this name; if the two differed, each call would make
    // another session.
    setObjectName(QStringLiteral("musicSession"));
    connect(&m_peaks, &MusicPeaksLoader::peaksChanged, this, [this] {
        m_controller.setMusicPeaks(m_peaks.peaks());
        // Reading the whole file for its waveform is where damage in its middle shows.
        const std::optional<MusicTrack> track = m_controller.project().musicTrack();
        // Damage is reported only while the file the peaks came from is still the committed music,
        // so a late result cannot blame a newer track.
        if (const std::optional<media::AudioDamage> damage = m_peaks.damage();
            damage && track && track->assetFilename == m_peaks.fileName())
            m_controller.setMusicImportError(damagedMidwayMusicMessage(
                track->originalName.isEmpty() ? track->assetFilename : track->originalName, *damage));
    });
}

MusicSession &MusicSession::of(ProjectController &controller)
{
    if (auto *session = controller.findChild<MusicSession *>(QStringLiteral("musicSession"), Qt::FindDirectChildrenOnly))
        return *session;
    auto *session = new MusicSession(controller);
    ProjectController *c = &controller;
    controller.hooks().syncMusicPlayer = [c](double t) { syncMusicPlayer(*c, t); };
    controller.hooks().registerMusicUndo = [c](const MusicTrack &track, const QString &actionName) {
        registerMusicUndo(*c, track, actionName);
    };
    // Starting or stopping need not move the playhead, so the state change itself triggers a sync.
    // With the session as context, the connection ends with it.
    connect(&controller.project(), &Project::playbackStateChanged, session,
            [c] { syncMusicPlayer(*c, c->project().globalTime()); });
    return *session;
}

void MusicSession::setPlayerFactory(MusicPlayback::PlayerFactory factory)
{
    m_playback.setPlayerFactory(std::move(factory));
    // The old player has just been dropped; without this copy the controller would go on showing
    // it.
    mirrorPlayer();
}

void MusicSession::mirrorPlayer()
{
    m_controller.setMusicPlayer(m_playback.playerHandle());
    const QString &name = m_playback.playerFileName();
    m_controller.setMusicPlayerFilename(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}

void loadMusicPeaks(ProjectController &controller)
{
    MusicSession &session = MusicSession::of(controller);
    MusicPeaksLoader &loader = session.peaks();
    const std::optional<MusicTrack> track = controller.project().musicTrack();
    const std::optional<AssetBytes> bytes = track ? assetBytes(controller, track->assetFilename) : std::nullopt;
    if (track && bytes) {
        loader.load(track->assetFilename, *bytes, track->sourceDuration);
    } else {
        loader.clear();
    }
    // The loader's state is copied after either branch. While it is computing it has a name but no
    // peaks, so the controller gets the name first and the waveform later, through peaksChanged.
    const QString &name = loader.fileName();
    controller.setMusicPeaksFilename(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    controller.setMusicPeaks(loader.peaks());
}

void syncMusicPlayer(ProjectController &controller, double t)
{
    MusicSession &session = MusicSession::of(controller);
    session.playback().sync(t, inputsOf(controller));
    // A sync can make, replace or drop the player, so the controller's copy is refreshed each
    // time.
    session.mirrorPlayer();
}

MusicPlayer *ensureMusicPlayer(ProjectController &controller)
{
    MusicSession &session = MusicSession::of(controller);
    // The result is null also while the content's check is still running, so a caller may have to
    // ask again. The pointer is not the caller's to delete.
    MusicPlayer *player = session.playback().ensurePlayer(controller.project().musicTrack());
    session.mirrorPlayer();
    return player;
}

std::optional<MusicTrack> musicTimeline(const ProjectController &controller)
{
    const std::optional<MusicTrack> track = controller.project().musicTrack();
    const ProjectDocument *document = controller.document();
    if (!track || !document || !document->holdsFileOf(track->assetFilename))
        return std::nullopt;
    // A length of exactly 0.05 s is refused too, as is a project length of NaN.
    if (!(playedMusicLength(*track, controller.project().totalDuration()) > 0.05))
        return std::nullopt;
    return track;
}

Result<std::optional<QString>> prepareMusicForExport(ProjectController &controller, media::VideoWriter &writer)
{
    const std::optional<MusicTrack> track = musicTimeline(controller);
    if (!track)
        return std::optional<QString>();
    const std::optional<AssetBytes> bytes = assetBytes(controller, track->assetFilename);
    if (!bytes)
        return std::optional<QString>();
    auto file = files::TemporaryFile::create(QStringLiteral("pw-music-"), pathExtension(track->assetFilename));
    if (!file)
        return Err(file.error());
    if (auto written = bytes->writeTo(file->fd()); !written)
        return Err(QStringLiteral("Couldn't write the music for the export: %1").arg(written.error()));
    // Closed before the writer opens the path, so that an error reported only on closing still
    // fails the export.
    if (auto closed = file->close(); !closed)
        return Err(QStringLiteral("Couldn't write the music for the export: %1").arg(closed.error()));
    const auto settings = media::MusicMixSettings::forTrack(*track, controller.project().totalDuration());
    if (auto prepared = writer.prepareMusic(media::MusicSource::fromFile(file->path()), settings); !prepared)
        return Err(prepared.error().describe());
    // Released last: until here each failure return leaves the removal to the TemporaryFile,
    // afterwards the caller has to delete the file.
    return std::optional<QString>(file->release());
}

} // namespace kinora::library
