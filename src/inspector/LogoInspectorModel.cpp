/*
 * Holds an editable copy of one logo between the project and the inspector's widgets. The logo is
 * copied in and the state seeded from it, and every later change of the logo seeds it again. Edits
 * go into the state and, during a drag, to the page as a live style; the project is changed only
 * on submitting the name or releasing a field. Callers should therefore bracket a drag with
 * setEditing(true) and setEditing(false).
 */
#include "inspector/LogoInspectorModel.h"

#include "controller/ElementStyles.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/ElementAnimation.h"
#include "inspector/LiveStylePreview.h"
#include "inspector/MediaInspectorRules.h"
#include "inspector/TextInspectorRules.h"
#include "preview/PageCommands.h"

namespace kinora::inspector {

LogoInspectorState seedLogoInspectorState(const SceneElement &logo)
{
    // Missing values get the ones to show: position 0 and width 240. m_element keeps them missing,
    // which is how commitField() tells a shown default from a stored value.
    return {logo.name, logo.x.value_or(0), logo.y.value_or(0), logo.logoWidth.value_or(kDefaultLogoWidth),
            inspectorOpacity(logo)};
}

LogoInspectorModel::LogoInspectorModel(ProjectController &controller, const QUuid &elementID, QObject *parent)
    : QObject(parent), m_controller(&controller), m_elementID(elementID)
{
    // If the logo is not found, the model stays on an empty element with default state and follows
    // no scene.
    if (const std::optional<LocatedElement> located = locateElement(controller.project(), elementID)) {
        m_scene = located->scene;
        m_element = located->element;
    }
    m_state = seedLogoInspectorState(m_element);
    if (m_scene)
        connect(m_scene.get(), &VideoScene::elementsChanged, this, &LogoInspectorModel::sceneElementsChanged);
}

void LogoInspectorModel::sceneElementsChanged()
{
    const std::optional<LocatedElement> located = locateElement(m_scene, m_elementID);
    // The signal covers the whole scene, so changes to other elements end here and leave the
    // edited state alone. If the logo itself is gone, the last copy stays.
    if (!located || located->element == m_element)
        return;
    m_element = located->element;
    m_state = seedLogoInspectorState(m_element);
    // Both copies are updated before either signal, so listeners read matching element() and
    // state().
    emit seeded();
    emit elementChanged();
}

std::optional<double> LogoInspectorModel::aspectHeight() const
{
    return logoAspectHeight(m_state.width, m_element.content);
}

void LogoInspectorModel::editName(const QString &name)
{
    m_state.name = name;
}

void LogoInspectorModel::submitName()
{
    if (m_controller)
        renameElement(*m_controller, m_elementID, trimmedElementName(m_state.name));
}

void LogoInspectorModel::replaceImage()
{
    if (m_controller && m_controller->hooks().replaceImage)
        m_controller->hooks().replaceImage(m_element);
}

void LogoInspectorModel::setEditing(Field field, bool editing)
{
    switch (field) {
    case Field::x:
    // X and Y share one flag, as they edit one position.
    case Field::y: m_positionEditing = editing; break;
    case Field::width: m_widthEditing = editing; break;
    case Field::opacity: m_opacityEditing = editing; break;
    }
    // The flag is already false when the commit runs, so an edit() that follows from it sends no
    // live preview.
    if (!editing)
        commitField(field);
}

void LogoInspectorModel::edit(Field field, double value)
{
    preview::LiveStyle style;
    bool editing = false;
    switch (field) {
    case Field::x:
        m_state.posX = value;
        style.left = value;
        editing = m_positionEditing;
        break;
    case Field::y:
        m_state.posY = value;
        style.top = value;
        editing = m_positionEditing;
        break;
    case Field::width:
        m_state.width = value;
        style.width = value;
        editing = m_widthEditing;
        break;
    case Field::opacity:
        m_state.opacity = value;
        style.opacity = value;
        editing = m_opacityEditing;
        break;
    }
    // Outside a drag the value only goes into the state and reaches the project with the next
    // commitField() for that field.
    if (editing && m_controller)
        sendLiveStylePreview(*m_controller, m_element.key, style);
}

void LogoInspectorModel::commitField(Field field)
{
    if (!m_controller)
        return;
    // A logo without a stored value takes the shown one even when it is the default, so the
    // page and the file agree.
    switch (field) {
    case Field::x:
    case Field::y: {
        // A pointer to member lets one branch serve both axes: for Field::y it compares and writes
        // SceneElement::y with posY, leaving x untouched.
        const auto axis = field == Field::x ? &SceneElement::x : &SceneElement::y;
        const double value = field == Field::x ? m_state.posX : m_state.posY;
        if (!(m_element.*axis) || *(m_element.*axis) != value)
            setLogoPosition(*m_controller, m_elementID, axis, value);
        break;
    }
    case Field::width:
        if (!m_element.logoWidth || *m_element.logoWidth != m_state.width)
            setLogoWidth(*m_controller, m_elementID, m_state.width);
        break;
    case Field::opacity:
        // Opacity is passed on at every release, without the comparison made for position and
        // width.
        editing::setElementOpacity(*m_controller, m_elementID, m_state.opacity);
        break;
    }
}

} // namespace kinora::inspector
