/*
 * Decides what happens to tile drags and organizer drags over the scene strip and carries out
 * their drops. A tile drag is known by its window and scene ids in the mime data, checked against
 * the scene that beginTileDrag recorded; an organizer drag is peeked from the shared slot and
 * received only once its drop is acceptable. Hovering sets marker, badge and button state through
 * setters that signal only real changes, and a drop clears that state and then edits the project
 * through the controller.
 */
#include "strip/SceneDrops.h"

#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "library/AssetTransfer.h"
#include "library/AssetsIntoScenes.h"
#include "platform/ui/Haptics.h"

#include <QByteArray>
#include <QMimeData>

namespace kinora::strip {

namespace {

// None when the scene is no longer in the project, which can happen while its tile is being
// dragged.
std::optional<qsizetype> sceneIndex(const Project &project, const QUuid &id)
{
    const QList<ScenePtr> &scenes = project.scenes();
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i)->id() == id)
            return i;
    }
    return std::nullopt;
}

} // namespace

QString sceneDragMimeType()
{
    return QStringLiteral("application/x-plinkwave-kinora-scene");
}

std::unique_ptr<QMimeData> sceneDragMimeData(const QUuid &window, const QUuid &scene)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(scene.toString(QUuid::WithoutBraces).toUpper());
    // The two ids are joined by one space. An id without braces holds no space itself, so
    // sceneDragData can split on it and demand exactly two parts.
    data->setData(sceneDragMimeType(),
                  window.toString(QUuid::WithoutBraces).toLatin1() + ' ' + scene.toString(QUuid::WithoutBraces).toLatin1());
    return data;
}

std::optional<SceneDragData> sceneDragData(const QMimeData &data)
{
    if (!data.hasFormat(sceneDragMimeType()))
        return std::nullopt;
    const QList<QByteArray> parts = data.data(sceneDragMimeType()).split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    // QUuid::fromString gives a null id for text it cannot parse, so the null check below also
    // turns away malformed data.
    SceneDragData drag{QUuid::fromString(QLatin1String(parts.at(0))), QUuid::fromString(QLatin1String(parts.at(1)))};
    if (drag.window.isNull() || drag.scene.isNull())
        return std::nullopt;
    return drag;
}

// The result counts gaps in the row as it stands, with the dragged scene still in it. Dragging
// from 1 onto tile 3 gives 4, the gap after that tile; dragging from 3 onto tile 1 gives 1, the
// gap before it.
std::optional<qsizetype> reorderInsertion(qsizetype from, qsizetype target)
{
    if (from == target)
        return std::nullopt;
    return from < target ? target + 1 : target;
}

SceneStripDrops::SceneStripDrops(ProjectController &controller, library::OrganizerDragSlot &slot, QUuid window,
                                 FavoritesStore &favorites, ui::HapticPerformer &haptics, QObject *parent)
    : QObject(parent), m_controller(&controller), m_slot(slot), m_window(window), m_favorites(favorites),
      m_haptics(haptics)
{
}

// The scene has to be recorded before the drag runs, because ownSceneDrag accepts only the scene
// held in m_draggingSceneID.
std::unique_ptr<QMimeData> SceneStripDrops::beginTileDrag(const QUuid &scene)
{
    m_slot.clear();
    setDragging(scene);
    return sceneDragMimeData(m_window, scene);
}

// Also runs after a successful drop, which has cleared both values already; the setters then find
// no change and signal nothing.
void SceneStripDrops::endTileDrag()
{
    setInsertion(std::nullopt);
    setDragging(std::nullopt);
}

// Matching the window alone is not enough: the scene must also be the one being dragged now, so a
// tile drag of another window, or data from an earlier drag, is not taken for ours.
std::optional<QUuid> SceneStripDrops::ownSceneDrag(const QMimeData &data) const
{
    const std::optional<SceneDragData> drag = sceneDragData(data);
    if (!drag || drag->window != m_window || drag->scene != m_draggingSceneID)
        return std::nullopt;
    return drag->scene;
}

bool SceneStripDrops::wantsDrag(const QMimeData &data) const
{
    return ownSceneDrag(data) || m_slot.peekAcrossWindows(data, m_window);
}

DropAnswer SceneStripDrops::hoverTiles(std::optional<qsizetype> under, const QMimeData &data)
{
    if (!m_controller)
        return DropAnswer::refused;
    const Project &project = m_controller->project();
    const qsizetype index = under.value_or(-1);
    // An index outside the scene list counts as a gap, so the lookups below need no further range
    // check.
    const std::optional<qsizetype> tile =
        index >= 0 && index < project.scenes().size() ? std::optional<qsizetype>(index) : std::nullopt;
    if (const std::optional<QUuid> dragged = ownSceneDrag(data)) {
        const std::optional<qsizetype> from = sceneIndex(project, *dragged);
        if (!from || !tile) {
            setInsertion(std::nullopt);
            return DropAnswer::refused;
        }
        // Over the dragged scene's own tile this clears the marker, yet the answer stays a move:
        // dropping there is accepted and changes nothing.
        setInsertion(reorderInsertion(*from, *tile));
        return DropAnswer::move;
    }
    const auto payload = m_slot.peekAcrossWindows(data, m_window);
    if (!payload || !tile) {
        setAssetDrop(std::nullopt, std::nullopt);
        return DropAnswer::refused;
    }
    const ScenePtr &scene = project.scenes().at(*tile);
    const std::optional<library::AssetDropVerb> verb = library::assetDropOptions(**payload, *scene).media;
    // An organizer item the scene cannot take is answered as forbidden, which keeps it apart from
    // a drag that is not ours or is over a gap.
    if (!verb) {
        setAssetDrop(std::nullopt, std::nullopt);
        return DropAnswer::forbidden;
    }
    setAssetDrop(scene->id(), verb);
    return DropAnswer::copy;
}

