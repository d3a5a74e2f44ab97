#pragma once

#include <QString>

namespace kinora::app {

// What a save to a package's place would replace that is not the document's own folder.
struct ForeignPlace
{
    enum class Holds { project, emptyFolder, otherFiles, notAFolder, unknown };
    // Why the folder there is not taken for the document's own.
    enum class Known {
        notOwn,        // it is not the folder the document was read from or last saved to
        ownUnrecorded, // recovered from a copy that does not record which folder that was
    };

    QString folder; // what the save replaces, absolute: where a link at the package's path leads
    QString link;   // the package's path where it is a link to `folder`; empty otherwise
    Holds holds = Holds::unknown;
    Known known = Known::notOwn;
};

// The second line of the question asked before a save replaces `place`: that the folder there
// is not (or may not be) the window's own, which folder that is, and what it holds.
QString replacingForeignPlaceText(const ForeignPlace &place);

} // namespace kinora::app
