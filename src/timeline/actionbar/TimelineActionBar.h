#pragma once

#include "timeline/actionbar/ActionBarRules.h"
#include "timeline/actionbar/ActionLook.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>

class QVariantAnimation;

namespace kinora {
class Project;
class ProjectController;
class SceneWatch;
}

namespace kinora::timeline {

class ClipSpeedControl;
class LevelControlRow;

// A small icon button of the action bar (Delete, Split): the symbol and an optional title,
// a wash under the pointer, red under the pointer when destructive, dimmed when disabled.
// Its help shows as a rich tip with the shortcut while enabled and as the plain tooltip
// while disabled; the shortcut itself is the window's to bind.
class TimelineActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TimelineActionButton(QWidget *parent = nullptr);

    void setSpec(const ActionButtonSpec &spec);
    const ActionButtonSpec &spec() const { return m_spec; }
    void setTipAttacher(const ActionTipAttacher &attach);
    bool isHovered() const { return m_hovered; }
    // The icon's colour now: secondary when disabled, red when enabled, destructive and
    // hovered, else primary.
    QColor iconColor() const;
    double washOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fadeHover(double target);
    void attachTip();

    ActionButtonSpec m_spec;
    ActionTipAttacher m_attach;
    bool m_hovered = false;
    double m_hoverAmount = 0;
    QVariantAnimation *m_hoverAnimation;
};

// The bar above the timeline: what can be done with the selection. A hint with nothing
// selected; Delete, Split and (for a video clip) the speed rail for an element; Delete and the
// level slider for a zoom; Delete and the zoom slider for a callout. It follows the controller
// as it changes and cross-fades its content when the mode changes. Everything it does goes
// through the controller's undoable operations.
class TimelineActionBar : public QWidget
{
    Q_OBJECT
public:
    TimelineActionBar(ProjectController &controller, double cornerRadius, QWidget *parent = nullptr);
    ~TimelineActionBar() override;

    // The window's rich tips for the bar's buttons and glyphs.
    void setTipAttacher(ActionTipAttacher attach);

    const ActionBarContent &content() const { return m_content; }
    // The parts of the content shown now (null when the mode has none).
    QWidget *currentContent() const { return m_current; }
    TimelineActionButton *deleteButton() const { return m_delete; }
    TimelineActionButton *splitButton() const { return m_split; }
    ClipSpeedControl *speedControl() const { return m_speed; }
    LevelControlRow *levelControl() const { return m_level; }
    bool isCrossFading() const;

public slots:
    // Works out the content again from the controller (it calls this itself on changes).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void forgetController();
    bool sameIdentity(const ActionBarContent &next) const;
    QWidget *buildContent();
    void updateContent();
    void crossFadeTo(QWidget *incoming);
    static void retireContent(QWidget *content);
    void placeContent();

    ProjectController &m_controller;
    Project &m_project;
    bool m_controllerAlive = true;
    double m_cornerRadius;
    ActionTipAttacher m_attach;
    ActionBarContent m_content;
    bool m_hasContent = false;
    QWidget *m_stage;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_outgoing;
    TimelineActionButton *m_delete = nullptr;
    TimelineActionButton *m_split = nullptr;
    ClipSpeedControl *m_speed = nullptr;
    LevelControlRow *m_level = nullptr;
    QVariantAnimation *m_fade;
    SceneWatch *m_sceneWatch = nullptr;
};

} // namespace kinora::timeline
