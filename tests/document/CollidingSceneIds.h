#pragma once

#include "document/ProjectManifest.h"

#include <QUuid>

namespace kinora::test {

// Appends `count` scenes of 2 s whose ids repeat one counter in their words
// ("%08X-0000-4000-8000-%012X", as some generators write them): all of them fall alike in Qt's
// hash of a QUuid, and no two are equal.
inline void appendScenesWithCollidingIds(ProjectManifest &manifest, int count)
{
    const QChar zero(u'0');
    for (int i = 0; i < count; ++i) {
        ProjectManifest::SceneEntry scene;
        scene.id = QUuid(QStringLiteral("%1-0000-4000-8000-%2").arg(i, 8, 16, zero).arg(i, 12, 16, zero));
        scene.duration = 2;
        manifest.scenes.append(scene);
    }
}

} // namespace kinora::test
