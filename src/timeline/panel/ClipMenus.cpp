/*
 * Describes the timeline's clip and add-row menus as lists of MenuEntry and turns such a list into
 * a QMenu. clipMenu() picks the builder for an element's kind; the clip builders start with the
 * shared slicing head and then append their own entries. Enabled states are worked out while the
 * list is built, whereas the actions run later, so they capture the element or its ID by value and
 * the controller and clipboard by pointer. Those two objects must outlive any menu made from the
 * list. buildMenu() copies the actions into the QMenu, so the list itself may be dropped
 * afterwards.
 */
#include "timeline/panel/ClipMenus.h"

#include "controller/ElementEdits.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementClipboard.h"
#include "editing/SceneLayout.h"
#include "library/MediaPaste.h"
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "platform/ui/Symbols.h"
#include "timeline/actionbar/ClipSpeedControl.h"
#include "timeline/rules/LaneStack.h"

#include <QAction>
#include <QMenu>

namespace kinora::timeline {

namespace {

// These strings are labels only. Changing one here does not rebind the key, so they have to be
// kept in step with the window's key table.
const QString kSliceShortcut = QStringLiteral("Ctrl+B");
const QString kCopyShortcut = QStringLiteral("Ctrl+C");
const QString kDuplicateShortcut = QStringLiteral("Ctrl+D");
const QString kDeleteShortcut = QStringLiteral("Del");

// The entry starts out enabled. An empty action is allowed and makes buildMenu() disable the item
// whatever its enabled flag says.
MenuEntry clipMenuAction(const QString &title, const QString &symbol, std::function<void()> action,
                         const QString &shortcut = {})
{
    MenuEntry entry;
    entry.title = title;
    entry.symbol = symbol;
    entry.shortcut = shortcut;
    entry.action = std::move(action);
    return entry;
}

// Counts the elements of the scene that share this element's slice group, the element itself
// included when it is in the scene; a result of 2 or more means there is something to undo.
qsizetype sliceGroupSize(const SceneElement &element, const VideoScene &scene)
{
    // Without this check an unsliced element would match every other unsliced one, because two
    // unset group IDs compare equal.
    if (!element.sliceGroupID)
        return 0;
    return std::count_if(scene.elements().begin(), scene.elements().end(),
                         [&](const SceneElement &e) { return e.sliceGroupID == element.sliceGroupID; });
}

MenuEntry copyEntry(const ClipMenuContext &context, const SceneElement &element)
{
    // The context is only a reference parameter and may be gone when the entry is chosen, so the
    // lambda takes pointers to the long-lived objects behind it. The element is copied as it was
    // when the menu was built, while the document is read at the click.
    editing::ElementClipboard *clipboard = &context.clipboard;
    ProjectController *controller = &context.controller;
    return clipMenuAction(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                          [clipboard, controller, element] { clipboard->copy(element, controller->document()); },
                          kCopyShortcut);
}

MenuEntry deleteEntry(const ClipMenuContext &context, const SceneElement &element)
{
    ProjectController *controller = &context.controller;
    MenuEntry entry = clipMenuAction(QStringLiteral("Delete"), QStringLiteral("trash"),
                                     [controller, element] { deleteElement(*controller, element); }, kDeleteShortcut);
    entry.destructive = true;
    return entry;
}

// The slicing section and the separator under it; only the separator for a 3D model.
QList<MenuEntry> clipMenuHead(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    // A null scene also leaves the slicing part empty. The menu then begins with a separator,
    // which QMenu hides by default at the top of a menu.
    QList<MenuEntry> entries = sliceMenuItems(context, element, scene);
    entries << MenuEntry::separator();
    return entries;
}

// Any kind other than logo or text is labelled "Media". The enabled flag reflects the element
// clipboard at build time; the action reads the clipboard again when chosen.
MenuEntry pasteElementEntry(const ClipMenuContext &context, SceneElement::Kind kind)
{
    const QString noun = kind == SceneElement::Kind::logo ? QStringLiteral("Logo")
                         : kind == SceneElement::Kind::text ? QStringLiteral("Text")
                                                            : QStringLiteral("Media");
    ProjectController *controller = &context.controller;
    const editing::ElementClipboard *clipboard = &context.clipboard;
    MenuEntry entry = clipMenuAction(QStringLiteral("Paste ") + noun, QStringLiteral("doc.on.clipboard"),
                                     [controller, clipboard, kind] { editing::pasteElement(*controller, *clipboard, kind); });
    entry.enabled = editing::pasteableClipboardEntry(context.controller, context.clipboard, kind) != nullptr;
    return entry;
}

// The pasteboard is consulted only while the list is built and no action captures it, so the
// QMimeData need not live as long as the menu.
bool pasteboardOffers(const ClipMenuContext &context, library::PasteTarget target)
{
    return context.pasteboard && library::canPaste(*context.pasteboard, target);
}

} // namespace

MenuEntry MenuEntry::separator()
{
    MenuEntry entry;
    entry.type = Type::separator;
    return entry;
}

double playheadSceneTime(const Project &project)
{
    return project.playheadInSelectedScene();
}

// Returns between zero and three entries in a fixed order. An element in a group of three with no
// partner to join gets Slice, a disabled Re-join, and Revert; an unsliced element without a
// partner gets Slice alone.
QList<MenuEntry> sliceMenuItems(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    if (element.kind == SceneElement::Kind::model3D || !scene)
        return {};
    ProjectController *controller = &context.controller;
    const Project &project = controller->project();
    QList<MenuEntry> entries;

    MenuEntry slice = clipMenuAction(
        QStringLiteral("Slice at Playhead"), QStringLiteral("scissors"),
        [controller, id = element.id] {
            // The playhead is read again at the click, so a playhead that moved while the menu was
            // open is cut where it is now. The enabled state below uses the position at opening.
            editing::slice(*controller, id, playheadSceneTime(controller->project()));
        },
        kSliceShortcut);
    slice.enabled = editing::canSlice(*controller, element, *scene, playheadSceneTime(project));
    entries << slice;

    const std::optional<SceneElement> partner = editing::rejoinPartner(project, element, *scene);
    const qsizetype members = sliceGroupSize(element, *scene);
    // Re-join is listed when a partner exists or the element still belongs to a group of several
    // slices. In the second case without a partner it stays visible but disabled, with no action
    // set.
    if (partner || members > 1) {
        MenuEntry rejoin = clipMenuAction(QStringLiteral("Re-join Slices"), QStringLiteral("link"), {});
        rejoin.enabled = partner.has_value();
        if (partner) {
            rejoin.action = [controller, a = element.id, b = partner->id] { editing::rejoinSlices(*controller, a, b); };
        }
        entries << rejoin;
    }
    // More than one member implies that sliceGroupID is set, which makes the dereference in the
    // capture below valid.
    if (members > 1) {
        entries << clipMenuAction(QStringLiteral("Revert Slicing"), QStringLiteral("arrow.uturn.backward"),
                                  [controller, group = *element.sliceGroupID, sceneID = scene->id()] {
                                      // The scene is looked up by ID at the click so that
                                      // revertSlicing() gets the one the project holds then; if
                                      // the scene has been removed, nothing happens.
                                      if (const ScenePtr current = sceneWithID(controller->project(), sceneID))
                                          editing::revertSlicing(*controller, group, current);
                                  });
    }
    return entries;
}

QList<MenuEntry> logoClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    QList<MenuEntry> entries = clipMenuHead(context, element, scene);
    ProjectController *controller = &context.controller;
    entries << copyEntry(context, element);
    entries << clipMenuAction(QStringLiteral("Replace Image…"), QStringLiteral("arrow.triangle.2.circlepath"),
                              [controller, element] {
                                  // The hook is tested at the click rather than at build time, so
                                  // it may be installed or cleared while the menu exists.
                                  if (controller->hooks().replaceImage)
                                      controller->hooks().replaceImage(element);
                              });
    entries << deleteEntry(context, element);
    return entries;
}

