#pragma once

#include "preview/NavigationReports.h"
#include "preview/WebViewPort.h"

#include <QObject>
#include <QList>
#include <QPointer>
#include <QWebEngineScript>

#include <memory>
#include <optional>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineUrlSchemeHandler;

namespace kinora::preview {

class InspectableWebView;

// The object the page's channel bridge talks to. Every call carries the secret that only
// our own bridge script holds; that script runs in the main frame alone, so a body from
// a sub-frame, or from anything else that found the channel, is dropped.
class PageChannelObject : public QObject
{
    Q_OBJECT
public:
    explicit PageChannelObject(QString secret, QObject *parent = nullptr);

public slots:
    void post(const QString &secret, const QJsonValue &body);
    void reply(const QString &secret, const QString &requestId, const QJsonValue &envelope);

signals:
    void messagePosted(const QJsonValue &body);
    void callAnswered(const QString &requestId, const QJsonValue &envelope);

private:
    QString m_secret;
};

// The web view port on Qt WebEngine: a private profile holding the three scheme
// handlers, one page and its view, and the "plinkwave" channel.
class QtWebViewPort final : public QObject, public WebViewPort
{
    Q_OBJECT
public:
    struct SchemeHandlers
    {
        QWebEngineUrlSchemeHandler *library = nullptr;
        QWebEngineUrlSchemeHandler *project = nullptr;
        QWebEngineUrlSchemeHandler *asset = nullptr;
    };

    // The schemes must have been registered before the application object was made
    // (registerPreviewSchemes()); the handlers must outlive the port.
    explicit QtWebViewPort(const SchemeHandlers &handlers, QObject *parent = nullptr);
    ~QtWebViewPort() override;

    void setListener(Listener *listener) override { m_listener = listener; }
    void setUserScripts(const QList<UserScript> &scripts) override;
    quint64 load(const QUrl &url) override;
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override;
    QWidget *widget() override;
    void setContextMenuServices(ContextMenuServices hooks) override;

    QWebEnginePage *page() const { return m_page; }

    // The channel bridge that defines `webkit.messageHandlers.plinkwave` for a page.
    static QString channelBridgeScript(const QString &secret);

private:
    void navigationEnded(quint64 id, const std::optional<QString> &error);
    void loadSucceeded(quint64 id, const QUrl &url);
    void lookForUnreportedEnd(quint64 id);
    // After a page process was lost: a finished navigation counts once its page has our
    // scripts; a page without them has them put back and loads again, once.
    void checkScriptsThenEnd(quint64 id, const QUrl &url);
    // The id a navigation's URL carries; 0 for a navigation the port did not start.
    static quint64 navigationIdOf(const QUrl &url);

    Listener *m_listener = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    std::unique_ptr<InspectableWebView> m_view;
    QWebChannel *m_channel = nullptr;
    PageChannelObject *m_channelObject = nullptr;
    QString m_secret;
    quint64 m_lastRequested = 0;   // the newest navigation asked for
    NavigationReports m_reports;
    QList<QWebEngineScript> m_scripts; // as last set, to put back into the page
    bool m_processLost = false;        // since the last page found with its scripts
    quint64 m_reloadedForScripts = 0;  // the navigation that was loaded again for them
};

} // namespace kinora::preview
