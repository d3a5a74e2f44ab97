/*
 * Turns the installed hooks into a menu and opens it on a context-menu event. Each event builds a
 * fresh menu, so the items match what the checks answer at that moment. Choosing an item runs its
 * hook, and another hook hears that the menu has closed.
 */
#include "preview/InspectableWebView.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace kinora::preview {

namespace {

// A check that is not installed counts as "no"; calling an empty std::function would throw.
bool answers(const std::function<bool()> &check)
{
    return check && check();
}

void callIfSet(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

} // namespace

QList<ElementMenuItem> elementMenuItems(const ContextMenuServices &hooks)
{
    QList<ElementMenuItem> items;
    if (answers(hooks.canDuplicate))
        items.append({ElementMenuItem::Action::duplicate, QStringLiteral("Duplicate"), QKeySequence(QStringLiteral("Ctrl+D"))});
    if (answers(hooks.canReplace))
        items.append({ElementMenuItem::Action::replace, QStringLiteral("Replace…"), QKeySequence()});
    items.append({ElementMenuItem::Action::remove, QStringLiteral("Delete"), QKeySequence(QKeySequence::Delete)});
    return items;
}

QMenu *InspectableWebView::makeElementMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const ElementMenuItem &item : elementMenuItems(m_hooks)) {
        QAction *action = menu->addAction(item.title);
        action->setShortcut(item.shortcut);
        action->setShortcutVisibleInContextMenu(true);
        // The hooks are read when the item is chosen: the engine may have gone meanwhile.
        connect(action, &QAction::triggered, this, [this, kind = item.action] {
            switch (kind) {
            case ElementMenuItem::Action::duplicate: callIfSet(m_hooks.duplicate); break;
            case ElementMenuItem::Action::replace: callIfSet(m_hooks.replace); break;
            case ElementMenuItem::Action::remove: callIfSet(m_hooks.remove); break;
            }
        });
    }
    // QMenu emits aboutToHide before the chosen action's triggered, so a direct call would report
    // the closing first. A menu dismissed without a choice reports it too.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // After the chosen item's action has run.
        QMetaObject::invokeMethod(this, [this] { callIfSet(m_hooks.menuClosed); }, Qt::QueuedConnection);
    });
    return menu;
}

void InspectableWebView::contextMenuEvent(QContextMenuEvent *event)
{
    // The page has already selected the element under the pointer (or cleared its selection).
    QMenu *menu = makeElementMenu(this);
    // popup() returns while the menu is still open, so the menu must delete itself; otherwise
    // every one would stay as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace kinora::preview
