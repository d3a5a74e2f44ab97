/*
 * Runs a drag of laid-out media in the preview, from press to release. The press hit-tests the
 * media and stores a session on the controller; each move works out a new framing spec from that
 * session and shows the result in the page by script, leaving the model alone. The release writes
 * the final geometry to the model, while Esc or a cancelled gesture pokes the model's values back
 * into the page. Later steps read the session, so they do nothing until a press has stored one,
 * and ending or restoring clears it first.
 */
#include "editing/LayoutDrag.h"

#include "controller/Playhead.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/EditingText.h"
#include "editing/SceneAnimation.h"
#include "editing/SceneGeometry.h"
#include "editing/SceneLayout.h"
#include "editing/TextPlacement.h"
#include "editing/WorldPlane.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

// Tolerance for "reaches past the frame edge", so a region that ends at exactly 1 is not taken for
// a bleeding one through rounding.
constexpr double kBleedSlack = 1e-6;
// A region origin that changed by no more than this counts as not slid, which decides the undo
// name and whether the texts are placed again.
constexpr double kRegionMoved = 1e-9;
constexpr double kDragDefaultTextX = 760;
constexpr double kDefaultTextY = 480;

// Only position.x and position.y count, and only with at least one keyframe: a property with an
// empty keyframe list leaves the element draggable.
bool hasKeyframedPosition(const SceneElement &element)
{
    if (!element.animation)
        return false;
    for (const AnimatedProperty &p : element.animation->properties) {
        if ((p.name == u"position.x" || p.name == u"position.y") && !p.keyframes.isEmpty())
            return true;
    }
    return false;
}

bool hasTextOrLogo(const VideoScene &scene)
{
    return scene.elementCount(SceneElement::Kind::text) > 0 || scene.elementCount(SceneElement::Kind::logo) > 0;
}

OutputSize outputOf(const Project &project) { return OutputSize{project.width(), project.height()}; }

// Swallows Esc while a drag runs and puts the drag back instead.
class EscapeWatcher : public QObject
{
public:
    // The filter sits on the application, so Esc is caught whichever object has the focus.
    explicit EscapeWatcher(ProjectController &controller) : m_controller(&controller)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeWatcher() override
    {
        // The application object may already be gone at shutdown.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    // Returning true stops the event from reaching its receiver; everything except an Esc press
    // passes through untouched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        // This clears the session that owns the watcher, so the watcher can lose its last owner
        // while this method is still running.
        if (m_controller)
            restoreLayoutDrag(*m_controller);
        return true;
    }

private:
    QPointer<ProjectController> m_controller;
};

// The dragged element in the scene the drag began in.
std::optional<LocatedElement> findDragged(const ProjectController &controller, const LayoutDragSession &drag)
{
    // The scene is looked up by the id stored at the press, so moving the playhead to another
    // scene mid-drag does not redirect the drag. Nothing is found once the element has gone.
    return locateElement(sceneWithID(controller.project(), drag.sceneID), drag.elementID);
}

void runPageScript(ProjectController &controller, const QString &script, const QString &source)
{
    // An empty script means there is nothing to show, as textPlacementsScript returns for no
    // pokes.
    if (script.isEmpty())
        return;
    evaluatePageScript(controller.engine(), script, source, JSLogSeverity::error);
}

void pokeMediaPosition(ProjectController &controller, double x, double y, const QString &compositionID,
                       const QString &objectKey)
{
    runPageScript(controller, mediaPositionScript(x, y, compositionID, objectKey), QStringLiteral("pokeMediaPosition"));
}

void pokeTextPlacements(ProjectController &controller, const QList<LayoutDragPoke> &pokes)
{
    runPageScript(controller, textPlacementsScript(pokes), QStringLiteral("pokeTextPlacements"));
}

} // namespace

RevealRange revealRange(double extent, double span, bool farSide)
{
    const double s = std::max(extent, 1e-6);
    RevealRange range;
    if (farSide) {
        range.lo = std::max(1 - 0.7 * s, span / 2 + 0.15) - span / 2;
        range.hi = 1 + 0.7 * s - span / 2;
    } else {
        range.lo = -0.7 * s - span / 2;
        range.hi = std::min(0.85 - span / 2, 0.7 * s) - span / 2;
    }
    // A very wide region can turn the limits round: extent 0.1 and span 2 on the far side give lo
    // 0.15 and hi 0.07. Both then become the midpoint 0.11, so clamp always gets an ordered range
    // and the region stays put.
    if (range.hi < range.lo)
        range.lo = range.hi = (range.lo + range.hi) / 2;
    return range;
}

