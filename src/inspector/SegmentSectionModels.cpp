/*
 * Holds the view state behind the sections for one zoom segment and one callout segment. Each
 * model finds its segment by id in the scene, keeps a copy of it, and takes a fresh copy whenever
 * the segments or elements change. While a field is being edited, values go out as previews only;
 * the end of the edit either commits the value or puts the stored one back on display. A segment
 * that has disappeared leaves the copy empty, so code that reads it checks first.
 */
#include "inspector/SegmentSectionModels.h"

#include "controller/ProjectController.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CameraMotion.h"
#include "editing/SceneGeometry.h"
#include "editing/ZoomEdits.h"
#include "editing/ZoomTargetPicker.h"
#include "model/VideoScene.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora::inspector {

namespace {

// Returns a copy, so the result stays usable when the scene's list changes later; an unknown id
// gives none.
template <typename Segment>
std::optional<Segment> segmentWithID(const QList<Segment> &segments, const QUuid &id)
{
    const auto found = std::find_if(segments.begin(), segments.end(), [&](const Segment &s) { return s.id == id; });
    return found == segments.end() ? std::nullopt : std::optional<Segment>(*found);
}

bool sameSegmentValue(double a, double b)
{
    return std::abs(a - b) <= kSegmentValueTolerance;
}

} // namespace

// ---- Zoom ---------------------------------------------------------------------------------

ZoomSectionModel::ZoomSectionModel(ProjectController &controller, ScenePtr scene, const QUuid &segmentID,
                                   QObject *parent)
    : QObject(parent), m_controller(controller), m_scene(std::move(scene)), m_segmentID(segmentID)
{
    m_segment = segmentWithID(m_scene->zoomSegments(), m_segmentID);
    m_level = m_segment ? m_segment->level : 0;
    m_sceneFollowsCursor = editing::supportsCursorFollow(m_scene->elements());
    m_heroHasExtent = editing::heroHasExtent(m_controller.project(), *m_scene);
    // Both signals lead to the same reseed, since the elements decide whether following the cursor
    // and editing the target are on offer.
    connect(m_scene.get(), &VideoScene::zoomSegmentsChanged, this, &ZoomSectionModel::reseed);
    connect(m_scene.get(), &VideoScene::elementsChanged, this, &ZoomSectionModel::reseed);
}

void ZoomSectionModel::reseed()
{
    // The previous copy is needed to tell a changed level from some other change of the segment,
    // which must not disturb a level the user is just editing.
    const std::optional<ZoomSegment> before = std::exchange(m_segment, segmentWithID(m_scene->zoomSegments(), m_segmentID));
    // Only a change of the stored level moves the field, and without a preview.
    if (m_segment && (!before || before->level != m_segment->level))
        m_level = m_segment->level;
    m_sceneFollowsCursor = editing::supportsCursorFollow(m_scene->elements());
    m_heroHasExtent = editing::heroHasExtent(m_controller.project(), *m_scene);
    emit changed();
}

QString ZoomSectionModel::modeAbsenceText() const
{
    if (m_sceneFollowsCursor)
        return {};
    const QList<SceneElement> elements = m_scene->elements();
    // Tells apart the two reasons for the missing mode: a cursor track exists but the scene cannot
    // follow it, or there is no track at all.
    const bool tracked = std::any_of(elements.cbegin(), elements.cend(), [](const SceneElement &element) {
        return element.kind == SceneElement::Kind::media && element.content && element.content->cursorSrc;
    });
    if (tracked)
        return tr("Follow Cursor is offered for a recording shown flat: this scene shows it on a device.");
    return tr("Follow Cursor needs a screen recording with its cursor track: this scene has none.");
}

// The first start of an edit seeks to the segment, and a repeated start does not seek again. The
// end commits a level that differs by more than the tolerance, and otherwise previews the stored
// level, because previews sent during the edit may have left the page slightly off it.
void ZoomSectionModel::setLevelEditing(bool editing)
{
    if (editing) {
        if (!m_levelEditing && m_segment)
            editing::seekToZoomSegment(m_controller, m_scene, *m_segment);
        m_levelEditing = true;
        return;
    }
    m_levelEditing = false;
    if (!m_segment)
        return;
    if (!sameSegmentValue(m_level, m_segment->level))
        editing::setZoomLevel(m_controller, m_scene, m_segmentID, m_level);
    else
        editing::previewZoomLevel(m_controller, m_scene, m_segmentID, m_segment->level);
}

