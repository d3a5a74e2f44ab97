/*
 * Changes the look, content or name of one element through mutateElement, then brings the preview
 * up to date by a route that depends on the property. The change to the model comes first, because
 * the follow-up calls work on the element and scene it returns, and an empty result ends the edit
 * there. Cursor and corner radius edits end in the same page calls as their live previews, so
 * dragging and committing show the same thing. Text alignment runs in two stages, since it needs a
 * width that the page delivers later.
 */
#include "controller/ElementStyles.h"

#include "controller/ControllerText.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "model/FrameCatalog.h"
#include "model/JsonCoding.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kinora {

namespace {

// A frame made from nothing: the plain flat frame.
FrameDescriptor plainFlatFrame()
{
    // Also the fallback for a shadow change when the catalog yields no "flat" descriptor.
    FrameDescriptor frame;
    frame.style = FrameDescriptor::Style::flat;
    frame.catalogID = QStringLiteral("flat");
    return frame;
}

// Does not check refusesEdits itself; the callers here do so first.
void rebuildFrameEdit(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                      const ElementMutation &mutate)
{
    mutateElement(controller, elementID, actionName, PreviewRefresh::scene, mutate);
}

// Distance from the left edge of a text's box to the point its x stands for. For a width of 200
// that is 0, 100 or 200 for left, center and right.
double anchorOffset(SceneElement::TextAlign align, double width)
{
    switch (align) {
    case SceneElement::TextAlign::left:
        return 0;
    case SceneElement::TextAlign::center:
        return width / 2;
    case SceneElement::TextAlign::right:
        return width;
    }
    // Reached only by a value outside the enum, which is treated as centered.
    return width / 2;
}

} // namespace

void commitElementEdit(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                       const ElementMutation &mutate)
{
    if (controller.refusesEdits())
        return;
    const std::optional<MutatedElement> changed =
        mutateElement(controller, elementID, actionName, PreviewRefresh::none, mutate);
    if (!changed)
        return;
    // Uses the element returned by the mutation, which carries the new style; the caller may still
    // hold the old one.
    controller.previewSync().restyle(changed->element, changed->scene);
    controller.previewSync().scheduleThumbnailRefresh(changed->scene);
}

void commitLogoEdit(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                    const ElementMutation &mutate)
{
    if (controller.refusesEdits())
        return;
    const std::optional<MutatedElement> changed =
        mutateElement(controller, elementID, actionName, PreviewRefresh::none, mutate);
    if (!changed)
        return;
    // The restyle reports back through a callback that may run after the controller is gone, hence
    // the guarded pointer. Thumbnails are scheduled from that callback so that they show the
    // restyled logo.
    QPointer<ProjectController> guard(&controller);
    const ScenePtr scene = changed->scene;
    controller.engine().restyleElement(changed->element, [guard, scene] {
        if (guard)
            guard->previewSync().scheduleThumbnailRefresh(scene);
    });
}

void setLogoImage(ProjectController &controller, const QUuid &logoID, const ScreenContent &content)
{
    // The content is captured by reference, so the mutation has to run before this call returns.
    commitLogoEdit(controller, logoID, ControllerText::tr("Replace Image"),
                   [&content](SceneElement &element) { element.content = content; });
}

// The member pointer lets one function serve both axes; each call changes one axis and makes its
// own edit.
void setLogoPosition(ProjectController &controller, const QUuid &logoID, std::optional<double> SceneElement::*axis,
                     double value)
{
    commitLogoEdit(controller, logoID, ControllerText::tr("Change Position"),
                   [axis, value](SceneElement &element) { element.*axis = value; });
}

void setLogoWidth(ProjectController &controller, const QUuid &logoID, double width)
{
    commitLogoEdit(controller, logoID, ControllerText::tr("Resize Logo"),
                   [width](SceneElement &element) { element.logoWidth = width; });
}

// Sizes scale with the font and are rounded to whole numbers. At 96, also used when no size is
// set, the side paddings are 34, the vertical one 12 and the radius 40. They are computed once, so
// a later change of font size does not adjust them here.
void turnTextBackgroundOn(SceneElement &element)
{
    const double size = element.fontSize.value_or(96);
    element.backgroundColor = QStringLiteral("#f6cf5e");
    element.backgroundPadLeft = std::round(size * 17 / 48);
    element.backgroundPadRight = element.backgroundPadLeft;
    element.backgroundPadY = std::round(size * 0.125);
    element.backgroundRadius = std::round(size * 5 / 12);
}

