/*
 * Keeps the values a text element's inspector shows apart from the stored element, and decides
 * when a change is only remembered, previewed or committed. m_state holds what the controls show,
 * while m_element is the last copy read from the scene and the yardstick for whether a commit is
 * needed. The edit methods write m_state, and position, opacity and size also send a live preview
 * while their editing flag is set. Ending an edit compares the two and commits a difference
 * through the controller. The scene's elementsChanged signal then refreshes m_element, and m_state
 * is seeded again if the element differs.
 */
#include "inspector/TextInspectorModel.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/ElementAnimation.h"
#include "inspector/LiveStylePreview.h"
#include "preview/PageCommands.h"

#include <cmath>

namespace kinora::inspector {

// If the element cannot be found, m_scene stays null and nothing is connected; the state is then
// seeded from a default element.
TextInspectorModel::TextInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent)
    : QObject(parent), m_controller(&controller), m_elementID(elementID)
{
    if (const std::optional<LocatedElement> located = locateElement(controller.project(), elementID)) {
        m_scene = located->scene;
        m_element = located->element;
    }
    m_state = seedTextInspectorState(m_element);
    if (m_scene)
        connect(m_scene.get(), &VideoScene::elementsChanged, this, &TextInspectorModel::sceneElementsChanged);
}

void TextInspectorModel::sceneElementsChanged()
{
    const std::optional<LocatedElement> located = locateElement(m_scene, m_elementID);
    if (!located)
        return; // the panel replaces the section
    // Seeding replaces the whole of m_state, including values typed but not yet committed. The
    // comparison keeps a change to another element of the scene from wiping them. elementChanged()
    // is emitted below in either case.
    if (located->element != m_element) {
        m_element = located->element;
        m_state = seedTextInspectorState(m_element);
        emit seeded();
    }
    emit elementChanged();
}

// Position along x counts as locked when the scene's primary media element has a framing with a
// spec. The scene is looked up afresh in the project on each call, and a missing controller, scene
// or media element means not locked.
bool TextInspectorModel::xLockedByLayout() const
{
    if (!m_controller)
        return false;
    const ScenePtr scene = sceneContainingElement(m_controller->project(), m_elementID);
    if (!scene)
        return false;
    const std::optional<SceneElement> media = scene->primaryMediaElement();
    return media && media->framing && media->framing->spec;
}

QString TextInspectorModel::opacityTipTitle() const
{
    if (!opacityLocked())
        return QStringLiteral("Text Opacity");
    // The entrance effect is tested first, so a locked element that has both an entrance and
    // keyframes gets the entrance wording.
    return m_element.entranceEffect ? QStringLiteral("Opacity is controlled by the entrance animation")
                                    : QStringLiteral("Opacity is controlled by keyframes in the timeline");
}

// Addresses the page by the element's key, whereas commits use its ID. The stored element is not
// changed by this.
void TextInspectorModel::sendPreview(const preview::LiveStyle &style)
{
    if (m_controller)
        sendLiveStylePreview(*m_controller, m_element.key, style);
}

// `mutate` is handed the element to change; m_element is not written here and catches up through
// sceneElementsChanged(). Without a controller the edit is dropped.
void TextInspectorModel::commit(const QString &actionName, const std::function<void(SceneElement &)> &mutate)
{
    if (m_controller)
        commitElementEdit(*m_controller, m_elementID, actionName, mutate);
}

// Typing only fills the state; the element is renamed when submitName() passes on the trimmed
// name.
void TextInspectorModel::editName(const QString &name)
{
    m_state.name = name;
}

void TextInspectorModel::submitName()
{
    if (m_controller)
        renameElement(*m_controller, m_elementID, trimmedElementName(m_state.name));
}

// An element without a stored position counts as being at 760, 480. Ending an edit at x = 760 on
// such an element therefore commits nothing and leaves x unset.
double TextInspectorModel::storedPosition(Axis axis) const
{
    return axis == Axis::x ? m_element.x.value_or(760) : m_element.y.value_or(480);
}

void TextInspectorModel::setPositionEditing(bool editing, Axis axis)
{
    m_positionEditing = editing;
    if (editing)
        return;
    // One flag serves both axes, so `axis` decides which value is compared and committed. With a
    // stored x of 760, a drag to 800 and back ends without a commit, while letting go at 800
    // stores 800.
    const double value = axis == Axis::x ? m_state.posX : m_state.posY;
    if (value == storedPosition(axis))
        return;
    commit(tr("Change Position"), [axis, value](SceneElement &e) {
        (axis == Axis::x ? e.x : e.y) = value;
    });
}

