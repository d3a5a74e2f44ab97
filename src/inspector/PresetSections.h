#pragma once

#include "inspector/PresetTiles.h"
#include "model/Project.h"

#include <QPointer>
#include <QWidget>

namespace kinora {
class ProjectController;
}

// The scene's preset grids: Camera Motion and Layout. Each is a grid of MotionTiles that
// follows the scene (its stored choice and the elements that decide what is offered) and
// forwards a click to the controller.
namespace kinora::inspector {

class AdaptiveGrid;
class MotionTile;

// Puts `widgets`, in this order, into the Tab chain where `place` stands in it: right after the
// last widget before `place` that Tab stops at. Widgets made after the rest of the window
// (tiles made anew when the offered presets change) otherwise join the chain at its end.
void placeInTabChain(QWidget *place, const QList<QWidget *> &widgets);

// A grid of preset tiles; the tiles are made anew only when the offered presets change, and
// otherwise only their marks move.
class PresetGrid : public QWidget
{
    Q_OBJECT

public:
    explicit PresetGrid(QWidget *parent = nullptr);

    // Shows `tiles`; `makeTile` makes the widget of a tile that is not there yet.
    void showTiles(const QList<PresetTile> &tiles, const std::function<MotionTile *(const PresetTile &)> &makeTile);
    QList<MotionTile *> tiles() const { return m_tiles; }
    // How often tiles were made anew (a measure for tests and the benchmark).
    int rebuilds() const { return m_rebuilds; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    AdaptiveGrid *m_grid = nullptr;
    QList<MotionTile *> m_tiles;
    QList<std::optional<QString>> m_ids;
    int m_rebuilds = 0;
};

// "Camera Motion": "None" and the presets offered for the scene's media; a click applies the
// preset as one step "Change Camera Motion".
class CameraMotionSection : public PresetGrid
{
    Q_OBJECT

public:
    CameraMotionSection(ProjectController &controller, ScenePtr scene, QWidget *parent = nullptr);

private:
    void refresh();
    void clicked(const std::optional<QString> &id);

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
};

// "Layout": one tile per layout preset drawn as a miniature; a tap lays out every media
// element of the scene on it, a tap on the current one goes back to the default layout.
class LayoutSection : public PresetGrid
{
    Q_OBJECT

public:
    LayoutSection(ProjectController &controller, ScenePtr scene, QWidget *parent = nullptr);

private:
    void refresh();
    void tapped(const QString &id);

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
};

} // namespace kinora::inspector