void SceneStripDrops::leaveTiles()
{
    setInsertion(std::nullopt);
    setAssetDrop(std::nullopt, std::nullopt);
}

bool SceneStripDrops::dropOnTile(qsizetype tile, const QMimeData &data)
{
    if (!m_controller)
        return false;
    ProjectController &controller = *m_controller;
    const Project &project = controller.project();
    if (tile < 0 || tile >= project.scenes().size())
        return false;
    if (const std::optional<QUuid> dragged = ownSceneDrag(data)) {
        const std::optional<qsizetype> from = sceneIndex(project, *dragged);
        if (!from)
            return false;
        // Marker and drag state go before the scenes are reordered, so whatever the move sets off
        // finds no marker index that belongs to the old order.
        setInsertion(std::nullopt);
        setDragging(std::nullopt);
        if (const std::optional<qsizetype> to = reorderInsertion(*from, tile))
            moveScene(controller, {*from}, *to);
        // True even when the scene was dropped on its own tile: the drop was ours, there was just
        // nothing to move.
        return true;
    }
    const auto peeked = m_slot.peekAcrossWindows(data, m_window);
    setAssetDrop(std::nullopt, std::nullopt);
    if (!peeked)
        return false;
    // Held by value rather than by reference into the scene list, since the calls below work on
    // the controller and could change that list.
    const ScenePtr scene = project.scenes().at(tile);
    if (!library::assetDropOptions(**peeked, *scene).media)
        return false;
    // The scene's verdict was taken on the peeked payload, so an item it cannot take never gets as
    // far as being received. Receiving can still fail, and then nothing is added.
    auto payload = library::receiveOrganizerDrop(m_slot, controller, data, m_window);
    if (!payload)
        return false;
    library::handleAssetDrop(controller, *payload, scene->id(), library::AssetDropDestination::media, m_favorites);
    return true;
}

DropAnswer SceneStripDrops::enterPlus(const QMimeData &data)
{
    const auto payload = m_slot.peekAcrossWindows(data, m_window);
    if (!payload || !m_controller)
        return DropAnswer::refused;
    if (!library::canBecomeMedia(**payload)) {
        setPlusTargeted(false);
        return DropAnswer::forbidden;
    }
    setPlusTargeted(true);
    return DropAnswer::copy;
}

void SceneStripDrops::leavePlus()
{
    setPlusTargeted(false);
}

bool SceneStripDrops::dropOnPlus(const QMimeData &data)
{
    setPlusTargeted(false);
    if (!m_controller)
        return false;
    const auto peeked = m_slot.peekAcrossWindows(data, m_window);
    if (!peeked || !library::canBecomeMedia(**peeked))
        return false;
    auto payload = library::receiveOrganizerDrop(m_slot, *m_controller, data, m_window);
    if (!payload)
        return false;
    // No scene id is passed here, where a drop on a tile names its scene.
    library::handleAssetDrop(*m_controller, *payload, std::nullopt, library::AssetDropDestination::media, m_favorites);
    return true;
}

// Hovering calls this on every drag move, so the comparison is what keeps the haptic cue and the
// signal to one per change of gap.
void SceneStripDrops::setInsertion(std::optional<qsizetype> index)
{
    if (index == m_dropInsertionIndex)
        return;
    m_dropInsertionIndex = index;
    // One cue each time the marker shows up or moves, none when it goes.
    if (index)
        m_haptics.performAlignment();
    emit insertionChanged();
}

// Scene and verb change together under one signal, and both are stored before it goes out, so a
// listener never sees a new scene with an old verb.
void SceneStripDrops::setAssetDrop(std::optional<QUuid> scene, std::optional<library::AssetDropVerb> verb)
{
    if (scene == m_assetDropSceneID && verb == m_assetDropVerb)
        return;
    m_assetDropSceneID = scene;
    m_assetDropVerb = verb;
    emit assetDropChanged();
}

void SceneStripDrops::setPlusTargeted(bool targeted)
{
    if (targeted == m_plusDropTargeted)
        return;
    m_plusDropTargeted = targeted;
    emit plusTargetedChanged();
}

void SceneStripDrops::setDragging(std::optional<QUuid> scene)
{
    if (scene == m_draggingSceneID)
        return;
    m_draggingSceneID = scene;
    emit draggingChanged();
}

} // namespace kinora::strip
