#pragma once

// Export types carried in QtTest data rows, declared once for all export tests.

#include "media/VideoFormat.h"

#include <QMetaType>

Q_DECLARE_METATYPE(kinora::media::VideoFormat)
