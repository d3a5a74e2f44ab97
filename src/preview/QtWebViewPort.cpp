#include "preview/QtWebViewPort.h"

#include "preview/GLComposition.h"
#include "preview/InspectableWebView.h"
#include "preview/PageText.h"
#include "preview/PreviewSchemes.h"

#include <QFile>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace kinora::preview {

namespace {
const char kNavigationKey[] = "navigation";
constexpr int kUnreportedEndPollMs = 100;
} // namespace

PageChannelObject::PageChannelObject(QString secret, QObject *parent) : QObject(parent), m_secret(std::move(secret)) {}

void PageChannelObject::post(const QString &secret, const QJsonValue &body)
{
    if (secret == m_secret)
        emit messagePosted(body);
}

void PageChannelObject::reply(const QString &secret, const QString &requestId, const QJsonValue &envelope)
{
    if (secret == m_secret)
        emit callAnswered(requestId, envelope);
}

namespace {

class PreviewPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The page's console reaches the application through the console bridge; the
    // engine's own console output would only repeat it.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

} // namespace

QtWebViewPort::QtWebViewPort(const SchemeHandlers &handlers, QObject *parent)
    : QObject(parent), m_secret(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The engine's GL work shares with the application's share context.
    ensureShareContext();
    // An off-the-record profile of our own, so the handlers belong to this engine only.
    m_profile = new QWebEngineProfile(this);
    m_profile->installUrlSchemeHandler(kLibraryScheme, handlers.library);
    m_profile->installUrlSchemeHandler(kProjectScheme, handlers.project);
    m_profile->installUrlSchemeHandler(kAssetScheme, handlers.asset);

    m_page = new PreviewPage(m_profile, this);
    m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    m_channel = new QWebChannel(this);
    m_channelObject = new PageChannelObject(m_secret, this);
    m_channel->registerObject(QStringLiteral("plinkwave"), m_channelObject);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    connect(m_channelObject, &PageChannelObject::messagePosted, this, [this](const QJsonValue &body) {
        if (m_listener)
            m_listener->pageMessage(body);
    });
    connect(m_channelObject, &PageChannelObject::callAnswered, this,
            [this](const QString &id, const QJsonValue &envelope) {
                if (m_listener)
                    m_listener->pageCallAnswered(id, envelope);
            });

    m_view = std::make_unique<InspectableWebView>();
    m_view->setPage(m_page);
    m_view->resize(1920, 1080);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        const quint64 id = navigationIdOf(info.url());
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_reports.reported(id, NavigationReports::Report::started);
            return;
        }
        if (m_reports.reported(id, NavigationReports::Report::ended))
            lookForUnreportedEnd(m_lastRequested);
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: return;
        case QWebEngineLoadingInfo::LoadSucceededStatus: loadSucceeded(id, info.url()); return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            navigationEnded(id, info.errorString().isEmpty() ? QStringLiteral("navigation failed") : info.errorString());
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus: navigationEnded(id, QStringLiteral("navigation stopped")); return;
        }
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_processLost = true;
        if (m_listener)
            m_listener->renderProcessTerminated();
    });
}

QtWebViewPort::~QtWebViewPort()
{
    m_listener = nullptr;
    // The view goes first, then the page, then the profile.
    m_view.reset();
    // Null first: the page answers its pending scripts while it goes.
    delete std::exchange(m_page, nullptr);
}

QString QtWebViewPort::channelBridgeScript(const QString &secret)
{
    return QStringLiteral(R"JS((function () {
  'use strict';
  var secret = %1;
  var queue = [];
  var bridge = null;
  function send(kind, a, b) {
    if (!bridge) { queue.push([kind, a, b]); return; }
    if (kind === 'post') bridge.post(secret, a); else bridge.reply(secret, a, b);
  }
  var handler = Object.freeze({ postMessage: function (body) { send('post', body); } });
  if (!window.webkit) window.webkit = {};
  if (!window.webkit.messageHandlers) window.webkit.messageHandlers = {};
  Object.defineProperty(window.webkit.messageHandlers, 'plinkwave', { value: handler });
  Object.defineProperty(window, '__plinkwaveReply', {
    value: function (id, envelope) { send('reply', id, envelope); }
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.plinkwave;
    var pending = queue.splice(0);
    for (var i = 0; i < pending.length; i++) send(pending[i][0], pending[i][1], pending[i][2]);
  });
})();
)JS")
        .arg(jsString(secret));
}

