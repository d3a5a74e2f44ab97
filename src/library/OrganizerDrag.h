#pragma once

#include "document/AssetBytes.h"
#include "document/FavoriteItem.h"
#include "document/MediaCatalog.h"
#include "document/ProjectManifest.h"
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
    notCopied,        // another window's asset that could not be copied into this project
};

// An asset of one window's project as a drag carries it to another window: its record and
// bytes, and those of its cursor sidecars, as they were when the drag started. The byte
// handles own what they read, so the copy stays whole whatever the other window does next.
struct CarriedAsset
{
    struct File
    {
        ProjectManifest::AssetEntry entry;
        AssetBytes bytes;
    };
    File main;
    QList<File> sidecars;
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
    // An asset drag that carries the asset's files, so that a drop in another window can copy
    // them into that window's project (see startAssetDrag).
    Started start(const QUuid &sourceWindow, OrganizerItem asset, std::shared_ptr<const CarriedAsset> carried);
    // Ends the drag with this nonce; a later drag is left alone.
    void finish(const QUuid &nonce);
    // A scene tile's own drag: no organizer payload may be taken for it.
    void clear();

    // For drag enter/move: the payload a drop here would get, without taking it.
    Result<const OrganizerDragPayload *, DragRefusal> peek(const QMimeData &data, const QUuid &targetWindow) const;
    // For the drop: takes the payload out, leaving the slot empty.
    Result<OrganizerDragPayload, DragRefusal> take(const QMimeData &data, const QUuid &targetWindow);

    // The same for drop targets that copy what another window's drag brings (see
    // receiveOrganizerDrop): a drag of another window is accepted when its payload belongs to
    // no project (a favourite, a catalogue track) or is an asset that carries its files.
    struct Drop
    {
        OrganizerDragPayload payload;
        // Set only for an asset of another window: the files to copy. The payload still
        // names the other project's file.
        std::shared_ptr<const CarriedAsset> carried;
    };
    Result<const OrganizerDragPayload *, DragRefusal> peekAcrossWindows(const QMimeData &data,
                                                                       const QUuid &targetWindow) const;
    Result<Drop, DragRefusal> takeAcrossWindows(const QMimeData &data, const QUuid &targetWindow);

private:
    struct Held
    {
        QUuid sourceWindow;
        QUuid nonce;
        OrganizerDragPayload payload;
        std::shared_ptr<const CarriedAsset> carried;
    };
    Started begin(const QUuid &sourceWindow, OrganizerDragPayload payload, std::shared_ptr<const CarriedAsset> carried);
    // The drag in flight when the token names it; else why not.
    Result<const Held *, DragRefusal> held(const QMimeData &data) const;
    std::optional<Held> m_held;
};

QString organizerDragText(const OrganizerDragPayload &payload);

// The slot the windows of this process share: there is one pointer, so one drag at a time,
// and a drag started in one window may end in another. Windows hand it to their drag sources
// and drop targets; tests give those a slot of their own.
OrganizerDragSlot &sharedOrganizerDragSlot();

} // namespace kinora::library
