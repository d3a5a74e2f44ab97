#pragma once

#include "controller/SelectedItem.h"
#include "model/InspectionTypes.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
class VideoScene;
} // namespace kinora

// What the inspector shows for the window's selection. The choice is a pure function of the
// selection, so the panel and its tests share one rule; the panel rebuilds its content only
// when the choice's identity changes, and a section tied to one item is made anew (and seeded
// anew) when the selection moves to another item.
namespace kinora::inspector {

// Everything the inspector may show, one kind of section each. A new section kind gets a
// value here, a rule in chooseInspectorContent and a title in inspectorSectionTitle.
enum class InspectorContent {
    empty,       // no scene selected
    callout,     // the selected callout segment
    zoom,        // the selected zoom segment
    music,       // the music track
    media,       // the selected media element
    text,        // the selected text element
    logo,        // the selected logo element
    pageElement, // the element picked in the preview page
    scene,       // the selected scene's stacked sections
};

// The selection as the controller holds it, reduced to what the choice reads.
struct InspectorSelection
{
    std::optional<QUuid> sceneID; // the selected scene, when it exists
    // The controller's selection; an item the project no longer holds reads as nothing.
    SelectedItem item;
    std::optional<QString> musicAssetFilename; // the project's music track, when it has one
    // The kind of the selected element when the selected scene holds it.
    std::optional<SceneElement::Kind> elementKind;
    std::optional<QUuid> pageElementID; // the element picked in the page
};

// What to show and the identity it is tied to: two choices with equal identities show the
// same section of the same item, so the panel keeps the one it has.
struct InspectorChoice
{
    InspectorContent content = InspectorContent::empty;
    QString identity;

    friend bool operator==(const InspectorChoice &, const InspectorChoice &) = default;
};

// No scene: the empty state, whatever is selected. Otherwise the selected item's section: a
// callout or zoom segment, the music track (only while the project has one), a media, text or
// logo element of the selected scene (a 3D model has no section of its own, an element of
// another scene shows nothing). Where the item shows no section: the element picked in the
// page, and last the scene's sections.
InspectorChoice chooseInspectorContent(const InspectorSelection &selection);

// The controller's selection state.
InspectorSelection inspectorSelection(const ProjectController &controller);

// The header of a selection's section ("Callout", "Text", ...); the scene's stack has
// headers of its own.
QString inspectorSectionTitle(InspectorContent content);

// Which of the optional sections the scene's stack shows: camera motion whenever the scene
// holds media, the layout presets only when there is also a text or a logo beside it.
struct SceneSectionsShown
{
    bool layout = false;
    bool cameraMotion = false;

    friend bool operator==(const SceneSectionsShown &, const SceneSectionsShown &) = default;
};
SceneSectionsShown sceneSectionsShown(const VideoScene &scene);

// A labelled row of the picked page element's section.
struct LabelledRow
{
    QString label;
    QString value;

    friend bool operator==(const LabelledRow &, const LabelledRow &) = default;
};

// "Type" with the element's description, then "Text" with its text when it is a text element
// that has one.
QList<LabelledRow> pageElementRows(const InspectedElement &element);

} // namespace kinora::inspector
