/*
 * Runs one lane of zoom or callout segments: it turns the scene's spans into slots, paints them as
 * chips and turns mouse input into selecting, moving, trimming, adding, editing and deleting.
 * rederive rebuilds the slots whenever scene or width changes, and painting, hit tests and cursor
 * all read their rectangles through slotRect, so a drag preview shows in each of them. A press is
 * first only remembered; moving far enough makes it a drag, and the release decides what happens.
 * The segments themselves are changed only through calls such as commitSegment and addSegment.
 */
#include "timeline/panel/SegmentLaneRow.h"

#include "controller/ProjectController.h"
#include "editing/SceneGeometry.h"
#include "model/VideoScene.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Motion.h"
#include "platform/ui/PointerStyles.h"
#include "platform/ui/Symbols.h"
#include "timeline/panel/LanePainter.h"
#include "timeline/panel/SegmentChipPainter.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/rules/TimelineMapping.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kinora::timeline {

namespace {
constexpr double kSegmentSelectionEaseSeconds = 0.15;
} // namespace

// A press on a chip, and the drag it became once it travelled far enough.
struct SegmentLaneRow::SegmentPress
{
    // The press holds the segment's id and its own copy of the inputs, not a pointer to the slot,
    // because rederive may rebuild the slots while the button is down.
    QUuid id;
    ChipInputs inputs;
    ChipGesture gesture = ChipGesture::move;
    // Travel is measured in global coordinates, so it stays right even if the row itself moves
    // under the pointer during the drag.
    QPointF pressGlobal;
    std::unique_ptr<ChipDragEngine> engine; // set when the drag starts
    std::optional<ChipWindow> preview;
};

SegmentLaneRow::SegmentLaneRow(ProjectController &controller, SegmentKind kind, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_kind(kind)
    , m_title(title)
    , m_haptics(&ui::systemHapticPerformer())
    , m_selectionAnimation(new QVariantAnimation(this))
{
    setMouseTracking(true);
    setAccessibleName(title);
    m_selectionAnimation->setEasingCurve(ui::easeOutCurve());
    m_selectionAnimation->setStartValue(0.0);
    m_selectionAnimation->setEndValue(1.0);
    // The animation drives the single value m_ease from 0 to 1; selectionAmount turns it into the
    // amounts of the two chips concerned.
    connect(m_selectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_ease = value.toDouble();
        update();
    });
}

// Defined here because the owning pointer to SegmentPress needs the complete type to delete it.
SegmentLaneRow::~SegmentLaneRow() = default;

// The constructor does not subscribe to the selection, so this has to be called before the row
// follows it. The segment selected at that moment is taken over without an ease.
void SegmentLaneRow::watchSelection()
{
    connect(&m_controller, &ProjectController::selectionChanged, this, [this] {
        const std::optional<QUuid> now = selectedSegment();
        // The signal also comes when something outside this lane is selected; without this test
        // each one would start the ease again.
        if (now != m_selected)
            easeSelection(now);
    });
    m_selected = selectedSegment();
}

void SegmentLaneRow::setScene(const ScenePtr &scene)
{
    // For the same scene an ongoing press and a running ease survive, and only the slots are
    // rebuilt. Another scene drops both, and its selection shows at once.
    if (scene != m_scene) {
        m_press.reset();
        m_selectionAnimation->stop();
        m_easingFrom.reset();
        m_ease = 1;
        m_selected = scene ? selectedSegment() : std::nullopt;
    }
    m_scene = scene;
    rederive();
}

double SegmentLaneRow::trackWidth() const
{
    return std::max(width() - 2 * TimelineMetrics::sidePadding, 0.0);
}

double SegmentLaneRow::timeAt(double x) const
{
    const TrackMapping mapping{m_scene ? m_scene->duration() : 0, trackWidth()};
    // With a drag width of 400 and a divisor of 10, a point 100 px into the track gives 0.25 and
    // so 2.5. A width of zero would give infinity, which the clamp handles, or at the very start
    // 0/0; a clamp passes NaN through, hence the test for it.
    const double fraction = (x - TimelineMetrics::sidePadding) / mapping.dragWidth();
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0) * mapping.divisor();
}

double SegmentLaneRow::xOf(double time) const
{
    const TrackMapping mapping{m_scene ? m_scene->duration() : 0, trackWidth()};
    // A time past the divisor is placed at the track's end instead of beyond it.
    return TimelineMetrics::sidePadding + mapping.x(std::min(time, mapping.divisor()));
}

