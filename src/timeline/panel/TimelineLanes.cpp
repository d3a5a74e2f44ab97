/*
 * Shows a scene's lanes and clips in a single widget and turns pointer and keyboard input on them
 * into LaneServices calls. setScene leads to relayout, which rebuilds the rows, their rects and
 * the snap candidates; chipSlots then derives the chips from those rows whenever painting, hit
 * testing or the rename field needs them. Press, move and release share m_press: the press records
 * the chip, a long enough move creates the drag engine and its preview, and the release hands the
 * engine's result to a callback. Edits leave through those callbacks, and a changed scene shows
 * once relayout runs again. Selection and add-row fades keep their amounts in hashes that painting
 * reads.
 */
#include "timeline/panel/TimelineLanes.h"

#include "document/UserPreferences.h"
#include "model/VideoScene.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Motion.h"
#include "platform/ui/PointerStyles.h"
#include "timeline/panel/LanePainter.h"
#include "timeline/rules/TimelineMapping.h"
#include "widgets/ReturnPressButton.h"
#include "widgets/palette/TextStyles.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

namespace kinora::timeline {

namespace {
// How far a preview may end past the scene before the wall is marked, so that rounding alone does
// not mark it: in a scene of 10, an end of 10.0003 does not count and 10.001 does.
constexpr double kLaneWallSlack = 0.0005;
constexpr double kAddRowFadeSeconds = 0.12;
constexpr double kSelectionEaseSeconds = 0.15;

QString addRowTip(const LaneRow &row)
{
    return QStringLiteral("Add ") + row.name;
}
} // namespace

ui::MotionPreference timelineMotionPreference()
{
    return UserPreferences::shared().reduceMotion() ? ui::MotionPreference::reduced : ui::MotionPreference::full;
}

// A press on a chip, and the drag it became once it travelled far enough.
struct TimelineLanes::ChipPress
{
    // A copy taken at the press; the callbacks on release receive this one, even if the rows were
    // rebuilt in the meantime.
    SceneElement element;
    // The slot's inputs with the snap times filled in, which chipSlots leaves empty.
    ChipInputs inputs;
    ChipGesture gesture = ChipGesture::move;
    QPointF pressGlobal;
    std::unique_ptr<ChipDragEngine> engine; // set when the drag starts
    // While set, chipSlots lays the chip out from this window instead of the element's own times,
    // so the drag shows without touching the scene.
    std::optional<ChipWindow> preview;
    std::optional<bool> wallMode;
};

// m_haptics points at an object the lanes do not own, so a performer given to setHapticPerformer
// has to outlive its use here.
TimelineLanes::TimelineLanes(LaneServices callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_haptics(&ui::systemHapticPerformer())
{
    setObjectName(QStringLiteral("timelineLanes"));
    setAccessibleName(tr("Clips"));
    setMouseTracking(true);
    // A click on the lanes takes the focus, so an open rename field commits.
    setFocusPolicy(Qt::ClickFocus);
}

// Defined here and not in the header because the unique_ptr to ChipPress needs the complete type
// to destroy it, and the header only declares it.
TimelineLanes::~TimelineLanes() = default;

void TimelineLanes::setScene(const ScenePtr &scene, const std::optional<QUuid> &selectedElement)
{
    // A change of selection eases on a scene on screen; a new scene shows as it is.
    const bool sameScene = scene == m_scene && isVisible();
    // Assigned after the comparison above, which needs the scene shown until now.
    m_scene = scene;
    if (selectedElement != m_selected) {
        const std::optional<QUuid> before = std::exchange(m_selected, selectedElement);
        // Without ids, easeSelection only stops a running ease and drops its amounts, so
        // selectionAmount falls back to the plain 1 or 0.
        if (sameScene)
            easeSelection(before, selectedElement);
        else
            easeSelection(std::nullopt, std::nullopt);
    }
    // Has to run before chipRect and placeRenameField, which both read the rebuilt rows. If the
    // renamed clip is no longer among them, the rename is dropped without a callback.
    relayout();
    if (m_renamed && !chipRect(m_renamed->id).isValid())
        cancelRename();
    placeRenameField();
}

// The width that chip times are scaled to. It stops at 0 when the widget is narrower than its two
// side paddings.
double TimelineLanes::trackWidth() const
{
    return std::max(width() - 2 * TimelineMetrics::sidePadding, 0.0);
}

// Rebuilds what depends on the scene or the width. layoutLanes comes before the row widgets and
// add buttons are placed, as they take their rects from m_rows. Without a scene the list is empty
// and its height 0.
void TimelineLanes::relayout()
{
    m_rows = m_scene ? laneStack(*m_scene) : QList<LaneRow>();
    m_candidates = m_scene ? snapCandidates(*m_scene) : QList<SnapCandidate>();
    const double height = m_rows.isEmpty() ? 0 : layoutLanes(m_rows, width());
    // The size hints depend on this height, so the parent layout is told only when it differs.
    // relayout also runs on each resize, and telling the layout every time would ask for another
    // pass for nothing.
    if (height != m_listHeight) {
        m_listHeight = height;
        updateGeometry();
    }
    for (auto it = m_rowWidgets.cbegin(); it != m_rowWidgets.cend(); ++it) {
        const QRectF row = rowRect(LaneRow::Type::segments, it.key());
        // Across the whole list's width: the lane's own time track starts at the side padding.
        if (row.isValid())
            it.value()->setGeometry(QRectF(0, row.top(), width(), row.height()).toAlignedRect());
        // A widget whose lane has no segments row stays registered but hidden, and comes back when
        // the row does.
        it.value()->setVisible(row.isValid());
    }
    placeAddRowButtons();
    update();
}

namespace {

// Invisible to the pointer, which the lanes handle; Tab reaches it and Return presses it, and
// a ring shows where the keyboard is.
class AddRowButton final : public widgets::ReturnPressButton
{
public:
    explicit AddRowButton(QWidget *parent) : ReturnPressButton(parent)
    {
        setObjectName(QStringLiteral("addRowButton"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Only the focus ring is painted; the caption or ghost beneath it comes from the lanes' own
    // paintEvent.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), 6, 2, Qt::SolidLine);
    }
};

} // namespace

// Tests isHidden and not isVisible, so a button counts as present even while the whole panel is
// off screen. A kind that never had a button yields null.
QAbstractButton *TimelineLanes::addRowButton(LaneKind kind) const
{
    QAbstractButton *button = m_addButtons.value(kind);
    return button && !button->isHidden() ? button : nullptr;
}

// Keeps one button per lane kind and reuses it across layouts, so a button whose row stays keeps
// its keyboard focus. Buttons without a row are hidden, not deleted.
void TimelineLanes::placeAddRowButtons()
{
    QSet<LaneKind> shown;
    for (const LaneRow &row : std::as_const(m_rows)) {
        if (row.type != LaneRow::Type::addRow && row.type != LaneRow::Type::addPopover)
            continue;
        // A reference into the hash: a new kind gets a null entry here, and the assignment below
        // fills it.
        QAbstractButton *&button = m_addButtons[row.kind];
        if (!button) {
            button = new AddRowButton(this);
            const LaneKind kind = row.kind;
            // Captures the kind and not the row, since m_rows is replaced by every relayout while
            // the connection lives on.
            connect(button, &QAbstractButton::clicked, this, [this, kind] {
                // Looked up at the time of the click under both types, because the same button
                // serves a kind whether its row is an addRow or an addPopover.
                QRectF rect = rowRect(LaneRow::Type::addRow, kind);
                if (!rect.isValid())
                    rect = rowRect(LaneRow::Type::addPopover, kind);
                if (rect.isValid() && m_callbacks.add)
                    m_callbacks.add(kind, QRect(mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize()));
            });
        }
        button->setText(row.name);
        button->setAccessibleName(tr("Add %1").arg(row.name));
        button->setAccessibleDescription(row.type == LaneRow::Type::addPopover ? tr("Shows the ways to add")
                                                                               : QString());
        button->setGeometry(row.rect.toAlignedRect());
        button->show();
        shown.insert(row.kind);
    }
    for (auto it = m_addButtons.cbegin(); it != m_addButtons.cend(); ++it) {
        if (!shown.contains(it.key()))
            it.value()->hide();
    }
}

// The widget must not be null. It becomes a child of the lanes, and as setParent hides it,
// relayout is needed to place and show it.
void TimelineLanes::setRowWidget(LaneKind kind, QWidget *widget)
{
    widget->setParent(this);
    m_rowWidgets.insert(kind, widget);
    relayout();
}

// Rounded up so a fractional height does not cut the last row: 120.2 gives 121.
QSize TimelineLanes::sizeHint() const
{
    return {400, int(std::ceil(m_listHeight))};
}

QSize TimelineLanes::minimumSizeHint() const
{
    return {0, int(std::ceil(m_listHeight))};
}

// Chip positions scale with the width, so an open rename field has to follow its chip after the
// rows are laid out again.
void TimelineLanes::resizeEvent(QResizeEvent *)
{
    relayout();
    placeRenameField();
}

// Builds the chips anew on each call, in row order and then element order. paintEvent draws in
// this order and chipAt searches it backwards, so the two must stay in step.
QList<TimelineLanes::ChipSlot> TimelineLanes::chipSlots() const
{
    QList<ChipSlot> chips;
    if (!m_scene)
        return chips;
    const double duration = m_scene->duration();
    const double track = trackWidth();
    for (int r = 0; r < m_rows.size(); ++r) {
        const LaneRow &row = m_rows.at(r);
        if (row.type != LaneRow::Type::clips)
            continue;
        const QList<SceneElement> &elements = row.lane.elements;
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const SceneElement &e = elements.at(i);
            // The neighbours' times bound the chip. With clips at 0–3, 4–6 and 7–9, the middle one
            // gets 3 on the left and 7 on the right; the first and last have no bound on their
            // outer side. A neighbour without an end counts as lasting to the scene's end.
            const std::optional<double> left =
                i == 0 ? std::nullopt : std::optional<double>(elements.at(i - 1).endTime.value_or(duration));
            // A following clip without a start counts as starting at 0.
            const std::optional<double> right = i + 1 == elements.size()
                                                    ? std::nullopt
                                                    : std::optional<double>(elements.at(i + 1).startTime.value_or(0));
            ChipSlot slot;
            slot.row = r;
            slot.element = e;
            slot.inputs = ChipInputs::ofElement(e, duration, track, left, right, {});
            slot.linked = elements.size() > 1;
            // Only the pressed chip can have a preview, so hit testing and chipRect also follow it
            // during a drag.
            const std::optional<ChipWindow> preview =
                m_press && m_press->element.id == e.id ? m_press->preview : std::nullopt;
            const ChipGeometry g = chipGeometry(slot.inputs, preview);
            slot.rect = QRectF(row.rect.left() + g.x, row.rect.top(), g.width, row.rect.height());
            chips.append(slot);
        }
    }
    return chips;
}

QRectF TimelineLanes::chipRect(const QUuid &elementID) const
{
    for (const ChipSlot &slot : chipSlots()) {
        if (slot.element.id == elementID)
            return slot.rect;
    }
    return {};
}

QRectF TimelineLanes::rowRect(LaneRow::Type type, LaneKind kind) const
{
    for (const LaneRow &row : m_rows) {
        if (row.type == type && row.kind == kind)
            return row.rect;
    }
    return {};
}

std::optional<TimelineLanes::ChipSlot> TimelineLanes::chipAt(QPointF point) const
{
    const QList<ChipSlot> chips = chipSlots();
    // The later chip is drawn on top, so it takes the pointer first.
    for (auto it = chips.crbegin(); it != chips.crend(); ++it) {
        if (it->rect.contains(point))
            return *it;
    }
    return std::nullopt;
}

std::optional<int> TimelineLanes::rowAt(QPointF point) const
{
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r).rect.contains(point))
            return r;
    }
    return std::nullopt;
}

