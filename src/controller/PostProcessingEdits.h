#pragma once

#include "model/SceneLook.h"
#include "model/VideoScene.h"

#include <QString>

// The selected scene's post-processing effects (depth of field, motion blur, ...). These
// edits are not undoable: each marks the document changed and sends the one effect's new
// state to the page, which updates it live without a rebuild.
namespace kinora {

class ProjectController;

// Turns one effect of the selected scene on or off. A scene without settings starts from
// the default table; an effect it lacks starts with no parameters.
void setPostProcessingEnabled(ProjectController &controller, const QString &effect, bool enabled);

// Sets one parameter of one effect of the selected scene (added when new; an effect the
// scene lacks starts switched off).
void setPostProcessingValue(ProjectController &controller, const QString &effect, const QString &parameter,
                            double value);

// Sends one effect's whole state to the scene's composition in the page; nothing when the
// page does not hold the scene. A failed call is logged under "setEffect".
void pushPostFXConfig(ProjectController &controller, const VideoScene &scene, const QString &effect,
                      const EffectConfig &config);

} // namespace kinora
