#pragma once

#include <QString>
#include <QStringView>

// File names that arrive from outside (a package manifest, the favourites index, a sidecar
// list) are used only when they name one entry directly inside a known folder. Anything
// else could reach outside that folder, so it is refused before any file is touched.
namespace kinora::files {

// Why `name` cannot be used as a single file name, or an empty text when it can: it must not
// be empty, "." or "..", and must not contain "/" or a NUL character.
QString fileNameProblem(QStringView name);

inline bool isSingleFileName(QStringView name)
{
    return fileNameProblem(name).isEmpty();
}

// Whether the error of looking up a path proves that nothing is there: no such entry, a part of
// the path that is not a folder, or a name longer than the file system can hold. Any other
// error (a permission refused) says nothing about what is there.
bool nothingThere(int lookupError);

} // namespace kinora::files