// An entry in m_selectionEase wins while the ease runs; without one the chip is simply selected or
// not.
double TimelineLanes::selectionAmount(const QUuid &elementID) const
{
    if (const auto easing = m_selectionEase.constFind(elementID); easing != m_selectionEase.cend())
        return *easing;
    return m_selected == elementID ? 1.0 : 0.0;
}

// The newly selected chip eases in and the one before eases out together, over 0.15 s.
void TimelineLanes::easeSelection(const std::optional<QUuid> &from, const std::optional<QUuid> &to)
{
    if (!m_selectionAnimation) {
        m_selectionAnimation = new QVariantAnimation(this);
        m_selectionAnimation->setEasingCurve(ui::easeOutCurve());
        m_selectionAnimation->setStartValue(0.0);
        m_selectionAnimation->setEndValue(1.0);
        // One run from 0 to 1 drives both chips: at 0.25 the new one stands at 0.25 and the old
        // one at 0.75. Which is which depends on m_selected, so that must be updated before the
        // ease starts, as setScene does.
        connect(m_selectionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const double t = value.toDouble();
            for (auto it = m_selectionEase.begin(); it != m_selectionEase.end(); ++it)
                it.value() = m_selected == it.key() ? t : 1.0 - t;
            update();
        });
        connect(m_selectionAnimation, &QVariantAnimation::finished, this, [this] {
            m_selectionEase.clear();
            update();
        });
    }
    // stop() does not emit finished, so the amounts of an interrupted ease have to be cleared here
    // as well.
    m_selectionAnimation->stop();
    m_selectionEase.clear();
    const int ms = ui::motionDurationMs(kSelectionEaseSeconds, timelineMotionPreference());
    // With no time to ease over, the hash stays empty and chips show their final state at once.
    if (ms <= 0 || (!from && !to)) {
        update();
        return;
    }
    if (from)
        m_selectionEase.insert(*from, 1.0);
    if (to)
        m_selectionEase.insert(*to, 0.0);
    m_selectionAnimation->setDuration(ms);
    m_selectionAnimation->start();
}