QList<MenuEntry> mediaClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    QList<MenuEntry> entries = clipMenuHead(context, element, scene);
    ProjectController *controller = &context.controller;
    entries << copyEntry(context, element);

    MenuEntry speed;
    speed.type = MenuEntry::Type::submenu;
    speed.title = QStringLiteral("Playback Speed");
    // This submenu is made by a callback, not from children. buildMenu() calls it with the
    // enclosing menu as parent, and findMenuEntry() can find its title but none of its items.
    speed.menu = [controller, element](QWidget *parent) -> QMenu * {
        return timeline::ClipSpeedMenu::create(*controller, element, parent);
    };
    entries << speed;

    MenuEntry frame;
    frame.type = MenuEntry::Type::submenu;
    frame.title = QStringLiteral("Frame");
    frame.symbol = QStringLiteral("rectangle.inset.filled");
    // One item per catalogue entry, in catalogue order. The ID is copied into the lambda because
    // catalogEntry is a reference that ends with the loop step.
    for (const FrameCatalog::Entry &catalogEntry : FrameCatalog::entries()) {
        frame.children << clipMenuAction(catalogEntry.displayName, {},
                                         [controller, element, id = catalogEntry.id] {
                                             editing::setDeviceFrame(*controller, element, id);
                                         });
    }
    entries << frame;

    entries << clipMenuAction(QStringLiteral("Replace Media…"), QStringLiteral("arrow.triangle.2.circlepath"),
                              [controller, element] {
                                  if (controller->hooks().presentAddMediaPanel)
                                      controller->hooks().presentAddMediaPanel(element);
                              });
    entries << MenuEntry::separator();
    entries << deleteEntry(context, element);
    return entries;
}

