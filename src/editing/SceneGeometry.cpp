/*
 * Answers geometry questions from the scene model and edits the animated defaults that those
 * answers depend on. heroIndex picks the main media element, heroPanGeometry places it on the
 * world plane, and heroScreenGeometry and heroHasExtent build on that placement. A size that can't
 * be determined comes back as zero extents or an empty optional, not as an error. For cursor
 * tracks, loadCursorSamples checks and unpacks the recording into parallel lists of the kind
 * cursorPosition interpolates. No state is kept between calls.
 */
#include "editing/SceneGeometry.h"

#include "editing/WorldPlane.h"
#include "model/Project.h"
#include "model/VideoScene.h"
#include "model/CameraPreset.h"
#include "model/FrameCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {


bool hasCursorTrack(const SceneElement &element)
{
    return element.kind == SceneElement::Kind::media && element.content && element.content->cursorSrc;
}

// All or nothing: a single item that is not a number rejects the whole list, because dropping it
// would shift later entries against the other lists. An empty array gives an empty list, not a
// failure.
std::optional<QList<double>> numberList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<double> numbers;
    const QJsonArray array = value.toArray();
    numbers.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isDouble())
            return std::nullopt;
        numbers << item.toDouble();
    }
    return numbers;
}

} // namespace

std::optional<double> animatedDefault(const SceneElement &element, QStringView name)
{
    if (!element.animation)
        return std::nullopt;
    if (const AnimatedProperty *property = element.animation->property(name))
        return property->defaultValue;
    return std::nullopt;
}

void setAnimatedDefault(SceneElement &element, const QString &name, double value)
{
    if (!element.animation)
        element.animation = AnimationProps{};
    if (AnimatedProperty *property = element.animation->property(name)) {
        property->defaultValue = value;
        return;
    }
    // Reached only when no property has this name, so the append can't create a duplicate. The new
    // property gets its own id and an empty keyframe list.
    element.animation->properties.append(AnimatedProperty{QUuid::createUuid(), name, value, {}});
}

void scaleAnimatedProperty(SceneElement &element, QStringView name, double factor)
{
    if (!element.animation)
        return;
    AnimatedProperty *property = element.animation->property(name);
    if (!property)
        return;
    // Default and keyframes are scaled together so that the animation keeps its shape relative to
    // its resting value.
    property->defaultValue *= factor;
    for (Keyframe &keyframe : property->keyframes)
        keyframe.value *= factor;
}

std::optional<qsizetype> heroIndex(const QList<SceneElement> &elements)
{
    std::optional<qsizetype> firstMedia;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // A cursor track wins over position in the list: with plain media at 0 and recorded media
        // at 1, the result is 1. The first plain media is only remembered as a fallback.
        if (hasCursorTrack(elements[i]))
            return i;
        if (!firstMedia && elements[i].kind == SceneElement::Kind::media)
            firstMedia = i;
    }
    return firstMedia;
}

bool heroHasExtent(const Project &project, const VideoScene &scene)
{
    const VisiblePlane plane = visiblePlaneSize(scene.camera(), OutputSize{project.width(), project.height()});
    const HeroPanGeometry hero = heroPanGeometry(scene.elements(), plane.camera);
    // Both halves stay 0 for a scene without media and for a device whose metrics or scale are
    // unknown, so those cases answer false.
    return hero.halfW > 0 && hero.halfH > 0;
}