void QtWebViewPort::setUserScripts(const QList<UserScript> &scripts)
{
    QList<QWebEngineScript> collection;

    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString channelSource;
    if (channelJs.open(QIODevice::ReadOnly))
        channelSource = QString::fromUtf8(channelJs.readAll());
    QWebEngineScript channel;
    channel.setName(QStringLiteral("plinkwave-channel"));
    channel.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channel.setWorldId(QWebEngineScript::MainWorld);
    channel.setRunsOnSubFrames(false);
    channel.setSourceCode(channelSource + QLatin1Char('\n') + channelBridgeScript(m_secret));
    collection << channel;

    for (const UserScript &script : scripts) {
        QWebEngineScript item;
        item.setName(script.name);
        item.setInjectionPoint(script.when == UserScript::When::documentCreation ? QWebEngineScript::DocumentCreation
                                                                                  : QWebEngineScript::DocumentReady);
        item.setWorldId(QWebEngineScript::MainWorld);
        item.setRunsOnSubFrames(false);
        item.setSourceCode(script.source);
        collection << item;
    }
    m_scripts = collection;
    m_page->scripts().clear();
    m_page->scripts().insert(m_scripts);
}

// Every navigation asks for its own URL, marked with its id: the web engine merges loads
// of one URL that follow each other quickly, and reports each outcome with its URL.
quint64 QtWebViewPort::load(const QUrl &url)
{
    const quint64 id = ++m_lastRequested;
    QUrl marked = url;
    QUrlQuery query(marked);
    query.addQueryItem(QString::fromLatin1(kNavigationKey), QString::number(id));
    marked.setQuery(query);
    m_reports.requested(id);
    m_page->load(marked);
    return id;
}

void QtWebViewPort::loadSucceeded(quint64 id, const QUrl &url)
{
    if (m_processLost && id != 0 && !m_scripts.isEmpty())
        checkScriptsThenEnd(id, url);
    else
        navigationEnded(id, std::nullopt);
}

// The view will say nothing more of this navigation: its page is asked until it has loaded (or
// a newer navigation ends the search).
void QtWebViewPort::lookForUnreportedEnd(quint64 id)
{
    if (!m_reports.unheard(id))
        return;
    QPointer<QtWebViewPort> self(this);
    m_page->runJavaScript(QStringLiteral("document.readyState === 'complete' ? location.href : ''"),
                          QWebEngineScript::MainWorld, [self, id](const QVariant &loaded) {
                              if (!self || !self->m_page || !self->m_reports.unheard(id))
                                  return;
                              const QUrl url(loaded.toString());
                              if (navigationIdOf(url) == id) {
                                  self->m_reports.reported(id, NavigationReports::Report::ended);
                                  self->loadSucceeded(id, url);
                                  return;
                              }
                              QTimer::singleShot(kUnreportedEndPollMs, self, [self, id] {
                                  if (self)
                                      self->lookForUnreportedEnd(id);
                              });
                          });
}

// Now and then, on a loaded machine, the web engine hands a page process that replaces a
// lost one none of the page's scripts: the page loads but has no channel and none of our
// libraries, and no later load in that process gets them either. Putting the scripts into
// the page again while its new process runs brings them back from the next load on.
void QtWebViewPort::checkScriptsThenEnd(quint64 id, const QUrl &url)
{
    QPointer<QtWebViewPort> self(this);
    m_page->runJavaScript(QStringLiteral("typeof window.__plinkwaveReply === 'function'"), QWebEngineScript::MainWorld,
                          [self, id, url](const QVariant &hasScripts) {
                              if (!self || !self->m_page || id != self->m_lastRequested)
                                  return; // a newer navigation took over
                              if (hasScripts.toBool() || self->m_reloadedForScripts == id) {
                                  // Without them after a second try, the page's readiness wait tells.
                                  self->m_processLost = !hasScripts.toBool();
                                  self->navigationEnded(id, std::nullopt);
                                  return;
                              }
                              self->m_reloadedForScripts = id;
                              self->m_page->scripts().clear();
                              self->m_page->scripts().insert(self->m_scripts);
                              self->m_page->load(url);
                          });
}

quint64 QtWebViewPort::navigationIdOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(kNavigationKey)).toULongLong();
}

void QtWebViewPort::navigationEnded(quint64 id, const std::optional<QString> &error)
{
    if (!m_listener)
        return;
    if (error)
        m_listener->navigationFailed(id, *error);
    else
        m_listener->navigationFinished(id);
}

void QtWebViewPort::runJavaScript(const QString &script, std::function<void(const QVariant &)> done)
{
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant &value) {
        if (done)
            done(value);
    });
}

QWidget *QtWebViewPort::widget()
{
    return m_view.get();
}

void QtWebViewPort::setContextMenuServices(ContextMenuServices hooks)
{
    m_view->setContextMenuServices(std::move(hooks));
}

} // namespace kinora::preview
