#pragma once

// Export types carried in QtTest data rows, declared once for all export tests.

#include "export/VideoFormat.h"

#include <QMetaType>

Q_DECLARE_METATYPE(kinora::exporting::VideoFormat)