HeroPanGeometry heroPanGeometry(const QList<SceneElement> &elements, const CameraConfig &camera)
{
    HeroPanGeometry geometry;
    geometry.planeX = camera.lookAtX;
    geometry.planeY = camera.lookAtY;
    const std::optional<qsizetype> index = heroIndex(elements);
    if (!index)
        return geometry;
    const SceneElement &hero = elements[*index];
    geometry.hero = hero;
    // An animated default takes precedence over the element's own x and y, and 0 stands in when
    // neither is set. Keyframe values play no part, so this is the resting position.
    geometry.planeX = animatedDefault(hero, u"position.x").value_or(hero.x.value_or(0));
    geometry.planeY = animatedDefault(hero, u"position.y").value_or(hero.y.value_or(0));
    if (isFlat(hero.frame)) {
        // Flat media takes its height from the solved framing, or 0.25 without one, and its width
        // from the aspect. A plane height of 0.4 with aspect 1.5 gives halfH 0.2 and halfW 0.3.
        const double ph = hero.framing && hero.framing->planeHeight ? *hero.framing->planeHeight : 0.25;
        geometry.halfH = ph * 0.5;
        geometry.halfW = ph * flatMediaAspect(hero.content) * 0.5;
    } else {
        const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(hero.frame->catalogID);
        // A device needs both catalogue metrics and a solved wrapper scale. If either is missing,
        // the extents stay 0, which callers read as unknown.
        if (entry && entry->metrics && hero.framing && hero.framing->wrapperScale) {
            const Footprint footprint = uprightFootprint(*entry->metrics);
            geometry.halfW = *hero.framing->wrapperScale * footprint.w * 0.5;
            geometry.halfH = *hero.framing->wrapperScale * footprint.h * 0.5;
        }
    }
    if (hero.framing && hero.framing->spec) {
        const FramingSpec &spec = *hero.framing->spec;
        geometry.region = {spec.regionX, spec.regionY, spec.regionW, spec.regionH, spec.margin};
    }
    return geometry;
}

// Starts from the body's placement and replaces only the half extents, so each early return still
// hands back a usable geometry and the centre stays the same.
HeroPanGeometry heroScreenGeometry(const QList<SceneElement> &elements, const CameraConfig &camera)
{
    HeroPanGeometry geometry = heroPanGeometry(elements, camera);
    if (!geometry.hero || isFlat(geometry.hero->frame) || !geometry.hero->framing
        || !geometry.hero->framing->wrapperScale)
        return geometry;
    const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(geometry.hero->frame->catalogID);
    // Written as !(x > 0) so that NaN is rejected along with zero and negative values.
    if (!entry || !entry->screenHeight || !entry->screenAspect || !(*entry->screenHeight > 0)
        || !(*entry->screenAspect > 0))
        return geometry;
    // The width follows from the height just computed: scale 2, screen height 0.5 and aspect 0.5
    // give halfH 0.5 and halfW 0.25.
    geometry.halfH = *geometry.hero->framing->wrapperScale * *entry->screenHeight * 0.5;
    geometry.halfW = geometry.halfH * *entry->screenAspect;
    return geometry;
}

bool supportsCursorFollow(const QList<SceneElement> &elements)
{
    // The first element with a cursor track decides alone, matching the choice heroIndex makes; a
    // later flat recording doesn't help if the first one sits in a device.
    for (const SceneElement &element : elements) {
        if (hasCursorTrack(element))
            return isFlat(element.frame);
    }
    return false;
}

std::optional<PlaneSize> mediaPlaneSize(const FramingState &framing, const std::optional<ScreenContent> &content,
                                        const std::optional<FrameDescriptor> &frame)
{
    // A plane height takes precedence over a device scale. Unlike heroPanGeometry, there is no
    // fallback height here: without either value the result is empty.
    if (framing.planeHeight)
        return PlaneSize{*framing.planeHeight * flatMediaAspect(content), *framing.planeHeight};
    if (!framing.wrapperScale || !frame || !frame->catalogID)
        return std::nullopt;
    const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(*frame->catalogID);
    if (!entry || !entry->metrics)
        return std::nullopt;
    const Footprint footprint = uprightFootprint(*entry->metrics);
    return PlaneSize{*framing.wrapperScale * footprint.w, *framing.wrapperScale * footprint.h};
}

QList<ZoomSegment> normalizedZoomSegments(const QList<ZoomSegment> &segments, double sceneDuration)
{
    // The lower bound lets a segment starting at 0 survive even in a scene of zero length.
    const double bound = std::max(sceneDuration, 0.1);
    QList<ZoomSegment> kept;
    for (const ZoomSegment &segment : segments) {
        if (segment.end > 0 && segment.start < segment.end && segment.start < bound)
            kept << segment;
    }
    // The stable sort keeps segments with equal starts in their given order, so the result is the
    // same on each call.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; });
    return kept;
}

