#pragma once

#include "model/Project.h"
#include "timeline/rules/SegmentLane.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QVariantAnimation;

namespace kinora {
class ProjectController;
}
namespace kinora::ui {
class HapticPerformer;
}

namespace kinora::timeline {

struct SegmentChipLook;

// A lane of the selected scene's zoom or callout segments, laid over its row of the lane list.
// Pointing at a free stretch shows the ghost of the segment a click there adds; a chip selects
// on a click, moves by its body and resizes by its handles (ChipDragEngine under the
// segment's policy, one controller edit per drag), opens its editor on a double click or from
// its menu, and is deleted from the menu. The lane reaches past the track by the panel's side
// padding on either side, so short chips at the ends show whole.
class SegmentLaneRow : public QWidget
{
    Q_OBJECT
public:
    ~SegmentLaneRow() override;

    SegmentKind kind() const { return m_kind; }
    // The scene shown (none: nothing). Called again whenever the scene changes.
    void setScene(const ScenePtr &scene);
    void setHapticPerformer(ui::HapticPerformer &performer) { m_haptics = &performer; }

    double trackWidth() const;
    // The lane time under a widget x, clamped to the scene; the x of a time.
    double timeAt(double x) const;
    double xOf(double time) const;

    // Where a segment's chip stands now; empty when it is not shown.
    QRectF chipRect(const QUuid &id) const;
    // Where the chip's badge takes clicks; empty without a clickable badge.
    QRectF badgeRect(const QUuid &id) const;
    // The look a chip is drawn with now (what the lane shows of it).
    std::optional<SegmentChipLook> chipLook(const QUuid &id) const;
    // The ghost of the segment a click would add, while the pointer is over the lane.
    std::optional<ChipWindow> ghostWindow() const { return m_ghost; }
    QRectF ghostRect() const;
    bool showsPlaceholder() const;
    // The segments can be edited in their sheet: the scene's hero media has an extent.
    bool isEditable() const { return m_editable; }
    bool isDragging() const;

    // The chip's context menu: "Edit…" when the segment can be edited, then "Delete".
    QMenu *makeChipMenu(const QUuid &id, QWidget *parent);

protected:
    SegmentLaneRow(ProjectController &controller, SegmentKind kind, const QString &title, QWidget *parent);

    ProjectController &controller() const { return m_controller; }
    const ScenePtr &scene() const { return m_scene; }

    // What each kind of lane reads and calls.
    virtual QList<SegmentSpan> spans() const = 0;
    virtual std::optional<QUuid> selectedSegment() const = 0;
    virtual std::optional<ChipWindow> proposal(double time) const = 0;
    virtual void addSegment(double time) = 0;
    virtual void selectSegment(const QUuid &id) = 0;
    virtual void commitSegment(const QUuid &id, const ChipWindow &window) = 0;
    virtual void openEditor(const QUuid &id) = 0;
    virtual void deleteSegment(const QUuid &id) = 0;
    virtual void clickBadge(const QUuid &id);
    // A chip's symbol, level and badge; the badge takes clicks only when this says so.
    virtual void describeChip(const QUuid &id, SegmentChipLook &look) const = 0;
    virtual bool badgeTakesClicks() const { return false; }
    virtual QString editItemTitle() const = 0;
    virtual QString editItemSymbol() const = 0;
    // Facts of the scene every chip shares, taken once when the lane is derived again.
    virtual void deriveSceneFacts() {}
    // Follows the controller's selection of this kind.
    void watchSelection();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct SegmentPress;

    void rederive();
    void askProposal();
    const SegmentSlot *slotAt(QPointF point) const;
    const SegmentSlot *slotOf(const QUuid &id) const;
    QRectF slotRect(const SegmentSlot &slot) const;
    SegmentChipLook lookOf(const SegmentSlot &slot) const;
    void updateCursor(QPointF point);
    void edit(const QUuid &id);
    void easeSelection(const std::optional<QUuid> &to);
    double selectionAmount(const QUuid &id) const;

    ProjectController &m_controller;
    SegmentKind m_kind;
    QString m_title;
    ui::HapticPerformer *m_haptics;
    ScenePtr m_scene;
    QList<SegmentSlot> m_slots;
    bool m_editable = false;
    std::optional<double> m_hoverX;
    std::optional<ChipWindow> m_ghost;
    std::unique_ptr<SegmentPress> m_press;
    // Where a press on an empty stretch began (x in the lane, and on the screen).
    std::optional<std::pair<double, QPointF>> m_pressedEmpty;
    std::optional<QUuid> m_badgePressed;
    std::optional<QUuid> m_lastClickedChip;
    std::optional<QUuid> m_selected;
    std::optional<QUuid> m_easingFrom;
    double m_ease = 1; // how far the selection has moved from m_easingFrom to m_selected
    QVariantAnimation *m_selectionAnimation;
};

// The zoom lane: chips with the zoom's level and a "Cursor" / "Manual" badge that switches
// following the cursor where the scene can; "Edit…" opens the aiming sheet.
class ZoomLaneRow : public SegmentLaneRow
{
    Q_OBJECT
public:
    explicit ZoomLaneRow(ProjectController &controller, QWidget *parent = nullptr);

protected:
    QList<SegmentSpan> spans() const override;
    std::optional<QUuid> selectedSegment() const override;
    std::optional<ChipWindow> proposal(double time) const override;
    void addSegment(double time) override;
    void selectSegment(const QUuid &id) override;
    void commitSegment(const QUuid &id, const ChipWindow &window) override;
    void openEditor(const QUuid &id) override;
    void deleteSegment(const QUuid &id) override;
    void clickBadge(const QUuid &id) override;
    void describeChip(const QUuid &id, SegmentChipLook &look) const override;
    bool badgeTakesClicks() const override { return m_followsCursor; }
    QString editItemTitle() const override;
    QString editItemSymbol() const override;
    void deriveSceneFacts() override;

private:
    std::optional<ZoomSegment> segment(const QUuid &id) const;

    bool m_followsCursor = false;
};

// The callout lane: a click adds a callout and opens its region editor; "Edit Region…"
// opens it again.
class CalloutLaneRow : public SegmentLaneRow
{
    Q_OBJECT
public:
    explicit CalloutLaneRow(ProjectController &controller, QWidget *parent = nullptr);

protected:
    QList<SegmentSpan> spans() const override;
    std::optional<QUuid> selectedSegment() const override;
    std::optional<ChipWindow> proposal(double time) const override;
    void addSegment(double time) override;
    void selectSegment(const QUuid &id) override;
    void commitSegment(const QUuid &id, const ChipWindow &window) override;
    void openEditor(const QUuid &id) override;
    void deleteSegment(const QUuid &id) override;
    void describeChip(const QUuid &id, SegmentChipLook &look) const override;
    QString editItemTitle() const override;
    QString editItemSymbol() const override;
};

} // namespace kinora::timeline
