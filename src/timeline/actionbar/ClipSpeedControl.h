#pragma once

#include "model/SceneElement.h"
#include "timeline/actionbar/ActionLook.h"
#include "timeline/actionbar/SpeedStops.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <optional>

class QVariantAnimation;

namespace kinora {
class ProjectController;
}

namespace kinora::timeline {

// One stop of the speed rail: its label (or a dot), a hover wash, dimmed when unavailable.
class SpeedStopButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SpeedStopButton(QWidget *parent = nullptr);
    void setState(const SpeedStopState &state, bool railEnabled);
    const SpeedStopState &state() const { return m_state; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SpeedStopState m_state;
    bool m_railEnabled = false;
    bool m_hovered = false;
    double m_hoverAmount = 0;
    QVariantAnimation *m_hoverAnimation;
};

// A video clip's playback speed as a rail of the twelve stops, the current one on a platter
// that slides to a newly chosen stop. Choosing a stop retimes the clip ("Retime <name>");
// stops that would make the clip too short are dimmed and say why.
class ClipSpeedControl : public QWidget
{
    Q_OBJECT
public:
    ClipSpeedControl(ProjectController &controller, const std::optional<SceneElement> &selected, bool busy,
                     QWidget *parent = nullptr);

    // The element and busy flag as the host sees them now; the rail is worked out again.
    void setSelection(const std::optional<SceneElement> &selected, bool busy);
    void setTipAttacher(const ActionTipAttacher &attach);

    const ClipSpeedRail &rail() const { return m_rail; }
    SpeedStopButton *stopButton(int index) const { return m_stops.at(index); }
    ActionGlyph *glyph() const { return m_glyph; }
    // Where the platter stands now (empty without a current stop), in the control's coordinates.
    QRectF platterRect() const { return m_platter; }
    bool isPlatterMoving() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void choose(int index);
    void refresh();
    void placePlatter(bool spring);
    void attachTips();

    ProjectController &m_controller;
    std::optional<SceneElement> m_selected;
    bool m_busy = false;
    ClipSpeedRail m_rail;
    ActionGlyph *m_glyph;
    QList<SpeedStopButton *> m_stops;
    QRectF m_platter;
    QVariantAnimation *m_platterAnimation;
    bool m_springNext = false;
    ActionTipAttacher m_attach;
};

// "Playback Speed": the twelve stops as checkable entries, the current one checked, those
// that would make the clip too short disabled; disabled as a whole while busy. Choosing an
// entry other than the current one retimes the clip.
class ClipSpeedMenu : public QMenu
{
    Q_OBJECT
public:
    // None when `element` is no video clip.
    static ClipSpeedMenu *create(ProjectController &controller, const SceneElement &element,
                                 QWidget *parent = nullptr);

private:
    ClipSpeedMenu(ProjectController &controller, const SceneElement &element, QWidget *parent);
};

} // namespace kinora::timeline
