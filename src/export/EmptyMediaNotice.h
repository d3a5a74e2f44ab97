#pragma once

#include "controller/ExportNotice.h"
#include "model/Project.h"
#include "platform/AudioTimeline.h"

#include <QList>
#include <QString>

#include <optional>

namespace kinora {
class ProjectController;
}

namespace kinora::exporting {

// The media that the `drawn` scenes show, and the music asset `heard` (the file name of the
// music the output plays; none for a picture or a video without sound), whose files the project
// lacks, so that an export of them drew them empty or went without the music, or drew them from
// frames kept on this computer (shownFromKeptFrames with the controller's frame sets); and the
// music asset `silent` whose file gave the output no sound; and the heard music's file damaged
// as `musicDamage` says; none when there are none.
std::optional<ExportNotice> emptyMediaNotice(const ProjectController &controller, const QList<ScenePtr> &drawn,
                                             ExportNotice::Output output,
                                             const std::optional<QString> &heard = std::nullopt,
                                             const std::optional<QString> &silent = std::nullopt,
                                             std::optional<media::AudioDamage> musicDamage = std::nullopt);

} // namespace kinora::exporting