// A press alone is not a drag yet; the engine exists only once the pointer has travelled far
// enough.
bool TimelineLanes::isDragging() const
{
    return m_press && m_press->engine;
}

ChipLook TimelineLanes::lookOf(const ChipSlot &slot) const
{
    ChipLook look;
    look.element = slot.element;
    look.rect = slot.rect;
    look.selection = selectionAmount(slot.element.id);
    look.linked = slot.linked;
    const bool renaming = m_renamed && m_renamed->id == slot.element.id;
    look.hidesName = renaming;
    const bool dragged = m_press && m_press->element.id == slot.element.id && m_press->preview;
    // Half-open on both axes: a pointer exactly on the edge shared by two rows or chips belongs to
    // the later one only, so handles do not show on both.
    const bool hovered = m_hover && m_rows.at(slot.row).rect.top() <= m_hover->y()
                         && m_hover->y() < m_rows.at(slot.row).rect.bottom() && slot.rect.left() <= m_hover->x()
                         && m_hover->x() < slot.rect.right();
    look.showsHandles = (hovered || dragged) && !renaming;
    if (dragged) {
        // Keeps the division below away from zero for an empty scene.
        const double d = std::max(slot.inputs.sceneDuration, 0.01);
        const ChipWindow &preview = *m_press->preview;
        if (preview.end > d + kLaneWallSlack) {
            // The wall's distance from the chip's start, in pixels. For a scene of 10 on a track
            // of 500, a preview of 6–12 gives 500 * (10 - 6) / 10 = 200. A start beyond the scene
            // is held to its end, which gives 0 and not a negative distance.
            const double s = std::min(preview.start, d);
            look.wallX = slot.inputs.trackWidth * (d - s) / d;
        }
        if (m_press->wallMode)
            look.badge = wallBadgeText(*m_press->wallMode, preview.end);
        look.visibleRight = width();
    }
    return look;
}