void ZoomSectionModel::editLevel(double level)
{
    // An unchanged level sends no preview. Outside an edit, a new level is only remembered.
    if (level == m_level)
        return;
    m_level = level;
    if (m_levelEditing)
        editing::previewZoomLevel(m_controller, m_scene, m_segmentID, level);
}

bool ZoomSectionModel::followsCursor() const
{
    // Only an explicit false means a fixed target; an unset autoTarget counts as following, and so
    // does a missing segment.
    return !m_segment || m_segment->autoTarget != std::optional<bool>(false);
}

void ZoomSectionModel::chooseMode(bool follows)
{
    editing::setZoomFollowsCursor(m_controller, m_scene, m_segmentID, follows);
}

SegmentButtons ZoomSectionModel::buttons() const
{
    // The stored mode counts only where the scene can follow a cursor. A segment set to follow in
    // a scene without that support still gets the edit button, provided the hero has an extent.
    const bool followsInEffect = m_sceneFollowsCursor && followsCursor();
    return !followsInEffect && m_heroHasExtent ? SegmentButtons::editAndDelete : SegmentButtons::deleteOnly;
}

void ZoomSectionModel::openTarget()
{
    // A second press while the sheet is being prepared would prepare a second one.
    if (m_openingTarget || !m_segment)
        return;
    // Set before the call, so that the callback clears it even if it runs during the call.
    m_openingTarget = true;
    emit changed();
    // The model may be gone by the time the callback runs; the QPointer is null then and nothing
    // is touched.
    editing::openZoomTargetPicker(m_controller, m_scene, *m_segment, [self = QPointer<ZoomSectionModel>(this)] {
        if (!self)
            return;
        self->m_openingTarget = false;
        emit self->changed();
    });
}

void ZoomSectionModel::remove()
{
    editing::deleteZoomSegment(m_controller, m_scene, m_segmentID);
}

// ---- Callout ------------------------------------------------------------------------------

const QList<CalloutKnob> &calloutKnobs()
{
    // Each row ties a key to the member it reads and the look it writes, with its limits and step.
    // Seeding, reseeding and committing all go through this table, and the key is also the
    // property name sent with a preview.
    static const QList<CalloutKnob> knobs{
        {QStringLiteral("zoom"), QStringLiteral("Zoom"), QStringLiteral("\u00D7"), false, 1.0, 1.5, 0.05,
         &CalloutSegment::zoom, editing::CalloutLook::zoom},
        {QStringLiteral("dim"), QStringLiteral("Dim"), QStringLiteral("circle.lefthalf.filled"), true, 0.0, 1.0, 0.05,
         &CalloutSegment::dim, editing::CalloutLook::dim},
        {QStringLiteral("glow"), QStringLiteral("Glow"), QStringLiteral("sparkle"), true, 0.0, 1.0, 0.05,
         &CalloutSegment::glow, editing::CalloutLook::glow},
        {QStringLiteral("radius"), QStringLiteral("Radius"), QStringLiteral("app"), true, 0.0, 0.5, 0.01,
         &CalloutSegment::cornerRadius, editing::CalloutLook::radius},
    };
    return knobs;
}

// The pointer leads into the static table and therefore stays valid after the call; an unknown key
// gives null.
const CalloutKnob *calloutKnob(const QString &key)
{
    for (const CalloutKnob &knob : calloutKnobs()) {
        if (knob.key == key)
            return &knob;
    }
    return nullptr;
}

