#pragma once

#include "model/FrameCatalog.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>

#include <optional>

// The media and logo inspectors apart from their widgets: the asset key of a picture's
// thumbnail, the captions of the progress, radius, cursor size and logo height, the frame
// rows' colourway choice, the cursor mode rule, and which releases are edits. Pure.
namespace kinora::inspector {

// ---- Thumbnails and captions

// The document asset a still image's `src` names: the source less every
// "plinkwave-asset://", percent-decoded. A malformed escape ("%zz", a lone "%") or an empty
// result names nothing.
std::optional<QString> thumbnailAssetKey(const QString &src);

// "Extracting…" at 0 or less, else "Extracting… 42%" (the share truncated, C locale).
QString extractionCaption(double progress);
// "Corner Radius: 13%": the fraction in percent, halves away from zero.
QString cornerRadiusCaption(double radius);
// "Size: 1.0×".
QString cursorSizeCaption(double size);
// The logo's height for `width` by its picture's aspect; none without a picture size of at
// least 1 × 1.
std::optional<double> logoAspectHeight(double width, const std::optional<ScreenContent> &content);
// "Height 100px: follows the image's aspect".
QString logoHeightCaption(double height);

// ---- Frame rows

// The frame the element shows: its catalogue id, "flat" without a frame or an id.
QString currentFrameID(const SceneElement &element);
// The colourways offered: the entry's clay colours under the clay finish, else its colourways.
QList<FrameCatalog::Colorway> availableColorways(const SceneElement &element);
// The ringed swatch: the stored colourway, else the first offered.
std::optional<QString> selectedColorwayID(const SceneElement &element);
// A click on a swatch: nothing for the ringed one; else the id to store (none for the first,
// the default).
struct ColorwayChoice
{
    std::optional<QString> colorwayID;
    friend bool operator==(const ColorwayChoice &, const ColorwayChoice &) = default;
};
std::optional<ColorwayChoice> colorwayClick(const SceneElement &element, const QString &clicked);
// The shadow shown (none without a frame) and whether a click on `clicked` changes it.
std::optional<FrameDescriptor::ShadowPreset> currentShadow(const SceneElement &element);
bool shadowClickChanges(const SceneElement &element, std::optional<FrameDescriptor::ShadowPreset> clicked);
// The flat rows (corner radius, shadow) show without a frame or for a flat one.
bool showsFlatFrameRows(const SceneElement &element);
double storedCornerRadius(const SceneElement &element);

// ---- Cursor rows

// What the cursor rows edit: from the content's settings, else visible, pointer, 1.0, 0.65.
struct CursorViewState
{
    bool visible = true;
    CursorStyle style = CursorStyle::pointer;
    double size = 1.0;
    double smoothing = 0.65;
    friend bool operator==(const CursorViewState &, const CursorViewState &) = default;
};
CursorViewState seedCursorViewState(const SceneElement &element);
// The settings a preview or commit sends: the pointer as no style.
CursorSettings editedCursorSettings(const CursorViewState &state);

enum class CursorMode { hidden, pointer, touch };
// The state after a click on a mode's tile; none when the click changes nothing.
std::optional<CursorViewState> cursorModeClick(const CursorViewState &state, CursorMode clicked);
bool cursorModeSelected(const CursorViewState &state, CursorMode mode);

} // namespace kinora::inspector
