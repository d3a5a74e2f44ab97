#pragma once

#include <QString>

namespace kinora {

// Why a project package could not be opened or saved, or a change to a document was refused.
struct DocumentError
{
    enum class Kind {
        corruptFile,        // not a package: not a folder, empty, no regular "project.json"
        unreadableManifest, // "project.json" is there but does not decode
        readFailed,         // the package or its manifest could not be read at all
        writeFailed,        // the new package could not be written or put in place
        refusedName,        // a file name that is not a single name inside the package
        locked,             // the assets may not change now (an export reads them)
        cancelled,          // the user stopped the reading
    };

    Kind kind = Kind::corruptFile;
    QString message; // a sentence for the user and the log, naming the problem
};

} // namespace kinora
