#pragma once

// Scenes, hero media and generated cursor tracks for the camera rig tests.
#include "editing/CameraRig.h"
#include "model/SceneElement.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QUuid>

#include <cmath>
#include <functional>

namespace kinora::testing {

inline const QString kTrackName = QStringLiteral("take.cursor.json");

// A recorded cursor, 120 samples a second over `seconds`, at `at(t)` (fractions of the
// capture area); presses at `presses`.
inline QByteArray cursorTrackJson(double seconds, const std::function<QPointF(double)> &at,
                                  const QList<double> &presses = {})
{
    QJsonArray ts, xs, ys, clicks;
    const int count = int(std::round(seconds * 120)) + 1;
    for (int i = 0; i < count; ++i) {
        const double t = i / 120.0;
        const QPointF p = at(t);
        ts.append(t);
        xs.append(p.x());
        ys.append(p.y());
    }
    for (double t : presses) {
        clicks.append(QJsonObject{{"t", t}, {"d", true}});
        clicks.append(QJsonObject{{"t", t + 0.08}, {"d", false}});
    }
    return QJsonDocument(QJsonObject{{"v", 1}, {"rate", 120}, {"capW", 1920}, {"capH", 1080}, {"t", ts}, {"x", xs},
                                     {"y", ys}, {"shapes", QJsonArray()}, {"clicks", clicks}})
        .toJson(QJsonDocument::Compact);
}

// The document's assets: only the track.
inline editing::AssetLookup trackLookup(QByteArray track)
{
    return [track](const QString &name) -> std::optional<QByteArray> {
        if (name == kTrackName)
            return track;
        return std::nullopt;
    };
}

// A flat 16:9 recording with a cursor track at (x, y) on the plane, `planeHeight` tall.
inline SceneElement heroMedia(double x = 0, double y = 0.06, double planeHeight = 0.3)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    e.key = QStringLiteral("pw-media-hero");
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.width = 1920;
    content.height = 1080;
    content.cursorSrc = QStringLiteral("plinkwave-asset://") + kTrackName;
    e.content = content;
    e.x = x;
    e.y = y;
    FramingState framing;
    framing.planeHeight = planeHeight;
    framing.solvedAspect = 16.0 / 9.0;
    e.framing = framing;
    return e;
}

inline ZoomSegment zoom(double start, double end, double level, std::optional<bool> autoTarget = false,
                        std::optional<double> u = std::nullopt, std::optional<double> v = std::nullopt)
{
    return ZoomSegment{QUuid::createUuid(), start, end, level, autoTarget, u, v};
}

inline const AnimatedProperty *property(const AnimationProps &animation, const QString &name)
{
    return animation.property(name);
}

// The keyframe value of `name` at time t (within a microsecond); NaN when there is none.
inline double valueAt(const AnimationProps &animation, const QString &name, double t)
{
    if (const AnimatedProperty *p = animation.property(name)) {
        for (const Keyframe &k : p->keyframes) {
            if (std::abs(k.time - t) < 1e-6)
                return k.value;
        }
    }
    return std::nan("");
}

inline QList<double> timesOf(const AnimationProps &animation, const QString &name)
{
    QList<double> times;
    if (const AnimatedProperty *p = animation.property(name)) {
        for (const Keyframe &k : p->keyframes)
            times << k.time;
    }
    return times;
}

} // namespace kinora::testing
