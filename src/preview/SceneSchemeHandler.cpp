/*
 * Serves one stored HTML page for whatever valid URL is asked for. requestStarted() passes the
 * job's URL to serve(), which decides the answer without touching the web engine, and answerJob()
 * delivers it.
 */
#include "preview/SceneSchemeHandler.h"

#include <QWebEngineUrlRequestJob>

namespace kinora::preview {

SceneSchemeHandler::SceneSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent), m_print(printToStdout) {}

SchemeReply SceneSchemeHandler::serve(const QUrl &url) const
{
    if (url.isEmpty() || !url.isValid())
        return SchemeReply::fail(SchemeFailure::badUrl);
    // Unset differs from empty: an empty page that was set is still served.
    if (!m_mergedHtml) {
        m_print(QStringLiteral("[SceneScheme] no merged HTML available"));
        return SchemeReply::fail(SchemeFailure::unavailable);
    }
    return SchemeReply::serve("text/html; charset=utf-8", *m_mergedHtml);
}

void SceneSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    answerJob(job, serve(job->requestUrl()));
}

} // namespace kinora::preview
