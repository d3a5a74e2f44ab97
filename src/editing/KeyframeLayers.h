#pragma once

#include "controller/ControllerTypes.h"
#include "model/VideoScene.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kinora {
class ProjectController;
namespace preview {
class PreviewEngine;
}
} // namespace kinora

// The keyframe view of the selected scene (the controller's keyframeLayers): built from the
// model when an element of the scene is keyframed, otherwise read back from the scene's
// timeline in the preview page, so that tweens that only the page has (word entrances,
// exits, visibility, layout, callouts, the camera) still show as points.
namespace kinora::editing {

// Whether the scene's layers come from the model: one of its elements has an animation.
bool hasKeyframedElements(const VideoScene &scene);

// One layer per element with an animation, in element order; `playheadTime` is the time
// within the scene at which each row's current value is taken.
QList<KeyframeLayer> keyframeLayersFromModel(const VideoScene &scene, double playheadTime);

// A row of a read-back entry: {name: text, times: [numbers]}; nothing for another shape.
std::optional<KeyframeProperty> keyframePropertyFromPageEntry(const QVariantMap &entry);
// A layer of a read-back entry: {target: text, properties: [rows]}; the rows of the wrong
// shape are dropped, and without a row left there is no layer.
std::optional<KeyframeLayer> keyframeLayerFromPageEntry(const QVariantMap &entry);
// The page's answer as a list of entries; nothing unless it is a list of objects.
std::optional<QList<QVariantMap>> timelineEntries(const QVariant &answer);

// The read-back script of one composition's timeline: per animated target, the variables
// its tweens animate with their start and end times as fractions of the timeline. A
// composition without a timeline of its own gives an empty list.
QString extractTimelineDataScript(const QString &compositionID);

// Runs the read-back script; `done` gets the entries, or nothing when the evaluation failed
// (logged as "extractTimelineData") or the answer was not a list of objects.
void extractTimelineData(preview::PreviewEngine &engine, const QString &compositionID,
                         std::function<void(std::optional<QList<QVariantMap>>)> done);

// Keeps one controller's keyframeLayers. Every rebuild supersedes the ones before it: a
// read-back that answers after a newer rebuild began, or once the selected scene is another
// one, is dropped, so the layers always belong to the selected scene as last asked for.
class KeyframeLayerSync : public QObject
{
    Q_OBJECT
public:
    // A child of the controller.
    explicit KeyframeLayerSync(ProjectController &controller);

    void rebuild();
    // Read-backs asked for and not yet answered or dropped.
    int pendingReadBacks() const { return m_pending; }

private:
    void loadFromPage(quint64 generation);

    ProjectController &m_controller;
    quint64 m_generation = 0;
    int m_pending = 0;
};

// Gives the controller its keyframe layers: the controller's rebuild hook runs its sync
// (made on the first call).
KeyframeLayerSync &installKeyframeLayers(ProjectController &controller);

} // namespace kinora::editing
