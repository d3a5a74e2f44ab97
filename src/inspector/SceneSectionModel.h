#pragma once

#include "model/Project.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kinora {
class ProjectController;
}

// The Scene section's rules and view state: the scene's name and duration as the user edits
// them, and the offer to match the duration to the scene's longest video.
namespace kinora::inspector {

// The duration field's limits and step, in seconds.
inline constexpr double kSceneDurationMinimum = 0.25;
inline constexpr double kSceneDurationMaximum = 600.0;
inline constexpr double kSceneDurationStep = 0.25;

// A released duration goes to the nearest quarter second, halves away from zero.
double committedSceneDuration(double seconds);

// The "Match Media Length" button: the duration it sets and the tip's message.
struct MatchMediaOffer
{
    double target = 0;
    QString message;

    friend bool operator==(const MatchMediaOffer &, const MatchMediaOffer &) = default;
};

// Offered when the scene's longest video (`mediaLength`, none without video) and its duration
// differ by more than 0.26 s; the target is the length rounded up to the quarter second,
// within 0.25 ... 600 s. The comparison uses the length itself, so a video longer than the
// longest scene keeps the offer after matching.
std::optional<MatchMediaOffer> matchMediaOffer(std::optional<double> mediaLength, double sceneDuration);

// The Scene section of one scene: holds what the name and duration fields show, seeds it from
// the scene (when made and whenever the scene's label or duration changes) and commits only
// what the user ends: a name on Return, a duration when its edit ends. Seeding never commits.
class SceneSectionModel : public QObject
{
    Q_OBJECT

public:
    SceneSectionModel(ProjectController &controller, ScenePtr scene, QObject *parent = nullptr);

    const ScenePtr &scene() const { return m_scene; }
    const QString &name() const { return m_name; }
    double duration() const { return m_duration; }
    std::optional<MatchMediaOffer> matchOffer() const;

    // The user typed: the view state changes, the scene does not.
    void editName(const QString &name);
    void editDuration(double seconds);

    // Return in the name field: renames the scene (the controller trims and refuses empty or
    // unchanged names), then shows the name the scene now has.
    void submitName();
    // The duration field's edit ended: the value goes to the quarter second and, when that
    // differs from the scene's duration, becomes the scene's duration as one undo step.
    void durationEditingEnded();
    // "Match Media Length": fits the scene to its longest video.
    void matchMedia();

signals:
    // The name or the duration shown was set from the scene (or rounded at the end of an edit).
    void nameSeeded();
    void durationSeeded();
    void matchOfferChanged();

private:
    void seedName();
    void seedDuration();

    QPointer<ProjectController> m_controller;
    ScenePtr m_scene;
    QString m_name;
    double m_duration = 3.0;
};

} // namespace kinora::inspector