// Clears all that turnTextBackgroundOn sets, so no padding or radius stays behind without a color.
void turnTextBackgroundOff(SceneElement &element)
{
    element.backgroundColor.reset();
    element.backgroundPadLeft.reset();
    element.backgroundPadRight.reset();
    element.backgroundPadY.reset();
    element.backgroundRadius.reset();
}

void renameElement(ProjectController &controller, const QUuid &elementID, const QString &name)
{
    if (controller.refusesEdits())
        return;
    // A Return that changes neither the name nor its custom mark is no edit: no step, and the
    // document stays unedited.
    if (const ScenePtr scene = sceneContainingElement(controller.project(), elementID)) {
        for (const SceneElement &e : scene->elements()) {
            if (e.id != elementID)
                continue;
            // Typing the name an element already has is still an edit when the custom mark is
            // missing, because it sets the mark. An empty name is an edit whenever a mark is
            // stored.
            const bool unchanged = name.isEmpty() ? !e.hasCustomName : (e.hasCustomName == true && e.name == name);
            if (unchanged)
                return;
        }
    }
    mutateElement(controller, elementID, ControllerText::tr("Rename"), PreviewRefresh::none, [&](SceneElement &e) {
        if (name.isEmpty()) {
            // Drops the mark alone; the stored name text is left as it is.
            e.hasCustomName.reset();
        } else {
            e.name = name;
            e.hasCustomName = true;
        }
    });
}

void setCursorStyle(ProjectController &controller, const QUuid &elementID, const CursorSettings &cursor)
{
    if (controller.refusesEdits())
        return;
    const std::optional<MutatedElement> changed =
        mutateElement(controller, elementID, ControllerText::tr("Change Cursor"), PreviewRefresh::none,
                      [&](SceneElement &e) {
                          // Cursor settings live in the content, so an element without content is
                          // left unchanged.
                          if (e.content)
                              e.content->cursor = cursor;
                      });
    if (!changed)
        return;
    // Runs after the mutation and sends the page the same settings that were stored.
    previewCursorStyle(controller, changed->element, cursor);
    controller.previewSync().scheduleThumbnailRefresh(changed->scene);
}

void setCornerRadius(ProjectController &controller, const QUuid &elementID, double radius)
{
    if (controller.refusesEdits())
        return;
    const double clamped = std::clamp(radius, 0.0, 0.5);
    const std::optional<MutatedElement> changed =
        mutateElement(controller, elementID, ControllerText::tr("Change Corner Radius"), PreviewRefresh::none,
                      [&](SceneElement &e) {
                          // Starts from the existing frame so its other settings survive; an
                          // element without one gets the plain flat frame to carry the radius.
                          FrameDescriptor frame = e.frame.value_or(plainFlatFrame());
                          // A radius of 0 is stored as absent, and 0.7 is stored as 0.5.
                          frame.cornerRadius = clamped > 0 ? std::optional<double>(clamped) : std::nullopt;
                          e.frame = frame;
                      });
    if (!changed)
        return;
    previewCornerRadius(controller, changed->element, clamped);
    controller.previewSync().scheduleThumbnailRefresh(changed->scene);
}

void changeMediaShadow(ProjectController &controller, const QUuid &elementID,
                       std::optional<FrameDescriptor::ShadowPreset> shadow)
{
    if (controller.refusesEdits())
        return;
    rebuildFrameEdit(controller, elementID, ControllerText::tr("Change Shadow"), [&](SceneElement &e) {
        // The shadow is stored in the frame, so an unframed element is given a flat one first.
        // This happens even when the new shadow is empty.
        if (!e.frame)
            e.frame = FrameCatalog::descriptor(QStringLiteral("flat")).value_or(plainFlatFrame());
        e.frame->shadow = shadow;
    });
}

void changeMediaFinish(ProjectController &controller, const QUuid &elementID, FrameDescriptor::Finish finish)
{
    if (controller.refusesEdits())
        return;
    rebuildFrameEdit(controller, elementID, ControllerText::tr("Change Finish"), [&](SceneElement &e) {
        if (!e.frame)
            return;
        // Clay is the one finish that is stored; any other is written as absent.
        e.frame->finish = finish == FrameDescriptor::Finish::clay ? std::optional(finish) : std::nullopt;
        // Changing the finish also drops the chosen colorway, so a caller setting both must set
        // the color last.
        e.frame->colorwayID.reset();
    });
}

