#pragma once

#include "preview/EngineClock.h"
#include "preview/WebViewPort.h"

#include <QHash>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace kinora::preview {

// How one page call ended: its value, or the error text of what went wrong (the
// script threw, its promise was rejected, the page was gone, the call timed out).
struct PageCallResult
{
    bool ok = false;
    QVariant value;
    QString error;

    static PageCallResult failure(QString why) { return {false, {}, std::move(why)}; }
};

// Every script the application runs in the page goes through here. The web view's own
// evaluation neither reports exceptions nor waits for promises, so each script is
// wrapped: it runs inside try/catch and answers an envelope {ok, value | error}.
// Awaited calls run the script, wait for its promise, and post the envelope back over
// the message channel under a request id.
class PageCallLayer
{
public:
    PageCallLayer(WebViewPort &port, EngineClock &clock, QObject *context);
    ~PageCallLayer();
    PageCallLayer(const PageCallLayer &) = delete;
    PageCallLayer &operator=(const PageCallLayer &) = delete;

    // Stops answering anyone: calls still waiting are dropped unanswered, and answers the
    // view delivers later are ignored. The owner calls it before its view goes.
    void detach();

    // Runs a script and answers its completion value.
    void call(const QString &script, std::function<void(const PageCallResult &)> done);

    // Runs a script, awaits the promise (or value) it yields and answers what it settles
    // to. Fails after `timeout`, or when the page goes away first.
    void callAsync(const QString &script, std::chrono::milliseconds timeout,
                   std::function<void(const PageCallResult &)> done);

    // The envelope of an awaited call, as the page posted it.
    void answer(const QString &requestId, const QJsonValue &envelope);

    // Fails every awaited call still waiting (the page they ran in is gone).
    void abandonAll(const QString &reason);
    qsizetype pendingCount() const { return m_pending.size(); }

    // The texts actually sent to the page.
    static QString wrapScript(const QString &script);
    static QString wrapAsyncScript(const QString &script, const QString &requestId);
    static PageCallResult readEnvelope(const QVariant &envelope);

private:
    void finish(const QString &requestId, const PageCallResult &result);

    WebViewPort &m_port;
    EngineClock &m_clock;
    QPointer<QObject> m_context;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_nextRequest = 0;
    QHash<QString, std::function<void(const PageCallResult &)>> m_pending;
};

} // namespace kinora::preview
