#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>

class QWidget;

namespace kinora::preview {

// A script the view runs in every page of the main frame.
struct UserScript
{
    enum class When { documentCreation, documentReady };
    QString name;
    QString source;
    When when = When::documentCreation;
};

// What the view's element context menu does: its three items, whether two of them are
// offered, and what follows when the menu closes. Each may be empty.
struct ContextMenuServices
{
    std::function<void()> duplicate;
    std::function<void()> remove;
    std::function<void()> replace;
    std::function<bool()> canDuplicate;
    std::function<bool()> canReplace;
    std::function<void()> menuClosed;
};

// The engine's view of its web view: what it asks of it and what it hears back. The real
// one is QtWebViewPort; tests drive the engine through a fake.
class WebViewPort
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void navigationFinished(quint64 navigationId) = 0;
        virtual void navigationFailed(quint64 navigationId, const QString &error) = 0;
        virtual void renderProcessTerminated() = 0;
        // A body posted by our own page's main frame on the "plinkwave" channel.
        virtual void pageMessage(const QJsonValue &body) = 0;
        // The outcome envelope of an awaited page call ({"ok": ..., "value"|"error": ...}).
        virtual void pageCallAnswered(const QString &requestId, const QJsonValue &envelope) = 0;
    };

    virtual ~WebViewPort() = default;

    virtual void setListener(Listener *listener) = 0;

    // Installs the scripts every page gets, in order; replaces any earlier set.
    virtual void setUserScripts(const QList<UserScript> &scripts) = 0;

    // Starts a navigation; answers its id (0 when none could be started). The navigation goes
    // on until the view says how it ended: how long a load may take is its caller's to bound.
    virtual quint64 load(const QUrl &url) = 0;

    // Runs a script in the main frame's main world; `done` gets the script's value
    // (an invalid QVariant when the page could not run it).
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;

    // The view to show, when there is one.
    virtual QWidget *widget() = 0;

    // Installs what the view's context menu calls (a view without one ignores them).
    virtual void setContextMenuServices(ContextMenuServices hooks) { (void)hooks; }
};

} // namespace kinora::preview