QList<MenuEntry> textClipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    QList<MenuEntry> entries = clipMenuHead(context, element, scene);
    ProjectController *controller = &context.controller;
    // Only a text can be copied from here: a 3D model's menu comes down to the separator,
    // Duplicate and Delete.
    if (element.kind == SceneElement::Kind::text)
        entries << copyEntry(context, element);
    entries << clipMenuAction(
        QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
        [controller, element] { duplicateElement(*controller, element); }, kDuplicateShortcut);
    entries << deleteEntry(context, element);
    return entries;
}

QList<MenuEntry> clipMenu(const ClipMenuContext &context, const SceneElement &element, const ScenePtr &scene)
{
    // Text and 3D model leave the switch for the shared return below, and a kind without a case of
    // its own would end up there too.
    switch (element.kind) {
    case SceneElement::Kind::logo: return logoClipMenu(context, element, scene);
    case SceneElement::Kind::media: return mediaClipMenu(context, element, scene);
    case SceneElement::Kind::text:
    case SceneElement::Kind::model3D: break;
    }
    return textClipMenu(context, element, scene);
}

// The element clipboard's entry comes first and the system clipboard's second, each enabled on its
// own. The result of the system paste is discarded, so a failed paste is not reported from here.
QList<MenuEntry> logoAddMenu(const ClipMenuContext &context)
{
    ProjectController *controller = &context.controller;
    MenuEntry fromPasteboard = clipMenuAction(QStringLiteral("Paste from Clipboard"), QStringLiteral("clipboard"),
                                              [controller] { (void)library::pasteAsLogo(*controller); });
    fromPasteboard.enabled = pasteboardOffers(context, library::PasteTarget::logo);
    return {pasteElementEntry(context, SceneElement::Kind::logo), fromPasteboard};
}

QList<MenuEntry> textAddMenu(const ClipMenuContext &context)
{
    return {pasteElementEntry(context, SceneElement::Kind::text)};
}

