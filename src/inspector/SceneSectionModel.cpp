/*
 * Keeps the edited name and duration apart from the scene's own until an edit is committed.
 * Commits go through the controller, and the scene's change signals then seed the view state
 * again, which in turn notifies the fields. The match offer is not stored but computed from the
 * scene on each request.
 */
#include "inspector/SceneSectionModel.h"

#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "editing/SceneFit.h"
#include "widgets/TimeLabels.h"

#include <cmath>

namespace kinora::inspector {

double committedSceneDuration(double seconds)
{
    // 1.1 becomes 4.4, then 4, then 1.0; 1.125 becomes 4.5, then 5, then 1.25. No limits are
    // applied here.
    return std::round(seconds * 4) * 0.25;
}

std::optional<MatchMediaOffer> matchMediaOffer(std::optional<double> mediaLength, double sceneDuration)
{
    // The tolerance is a little over one quarter-second step, so rounding the target up does not
    // by itself bring the offer back: a 7.3 s video sets 7.5 s, which is only 0.2 s off.
    if (!mediaLength || std::abs(*mediaLength - sceneDuration) <= 0.26)
        return std::nullopt;
    const double target = editing::quarterSeconds(*mediaLength);
    return MatchMediaOffer{target, QStringLiteral("Set the scene duration to ") + widgets::formatSecondsLabel(target)};
}

SceneSectionModel::SceneSectionModel(ProjectController &controller, ScenePtr scene, QObject *parent)
    : QObject(parent), m_controller(&controller), m_scene(std::move(scene))
{
    m_name = m_scene->label();
    m_duration = m_scene->duration();
    connect(m_scene.get(), &VideoScene::labelChanged, this, &SceneSectionModel::seedName);
    connect(m_scene.get(), &VideoScene::durationChanged, this, [this] {
        seedDuration();
        emit matchOfferChanged();
    });
    connect(m_scene.get(), &VideoScene::elementsChanged, this, &SceneSectionModel::matchOfferChanged);
}

std::optional<MatchMediaOffer> SceneSectionModel::matchOffer() const
{
    const std::optional<MediaDuration> longest = m_scene->longestMediaDuration();
    return matchMediaOffer(longest ? std::optional<double>(longest->duration) : std::nullopt, m_scene->duration());
}

void SceneSectionModel::editName(const QString &name)
{
    m_name = name;
}

void SceneSectionModel::editDuration(double seconds)
{
    m_duration = seconds;
}

void SceneSectionModel::submitName()
{
    if (m_controller)
        renameScene(*m_controller, m_scene, m_name);
    // A refused name changes no label and so triggers no signal; seeding here still replaces the
    // rejected text in the field.
    seedName();
}

void SceneSectionModel::durationEditingEnded()
{
    const double rounded = committedSceneDuration(m_duration);
    // The field is told before the comparison, because when the rounded value equals the scene's
    // duration no change signal follows and the field would keep the unrounded number.
    m_duration = rounded;
    emit durationSeeded();
    if (rounded != m_scene->duration() && m_controller)
        setSceneDuration(*m_controller, m_scene, rounded, SceneRefresh::rebuild);
}

void SceneSectionModel::matchMedia()
{
    if (m_controller)
        editing::fitSceneToMedia(*m_controller, m_scene);
}

void SceneSectionModel::seedName()
{
    m_name = m_scene->label();
    emit nameSeeded();
}

void SceneSectionModel::seedDuration()
{
    m_duration = m_scene->duration();
    emit durationSeeded();
}

} // namespace kinora::inspector
