#pragma once

#include <QAbstractButton>
#include <QSizeF>

#include <functional>

// The selectable tile of every preset grid of the inspector: a preview above a one-line
// caption in a rounded box; the accent tint and ring mark the current choice.
namespace kinora::inspector {

// What a tile shows above its caption: something of a fixed size painted in a colour.
struct MotionTilePreview
{
    QSizeF size;
    std::function<void(QPainter &painter, const QRectF &rect, const QColor &ink)> paint;

    // A symbol of the application's table at 18 points in a frame 22 points high.
    static MotionTilePreview symbol(const QString &name);
};

class MotionTile : public QAbstractButton
{
    Q_OBJECT

public:
    MotionTile(const QString &name, MotionTilePreview preview, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    // The current choice; the mark follows the model, never the click itself.
    bool isSelectedTile() const { return isChecked(); }
    void setSelectedTile(bool selected) { setChecked(selected); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The box's fill and ring for the tile's state and the palette's scheme; public so the
    // look can be checked without pixels.
    struct Look
    {
        QColor fill;
        QColor ring; // transparent when not selected: the ring keeps its place
        QColor ink;  // preview and caption
        double opacity = 1;
    };
    static Look look(bool selected, bool enabled, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Clicks never flip the mark: the section sets it from the model.
    void nextCheckState() override {}

private:
    QString m_name;
    MotionTilePreview m_preview;
};

} // namespace kinora::inspector
