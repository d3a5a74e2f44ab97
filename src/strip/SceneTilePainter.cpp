/*
 * Paints a scene's tile for the strip in layers, bottom to top: the base colour, the filmstrip
 * cells, the media-end line during a resize, the label, the selection outline and the drop look.
 * paintSceneTile sets the clip and render hints and calls the helpers in that order, so they rely
 * on the state it has set. The base colour it fills with is also handed down to the thumbnails,
 * which use it to paint their corners away. The drop badge and the handle bar can also be drawn on
 * their own, so they set antialiasing themselves and restore the painter afterwards.
 */
#include "strip/SceneTilePainter.h"

#include "model/VideoScene.h"
#include "widgets/HexColor.h"
#include "widgets/TimeLabels.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kinora::strip {

namespace {

constexpr double kTileCornerRadius = 5;
// Used both for the corners painted over a thumbnail and for the placeholder's rounded rectangle,
// so a cell keeps its outline when its image arrives.
constexpr double kCellCornerRadius = 3;

// The part of `image` that fills a frame of `frame`'s aspect, cut evenly on both sides.
QRectF fillingSource(const QImage &image, const QSizeF &frame)
{
    const QSizeF size = image.size();
    // An empty frame or image would make the divisions below divide by zero; the whole image is
    // the answer then.
    if (frame.isEmpty() || size.isEmpty())
        return QRectF(QPointF(), size);
    const double frameAspect = frame.width() / frame.height();
    // The image is wider than the frame, so the sides go and the full height stays. A 1920 x 1080
    // image in a square frame gives a width of 1080 starting at x = 420.
    if (size.width() / size.height() > frameAspect) {
        const double width = size.height() * frameAspect;
        return QRectF((size.width() - width) / 2, 0, width, size.height());
    }
    // The image is as wide as the frame or narrower, so the full width stays and the top and
    // bottom lose equal amounts. With equal aspects nothing is cut.
    const double height = size.width() / frameAspect;
    return QRectF(0, (size.height() - height) / 2, size.width(), height);
}

// The four corners of a w x h rectangle at the origin outside its rounding of `radius`.
QPainterPath cornersOutside(double w, double h, double radius)
{
    // The arcs are given by the bounding square of a full circle, hence the diameter.
    const double d = 2 * radius;
    QPainterPath corners;
    // Each corner is its own closed piece: from the tip along one edge to where the rounding
    // starts, then along the arc to the other edge. Qt's angles run counter-clockwise from three
    // o'clock, so 90 plus a sweep of 90 goes from the circle's top to its left. Each line ends
    // exactly where its arc begins, so arcTo adds no extra segment.
    corners.moveTo(0, 0);
    corners.lineTo(radius, 0);
    corners.arcTo(QRectF(0, 0, d, d), 90, 90);
    corners.closeSubpath();
    corners.moveTo(w, 0);
    corners.lineTo(w, radius);
    corners.arcTo(QRectF(w - d, 0, d, d), 0, 90);
    corners.closeSubpath();
    corners.moveTo(w, h);
    corners.lineTo(w - radius, h);
    corners.arcTo(QRectF(w - d, h - d, d, d), 270, 90);
    corners.closeSubpath();
    corners.moveTo(0, h);
    corners.lineTo(0, h - radius);
    corners.arcTo(QRectF(0, h - d, d, d), 180, 90);
    corners.closeSubpath();
    return corners;
}

// A thumbnail scaled to fill `cell` with rounded corners. The image is drawn as a scaled
// rectangle and the corners painted over in the tile's colour under it: a textured or clipped
// fill of each cell costs ten times as much.
void paintThumbnail(QPainter &painter, const QImage &image, const QRectF &cell, const QPainterPath &corners,
                    const QColor &base)
{
    painter.drawImage(cell, image, fillingSource(image, cell.size()));
    // Only the brush is set here; the caller must have switched the pen off, or the corner pieces
    // would get outlines. It works only over a background of the same `base` colour.
    painter.setBrush(base);
    painter.drawPath(corners.translated(cell.topLeft()));
}

void paintFilmstrip(QPainter &painter, const VideoScene &scene, const SceneTileState &state, const QColor &base)
{
    const QRectF &tile = state.rect;
    const FilmstripLayout cells = FilmstripLayout::of(tile.width(), tile.height(), state.projectWidth, state.projectHeight);
    // Whole pixels: a scaled image drawn at a fraction of a pixel takes the slow path.
    const QSizeF cellSize(std::round(cells.cellWidth), std::round(cells.cellHeight));
    // Built once at the origin and moved to each cell, which is possible because the cells share
    // one rounded size.
    const QPainterPath corners = cornersOutside(cellSize.width(), cellSize.height(), kCellCornerRadius);
    const QList<FilmstripImage> filmstrip = scene.filmstrip();
    const QColor placeholder(255, 255, 255, 77);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < cells.count; ++k) {
        // The layout's cells are relative to the tile, so the tile's own position is added before
        // rounding.
        const QPointF at = cells.cell(k).topLeft() + tile.topLeft();
        const QRectF cell(QPointF(std::round(at.x()), std::round(at.y())), cellSize);
        // A cell starting at or beyond the right edge would be invisible. One that merely crosses
        // the edge is still drawn and cut by the clip set in paintSceneTile.
        if (cell.left() >= tile.right())
            break;
        const int entry = filmstripEntry(k, cells.count, int(filmstrip.size()));
        const FilmstripImage image = shownFilmstripImage(filmstrip, entry);
        // Without an image the cell gets a translucent white plate, through which the base colour
        // shows.
        if (image) {
            paintThumbnail(painter, *image, cell, corners, base);
        } else {
            painter.setBrush(placeholder);
            painter.drawRoundedRect(cell, kCellCornerRadius, kCellCornerRadius);
        }
    }
}