void TextInspectorModel::editPosition(Axis axis, double value)
{
    (axis == Axis::x ? m_state.posX : m_state.posY) = value;
    // The value is kept either way, but the preview needs setPositionEditing(true) to have come
    // first.
    if (!m_positionEditing)
        return;
    preview::LiveStyle style;
    (axis == Axis::x ? style.left : style.top) = value;
    sendPreview(style);
}

void TextInspectorModel::chooseTextColor(const QColor &color)
{
    m_state.textColor = color;
    // No text comes back when there is nothing to commit.
    if (const std::optional<QString> text = changedColorText(m_element.color, QStringLiteral("#ffffff"), color))
        commit(tr("Change Text Color"), [text](SceneElement &e) { e.color = *text; });
}

void TextInspectorModel::setOpacityEditing(bool editing)
{
    m_opacityEditing = editing;
    // Opacity has its own editing function in place of commit(). The value is handed over at each
    // end of an edit, without a comparison here.
    if (!editing && m_controller)
        editing::setElementOpacity(*m_controller, m_elementID, m_state.opacity);
}

void TextInspectorModel::editOpacity(double opacity)
{
    m_state.opacity = opacity;
    if (!m_opacityEditing)
        return;
    preview::LiveStyle style;
    style.opacity = opacity;
    sendPreview(style);
}

void TextInspectorModel::chooseFontFamily(const std::optional<QString> &family)
{
    m_state.fontFamily = family;
    // Both sides are optional, so going back to no family is a change too, and is stored as no
    // value.
    if (family != m_element.fontFamily)
        commit(tr("Change Font"), [family](SceneElement &e) { e.fontFamily = family; });
}

void TextInspectorModel::chooseWeight(qint64 weight)
{
    m_state.fontWeight = weight;
    // No stored weight counts as 700: choosing 700 then commits nothing, while choosing it over a
    // stored 400 writes 700.
    if (weight != m_element.fontWeight.value_or(700))
        commit(tr("Change Weight"), [weight](SceneElement &e) { e.fontWeight = weight; });
}

void TextInspectorModel::chooseItalic(bool italic)
{
    m_state.italic = italic;
    // Returns when on is already stored as true, or off as no value. An element holding an
    // explicit false goes on to the commit although it looks the same, so that the false is
    // cleared.
    if (italic == m_element.italic.value_or(false) && (italic || !m_element.italic))
        return;
    // Off is stored as no value, never as false.
    commit(tr("Toggle Italic"), [italic](SceneElement &e) {
        e.italic = italic ? std::optional<bool>(true) : std::nullopt;
    });
}

void TextInspectorModel::setSizeEditing(bool editing)
{
    m_sizeEditing = editing;
    // A missing size counts as 96, so ending an edit at 96 leaves it unset.
    if (editing || m_state.fontSize == m_element.fontSize.value_or(96))
        return;
    commit(tr("Change Size"), [size = m_state.fontSize](SceneElement &e) { e.fontSize = size; });
}

void TextInspectorModel::editFontSize(double size)
{
    m_state.fontSize = size;
    if (!m_sizeEditing)
        return;
    preview::LiveStyle style;
    style.fontSize = size;
    sendPreview(style);
}

// Kept without a preview; commitLineHeight() does the rest. An empty value stands for no line
// height.
void TextInspectorModel::editLineHeight(std::optional<double> lineHeight)
{
    m_state.lineHeight = lineHeight;
}

void TextInspectorModel::commitLineHeight()
{
    if (m_state.lineHeight) {
        // A value changed by the normalising is put back into the state and announced with
        // seeded(), so the field shows what will be stored and not what was typed.
        const double normalized = normalizedLineHeight(*m_state.lineHeight);
        if (normalized != *m_state.lineHeight) {
            m_state.lineHeight = normalized;
            emit seeded();
        }
    }
    // Comparing the optionals lets an emptied field clear a stored height, while empty against
    // empty commits nothing.
    const std::optional<double> value = m_state.lineHeight;
    if (value == m_element.lineHeight)
        return;
    commit(tr("Change Line Height"), [value](SceneElement &e) { e.lineHeight = value; });
}

void TextInspectorModel::editLetterSpacing(double spacing)
{
    m_state.letterSpacing = spacing;
}

