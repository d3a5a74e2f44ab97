#pragma once

#include <QCoreApplication>

namespace kinora::library {

// The translation context of the texts this room's operations show, such as the names of
// their undo steps: LibraryText::tr("...").
class LibraryText
{
    Q_DECLARE_TR_FUNCTIONS(kinora::library)
};

} // namespace kinora::library
