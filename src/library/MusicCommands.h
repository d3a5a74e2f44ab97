#pragma once

#include "library/MusicEditing.h"
#include "model/MusicTrack.h"

#include <QString>

#include <optional>

namespace kinora {

class ProjectController;
class ProjectDocument;

namespace library {

// The window's music edits. Every change of the project's music goes through
// registerMusicUndo, which registers the undo, keeps the selection and the player in step.
// Main thread only.

// The one commit step: sets the music (none removes it) under an undo action `actionName`
// ("Add Music", "Trim Music", "Remove Music", ...), or marks the document edited when the
// window has no undo manager. A track equal to the current one changes nothing and registers
// nothing. Undo and redo run through this same step. A track of another file, or none, clears
// `musicImportError`. False, changing nothing, while edits are refused.
bool registerMusicUndo(ProjectController &controller, const std::optional<MusicTrack> &track, const QString &actionName);

// A document asset as a candidate for the music.
struct MusicCandidate
{
    QString filename;
    QString originalName;
    QString mediaType;
};

// The candidate of the document's asset entry with this file name; none without one.
std::optional<MusicCandidate> musicCandidate(const ProjectDocument &document, const QString &filename);

// Makes an audio asset of the document the music ("Add Music", or "Replace Music" over an
// existing track; nothing of the old track is kept) and selects it; `musicImportError` then
// says whether the file ended early, as an import does. False, leaving the music as it was,
// when the asset is not audio the player takes ("audio/ogg" is refused), when the document or
// its bytes are gone, or when the bytes do not decode as audio; `mediaImportError` then says
// why, in the words an import from the open panel uses, but for a controller without a
// document, which says nothing.
bool addMusic(ProjectController &controller, const MusicCandidate &candidate);

void setMusicVolume(ProjectController &controller, double volume);
void setMusicFade(ProjectController &controller, double fadeIn, double fadeOut);
// The head trim: moves where the music starts in its file (see headTrimmed).
void trimMusic(ProjectController &controller, double sourceStart);
// The tail: how long the music plays, kept between 1 s (less when the project or the song
// is shorter) and what the project and the rest of the song allow; the fade-out shortens
// first, then the fade-in. Ends any dragged adjustment, also without music.
void resizeMusic(ProjectController &controller, double duration);
void renameMusic(ProjectController &controller, const QString &name);
// "Remove Music": the project goes on without its music.
void removeMusic(ProjectController &controller);

// Selects the music track: clears the element and segment selections and the page's.
void selectMusicTrack(ProjectController &controller);

// A dragged adjustment heard and drawn at once, without an undo step; successive calls of
// one drag build on each other. The final value is committed by the edits above.
void previewMusicAdjustment(ProjectController &controller, const MusicAdjustment &adjustment);

// Imports the audio file at `path` (chosen by the user in an open panel; none when the panel
// was cancelled, which changes nothing) as a new asset of the document and makes it the
// music. Failures set `musicImportError` to a sentence for an alert; a success sets it as
// addMusic does and sends the usage event "music_added" (source "panel"). A file that is
// copied but does not play stays in the document.
void importMusicFile(ProjectController &controller, const std::optional<QString> &path);

// The open panel's filter for music files.
QString musicFileFilter();

} // namespace library
} // namespace kinora
