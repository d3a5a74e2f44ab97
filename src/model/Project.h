#pragma once

#include "model/MusicTrack.h"
#include "model/VideoScene.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

namespace kinora {

using ScenePtr = std::shared_ptr<VideoScene>;

// The frame rates a project can be set to, lowest first.
inline constexpr std::array<int, 3> kProjectFrameRates{24, 30, 60};

// Where each of scenes this long starts when they play one after another: the sum of the
// durations before it, in seconds. Project::sceneStart answers by the same rule.
QList<double> sceneStartTimes(const QList<double> &durations);

// A scene and a time inside it, in seconds from the scene's start.
struct SceneTime
{
    ScenePtr scene;
    double localTime = 0;
};

// The open project. Lives on the main thread.
//
// Scenes play back to back in list order; global time is the sum of the durations of the
// scenes before a scene plus the time inside it. Setters notify only when the value changes;
// every write to the scene list notifies, equal or not.
class Project : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QList<kinora::ScenePtr> scenes READ scenes WRITE setScenes NOTIFY scenesChanged)
    Q_PROPERTY(std::optional<QUuid> selectedSceneID READ selectedSceneID WRITE setSelectedSceneID NOTIFY
                   selectedSceneIDChanged)
    Q_PROPERTY(kinora::ScenePtr selectedScene READ selectedScene NOTIFY selectedSceneChanged)
    Q_PROPERTY(double globalTime READ globalTime WRITE setGlobalTime NOTIFY globalTimeChanged)
    Q_PROPERTY(PlaybackState playbackState READ playbackState WRITE setPlaybackState NOTIFY playbackStateChanged)
    Q_PROPERTY(int fps READ fps WRITE setFps NOTIFY fpsChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(std::optional<kinora::MusicTrack> musicTrack READ musicTrack WRITE setMusicTrack NOTIFY
                   musicTrackChanged)

public:
    enum class PlaybackState { stopped, playing };
    Q_ENUM(PlaybackState)

    explicit Project(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);

    const QList<ScenePtr> &scenes() const { return m_scenes; }
    void setScenes(const QList<ScenePtr> &scenes);

    std::optional<QUuid> selectedSceneID() const { return m_selectedSceneID; }
    void setSelectedSceneID(const std::optional<QUuid> &id);

    // The first scene whose id is the selected one; null without a selection or a match.
    ScenePtr selectedScene() const;

    double globalTime() const { return m_globalTime; }
    void setGlobalTime(double time);

    PlaybackState playbackState() const { return m_playbackState; }
    void setPlaybackState(PlaybackState state);

    int fps() const { return m_fps; }
    void setFps(int fps);

    int width() const { return m_width; }
    void setWidth(int width);

    int height() const { return m_height; }
    void setHeight(int height);

    std::optional<MusicTrack> musicTrack() const { return m_musicTrack; }
    void setMusicTrack(const std::optional<MusicTrack> &musicTrack);

    // The sum of the scene durations.
    double totalDuration() const;

    // Where the scene with this id starts on the project's timeline: the length of the
    // scenes before it, in seconds. None when no scene has the id.
    std::optional<double> sceneStart(const QUuid &sceneID) const;

    // The playhead inside the selected scene: the global time less where the scene starts.
    // 0 without a selected scene.
    double playheadInSelectedScene() const;

    // Moves the playhead to `localTime` (clamped into the scene) inside the selected scene.
    void seek(double localTime);

    // The scene playing at global time `t` and the time inside it. A time on a boundary
    // belongs to the later scene; the end of the project (from one frame before it) and any
    // later time give the last scene at its end; a negative time gives the first scene.
    std::optional<SceneTime> sceneAtGlobalTime(double t) const;

    // Stops, or starts from the selected scene (rewinding to the start when at the end).
    void togglePlayback();

    // Appends a new scene, selecting it when nothing is selected.
    ScenePtr addScene(const QString &label, double duration);

    // Removes every scene with this scene's id; a removed selection moves to the first scene.
    void removeScene(const VideoScene &scene);

    // Takes out the scenes at `fromOffsets` (positions before the move), keeping their order,
    // and inserts them before the scene that stood at `toOffset` (at the end when it equals
    // the count). Positions outside the list are ignored.
    void moveScenes(const QList<qsizetype> &fromOffsets, qsizetype toOffset);

signals:
    void nameChanged();
    void scenesChanged();
    void selectedSceneIDChanged();
    // Emitted with selectedSceneIDChanged and scenesChanged: the selected scene may differ.
    void selectedSceneChanged();
    void globalTimeChanged();
    void playbackStateChanged();
    void fpsChanged();
    void widthChanged();
    void heightChanged();
    void musicTrackChanged();

private:
    template <typename T>
    void assign(T &field, const T &value, void (Project::*changed)());

    QString m_name = QStringLiteral("Untitled");
    QList<ScenePtr> m_scenes;
    std::optional<QUuid> m_selectedSceneID;
    double m_globalTime = 0;
    PlaybackState m_playbackState = PlaybackState::stopped;
    int m_fps = 60;
    int m_width = 1920;
    int m_height = 1080;
    std::optional<MusicTrack> m_musicTrack;
};

} // namespace kinora
