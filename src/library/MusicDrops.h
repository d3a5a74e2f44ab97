#pragma once

#include "library/OrganizerDrag.h"

#include <QObject>

#include <functional>

// Organizer items becoming the project's music, as a drop on the music lane brings them.
namespace kinora {

class FavoritesStore;
class ProjectController;

namespace library {

// Whether the payload may become the music: an asset of kind audio, a favourite or a
// catalogue track whose type (a track's by its file's extension, as spelled) is audio the
// player takes ("audio/ogg" is not).
bool canBecomeMusic(const OrganizerDragPayload &payload);

// Makes the payload the music ("Add Music", or "Replace Music" over existing music) and
// selects it; a favourite or a catalogue track first becomes an asset of the document, in
// the same undo step. `done` gets whether the music was set, once; a favourite's copy that
// does not become the music is taken out again. It runs only while `requester` lives.
void addMusicFromOrganizer(ProjectController &controller, const OrganizerDragPayload &payload,
                           const FavoritesStore &favorites, QObject *requester, std::function<void(bool)> done);

} // namespace library
} // namespace kinora
