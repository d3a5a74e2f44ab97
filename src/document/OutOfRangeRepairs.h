#pragma once

#include "document/ProjectManifest.h"

#include <QStringList>

namespace kinora {

// The largest side of a project's frame: the preview renders and the export writes no
// larger picture.
inline constexpr int kLargestProjectSide = 16384;

// Brings the values of a read manifest that the program cannot work with to ones it can,
// keeping every scene, element and asset: a side or frame rate below 1 takes a new
// project's, a side above kLargestProjectSide that side, a frame rate above the highest of
// kProjectFrameRates that rate; a scene length goes within the scene limits; a scene whose id
// an earlier scene holds gets a new id; a manifest without scenes gets an empty first scene,
// as a new project has. Returns one sentence for the user per value changed (and one for a
// format version below zero, which changes nothing): what was out of range and what it is
// now. Values in range are left exactly as read.
QStringList repairOutOfRangeValues(ProjectManifest &manifest);

} // namespace kinora
