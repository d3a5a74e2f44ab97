/*
 * Shows the actions that fit the current selection and keeps them in step with the project.
 * Signals from the controller, the project and its scenes all lead to refresh, which computes the
 * new content and compares it with the one shown. The same subject is updated in place, another
 * segment of the same mode gets new widgets at once, and a new mode gets new widgets with a
 * cross-fade. The part pointers refer to the content built last, while m_current and m_outgoing
 * hold the content widgets that share the stage during a fade.
 */
#include "timeline/actionbar/TimelineActionBar.h"

#include "controller/ProjectController.h"
#include "model/SceneWatch.h"
#include "platform/ui/Motion.h"
#include "platform/ui/Symbols.h"
#include "timeline/actionbar/ClipSpeedControl.h"
#include "timeline/actionbar/LevelControls.h"
#include "widgets/StripLook.h"
#include "widgets/palette/SurfaceStyles.h"
#include "widgets/palette/TextStyles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace kinora::timeline {
namespace {

constexpr double kActionButtonCorner = 5;
constexpr int kActionButtonInset = 7;
constexpr int kActionRowHeight = 22;
constexpr int kActionIconBox = 14;
constexpr double kCrossFadeSeconds = 0.15;
constexpr double kCrossFadeRise = 4;

QColor actionDestructiveRed(const QPalette &palette)
{
    return widgets::colorSchemeOf(palette) == widgets::ColorScheme::dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

// The 14 px hairline between a Delete button and what follows it.
class ActionBarDivider : public QWidget
{
public:
    explicit ActionBarDivider(QWidget *parent) : QWidget(parent) { setFixedSize(1, 14); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), widgets::hierarchicalColor(palette(), widgets::Hierarchy::tertiary));
    }
};

QHBoxLayout *actionBarRow(QWidget *content, int spacing)
{
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The content widget is held at the size its row asks for, so it follows when a button in it
    // grows or shrinks.
    row->setSizeConstraint(QLayout::SetFixedSize);
    return row;
}

} // namespace

// ---- TimelineActionButton ------------------------------------------------------------------

TimelineActionButton::TimelineActionButton(QWidget *parent)
    : QAbstractButton(parent), m_hoverAnimation(new QVariantAnimation(this))
{
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    m_hoverAnimation->setEasingCurve(ui::easeOutCurve());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

void TimelineActionButton::setSpec(const ActionButtonSpec &spec)
{
    // Both comparisons need the old spec, so they come before m_spec is overwritten.
    const bool tipChanged = spec.help != m_spec.help || spec.enabled != m_spec.enabled
                            || spec.shortcut != m_spec.shortcut;
    const bool sizeChanged = spec.title != m_spec.title || spec.icon != m_spec.icon;
    m_spec = spec;
    setEnabled(spec.enabled);
    // An icon without a title would have no name for assistive tools, so its help text stands in.
    setAccessibleName(spec.title.isEmpty() ? spec.help : spec.title);
    // Disabled, the help is the plain tooltip; enabled, it is the rich tip's title.
    setToolTip(spec.enabled ? QString() : spec.help);
    if (sizeChanged) {
        setFixedSize(sizeHint());
        updateGeometry();
    }
    if (tipChanged)
        attachTip();
    update();
}

void TimelineActionButton::setTipAttacher(const ActionTipAttacher &attach)
{
    m_attach = attach;
    attachTip();
}

void TimelineActionButton::attachTip()
{
    // Nothing is attached until an attacher is set; setTipAttacher then calls this with the spec
    // of that moment. The last value is true for a disabled button, whose help is already its
    // plain tooltip, and for one without help.
    if (m_attach)
        m_attach(this, ActionTip{m_spec.help, std::nullopt, m_spec.shortcut, !m_spec.enabled || m_spec.help.isEmpty()});
}

QSize TimelineActionButton::sizeHint() const
{
    // An icon alone takes 2 × 7 + 14 = 28 px. A title 40.3 px wide adds a gap of 5 and 41 for the
    // rounded-up text, 74 in all.
    int width = 2 * kActionButtonInset + kActionIconBox;
    if (!m_spec.title.isEmpty())
        width += 5 + int(std::ceil(QFontMetricsF(actionFont(font(), 11)).horizontalAdvance(m_spec.title)));
    return QSize(width, kActionRowHeight);
}

QColor TimelineActionButton::iconColor() const
{
    QPalette colours = palette();
    // Colours come from the active group even in an inactive window or a disabled button. The
    // disabled look is made by the secondary colour and the painter's opacity instead.
    colours.setCurrentColorGroup(QPalette::Active);
    if (!isEnabled())
        return widgets::hierarchicalColor(colours, widgets::Hierarchy::secondary);
    if (m_spec.destructive && m_hovered)
        return actionDestructiveRed(colours);
    return widgets::hierarchicalColor(colours, widgets::Hierarchy::primary);
}

// Halfway through a hover fade this is 0.04. A disabled button has no wash, whatever amount the
// animation has reached.
double TimelineActionButton::washOpacity() const { return isEnabled() ? 0.08 * m_hoverAmount : 0; }

void TimelineActionButton::fadeHover(double target)
{
    m_hoverAnimation->stop();
    m_hoverAnimation->setDuration(ui::motionDurationMs(0.12, widgets::stripMotionPreference()));
    // The fade starts from the amount reached so far, so a pointer that leaves halfway through
    // fades back from there without a jump.
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void TimelineActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    fadeHover(1);
}

void TimelineActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    fadeHover(0);
}

void TimelineActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // A disabled button gets no leave event; it keeps no highlight either.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_hovered = underMouse();
        update();
    }
}

void TimelineActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kInertOpacity);
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    if (const double wash = washOpacity(); wash > 0) {
        QColor fill = widgets::hierarchicalColor(colours, widgets::Hierarchy::primary);
        // The wash scales the colour's own alpha instead of replacing it: an alpha of 0.5 with a
        // wash of 0.08 paints at 0.04.
        fill.setAlphaF(float(fill.alphaF() * wash));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), kActionButtonCorner, kActionButtonCorner);
    }
    const QRectF icon(kActionButtonInset, (height() - kActionIconBox) / 2.0, kActionIconBox, kActionIconBox);
    ui::paintSymbol(painter, icon, m_spec.icon, iconColor());
    if (m_spec.title.isEmpty())
        return;
    painter.setFont(actionFont(font(), 11));
    painter.setPen(widgets::hierarchicalColor(colours, widgets::Hierarchy::secondary));
    // These sums mirror sizeHint and must change with it: the icon ends at 21, the text starts at
    // 26, and a 74 px button leaves 74 - 21 - 5 - 7 = 41 px for the title.
    const QRectF text(icon.right() + 5, 0, width() - icon.right() - 5 - kActionButtonInset, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_spec.title);
}

// ---- TimelineActionBar ---------------------------------------------------------------------

