/*
 * Stands in for a web view until create() builds the real one, then forwards calls to it directly.
 * Before that, settings keep only their latest value, while loads and scripts queue in one list
 * that preserves their order. Callers see only ids from m_lastId, and m_idOfViewNavigation
 * translates the view's reports back to them.
 */
#include "preview/DeferredWebViewPort.h"

#include <utility>

namespace kinora::preview {

DeferredWebViewPort::DeferredWebViewPort(Factory make) : m_make(std::move(make)) {}

DeferredWebViewPort::~DeferredWebViewPort()
{
    // The listener goes first, so nothing the view reports while being destroyed reaches it. The
    // view is then reset by hand because the id map, declared after it, would otherwise be
    // destroyed before it.
    m_listener = nullptr;
    m_port.reset();
}

void DeferredWebViewPort::create()
{
    if (m_port || !m_make)
        return;
    // The factory must return a view: the result is used without a check.
    m_port = m_make();
    m_port->setListener(this);
    // Scripts and menu services are installed before the held loads start, so the first page
    // already has them.
    if (m_scripts)
        m_port->setUserScripts(*std::exchange(m_scripts, std::nullopt));
    if (m_menuServices)
        m_port->setContextMenuServices(*std::exchange(m_menuServices, std::nullopt));
    auto held = std::exchange(m_held, {});
    for (auto &item : held) {
        // The caller got this id back from load() long ago, so a refusal can only be told through
        // the listener.
        if (auto *load = std::get_if<HeldLoad>(&item)) {
            // A held navigation the view cannot start fails as one that could not load.
            if (startLoad(load->id, load->url) == 0 && m_listener)
                m_listener->navigationFailed(load->id, QStringLiteral("navigation could not start"));
        }
        else if (auto *script = std::get_if<HeldScript>(&item))
            m_port->runJavaScript(script->script, std::move(script->done));
    }
}

void DeferredWebViewPort::setUserScripts(const QList<UserScript> &scripts)
{
    if (m_port)
        m_port->setUserScripts(scripts);
    else
        m_scripts = scripts;
}

quint64 DeferredWebViewPort::load(const QUrl &url)
{
    // Ids start at 1, since 0 means that no navigation started.
    const quint64 id = ++m_lastId;
    if (!m_port) {
        m_held.emplace_back(HeldLoad{id, url});
        return id;
    }
    return startLoad(id, url);
}

quint64 DeferredWebViewPort::startLoad(quint64 ours, const QUrl &url)
{
    const quint64 theirs = m_port->load(url);
    if (theirs == 0)
        return 0;
    // If held loads 1 and 2 are replayed and the view refuses the first but numbers the second 1,
    // the map holds 1 -> 2 and its finish is reported as 2.
    m_idOfViewNavigation.insert(theirs, ours);
    return ours;
}

void DeferredWebViewPort::runJavaScript(const QString &script, std::function<void(const QVariant &)> done)
{
    if (m_port)
        m_port->runJavaScript(script, std::move(done));
    else
        m_held.emplace_back(HeldScript{script, std::move(done)});
}

QWidget *DeferredWebViewPort::widget()
{
    // Null until create() has run.
    return m_port ? m_port->widget() : nullptr;
}

void DeferredWebViewPort::setContextMenuServices(ContextMenuServices hooks)
{
    if (m_port)
        m_port->setContextMenuServices(std::move(hooks));
    else
        m_menuServices = std::move(hooks);
}

void DeferredWebViewPort::navigationFinished(quint64 navigationId)
{
    if (m_listener)
        m_listener->navigationFinished(m_idOfViewNavigation.value(navigationId, 0));
}

void DeferredWebViewPort::navigationFailed(quint64 navigationId, const QString &error)
{
    if (m_listener)
        m_listener->navigationFailed(m_idOfViewNavigation.value(navigationId, 0), error);
}

void DeferredWebViewPort::renderProcessTerminated()
{
    if (m_listener)
        m_listener->renderProcessTerminated();
}

void DeferredWebViewPort::pageMessage(const QJsonValue &body)
{
    if (m_listener)
        m_listener->pageMessage(body);
}

void DeferredWebViewPort::pageCallAnswered(const QString &requestId, const QJsonValue &envelope)
{
    if (m_listener)
        m_listener->pageCallAnswered(requestId, envelope);
}

} // namespace kinora::preview
