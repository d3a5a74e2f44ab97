#pragma once

#include "model/Project.h"
#include "timeline/rules/ChipDrag.h"
#include "timeline/rules/LaneStack.h"

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>



class QAbstractButton;
class QVariantAnimation;

namespace kinora::ui {
class HapticPerformer;
enum class MotionPreference;
}

namespace kinora::timeline {

struct ChipLook;

// The user's motion preference, read when an animation of the panel starts.
ui::MotionPreference timelineMotionPreference();

// What the lanes report; the panel turns each into one controller operation.
struct LaneServices
{
    std::function<void(const SceneElement &)> select;
    std::function<void(const SceneElement &, std::optional<double> start, std::optional<double> end)> trim;
    std::function<void(const SceneElement &, double shift)> move;
    std::function<void(const SceneElement &, double end)> wallResize;
    std::function<void(const SceneElement &, const QString &name)> rename;
    std::function<void()> clearSelection;
    // An add row was clicked: "Logo", "Text"; the "Media" row hands its rectangle (global).
    std::function<void(LaneKind kind, const QRect &globalRow)> add;
    // A right click on a clip, or on an add row (element: none), at a global position.
    std::function<void(const std::optional<SceneElement> &element, LaneKind kind, const QPoint &global)> contextMenu;
};

// The painted lane list of the selected scene: one widget for every row and chip, as a scene
// may hold hundreds of clips. A press on a chip's body moves it, on a handle trims it; a click
// selects and a double click renames it in a field laid over its name. The drag itself is
// ChipDragEngine's; this view only forwards the pointer and paints what it answers.
class TimelineLanes : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineLanes(LaneServices callbacks, QWidget *parent = nullptr);
    ~TimelineLanes() override;

    // The scene shown (none: nothing) and the selected element; the rows are derived again.
    void setScene(const ScenePtr &scene, const std::optional<QUuid> &selectedElement);
    const std::optional<QUuid> &selectedElement() const { return m_selected; }
    void setHapticPerformer(ui::HapticPerformer &performer) { m_haptics = &performer; }
    // A widget that shows the row of a lane kind in place of its painted caption (the zoom and
    // callout lanes); the list places it over the row and hides it while the row is absent.
    void setRowWidget(LaneKind kind, QWidget *widget);

    const QList<LaneRow> &rows() const { return m_rows; }
    // Where an element's chip stands now; empty when it is not shown.
    QRectF chipRect(const QUuid &elementID) const;
    // The first row of a type and kind; empty when there is none.
    QRectF rowRect(LaneRow::Type type, LaneKind kind) const;
    double listHeight() const { return m_listHeight; }
    double trackWidth() const;
    // The field over a chip's name while it is renamed; null otherwise.
    QLineEdit *renameField() const { return m_renameField.data(); }
    bool isDragging() const;
    // How far a chip shows as selected: 1 for the selected element, easing to and from it.
    double selectionAmount(const QUuid &elementID) const;
    // How far an add row shows its ghost clip (the pointer over it) instead of its caption.
    double addRowGhostOpacity(LaneKind kind) const { return m_ghostOpacity.value(kind, 0.0); }
    // The keyboard's and assistive tools' way into an add row ("Add Text"): a button laid over
    // the row that the pointer passes through; none while the row is absent.
    QAbstractButton *addRowButton(LaneKind kind) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One chip of a clip row as it stands now.
    struct ChipSlot
    {
        int row = 0;
        SceneElement element;
        ChipInputs inputs; // without snap times: those are taken when a drag starts
        QRectF rect;
        bool linked = false;
    };
    struct ChipPress;

    void relayout();
    void placeAddRowButtons();
    QList<ChipSlot> chipSlots() const;
    std::optional<ChipSlot> chipAt(QPointF point) const;
    std::optional<int> rowAt(QPointF point) const;
    ChipLook lookOf(const ChipSlot &slot) const;
    void updateCursor(QPointF point);
    void beginRename(const ChipSlot &slot);
    void commitRename();
    void cancelRename();
    void placeRenameField();
    void hoverAddRow(std::optional<LaneKind> kind);
    void easeSelection(const std::optional<QUuid> &from, const std::optional<QUuid> &to);
    void updateRowsAround(QPointF point);

    LaneServices m_callbacks;
    ui::HapticPerformer *m_haptics;
    ScenePtr m_scene;
    std::optional<QUuid> m_selected;
    // The chips whose selection is easing, and how far each has got.
    QHash<QUuid, double> m_selectionEase;
    QVariantAnimation *m_selectionAnimation = nullptr;
    QList<LaneRow> m_rows;
    QList<SnapCandidate> m_candidates;
    double m_listHeight = 0;
    std::optional<QPointF> m_hover;
    std::optional<LaneKind> m_hoveredAddRow;
    QHash<LaneKind, double> m_ghostOpacity;
    QHash<LaneKind, QVariantAnimation *> m_ghostFades;
    std::unique_ptr<ChipPress> m_press;
    std::optional<int> m_pressedRow; // an add row pressed
    bool m_pressedEmpty = false;
    QPointer<QLineEdit> m_renameField;
    std::optional<SceneElement> m_renamed;
    QHash<LaneKind, QWidget *> m_rowWidgets;
    QHash<LaneKind, QAbstractButton *> m_addButtons;
};

} // namespace kinora::timeline
