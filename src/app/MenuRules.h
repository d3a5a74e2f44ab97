#pragma once

#include <QString>

#include <optional>

namespace kinora::app {

// The kind of the element a command looks at.
enum class ElementKindForMenu { text, model3D, media, logo };

// What the editing commands of the menus depend on, read from the key document window.
struct MenuInputs
{
    bool hasWindow = false; // a document window is key
    bool busy = false;      // the window's controller is busy (ProjectController::isBusy)
    int sceneCount = 0;
    std::optional<ElementKindForMenu> selectedElement;
    std::optional<ElementKindForMenu> clipboardElement; // the copied element, while nothing was copied since
    bool pasteboardHasMedia = false;
};

struct MenuItemState
{
    QString title;
    bool enabled = false;
    friend bool operator==(const MenuItemState &, const MenuItemState &) = default;
};

struct MenuStates
{
    MenuItemState copy;
    MenuItemState paste;
    MenuItemState duplicate;
    MenuItemState slice;
    MenuItemState exportItem;
};

// Titles and enablement of the editing and export commands.
MenuStates menuStates(const MenuInputs &inputs);

// Whether the project may be changed from the menus and the toolbar now: not while an
// export runs or shows its result, nor while media is converted.
bool projectEditable(const MenuInputs &inputs);

} // namespace kinora::app
