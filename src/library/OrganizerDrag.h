#pragma once

#include "document/FavoriteItem.h"
#include "document/MediaCatalog.h"
#include "library/OrganizerItem.h"
#include "platform/Result.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

class QMimeData;

namespace kinora::library {

// What the user drags out of the organizer: an asset of the window's project, a favourite,
// or a built-in music track.
using OrganizerDragPayload = std::variant<OrganizerItem, FavoriteItem, MediaCatalog::Track>;

enum class DragRefusal {
    notOrganizerDrag, // an ordinary text drag, e.g. a scene tile being reordered
    malformed,        // carries our type but not our token
    stale,            // its drag has ended, or a later drag replaced it
    otherWindow,      // started in another window: its assets belong to another document
};

// The one slot that carries an organizer drag from its source to a drop target. The mime
// data handed to the platform holds only the item's name as text and a token naming the
// source window and this drag; the payload itself stays here, and a drop gets it only when
// the token matches the drag in flight and the drop lands in the window that started it.
class OrganizerDragSlot
{
public:
    static QString tokenMimeType();

    struct Started
    {
        std::unique_ptr<QMimeData> data; // for QDrag
        QUuid nonce;                     // for finish() once QDrag::exec returns
    };
    // Replaces whatever drag was held.
    Started start(const QUuid &sourceWindow, OrganizerDragPayload payload);
    // Ends the drag with this nonce; a later drag is left alone.
    void finish(const QUuid &nonce);
    // A scene tile's own drag: no organizer payload may be taken for it.
    void clear();

    // For drag enter/move: the payload a drop here would get, without taking it.
    Result<const OrganizerDragPayload *, DragRefusal> peek(const QMimeData &data, const QUuid &targetWindow) const;
    // For the drop: takes the payload out, leaving the slot empty.
    Result<OrganizerDragPayload, DragRefusal> take(const QMimeData &data, const QUuid &targetWindow);

private:
    struct Held
    {
        QUuid sourceWindow;
        QUuid nonce;
        OrganizerDragPayload payload;
    };
    std::optional<Held> m_held;
};

QString organizerDragText(const OrganizerDragPayload &payload);

} // namespace kinora::library
