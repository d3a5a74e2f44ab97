/*
 * Writes the timeline statements that move framed media between their own layout pose and a
 * centred one, depending on when texts or logos show. The text spans are first merged into
 * windows; inside a window the media sits in its own pose, outside it in the centre pose. Both
 * poses come from the same plane geometry, and their size ratio becomes the object's scale. Media
 * that does not qualify for the glide only has its scale reset to 1.
 */
#include "editing/LayoutScript.h"

#include "preview/PageText.h"

#include <algorithm>

namespace kinora::editing {

using preview::jsNumber;
using preview::jsString;

namespace {

// The properties the glide writes. An element with keyframes on one of them is left out, as two
// sets of tweens would drive the same value.
const QStringList kInPlaceProperties = {QStringLiteral("position.x"), QStringLiteral("position.y"),
                                        QStringLiteral("scale"),      QStringLiteral("scale.x"),
                                        QStringLiteral("scale.y"),    QStringLiteral("scale.z")};

bool keyframedInPlace(const SceneElement &element)
{
    if (!element.animation)
        return false;
    for (const AnimatedProperty &property : element.animation->properties) {
        if (!property.keyframes.isEmpty() && kInPlaceProperties.contains(property.name))
            return true;
    }
    return false;
}

// How much larger the centred media is than its own layout: plane heights of 4 and 6 give 1.5.
// Wrapper scales are compared when the plane heights cannot be; with neither usable there is no
// ratio and so no glide.
std::optional<double> scaleRatio(const FramingState &own, const FramingState &centre)
{
    if (own.planeHeight && centre.planeHeight && *own.planeHeight > 1e-9)
        return *centre.planeHeight / *own.planeHeight;
    if (own.wrapperScale && centre.wrapperScale && *own.wrapperScale > 1e-9)
        return *centre.wrapperScale / *own.wrapperScale;
    return std::nullopt;
}

struct Pose
{
    double x = 0;
    double y = 0;
    // Relative to the element's own layout size, which is 1.
    double scale = 1;
};

// Both ends are written out, so a tween does not depend on where an earlier one left the object.
// By default fromTo applies its start values on creation; immediateRender: false prevents that, or
// later moves would disturb the opening pose.
void appendTween(QString &out, const char *target, const char *axis, double from, double to, double duration,
                 double at)
{
    out += QStringLiteral("  tl.fromTo(") + QLatin1String(target) + QStringLiteral(", { '") + QLatin1String(axis)
           + QStringLiteral("': ") + jsNumber(from) + QStringLiteral(" }, { '") + QLatin1String(axis)
           + QStringLiteral("': ") + jsNumber(to) + QStringLiteral(", duration: ") + jsNumber(duration)
           + QStringLiteral(", ease: 'pwMinJerk', immediateRender: false, lazy: false }, ") + jsNumber(at)
           + QStringLiteral(");\n");
}

void appendMove(QString &out, const Pose &from, const Pose &to, double duration, double at)
{
    appendTween(out, "obj.position", "x", from.x, to.x, duration, at);
    appendTween(out, "obj.position", "y", from.y, to.y, duration, at);
    for (const char *axis : {"x", "y", "z"})
        appendTween(out, "obj.scale", axis, from.scale, to.scale, duration, at);
}

} // namespace

// For texts at 0–2, 3–5 and 8–8.5 the first two merge into 0–5, while the third stands alone and
// is dropped as shorter than 1 s. A missing start counts as 0 and a missing end as the scene's
// duration.
QList<TextWindow> textWindows(const QList<SceneElement> &elements, double duration)
{
    QList<TextWindow> spans;
    for (const SceneElement &element : elements) {
        if (element.kind != SceneElement::Kind::text && element.kind != SceneElement::Kind::logo)
            continue;
        const TextWindow span{element.startTime.value_or(0), element.endTime.value_or(duration)};
        if (span.end - span.start > 0.01)
            spans << span;
    }
    std::stable_sort(spans.begin(), spans.end(), [](const TextWindow &a, const TextWindow &b) { return a.start < b.start; });
    QList<TextWindow> merged;
    for (const TextWindow &span : std::as_const(spans)) {
        // A gap of 2 s or more leaves room for a move out and a move back of up to 1 s each
        // without overlap.
        if (merged.isEmpty() || span.start >= merged.last().end + 2.0)
            merged << span;
        else
            merged.last().end = std::max(merged.last().end, span.end);
    }
    QList<TextWindow> windows;
    for (const TextWindow &window : std::as_const(merged)) {
        // Length is tested after merging, so short texts close together can still form a window.
        if (window.end - window.start >= 1.0)
            windows << window;
    }
    return windows;
}

QString elementLayoutScript(const QList<SceneElement> &elements, double duration,
                            const std::optional<CameraConfig> &camera, OutputSize output)
{
    const std::optional<PlacementPreset> centered = PlacementPreset::preset(QStringLiteral("centered"));
    if (!centered)
        return {};
    const QList<TextWindow> windows = textWindows(elements, duration);
    const double d = duration;
    QString out;
    for (const SceneElement &element : elements) {
        if (element.kind != SceneElement::Kind::media || !element.framing)
            continue;
        out += QStringLiteral("obj = pwo[") + jsString(element.key) + QStringLiteral("];\n");
        out += QStringLiteral("if (obj) {\n");
        // Done for framed media with or without a glide, so a scale left on the object does not
        // carry over.
        out += QStringLiteral("  obj.scale.x = 1; obj.scale.y = 1; obj.scale.z = 1;\n");
        const std::optional<FramingSpec> &spec = element.framing->spec;
        // The glide needs a spec with cover fit or a free band, no keyframes on the glided
        // properties, and at least one window to return for.
        const bool qualifies = spec && !keyframedInPlace(element)
                               && (spec->fit == FramingSpec::Fit::cover || spec->freeBand()) && !windows.isEmpty();
        std::optional<double> ratio;
        PlaneGeometry own, centre;
        if (qualifies) {
            own = elementPlaneGeometry(element.content, element.frame, *spec, camera, output);
            centre = elementPlaneGeometry(element.content, element.frame, centered->spec, camera, output);
            ratio = scaleRatio(own.framing, centre.framing);
        }
        if (ratio) {
            const Pose ownPose{own.x, own.y, 1.0};
            const Pose centrePose{centre.x, centre.y, *ratio};
            const double first = windows.first().start;
            // The scene opens in the centre unless text shows from the very start.
            const Pose start = first > 0.001 ? centrePose : ownPose;
            out += QStringLiteral("  tl.set(obj.position, { x: ") + jsNumber(start.x) + QStringLiteral(", y: ")
                   + jsNumber(start.y) + QStringLiteral(", immediateRender: false }, 0);\n");
            out += QStringLiteral("  tl.set(obj.scale, { x: ") + jsNumber(start.scale) + QStringLiteral(", y: ")
                   + jsNumber(start.scale) + QStringLiteral(", z: ") + jsNumber(start.scale)
                   + QStringLiteral(", immediateRender: false }, 0);\n");
            // The sets above do not render at once, so the centred pose is also assigned directly
            // for the time before the timeline first renders.
            if (first > 0.001) {
                out += QStringLiteral("  obj.position.x = ") + jsNumber(centre.x) + QStringLiteral("; obj.position.y = ")
                       + jsNumber(centre.y) + QStringLiteral(";\n");
                out += QStringLiteral("  obj.scale.x = ") + jsNumber(*ratio) + QStringLiteral("; obj.scale.y = ")
                       + jsNumber(*ratio) + QStringLiteral("; obj.scale.z = ") + jsNumber(*ratio) + QStringLiteral(";\n");
            }
            // In a 10 s scene a window of 3–6 gives a move to the own pose from 2 to 3 and one
            // back from 6 to 7. Near the scene's ends the moves shorten: a window starting at 0.4
            // is reached by a 0.4 s move from 0.
            for (const TextWindow &window : windows) {
                if (window.start > 0.001) {
                    const double length = std::min(window.start, 1.0);
                    appendMove(out, centrePose, ownPose, length, window.start - length);
                }
                if (window.end < d - 0.001)
                    appendMove(out, ownPose, centrePose, std::min(d - window.end, 1.0), window.end);
            }
        }
        out += QStringLiteral("}\n");
    }
    return out;
}

} // namespace kinora::editing