std::optional<CursorSamples> loadCursorSamples(const SceneElement &element, const AssetLookup &assets)
{
    // The lookup is tested as well because calling an empty std::function throws.
    if (!element.content || !element.content->cursorSrc || !assets)
        return std::nullopt;
    const QString &source = *element.content->cursorSrc;
    if (!source.startsWith(kAssetUrlPrefix))
        return std::nullopt;
    const std::optional<QByteArray> bytes = assets(source.mid(kAssetUrlPrefix.size()));
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const auto times = numberList(top.value(QLatin1String("t")));
    const auto xs = numberList(top.value(QLatin1String("x")));
    const auto ys = numberList(top.value(QLatin1String("y")));
    // cursorPosition pairs the three lists by index, so tracks with unequal lengths are refused,
    // as is one without samples.
    if (!times || !xs || !ys || times->isEmpty() || times->size() != xs->size() || times->size() != ys->size())
        return std::nullopt;
    CursorSamples samples{*times, *xs, *ys, {}};
    // Clicks are optional: a missing or non-array value reads as an empty array. Malformed entries
    // are skipped one by one without rejecting the track.
    const QJsonArray clicks = top.value(QLatin1String("clicks")).toArray();
    for (const QJsonValue &item : clicks) {
        if (!item.isObject())
            continue;
        const QJsonObject click = item.toObject();
        const QJsonValue t = click.value(QLatin1String("t"));
        const QJsonValue down = click.value(QLatin1String("d"));
        // The pressed flag may be a boolean or a number, where any value but 0 counts as pressed.
        // Releases are dropped.
        const bool pressed = down.isBool() ? down.toBool() : (down.isDouble() && down.toDouble() != 0);
        if (t.isDouble() && pressed)
            samples.presses << t.toDouble();
    }
    std::sort(samples.presses.begin(), samples.presses.end());
    return samples;
}

CursorPoint cursorPosition(double t, const QList<double> &times, const QList<double> &xs, const QList<double> &ys)
{
    const qsizetype n = std::min({times.size(), xs.size(), ys.size()});
    if (n == 0)
        return {};
    // NaN is caught here because its comparisons are all false: it would slip past both end
    // checks, and with a single sample the code below would read beyond the list.
    if (t <= times[0] || std::isnan(t))
        return {xs[0], ys[0]};
    if (t >= times[n - 1])
        return {xs[n - 1], ys[n - 1]};
    qsizetype lo = 0, hi = n - 1;
    // Binary search that relies on ascending times and keeps times[lo] <= t < times[hi] until the
    // two are neighbours. For times 0, 1, 3 and t = 2 it ends at lo = 1, and f = (2 - 1) / 2 =
    // 0.5.
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (times[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    const double gap = times[lo + 1] - times[lo];
    // Samples almost at the same time would mean dividing by a value near zero, so the earlier one
    // is held instead.
    const double f = gap > 1e-6 ? (t - times[lo]) / gap : 0;
    return {xs[lo] + f * (xs[lo + 1] - xs[lo]), ys[lo] + f * (ys[lo + 1] - ys[lo])};
}

std::optional<QList<AnimatedProperty>> presetCameraProperties(const std::optional<QString> &presetID, double duration)
{
    const std::optional<CameraPreset> preset = CameraPreset::preset(presetID);
    if (!preset)
        return std::nullopt;
    // Keeps the closing keyframe apart from the opening one at time 0 even when the duration is 0.
    const double end = std::max(duration, 0.1);
    QList<AnimatedProperty> properties;
    for (const CameraPreset::Track &track : preset->tracks) {
        // The default is set apart from the keyframes: 1 for distance and 0 for other tracks,
        // whatever values the track runs between.
        const double rest = track.property == u"distance" ? 1.0 : 0.0;
        properties << AnimatedProperty{QUuid::createUuid(), track.property, rest,
                                       {Keyframe{QUuid::createUuid(), 0, track.from, track.ease},
                                        Keyframe{QUuid::createUuid(), end, track.to, track.ease}}};
    }
    return properties;
}

} // namespace kinora::editing
