#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWebEngineUrlRequestJob;

namespace kinora::preview {

// How a scheme request ends when it cannot be served.
enum class SchemeFailure {
    none,
    badUrl,           // no URL, or no usable name in it
    fileDoesNotExist, // nothing of that name in any place the scheme serves from
    cannotOpenFile,   // the file exists but cannot be read
    unavailable,      // nothing to serve yet
    refused,          // the name tries to reach outside the served places
};

// The whole answer to one scheme request, worked out before anything is handed to the
// web engine, so that the serving rules can be tested without one.
struct SchemeReply
{
    SchemeFailure failure = SchemeFailure::none;
    QByteArray mimeType;
    QByteArray body;

    bool ok() const { return failure == SchemeFailure::none; }
    static SchemeReply fail(SchemeFailure why) { return {why, {}, {}}; }
    static SchemeReply serve(QByteArray mime, QByteArray bytes) { return {SchemeFailure::none, std::move(mime), std::move(bytes)}; }
};

// Hands a reply to the engine's request: the bytes in one piece with their type, or the
// engine's error for the failure. The engine adds the length itself, and the schemes are
// registered as CORS-enabled, which stands in for an "Access-Control-Allow-Origin" header.
void answerJob(QWebEngineUrlRequestJob *job, const SchemeReply &reply);

// The text without the slashes at its start and end ("/a/b/" gives "a/b").
QString trimSlashes(const QString &text);

// Console lines of the scheme handlers go through one of these; the default prints to
// standard output.
using LinePrinter = std::function<void(const QString &line)>;
void printToStdout(const QString &line);

} // namespace kinora::preview