void changeFrameColor(ProjectController &controller, const QUuid &elementID, const std::optional<QString> &colorwayID)
{
    if (controller.refusesEdits())
        return;
    rebuildFrameEdit(controller, elementID, ControllerText::tr("Change Frame Color"), [&](SceneElement &e) {
        // An empty colorway clears the choice. An element without a frame stays as it is, since a
        // color alone does not create one.
        if (e.frame)
            e.frame->colorwayID = colorwayID;
    });
}

QString cameraHardwareLabel(const SceneElement &element)
{
    // An element without a frame, an unknown catalog id and an entry without a label all end in
    // the generic label.
    const std::optional<FrameCatalog::Entry> entry =
        FrameCatalog::entry(element.frame ? element.frame->catalogID : std::nullopt);
    return entry && entry->cameraHardwareLabel ? *entry->cameraHardwareLabel : QStringLiteral("Camera Hardware");
}

void changeCameraHardware(ProjectController &controller, const QUuid &elementID, bool on)
{
    if (controller.refusesEdits())
        return;
    // The element is looked up before the edit because the step's name depends on the label of its
    // present frame.
    const std::optional<LocatedElement> located = locateElement(controller.project(), elementID);
    if (!located)
        return;
    const QString label = cameraHardwareLabel(located->element);
    const QString name = on ? ControllerText::tr("Show %1").arg(label) : ControllerText::tr("Hide %1").arg(label);
    rebuildFrameEdit(controller, elementID, name, [&](SceneElement &e) {
        // Off is stored as absent rather than false, so switching on and off again leaves the
        // frame as it was before.
        if (e.frame)
            e.frame->showsCameraHardware = on ? std::optional<bool>(true) : std::nullopt;
    });
}

// Frame and framing are replaced together in one step, and an empty value clears what was there.
// This function has no check of its own for refused edits and reports whatever mutateElement
// returns.
bool applyDeviceFrame(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                      const std::optional<FrameDescriptor> &frame, const std::optional<FramingState> &framing)
{
    return mutateElement(controller, elementID, actionName, PreviewRefresh::scene, [&](SceneElement &e) {
        e.frame = frame;
        e.framing = framing;
    }).has_value();
}

namespace {

// With a file name known, the element's name must equal it exactly and the numbered pattern is not
// tried. Without one, "Media 3" matches but "Media 3 Copy" does not.
bool namedAfterItsMedia(const SceneElement &element)
{
    if (element.content && element.content->originalName)
        return element.name == *element.content->originalName;
    static const QRegularExpression numbered(QStringLiteral("^Media [0-9]+$"));
    return numbered.match(element.name).hasMatch();
}

} // namespace

void replaceElementMedia(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                         const ScreenContent &content, const std::optional<FramingState> &framing)
{
    if (controller.refusesEdits())
        return;
    mutateElement(controller, elementID, actionName, PreviewRefresh::none, [&](SceneElement &e) {
        // Has to come before the content is replaced, because the test compares the name with the
        // old media's file name.
        if (content.originalName && namedAfterItsMedia(e))
            e.name = *content.originalName;
        e.content = content;
        // An empty framing keeps the current one, unlike applyDeviceFrame, which would clear it.
        if (framing)
            e.framing = framing;
    });
}

