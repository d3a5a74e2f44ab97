#pragma once

#include "capture/CaptureTypes.h"
#include "document/ProjectManifest.h"
#include "model/Project.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora::capture {

// The number of a take named "Take <n>": the rest after "Take " when it is an optional
// sign and decimal digits only, within 64 bits; nothing for any other name.
std::optional<qint64> takeNumber(const QString &originalName);

// "Take " and one more than the larger of the number of recorded assets (origin "record" or
// with a cursor track) and the highest take number among their names. Cursor sidecars
// (names holding ".cursor") are not assets of their own.
QString nextTakeName(const QList<ProjectManifest::AssetEntry> &assets);

// The corner rounding handed to the new media element: for a window take the window's
// 26-point corners as a fraction of its shorter side (at most 0.5); for a phone take the
// measured fraction, else 0.13; none for displays and areas.
std::optional<double> contentCornerFraction(const std::optional<CaptureTarget> &target, bool isPhoneTake,
                                            std::optional<double> measured);

// The analytics kind of a take: "iphone", "display", "window", "area", or "unknown".
QString captureKind(const std::optional<CaptureTarget> &target, bool isPhoneTake);

// "m:ss" of the whole seconds recorded; minutes are not wrapped into hours.
QString elapsedText(double seconds);

// Where the playhead goes after a take became `sceneId`: half a frame into that scene (after
// every scene when it is not found).
double playheadForNewTake(const Project &project, const QUuid &sceneId, int fps);

// The screen the heads-up display goes on: for a display or area target the screen that
// shows that display; for a window the first screen holding the window's centre; else the
// primary screen, else the first. `screens` are screen geometries in root pixels; answers an
// index into them, or -1 when there are none.
int hudScreenIndex(const CaptureTarget &target, const QList<QRect> &screens, int primaryIndex);

// The index of the screen that shows a display: the same RandR name, else the same
// geometry; -1 when none does (for example a display unplugged since).
int screenIndexForDisplay(const x11::DisplayInfo &display, const QList<QString> &screenNames,
                          const QList<QRect> &screenGeometries);

} // namespace kinora::capture
