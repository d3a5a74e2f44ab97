/*
 * Holds a working copy of one element's name, corner radius and cursor settings and turns input on
 * it into controller calls. Clicks on a frame, finish, colourway, shadow or cursor mode that match
 * what is shown stop here, so they cost no edit. A drag runs begin, edit, end: edits between the
 * two only preview, and the end either stores the value or previews the stored one again. Scene
 * changes come back through sceneElementsChanged, which refreshes the copy and signals what moved.
 * The controller is held weakly, so its calls are skipped once it is gone.
 */
#include "inspector/MediaInspectorModel.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CameraMotion.h"
#include "editing/SceneLayout.h"
#include "inspector/TextInspectorRules.h"

#include <algorithm>

namespace kinora::inspector {

MediaInspectorModel::MediaInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent)
    : QObject(parent), m_controller(&controller), m_elementID(elementID)
{
    // An id that is not in the project leaves a default element and no scene. The model then still
    // answers its getters but follows no changes, as the connection below needs a scene.
    if (const std::optional<LocatedElement> located = locateElement(controller.project(), elementID)) {
        m_scene = located->scene;
        m_element = located->element;
    }
    m_name = m_element.name;
    m_cornerRadius = storedCornerRadius(m_element);
    m_cursor = seedCursorViewState(m_element);
    if (m_scene)
        connect(m_scene.get(), &VideoScene::elementsChanged, this, &MediaInspectorModel::sceneElementsChanged);
}

void MediaInspectorModel::sceneElementsChanged()
{
    const std::optional<LocatedElement> located = locateElement(m_scene, m_elementID);
    if (!located || located->element == m_element)
        return;
    // The new element goes in before any signal, so slots that read element() already see it. Each
    // working value is compared old stored against new stored, not against what is typed or
    // dragged: a shadow change in the middle of typing a name leaves the typed text alone.
    const SceneElement before = std::exchange(m_element, located->element);
    if (m_element.name != before.name) {
        m_name = m_element.name;
        emit nameSeeded();
    }
    if (storedCornerRadius(m_element) != storedCornerRadius(before)) {
        m_cornerRadius = storedCornerRadius(m_element);
        emit radiusSeeded();
    }
    const auto cursorOf = [](const SceneElement &e) {
        return e.content ? e.content->cursor : std::nullopt;
    };
    // A held slider keeps its dragged size here. The release then compares that size with the
    // element as it is by then, not as it was when the drag began.
    if (cursorOf(m_element) != cursorOf(before) && !m_draggingCursor) {
        m_cursor = seedCursorViewState(m_element);
        emit cursorSeeded();
    }
    emit elementChanged();
}

bool MediaInspectorModel::hasCursorTrack() const
{
    return m_element.content && m_element.content->cursorSrc;
}

bool MediaInspectorModel::showsTouchHint() const
{
    // The click lookup comes last, so it runs only for a visible touch cursor.
    return m_controller && m_cursor.visible && m_cursor.style == CursorStyle::touch
           && editing::clickTimes(*m_controller, m_element).isEmpty();
}

void MediaInspectorModel::editName(const QString &name)
{
    m_name = name;
}

void MediaInspectorModel::submitName()
{
    if (m_controller)
        renameElement(*m_controller, m_elementID, trimmedElementName(m_name));
}

void MediaInspectorModel::replaceMedia()
{
    if (m_controller && m_controller->hooks().presentAddMediaPanel)
        m_controller->hooks().presentAddMediaPanel(m_element);
}

void MediaInspectorModel::chooseFrame(const QString &catalogID)
{
    if (m_controller && catalogID != currentFrameID(m_element))
        editing::setDeviceFrame(*m_controller, m_element, catalogID);
}

void MediaInspectorModel::chooseFinish(FrameDescriptor::Finish finish)
{
    // No frame, or a frame without a finish, counts as realistic. Clicking Realistic on such an
    // element is therefore no edit.
    const FrameDescriptor::Finish shown =
        m_element.frame ? m_element.frame->finish.value_or(FrameDescriptor::Finish::realistic) : FrameDescriptor::Finish::realistic;
    if (m_controller && finish != shown)
        changeMediaFinish(*m_controller, m_elementID, finish);
}

void MediaInspectorModel::chooseColorway(const QString &colorwayID)
{
    // Two levels of "none" meet here: no choice means the click changes nothing, while a choice
    // with an empty id is an edit that goes back to the default colourway.
    if (const std::optional<ColorwayChoice> choice = colorwayClick(m_element, colorwayID); choice && m_controller)
        changeFrameColor(*m_controller, m_elementID, choice->colorwayID);
}

void MediaInspectorModel::chooseCameraHardware(bool on)
{
    if (m_controller)
        changeCameraHardware(*m_controller, m_elementID, on);
}

void MediaInspectorModel::chooseShadow(std::optional<FrameDescriptor::ShadowPreset> shadow)
{
    if (m_controller && shadowClickChanges(m_element, shadow))
        changeMediaShadow(*m_controller, m_elementID, shadow);
}

void MediaInspectorModel::beginRadiusDrag()
{
    m_draggingRadius = true;
}

void MediaInspectorModel::editRadius(double radius)
{
    // Outside a drag only the working value moves; endRadiusDrag is still what stores it.
    m_cornerRadius = radius;
    if (m_draggingRadius && m_controller)
        previewCornerRadius(*m_controller, m_element, radius);
}

void MediaInspectorModel::endRadiusDrag()
{
    m_draggingRadius = false;
    if (!m_controller)
        return;
    const double stored = storedCornerRadius(m_element);
    if (std::clamp(m_cornerRadius, 0.0, 0.5) == stored) {
        // No edit: the page shows the stored radius again, and no step is registered.
        m_cornerRadius = stored;
        previewCornerRadius(*m_controller, m_element, stored);
        emit radiusSeeded();
        return;
    }
    setCornerRadius(*m_controller, m_elementID, m_cornerRadius);
}

void MediaInspectorModel::chooseCursorMode(CursorMode mode)
{
    const std::optional<CursorViewState> next = cursorModeClick(m_cursor, mode);
    if (!next)
        return;
    // The page is updated from the working state first, then the edit is sent. The settings sent
    // also carry the current size and smoothing, so a mode click does not reset them.
    m_cursor = *next;
    emit cursorSeeded();
    if (m_controller)
        setCursorStyle(*m_controller, m_elementID, editedCursorSettings(m_cursor));
}

void MediaInspectorModel::beginCursorDrag()
{
    m_draggingCursor = true;
}

void MediaInspectorModel::editCursorSize(double size)
{
    m_cursor.size = size;
    if (m_draggingCursor && m_controller)
        previewCursorStyle(*m_controller, m_element, editedCursorSettings(m_cursor));
}

void MediaInspectorModel::endCursorDrag()
{
    // Cleared before the store call, so that a scene change arriving from it can seed the cursor
    // again.
    m_draggingCursor = false;
    if (!m_controller)
        return;
    const CursorViewState stored = seedCursorViewState(m_element);
    if (m_cursor == stored) {
        // No edit: the page shows the stored cursor again, and no step is registered.
        previewCursorStyle(*m_controller, m_element, editedCursorSettings(stored));
        return;
    }
    setCursorStyle(*m_controller, m_elementID, editedCursorSettings(m_cursor));
}

} // namespace kinora::inspector