namespace {

// Applies an alignment once the page has measured the text's box (`box`, page pixels), to
// the element as it is now: an edit made while the page measured is kept.
void applyMeasuredAlignment(ProjectController &controller, const QUuid &id, SceneElement::TextAlign alignment,
                            std::optional<double> box)
{
    // The element is looked up again by id, since it may have been deleted while the page was
    // measuring.
    const ScenePtr scene = sceneContainingElement(controller.project(), id);
    if (!scene)
        return;
    const auto found = std::find_if(scene->elements().begin(), scene->elements().end(),
                                    [&](const SceneElement &e) { return e.id == id; });
    // No end check is needed: the scene was looked up by this same id.
    const SceneElement &now = *found;
    // A missing or non-finite measurement becomes 0, and then the alignment changes while x stays
    // put.
    double width = box && std::isfinite(*box) ? *box : 0;
    // The measured box includes the background's paddings, but the anchor refers to the text
    // inside them. A box of 240 with paddings of 34 on both sides leaves 172.
    if (now.backgroundColor)
        width = std::max(0.0, width - now.backgroundPadLeft.value_or(0) - now.backgroundPadRight.value_or(0));
    const SceneElement::TextAlign old = now.textAlign.value_or(SceneElement::TextAlign::center);
    // Goes back from x to the left edge, then forward to the new anchor. With x 760 and width 200,
    // center to left gives 760 - 100 + 0 = 660, and center to right gives 760 - 100 + 200 = 860.
    const double anchor = now.x.value_or(760) - anchorOffset(old, width) + anchorOffset(alignment, width);
    // Used twice, on a trial copy and in the real edit, so the check for no change cannot drift
    // from what is applied. Center is stored as absent because that is how an unset alignment is
    // read.
    const auto align = [&](SceneElement &e) {
        e.textAlign = alignment == SceneElement::TextAlign::center ? std::nullopt : std::optional(alignment);
        if (width > 0)
            e.x = anchor;
    };
    // Already aligned so (another edit got there while the page measured): no step.
    SceneElement aligned = now;
    align(aligned);
    if (aligned == now)
        return;
    commitElementEdit(controller, id, ControllerText::tr("Change Alignment"), align);
}

} // namespace

void setTextAlignment(ProjectController &controller, const SceneElement &element, SceneElement::TextAlign alignment)
{
    if (controller.refusesEdits())
        return;
    const SceneElement::TextAlign current = element.textAlign.value_or(SceneElement::TextAlign::center);
    if (alignment == current)
        return;
    // The key reaches the page as a string literal and the selector through CSS.escape, so
    // no character of it can end the attribute value or the script.
    const QString script =
        QStringLiteral("document.querySelector('[data-pw-added=\"' + CSS.escape(%1) + '\"]')?.offsetWidth ?? null")
            .arg(preview::jsString(element.key));
    QPointer<ProjectController> guard(&controller);
    // The id is copied because the element reference may be gone when the queued call runs.
    const QUuid id = element.id;
    // Returns at once; the measurement starts from the event loop like any other page task.
    QMetaObject::invokeMethod(
        &controller,
        [guard, script, id, alignment] {
            // The guard needs no test here: the controller is the context object, and Qt drops a
            // queued call whose context has been destroyed.
            guard->engine().evaluateNumber(script, QStringLiteral("textBoxWidth"), JSLogSeverity::warning,
                                           [guard, id, alignment](std::optional<double> box) {
                                               // The page's answer arrives later and is not tied to
                                               // the controller's lifetime, so here the guard is
                                               // tested.
                                               if (guard)
                                                   applyMeasuredAlignment(*guard, id, alignment, box);
                                           });
        },
        Qt::QueuedConnection);
}

void previewCornerRadius(ProjectController &controller, const SceneElement &element, double radius)
{
    if (controller.refusesEdits())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    // The page call addresses the media by composition id and element key; a scene without a
    // composition id has nothing to address.
    if (!scene || !scene->compositionID())
        return;
    // Clamps again because a dragged control may call this directly, without passing through
    // setCornerRadius.
    controller.previewCapture().setMediaCornerRadius(*scene->compositionID(), element.key, std::clamp(radius, 0.0, 0.5));
}

void previewCursorStyle(ProjectController &controller, const SceneElement &element, const CursorSettings &cursor)
{
    if (controller.refusesEdits())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    if (!scene || !scene->compositionID())
        return;
    // The settings cross to the page as compact JSON, built by the model's own encoder.
    const QByteArray json = QJsonDocument(json::toJson(cursor).toObject()).toJson(QJsonDocument::Compact);
    controller.previewCapture().setMediaCursor(*scene->compositionID(), element.key, QString::fromUtf8(json));
}

std::optional<QByteArray> assetData(const ProjectController &controller, const QString &fileName)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    const auto found = document->assets().constFind(fileName);
    if (found == document->assets().constEnd())
        return std::nullopt;
    // A failed read gives the same empty result as a missing asset, so callers cannot tell the two
    // apart.
    auto bytes = found.value().readAll();
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

} // namespace kinora