// Rows are painted first and chips in a second pass, so chips lie above the rows. Both passes skip
// what lies outside the dirty area.
void TimelineLanes::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF dirty(event->rect());
    const QPalette pal = palette();
    const QFont base = font();
    for (int r = 0; r < m_rows.size(); ++r) {
        const LaneRow &row = m_rows.at(r);
        if (!row.rect.intersects(dirty))
            continue;
        const widgets::TrackTint &tint = tintOf(row.kind);
        switch (row.type) {
        case LaneRow::Type::clips: break;
        case LaneRow::Type::addRow:
        case LaneRow::Type::addPopover: {
            // Ghost and caption cross-fade: at 0.3 the ghost is drawn with opacity 0.3 and the
            // caption with 0.7. At either end only one of them is drawn.
            const double ghost = addRowGhostOpacity(row.kind);
            if (ghost > 0) {
                painter.setOpacity(ghost);
                paintAddRowGhost(painter, row.rect, row.name, tint, pal, base);
            }
            if (ghost < 1) {
                painter.setOpacity(1 - ghost);
                paintLaneCaption(painter, row.rect, row.name, true, tint, pal, base);
            }
            // The painter is shared by all rows, so the opacity must be restored before the next
            // one.
            painter.setOpacity(1);
            break;
        }
        case LaneRow::Type::header: paintLaneCaption(painter, row.rect, row.name, false, tint, pal, base); break;
        case LaneRow::Type::segments:
            // A widget set for this lane kind takes the place of the painted row.
            if (!m_rowWidgets.contains(row.kind))
                paintSegmentLane(painter, row.rect, row.name, tint, pal, base);
            break;
        }
    }
    for (const ChipSlot &slot : chipSlots()) {
        // The pressed chip is painted whatever its rect, as its look may carry a wall mark and a
        // badge during a drag.
        if (slot.rect.intersects(dirty) || (m_press && m_press->element.id == slot.element.id))
            paintChip(painter, lookOf(slot), tintOf(m_rows.at(slot.row).kind), pal, base);
    }
}

