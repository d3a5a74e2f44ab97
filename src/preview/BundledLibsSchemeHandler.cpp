/*
 * Resolves a requested URL to a row of the library table and answers it with that library's bytes.
 * The URL text is looked up in the m_served cache first; on a miss, requestedFileName picks the
 * name and serve tries the embedded module, then a built-in resource, then the minified folder,
 * then the installed one. Only successful replies are cached, so a failed request goes through the
 * whole search again next time.
 */
#include "preview/BundledLibsSchemeHandler.h"
#include "preview/SchemeReply.h"

#include "platform/AppPaths.h"
#include "preview/PageModules.h"

#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>

namespace kinora::preview {

namespace {


// The table's own spelling of a name, when the name matches a row ignoring case. The web
// engine lower-cases hosts, so "plinkwave-lib://GLTFLoader.js" arrives as "gltfloader.js".
QString tableSpelling(const QString &name)
{
    // An empty result means "no match" to requestedFileName, so an empty name gives the same
    // answer without walking the table.
    if (name.isEmpty())
        return {};
    for (const LibraryEntry &entry : libraryTable()) {
        if (entry.fileName.compare(name, Qt::CaseInsensitive) == 0)
            return entry.fileName;
    }
    return {};
}

} // namespace

// Both folders start from the application's paths. To replace both, call setLibrariesDir before
// setMinifiedLibrariesDir, because the former clears the minified folder.
BundledLibsSchemeHandler::BundledLibsSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent),
      m_librariesDir(kinora::paths::pageLibrariesDir()),
      m_minifiedDir(kinora::paths::minifiedPageLibrariesDir()),
      m_print(printToStdout)
{
}

QString BundledLibsSchemeHandler::requestedFileName(const QUrl &url)
{
    const QString path = trimSlashes(url.path(QUrl::FullyDecoded));
    // The slashes are trimmed before the split, so a trailing "/" does not produce an empty last
    // component: "/x/b.js/" yields "b.js".
    const QString last = trimSlashes(path.section(QLatin1Char('/'), -1));
    const QString host = trimSlashes(url.host(QUrl::FullyDecoded));
    // The last path component goes first, so a module's relative import resolves:
    // "./plinkwave-callout.js" from "plinkwave-lib://plinkwave-postfx.js" arrives as
    // "plinkwave-lib://plinkwave-postfx.js/plinkwave-callout.js".
    if (findLibrary(last))
        return last;
    if (findLibrary(host))
        return host;
    // Spellings that differ in case are tried only after both exact lookups, so an exact host wins
    // over an inexact path component.
    if (const QString spelled = tableSpelling(last); !spelled.isEmpty())
        return spelled;
    if (const QString spelled = tableSpelling(host); !spelled.isEmpty())
        return spelled;
    // A name outside the table is still returned, so that serve can log it and answer
    // fileDoesNotExist; the result is empty only when host and path both are, which serve treats
    // as a bad URL.
    return last.isEmpty() ? host : last;
}

SchemeReply BundledLibsSchemeHandler::serve(const QUrl &url) const
{
    if (url.isEmpty() || !url.isValid()) {
        m_print(QStringLiteral("[BundledLibs] bad URL in scheme task"));
        return SchemeReply::fail(SchemeFailure::badUrl);
    }
    const QString urlText = url.toString();
    // The key is the whole URL text, so two URLs that lead to the same library each get their own
    // entry.
    if (const auto known = m_served.constFind(urlText); known != m_served.cend()) {
        m_print(QStringLiteral("[BundledLibs] request: %1 → filename: '%2'").arg(urlText, known->fileName));
        m_print(QStringLiteral("[BundledLibs] serving %1 (%2 bytes, %3)")
                    .arg(known->fileName)
                    .arg(known->reply.body.size())
                    .arg(QString::fromLatin1(known->mime)));
        return known->reply;
    }
    const QString fileName = requestedFileName(url);
    m_print(QStringLiteral("[BundledLibs] request: %1 → filename: '%2'").arg(urlText, fileName));
    if (fileName.isEmpty()) {
        m_print(QStringLiteral("[BundledLibs] empty filename from URL: ") + urlText);
        return SchemeReply::fail(SchemeFailure::badUrl);
    }
    const LibraryEntry *entry = findLibrary(fileName);
    if (!entry) {
        QStringList quoted;
        for (const QString &name : libraryFileNames())
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        m_print(QStringLiteral("[BundledLibs] unknown lib: '%1' (known: [%2])").arg(fileName, quoted.join(QLatin1String(", "))));
        return SchemeReply::fail(SchemeFailure::fileDoesNotExist);
    }

    std::optional<QByteArray> bytes = pageModuleData(fileName);
    if (!bytes) {
        // Our own stand-ins for library files come first, then the installed libraries.
        QString path = QStringLiteral(":/kinora/page/lib/") + entry->fileName;
        // The minified folder is tried only when no built-in resource exists and the table gives
        // an installed path.
        if (!QFileInfo::exists(path) && !entry->installedPath.isEmpty() && !m_minifiedDir.isEmpty())
            path = m_minifiedDir + QLatin1Char('/') + entry->installedPath;
        // A missing minified copy falls back to the full file here. A library with no installed
        // path ends with an empty path, which the next check reports as not in the bundle.
        if (!QFileInfo::exists(path))
            path = entry->installedPath.isEmpty() ? QString() : m_librariesDir + QLatin1Char('/') + entry->installedPath;
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            m_print(QStringLiteral("[BundledLibs] resource not in bundle: %1.%2").arg(entry->resourceName, entry->extension));
            return SchemeReply::fail(SchemeFailure::fileDoesNotExist);
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_print(QStringLiteral("[BundledLibs] failed to read: ") + path);
            return SchemeReply::fail(SchemeFailure::cannotOpenFile);
        }
        bytes = file.readAll();
    }

    const QByteArray mime = libraryMimeType(entry->extension);
    // The size is logged before the bytes are moved into the reply below.
    m_print(QStringLiteral("[BundledLibs] serving %1 (%2 bytes, %3)")
                .arg(fileName)
                .arg(bytes->size())
                .arg(QString::fromLatin1(mime)));
    SchemeReply reply = SchemeReply::serve(mime + "; charset=utf-8", std::move(*bytes));
    // The cached type leaves out the charset, so a repeated request logs the same line as the
    // first.
    m_served.insert(urlText, Served{fileName, mime, reply});
    return reply;
}

void BundledLibsSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    answerJob(job, serve(job->requestUrl()));
}

} // namespace kinora::preview
