/*
 * Tests a name for one fault after another and returns the text of the first found, so an empty
 * text means the name passed.
 */
#include "document/FileNames.h"

#include <cerrno>

namespace kinora::files {

QString fileNameProblem(QStringView name)
{
    if (name.isEmpty())
        return QStringLiteral("the file name is empty");
    if (name == u"." || name == u"..")
        return QStringLiteral("\"%1\" names a folder, not a file").arg(name);
    if (name.contains(u'/'))
        return QStringLiteral("\"%1\" is a path, not a single file name").arg(name);
    // A QString can hold a NUL, but a C path would end there.
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("the file name contains a NUL character");
    return {};
}

bool nothingThere(int lookupError)
{
    return lookupError == ENOENT || lookupError == ENOTDIR || lookupError == ENAMETOOLONG;
}

} // namespace kinora::files