// Clearing the slots invalidates pointers from slotOf and slotAt, so none may be kept across a
// call to this.
void SegmentLaneRow::rederive()
{
    m_slots.clear();
    m_editable = false;
    if (m_scene) {
        m_slots = segmentSlots(spans(), m_kind, m_scene->duration(), trackWidth(), snapCandidates(*m_scene));
        m_editable = editing::heroHasExtent(m_controller.project(), *m_scene);
        deriveSceneFacts();
    }
    // A segment can vanish while it is pressed or dragged. Its press goes with it, so the release
    // commits nothing for an id that has no slot. This comes before askProposal, which depends on
    // whether a drag is running.
    if (m_press && !slotOf(m_press->id))
        m_press.reset();
    askProposal();
    update();
}

// The old ghost is dropped first, so none remains when there is no scene, no pointer over the row
// or a drag under way.
void SegmentLaneRow::askProposal()
{
    m_ghost.reset();
    if (m_scene && m_hoverX && !isDragging())
        m_ghost = proposal(timeAt(*m_hoverX));
}

const SegmentSlot *SegmentLaneRow::slotOf(const QUuid &id) const
{
    for (const SegmentSlot &slot : m_slots) {
        if (slot.span.id == id)
            return &slot;
    }
    return nullptr;
}

QRectF SegmentLaneRow::slotRect(const SegmentSlot &slot) const
{
    // Only the pressed chip uses the preview; the others stay at their stored places during a
    // drag.
    const std::optional<ChipWindow> preview = m_press && m_press->id == slot.span.id ? m_press->preview : std::nullopt;
    const ChipGeometry g = chipGeometry(slot.inputs, preview);
    return QRectF(TimelineMetrics::sidePadding + g.x, 0, g.width, height());
}

const SegmentSlot *SegmentLaneRow::slotAt(QPointF point) const
{
    // A later chip is drawn on top, so it takes the pointer first.
    for (auto it = m_slots.crbegin(); it != m_slots.crend(); ++it) {
        if (slotRect(*it).contains(point))
            return &*it;
    }
    return nullptr;
}

QRectF SegmentLaneRow::chipRect(const QUuid &id) const
{
    const SegmentSlot *slot = slotOf(id);
    return slot ? slotRect(*slot) : QRectF();
}

QRectF SegmentLaneRow::badgeRect(const QUuid &id) const
{
    const SegmentSlot *slot = slotOf(id);
    if (!slot || !badgeTakesClicks())
        return {};
    // Cut to the chip, since a badge on a short chip can be laid out past its end: one at 50 to 80
    // on a chip ending at 60 takes clicks from 50 to 60 only. The empty rectangle returned above
    // contains no point, so callers need no extra test.
    return segmentChipLayout(lookOf(*slot), font()).badge.intersected(slotRect(*slot));
}

std::optional<SegmentChipLook> SegmentLaneRow::chipLook(const QUuid &id) const
{
    const SegmentSlot *slot = slotOf(id);
    return slot ? std::optional<SegmentChipLook>(lookOf(*slot)) : std::nullopt;
}

QRectF SegmentLaneRow::ghostRect() const
{
    if (!m_ghost || !m_scene)
        return {};
    const ChipGeometry g = segmentGhostGeometry(*m_ghost, m_scene->duration(), trackWidth());
    return QRectF(TimelineMetrics::sidePadding + g.x, 0, g.width, height());
}

bool SegmentLaneRow::showsPlaceholder() const
{
    // The caption gives way as soon as the pointer is over the row, where the ghost may appear in
    // its place.
    return m_scene && m_slots.isEmpty() && !m_hoverX;
}

bool SegmentLaneRow::isDragging() const
{
    // A press without an engine has not travelled far enough yet and still counts as a click.
    return m_press && m_press->engine;
}

// At an ease of 0.25 the newly selected chip stands at 0.25 and the one before it at 0.75. Once
// the ease has reached 1 the earlier chip is at 0, so m_easingFrom may stay set.
double SegmentLaneRow::selectionAmount(const QUuid &id) const
{
    if (id == m_selected)
        return m_ease;
    if (id == m_easingFrom)
        return 1 - m_ease;
    return 0;
}

void SegmentLaneRow::easeSelection(const std::optional<QUuid> &to)
{
    m_selectionAnimation->stop();
    // Only two chips take part in an ease. When the selection goes from a second chip to a third
    // midway, the first drops to 0 at once and the second starts its way down from 1.
    m_easingFrom = std::exchange(m_selected, to);
    const int ms = ui::motionDurationMs(kSegmentSelectionEaseSeconds, timelineMotionPreference());
    // With no motion wanted, or while the row is hidden, the end state is set directly.
    if (ms <= 0 || !isVisible()) {
        m_ease = 1;
        m_easingFrom.reset();
        update();
        return;
    }
    m_ease = 0;
    m_selectionAnimation->setDuration(ms);
    m_selectionAnimation->start();
}

