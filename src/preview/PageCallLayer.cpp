#include "preview/PageCallLayer.h"

#include "preview/PageText.h"

#include <QVariantMap>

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

void PageCallLayer::detach()
{
    *m_alive = false;
    m_pending.clear();
}

QString PageCallLayer::wrapScript(const QString &script)
{
    return QStringLiteral("(function(){try{var v=(0,eval)(%1);return {ok:true,value:(v===undefined?null:v)};}"
                          "catch(e){return {ok:false,error:%2};}})()")
        .arg(jsString(script), QLatin1String(kErrorText));
}

QString PageCallLayer::wrapAsyncScript(const QString &script, const QString &requestId)
{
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
    if (envelope.metaType().id() != QMetaType::QVariantMap)
        return PageCallResult::failure(QStringLiteral("the page did not run the script"));
    const QVariantMap map = envelope.toMap();
    if (map.value(QStringLiteral("ok")).toBool())
        return {true, map.value(QStringLiteral("value")), {}};
    const QString error = map.value(QStringLiteral("error")).toString();
    return PageCallResult::failure(error.isEmpty() ? QStringLiteral("script failed") : error);
}

void PageCallLayer::call(const QString &script, std::function<void(const PageCallResult &)> done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_port.runJavaScript(wrapScript(script), [alive, done = std::move(done)](const QVariant &value) {
        const auto live = alive.lock();
        if (live && *live && done)
            done(readEnvelope(value));
    });
}

void PageCallLayer::callAsync(const QString &script, std::chrono::milliseconds timeout,
                              std::function<void(const PageCallResult &)> done)
{
    const QString requestId = QStringLiteral("call-%1").arg(++m_nextRequest);
    m_pending.insert(requestId, std::move(done));
    std::weak_ptr<bool> alive = m_alive;
    m_port.runJavaScript(wrapAsyncScript(script, requestId), [this, alive, requestId](const QVariant &started) {
        const auto live = alive.lock();
        if (live && *live && !(started.metaType().id() == QMetaType::Bool && started.toBool()))
            finish(requestId, PageCallResult::failure(QStringLiteral("the page did not run the script")));
    });
    m_clock.callAfter(timeout, m_context, [this, requestId] {
        finish(requestId, PageCallResult::failure(QStringLiteral("the page call timed out")));
    });
}

void PageCallLayer::answer(const QString &requestId, const QJsonValue &envelope)
{
    finish(requestId, readEnvelope(envelope.toVariant()));
}

void PageCallLayer::abandonAll(const QString &reason)
{
    const QStringList ids = m_pending.keys();
    for (const QString &id : ids)
        finish(id, PageCallResult::failure(reason));
}

void PageCallLayer::finish(const QString &requestId, const PageCallResult &result)
{
    if (!*m_alive)
        return;
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return; // answered already, timed out, or abandoned
    const auto done = std::move(it.value());
    m_pending.erase(it);
    if (done)
        done(result);
}

} // namespace kinora::preview