QString mediaPositionScript(double x, double y, const QString &compositionID, const QString &objectKey)
{
    using preview::jsNumber;
    using preview::jsString;
    // The script ends quietly when the page has no such scene or object. Setting the position
    // alone draws nothing, hence the render call at the end.
    return QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[") + jsString(compositionID)
        + QStringLiteral("];if(!sc)return;var o=sc.objects[") + jsString(objectKey)
        + QStringLiteral("];if(!o)return;o.position.x=") + jsNumber(x) + QStringLiteral(";o.position.y=") + jsNumber(y)
        + QStringLiteral(";sc.render();})()");
}

QString textPlacementsScript(const QList<LayoutDragPoke> &pokes)
{
    using preview::jsNumber;
    using preview::jsString;
    if (pokes.isEmpty())
        return {};
    QString script = QStringLiteral("(function(){var f=window.__pwPreviewStyle;if(!f)return;");
    for (const LayoutDragPoke &poke : pokes) {
        // A missing width is passed as null, so the page is told explicitly that there is none.
        script += QStringLiteral("f(") + jsString(poke.key) + QStringLiteral(",{left:") + jsNumber(poke.left)
            + QStringLiteral(",top:") + jsNumber(poke.top) + QStringLiteral(",maxWidth:")
            + (poke.maxWidth ? jsNumber(*poke.maxWidth) : QStringLiteral("null")) + QStringLiteral(",whiteSpace:")
            + jsString(poke.whiteSpace) + QStringLiteral("});");
    }
    return script + QStringLiteral("})()");
}

// Looks at the selected scene, whereas beginLayoutDrag takes the scene under the playhead. Texts
// and logos are accepted here, but beginLayoutDrag itself picks up media only.
bool canDragSelectedElement(const ProjectController &controller)
{
    const std::optional<SceneElement> element = selectedElement(controller);
    if (!element)
        return false;
    switch (element->kind) {
    case SceneElement::Kind::text:
    case SceneElement::Kind::logo: return true;
    case SceneElement::Kind::model3D: return false;
    case SceneElement::Kind::media: break;
    }
    const ScenePtr scene = controller.project().selectedScene();
    return element->framing && scene && hasTextOrLogo(*scene) && !hasKeyframedPosition(*element);
}

bool beginLayoutDrag(ProjectController &controller, QPointF point)
{
    // A second press must not replace a running session, whose start values are needed to put the
    // page back.
    if (controller.isExporting() || controller.layoutDrag())
        return false;
    const Project &project = controller.project();
    // The composition id is required because the page scripts address the scene by it.
    const std::optional<SceneTime> at = project.sceneAtGlobalTime(project.globalTime());
    if (!at || !at->scene->compositionID() || !hasTextOrLogo(*at->scene))
        return false;
    const ScenePtr scene = at->scene;
    const OutputSize output = outputOf(project);
    const VisiblePlane plane = visiblePlaneSize(scene->camera(), output);
    const double vw = plane.visibleWidth;
    const double vh = plane.visibleHeight;
    const double W = output.w();
    const double H = output.h();

    std::optional<SceneElement> hit;
    PlaneSize hitSize;
    for (const SceneElement &e : scene->elements()) {
        if (e.kind != SceneElement::Kind::media || !e.framing)
            continue;
        const std::optional<PlaneSize> size = mediaPlaneSize(*e.framing, e.content, e.frame);
        if (!size || hasKeyframedPosition(e))
            continue;
        // Projects the media's centre from world units to project pixels; y is subtracted because
        // world y grows upwards and pixel y downwards. With W 1920 and vw 16 there are 120 pixels
        // to a unit, so x = 2 with the camera looking at 0 lands at 960 + 240 = 1200.
        const double cx = W / 2 + (W / vw) * (e.x.value_or(0) - plane.camera.lookAtX);
        const double cy = H / 2 - (H / vh) * (e.y.value_or(0) - plane.camera.lookAtY);
        if (std::abs(point.x() - cx) <= (W / vw) * size->width / 2
            && std::abs(point.y() - cy) <= (H / vh) * size->height / 2) {
            // No early exit: a later element in the list replaces an earlier hit, and its size
            // must be replaced with it.
            hit = e;
            hitSize = *size;
        }
    }
    if (!hit)
        return false;

    // Media framed without a spec is dragged as if it had the "centered" preset, since the moves
    // need a region and anchors to work on.
    FramingSpec spec;
    if (hit->framing->spec) {
        spec = *hit->framing->spec;
    } else {
        const std::optional<PlacementPreset> centered = PlacementPreset::preset(QStringLiteral("centered"));
        if (!centered)
            return false;
        spec = centered->spec;
        spec.presetID = QStringLiteral("centered");
    }

    auto drag = std::make_shared<LayoutDragSession>();
    drag->elementID = hit->id;
    drag->sceneID = scene->id();
    drag->compositionID = *scene->compositionID();
    drag->objectKey = hit->key;
    drag->spec = spec;
    drag->startAnchorU = spec.anchorU;
    drag->startAnchorV = spec.anchorV;
    // The margin is a share of the visible height on both axes. With vw 16, vh 9, regionW 0.5 and
    // margin 0.05 the usable width is 8 - 0.9 = 7.1 units. The floor keeps the divisions in
    // updateLayoutDrag away from zero when the margins eat up the region.
    drag->regionW = std::max(vw * spec.regionW - 2 * vh * spec.margin, 1e-6);
    drag->regionH = std::max(vh * spec.regionH - 2 * vh * spec.margin, 1e-6);
    drag->worldPerPixelX = vw / W;
    drag->worldPerPixelY = vh / H;
    drag->startRegionX = spec.regionX;
    drag->startRegionY = spec.regionY;
    const double hw = hitSize.width / 2;
    const double hh = hitSize.height / 2;
    // A region of origin 0.6 and width 0.6 ends at 1.2, so it bleeds right and the drag slides the
    // region itself. One that passes both edges is treated as bleeding right.
    if (spec.regionX + spec.regionW > 1 + kBleedSlack) {
        drag->revealX = true;
        drag->regionXRange = revealRange(hw / vw, spec.regionW, true);
    } else if (spec.regionX < -kBleedSlack) {
        drag->revealX = true;
        drag->regionXRange = revealRange(hw / vw, spec.regionW, false);
    } else {
        // An axis that does not bleed gets a range of one value, its present origin.
        drag->regionXRange = {spec.regionX, spec.regionX};
    }
    const bool bleedsBelow = spec.regionY + spec.regionH > 1 + kBleedSlack;
    // The same choice vertically: a region that passes both the top and bottom edges takes the
    // bottom range.
    if (spec.regionY < -kBleedSlack || bleedsBelow) {
        drag->revealY = true;
        drag->regionYRange = revealRange(hh / vh, spec.regionH, bleedsBelow);
    } else {
        drag->regionYRange = {spec.regionY, spec.regionY};
    }
    drag->visibleWidth = vw;
    drag->visibleHeight = vh;
    // The model's position at the press, which restoreLayoutDrag pokes back.
    drag->restoreX = hit->x.value_or(0);
    drag->restoreY = hit->y.value_or(0);
    drag->startPoint = point;
    // Esc may end the drag from inside the watcher's own filter: it is let go later.
    drag->escMonitor = std::shared_ptr<QObject>(new EscapeWatcher(controller), [](QObject *watcher) {
        // The filter is taken off at once, although the object itself lives until the event loop
        // deletes it.
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(watcher);
        watcher->deleteLater();
    });
    controller.setLayoutDrag(std::move(drag));
    return true;
}

void updateLayoutDrag(ProjectController &controller, QPointF point)
{
    if (!controller.layoutDrag())
        return;
    // The session is copied, changed and set again as a new object. The copy shares the Esc
    // watcher, so replacing the session does not end the watcher.
    LayoutDragSession drag = *controller.layoutDrag();
    const std::optional<LocatedElement> found = findDragged(controller, drag);
    if (!found)
        return;
    // Offsets are measured from the press, not from the last move, so clamping loses nothing:
    // coming back from beyond a limit retraces the same path.
    const double dx = (point.x() - drag.startPoint.x()) * drag.worldPerPixelX;
    const double dy = (point.y() - drag.startPoint.y()) * drag.worldPerPixelY;
    if (drag.revealX)
        drag.spec.regionX = drag.regionXRange.clamp(drag.startRegionX + dx / drag.visibleWidth);
    if (drag.revealY)
        drag.spec.regionY = drag.regionYRange.clamp(drag.startRegionY + dy / drag.visibleHeight);
    // Anchors move only when neither axis bleeds; with one bleeding axis, movement along the other
    // changes nothing. For a usable width of 7.1 units at 120 pixels each, 426 pixels are 3.55
    // units, which takes anchorU from 0.5 to 1.
    if (!drag.revealX && !drag.revealY) {
        drag.spec.anchorU = std::clamp(drag.startAnchorU + dx / drag.regionW, 0.0, 1.0);
        drag.spec.anchorV = std::clamp(drag.startAnchorV + dy / drag.regionH, 0.0, 1.0);
    }
    // Set by the first move that still finds the element, whatever its distance; without it the
    // release commits nothing.
    drag.moved = true;
    controller.setLayoutDrag(std::make_shared<LayoutDragSession>(drag));

    const Project &project = controller.project();
    const PlaneGeometry geometry = elementPlaneGeometry(found->element.content, found->element.frame, drag.spec,
                                                        found->scene->camera(), outputOf(project));
    // Only the position is poked; a change of size waits for the scene refresh in endLayoutDrag.
    pokeMediaPosition(controller, geometry.x, geometry.y, drag.compositionID, drag.objectKey);
    // The texts depend on the region, so they need new places only when it slides.
    if (drag.revealX || drag.revealY) {
        if (const auto plan = planTextPlacements(*found->scene, drag.spec, outputOf(project))) {
            QList<LayoutDragPoke> pokes;
            for (const PlannedTextPlacement &p : *plan)
                pokes.append({p.key, p.x, p.y, p.width, QStringLiteral("pre-wrap")});
            pokeTextPlacements(controller, pokes);
        }
    }
}

namespace {

// Texts restyled in the page one after another, then `then`. Only the page's pending answer
// holds the run, so it (and the scene `then` holds) goes once the last answer came or the
// page dropped it.
struct TextRestyleRun
{
    QPointer<ProjectController> guard;
    QList<SceneElement> texts;
    std::function<void()> then;
};

// Each answer from the page starts the next index. With two texts the calls go 0, 1 and then 2,
// which runs `then`; an empty list runs it straight away.
void restyleTextsInTurn(const std::shared_ptr<const TextRestyleRun> &run, qsizetype index)
{
    if (!run->guard)
        return;
    if (index >= run->texts.size()) {
        run->then();
        return;
    }
    run->guard->engine().restyleElement(run->texts.at(index),
                                        [run, index] { restyleTextsInTurn(run, index + 1); });
}

} // namespace

void endLayoutDrag(ProjectController &controller)
{
    if (!controller.layoutDrag())
        return;
    // Copied before clearing, as the rest of the release needs the values. With the controller's
    // session gone first, a nested end or restore returns early.
    const LayoutDragSession drag = *controller.layoutDrag();
    clearLayoutDrag(controller);
    if (!drag.moved)
        return;
    const std::optional<LocatedElement> found = findDragged(controller, drag);
    if (!found)
        return;
    const bool regionMoved = std::abs(drag.spec.regionX - drag.startRegionX) > kRegionMoved
        || std::abs(drag.spec.regionY - drag.startRegionY) > kRegionMoved;
    const OutputSize output = outputOf(controller.project());
    const PlaneGeometry geometry =
        elementPlaneGeometry(found->element.content, found->element.frame, drag.spec, found->scene->camera(), output);
    // Exact comparison, with absent framing counting as absent sizes. A changed size needs the
    // whole scene refreshed; otherwise the page is brought up to date further down without a
    // reload.
    const std::optional<FramingState> &current = found->element.framing;
    const bool sizeChanged = geometry.framing.planeHeight != (current ? current->planeHeight : std::nullopt)
        || geometry.framing.wrapperScale != (current ? current->wrapperScale : std::nullopt);

    const QString name = regionMoved ? EditingText::tr("Adjust Layout") : EditingText::tr("Move Media");
    const std::optional<MutatedElement> mutated =
        mutateElement(controller, drag.elementID, name, sizeChanged ? PreviewRefresh::scene : PreviewRefresh::none,
                      [&](SceneElement &e) {
                          // The position goes into the animated defaults and into x and y alike:
                          // the next press hit-tests with x and y, so the two must agree.
                          e.framing = geometry.framing;
                          setAnimatedDefault(e, QStringLiteral("position.x"), geometry.x);
                          setAnimatedDefault(e, QStringLiteral("position.y"), geometry.y);
                          setAnimatedDefault(e, QStringLiteral("rotation.y"), drag.spec.tiltY);
                          e.x = geometry.x;
                          e.y = geometry.y;
                      });
    // The element's step snapshots the whole element list first, so undo puts the texts back too.
    if (mutated && regionMoved)
        applyTextPlacements(*mutated->scene, drag.spec, output);

    // The mutation asked for no refresh in this case, so the page is updated here: texts first if
    // the region slid, then the animation, then a seek to the current time.
    if (mutated && !sizeChanged) {
        const ScenePtr scene = mutated->scene;
        QPointer<ProjectController> guard(&controller);
        const auto reapply = [guard, scene] {
            if (!guard)
                return;
            // The controller may disappear between these asynchronous steps, so each callback
            // checks the guard again.
            guard->previewSync().applyAnimation(scene, [guard, scene] {
                if (!guard)
                    return;
                const Project &project = guard->project();
                // Read when the animation has been applied, so a playhead moved meanwhile is
                // respected. Global time 12.5 in a scene starting at 10 seeks to 2.5.
                const double local = project.globalTime() - project.sceneStart(scene->id()).value_or(0);
                if (guard->hooks().seekTimeline)
                    guard->hooks().seekTimeline(scene->compositionID(), local, [] {});
            });
        };
        if (regionMoved) {
            QList<SceneElement> texts;
            for (const SceneElement &e : scene->elements()) {
                if (e.kind == SceneElement::Kind::text)
                    texts.append(e);
            }
            // One after another, then the timeline.
            restyleTextsInTurn(std::make_shared<const TextRestyleRun>(TextRestyleRun{guard, texts, reapply}), 0);
        } else {
            reapply();
        }
        controller.previewSync().scheduleThumbnailRefresh(scene);
    }
    QSettings().setValue(QString(kHasDraggedMediaLayoutKey), true);
}

void restoreLayoutDrag(ProjectController &controller)
{
    if (!controller.layoutDrag())
        return;
    const LayoutDragSession drag = *controller.layoutDrag();
    clearLayoutDrag(controller);
    pokeMediaPosition(controller, drag.restoreX, drag.restoreY, drag.compositionID, drag.objectKey);
    // Without a sliding region the moves never touched the texts, so the media position is all
    // there is to put back.
    if (!drag.revealX && !drag.revealY)
        return;
    const ScenePtr scene = sceneWithID(controller.project(), drag.sceneID);
    if (!scene)
        return;
    QList<LayoutDragPoke> pokes;
    for (const SceneElement &e : scene->elements()) {
        if (e.kind != SceneElement::Kind::text)
            continue;
        // Values come from the model, which the drag left unchanged. A text with a maximum width
        // wraps ("pre-wrap"); one without breaks only at its own line breaks ("pre").
        pokes.append({e.key, e.x.value_or(kDragDefaultTextX), e.y.value_or(kDefaultTextY), e.textMaxWidth,
                      e.textMaxWidth ? QStringLiteral("pre-wrap") : QStringLiteral("pre")});
    }
    pokeTextPlacements(controller, pokes);
}

void clearLayoutDrag(ProjectController &controller)
{
    // The Esc watcher goes when the last copy of the session does, which may be one still held by
    // the caller.
    controller.setLayoutDrag(nullptr);
}

void installLayoutDragCancel(ProjectController &controller, std::function<void()> declineGesture)
{
    QPointer<ProjectController> guard(&controller);
    // The gesture is declined even when no layout drag is running; the restore then does nothing.
    controller.hooks().cancelLayoutDrag = [guard, declineGesture = std::move(declineGesture)] {
        if (declineGesture)
            declineGesture();
        if (guard)
            restoreLayoutDrag(*guard);
    };
}

} // namespace kinora::editing