void TextInspectorModel::letterSpacingEditingEnded()
{
    const double spacing = m_state.letterSpacing;
    // Missing spacing counts as 0, and 0 is written as no value: going from 2 to 0 clears the
    // property.
    if (spacing == m_element.letterSpacing.value_or(0))
        return;
    commit(tr("Change Letter Spacing"), [spacing](SceneElement &e) {
        e.letterSpacing = spacing == 0 ? std::nullopt : std::optional<double>(spacing);
    });
}

void TextInspectorModel::chooseAlignment(SceneElement::TextAlign align)
{
    m_state.align = align;
    if (align != m_element.textAlign.value_or(SceneElement::TextAlign::center) && m_controller)
        setTextAlignment(*m_controller, m_element, align);
}

void TextInspectorModel::chooseBackground(bool on)
{
    // The shown state and the stored element are checked separately: the signal is for the
    // controls, and the commit depends only on whether the element has a background colour.
    if (m_state.hasBackground != on) {
        m_state.hasBackground = on;
        emit backgroundShownChanged();
    }
    const bool had = m_element.backgroundColor.has_value();
    if (on == had)
        return;
    commit(had ? tr("Remove Text Background") : tr("Add Text Background"),
           [on](SceneElement &e) { on ? turnTextBackgroundOn(e) : turnTextBackgroundOff(e); });
}

void TextInspectorModel::chooseBackgroundColor(const QColor &color)
{
    m_state.bgColor = color;
    if (const std::optional<QString> text = changedBackgroundColorText(m_element, color))
        commit(tr("Change Background Color"), [text](SceneElement &e) { e.backgroundColor = *text; });
}

// These values are only remembered; backgroundFieldEditingEnded() commits them, one field at a
// time.
void TextInspectorModel::editBackgroundField(BackgroundField field, double value)
{
    switch (field) {
    case BackgroundField::padH: m_state.bgPadH = value; break;
    case BackgroundField::padY: m_state.bgPadY = value; break;
    case BackgroundField::radius: m_state.bgRadius = value; break;
    }
}

void TextInspectorModel::backgroundFieldEditingEnded(BackgroundField field)
{
    switch (field) {
    case BackgroundField::padH:
        // One field serves both sides: the left padding is the one compared, and both are written.
        // With 8 stored on the left and 12 entered, left and right both become 12.
        if (const double pad = m_state.bgPadH; pad != m_element.backgroundPadLeft.value_or(0)) {
            commit(tr("Change Background Padding"), [pad](SceneElement &e) {
                e.backgroundPadLeft = pad;
                e.backgroundPadRight = pad;
            });
        }
        break;
    case BackgroundField::padY:
        if (const double pad = m_state.bgPadY; pad != m_element.backgroundPadY.value_or(0))
            commit(tr("Change Background Padding"), [pad](SceneElement &e) { e.backgroundPadY = pad; });
        break;
    case BackgroundField::radius:
        if (const double radius = m_state.bgRadius; radius != m_element.backgroundRadius.value_or(0))
            commit(tr("Change Background Radius"), [radius](SceneElement &e) { e.backgroundRadius = radius; });
        break;
    }
}

void TextInspectorModel::chooseEntrance(std::optional<SceneElement::EntranceEffect> effect)
{
    // Removing an entrance that is not there is ignored. m_state is not touched here; the controls
    // follow when the changed element seeds it again.
    if (!m_controller || (!effect && !m_element.entranceEffect))
        return;
    editing::setEntranceEffect(*m_controller, m_elementID, effect);
}

void TextInspectorModel::editEntranceSpeedLog(double speedLog)
{
    m_state.entranceSpeedLog = speedLog;
}

void TextInspectorModel::entranceSpeedReleased()
{
    // The slider works in powers of two: 0 is speed 1, 1 is speed 2 and -1 is speed 0.5. Snapping
    // happens on release, and seeded() moves the slider to the snapped place before the speed is
    // set.
    const double snapped = snappedEntranceSpeedLog(m_state.entranceSpeedLog);
    if (snapped != m_state.entranceSpeedLog) {
        m_state.entranceSpeedLog = snapped;
        emit seeded();
    }
    if (m_controller)
        editing::setEntranceSpeed(*m_controller, m_elementID, std::exp2(snapped));
}

// Passed straight to the controller's edit; no state is kept here.
void TextInspectorModel::chooseExitAnimation(bool enabled)
{
    if (m_controller)
        editing::toggleExitAnimation(*m_controller, m_elementID, enabled);
}

} // namespace kinora::inspector
