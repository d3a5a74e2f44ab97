/*
 * Runs scripts in the page and brings each result back to one callback. A call is first stored
 * under a number, then its wrapped script is sent. The view's reply, a posted envelope, a passed
 * deadline and a page change all lead to finish(), which removes the entry before calling back, so
 * the first one wins and later ones find nothing. Lambdas handed to the view, the clock or the
 * event loop hold a weak reference to m_alive, because they may run after the layer is gone.
 */
#include "preview/PageCallLayer.h"

#include "preview/PageText.h"

#include <QVariantMap>

#include <algorithm>

namespace kinora::preview {

namespace {

// The script is handed over as a string and run by indirect eval, so statements and
// expressions both work and the answer is the script's completion value, as with a
// plain evaluation.
const char kErrorText[] = "String(e && e.message !== undefined ? e.message : e)";

} // namespace

PageCallLayer::PageCallLayer(WebViewPort &port, EngineClock &clock, QObject *context)
    : m_port(port), m_clock(clock), m_context(context)
{
}

PageCallLayer::~PageCallLayer()
{
    detach();
}

// Clearing the shared flag turns lambdas that are already queued into no-ops; clearing the map
// drops the callbacks without running them. A second run, as when the destructor follows an
// explicit detach(), changes nothing.
void PageCallLayer::detach()
{
    *m_alive = false;
    m_pending.clear();
    m_nextSweep.reset();
}

QString PageCallLayer::wrapScript(const QString &script)
{
    // Both texts go into one arg() call, which fills the placeholders in a single pass, so a "%2"
    // inside the script itself is left alone.
    return QStringLiteral("(function(){try{var v=(0,eval)(%1);return {ok:true,value:(v===undefined?null:v)};}"
                          "catch(e){return {ok:false,error:%2};}})()")
        .arg(jsString(script), QLatin1String(kErrorText));
}

QString PageCallLayer::wrapAsyncScript(const QString &script, const QString &requestId)
{
    // The script runs inside the promise's executor, so a throw becomes a rejection and a plain
    // value resolves at once. The immediate true or false only tells whether the page took the
    // call; the result comes later through answer().
    return QStringLiteral("(function(){var id=%1;var reply=window.__plinkwaveReply;"
                          "if(typeof reply!=='function')return false;"
                          "new Promise(function(r){r((0,eval)(%2));}).then("
                          "function(v){reply(id,{ok:true,value:(v===undefined?null:v)});},"
                          "function(e){reply(id,{ok:false,error:%3});});"
                          "return true;})()")
        .arg(jsString(requestId), jsString(script), QLatin1String(kErrorText));
}

PageCallResult PageCallLayer::readEnvelope(const QVariant &envelope)
{
    // A page that could not run the wrapper yields something other than an object, which is told
    // apart here from a script that threw.
    if (envelope.metaType().id() != QMetaType::QVariantMap)
        return PageCallResult::failure(QStringLiteral("the page did not run the script"));
    const QVariantMap map = envelope.toMap();
    if (map.value(QStringLiteral("ok")).toBool())
        return {true, map.value(QStringLiteral("value")), {}};
    const QString error = map.value(QStringLiteral("error")).toString();
    return PageCallResult::failure(error.isEmpty() ? QStringLiteral("script failed") : error);
}

quint64 PageCallLayer::track(std::function<void(const PageCallResult &)> done, std::chrono::milliseconds timeout)
{
    // Numbers start at 1 and are not reused, so a late answer from an old page cannot reach a
    // newer call.
    const quint64 id = ++m_nextRequest;
    m_pending.insert(id, Pending{std::move(done), m_clock.now() + timeout});
    scheduleSweep();
    return id;
}

void PageCallLayer::scheduleSweep()
{
    if (m_pending.isEmpty())
        return;
    auto earliest = m_pending.first().deadline;
    for (const Pending &pending : std::as_const(m_pending))
        earliest = std::min(earliest, pending.deadline);
    // A timer that fires no later than the earliest deadline is enough. With a deadline at 30000
    // armed, a new one at 6000 arms a second timer, while one at 40000 arms none.
    if (m_nextSweep && *m_nextSweep <= earliest)
        return;
    m_nextSweep = earliest;
    std::weak_ptr<bool> alive = m_alive;
    m_clock.callAfter(std::max(earliest - m_clock.now(), std::chrono::milliseconds(0)), m_context, [this, alive] {
        const auto live = alive.lock();
        if (live && *live)
            sweep();
    });
}

void PageCallLayer::sweep()
{
    const auto now = m_clock.now();
    // Must be cleared before scheduleSweep() runs again, or it would take the fired timer as still
    // waiting and arm no other.
    if (m_nextSweep && *m_nextSweep <= now)
        m_nextSweep.reset();
    // Ids are collected first because finish() erases entries and its callback may add new ones
    // while the map is being walked.
    QList<quint64> overdue;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->deadline <= now)
            overdue << it.key();
    }
    for (const quint64 id : overdue)
        finish(id, PageCallResult::failure(QStringLiteral("the page call timed out")));
    scheduleSweep();
}

