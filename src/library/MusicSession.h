#pragma once

#include "library/MusicPeaks.h"
#include "library/MusicPlayback.h"
#include "model/MusicTrack.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kinora {

class ProjectController;

namespace media {
class VideoWriter;
}

namespace library {

// The music parts of a window that live beside its controller: the player that follows
// playback and the waveform loader. The controller's own music fields (musicPlayer,
// musicPlayerFilename, musicPeaks, musicPeaksFilename, musicPeaksTask) mirror them for
// everything that reads the controller. One per controller, owned by it; main thread only.
class MusicSession : public QObject
{
    Q_OBJECT

public:
    // The controller's session, made on first use. Making it installs the controller's
    // music hooks (every seek syncs the player; scene edits lengthen the music through the
    // undoable music edit) and syncs the player when playback starts or stops, so the window
    // calls this once when it sets up its controller.
    static MusicSession &of(ProjectController &controller);

    MusicPlayback &playback() { return m_playback; }
    MusicPeaksLoader &peaks() { return m_peaks; }

    // Replaces how players are made (tests use recording fakes); drops the current player.
    void setPlayerFactory(MusicPlayback::PlayerFactory factory);

    // Copies the player and its file name into the controller's fields.
    void mirrorPlayer();

private:
    explicit MusicSession(ProjectController &controller);

    ProjectController &m_controller;
    MusicPlayback m_playback;
    MusicPeaksLoader m_peaks;
};

// Starts computing the music's waveform in the background unless it is loaded or being
// computed for the same asset; without music, document or bytes, back to no waveform. The
// result reaches `musicPeaks` on the main thread, and only while its asset is still the music.
void loadMusicPeaks(ProjectController &controller);

// Keeps the music player in step with project time `t` (see MusicPlayback::sync); the heard
// track is `musicAdjustmentPreview` while one is set.
void syncMusicPlayer(ProjectController &controller, double t);

// The player for the current music asset, made when needed; none without playable music.
MusicPlayer *ensureMusicPlayer(ProjectController &controller);

// The committed music when an export should carry it: the document holds its file (an empty
// one counts as none) and it plays for more than 0.05 s of the project. A dragged adjustment is
// never exported.
std::optional<MusicTrack> musicTimeline(const ProjectController &controller);

// Hands the music to an export's writer: its bytes go to a private temporary file
// "pw-music-<UUID>.<extension>" that the writer reads. Returns that file's path, which then
// belongs to the caller; none when there is no exportable music. On failure (the file cannot
// be written, the writer refuses the music) the file is removed and the reason returned.
Result<std::optional<QString>> prepareMusicForExport(ProjectController &controller, media::VideoWriter &writer);

} // namespace library
} // namespace kinora
