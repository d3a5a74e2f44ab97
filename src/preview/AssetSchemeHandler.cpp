/*
 * Answers web engine requests for single files by name. requestStarted() passes the URL to
 * serve(), which extracts and checks the name, then tries the provider, the bundled resources and
 * the frame cache folder in that order. The first source that yields bytes wins, and each failure
 * becomes a failure reply instead of an exception. Both folder lookups share fileInFolder().
 */
#include "preview/AssetSchemeHandler.h"
#include "preview/SchemeReply.h"

#include "platform/AppIdentity.h"
#include "platform/AppPaths.h"
#include "preview/MimeTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineUrlRequestJob>

namespace kinora::preview {

namespace {


std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    // Only a failure to open gives nothing; an empty file gives empty bytes, which serve() counts
    // as found.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString AssetSchemeHandler::defaultFrameCacheDir()
{
    // The folder the screen-recording side extracts frames into. Worked out here rather
    // than asked of it, so the preview does not link the capture stack; the two must agree.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty()
                             ? QDir::tempPath() + QLatin1Char('/') + kBundleIdentifier
                             : kinora::paths::appSupportDir();
    return base + QStringLiteral("/ScreenFrames");
}

AssetSchemeHandler::AssetSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_frameCacheDir(defaultFrameCacheDir())
{
}

void AssetSchemeHandler::setProvider(Provider provider)
{
    m_provider = std::move(provider);
}

QString AssetSchemeHandler::requestedName(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (!host.isEmpty())
        return host;
    return trimSlashes(url.path(QUrl::FullyDecoded));
}

bool AssetSchemeHandler::isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("."))
        return false;
    // The test for ".." looks at the whole name, so "a..b.png" is refused as well.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

SchemeReply AssetSchemeHandler::serve(const QUrl &url) const
{
    if (url.isEmpty() || !url.isValid())
        return SchemeReply::fail(SchemeFailure::badUrl);
    const QString name = requestedName(url);
    if (name.isEmpty())
        return SchemeReply::fail(SchemeFailure::badUrl);
    // Checked before any source is asked, so the provider too sees only plain names.
    if (!isPlainFileName(name))
        return SchemeReply::fail(SchemeFailure::refused);

    std::optional<QByteArray> bytes;
    if (m_provider)
        bytes = m_provider(name);
    if (!bytes) {
        if (const auto resource = bundleResourceFile(name))
            bytes = readWholeFile(*resource); // an unreadable resource falls through
    }
    if (!bytes) {
        if (const auto frame = fileInFolder(m_frameCacheDir, name))
            bytes = readWholeFile(*frame);
    }
    if (!bytes)
        return SchemeReply::fail(SchemeFailure::fileDoesNotExist);
    // The type follows from the requested name, not from the content or the file found.
    return SchemeReply::serve(mimeTypeForFileName(name), std::move(*bytes));
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    answerJob(job, serve(job->requestUrl()));
}

std::optional<QString> fileInFolder(const QString &folder, const QString &fileName)
{
    // Repeated here because the function can also be called without going through serve().
    if (folder.isEmpty() || !AssetSchemeHandler::isPlainFileName(fileName))
        return std::nullopt;
    const QString exact = folder + QLatin1Char('/') + fileName;
    if (QFileInfo(exact).isFile())
        return exact;
    // Reached when the exact spelling is not a file, for instance after a host was lowercased. The
    // path is then built from the name the index returns.
    const auto actual = FolderNameIndex::shared().find(folder, fileName);
    if (!actual)
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + *actual;
    // The index's answer is checked on disk, since it could name a folder or a file that has since
    // gone.
    return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> bundleResourceFile(const QString &fileName)
{
    return fileInFolder(kinora::paths::resourcesDir(), fileName);
}

} // namespace kinora::preview
