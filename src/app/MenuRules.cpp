/*
 * Turns a snapshot of window, selection and clipboard into menu titles and enabled flags, reading
 * nothing but its argument. The flag from projectEditable() gates every command but Copy, which
 * depends on the selected kind alone and so stays available while the window is busy.
 */
#include "app/MenuRules.h"

namespace kinora::app {

bool projectEditable(const MenuInputs &in)
{
    return in.hasWindow && !in.busy;
}

MenuStates menuStates(const MenuInputs &in)
{
    MenuStates states;
    // Without a window the selection is dropped, so a leftover selectedElement cannot enable Copy.
    const std::optional<ElementKindForMenu> selected = in.hasWindow ? in.selectedElement : std::nullopt;

    // A 3D model cannot be copied; media and logos cannot be duplicated.
    switch (selected.value_or(ElementKindForMenu::model3D)) {
    case ElementKindForMenu::text: states.copy = {QStringLiteral("Copy Text"), true}; break;
    case ElementKindForMenu::media: states.copy = {QStringLiteral("Copy Media"), true}; break;
    case ElementKindForMenu::logo: states.copy = {QStringLiteral("Copy Logo"), true}; break;
    // Also the case for no selection, through value_or() above.
    case ElementKindForMenu::model3D: states.copy = {QStringLiteral("Copy Element"), false}; break;
    }

    const bool editable = projectEditable(in);
    // An empty optional equals neither kind, so no selection gives false.
    const bool duplicatable =
        selected == ElementKindForMenu::text || selected == ElementKindForMenu::model3D;
    states.duplicate.title = !selected ? QStringLiteral("Duplicate Element")
        : *selected == ElementKindForMenu::text ? QStringLiteral("Duplicate Text")
        : *selected == ElementKindForMenu::model3D ? QStringLiteral("Duplicate Model")
                                                   : QStringLiteral("Duplicate Element");
    states.duplicate.enabled = duplicatable && editable;

    // With no copied element the title falls back to "Paste Media", which suits media waiting on
    // the pasteboard.
    switch (in.clipboardElement.value_or(ElementKindForMenu::media)) {
    case ElementKindForMenu::text: states.paste.title = QStringLiteral("Paste Text"); break;
    case ElementKindForMenu::model3D: states.paste.title = QStringLiteral("Paste Element"); break;
    case ElementKindForMenu::logo: states.paste.title = QStringLiteral("Paste Logo"); break;
    case ElementKindForMenu::media: states.paste.title = QStringLiteral("Paste Media"); break;
    }
    states.paste.enabled = editable && (in.clipboardElement || in.pasteboardHasMedia);

    states.slice = {QStringLiteral("Slice at Playhead"), editable};
    // Slicing looks at editability alone; exporting also needs a scene.
    states.exportItem = {QStringLiteral("Export…"), editable && in.sceneCount > 0};
    return states;
}

} // namespace kinora::app
