#pragma once

#include "model/Project.h"

#include <QList>
#include <QString>

#include <functional>

namespace kinora {

// Whether the frames of a recording's frame set are kept on this computer (in the frame
// cache). The preview draws a recording from its frame set, with or without the recording's
// file, so kept frames stand in for a file the package lacks.
using KeptFrames = std::function<bool(const QString &framesKey, qint64 frameCount)>;

// Whether `scenes` show the asset `fileName` only as recordings whose frame sets `kept` finds,
// and at least once: drawn then from those frames, without the asset's file. False without
// `kept`.
bool shownFromKeptFrames(const QList<ScenePtr> &scenes, const QString &fileName, const KeptFrames &kept);

} // namespace kinora