SegmentChipLook SegmentLaneRow::lookOf(const SegmentSlot &slot) const
{
    SegmentChipLook look;
    look.rect = slotRect(slot);
    look.selection = selectionAmount(slot.span.id);
    look.title = m_title;
    const bool dragged = m_press && m_press->id == slot.span.id && m_press->preview;
    // Chips fill the row's height, so x alone decides. The right edge is excluded, so of two chips
    // that touch only one shows handles at the shared edge.
    const bool hovered = m_hoverX && look.rect.left() <= *m_hoverX && *m_hoverX < look.rect.right();
    look.showsHandles = hovered || dragged;
    // Comes last, so the description starts from a look whose rectangle, selection and title are
    // already filled in.
    describeChip(slot.span.id, look);
    return look;
}

void SegmentLaneRow::paintEvent(QPaintEvent *)
{
    if (!m_scene)
        return;
    QPainter painter(this);
    const widgets::TrackTint &tint = tintOf(m_kind == SegmentKind::zoom ? LaneKind::zoom : LaneKind::callout);
    const QRectF track(TimelineMetrics::sidePadding, 0, trackWidth(), height());
    if (showsPlaceholder())
        paintLaneCaption(painter, track, m_title, true, tint, palette(), font());
    // Painted in slot order, later ones on top; slotAt searches backwards to match, so the two
    // orders must change together.
    for (const SegmentSlot &slot : std::as_const(m_slots))
        paintSegmentChip(painter, lookOf(slot), tint, palette(), font());
    if (m_ghost)
        paintSegmentGhost(painter, ghostRect(), m_title, tint, palette(), font());
}

void SegmentLaneRow::resizeEvent(QResizeEvent *)
{
    // The slots are worked out for a given track width and would be wrong after a resize.
    rederive();
}

void SegmentLaneRow::updateCursor(QPointF point)
{
    // During a drag the gesture sets the cursor, as the pointer may have left the chip or its
    // handle.
    if (isDragging()) {
        setCursor(ui::cursorFor(m_press->gesture == ChipGesture::move ? ui::PointerStyle::closedHand
                                                                      : ui::PointerStyle::columnResize));
        return;
    }
    const SegmentSlot *slot = slotAt(point);
    if (!slot || badgeRect(slot->span.id).contains(point)) {
        unsetCursor();
        return;
    }
    const QRectF rect = slotRect(*slot);
    // The same bounds as in mousePressEvent, so the cursor shows what a press would do. On a chip
    // from 100 to 160 with handles of 8 these are x below 108 and x from 152 on.
    if (point.x() < rect.left() + kChipHandleWidth || point.x() >= rect.right() - kChipHandleWidth)
        setCursor(ui::cursorFor(ui::PointerStyle::columnResize));
    else if (chipCanMove(slot->inputs))
        setCursor(ui::cursorFor(ui::PointerStyle::openHand));
    else
        unsetCursor();
}

void SegmentLaneRow::mousePressEvent(QMouseEvent *event)
{
    // Cleared for whichever button is pressed, so a second button during a drag drops the drag
    // without a commit. After a left press at most one of the three is set, and the release relies
    // on that.
    m_press.reset();
    m_pressedEmpty.reset();
    m_badgePressed.reset();
    if (event->button() != Qt::LeftButton || !m_scene) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    const SegmentSlot *slot = slotAt(at);
    // Remembered for mouseDoubleClickEvent, and cleared by a press on empty track.
    m_lastClickedChip = slot ? std::optional<QUuid>(slot->span.id) : std::nullopt;
    if (!slot) {
        m_pressedEmpty.emplace(at.x(), event->globalPosition());
        return;
    }
    if (badgeRect(slot->span.id).contains(at)) {
        m_badgePressed = slot->span.id;
        return;
    }
    m_press = std::make_unique<SegmentPress>();
    m_press->id = slot->span.id;
    m_press->inputs = slot->inputs;
    m_press->pressGlobal = event->globalPosition();
    const QRectF rect = slotRect(*slot);
    // The leading handle is tested first and wins where a very short chip's handles overlap.
    if (at.x() < rect.left() + kChipHandleWidth)
        m_press->gesture = ChipGesture::leadingTrim;
    else if (at.x() >= rect.right() - kChipHandleWidth)
        m_press->gesture = ChipGesture::trailingTrim;
}

