#pragma once

// Library types carried in QtTest data rows, declared once for all library tests.

#include "library/AssetNames.h"
#include "library/OrganizerDrag.h"
#include "model/MusicTrack.h"

#include <QMetaType>

Q_DECLARE_METATYPE(kinora::library::AssetNameRefusal)
Q_DECLARE_METATYPE(kinora::library::DragRefusal)
Q_DECLARE_METATYPE(kinora::library::OrganizerDragPayload)
Q_DECLARE_METATYPE(kinora::MusicTrack)
