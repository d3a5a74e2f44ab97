#pragma once

#include "strip/inputs/ScrubFieldRules.h"

#include <QMetaType>

// An optional range as a column of test tables.
Q_DECLARE_METATYPE(std::optional<kinora::strip::ScrubRange>)
