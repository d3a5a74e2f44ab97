#pragma once

#include "model/Project.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QMimeData;
class QWidget;

namespace kinora {
class ProjectController;
namespace editing {
class ElementClipboard;
}
} // namespace kinora

// The timeline's context menus and the add-media popover's options, as descriptions: the
// builders decide titles, symbols, shortcut texts and enabling from the model at the moment a
// menu opens, and buildMenu() turns a description into a QMenu. Every action is a controller
// operation that checks its own preconditions again when chosen. Main thread.
namespace kinora::timeline {

struct MenuEntry
{
    enum class Type { action, separator, submenu };
    Type type = Type::action;
    QString title;
    QString symbol;
    QString shortcut; // the key shown beside the title, as text ("Ctrl+B", "Del")
    bool enabled = true;
    bool destructive = false;
    std::function<void()> action;
    QList<MenuEntry> children;             // a submenu's entries
    std::function<QMenu *(QWidget *)> menu; // a submenu that builds itself (the speed menu)

    static MenuEntry separator();
};

// What the menus need besides the element: the window's controller, the element clipboard and
// the system clipboard's content, read once when the menu opens (null: empty).
struct ClipMenuContext
{
    ProjectController &controller;
    editing::ElementClipboard &clipboard;
    const QMimeData *pasteboard = nullptr;
};

// The playhead's time in the selected scene: the project time less the scenes before it; 0
// without a selected scene. Not snapped to frames.
double playheadSceneTime(const Project &project);

// "Slice at Playhead", "Re-join Slices" and "Revert Slicing" as the element's slices allow;
// empty for a 3D model.
QList<MenuEntry> sliceMenuItems(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene);

QList<MenuEntry> logoClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene);
QList<MenuEntry> mediaClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene);
// For texts and 3D models.
QList<MenuEntry> textClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene);
// The menu of a clip of any kind.
QList<MenuEntry> clipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene);

// The paste entries of the "Logo", "Text" and "Media" add rows.
QList<MenuEntry> logoAddMenu(const ClipMenuContext &context);
QList<MenuEntry> textAddMenu(const ClipMenuContext &context);
QList<MenuEntry> mediaAddMenu(const ClipMenuContext &context);

// One option of the add-media popover.
struct PopoverOption
{
    QString symbol;
    QString title;
    QString subtitle;
    bool enabled = true;
    std::function<void()> action;
};

// What the window does for the popover's first two options.
struct AddMediaServices
{
    std::function<void()> startScreenRecording;
    std::function<void()> chooseFile;
};

QList<PopoverOption> addMediaOptions(const ClipMenuContext &context, const AddMediaServices &actions);

// The QMenu of a description, owned by `parent`.
QMenu *buildMenu(const QList<MenuEntry> &entries, QWidget *parent);

// The entry with this title, searching submenus too; null when there is none.
const MenuEntry *findMenuEntry(const QList<MenuEntry> &entries, const QString &title);

} // namespace kinora::timeline
