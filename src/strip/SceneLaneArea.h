#pragma once

#include "platform/ui/Haptics.h"
#include "strip/SceneResize.h"

#include <QHash>
#include <QPointF>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kinora::strip {

class SceneStripView;

// The painted scene lane of the strip, with the free band above the tiles where the
// playhead's head stands. A press on a tile belongs to the tile: its release on the same tile
// is a click, a drag starts the tile's reorder drag. A press on the hovered tile's right end
// drags its resize handle. A press anywhere else, above the tiles or in a gap, scrubs until
// the button is released, also beyond the lane's ends. The lane is also the tiles' drop
// target; what drags and drops do is the strip's SceneStripDrops.
class SceneLaneArea : public QWidget
{
    Q_OBJECT
public:
    explicit SceneLaneArea(SceneStripView &strip, QWidget *parent = nullptr);

    // Where the tile of the scene at `index` stands, in this widget's coordinates.
    QRectF tileRect(qsizetype index) const;
    // The area of the tile's resize handle that takes the pointer; empty when the tile shows
    // no handle now.
    QRectF resizeHandleRect(qsizetype index) const;
    // The hover label's opacity on the scene's tile now (it fades in and out).
    double labelOpacity(const QUuid &sceneID) const { return m_labelOpacity.value(sceneID, 0.0); }
    bool isResizing() const { return m_resize.has_value(); }
    // A picture of the tile, as its drag shows it.
    QPixmap tilePicture(qsizetype index) const;

public slots:
    // The strip's drop state changed: the marker and the drop look fade in or out.
    void showInsertion();
    void showAssetDrop();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    std::optional<qsizetype> tileUnder(QPointF point) const;
    std::optional<qsizetype> handleUnder(QPointF point) const;
    void hover(QPointF point);
    void fadeLabels(std::optional<QUuid> from, std::optional<QUuid> to);
    void resizeTo(double laneX);
    void endResize();
    void abandonResize();
    void startTileDrag(const QUuid &scene, QPointF pressedAt);
    bool answerDrag(QDragMoveEvent *event);
    void paintResizeHandle(QPainter &painter, qsizetype index) const;
    void paintInsertionMarker(QPainter &painter) const;
    void fade(QVariantAnimation *animation, double *value, double target, double seconds);
    QVariantAnimation *makeFade(double *value);

    SceneStripView &m_strip;
    std::optional<QUuid> m_pressedTile;
    QPointF m_pressedAt;
    QHash<QUuid, double> m_labelOpacity;
    QHash<QUuid, QVariantAnimation *> m_labelFades;
    std::optional<QUuid> m_shownLabel;

    struct Resize
    {
        QUuid scene;
        SceneResizeDrag drag;
    };
    std::optional<Resize> m_resize;
    std::optional<ui::SnapCue> m_snapCue; // made for each resize, with the strip's haptics then

    // What fades out stays drawn where it was until it is gone.
    qsizetype m_markerIndex = 0;
    double m_markerAmount = 0;
    QVariantAnimation *m_markerFade = nullptr;
    QUuid m_dropScene;
    QString m_dropBadge;
    double m_dropAmount = 0;
    QVariantAnimation *m_dropFade = nullptr;
};

} // namespace kinora::strip