void SegmentLaneRow::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        m_hoverX = at.x();
        const QPointF travel = event->globalPosition() - m_press->pressGlobal;
        // The straight-line distance is tested against the gesture's own threshold. Once the
        // engine exists the drag goes on, even if the pointer returns to where it started.
        if (!m_press->engine && chipDragStarts(m_press->gesture, std::hypot(travel.x(), travel.y()))) {
            m_press->engine = std::make_unique<ChipDragEngine>(m_press->inputs, m_press->gesture);
            m_ghost.reset();
        }
        if (m_press->engine) {
            // The engine gets the whole horizontal travel since the press, not the step since the
            // last move; vertical movement has no effect on the window.
            const ChipDragStep step = m_press->engine->update(travel.x());
            if (step.cueDue)
                m_haptics->performAlignment();
            m_press->preview = step.preview;
            update();
        }
        updateCursor(at);
        return;
    }
    // Adding takes a click: a press that travels as far as a drag adds nothing, wherever it ends.
    if (m_pressedEmpty && (event->buttons() & Qt::LeftButton)
        && (event->globalPosition() - m_pressedEmpty->second).manhattanLength() >= QApplication::startDragDistance())
        m_pressedEmpty.reset();
    // The proposal is asked only when the pointer's x changes: a resting pointer costs nothing.
    if (m_hoverX != at.x()) {
        m_hoverX = at.x();
        askProposal();
        update();
    }
    updateCursor(at);
}

void SegmentLaneRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The members are emptied before anything is called: isDragging is false from here on, and a
    // rederive set off by a commit finds no press to drop. It also ends the preview.
    const std::unique_ptr<SegmentPress> press = std::move(m_press);
    const std::optional<std::pair<double, QPointF>> empty = std::exchange(m_pressedEmpty, std::nullopt);
    const std::optional<QUuid> badge = std::exchange(m_badgePressed, std::nullopt);
    if (press && press->engine) {
        const std::optional<ChipWindow> window = finishSegmentDrag(*press->engine);
        update();
        updateCursor(event->position());
        if (window)
            commitSegment(press->id, *window);
        return;
    }
    // A chip press that never became a drag is a click and selects the segment.
    if (press) {
        selectSegment(press->id);
        return;
    }
    if (badge) {
        // The badge reacts only when the button is released over it as well, so sliding off
        // cancels the click.
        if (badgeRect(*badge).contains(event->position()))
            clickBadge(*badge);
        return;
    }
    if (empty)
        addSegment(timeAt(empty->first));
}

void SegmentLaneRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const SegmentSlot *slot = event->button() == Qt::LeftButton ? slotAt(event->position()) : nullptr;
    // The second click of a double click on a chip; a chip that has just appeared under the
    // pointer (the first click added it) takes it as a press of its own.
    if (!slot || slot->span.id != m_lastClickedChip || badgeRect(slot->span.id).contains(event->position())) {
        mousePressEvent(event);
        return;
    }
    // The release that follows a double click then finds no press, so it selects nothing and
    // starts no second action.
    m_press.reset();
    if (m_editable)
        edit(slot->span.id);
}

void SegmentLaneRow::leaveEvent(QEvent *event)
{
    // During a drag the pointer may leave the row while the button is held; hover and preview stay
    // until it ends.
    if (!isDragging()) {
        m_hoverX.reset();
        m_ghost.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void SegmentLaneRow::contextMenuEvent(QContextMenuEvent *event)
{
    const SegmentSlot *slot = slotAt(event->pos());
    if (!slot || isDragging()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu *menu = makeChipMenu(slot->span.id, this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu *SegmentLaneRow::makeChipMenu(const QUuid &id, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("segmentChipMenu"));
    if (m_editable) {
        QAction *edit = menu->addAction(ui::symbolIcon(editItemSymbol()), editItemTitle());
        // The id is captured by value, as slots may be rebuilt while the menu is open. The
        // explicit this-> is needed because the local action has the same name as the method.
        connect(edit, &QAction::triggered, this, [this, id] { this->edit(id); });
    }
    QAction *remove = menu->addAction(ui::symbolIcon(QStringLiteral("trash")), tr("Delete"));
    // Shown in the menu only: the key itself belongs to the window, which deletes the selection.
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setShortcutContext(Qt::WidgetShortcut);
    remove->setShortcutVisibleInContextMenu(true);
    connect(remove, &QAction::triggered, this, [this, id] { deleteSegment(id); });
    return menu;
}

void SegmentLaneRow::edit(const QUuid &id)
{
    // Selecting first means the segment is already selected when the queued call opens its editor.
    // The call is bound to this row and is discarded if the row is destroyed before it runs.
    selectSegment(id);
    // The editor opens after the click or menu action has returned.
    QMetaObject::invokeMethod(this, [this, id] { openEditor(id); }, Qt::QueuedConnection);
}

void SegmentLaneRow::clickBadge(const QUuid &)
{
}

} // namespace kinora::timeline
