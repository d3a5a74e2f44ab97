/*
 * Holds one scene's editable state and answers questions about its elements. Setters pass through
 * assign(), which stores and signals only on a real difference, while the update methods edit in
 * place and signal every time. The queries walk the element list in order, so where several
 * elements qualify equally, the earlier one is chosen.
 */
#include "model/VideoScene.h"

#include <algorithm>

#include <QSet>
#include <QThread>

namespace kinora {

double boundedSceneDuration(double seconds)
{
    // Negated so that NaN also falls to the shortest duration; infinity ends at the longest.
    if (!(seconds >= kShortestSceneDuration))
        return kShortestSceneDuration;
    return std::min(seconds, kLongestSceneDuration);
}


VideoScene::VideoScene(const QUuid &id, const QString &label, double duration, QObject *parent)
    : QObject(parent), m_id(id), m_label(label), m_duration(duration)
{
}

std::shared_ptr<VideoScene> VideoScene::create(const QUuid &id, const QString &label, double duration)
{
    // A QObject must not be deleted directly from a foreign thread while its own may be delivering
    // events to it. If the last reference goes elsewhere, deleteLater() hands the deletion to the
    // scene's own event loop.
    return std::shared_ptr<VideoScene>(new VideoScene(id, label, duration), [](VideoScene *scene) {
        if (scene->thread() == QThread::currentThread())
            delete scene;
        else
            scene->deleteLater();
    });
}

// Stores before it signals, so slots read the new value. A slot that writes the same value back
// meets the equality check, which stops the signals from going round in circles.
template <typename T>
void VideoScene::assign(T &field, const T &value, void (VideoScene::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void VideoScene::setLabel(const QString &label) { assign(m_label, label, &VideoScene::labelChanged); }
// Stores the duration as given; boundedSceneDuration() is not applied here.
void VideoScene::setDuration(double duration) { assign(m_duration, duration, &VideoScene::durationChanged); }

void VideoScene::setCompositionID(const std::optional<QString> &compositionID)
{
    assign(m_compositionID, compositionID, &VideoScene::compositionIDChanged);
}

void VideoScene::setFilmstrip(const QList<FilmstripImage> &filmstrip)
{
    assign(m_filmstrip, filmstrip, &VideoScene::filmstripChanged);
}

void VideoScene::setElements(const QList<SceneElement> &elements)
{
    assign(m_elements, elements, &VideoScene::elementsChanged);
}

// Hands out the live list, which spares copying and comparing it. The signal follows even if
// `edit` changed nothing, and it comes once, however many changes `edit` made.
void VideoScene::updateElements(const std::function<void(QList<SceneElement> &)> &edit)
{
    edit(m_elements);
    emit elementsChanged();
}

void VideoScene::setCamera(const std::optional<CameraConfig> &camera)
{
    assign(m_camera, camera, &VideoScene::cameraChanged);
}

void VideoScene::setLighting(const std::optional<LightingConfig> &lighting)
{
    assign(m_lighting, lighting, &VideoScene::lightingChanged);
}

void VideoScene::setPostProcessing(const std::optional<EffectTable> &postProcessing)
{
    assign(m_postProcessing, postProcessing, &VideoScene::postProcessingChanged);
}

void VideoScene::setBackgroundColor(const std::optional<QString> &backgroundColor)
{
    assign(m_backgroundColor, backgroundColor, &VideoScene::backgroundColorChanged);
}

void VideoScene::setBackgroundImage(const std::optional<SceneBackgroundImage> &backgroundImage)
{
    assign(m_backgroundImage, backgroundImage, &VideoScene::backgroundImageChanged);
}

// Works like updateElements(): the edit may also set or clear the optional itself, and the signal
// follows regardless.
void VideoScene::updateBackgroundImage(const std::function<void(std::optional<SceneBackgroundImage> &)> &edit)
{
    edit(m_backgroundImage);
    emit backgroundImageChanged();
}

void VideoScene::setBackgroundDynamic(const std::optional<SceneBackgroundDynamic> &backgroundDynamic)
{
    assign(m_backgroundDynamic, backgroundDynamic, &VideoScene::backgroundDynamicChanged);
}

void VideoScene::setCameraAnimation(const std::optional<AnimationProps> &cameraAnimation)
{
    assign(m_cameraAnimation, cameraAnimation, &VideoScene::cameraAnimationChanged);
}

void VideoScene::setCameraPreset(const std::optional<QString> &cameraPreset)
{
    assign(m_cameraPreset, cameraPreset, &VideoScene::cameraPresetChanged);
}

void VideoScene::setZoomSegments(const QList<ZoomSegment> &zoomSegments)
{
    assign(m_zoomSegments, zoomSegments, &VideoScene::zoomSegmentsChanged);
}

void VideoScene::setCalloutSegments(const QList<CalloutSegment> &calloutSegments)
{
    assign(m_calloutSegments, calloutSegments, &VideoScene::calloutSegmentsChanged);
}

int VideoScene::elementCount(SceneElement::Kind kind) const
{
    QSet<QUuid> identities;
    for (const SceneElement &element : m_elements) {
        // Elements with the same sliceGroupID count as one. Two slices of one group plus one
        // ungrouped element of this kind give 2.
        if (element.kind == kind)
            identities.insert(element.sliceGroupID.value_or(element.id));
    }
    return int(identities.size());
}

std::optional<MediaDuration> VideoScene::longestMediaDuration() const
{
    std::optional<MediaDuration> winner;
    for (const SceneElement &element : m_elements) {
        if (element.kind != SceneElement::Kind::media || !element.content)
            continue;
        const ScreenContent &content = *element.content;
        // The same conditions as ScreenContent::videoDuration(): a missing or zero rate must not
        // reach the division below.
        if (content.type != ScreenContent::Kind::video || !content.frameCount || *content.frameCount < 1
            || !content.extractFps || !(*content.extractFps > 0))
            continue;
        const double speed = element.playbackSpeed.value_or(1.0);
        // Zero, negative and NaN speeds are skipped, as the length is divided by the speed.
        if (!(speed > 0))
            continue;
        // Source seconds left after the offset, stretched by the speed: 300 frames at 30 per
        // second with offset 2 and speed 2 give (10 - 2) / 2 = 4. An endTime of 3 then cuts that
        // to 3.
        double length = (double(*content.frameCount) / *content.extractFps - element.sourceOffset.value_or(0.0)) / speed;
        if (element.endTime && *element.endTime < length)
            length = *element.endTime;
        // The strict comparison leaves the earlier element in place on a tie.
        if (!winner || length > winner->duration)
            winner = MediaDuration{element, length};
    }
    // A length that is not positive (or not a number at all) reads as an empty clip.
    if (winner && !(winner->duration > 0))
        winner->duration = 0;
    return winner;
}

bool VideoScene::hasMediaWithTextOrLogo() const
{
    bool media = false;
    bool textOrLogo = false;
    for (const SceneElement &element : m_elements) {
        media = media || element.kind == SceneElement::Kind::media;
        textOrLogo = textOrLogo || element.kind == SceneElement::Kind::text || element.kind == SceneElement::Kind::logo;
    }
    return media && textOrLogo;
}

std::optional<SceneElement> VideoScene::primaryMediaElement() const
{
    for (const SceneElement &element : m_elements) {
        if (element.kind != SceneElement::Kind::media || !element.framing || !element.framing->spec)
            continue;
        const FramingSpec &spec = *element.framing->spec;
        // Takes the first media element that is framed as `contain` and has a free band; other
        // media elements are passed over, even if they come earlier.
        if (spec.fit == FramingSpec::Fit::contain && spec.freeBand())
            return element;
    }
    return std::nullopt;
}

std::optional<QString> VideoScene::heroLayoutPresetID() const
{
    // Points into m_elements, which stays unchanged during this const method.
    const SceneElement *hero = nullptr;
    for (const SceneElement &element : m_elements) {
        if (element.kind != SceneElement::Kind::media)
            continue;
        // A media element with a source wins at once. Otherwise the first media element is kept as
        // a fallback: with A lacking a source and B having one, B is the hero; if neither has one,
        // it is A.
        if (element.content && element.content->src && !element.content->src->isEmpty()) {
            hero = &element;
            break;
        }
        if (!hero)
            hero = &element;
    }
    // There is no second choice: if the hero has no framing spec, the result is empty even when
    // another media element has one.
    if (!hero || !hero->framing || !hero->framing->spec)
        return std::nullopt;
    return hero->framing->spec->presetID;
}

} // namespace kinora
