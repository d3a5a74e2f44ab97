/*
 * Keeps the scene list, the selection and the playhead, and converts between global time and a
 * time inside a scene. The selection is stored as an id and looked up in the list on each request,
 * so it may match no scene, and list edits announce the selected scene too. Conversions add up
 * durations in list order; moving or removing scenes shifts the later starts but leaves the stored
 * global time alone.
 */
#include "model/Project.h"

#include <QUuid>

#include <algorithm>

namespace kinora {

Project::Project(QObject *parent) : QObject(parent) {}

// Stores before it emits, so a slot that reads the property back already gets the new value.
template <typename T>
void Project::assign(T &field, const T &value, void (Project::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void Project::setName(const QString &name) { assign(m_name, name, &Project::nameChanged); }

void Project::setScenes(const QList<ScenePtr> &scenes)
{
    QList<ScenePtr> kept; // `scenes` may be this project's own list
    // Other methods dereference the entries of m_scenes without a check, so nulls have to be
    // dropped here.
    for (const ScenePtr &scene : scenes) {
        if (scene) // a null entry would stand for no scene at all
            kept.append(scene);
    }
    m_scenes = std::move(kept);
    emit scenesChanged();
    emit selectedSceneChanged();
}

void Project::setSelectedSceneID(const std::optional<QUuid> &id)
{
    if (m_selectedSceneID == id)
        return;
    m_selectedSceneID = id;
    emit selectedSceneIDChanged();
    emit selectedSceneChanged();
}

ScenePtr Project::selectedScene() const
{
    if (!m_selectedSceneID)
        return nullptr;
    for (const ScenePtr &scene : m_scenes) {
        if (scene->id() == *m_selectedSceneID)
            return scene;
    }
    return nullptr;
}

void Project::setGlobalTime(double time) { assign(m_globalTime, time, &Project::globalTimeChanged); }
void Project::setPlaybackState(PlaybackState state) { assign(m_playbackState, state, &Project::playbackStateChanged); }
void Project::setFps(int fps) { assign(m_fps, fps, &Project::fpsChanged); }
void Project::setWidth(int width) { assign(m_width, width, &Project::widthChanged); }
void Project::setHeight(int height) { assign(m_height, height, &Project::heightChanged); }

void Project::setMusicTrack(const std::optional<MusicTrack> &musicTrack)
{
    assign(m_musicTrack, musicTrack, &Project::musicTrackChanged);
}

double Project::totalDuration() const
{
    double total = 0;
    for (const ScenePtr &scene : m_scenes)
        total += scene->duration();
    return total;
}

void Project::seek(double localTime)
{
    const ScenePtr scene = selectedScene();
    if (!scene)
        return;
    // Written so that NaN becomes 0 as well. With scenes of 5 s and 8 s and the second selected,
    // seek(10) is cut to 8 and puts the playhead at 13.
    double t = localTime > 0 ? localTime : 0.0;
    t = std::min(t, scene->duration());
    setGlobalTime(sceneStart(scene->id()).value_or(0) + t);
}

QList<double> sceneStartTimes(const QList<double> &durations)
{
    QList<double> starts;
    starts.reserve(durations.size());
    // Durations 5, 8 and 3 give the starts 0, 5 and 13.
    double start = 0;
    for (double duration : durations) {
        starts.append(start);
        start += duration;
    }
    return starts;
}

std::optional<double> Project::sceneStart(const QUuid &sceneID) const
{
    QList<double> durations;
    std::optional<qsizetype> index;
    for (const ScenePtr &scene : m_scenes) {
        // Taken before the append, so the size equals this scene's position. The first match wins,
        // as in selectedScene().
        if (!index && scene->id() == sceneID)
            index = durations.size();
        durations.append(scene->duration());
    }
    if (!index)
        return std::nullopt;
    return sceneStartTimes(durations).at(*index);
}

double Project::playheadInSelectedScene() const
{
    const ScenePtr selected = selectedScene();
    return selected ? m_globalTime - sceneStart(selected->id()).value_or(0) : 0.0;
}

std::optional<SceneTime> Project::sceneAtGlobalTime(double t) const
{
    double start = 0;
    for (const ScenePtr &scene : m_scenes) {
        // Strictly less, so a boundary goes to the later scene: with 5 s and 8 s, t = 5 fails 5 <
        // 5, passes 5 < 13 and gives the second scene at 0.
        if (t < start + scene->duration())
            return SceneTime{scene, t - start};
        start += scene->duration();
    }
    if (m_scenes.isEmpty())
        return std::nullopt;
    if (start - 1.0 / m_fps <= t)
        return SceneTime{m_scenes.last(), m_scenes.last()->duration()};
    return std::nullopt;
}

void Project::togglePlayback()
{
    if (m_scenes.isEmpty())
        return;
    if (m_playbackState == PlaybackState::playing) {
        setPlaybackState(PlaybackState::stopped);
        return;
    }
    if (!m_selectedSceneID)
        setSelectedSceneID(m_scenes.first()->id());
    // Selection and playhead are settled before the state turns to playing, so listeners to that
    // change find both in place.
    if (totalDuration() <= m_globalTime) {
        setGlobalTime(0);
        setSelectedSceneID(m_scenes.first()->id());
    }
    setPlaybackState(PlaybackState::playing);
}

ScenePtr Project::addScene(const QString &label, double duration)
{
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), label, duration);
    m_scenes.append(scene);
    emit scenesChanged();
    emit selectedSceneChanged();
    // Selected only after the append, so selectedScene() can already find the new scene when the
    // selection signals go out.
    if (!m_selectedSceneID)
        setSelectedSceneID(scene->id());
    return scene;
}

void Project::removeScene(const VideoScene &scene)
{
    // Copied first: removing the list entry may release the last owner of `scene` and leave the
    // reference dangling.
    const QUuid id = scene.id();
    m_scenes.removeIf([&id](const ScenePtr &candidate) { return candidate->id() == id; });
    emit scenesChanged();
    emit selectedSceneChanged();
    // Until this runs, a removed selection matches nothing and selectedScene() is null for the
    // slots called above.
    if (m_selectedSceneID == id)
        setSelectedSceneID(m_scenes.isEmpty() ? std::nullopt : std::optional<QUuid>(m_scenes.first()->id()));
}

void Project::moveScenes(const QList<qsizetype> &fromOffsets, qsizetype toOffset)
{
    const qsizetype count = m_scenes.size();
    // One flag per position, so an offset given twice moves its scene once.
    QList<bool> moving(count, false);
    for (qsizetype offset : fromOffsets) {
        if (offset >= 0 && offset < count)
            moving[offset] = true;
    }
    toOffset = std::clamp<qsizetype>(toOffset, 0, count);

    QList<ScenePtr> taken;
    QList<ScenePtr> before; // the staying scenes that stood before toOffset
    QList<ScenePtr> after;
    for (qsizetype i = 0; i < count; ++i) {
        if (moving[i])
            taken.append(m_scenes[i]);
        else if (i < toOffset)
            before.append(m_scenes[i]);
        else
            after.append(m_scenes[i]);
    }
    // Scenes A B C D with offsets 0 and 2 and toOffset 3: before is B, taken is A C, after is D,
    // giving B A C D.
    m_scenes = before + taken + after;
    emit scenesChanged();
    emit selectedSceneChanged();
}

} // namespace kinora