CalloutSectionModel::CalloutSectionModel(ProjectController &controller, ScenePtr scene, const QUuid &segmentID,
                                         QObject *parent)
    : QObject(parent), m_controller(controller), m_scene(std::move(scene)), m_segmentID(segmentID)
{
    m_segment = segmentWithID(m_scene->calloutSegments(), m_segmentID);
    // Every key is inserted even without a segment, as 0, because editKnob accepts only keys found
    // here.
    for (const CalloutKnob &knob : calloutKnobs())
        m_values.insert(knob.key, m_segment ? (*m_segment).*knob.field : 0.0);
    m_heroHasExtent = editing::heroHasExtent(m_controller.project(), *m_scene);
    connect(m_scene.get(), &VideoScene::calloutSegmentsChanged, this, &CalloutSectionModel::reseed);
    connect(m_scene.get(), &VideoScene::elementsChanged, this, &CalloutSectionModel::reseed);
}

void CalloutSectionModel::reseed()
{
    const std::optional<CalloutSegment> before =
        std::exchange(m_segment, segmentWithID(m_scene->calloutSegments(), m_segmentID));
    if (m_segment) {
        // Each knob follows its own stored value, without poking the page.
        for (const CalloutKnob &knob : calloutKnobs()) {
            // Compared knob by knob, so that a stored change of dim does not reset a radius still
            // being edited.
            if (!before || (*before).*knob.field != (*m_segment).*knob.field)
                m_values[knob.key] = (*m_segment).*knob.field;
        }
    }
    m_heroHasExtent = editing::heroHasExtent(m_controller.project(), *m_scene);
    emit changed();
}

double CalloutSectionModel::value(const QString &key) const
{
    return m_values.value(key);
}

// Going straight from one knob to another seeks again, since the key differs, while a repeated
// start on the same knob does not. Unknown keys are ignored.
void CalloutSectionModel::setKnobEditing(const QString &key, bool editing)
{
    const CalloutKnob *knob = calloutKnob(key);
    if (!knob)
        return;
    if (editing) {
        if (m_editingKnob != key && m_segment)
            editing::seekToCalloutSegment(m_controller, *m_scene, *m_segment);
        m_editingKnob = key;
        return;
    }
    m_editingKnob.reset();
    if (m_segment)
        commitKnob(*knob, value(key));
}

// Reads m_segment without a check, so callers must make sure that it holds a value, as
// setKnobEditing does.
void CalloutSectionModel::commitKnob(const CalloutKnob &knob, double value)
{
    if (sameSegmentValue(value, (*m_segment).*knob.field)) {
        // The page shows the stored value again.
        editing::pokeCalloutProperty(m_controller, *m_scene, knob.key, value);
        return;
    }
    // For zoom, with limits 1.0 and 1.5, a value of 1.7 is stored as 1.5 and 0.8 as 1.0. Only the
    // committed value is limited, not the previews.
    const double clamped = value <= knob.minimum ? knob.minimum : std::min(value, knob.maximum);
    editing::setCalloutLook(m_controller, *m_scene, m_segmentID, knob.look, clamped);
}

void CalloutSectionModel::editKnob(const QString &key, double value)
{
    // The key test comes first because m_values[key] below would otherwise add an entry for an
    // unknown knob.
    if (!m_values.contains(key) || m_values.value(key) == value)
        return;
    m_values[key] = value;
    if (m_editingKnob == key)
        editing::pokeCalloutProperty(m_controller, *m_scene, key, value);
}

SegmentButtons CalloutSectionModel::buttons() const
{
    return m_heroHasExtent ? SegmentButtons::editAndDelete : SegmentButtons::deleteOnly;
}

void CalloutSectionModel::openRegion()
{
    // Ignores further presses until the picker's callback has cleared the flag; changed() lets the
    // view show both states.
    if (m_openingRegion || !m_segment)
        return;
    m_openingRegion = true;
    emit changed();
    editing::openCalloutRegionPicker(m_controller, *m_scene, *m_segment, [self = QPointer<CalloutSectionModel>(this)] {
        if (!self)
            return;
        self->m_openingRegion = false;
        emit self->changed();
    });
}

void CalloutSectionModel::remove()
{
    editing::deleteCallout(m_controller, *m_scene, m_segmentID);
}

} // namespace kinora::inspector
