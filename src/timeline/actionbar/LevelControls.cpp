/*
 * Adjusts the level of a zoom segment or a callout with a slider in the action bar.
 * LevelControlRow passes the slider's start, edits and end to a SteppedAdjustment, which is given
 * three calls: one to seek to the segment, one to preview a value and one to store it. The two
 * subclasses supply those calls for their kind of segment and take the model's later state through
 * setSegment, which reaches the row by setStored.
 */
#include "timeline/actionbar/LevelControls.h"

#include "controller/ProjectController.h"
#include "editing/CalloutEdits.h"
#include "editing/CameraMotion.h"
#include "editing/ZoomEdits.h"
#include "widgets/DoubleSlider.h"
#include "widgets/TimeLabels.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QSlider>

#include <cmath>

namespace kinora::timeline {
namespace {

constexpr double kLevelStep = 0.05;
constexpr double kCalloutZoomMinimum = 1.0;
constexpr double kCalloutZoomMaximum = 1.5;

// Exactly 1.0 counts as zooming in: 0.95 gives the minus glass, 1.0 the plus glass.
QString levelIconFor(double level)
{
    return level < 1.0 ? QStringLiteral("minus.magnifyingglass") : QStringLiteral("plus.magnifyingglass");
}

} // namespace

LevelControlRow::LevelControlRow(const Look &look, double stored, SteppedAdjustment::Calls calls, QWidget *parent)
    : QWidget(parent)
    , m_adjustment(stored, kLevelStep, std::move(calls))
    , m_look(look)
    , m_glyph(new ActionGlyph(QString(), this))
    , m_slider(new widgets::DoubleSlider(look.minimum, look.maximum, kLevelStep, this))
    , m_text(new ActionValueText(36, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_glyph);
    row->addWidget(m_slider);
    row->addWidget(m_text);
    m_slider->setFixedWidth(120);
    setFixedHeight(22);
    setAccessibleName(look.accessibleName);
    m_slider->setAccessibleName(look.accessibleName);

    connect(m_slider, &widgets::DoubleSlider::adjustmentStarted, this, [this] { m_adjustment.begin(); });
    connect(m_slider, &widgets::DoubleSlider::valueEdited, this, [this](double value) {
        // The row shows the adjustment's own value, not the raw one from the slider, so the text
        // agrees with what value() reports.
        if (m_adjustment.change(value))
            show(m_adjustment.value());
    });
    connect(m_slider, &widgets::DoubleSlider::adjustmentFinished, this, [this] { m_adjustment.end(); });
    // During this constructor valueShown resolves to the empty base version, so a subclass has to
    // set its first glyph itself.
    show(stored);
}

// The one place that brings slider, text and accessible description to a value, so they cannot
// drift apart. valueShown comes last and lets a subclass follow with its glyph.
void LevelControlRow::show(double value)
{
    m_slider->setValue(value);
    m_text->setText(widgets::formatFactorLabel(value));
    setAccessibleDescription(m_text->text());
    valueShown(value);
}

QString LevelControlRow::valueText() const { return m_text->text(); }

void LevelControlRow::setStored(double stored)
{
    if (m_adjustment.setStored(stored))
        show(stored);
}

void LevelControlRow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_slider->setEnabled(!busy);
    m_glyph->setDimmed(busy);
    if (busy) {
        // The effect dims the row with all its children. The widget owns it, and installing null
        // deletes it and restores full opacity.
        auto *dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(kInertOpacity);
        setGraphicsEffect(dim);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void LevelControlRow::setTipAttacher(const ActionTipAttacher &attach)
{
    if (attach)
        attach(m_glyph, m_look.tip);
}

// The calls capture `this` and read m_controller and m_zoom when they run, so they act on the
// segment last passed to setSegment. Both members are initialised after the base class, so no call
// may run while the base is being constructed.
ZoomLevelControl::ZoomLevelControl(ProjectController &controller, const SceneZoomSegment &zoom, bool busy,
                                   QWidget *parent)
    : LevelControlRow(
          Look{QStringLiteral("Zoom level"),
               ActionTip{QStringLiteral("Zoom Level"), QStringLiteral("The camera eases in and out on its own"), std::nullopt},
               editing::kMinZoomLevel, editing::kMaxZoomLevel},
          zoom.segment.level,
          SteppedAdjustment::Calls{
              [this] { editing::seekToZoomSegment(m_controller, m_zoom.scene, m_zoom.segment); },
              [this](double level) { editing::previewZoomLevel(m_controller, m_zoom.scene, m_zoom.segment.id, level); },
              [this](double level) { editing::setZoomLevel(m_controller, m_zoom.scene, m_zoom.segment.id, level); }},
          parent)
    , m_controller(controller)
    , m_zoom(zoom)
{
    setObjectName(QStringLiteral("zoomLevelControl"));
    glyph()->setSymbol(levelIconFor(value()));
    setBusy(busy);
}

void ZoomLevelControl::setSegment(const SceneZoomSegment &zoom)
{
    // Replaced before setStored, so that seeking, previewing and storing already use the new
    // segment.
    m_zoom = zoom;
    setStored(zoom.segment.level);
}

void ZoomLevelControl::valueShown(double value) { glyph()->setSymbol(levelIconFor(value)); }

// Built like ZoomLevelControl, with the calls reading m_callout as they run. The glyph is the same
// at every zoom, so valueShown is not overridden.
CalloutZoomControl::CalloutZoomControl(ProjectController &controller, const editing::SceneCalloutSegment &callout,
                                       bool busy, QWidget *parent)
    : LevelControlRow(
          Look{QStringLiteral("Callout zoom"),
               ActionTip{QStringLiteral("Callout Zoom"),
                         QStringLiteral("How much the highlighted region grows as it lifts off the screen"),
                         std::nullopt},
               kCalloutZoomMinimum, kCalloutZoomMaximum},
          callout.segment.zoom,
          SteppedAdjustment::Calls{
              [this] { editing::seekToCalloutSegment(m_controller, *m_callout.scene, m_callout.segment); },
              [this](double zoom) {
                  // The preview addresses a property by name in the scene, without the segment's
                  // id. That is why the begin call, which seeks to the callout, comes first.
                  editing::pokeCalloutProperty(m_controller, *m_callout.scene, QStringLiteral("zoom"), zoom);
              },
              [this](double zoom) { commitCalloutZoom(m_controller, *m_callout.scene, m_callout.segment.id, zoom); }},
          parent)
    , m_controller(controller)
    , m_callout(callout)
{
    setObjectName(QStringLiteral("calloutZoomControl"));
    glyph()->setSymbol(QStringLiteral("rectangle.dashed"));
    setBusy(busy);
}

void CalloutZoomControl::setSegment(const editing::SceneCalloutSegment &callout)
{
    m_callout = callout;
    setStored(callout.segment.zoom);
}

void commitCalloutZoom(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, double zoom)
{
    // Limits the value to the slider's range for callers that do not come from the slider: 0.8 is
    // stored as 1.0, 1.2 unchanged and 1.7 as 1.5.
    const double clamped = zoom <= kCalloutZoomMinimum ? kCalloutZoomMinimum : std::min(zoom, kCalloutZoomMaximum);
    editing::setCalloutLook(controller, scene, segmentID, editing::CalloutLook::zoom, clamped);
}

} // namespace kinora::timeline
