/*
 * Carries a finished SchemeReply over to the web engine, and holds two small helpers for console
 * lines and for trimming paths.
 */
#include "preview/SchemeReply.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include <cstdio>

namespace kinora::preview {

void answerJob(QWebEngineUrlRequestJob *job, const SchemeReply &reply)
{
    switch (reply.failure) {
    case SchemeFailure::none: {
        // The engine reads the buffer after this function has returned, so the job owns it and
        // both go together.
        auto *buffer = new QBuffer(job);
        buffer->setData(reply.body);
        job->reply(reply.mimeType, buffer);
        return;
    }
    case SchemeFailure::badUrl: job->fail(QWebEngineUrlRequestJob::UrlInvalid); return;
    case SchemeFailure::fileDoesNotExist: job->fail(QWebEngineUrlRequestJob::UrlNotFound); return;
    case SchemeFailure::cannotOpenFile: job->fail(QWebEngineUrlRequestJob::RequestFailed); return;
    case SchemeFailure::unavailable: job->fail(QWebEngineUrlRequestJob::RequestFailed); return;
    case SchemeFailure::refused: job->fail(QWebEngineUrlRequestJob::RequestDenied); return;
    }
}

void printToStdout(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so that a reader at the other end of a pipe sees it at once.
    std::fflush(stdout);
}

// Slashes inside stay, and a text of slashes alone gives an empty one, since both loops stop where
// start meets end.
QString trimSlashes(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('/'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('/'))
        --end;
    return text.mid(start, end - start);
}

} // namespace kinora::preview