void TimelineLanes::updateCursor(QPointF point)
{
    // During a drag the cursor follows the gesture and not the position, since the pointer may
    // leave the chip it holds.
    if (isDragging()) {
        if (m_press->gesture == ChipGesture::move)
            setCursor(ui::cursorFor(ui::PointerStyle::closedHand));
        else
            setCursor(ui::cursorFor(ui::PointerStyle::columnResize));
        return;
    }
    const std::optional<ChipSlot> chip = chipAt(point);
    const bool renaming = chip && m_renamed && m_renamed->id == chip->element.id;
    if (!chip || renaming) {
        unsetCursor();
        return;
    }
    // The same handle limits as in mousePressEvent; if they differ, the cursor promises another
    // gesture than the press starts.
    const bool onHandle = point.x() < chip->rect.left() + kChipHandleWidth
                          || point.x() >= chip->rect.right() - kChipHandleWidth;
    if (onHandle)
        setCursor(ui::cursorFor(ui::PointerStyle::columnResize));
    else if (chipCanMove(chip->inputs))
        setCursor(ui::cursorFor(ui::PointerStyle::openHand));
    else
        unsetCursor();
}

// Records what was pressed in one of m_press, m_pressedRow or m_pressedEmpty, and
// mouseReleaseEvent acts on it.
void TimelineLanes::mousePressEvent(QMouseEvent *event)
{
    // Clearing comes before the button check, so pressing another button during a drag drops the
    // drag without a callback.
    m_press.reset();
    m_pressedRow.reset();
    m_pressedEmpty = false;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position();
    m_hover = at;
    if (const std::optional<ChipSlot> chip = chipAt(at)) {
        if (m_renamed && m_renamed->id == chip->element.id)
            return; // the field over the name keeps its own mouse handling
        m_press = std::make_unique<ChipPress>();
        m_press->element = chip->element;
        m_press->inputs = chip->inputs;
        // The chip's own times are left out, otherwise it would snap to where it already stands.
        m_press->inputs.snapTimes = snapTimesWithout(m_candidates, chip->element.id);
        // Travel is measured in global coordinates, so it stays right if the widget itself moves
        // under the pointer.
        m_press->pressGlobal = event->globalPosition();
        // The leading handle is tested first, so on a chip too narrow for two handles it wins
        // where they overlap. Between the handles the gesture stays a move.
        if (at.x() < chip->rect.left() + kChipHandleWidth)
            m_press->gesture = ChipGesture::leadingTrim;
        else if (at.x() >= chip->rect.right() - kChipHandleWidth)
            m_press->gesture = ChipGesture::trailingTrim;
        return;
    }
    const std::optional<int> row = rowAt(at);
    if (row && (m_rows.at(*row).type == LaneRow::Type::addRow || m_rows.at(*row).type == LaneRow::Type::addPopover)) {
        m_pressedRow = row;
        return;
    }
    // Reached for header and segment rows and for gaps between chips too; a release then clears
    // the selection.
    m_pressedEmpty = true;
}

