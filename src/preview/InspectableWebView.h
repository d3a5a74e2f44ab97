#pragma once

#include "preview/WebViewPort.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWebEngineView>

class QMenu;

namespace kinora::preview {

// One item of the preview's element context menu.
struct ElementMenuItem
{
    enum class Action { duplicate, replace, remove };
    Action action;
    QString title;
    QKeySequence shortcut; // shown in the menu; the window's own shortcuts do the work
};

// The items the element menu offers, in order: "Duplicate" and "Replace…" only when their
// check is installed and answers true, "Delete" always.
QList<ElementMenuItem> elementMenuItems(const ContextMenuServices &hooks);

// The preview's web view: the web engine's own context menu is replaced by the element
// menu, whose items call the installed hooks.
class InspectableWebView : public QWebEngineView
{
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    void setContextMenuServices(ContextMenuServices hooks) { m_hooks = std::move(hooks); }

    // The element menu as it is offered now; the caller owns it.
    QMenu *makeElementMenu(QWidget *parent);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ContextMenuServices m_hooks;
};

} // namespace kinora::preview
