#pragma once

#include "model/Project.h"

#include <QList>
#include <QObject>

#include <functional>
#include <initializer_list>

namespace kinora {

// How a view follows the project's scenes: the selected scene, or every scene. The view names
// the scene signals it cares about with what to run on them, and what to run when the followed
// scenes may have changed (Project::selectedSceneChanged, or Project::scenesChanged for every
// scene); by then the watch has moved its connections to the scenes it now follows. Destroying
// the watch, or stop(), ends every connection it made.
class SceneWatch final : public QObject
{
public:
    using SceneSignal = void (VideoScene::*)();
    enum class Follow { selectedScene, everyScene };

    SceneWatch(Project &project, Follow mode, QObject *parent);

    // Runs `run` whenever a followed scene sends one of `sceneSignals`.
    void onSceneSignals(std::initializer_list<SceneSignal> sceneSignals, std::function<void()> run);
    // Runs `run` after the followed scenes may have changed.
    void onScenesChanged(std::function<void()> run);
    // Ends every connection; the watch follows nothing from then on.
    void stop();

private:
    struct Group
    {
        QList<SceneSignal> sceneSignals;
        std::function<void()> run;
    };

    QList<ScenePtr> followedScenes() const;
    void follow();
    void connectGroup(const Group &group);

    Project *m_project = nullptr;
    Follow m_follow;
    QList<Group> m_groups;
    QList<ScenePtr> m_followed;
    QList<QMetaObject::Connection> m_sceneConnections;
    QList<std::function<void()>> m_onScenesChanged;
    QMetaObject::Connection m_projectConnection;
};

} // namespace kinora