TimelineActionBar::TimelineActionBar(ProjectController &controller, double cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_project(controller.project())
    , m_cornerRadius(cornerRadius)
    , m_stage(new QWidget(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("timelineActionBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    // The row lays out the stage only. The contents are placed in the stage by hand, so that two
    // of them can overlap during a cross-fade.
    row->addWidget(m_stage);
    row->addStretch(1);
    setMinimumHeight(32);
    m_stage->setObjectName(QStringLiteral("actionBarStage"));

    m_fade->setEasingCurve(ui::easeOutCurve());
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // At t = 0.25 the outgoing content is at opacity 0.75, the incoming one at 0.25 and 3 px below
    // its place. The effects are looked up on each tick because content swapped in while a fade
    // runs has none.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        if (m_outgoing) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_outgoing->graphicsEffect()))
                effect->setOpacity(1 - t);
        }
        if (m_current) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_current->graphicsEffect()))
                effect->setOpacity(t);
            m_current->move(0, int(std::lround(kCrossFadeRise * (1 - t))));
        }
    });
    // Reached when a fade runs to its end. Removing the effect lets the content paint directly
    // again.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        retireContent(m_outgoing);
        m_outgoing = nullptr;
        if (m_current) {
            m_current->setGraphicsEffect(nullptr);
            m_current->move(0, 0);
        }
    });

    // The window lets go of its controller before its widgets: from then on the bar shows
    // what it showed and listens to nothing.
    connect(&controller, &QObject::destroyed, this, &TimelineActionBar::forgetController);
    for (auto signal : {&ProjectController::selectionChanged, &ProjectController::isExportingChanged,
                        &ProjectController::exportCompletedChanged, &ProjectController::isExtractingMediaChanged})
        connect(&controller, signal, this, &TimelineActionBar::refresh);
    Project &project = m_project;
    m_sceneWatch = new SceneWatch(project, SceneWatch::Follow::everyScene, this);
    m_sceneWatch->onSceneSignals({&VideoScene::elementsChanged, &VideoScene::durationChanged,
                                  &VideoScene::zoomSegmentsChanged, &VideoScene::calloutSegmentsChanged},
                                 [this] { refresh(); });
    m_sceneWatch->onScenesChanged([this] { refresh(); });
    for (auto signal : {&Project::selectedSceneChanged, &Project::globalTimeChanged, &Project::fpsChanged})
        connect(&project, signal, this, &TimelineActionBar::refresh);
    // The first refresh comes last, as it needs the stage and the fade set up above. With nothing
    // shown before, the content appears without a fade.
    refresh();
}

TimelineActionBar::~TimelineActionBar() = default;

void TimelineActionBar::forgetController()
{
    // From here on refresh returns before it reads m_controller, which refers to an object that is
    // being destroyed.
    m_controllerAlive = false;
    m_sceneWatch->stop();
    m_project.disconnect(this);
}

void TimelineActionBar::setTipAttacher(ActionTipAttacher attach)
{
    // Kept as well as passed on, because content built later takes its attacher from here. Parts
    // the current mode lacks are null and skipped.
    m_attach = std::move(attach);
    if (m_delete)
        m_delete->setTipAttacher(m_attach);
    if (m_split)
        m_split->setTipAttacher(m_attach);
    if (m_speed)
        m_speed->setTipAttacher(m_attach);
    if (m_level)
        m_level->setTipAttacher(m_attach);
}

// Tells whether the widgets on show can be kept and given new values. A zoom or callout must have
// the same segment id, so a changed level on one segment updates in place while another segment
// does not. Other content needs an equal mode only, so a different clip can reuse the same
// controls.
bool TimelineActionBar::sameIdentity(const ActionBarContent &next) const
{
    if (!m_hasContent || next.mode != m_content.mode)
        return false;
    if (next.zoom)
        return m_content.zoom && m_content.zoom->segment.id == next.zoom->segment.id;
    if (next.callout)
        return m_content.callout && m_content.callout->segment.id == next.callout->segment.id;
    return true;
}

void TimelineActionBar::refresh()
{
    if (!m_controllerAlive)
        return;
    ActionBarContent next = actionBarContent(m_controller);
    // Most clock ticks change nothing here; updating anyway would cut a sliding platter short.
    if (m_hasContent && next == m_content)
        return;
    // Both answers compare against the old m_content, so they must be taken before the move
    // replaces it.
    const bool same = sameIdentity(next);
    const bool modeChanged = !m_hasContent || next.mode != m_content.mode;
    m_content = std::move(next);
    m_hasContent = true;
    if (same) {
        updateContent();
        return;
    }
    QWidget *incoming = buildContent();
    // The new buttons have no spec yet. Filling them before the fade or the swap gives them their
    // final size before they are shown.
    updateContent();
    if (modeChanged)
        crossFadeTo(incoming);
    else {
        // Another segment of the same kind: the control starts afresh, without a fade.
        retireContent(m_current);
        m_current = incoming;
        placeContent();
    }
}

