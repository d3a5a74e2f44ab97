#pragma once

#include "model/Framing.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// The values a layout region's origin may take while it bleeds over an edge of the frame.
struct RevealRange
{
    double lo = 0;
    double hi = 0;
    double clamp(double v) const { return v < lo ? lo : (v > hi ? hi : v); }
    friend bool operator==(const RevealRange &, const RevealRange &) = default;
};

// `extent`: the media's half extent as a share of the visible extent; `span`: the region's
// width (height); `farSide`: the region bleeds over the right (bottom) edge, else the left (top).
RevealRange revealRange(double extent, double span, bool farSide);

// A text placement shown in the page during a drag.
struct LayoutDragPoke
{
    QString key;
    double left = 0;
    double top = 0;
    std::optional<double> maxWidth;
    QString whiteSpace;
};

// The page scripts of a drag: every key and id as a string literal, every number as a number
// literal.
QString mediaPositionScript(double x, double y, const QString &compositionID, const QString &objectKey);
QString textPlacementsScript(const QList<LayoutDragPoke> &pokes); // empty for no pokes

} // namespace kinora::editing

namespace kinora {

// The state of one drag of a scene's media in the preview, from the press to the release.
struct LayoutDragSession
{
    QUuid elementID;
    QUuid sceneID; // the scene under the playhead at the press; every later step acts on it
    QString compositionID;
    QString objectKey;
    FramingSpec spec; // the working spec, changed by every move
    double startAnchorU = 0.5;
    double startAnchorV = 0.5;
    double regionW = 1e-6; // usable size of the layout region, world units
    double regionH = 1e-6;
    double worldPerPixelX = 0;
    double worldPerPixelY = 0;
    bool revealX = false;
    bool revealY = false;
    double startRegionX = 0;
    double startRegionY = 0;
    editing::RevealRange regionXRange;
    editing::RevealRange regionYRange;
    double visibleWidth = 0;
    double visibleHeight = 0;
    double restoreX = 0;
    double restoreY = 0;
    QPointF startPoint;
    bool moved = false;
    std::shared_ptr<QObject> escMonitor; // swallows Esc for as long as the drag lasts
};

} // namespace kinora

namespace kinora::editing {

// Whether the preview offers to drag the selected element: texts and logos; media with a
// framing and no keyframed position, in a selected scene that holds a text or logo.
bool canDragSelectedElement(const ProjectController &controller);

// Starts a drag at `point` (project pixels) when it lands on laid-out media of the scene
// under the playhead (the last one in list order that contains it) and that scene has a text
// or logo. False: the press stays the page's own.
bool beginLayoutDrag(ProjectController &controller, QPointF point);

// Moves the media's anchor inside its region (or slides a region that bleeds over an edge,
// re-placing the texts) and shows it in the page; the model is not touched.
void updateLayoutDrag(ProjectController &controller, QPointF point);

// Commits a drag that moved as one undo step: "Adjust Layout" when the region slid (the texts
// take their new places), else "Move Media". Sets kHasDraggedMediaLayoutKey (SceneLayout.h).
void endLayoutDrag(ProjectController &controller);

// Puts the page back as the model has it and forgets the drag.
void restoreLayoutDrag(ProjectController &controller);

// Forgets the drag (and its Esc handling) without touching the page.
void clearLayoutDrag(ProjectController &controller);

// A press that the page takes itself (its own element drag) cancels the layout drag: the
// preview's native drag of that press is declined (`declineGesture`) and a running drag is
// put back.
void installLayoutDragCancel(ProjectController &controller, std::function<void()> declineGesture = {});

} // namespace kinora::editing