void paintLabel(QPainter &painter, const QString &text, const SceneTileState &state)
{
    painter.save();
    // Multiplied rather than set, so the label also follows an opacity the painter already has.
    painter.setOpacity(painter.opacity() * state.labelOpacity);
    const QFont font = widgets::tileLabelFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The padding is 5 px on the left and right and 2 px above and below, matching the inset of
    // the text further down. Text measuring 60 x 12 gives a 70 x 16 box.
    const QSizeF box(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
    // Anchored 4 px from the tile's left and bottom edges. The text isn't shortened for a narrow
    // tile; the tile's clip cuts it.
    const QRectF rect(state.rect.left() + 4, state.rect.bottom() - 4 - box.height(), box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawRoundedRect(rect, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(rect.adjusted(5, 2, -5, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void paintSelection(QPainter &painter, const QRectF &tile, const widgets::StripLook &look)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.selectionOuter(), 2));
    // A pen is centred on its path, so an inset of 1 puts the 2 px ring on the outermost 2 px of
    // the tile. The inner 1 px ring, inset by 2.5, covers the next pixel, from 2 to 3. The radii
    // shrink by the same insets to keep the curves concentric.
    painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), kTileCornerRadius - 1, kTileCornerRadius - 1);
    painter.setPen(QPen(look.selectionInner(), 1));
    painter.drawRoundedRect(tile.adjusted(2.5, 2.5, -2.5, -2.5), kTileCornerRadius - 2.5, kTileCornerRadius - 2.5);
}

// Dimmed, bordered in the accent, with the badge in the middle.
void paintDropLook(QPainter &painter, const QRectF &tile, const SceneTileState &state, const widgets::StripLook &look)
{
    painter.save();
    painter.setOpacity(state.dropOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawRoundedRect(tile, kTileCornerRadius, kTileCornerRadius);
    // The badge sets no opacity of its own, so it fades together with the dimming.
    paintDropBadge(painter, tile, kTileCornerRadius, state.dropBadge, look);
    painter.restore();
}

} // namespace

void paintDropBadge(QPainter &painter, const QRectF &shape, double cornerRadius, const QString &word,
                    const widgets::StripLook &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.brand(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    QFont font = widgets::tileLabelFont();
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    // Leaves 8 px beside the word and 3 px above and below it; the corner radius of half the
    // height then makes the plate a capsule.
    const QSizeF badge(metrics.horizontalAdvance(word) + 16, metrics.height() + 6);
    const QRectF plate(shape.center() - QPointF(badge.width() / 2, badge.height() / 2), badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.brand());
    painter.drawRoundedRect(plate, plate.height() / 2, plate.height() / 2);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 204));
    painter.drawText(plate, Qt::AlignCenter, word);
    painter.restore();
}

