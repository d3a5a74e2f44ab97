#pragma once

#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "timeline/actionbar/ActionLook.h"
#include "timeline/actionbar/SteppedAdjustment.h"

#include <QWidget>

#include <memory>

namespace kinora {
class ProjectController;
}

namespace kinora::widgets {
class DoubleSlider;
}

namespace kinora::timeline {

// A row of the action bar that adjusts one level with a slider: a glyph with a tip, the
// slider (120 px) and the value as "%g×". Dragging previews, the release stores one undo
// step, an unchanged end restores the preview; while busy it takes no input and is dimmed.
class LevelControlRow : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString accessibleName;
        ActionTip tip;
        double minimum = 0;
        double maximum = 1;
    };

    LevelControlRow(const Look &look, double stored, SteppedAdjustment::Calls calls, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The value shown (and previewed while adjusting).
    double value() const { return m_adjustment.value(); }
    bool isAdjusting() const { return m_adjustment.isAdjusting(); }
    widgets::DoubleSlider *slider() const { return m_slider; }
    ActionGlyph *glyph() const { return m_glyph; }
    QString valueText() const;

    void setTipAttacher(const ActionTipAttacher &attach);

protected:
    // The model's value again: a different one moves the slider and the text, nothing else.
    void setStored(double stored);
    virtual void valueShown(double) {}

private:
    void show(double value);

    SteppedAdjustment m_adjustment;
    Look m_look;
    ActionGlyph *m_glyph;
    widgets::DoubleSlider *m_slider;
    ActionValueText *m_text;
    bool m_busy = false;
};

// The level of a zoom segment, 0.5× to 3×: a drag moves the preview's camera, the release
// stores "Change Zoom Level".
class ZoomLevelControl : public LevelControlRow
{
    Q_OBJECT
public:
    ZoomLevelControl(ProjectController &controller, const SceneZoomSegment &zoom, bool busy,
                     QWidget *parent = nullptr);
    // The segment as the host sees it now (same id).
    void setSegment(const SceneZoomSegment &zoom);
    QUuid segmentID() const { return m_zoom.segment.id; }

protected:
    void valueShown(double value) override;

private:
    ProjectController &m_controller;
    SceneZoomSegment m_zoom;
};

// The zoom of a callout, 1× to 1.5×: a drag sets the page's callout live, the release stores
// "Change Callout Zoom".
class CalloutZoomControl : public LevelControlRow
{
    Q_OBJECT
public:
    CalloutZoomControl(ProjectController &controller, const editing::SceneCalloutSegment &callout, bool busy,
                       QWidget *parent = nullptr);
    void setSegment(const editing::SceneCalloutSegment &callout);
    QUuid segmentID() const { return m_callout.segment.id; }

private:
    ProjectController &m_controller;
    editing::SceneCalloutSegment m_callout;
};

// Stores `zoom` (clamped to 1…1.5) as the zoom of the scene's callout `segmentID`, as one
// "Change Callout Zoom" step. Nothing when the scene no longer holds the callout or its zoom
// is already that.
void commitCalloutZoom(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, double zoom);

} // namespace kinora::timeline
