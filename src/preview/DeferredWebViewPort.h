#pragma once

#include "preview/WebViewPort.h"

#include <QHash>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kinora::preview {

// A web view port whose view is made only when create() is called, so a window can be shown
// before the web engine sets its view up. Until then it keeps what it is given (the
// listener, the scripts, the context-menu services) and holds every load and script, which
// reach the new view in the order they were made: nothing sent to the page is dropped.
// Navigation ids are its own, from before and after the view exists alike.
class DeferredWebViewPort final : public WebViewPort, private WebViewPort::Listener
{
public:
    using Factory = std::function<std::unique_ptr<WebViewPort>()>;

    explicit DeferredWebViewPort(Factory make);
    ~DeferredWebViewPort() override;

    bool isCreated() const { return m_port != nullptr; }
    // Makes the view and hands it what was held; does nothing once it exists.
    void create();

    void setListener(WebViewPort::Listener *listener) override { m_listener = listener; }
    void setUserScripts(const QList<UserScript> &scripts) override;
    quint64 load(const QUrl &url) override;
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override;
    QWidget *widget() override;
    void setContextMenuServices(ContextMenuServices hooks) override;

private:
    // The view's reports, relayed to our listener with the view's navigation ids turned into ours.
    void navigationFinished(quint64 navigationId) override;
    void navigationFailed(quint64 navigationId, const QString &error) override;
    void renderProcessTerminated() override;
    void pageMessage(const QJsonValue &body) override;
    void pageCallAnswered(const QString &requestId, const QJsonValue &envelope) override;

    quint64 startLoad(quint64 ours, const QUrl &url);

    struct HeldLoad
    {
        quint64 id;
        QUrl url;
    };
    struct HeldScript
    {
        QString script;
        std::function<void(const QVariant &)> done;
    };

    Factory m_make;
    std::unique_ptr<WebViewPort> m_port;
    WebViewPort::Listener *m_listener = nullptr;
    std::optional<QList<UserScript>> m_scripts;
    std::optional<ContextMenuServices> m_menuServices;
    std::vector<std::variant<HeldLoad, HeldScript>> m_held;
    quint64 m_lastId = 0;
    QHash<quint64, quint64> m_idOfViewNavigation; // the view's navigation id -> ours
};

} // namespace kinora::preview
