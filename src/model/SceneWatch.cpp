/*
 * Keeps a set of callbacks connected to whichever scenes are being followed. A project signal
 * leads to follow(), which compares the scene list with the remembered one and rebuilds the scene
 * connections from the stored groups if it differs; the scene-change callbacks run after that.
 */
#include "model/SceneWatch.h"

namespace kinora {

SceneWatch::SceneWatch(Project &project, Follow mode, QObject *parent)
    : QObject(parent), m_project(&project), m_follow(mode)
{
    const auto changed = mode == Follow::selectedScene ? &Project::selectedSceneChanged : &Project::scenesChanged;
    m_projectConnection = connect(&project, changed, this, [this] {
        follow();
        // A copy: what runs may add to the list.
        const QList<std::function<void()>> runs = m_onScenesChanged;
        for (const std::function<void()> &run : runs)
            run();
    });
    // No group exists yet, so there is nothing to connect; onSceneSignals() connects each group to
    // this list as it is added.
    m_followed = followedScenes();
}

void SceneWatch::onSceneSignals(std::initializer_list<SceneSignal> sceneSignals, std::function<void()> run)
{
    if (!m_project)
        return;
    m_groups << Group{QList<SceneSignal>(sceneSignals), std::move(run)};
    connectGroup(m_groups.last());
}

void SceneWatch::onScenesChanged(std::function<void()> run)
{
    if (m_project)
        m_onScenesChanged << std::move(run);
}

void SceneWatch::stop()
{
    disconnect(m_projectConnection);
    for (const QMetaObject::Connection &connection : std::as_const(m_sceneConnections))
        disconnect(connection);
    m_sceneConnections.clear();
    m_followed.clear();
    m_groups.clear();
    m_onScenesChanged.clear();
    // With no project, later registrations are ignored and followedScenes() returns an empty list.
    m_project = nullptr;
}

QList<ScenePtr> SceneWatch::followedScenes() const
{
    if (!m_project)
        return {};
    if (m_follow == Follow::everyScene)
        return m_project->scenes();
    const ScenePtr selected = m_project->selectedScene();
    return selected ? QList<ScenePtr>{selected} : QList<ScenePtr>{};
}

void SceneWatch::follow()
{
    const QList<ScenePtr> scenes = followedScenes();
    // An unchanged list keeps its connections; reconnecting without the disconnects below would
    // make callbacks run twice.
    if (scenes == m_followed)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_sceneConnections))
        disconnect(connection);
    m_sceneConnections.clear();
    m_followed = scenes;
    for (const Group &group : std::as_const(m_groups))
        connectGroup(group);
}

void SceneWatch::connectGroup(const Group &group)
{
    for (const ScenePtr &scene : std::as_const(m_followed)) {
        // Each signal gets its own connection, so two signals from one edit run the callback
        // twice.
        for (const SceneSignal signal : group.sceneSignals)
            m_sceneConnections << connect(scene.get(), signal, this, group.run);
    }
}

} // namespace kinora
