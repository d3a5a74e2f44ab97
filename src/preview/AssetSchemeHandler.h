#pragma once

#include "preview/FolderNameIndex.h"
#include "preview/SchemeReply.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <optional>

namespace kinora::preview {

// Answers "plinkwave-asset://<file name>": the project's media through the document's
// provider first, then the application's resources, then the frame cache folder.
//
// The web engine lower-cases a URL's host, so the name arrives in lower case whatever
// the page asked for. The resource and frame-cache lookups therefore fall back to a
// case-insensitive match, and a provider must match names ignoring case too.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    // Given a file name, the bytes of the document's asset of that name, or nothing.
    using Provider = std::function<std::optional<QByteArray>(const QString &fileName)>;

    explicit AssetSchemeHandler(QObject *parent = nullptr);

    // Replaces (and releases) any provider installed before; an empty one removes it.
    void setProvider(Provider provider);
    bool hasProvider() const { return bool(m_provider); }

    // The frame cache folder read last; the screen-recording side's folder unless set
    // ("<application data>/ScreenFrames").
    static QString defaultFrameCacheDir();
    void setFrameCacheDir(const QString &dir) { m_frameCacheDir = dir; }
    QString frameCacheDir() const { return m_frameCacheDir; }

    // The serving rule itself, for one request URL.
    SchemeReply serve(const QUrl &url) const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The name a request asks for: the URL's host, else its path without the "/"
    // characters at both ends. Fully decoded.
    static QString requestedName(const QUrl &url);

    // Whether a name from outside may be looked up at all: one plain file name, with no
    // "/", no "..", no NUL and not absolute.
    static bool isPlainFileName(const QString &name);

private:
    Provider m_provider;
    QString m_frameCacheDir;
};

// The entry of an asset map (file name to bytes) for a name as the scheme receives it:
// the exact name, else one that differs only in case. For providers.
template <typename Map>
typename Map::const_iterator findAssetIgnoringCase(const Map &assets, const QString &name)
{
    auto it = assets.constFind(name);
    if (it != assets.constEnd())
        return it;
    for (it = assets.constBegin(); it != assets.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it;
    }
    return assets.constEnd();
}

// The application resource of that plain file name ("<base>.<extension>"), matched
// exactly or else ignoring case; nothing when there is none.
std::optional<QString> bundleResourceFile(const QString &fileName);

// The file of that plain name directly in a folder, matched exactly or else ignoring
// case; nothing when there is none. Names that differ only in case are found through a
// shared FolderNameIndex, so a name that is missing costs no folder scan.
std::optional<QString> fileInFolder(const QString &folder, const QString &fileName);

} // namespace kinora::preview
