#pragma once

#include "model/Keyframes.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"
#include "model/Segments.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QImage;

namespace kinora {

// One rendered thumbnail of a scene's filmstrip; null when the slot has no picture yet.
// Two entries are the same when they hold the same image object.
using FilmstripImage = std::shared_ptr<const QImage>;

// The shortest and the longest a scene may last, in seconds: edits keep a scene's duration
// within them, and a duration read from a file is brought within them.
inline constexpr double kShortestSceneDuration = 0.1;
inline constexpr double kLongestSceneDuration = 600.0;

// `seconds` brought within the scene duration limits; a value that is not a number becomes
// the shortest.
double boundedSceneDuration(double seconds);

// The element that decides a scene's length, and the length it gives.
struct MediaDuration
{
    SceneElement element;
    double duration = 0;

    friend bool operator==(const MediaDuration &, const MediaDuration &) = default;
};

// One scene of the project. Lives on the main thread.
//
// Every setter compares the new value with the stored one by the value's own equality and
// emits its change signal only when they differ. The in-place edits updateElements() and
// updateBackgroundImage() always emit once, without comparing.
class VideoScene : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(std::optional<QString> compositionID READ compositionID WRITE setCompositionID NOTIFY compositionIDChanged)
    Q_PROPERTY(std::optional<int> compositionWidth READ compositionWidth CONSTANT)
    Q_PROPERTY(std::optional<int> compositionHeight READ compositionHeight CONSTANT)
    Q_PROPERTY(QList<kinora::FilmstripImage> filmstrip READ filmstrip WRITE setFilmstrip NOTIFY filmstripChanged)
    Q_PROPERTY(QList<kinora::SceneElement> elements READ elements WRITE setElements NOTIFY elementsChanged)
    Q_PROPERTY(std::optional<kinora::CameraConfig> camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(std::optional<kinora::LightingConfig> lighting READ lighting WRITE setLighting NOTIFY lightingChanged)
    Q_PROPERTY(std::optional<kinora::VideoScene::EffectTable> postProcessing READ postProcessing WRITE
                   setPostProcessing NOTIFY postProcessingChanged)
    Q_PROPERTY(std::optional<QString> backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY
                   backgroundColorChanged)
    Q_PROPERTY(std::optional<kinora::SceneBackgroundImage> backgroundImage READ backgroundImage WRITE
                   setBackgroundImage NOTIFY backgroundImageChanged)
    Q_PROPERTY(std::optional<kinora::SceneBackgroundDynamic> backgroundDynamic READ backgroundDynamic WRITE
                   setBackgroundDynamic NOTIFY backgroundDynamicChanged)
    Q_PROPERTY(std::optional<kinora::AnimationProps> cameraAnimation READ cameraAnimation WRITE setCameraAnimation
                   NOTIFY cameraAnimationChanged)
    Q_PROPERTY(std::optional<QString> cameraPreset READ cameraPreset WRITE setCameraPreset NOTIFY cameraPresetChanged)
    Q_PROPERTY(QList<kinora::ZoomSegment> zoomSegments READ zoomSegments WRITE setZoomSegments NOTIFY
                   zoomSegmentsChanged)
    Q_PROPERTY(QList<kinora::CalloutSegment> calloutSegments READ calloutSegments WRITE setCalloutSegments NOTIFY
                   calloutSegmentsChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded CONSTANT)

public:
    using EffectTable = QMap<QString, EffectConfig>;

    VideoScene(const QUuid &id, const QString &label, double duration, QObject *parent = nullptr);

    // A scene owned through a shared pointer whose last release on another thread hands the
    // destruction to the scene's own thread.
    static std::shared_ptr<VideoScene> create(const QUuid &id, const QString &label, double duration);

    QUuid id() const { return m_id; }

    QString label() const { return m_label; }
    void setLabel(const QString &label);

    double duration() const { return m_duration; }
    void setDuration(double duration);

    std::optional<QString> compositionID() const { return m_compositionID; }
    void setCompositionID(const std::optional<QString> &compositionID);

    std::optional<int> compositionWidth() const { return m_compositionWidth; }
    std::optional<int> compositionHeight() const { return m_compositionHeight; }
    bool isLoaded() const { return m_isLoaded; }

    QList<FilmstripImage> filmstrip() const { return m_filmstrip; }
    void setFilmstrip(const QList<FilmstripImage> &filmstrip);

    const QList<SceneElement> &elements() const { return m_elements; }
    void setElements(const QList<SceneElement> &elements);
    // Edits the element list in place; always notifies once, even when nothing changed.
    void updateElements(const std::function<void(QList<SceneElement> &)> &edit);

    std::optional<CameraConfig> camera() const { return m_camera; }
    void setCamera(const std::optional<CameraConfig> &camera);

    std::optional<LightingConfig> lighting() const { return m_lighting; }
    void setLighting(const std::optional<LightingConfig> &lighting);

    std::optional<EffectTable> postProcessing() const { return m_postProcessing; }
    void setPostProcessing(const std::optional<EffectTable> &postProcessing);

    std::optional<QString> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QString> &backgroundColor);