void paintHandleBar(QPainter &painter, const QRectF &bar, HandleEdge roundedEdge)
{
    const double radius = 5;
    // Rounded on the outer side only: a rounded rectangle with its inner half squared off.
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    QPainterPath inner;
    const double half = bar.width() / 2;
    // A trailing handle squares off its left half and keeps the right corners round; a leading one
    // does the reverse.
    inner.addRect(roundedEdge == HandleEdge::trailing ? QRectF(bar.left(), bar.top(), half, bar.height())
                                                      : QRectF(bar.left() + half, bar.top(), half, bar.height()));
    shape = shape.united(inner);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    painter.drawPath(shape);
    painter.setBrush(QColor(255, 255, 255, 230));
    const double h = bar.height();
    // The grip is 2 px wide and takes 40% of the bar's height around its centre: for a 60 px bar,
    // 24 px from 18 to 42.
    painter.drawRoundedRect(QRectF(bar.center().x() - 1, bar.center().y() - 0.2 * h, 2, 0.4 * h), 1, 1);
    painter.restore();
}

QColor sceneBaseColor(const std::optional<QString> &hex)
{
    return hex ? widgets::colorFromHex(*hex) : QColor(Qt::black);
}

QString sceneInfoText(const VideoScene &scene, const std::optional<ResizePreview> &preview)
{
    // The previewed length replaces the scene's own, so the label follows the handle during the
    // drag. The preview's scene isn't checked here; the caller passes one only when it concerns
    // `scene`.
    const double seconds = preview ? preview->duration : scene.duration();
    QString text = scene.label() + QStringLiteral("    ") + widgets::formatSecondsLabel(seconds);
    if (preview && preview->snapped)
        text += QStringLiteral("  = media");
    return text;
}

void paintSceneTile(QPainter &painter, const VideoScene &scene, const SceneTileState &state, const widgets::StripLook &look)
{
    const QRectF &tile = state.rect;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has set, such that the tile can't paint outside it.
    painter.setClipRect(tile, Qt::IntersectClip);

    painter.setPen(Qt::NoPen);
    const QColor base = sceneBaseColor(scene.backgroundColor());
    painter.setBrush(base);
    painter.drawRoundedRect(tile, kTileCornerRadius, kTileCornerRadius);

    paintFilmstrip(painter, scene, state, base);

    if (state.preview) {
        const std::optional<MediaDuration> longest = scene.longestMediaDuration();
        // Worked out from the previewed length, not the scene's stored one. A scene without a
        // longest media duration passes none, and the line is drawn only when a position comes
        // back.
        const std::optional<double> line = mediaEndLineX(
            tile.width(), longest ? std::optional<double>(longest->duration) : std::nullopt, state.preview->duration);
        if (line)
            painter.fillRect(QRectF(tile.left() + *line, tile.top(), 1.5, tile.height()), QColor(255, 255, 255, 217));
    }

    // During a resize the label is fully shown whatever the hover fade is at, because it carries
    // the changing length.
    const double labelOpacity = state.preview ? 1.0 : state.labelOpacity;
    if (labelOpacity > 0) {
        SceneTileState shown = state;
        shown.labelOpacity = labelOpacity;
        paintLabel(painter, sceneInfoText(scene, state.preview), shown);
    }

    if (state.selected)
        paintSelection(painter, tile, look);
    // An empty word means no drag is over the tile. Drawn last, the look dims the label and the
    // selection too.
    if (!state.dropBadge.isEmpty() && state.dropOpacity > 0)
        paintDropLook(painter, tile, state, look);
    painter.restore();
}

} // namespace kinora::strip