void TimelineLanes::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const std::optional<QPointF> previous = m_hover;
    const bool hoverChanged = previous != at;
    m_hover = at;
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        const QPointF travel = event->globalPosition() - m_press->pressGlobal;
        // The threshold looks at the straight distance, so 3 across and 4 down counts as 5, while
        // the engine is later given only the horizontal part. Once created, the engine stays even
        // if the pointer returns to its start.
        if (!m_press->engine && chipDragStarts(m_press->gesture, std::hypot(travel.x(), travel.y())))
            m_press->engine = std::make_unique<ChipDragEngine>(m_press->inputs, m_press->gesture);
        if (m_press->engine) {
            // Alt stops a media clip at the scene's end; Ctrl does too, as window managers often
            // take Alt-drags for themselves. Read on every move: the key may change mid-drag.
            const Qt::KeyboardModifiers held = event->modifiers() | QGuiApplication::queryKeyboardModifiers();
            const ChipDragStep step = m_press->engine->update(travel.x(), held & (Qt::AltModifier | Qt::ControlModifier));
            if (step.cueDue)
                m_haptics->performAlignment();
            m_press->preview = step.preview;
            m_press->wallMode = step.wallMode;
            update();
        }
        updateCursor(at);
        return;
    }
    // Both the row left behind and the row entered are repainted, so handles vanish in one and
    // appear in the other.
    if (hoverChanged) {
        if (previous)
            updateRowsAround(*previous);
        updateRowsAround(at);
    }
    const std::optional<int> row = rowAt(at);
    const bool onAddRow = row && (m_rows.at(*row).type == LaneRow::Type::addRow
                                  || m_rows.at(*row).type == LaneRow::Type::addPopover);
    hoverAddRow(onAddRow ? std::optional<LaneKind>(m_rows.at(*row).kind) : std::nullopt);
    updateCursor(at);
}

// The rows a pointer at `point` affects: its own (handles show and hide with it).
void TimelineLanes::updateRowsAround(QPointF point)
{
    if (const std::optional<int> row = rowAt(point))
        update(m_rows.at(*row).rect.adjusted(-1, -1, 1, 1).toAlignedRect());
}

