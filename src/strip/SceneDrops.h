#pragma once

#include "library/AssetDropOptions.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QMimeData;

namespace kinora {

class FavoritesStore;
class ProjectController;

namespace ui {
class HapticPerformer;
}

namespace strip {

// A scene tile's drag: the scene's id in upper case as plain text, for other programs, and
// the window and the scene under a type of our own, which is what a reorder needs.
QString sceneDragMimeType();
std::unique_ptr<QMimeData> sceneDragMimeData(const QUuid &window, const QUuid &scene);
struct SceneDragData
{
    QUuid window;
    QUuid scene;
};
std::optional<SceneDragData> sceneDragData(const QMimeData &data);

// Where the reorder marker stands and where the dragged scene goes when the pointer is over
// the tile at `target`: after it when dragged to the right, before it when dragged to the
// left. None over the dragged scene's own tile.
std::optional<qsizetype> reorderInsertion(qsizetype from, qsizetype target);

// How a drop target answers the drag over it.
enum class DropAnswer {
    refused,   // not ours to take
    move,      // a scene tile to reorder
    copy,      // an organizer item to add
    forbidden, // an organizer item this scene cannot take
};

// The drags that end on the scene strip: tiles dragged into a new order, organizer items
// dropped on a tile (they become its media) or on the add-scene button (a new scene). Holds
// the strip's drag state; the lane and the button forward their drag events here and draw
// what it says.
class SceneStripDrops : public QObject
{
    Q_OBJECT
public:
    SceneStripDrops(ProjectController &controller, library::OrganizerDragSlot &slot, QUuid window,
                    FavoritesStore &favorites, ui::HapticPerformer &haptics, QObject *parent = nullptr);

    // ---- A tile as drag source
    // The drag's data; any organizer payload left from a drag that ended nowhere goes.
    std::unique_ptr<QMimeData> beginTileDrag(const QUuid &scene);
    // The drag ended, dropped or not.
    void endTileDrag();

    // Whether a drag is one the strip may take somewhere: this strip's tile drag or a live
    // organizer drag.
    bool wantsDrag(const QMimeData &data) const;

    // ---- The tiles as drop targets; `tile` is the tile under the pointer, none in a gap
    DropAnswer hoverTiles(std::optional<qsizetype> tile, const QMimeData &data);
    void leaveTiles();
    bool dropOnTile(qsizetype tile, const QMimeData &data);

    // ---- The add-scene button as drop target
    DropAnswer enterPlus(const QMimeData &data);
    void leavePlus();
    bool dropOnPlus(const QMimeData &data);

    // ---- State, for drawing
    const std::optional<QUuid> &draggingSceneID() const { return m_draggingSceneID; }
    const std::optional<qsizetype> &dropInsertionIndex() const { return m_dropInsertionIndex; }
    const std::optional<QUuid> &assetDropSceneID() const { return m_assetDropSceneID; }
    // "Add" or "Replace" on the tile an organizer drag hovers.
    std::optional<library::AssetDropVerb> assetDropVerb() const { return m_assetDropVerb; }
    bool plusDropTargeted() const { return m_plusDropTargeted; }

signals:
    void insertionChanged();
    void assetDropChanged();
    void plusTargetedChanged();
    void draggingChanged();

private:
    // The scene of this window's own tile drag in `data`; none for anything else.
    std::optional<QUuid> ownSceneDrag(const QMimeData &data) const;
    void setInsertion(std::optional<qsizetype> index);
    void setAssetDrop(std::optional<QUuid> scene, std::optional<library::AssetDropVerb> verb);
    void setPlusTargeted(bool targeted);
    void setDragging(std::optional<QUuid> scene);

    QPointer<ProjectController> m_controller;
    library::OrganizerDragSlot &m_slot;
    QUuid m_window;
    FavoritesStore &m_favorites;
    ui::HapticPerformer &m_haptics;
    std::optional<QUuid> m_draggingSceneID;
    std::optional<qsizetype> m_dropInsertionIndex;
    std::optional<QUuid> m_assetDropSceneID;
    std::optional<library::AssetDropVerb> m_assetDropVerb;
    bool m_plusDropTargeted = false;
};

} // namespace strip
} // namespace kinora
