#pragma once

#include "model/SceneElement.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// One-property edits of one element (text style, logo geometry, media frame and cursor,
// names), each one undoable step brought to the page the cheapest way the property allows:
// a restyle of the element, one page call, or a rebuild of its scene.
namespace kinora {

class ProjectController;
using ElementMutation = std::function<void(SceneElement &)>;

// A text's style: restyles the element in the page (and replays word entrances).
void commitElementEdit(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                       const ElementMutation &mutate);
// A logo's geometry or image: restyles the element, then refreshes the scene's thumbnails.
void commitLogoEdit(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                    const ElementMutation &mutate);
// "Replace Image": the logo shows `content` from now on.
void setLogoImage(ProjectController &controller, const QUuid &logoID, const ScreenContent &content);
// "Change Position": the logo's `axis` (SceneElement::x or ::y) is `value`.
void setLogoPosition(ProjectController &controller, const QUuid &logoID, std::optional<double> SceneElement::*axis,
                     double value);
// "Resize Logo".
void setLogoWidth(ProjectController &controller, const QUuid &logoID, double width);

// Text background switched on: the house yellow with paddings and radius from the font size.
void turnTextBackgroundOn(SceneElement &element);
void turnTextBackgroundOff(SceneElement &element);

// A non-empty name is custom; an empty one goes back to the automatic name. A name that changes
// neither the stored name nor its custom mark registers nothing.
void renameElement(ProjectController &controller, const QUuid &elementID, const QString &name);

void setCursorStyle(ProjectController &controller, const QUuid &elementID, const CursorSettings &cursor);
// Clamped to 0..0.5; 0 removes the rounding.
void setCornerRadius(ProjectController &controller, const QUuid &elementID, double radius);

// Frame edits rebuild the element's scene: "Change Shadow", "Change Finish", "Change Frame
// Color", and "Show <label>" or "Hide <label>" for the camera hardware (cameraHardwareLabel).
void changeMediaShadow(ProjectController &controller, const QUuid &elementID,
                       std::optional<FrameDescriptor::ShadowPreset> shadow);
void changeMediaFinish(ProjectController &controller, const QUuid &elementID, FrameDescriptor::Finish finish);
void changeFrameColor(ProjectController &controller, const QUuid &elementID, const std::optional<QString> &colorwayID);
void changeCameraHardware(ProjectController &controller, const QUuid &elementID, bool on);
// What the frame of the element calls its camera hardware ("Dynamic Island"), "Camera
// Hardware" when it has no name for it.
QString cameraHardwareLabel(const SceneElement &element);
// False when nothing changed (no such element, or edits are refused).
bool applyDeviceFrame(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                      const std::optional<FrameDescriptor> &frame, const std::optional<FramingState> &framing);
// The caller rebuilds the page afterwards. An element still named after its old media (its
// file's name, or the "Media N" given to media without one) takes the new media's file name;
// a name the user gave stays.
void replaceElementMedia(ProjectController &controller, const QUuid &elementID, const QString &actionName,
                         const ScreenContent &content, const std::optional<FramingState> &framing);

// Measures the text's box in the page, then changes the alignment keeping the box where it
// is on screen. Applied to the element as it is when the page answers.
void setTextAlignment(ProjectController &controller, const SceneElement &element, SceneElement::TextAlign alignment);

// Live previews while a control is dragged: page calls only, no model change.
void previewCornerRadius(ProjectController &controller, const SceneElement &element, double radius);
void previewCursorStyle(ProjectController &controller, const SceneElement &element, const CursorSettings &cursor);

// A document asset's bytes by file name; nothing when the document or the asset is gone.
std::optional<QByteArray> assetData(const ProjectController &controller, const QString &fileName);

} // namespace kinora