QWidget *TimelineActionBar::buildContent()
{
    auto *content = new QWidget(m_stage);
    // The old parts belong to content that is about to leave. Clearing the pointers keeps later
    // updates away from them, and null tells updateContent which parts this mode lacks.
    m_delete = nullptr;
    m_split = nullptr;
    m_speed = nullptr;
    m_level = nullptr;
    if (m_content.mode.kind == ActionBarMode::Kind::hint) {
        content->setObjectName(QStringLiteral("actionBarHint"));
        QHBoxLayout *row = actionBarRow(content, 5);
        row->setContentsMargins(kActionButtonInset, 0, kActionButtonInset, 0);
        auto *glyph = new ActionGlyph(QStringLiteral("cursorarrow.click"), content);
        glyph->setDimmed(true);
        const QString hint = kActionBarHint;
        auto *text = new ActionValueText(
            int(std::ceil(QFontMetricsF(actionFont(font(), 11)).horizontalAdvance(hint))) + 2, content);
        text->setText(hint);
        row->addWidget(glyph);
        row->addWidget(text);
        return content;
    }
    QHBoxLayout *row = actionBarRow(content, 8);
    m_delete = new TimelineActionButton(content);
    m_delete->setObjectName(QStringLiteral("actionBarDelete"));
    // The actions take the content as it was shown: the edit they start changes m_content.
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        const ActionBarContent shown = m_content;
        runDeleteAction(m_controller, shown);
    });
    m_delete->setTipAttacher(m_attach);
    row->addWidget(m_delete);
    switch (m_content.mode.kind) {
    case ActionBarMode::Kind::zoomLevel:
        content->setObjectName(QStringLiteral("actionBarZoom"));
        row->addWidget(new ActionBarDivider(content));
        // The mode and its data must agree: this reads the zoom, and the next case the callout,
        // without checking that it is there.
        m_level = new ZoomLevelControl(m_controller, *m_content.zoom, m_content.busy, content);
        row->addWidget(m_level);
        break;
    case ActionBarMode::Kind::callout:
        content->setObjectName(QStringLiteral("actionBarCallout"));
        row->addWidget(new ActionBarDivider(content));
        m_level = new CalloutZoomControl(m_controller, *m_content.callout, m_content.busy, content);
        row->addWidget(m_level);
        break;
    case ActionBarMode::Kind::controls:
        content->setObjectName(QStringLiteral("actionBarElement"));
        // Split and speed are independent of each other, and each brings its own divider, so
        // either can be missing without leaving a stray line.
        if (m_content.mode.splittable) {
            row->addWidget(new ActionBarDivider(content));
            m_split = new TimelineActionButton(content);
            m_split->setObjectName(QStringLiteral("actionBarSplit"));
            connect(m_split, &QAbstractButton::clicked, this, [this] {
                const ActionBarContent shown = m_content;
                runSplitAction(m_controller, shown);
            });
            m_split->setTipAttacher(m_attach);
            row->addWidget(m_split);
        }
        if (m_content.mode.retimable) {
            row->addWidget(new ActionBarDivider(content));
            m_speed = new ClipSpeedControl(m_controller, m_content.element, m_content.busy, content);
            m_speed->setTipAttacher(m_attach);
            row->addWidget(m_speed);
        }
        break;
    case ActionBarMode::Kind::hint:
        break;
    }
    if (m_level)
        m_level->setTipAttacher(m_attach);
    return content;
}