    std::optional<SceneBackgroundImage> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const std::optional<SceneBackgroundImage> &backgroundImage);
    // Edits the background picture in place; always notifies once.
    void updateBackgroundImage(const std::function<void(std::optional<SceneBackgroundImage> &)> &edit);

    std::optional<SceneBackgroundDynamic> backgroundDynamic() const { return m_backgroundDynamic; }
    void setBackgroundDynamic(const std::optional<SceneBackgroundDynamic> &backgroundDynamic);

    std::optional<AnimationProps> cameraAnimation() const { return m_cameraAnimation; }
    void setCameraAnimation(const std::optional<AnimationProps> &cameraAnimation);

    std::optional<QString> cameraPreset() const { return m_cameraPreset; }
    void setCameraPreset(const std::optional<QString> &cameraPreset);

    const QList<ZoomSegment> &zoomSegments() const { return m_zoomSegments; }
    void setZoomSegments(const QList<ZoomSegment> &zoomSegments);

    const QList<CalloutSegment> &calloutSegments() const { return m_calloutSegments; }
    void setCalloutSegments(const QList<CalloutSegment> &calloutSegments);

    // Elements of `kind`, counting the slices of one clip once.
    int elementCount(SceneElement::Kind kind) const;

    // The video clip that plays longest (the earliest one among equals) and its length in
    // seconds of the scene, never below 0; nothing when the scene has no playable video.
    std::optional<MediaDuration> longestMediaDuration() const;

    // At least one media element and at least one text or logo element.
    bool hasMediaWithTextOrLogo() const;

    // A copy of the first media element fitted with `contain` whose framing leaves a free
    // band beside the media, where text can go.
    std::optional<SceneElement> primaryMediaElement() const;

    // The placement preset of the scene's hero media element: the first media element with
    // a source, else the first media element.
    std::optional<QString> heroLayoutPresetID() const;

signals:
    void labelChanged();
    void durationChanged();
    void compositionIDChanged();
    void filmstripChanged();
    void elementsChanged();
    void cameraChanged();
    void lightingChanged();
    void postProcessingChanged();
    void backgroundColorChanged();
    void backgroundImageChanged();
    void backgroundDynamicChanged();
    void cameraAnimationChanged();
    void cameraPresetChanged();
    void zoomSegmentsChanged();
    void calloutSegmentsChanged();

private:
    template <typename T>
    void assign(T &field, const T &value, void (VideoScene::*changed)());

    const QUuid m_id;
    QString m_label;
    double m_duration = 0;
    std::optional<QString> m_compositionID;
    std::optional<int> m_compositionWidth;
    std::optional<int> m_compositionHeight;
    QList<FilmstripImage> m_filmstrip;
    QList<SceneElement> m_elements;
    std::optional<CameraConfig> m_camera;
    std::optional<LightingConfig> m_lighting;
    std::optional<EffectTable> m_postProcessing;
    std::optional<QString> m_backgroundColor;
    std::optional<SceneBackgroundImage> m_backgroundImage;
    std::optional<SceneBackgroundDynamic> m_backgroundDynamic;
    std::optional<AnimationProps> m_cameraAnimation;
    std::optional<QString> m_cameraPreset;
    QList<ZoomSegment> m_zoomSegments;
    QList<CalloutSegment> m_calloutSegments;
    bool m_isLoaded = false;
};

} // namespace kinora
