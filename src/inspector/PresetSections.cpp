/*
 * Shows presets as a grid of selectable tiles, with one section for camera motions and one for
 * media layouts. Each section listens to its scene, and its refresh() hands the current tile list
 * to showTiles(), which rebuilds the widgets only when the ids differ and otherwise just moves the
 * mark. A click goes to an editing command and doesn't touch the mark; that follows once the scene
 * signals the change and refresh() runs again.
 */
#include "inspector/PresetSections.h"

#include "controller/ProjectController.h"
#include "editing/CameraMotion.h"
#include "editing/SceneLayout.h"
#include "inspector/AdaptiveGrid.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetThumbs.h"

#include <QPainter>

namespace kinora::inspector {

// Newly made widgets join the end of the window's focus chain, so this moves them to where their
// container stands. It walks back to the nearest widget that takes Tab and is neither inside the
// container nor one of those being placed.
void placeInTabChain(QWidget *place, const QList<QWidget *> &widgets)
{
    QWidget *before = place->previousInFocusChain();
    while (before != place && !before->isWindow()
           && (!(before->focusPolicy() & Qt::TabFocus) || place->isAncestorOf(before)
               || widgets.contains(before)))
        before = before->previousInFocusChain();
    if (before == place || before->isWindow())
        return; // nothing before it: the chain is as good as any
    // Each widget becomes the anchor for the next: with A in front, t1 and t2 end up as A, t1, t2.
    for (QWidget *widget : widgets) {
        QWidget::setTabOrder(before, widget);
        before = widget;
    }
}

PresetGrid::PresetGrid(QWidget *parent) : QWidget(parent)
{
    m_grid = new AdaptiveGrid(this, AdaptiveGridMetrics{92, 8});
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the policy carries this flag; without it the grid
    // couldn't grow taller as its tiles wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PresetGrid::heightForWidth(int width) const
{
    return m_grid->heightForWidth(width);
}

void PresetGrid::showTiles(const QList<PresetTile> &tiles, const std::function<MotionTile *(const PresetTile &)> &makeTile)
{
    QList<std::optional<QString>> ids;
    for (const PresetTile &tile : tiles)
        ids.append(tile.id);
    // Ids are compared in order, so a reordered list also rebuilds. When they match, the widgets
    // stay, and with them the keyboard focus.
    if (ids != m_ids) {
        qDeleteAll(m_tiles);
        m_tiles.clear();
        QList<QWidget *> chain;
        for (const PresetTile &tile : tiles) {
            MotionTile *widget = makeTile(tile);
            m_grid->addWidget(widget);
            m_tiles.append(widget);
            chain.append(widget);
        }
        placeInTabChain(this, chain);
        m_ids = ids;
        ++m_rebuilds;
        updateGeometry();
    }
    // Runs after a rebuild as well, since new tiles start unmarked.
    for (qsizetype i = 0; i < tiles.size(); ++i)
        m_tiles.at(i)->setSelectedTile(tiles.at(i).selected);
}

CameraMotionSection::CameraMotionSection(ProjectController &controller, ScenePtr scene, QWidget *parent)
    : PresetGrid(parent), m_controller(&controller), m_scene(std::move(scene))
{
    setObjectName(QStringLiteral("cameraMotionSection"));
    connect(m_scene.get(), &VideoScene::cameraPresetChanged, this, &CameraMotionSection::refresh);
    // Which motions are available is worked out from the scene, so a change of its elements can
    // alter the list and not only the mark.
    connect(m_scene.get(), &VideoScene::elementsChanged, this, &CameraMotionSection::refresh);
    refresh();
}

void CameraMotionSection::refresh()
{
    showTiles(cameraMotionTiles(m_scene->cameraPreset(), CameraPreset::available(*m_scene)), [this](const PresetTile &tile) {
        auto *widget = new MotionTile(tile.name, MotionTilePreview::symbol(tile.symbol), this);
        // The id is copied into the handler because the tile reference is valid only during the
        // call.
        connect(widget, &MotionTile::clicked, this, [this, id = tile.id] { clicked(id); });
        return widget;
    });
}

void CameraMotionSection::clicked(const std::optional<QString> &id)
{
    const std::optional<CameraMotionChoice> choice = cameraMotionClick(m_scene->cameraPreset(), id);
    // No choice means the click asks for no change.
    if (!choice || !m_controller)
        return;
    editing::chooseCameraMotion(*m_controller, m_scene, choice->presetID);
}

LayoutSection::LayoutSection(ProjectController &controller, ScenePtr scene, QWidget *parent)
    : PresetGrid(parent), m_controller(&controller), m_scene(std::move(scene))
{
    setObjectName(QStringLiteral("layoutSection"));
    connect(m_scene.get(), &VideoScene::elementsChanged, this, &LayoutSection::refresh);
    refresh();
}

void LayoutSection::refresh()
{
    showTiles(layoutTiles(m_scene->heroLayoutPresetID()), [this](const PresetTile &tile) {
        // Needs a tile id that names a known preset, as the result is used directly. The spec is
        // copied so the preview can paint long after this call.
        const FramingSpec spec = PlacementPreset::preset(tile.id)->spec;
        MotionTilePreview preview{kPlacementThumbSize, [spec](QPainter &painter, const QRectF &rect, const QColor &ink) {
                                      // The thumbnail is painted from the origin, so the origin is
                                      // moved to the preview's corner first; MotionTile restores
                                      // the painter afterwards.
                                      painter.translate(rect.topLeft());
                                      paintPlacementPresetThumb(painter, spec, ink);
                                  }};
        auto *widget = new MotionTile(tile.name, std::move(preview), this);
        connect(widget, &MotionTile::clicked, this, [this, id = *tile.id] { tapped(id); });
        return widget;
    });
}

void LayoutSection::tapped(const QString &id)
{
    // The current layout is read at the time of the click, so the preset is chosen from the scene
    // as it is now, not as it was when the tile was made.
    if (m_controller)
        editing::reapplyMediaLayouts(*m_controller, m_scene, layoutTapPreset(m_scene->heroLayoutPresetID(), id));
}

} // namespace kinora::inspector
