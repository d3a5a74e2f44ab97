/*
 * Moves and scales scene elements to suit a new output size. relayoutForAspectRatio copies each
 * scene's elements, lets relayoutElements alter the copy in place, and stores the copy only when
 * that reports a change. The project must already hold its new size, because the target is read
 * from it while the old size comes from the caller.
 */
#include "editing/AspectRelayout.h"

#include "controller/ElementUndo.h"
#include "controller/ProjectController.h"
#include "editing/EditingText.h"
#include "editing/SceneGeometry.h"

namespace kinora::editing {

namespace {

constexpr double kTextDefaultX = 760;
constexpr double kTextDefaultY = 480;

} // namespace

bool relayoutElements(QList<SceneElement> &elements, const std::optional<CameraConfig> &camera, OutputSize from,
                      OutputSize to)
{
    // From 1920x1080 to 1080x1920, fx is 0.5625 and fy about 1.78, so a text at (760, 480) moves
    // to (427.5, 853.3).
    const double fx = to.w() / from.w();
    const double fy = to.h() / from.h();
    const double fa = to.aspect() / from.aspect();
    bool changed = false;
    for (SceneElement &element : elements) {
        switch (element.kind) {
        case SceneElement::Kind::text:
            // An element without a stored position gets one here, since the scaled fallback is
            // written back.
            element.x = fx * element.x.value_or(kTextDefaultX);
            element.y = fy * element.y.value_or(kTextDefaultY);
            if (element.textMaxWidth)
                *element.textMaxWidth *= fx;
            changed = true;
            break;
        case SceneElement::Kind::logo:
            element.x = fx * element.x.value_or(0);
            element.y = fy * element.y.value_or(0);
            if (element.logoWidth)
                *element.logoWidth *= fx;
            changed = true;
            break;
        case SceneElement::Kind::media:
            if (!element.framing)
                break;
            if (element.framing->spec) {
                const PlaneGeometry geometry =
                    elementPlaneGeometry(element.content, element.frame, *element.framing->spec, camera, to);
                element.framing = geometry.framing;
                // The solved position goes into both the animated default and the plain field, so
                // the two agree.
                setAnimatedDefault(element, QStringLiteral("position.x"), geometry.x);
                setAnimatedDefault(element, QStringLiteral("position.y"), geometry.y);
                element.x = geometry.x;
                element.y = geometry.y;
            } else {
                // The visible plane keeps its height and its width follows the aspect.
                element.framing = defaultElementPlaneGeometry(element.content, element.frame, camera, to);
                // Only the horizontal position is scaled; the vertical one stays, as the plane
                // keeps its height.
                scaleAnimatedProperty(element, u"position.x", fa);
                if (element.x)
                    *element.x *= fa;
            }
            changed = true;
            break;
        // Models are left as they are, so a scene holding nothing else reports no change and gets
        // no undo step.
        case SceneElement::Kind::model3D:
            break;
        }
    }
    return changed;
}

void relayoutForAspectRatio(ProjectController &controller, int oldWidth, int oldHeight)
{
    Project &project = controller.project();
    const OutputSize from{oldWidth, oldHeight};
    const OutputSize to{project.width(), project.height()};
    for (const ScenePtr &scene : project.scenes()) {
        QList<SceneElement> elements = scene->elements();
        if (relayoutElements(elements, scene->camera(), from, to))
            storeElements(controller, scene, elements, EditingText::tr("Change Aspect Ratio"), StepFocus::unchanged);
    }
}

} // namespace kinora::editing
