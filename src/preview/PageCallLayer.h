#pragma once

#include "preview/EngineClock.h"
#include "preview/WebViewPort.h"

#include <QMap>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
//
// Every call is tracked under an id until it is answered, and every call is answered
// exactly once: by the page, by its time-out, or by failing when its page goes away (a
// new page is loaded, or the page's process ended). The view never answers scripts of a
// page whose process is gone, so those are failed here. Answers are always delivered
// from the event loop or the view, never from inside the call that started them.
class PageCallLayer
{
public:
    // Plain calls: the page's script thread may be busy building scenes for a while.
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    PageCallLayer(WebViewPort &port, EngineClock &clock, QObject *context);
    ~PageCallLayer();
    PageCallLayer(const PageCallLayer &) = delete;
    PageCallLayer &operator=(const PageCallLayer &) = delete;

    // Stops answering anyone: calls still waiting are dropped unanswered, and answers the
    // view delivers later are ignored. The owner calls it before its view goes.
    void detach();

    // Runs a script and answers its completion value; fails after `timeout`.
    void call(const QString &script, std::function<void(const PageCallResult &)> done,
              std::chrono::milliseconds timeout = defaultTimeout);

    // Runs a script, awaits the promise (or value) it yields and answers what it settles
    // to. Fails after `timeout`, or when the page goes away first.
    void callAsync(const QString &script, std::chrono::milliseconds timeout,
                   std::function<void(const PageCallResult &)> done);

    // The envelope of an awaited call, as the page posted it.
    void answer(const QString &requestId, const QJsonValue &envelope);

    // A new page starts loading: every call still waiting on the old one fails with
    // `reason`; calls made from now on go to the new page.
    void pageReplaced(const QString &reason);
    // The page's process ended: every call still waiting fails with `reason`, and so does
    // every call made before the next page starts loading.
    void pageLost(const QString &reason);
    bool isPageLost() const { return m_lostReason.has_value(); }

    qsizetype pendingCount() const { return m_pending.size(); }

    // The texts actually sent to the page.
    static QString wrapScript(const QString &script);
    static QString wrapAsyncScript(const QString &script, const QString &requestId);
    static PageCallResult readEnvelope(const QVariant &envelope);

private:
    quint64 track(std::function<void(const PageCallResult &)> done, std::chrono::milliseconds timeout);
    // Fails the call from the event loop (the caller is still inside call()).
    void failSoon(quint64 id, const QString &reason);
    void failAll(const QString &reason);
    void finish(quint64 id, const PageCallResult &result);

    WebViewPort &m_port;
    EngineClock &m_clock;
    QPointer<QObject> m_context;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_nextRequest = 0;
    struct Pending
    {
        std::function<void(const PageCallResult &)> done;
        std::chrono::milliseconds deadline;
    };
    // Fails the calls whose time is up, then waits for the next deadline.
    void sweep();
    void scheduleSweep();

    // By id, so a page that goes fails its calls oldest first.
    QMap<quint64, Pending> m_pending;
    // One timer for the earliest deadline, however many calls are waiting.
    std::optional<std::chrono::milliseconds> m_nextSweep;
    std::optional<QString> m_lostReason;
};

} // namespace kinora::preview
