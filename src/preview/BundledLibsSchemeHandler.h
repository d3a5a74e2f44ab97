#pragma once

#include "preview/SchemeReply.h"

#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace kinora::preview {

// Answers "plinkwave-lib://<file name>" from the fixed library table: our page modules
// from the embedded store, the rest from the installed page libraries (their minified copy
// where the build made one).
class BundledLibsSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit BundledLibsSchemeHandler(QObject *parent = nullptr);

    // The folder of the installed page libraries; paths::pageLibrariesDir() unless set.
    // Minified copies belong to the libraries they were made from: setting another folder
    // serves its files as they are.
    void setLibrariesDir(const QString &dir)
    {
        m_librariesDir = dir;
        m_minifiedDir.clear();
        m_served.clear();
    }
    // The folder of the minified copies of some of those libraries, in the same layout; a
    // library with a copy there is served from it. paths::minifiedPageLibrariesDir() unless
    // set; empty serves every library from the installed folder.
    void setMinifiedLibrariesDir(const QString &dir)
    {
        m_minifiedDir = dir;
        m_served.clear();
    }
    void setPrinter(LinePrinter printer) { m_print = std::move(printer); }

    SchemeReply serve(const QUrl &url) const;
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The table's file name a URL asks for (see serve); may be a name outside the table.
    static QString requestedFileName(const QUrl &url);

private:
    QString m_librariesDir;
    QString m_minifiedDir;
    LinePrinter m_print;
    // Every page load asks for the same files: each is read once and then answered from
    // memory by one lookup of the requested URL (the bytes are shared, not copied).
    struct Served
    {
        QString fileName;
        QByteArray mime;
        SchemeReply reply;
    };
    mutable QHash<QString, Served> m_served;
};

} // namespace kinora::preview
