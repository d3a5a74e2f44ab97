/*
 * Sizes and paints a checkable button made of a preview above a one-line caption. The checked and
 * enabled states and the palette go through look(), which returns the colours and opacity that
 * paintEvent() then uses. sizeHint() and paintEvent() share the inset and gap constants and the
 * caption font, so a change to the layout in one has to be matched in the other.
 */
#include "inspector/MotionTile.h"

#include "platform/ui/Symbols.h"
#include "widgets/NamedColors.h"
#include "widgets/ReturnPressButton.h"
#include "widgets/inputs/InputCell.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kinora::inspector {
namespace {

constexpr int kMotionTileInsetV = 10;
constexpr int kMotionTileInsetH = 4;
constexpr int kMotionTileGap = 6;
constexpr double kMotionTileRadius = 6;

// One and a half points below the base font, but not under 7: 13 gives 11.5, while 8 would give
// 6.5 and becomes 7. A font set in pixels reports a point size of -1 and so ends at 7 too.
QFont motionTileCaptionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
    return font;
}

} // namespace

MotionTilePreview MotionTilePreview::symbol(const QString &name)
{
    // The name is captured by value because the painter function outlives this call.
    return {QSizeF(22, 22), [name](QPainter &painter, const QRectF &rect, const QColor &ink) {
                // 18 points of a 22-point frame, centred.
                const QRectF glyph(rect.center() - QPointF(9, 9), QSizeF(18, 18));
                ui::paintSymbol(painter, glyph, name, ink, ui::SymbolWeight::medium);
            }};
}

MotionTile::MotionTile(const QString &name, MotionTilePreview preview, QWidget *parent)
    : QAbstractButton(parent), m_name(name), m_preview(std::move(preview))
{
    setCheckable(true);
    setText(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    // Tiles stretch sideways to fill their column, while the height stays at what sizeHint()
    // reports.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MotionTile::sizeHint() const
{
    const QFontMetrics caption(motionTileCaptionFont(font()));
    // With a 22-point preview and a caption 14 high this is 20 + 22 + 6 + 14 = 62. Fractional
    // preview sizes round up so nothing is cut.
    const int height = kMotionTileInsetV * 2 + int(std::ceil(m_preview.size.height())) + kMotionTileGap + caption.height();
    const int width = std::max(int(std::ceil(m_preview.size.width())), caption.horizontalAdvance(m_name)) + kMotionTileInsetH * 2;
    return QSize(width, height);
}

// Leaves only the side insets as the least width, so a long name can't stop the tile from
// shrinking; paintEvent() shortens the caption instead.
QSize MotionTile::minimumSizeHint() const
{
    return QSize(kMotionTileInsetH * 2, sizeHint().height());
}

MotionTile::Look MotionTile::look(bool selected, bool enabled, const QPalette &palette)
{
    const bool dark = widgets::colorSchemeOf(palette) == widgets::ColorScheme::dark;
    const QColor accent = palette.color(QPalette::Highlight);
    Look look;
    if (selected) {
        look.fill = accent;
        // Only the fill is thinned; the ring below keeps the accent at full strength.
        look.fill.setAlphaF(dark ? 0.18f : 0.35f);
        look.ring = accent;
        look.ink = dark ? accent : palette.color(QPalette::WindowText);
    } else {
        look.fill = widgets::inputCellFill(palette);
        look.ring = Qt::transparent;
        look.ink = palette.color(QPalette::WindowText);
    }
    look.opacity = enabled ? 1.0 : widgets::inputCellDisabledOpacity;
    return look;
}

void MotionTile::paintEvent(QPaintEvent *)
{
    const Look tile = look(isChecked(), isEnabled(), palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so a disabled tile fades as a whole, preview and
    // caption included.
    painter.setOpacity(tile.opacity);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kMotionTileRadius, kMotionTileRadius);
    painter.fillPath(shape, tile.fill);
    // Stroked inside the edge: a 1-point ring half a point in.
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kMotionTileRadius - 0.5, kMotionTileRadius - 0.5);
    painter.setPen(QPen(tile.ring, 1));
    painter.drawPath(ring);
    if (hasFocus() && isChecked()) {
        // The marked ring is the accent: the focus goes inside it, in colours of its own.
        QPainterPath inner;
        // Three points in from the edge, the corner radius shrinks by three as well, which keeps
        // the corners parallel to the outer box.
        inner.addRoundedRect(box.adjusted(3, 3, -3, -3), kMotionTileRadius - 3, kMotionTileRadius - 3);
        widgets::paintMarkedFocusRing(painter, palette(), inner, 3);
    } else if (hasFocus()) {
        // An unselected tile has a transparent ring, so the dotted focus line can take that same
        // path.
        QColor focus = palette().color(QPalette::Highlight);
        focus.setAlphaF(0.6f);
        painter.setPen(QPen(focus, 1, Qt::DotLine));
        painter.drawPath(ring);
    }

    const QFont captionFont = motionTileCaptionFont(font());
    const QFontMetricsF caption(captionFont);
    const double contentHeight = m_preview.size.height() + kMotionTileGap + caption.height();
    // Centres the content, but never above the top inset: content of 42 in a height of 62 starts
    // at 10, in a height of 82 at 20. In a shorter tile it stays at 10 and runs over at the
    // bottom.
    const double top = std::max<double>(kMotionTileInsetV, (height() - contentHeight) / 2);
    const QRectF previewRect(box.center().x() - m_preview.size.width() / 2, top, m_preview.size.width(),
                             m_preview.size.height());
    if (m_preview.paint) {
        // A preview may move or restyle the painter, as the layout tiles do with translate();
        // without the restore the caption would shift with it.
        painter.save();
        m_preview.paint(painter, previewRect, tile.ink);
        painter.restore();
    }
    painter.setFont(captionFont);
    painter.setPen(tile.ink);
    const QRectF captionRect(kMotionTileInsetH, previewRect.bottom() + kMotionTileGap, width() - kMotionTileInsetH * 2, caption.height());
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignTop,
                     caption.elidedText(m_name, Qt::ElideRight, captionRect.width()));
}

} // namespace kinora::inspector
