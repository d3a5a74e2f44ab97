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

// The fixed table of what the library scheme serves (21 rows).
const QList<LibraryEntry> &libraryTable();
const LibraryEntry *findLibrary(const QString &fileName);

// The table's file names in ascending order.
QStringList libraryFileNames();

// "application/javascript" for js and mjs, "application/json", "text/css", else
// "application/octet-stream".
QByteArray libraryMimeType(const QString &extension);

} // namespace kinora::preview