QList<MenuEntry> mediaAddMenu(const ClipMenuContext &context)
{
    ProjectController *controller = &context.controller;
    MenuEntry fromPasteboard = clipMenuAction(QStringLiteral("Paste from Clipboard"), QStringLiteral("clipboard"),
                                              [controller] { (void)library::pasteMedia(*controller); });
    fromPasteboard.enabled = pasteboardOffers(context, library::PasteTarget::media);
    return {pasteElementEntry(context, SceneElement::Kind::media), fromPasteboard};
}

QList<PopoverOption> addMediaOptions(const ClipMenuContext &context, const AddMediaServices &actions)
{
    ProjectController *controller = &context.controller;
    // Wraps a service that may be unset so that the option's action can be called in either case.
    // The function is copied, so the AddMediaServices object need not outlive the options.
    const auto run = [](const std::function<void()> &action) {
        return [action] {
            if (action)
                action();
        };
    };
    // The fields follow PopoverOption's order: symbol, title, subtitle, enabled, action. Only the
    // paste option depends on the clipboard; the first two are always enabled.
    return {
        {QStringLiteral("record.circle"), QStringLiteral("New Screen Recording…"),
         QStringLiteral("Capture a window or a whole display"), true, run(actions.startScreenRecording)},
        {QStringLiteral("folder"), QStringLiteral("Choose File…"),
         QStringLiteral("Import a video or image from your computer"), true, run(actions.chooseFile)},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste from Clipboard"),
         QStringLiteral("Add the image or file on your clipboard"), pasteboardOffers(context, library::PasteTarget::media),
         [controller] { (void)library::pasteMedia(*controller); }},
    };
}

// Walks the entries in order and calls itself for submenus, giving each the enclosing menu as
// parent, so deleting the outermost menu frees the whole tree.
QMenu *buildMenu(const QList<MenuEntry> &entries, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const MenuEntry &entry : entries) {
        switch (entry.type) {
        case MenuEntry::Type::separator: menu->addSeparator(); break;
        case MenuEntry::Type::submenu: {
            // A builder callback takes precedence over children. If it returns null, the break
            // below leaves just the switch, and the loop carries on without this submenu.
            QMenu *submenu = entry.menu ? entry.menu(menu) : buildMenu(entry.children, menu);
            if (!submenu)
                break;
            submenu->setTitle(entry.title);
            if (!entry.symbol.isEmpty())
                submenu->setIcon(ui::symbolIcon(entry.symbol));
            menu->addMenu(submenu);
            break;
        }
        case MenuEntry::Type::action: {
            // The shortcut is shown after a tab, as a menu shows its own; the window's key
            // table is what binds it.
            const QString text = entry.shortcut.isEmpty() ? entry.title : entry.title + QLatin1Char('\t') + entry.shortcut;
            QAction *action = menu->addAction(text);
            if (!entry.symbol.isEmpty())
                action->setIcon(ui::symbolIcon(entry.symbol));
            // An entry without an action is greyed out even when marked enabled, so a click never
            // reaches an empty std::function.
            action->setEnabled(entry.enabled && entry.action);
            // With the menu as context object the connection ends when the menu does. The action
            // is copied into the connection.
            if (entry.action)
                QObject::connect(action, &QAction::triggered, menu, entry.action);
            break;
        }
        }
    }
    return menu;
}

// Searches depth first: an entry is compared before its children, and these before the next
// sibling, so the first of several equal titles wins. The result points into the given list and is
// valid only while that list lives unchanged. An empty title would match a separator.
const MenuEntry *findMenuEntry(const QList<MenuEntry> &entries, const QString &title)
{
    for (const MenuEntry &entry : entries) {
        if (entry.title == title)
            return &entry;
        if (const MenuEntry *inner = findMenuEntry(entry.children, title))
            return inner;
    }
    return nullptr;
}

} // namespace kinora::timeline