// Each lane kind has its own animation, so one row can fade out while the next fades in.
void TimelineLanes::hoverAddRow(std::optional<LaneKind> kind)
{
    if (kind == m_hoveredAddRow)
        return;
    const std::optional<LaneKind> previous = std::exchange(m_hoveredAddRow, kind);
    const auto fade = [this](LaneKind row, double target) {
        QVariantAnimation *&animation = m_ghostFades[row];
        if (!animation) {
            animation = new QVariantAnimation(this);
            animation->setEasingCurve(ui::easeOutCurve());
            connect(animation, &QVariantAnimation::valueChanged, this, [this, row](const QVariant &value) {
                m_ghostOpacity[row] = value.toDouble();
                update();
            });
        }
        animation->stop();
        const int ms = ui::motionDurationMs(kAddRowFadeSeconds, timelineMotionPreference());
        if (ms <= 0) {
            m_ghostOpacity[row] = target;
            update();
            return;
        }
        animation->setDuration(ms);
        // Starts from the opacity reached so far: re-entering a row that has faded to 0.4
        // continues from 0.4 without a jump.
        animation->setStartValue(m_ghostOpacity.value(row, 0.0));
        animation->setEndValue(target);
        animation->start();
    };
    if (previous)
        fade(*previous, 0.0);
    if (kind)
        fade(*kind, 1.0);
}

void TimelineLanes::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press state is moved into locals before any callback runs. A callback that leads back
    // into setScene then finds no press, and chipSlots no longer applies the preview.
    const std::unique_ptr<ChipPress> press = std::move(m_press);
    const std::optional<int> pressedRow = std::exchange(m_pressedRow, std::nullopt);
    const bool pressedEmpty = std::exchange(m_pressedEmpty, false);
    if (press && press->engine) {
        const ChipDragResult result = press->engine->finish();
        update();
        updateCursor(event->position());
        // A result of another kind calls nothing, and the chip is painted at its element's own
        // times again.
        if (const auto *move = std::get_if<ChipMove>(&result))
            m_callbacks.move(press->element, move->shift);
        else if (const auto *trim = std::get_if<ChipTrim>(&result))
            m_callbacks.trim(press->element, trim->start, trim->end);
        else if (const auto *wall = std::get_if<ChipWallResize>(&result))
            m_callbacks.wallResize(press->element, wall->end);
        return;
    }
    // A press that never became a drag is a click; it selects unless a rename is open.
    if (press) {
        if (!m_renamed)
            m_callbacks.select(press->element);
        return;
    }
    if (pressedRow) {
        // The release has to land on the row that was pressed, so sliding off it cancels the
        // click.
        if (rowAt(event->position()) == pressedRow) {
            const LaneRow &row = m_rows.at(*pressedRow);
            m_callbacks.add(row.kind, QRect(mapToGlobal(row.rect.topLeft().toPoint()), row.rect.size().toSize()));
        }
        return;
    }
    if (pressedEmpty)
        m_callbacks.clearSelection();
}

void TimelineLanes::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<ChipSlot> chip = event->button() == Qt::LeftButton ? chipAt(event->position()) : std::nullopt;
    if (!chip || m_renamed) {
        // Qt delivers the second press of a double click here and not to mousePressEvent. Passing
        // it on keeps quick repeated clicks on add rows and empty space working.
        mousePressEvent(event);
        return;
    }
    // Without a press, the release that follows the double click does nothing more.
    m_press.reset();
    beginRename(*chip);
}

void TimelineLanes::leaveEvent(QEvent *event)
{
    // During a drag the hover stays, so the state is not reset when the pointer slips outside.
    if (!isDragging()) {
        m_hover.reset();
        hoverAddRow(std::nullopt);
        update();
    }
    QWidget::leaveEvent(event);
}

