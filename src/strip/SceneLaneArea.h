#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kinora::strip {

class SceneStripView;

// The painted scene lane of the strip, with the free band above the tiles where the
// playhead's head stands. A press on a tile belongs to the tile (its release on the same
// tile is a click); a press anywhere else, above the tiles or in a gap, scrubs until the
// button is released, also beyond the lane's ends.
class SceneLaneArea : public QWidget
{
    Q_OBJECT
public:
    explicit SceneLaneArea(SceneStripView &strip, QWidget *parent = nullptr);

    // Where the tile of the scene at `index` stands, in this widget's coordinates.
    QRectF tileRect(qsizetype index) const;
    // The hover label's opacity on the scene's tile now (it fades in and out).
    double labelOpacity(const QUuid &sceneID) const { return m_labelOpacity.value(sceneID, 0.0); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::optional<qsizetype> tileUnder(QPointF point) const;
    void hover(QPointF point);
    void fadeLabels(std::optional<QUuid> from, std::optional<QUuid> to);

    SceneStripView &m_strip;
    std::optional<QUuid> m_pressedTile;
    QHash<QUuid, double> m_labelOpacity;
    QHash<QUuid, QVariantAnimation *> m_labelFades;
    std::optional<QUuid> m_shownLabel;
};

} // namespace kinora::strip
