#pragma once

#include "document/MediaCatalog.h"
#include "model/Project.h"
#include "model/SceneLook.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QUuid>

#include <optional>

// A scene's background: a colour, a picture and an animated gradient, each changed as an
// undoable step and sent to the page in place (the page is not rebuilt).
namespace kinora {

class ProjectController;

// The three setters every background change goes through. An unchanged value does nothing;
// otherwise the field is set, the step back is registered under `actionName`, the document
// is marked and the scene's background is sent to the page.
void setBackgroundColorWithUndo(ProjectController &controller, const ScenePtr &scene,
                                const std::optional<QString> &colour, const QString &actionName);
void setBackgroundDynamicWithUndo(ProjectController &controller, const ScenePtr &scene,
                                  const std::optional<SceneBackgroundDynamic> &gradient, const QString &actionName);
// A new picture first clears the scene's gradient (a step of its own, same name).
void setBackgroundImageWithUndo(ProjectController &controller, const ScenePtr &scene,
                                const std::optional<SceneBackgroundImage> &picture, const QString &actionName);

// The gradient a scene gets when it had none.
SceneBackgroundDynamic newGradient(const QString &color2);

// What the inspector and the catalogue do, on the selected scene (none: nothing).
// "Change Background Color": a plain colour, clearing the gradient and the picture.
void setBackgroundColor(ProjectController &controller, const QString &colour);
// "Apply Gradient": clears the picture; the scene's gradient (or a new one) between the two.
void applyGradient(ProjectController &controller, const QString &first, const QString &second);
// Only on a scene with a gradient: "Change Gradient Color", "... Noise", "... Speed".
void setGradientColor(ProjectController &controller, const QString &colour);
void setGradientNoise(ProjectController &controller, double noise);
void setGradientSpeed(ProjectController &controller, double speed);
// "Change Background Color" keeping the gradient and the picture: the colour the gradient
// starts from.
void setGradientFirstColor(ProjectController &controller, const QString &colour);
// "Randomize Gradient": new waves for the scene's gradient.
void randomizeGradient(ProjectController &controller);
// "Remove Background Image"; clears `backgroundImportError`.
void removeBackgroundImage(ProjectController &controller);

// What a picture for a background is refused with.
inline constexpr QLatin1StringView kUnreadableImageMessage{"Couldn't read that image."};
inline constexpr QLatin1StringView kAnimatedImageMessage{
    "That image is animated. Backgrounds must be a single still frame."};
inline constexpr QLatin1StringView kOversizedImageMessage{
    "That image is too large. Backgrounds can be at most 16384 pixels on a side."};

// "Set Background Image": picture bytes (a catalogue picture, a picked file) become the
// selected scene's background, stored in the document under a new name and scaled down to
// twice the project's larger side. Decoding runs in the background; the result is applied
// on the main thread to the scene that was selected when it started (gone: nothing is
// added). A newer picture replaces one still being decoded. A picture that cannot be used
// sets `backgroundImportError` and changes nothing.
void setBackgroundImage(ProjectController &controller, const QByteArray &bytes, const QString &originalName,
                        const QString &extension, const std::optional<QString> &origin);

// A background of the catalogue (organizer, inspector): clears `backgroundImportError`, then as
// setBackgroundImage with its file read off the GUI thread, named after the background, origin
// "catalog". A background whose file is not shipped changes nothing.
void setCatalogBackground(ProjectController &controller, const MediaCatalog::Background &background);

// A file the user picked: clears `backgroundImportError`, then reads it in the background;
// an animated or unreadable file is refused with its message, any other goes on as
// setBackgroundImage with the file's name and its extension in lower case.
void setBackgroundImageFromFile(ProjectController &controller, const QString &path);

// The picker's file filter: PNG and JPEG pictures.
QString backgroundImageFileFilter();

// Sends the scene's background to the page. Pushes for one scene made in one turn of the
// event loop end in one page call carrying the final state. A scene the page does not hold
// gets nothing.
void pushSceneBackground(ProjectController &controller, const ScenePtr &scene);

} // namespace kinora