void TimelineLanes::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_callbacks.contextMenu || isDragging())
        return;
    if (const std::optional<ChipSlot> chip = chipAt(event->pos())) {
        const std::optional<int> row = rowAt(event->pos());
        // The text kind is only a fallback for a point on a chip that no row's rect contains.
        m_callbacks.contextMenu(chip->element, row ? m_rows.at(*row).kind : LaneKind::text, event->globalPos());
        return;
    }
    const std::optional<int> row = rowAt(event->pos());
    if (row && (m_rows.at(*row).type == LaneRow::Type::addRow || m_rows.at(*row).type == LaneRow::Type::addPopover))
        m_callbacks.contextMenu(std::nullopt, m_rows.at(*row).kind, event->globalPos());
}

bool TimelineLanes::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<int> row = rowAt(help->pos());
        // The whole list is one widget, so the tip is chosen by row. The rect passed along makes
        // it vanish once the pointer leaves that row.
        if (row && (m_rows.at(*row).type == LaneRow::Type::addRow || m_rows.at(*row).type == LaneRow::Type::addPopover))
            QToolTip::showText(help->globalPos(), addRowTip(m_rows.at(*row)), this, m_rows.at(*row).rect.toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TimelineLanes::beginRename(const ChipSlot &slot)
{
    // Called before m_renamed is set, so a setScene it may lead to finds no rename to cancel or
    // place.
    if (m_selected != slot.element.id)
        m_callbacks.select(slot.element);
    m_renamed = slot.element;
    auto *field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("clipRenameField"));
    field->setFrame(false);
    field->setFont(widgets::fontOfPixelSize(font(), 11, QFont::Medium));
    field->setText(slot.element.displayName());
    field->selectAll();
    field->installEventFilter(this);
    // Return emits both signals. The first commits and empties m_renamed, and the second call then
    // returns at once.
    connect(field, &QLineEdit::returnPressed, this, &TimelineLanes::commitRename);
    connect(field, &QLineEdit::editingFinished, this, &TimelineLanes::commitRename);
    m_renameField = field;
    placeRenameField();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    update();
}

void TimelineLanes::placeRenameField()
{
    if (!m_renameField || !m_renamed)
        return;
    for (const ChipSlot &slot : chipSlots()) {
        if (slot.element.id != m_renamed->id)
            continue;
        ChipLook look;
        look.rect = slot.rect;
        look.linked = slot.linked;
        const QRectF name = chipNameRect(look);
        // The field is centred on the name and never taller than its area: a font height of 14
        // asks for 18, but an area of 16 gives 16. Its width is at least 40, so a short chip still
        // leaves room to type.
        const double height = std::min(QFontMetricsF(m_renameField->font()).height() + 4, name.height());
        m_renameField->setGeometry(
            QRectF(name.left(), name.center().y() - height / 2, std::max(name.width(), 40.0), height).toRect());
        return;
    }
}

void TimelineLanes::commitRename()
{
    if (!m_renamed)
        return;
    // Emptied before the field is hidden: hiding takes its focus, which can emit editingFinished
    // and enter this method again, and the check above then stops it.
    const SceneElement element = *std::exchange(m_renamed, std::nullopt);
    const QString typed = m_renameField ? m_renameField->text() : QString();
    if (m_renameField) {
        m_renameField->removeEventFilter(this);
        m_renameField->hide();
        // Deleted later because this may be running inside one of the field's own signals.
        m_renameField->deleteLater();
    }
    update();
    // Without a result there is nothing to rename, and no callback is made.
    if (const std::optional<QString> name = renameResult(typed, element))
        m_callbacks.rename(element, *name);
}

void TimelineLanes::cancelRename()
{
    if (!m_renamed)
        return;
    // Reset before hiding for the same reason as in commitRename: a late editingFinished would
    // otherwise commit the text being discarded.
    m_renamed.reset();
    if (m_renameField) {
        m_renameField->removeEventFilter(this);
        m_renameField->hide();
        m_renameField->deleteLater();
    }
    update();
}

// Takes only Escape from the rename field and consumes it, so it does not travel on to a parent;
// other keys reach the field as usual.
bool TimelineLanes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelRename();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kinora::timeline