void PageCallLayer::failSoon(quint64 id, const QString &reason)
{
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        m_context.data(),
        [this, alive, id, reason] {
            const auto live = alive.lock();
            if (live && *live)
                finish(id, PageCallResult::failure(reason));
        },
        Qt::QueuedConnection);
}

void PageCallLayer::call(const QString &script, std::function<void(const PageCallResult &)> done,
                         std::chrono::milliseconds timeout)
{
    const quint64 id = track(std::move(done), timeout);
    // The call is tracked even when the page is gone, so the failure takes the same path through
    // finish() as any other.
    if (m_lostReason) {
        failSoon(id, *m_lostReason);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_port.runJavaScript(wrapScript(script), [this, alive, id](const QVariant &value) {
        const auto live = alive.lock();
        if (live && *live)
            finish(id, readEnvelope(value));
    });
}

void PageCallLayer::callAsync(const QString &script, std::chrono::milliseconds timeout,
                              std::function<void(const PageCallResult &)> done)
{
    const quint64 id = track(std::move(done), timeout);
    if (m_lostReason) {
        failSoon(id, *m_lostReason);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_port.runJavaScript(wrapAsyncScript(script, QStringLiteral("call-%1").arg(id)),
                         [this, alive, id](const QVariant &started) {
                             const auto live = alive.lock();
                             if (live && *live && !(started.metaType().id() == QMetaType::Bool && started.toBool()))
                                 finish(id, PageCallResult::failure(QStringLiteral("the page did not run the script")));
                         });
}

void PageCallLayer::answer(const QString &requestId, const QJsonValue &envelope)
{
    if (!requestId.startsWith(QLatin1String("call-")))
        return;
    bool ok = false;
    const quint64 id = requestId.mid(5).toULongLong(&ok);
    if (ok)
        finish(id, readEnvelope(envelope.toVariant()));
}

void PageCallLayer::pageReplaced(const QString &reason)
{
    // Cleared before the old calls fail, so a callback that retries at once reaches the new page.
    m_lostReason.reset();
    failAll(reason);
}

void PageCallLayer::pageLost(const QString &reason)
{
    // Set before the old calls fail, so a callback that retries at once is failed too instead of
    // being sent to a dead page.
    m_lostReason = reason;
    failAll(reason);
}

void PageCallLayer::failAll(const QString &reason)
{
    // Callbacks may start new calls; only those waiting now are failed here.
    const QList<quint64> ids = m_pending.keys();
    for (const quint64 id : ids)
        finish(id, PageCallResult::failure(reason));
}

void PageCallLayer::finish(quint64 id, const PageCallResult &result)
{
    if (!*m_alive)
        return;
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // answered already, timed out, or failed with its page
    // The callback is moved out and its entry erased before it runs, since it may start calls or
    // detach the layer and so change the map.
    const auto done = std::move(it->done);
    m_pending.erase(it);
    if (done)
        done(result);
}

} // namespace kinora::preview