void TimelineActionBar::updateContent()
{
    if (m_delete)
        m_delete->setSpec(m_content.deleteButton);
    if (m_split && m_content.splitButton)
        m_split->setSpec(*m_content.splitButton);
    if (m_speed)
        m_speed->setSelection(m_content.element, m_content.busy);
    // The cast gives null when there is no level control or when it is the other kind, so at most
    // one of these two blocks runs.
    if (auto *zoom = qobject_cast<ZoomLevelControl *>(m_level); zoom && m_content.zoom) {
        zoom->setSegment(*m_content.zoom);
        zoom->setBusy(m_content.busy);
    }
    if (auto *callout = qobject_cast<CalloutZoomControl *>(m_level); callout && m_content.callout) {
        callout->setSegment(*m_content.callout);
        callout->setBusy(m_content.busy);
    }
    // New values can change the width of the content, so the stage is measured again after them.
    placeContent();
}

// Makes the incoming widget current and lets the previous one fade out. No more than two contents
// take part: if a fade from A to B is cut short by C, A is retired, B becomes the outgoing one and
// C comes in.
void TimelineActionBar::crossFadeTo(QWidget *incoming)
{
    // Stopping a fade before its end emits no finished signal, so the content it was fading out
    // has to be retired here.
    m_fade->stop();
    retireContent(m_outgoing);
    m_outgoing = m_current;
    m_current = incoming;
    const int duration = ui::motionDurationMs(kCrossFadeSeconds, widgets::stripMotionPreference());
    // With nothing to fade from, or with a motion setting that gives no duration, the new content
    // simply takes its place.
    if (!m_outgoing || duration <= 0) {
        retireContent(m_outgoing);
        m_outgoing = nullptr;
        placeContent();
        return;
    }
    // What goes takes no more input; a slider held in it finishes its adjustment now.
    m_outgoing->setEnabled(false);
    auto *out = new QGraphicsOpacityEffect(m_outgoing);
    out->setOpacity(1);
    m_outgoing->setGraphicsEffect(out);
    auto *in = new QGraphicsOpacityEffect(m_current);
    in->setOpacity(0);
    m_current->setGraphicsEffect(in);
    placeContent();
    // This has to follow placeContent, which puts the content at the top because the fade is not
    // running yet. The start offset then matches the first step of the animation.
    m_current->move(0, int(kCrossFadeRise));
    m_fade->setDuration(duration);
    m_fade->start();
}

void TimelineActionBar::retireContent(QWidget *content)
{
    // The change may come from inside one of its buttons or sliders: it goes once that is done.
    if (!content)
        return;
    // Deletion waits for the event loop, so the widget is hidden now and does not lie over its
    // replacement until then.
    content->hide();
    content->deleteLater();
}

bool TimelineActionBar::isCrossFading() const { return m_fade->state() == QAbstractAnimation::Running; }

void TimelineActionBar::placeContent()
{
    // The stage is made large enough for both contents and never lower than a row. With a 28 px
    // wide content coming in and a 200 px one going out, it is 200 px wide, so neither is clipped.
    QSize size(0, kActionRowHeight);
    for (QWidget *content : {m_current.data(), m_outgoing.data()}) {
        if (!content)
            continue;
        content->adjustSize();
        size = size.expandedTo(content->sizeHint());
    }
    m_stage->setFixedSize(size);
    if (m_current) {
        // During a fade the animation owns the position; a refresh in the middle of it must not
        // make the rising content jump to its end.
        if (!isCrossFading())
            m_current->move(0, 0);
        // A widget added to a stage that is already visible stays hidden until it is shown
        // explicitly.
        m_current->show();
    }
}

void TimelineActionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette());
    // The half-pixel inset puts the 1 px outline on whole pixels inside the widget: at a width of
    // 400 its centre runs from 0.5 to 399.5.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(widgets::TimelineEdgeStyle{}.resolve(scheme), 1));
    painter.setBrush(widgets::TimelineBenchStyle{}.resolve(scheme));
    painter.drawRoundedRect(shape, m_cornerRadius, m_cornerRadius);
}

} // namespace kinora::timeline
