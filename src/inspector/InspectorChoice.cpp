/*
 * Decides which section the inspector shows. inspectorSelection takes a snapshot of the
 * controller, the project and the preview engine, and chooseInspectorContent turns it into a
 * content kind plus an identity string without touching any of them. The other functions supply
 * what the chosen section needs: its title, the optional parts of the scene stack and the rows of
 * a page element.
 */
#include "inspector/InspectorChoice.h"

#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"

namespace kinora::inspector {
namespace {

// The prefix keeps ids of different kinds apart: a zoom segment gives "zoom:" followed by its id,
// a scene "scene:" followed by its own.
InspectorChoice inspectorChoiceTiedTo(InspectorContent content, const QString &kind, const QString &id)
{
    return {content, kind + QLatin1Char(':') + id};
}

QString inspectorIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

InspectorChoice chooseInspectorContent(const InspectorSelection &selection)
{
    if (!selection.sceneID)
        return {InspectorContent::empty, QStringLiteral("empty")};
    const SelectedItem &item = selection.item;
    const QString itemID = inspectorIdText(item.id);
    // A case that breaks out of this switch has no section to show and falls through to the picked
    // page element, then to the scene.
    switch (item.kind) {
    case SelectedItem::Kind::none:
        break;
    case SelectedItem::Kind::calloutSegment:
        return inspectorChoiceTiedTo(InspectorContent::callout, QStringLiteral("callout"), itemID);
    case SelectedItem::Kind::zoomSegment:
        return inspectorChoiceTiedTo(InspectorContent::zoom, QStringLiteral("zoom"), itemID);
    case SelectedItem::Kind::music:
        // Tied to the file name, so a track with another file counts as another item and gets a
        // new section.
        if (selection.musicAssetFilename)
            return inspectorChoiceTiedTo(InspectorContent::music, QStringLiteral("music"), *selection.musicAssetFilename);
        break;
    case SelectedItem::Kind::element:
        // An element the selected scene does not hold has no kind; reading it as a 3D model sends
        // it down the same fallback.
        switch (selection.elementKind.value_or(SceneElement::Kind::model3D)) {
        case SceneElement::Kind::media:
            return inspectorChoiceTiedTo(InspectorContent::media, QStringLiteral("element"), itemID);
        case SceneElement::Kind::text:
            return inspectorChoiceTiedTo(InspectorContent::text, QStringLiteral("element"), itemID);
        case SceneElement::Kind::logo:
            return inspectorChoiceTiedTo(InspectorContent::logo, QStringLiteral("element"), itemID);
        case SceneElement::Kind::model3D:
            break; // no section of its own (nor one of another scene): the page's pick or the scene
        }
        break;
    }
    if (selection.pageElementID)
        return inspectorChoiceTiedTo(InspectorContent::pageElement, QStringLiteral("page"), inspectorIdText(*selection.pageElementID));
    return inspectorChoiceTiedTo(InspectorContent::scene, QStringLiteral("scene"), inspectorIdText(*selection.sceneID));
}

InspectorSelection inspectorSelection(const ProjectController &controller)
{
    InspectorSelection selection;
    const Project &project = controller.project();
    if (const ScenePtr scene = project.selectedScene())
        selection.sceneID = scene->id();
    // Within an undo or redo the selection may name what is gone for a moment.
    if (selectionExists(controller))
        selection.item = controller.selection();
    if (const std::optional<MusicTrack> track = project.musicTrack())
        selection.musicAssetFilename = track->assetFilename;
    if (const std::optional<SceneElement> element = selectedElement(controller))
        selection.elementKind = element->kind;
    if (const std::optional<InspectedElement> &picked = controller.engine().selectedElement())
        selection.pageElementID = picked->id;
    return selection;
}

QString inspectorSectionTitle(InspectorContent content)
{
    // With no default label the compiler can warn about a value without a title.
    switch (content) {
    case InspectorContent::empty: return QStringLiteral("No Scene");
    case InspectorContent::callout: return QStringLiteral("Callout");
    case InspectorContent::zoom: return QStringLiteral("Zoom");
    case InspectorContent::music: return QStringLiteral("Music");
    case InspectorContent::media: return QStringLiteral("Media");
    case InspectorContent::text: return QStringLiteral("Text");
    case InspectorContent::logo: return QStringLiteral("Logo");
    case InspectorContent::pageElement: return QStringLiteral("Element");
    case InspectorContent::scene: return QStringLiteral("Scene");
    }
    return {};
}

SceneSectionsShown sceneSectionsShown(const VideoScene &scene)
{
    const bool media = scene.elementCount(SceneElement::Kind::media) > 0;
    // Without media both are false; media with no text or logo beside it gives {false, true}:
    // camera motion without the layout presets.
    return {media && scene.hasMediaWithTextOrLogo(), media};
}

QList<LabelledRow> pageElementRows(const InspectedElement &element)
{
    QList<LabelledRow> rows{{QStringLiteral("Type"), element.description()}};
    // A text that is present but empty still gets its row.
    if (element.isText && element.textContent)
        rows.append({QStringLiteral("Text"), *element.textContent});
    return rows;
}

} // namespace kinora::inspector
