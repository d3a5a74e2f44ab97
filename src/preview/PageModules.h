#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kinora::preview {

// The application's own page modules. They are plain JavaScript files under page/,
// embedded in the application as Qt resources (stored compressed, read back whole).
enum class PageModule { runtime, elements, postfx, callout };

QString pageModuleName(PageModule module);     // "plinkwave-runtime"
QString pageModuleFileName(PageModule module); // "plinkwave-runtime.js"

// The module's JavaScript, or nothing when the application does not hold it.
std::optional<QByteArray> pageModuleData(PageModule module);

// The module of exactly that file name (case-sensitive, any of our own rows), or nothing.
std::optional<QByteArray> pageModuleData(const QString &fileName);

// One of our page modules that the page imports: an entry, which the page loads with a script
// tag, or a module imported (directly or not) by an entry, whose relative imports resolve under
// the entry's URL.
struct PageModuleFile
{
    QString fileName; // "plinkwave-callout.js"
    QString entry;    // "plinkwave-postfx.js"; empty for an entry
};

// Every page module the page imports, each entry followed by the modules of its import chain,
// in the order the page preloads them. The one list of them: the library table serves these
// and the page assembly loads and preloads them.
const QList<PageModuleFile> &pageModuleFiles();

// The URL the page asks for the module under ("plinkwave-lib://plinkwave-postfx.js/plinkwave-callout.js").
QString pageModuleUrl(const PageModuleFile &module);

// One row of the library table: the file name the page asks for, and where the file is
// found among the installed page libraries (relative to their folder). Rows without a
// path are our own page modules.
struct LibraryEntry
{
    QString fileName;
    QString resourceName;
    QString extension;
    QString installedPath;
};

// The fixed table of what the library scheme serves: the installed libraries, then our page
// modules.
const QList<LibraryEntry> &libraryTable();
const LibraryEntry *findLibrary(const QString &fileName);

// The table's file names in ascending order.
QStringList libraryFileNames();

// "application/javascript" for js and mjs, "application/json", "text/css", else
// "application/octet-stream".
QByteArray libraryMimeType(const QString &extension);

} // namespace kinora::preview
