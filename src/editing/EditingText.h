#pragma once

#include <QCoreApplication>

namespace kinora::editing {

// The translation context of the texts this room's operations show, such as the names of
// their undo steps: EditingText::tr("...").
class EditingText
{
    Q_DECLARE_TR_FUNCTIONS(kinora::editing)
};

} // namespace kinora::editing
