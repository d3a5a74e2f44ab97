#pragma once

#include <QCoreApplication>

namespace kinora {

// The translation context of the texts this room's operations show, such as the names of
// their undo steps: ControllerText::tr("...").
class ControllerText
{
    Q_DECLARE_TR_FUNCTIONS(kinora::controller)
};

} // namespace kinora
