// The timeline palette as the lanes will use it: per tint its two colours, a clip unselected
// and selected, waveform strokes, a lane title with its symbol and accent bar, and a trim
// handle; then the three surfaces with a ruler row and the playhead.
#include "GalleryPages.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/PlayheadTab.h"
#include "widgets/palette/SurfaceStyles.h"
#include "widgets/palette/TextStyles.h"
#include "widgets/palette/TrackTint.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cmath>

namespace kinora::gallery {
namespace {

using widgets::ClipColors;
using widgets::ClipState;
using widgets::TrackTint;

// Paints two hand-drawn samples of the timeline's colours: a table with one row per lane, and a
// mock timeline with its ruler and playhead. The table walks a constant list of lanes, builds each
// lane's clip colours from its tint and the current colour scheme, and passes them to the chip and
// waveform helpers. Both widgets derive the scheme from their palette on every paint and keep no
// colours between paints. The helpers change the painter's pen and brush without restoring them,
// so each step sets what it needs before drawing.
struct PaletteLane
{
    const char *title;
    const char *symbol;
    const TrackTint &(*tint)();
};

// Holds the tint functions rather than their results, so no tint is fetched during static
// initialization; the table calls them while painting. A lane added here gets its row and the
// extra height by itself.
const std::array kPaletteLanes{
    PaletteLane{"Text", "textform", &TrackTint::text},
    PaletteLane{"Media", "film", &TrackTint::media},
    PaletteLane{"3D Object", "cube", &TrackTint::object3D},
    PaletteLane{"Logo", "photo", &TrackTint::logo},
    PaletteLane{"Zoom", "plus.magnifyingglass", &TrackTint::zoom},
    PaletteLane{"Callout", "rectangle.dashed", &TrackTint::callout},
    PaletteLane{"Music", "music.note", &TrackTint::music},
};

// Sizes are in pixels, not points, because the text has to fit rows and columns laid out in fixed
// logical pixels.
QFont galleryFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    return widgets::fontOfPixelSize(QFont(), pixelSize, weight);
}

// Rebuilds the colour from red, green and blue first, which drops any alpha it already had. The
// opacity is therefore applied to an opaque colour.
QColor withAlpha(const QColor &color, double alpha)
{
    return widgets::withOpacity(QColor(color.red(), color.green(), color.blue()), alpha);
}

// Draws one stroke every 3 px, its height taken from a fixed formula so that each paint looks the
// same. The level runs from 0.25 to at most 0.95 of the half height. A 72 by 32 rect gets 24
// strokes, the first 8 px long. The round-capped pen stays set on the painter afterwards.
void paintWaveform(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < int(rect.width() / 3); ++i) {
        const double level = 0.25 + 0.7 * std::abs(std::sin(i * 0.7) * std::cos(i * 0.23));
        const double x = rect.left() + 1.5 + i * 3;
        const double half = rect.height() / 2 * level;
        painter.drawLine(QPointF(x, rect.center().y() - half), QPointF(x, rect.center().y() + half));
    }
}

// Paints from back to front: body, symbol, label, then the handles over the ends of the border. On
// return the painter has no pen and the grip colour as its brush.
void paintChip(QPainter &painter, const QRectF &rect, const ClipColors &colors, ClipState state, const PaletteLane &lane)
{
    painter.setPen(QPen(colors.border(state), state == ClipState::selected ? 1.5 : 1));
    painter.setBrush(colors.fill(state));
    // The half-pixel inset puts the middle of a 1 px border on pixel centres, so it covers whole
    // pixels and stays inside the rect.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const QColor label = colors.waveColor(state);
    ui::paintSymbol(painter, QRectF(rect.left() + 14, rect.center().y() - 6, 12, 12), QString::fromLatin1(lane.symbol),
                    label);
    painter.setPen(label);
    painter.setFont(galleryFont(11, QFont::Medium));
    // Text starts 32 px in, clear of the symbol that ends at 26, and stops 8 px short of the right
    // edge, where the handle begins.
    painter.drawText(rect.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     state == ClipState::selected ? QStringLiteral("Selected") : QStringLiteral("Clip"));
    // The trim handles at both ends, with their grips.
    for (double x : {rect.left(), rect.right() - 8}) {
        const QRectF handle(x, rect.top(), 8, rect.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.handleFill());
        painter.drawRoundedRect(handle, 3, 3);
        painter.setBrush(colors.handleGrip());
        // Centres a 2 by 12 grip in the 8 px handle: for a handle at x 210 it covers 213 to 215.
        painter.drawRoundedRect(QRectF(handle.center().x() - 1, handle.center().y() - 6, 2, 12), 1, 1);
    }
}

class TintTable : public QWidget
{
public:
    // Each lane takes 56 px below a 40 px allowance for the headings, so seven lanes need 432 px.
    TintTable() { setMinimumSize(980, 40 + int(kPaletteLanes.size()) * 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette());
        const QColor text = palette().color(QPalette::WindowText);
        painter.setFont(galleryFont(10, QFont::Medium));
        painter.setPen(text);
        // Each number is the left edge of a column and is repeated in the drawing calls of the row
        // loop. Move a column in both places.
        const std::array<std::pair<int, const char *>, 7> headings{
            {{16, "lane"}, {130, "hue / ink"}, {210, "clip"}, {410, "selected clip"}, {610, "wave / selected"},
             {780, "lane title"}, {900, "handle"}}};
        for (const auto &[x, heading] : headings)
            painter.drawText(QPointF(x, 20), QString::fromLatin1(heading));

        for (size_t i = 0; i < kPaletteLanes.size(); ++i) {
            const PaletteLane &lane = kPaletteLanes[i];
            const ClipColors colors(lane.tint(), scheme);
            // Rows start at 36 and repeat every 56 px. Their content is 40 px high, which leaves a
            // gap of 16; the seventh row spans 372 to 412.
            const double top = 36 + double(i) * 56;
            // Needed on every pass, since the previous row ends with the pen switched off and its
            // title would not show.
            painter.setPen(text);
            painter.setFont(galleryFont(12, QFont::Medium));
            painter.drawText(QRectF(16, top, 110, 40), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(lane.title));

            painter.setPen(QPen(withAlpha(text, 0.26), 1));
            painter.setBrush(lane.tint().hue.resolved(scheme));
            painter.drawRoundedRect(QRectF(130.5, top + 8.5, 24, 24), 4, 4);
            painter.setBrush(lane.tint().ink.resolved(scheme));
            painter.drawRoundedRect(QRectF(162.5, top + 8.5, 24, 24), 4, 4);

            paintChip(painter, QRectF(210, top, 180, 40), colors, ClipState::unselected, lane);
            paintChip(painter, QRectF(410, top, 180, 40), colors, ClipState::selected, lane);

            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.fill(ClipState::unselected));
            painter.drawRoundedRect(QRectF(610, top, 76, 40), 5, 5);
            paintWaveform(painter, QRectF(612, top + 4, 72, 32), colors.waveColor(ClipState::unselected));
            // The waveform left its stroke pen set, which would otherwise outline the selected
            // background.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.fill(ClipState::selected));
            painter.drawRoundedRect(QRectF(692, top, 76, 40), 5, 5);
            paintWaveform(painter, QRectF(694, top + 4, 72, 32), colors.waveColor(ClipState::selected));

            ui::paintSymbol(painter, QRectF(780, top + 13, 11, 11), u"plus", colors.laneSymbol(), ui::SymbolWeight::bold);
            painter.setPen(colors.laneTitle());
            painter.setFont(galleryFont(10, QFont::Medium));
            painter.drawText(QPointF(795, top + 23), QString::fromLatin1(lane.title));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.laneAccent());
            painter.drawRoundedRect(QRectF(778, top + 29, 90, 2), 1, 1);

            painter.setBrush(colors.handleFill());
            painter.drawRoundedRect(QRectF(900, top, 8, 40), 3, 3);
            // The same proportions as the grips on the chips: 3 px of handle on either side and 14
            // px above and below.
            painter.setBrush(colors.handleGrip());
            painter.drawRoundedRect(QRectF(903, top + 14, 2, 12), 1, 1);
        }
    }
};

// The timeline area of the main window: bench fill and edge stroke, the ruler row on its
// shelf, the playhead with its tab; beside it the tab enlarged.
class SurfaceSample : public QWidget
{
public:
    SurfaceSample() { setMinimumSize(980, 200); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette());
        const QColor text = palette().color(QPalette::WindowText);
        const QColor brand = widgets::colorFor(widgets::ColorResource::brand, scheme);

        // The half-pixel origin keeps the 1 px edge stroke sharp along the straight sides.
        const QRectF area(16.5, 10.5, 640, 170);
        QPainterPath outline;
        outline.addRoundedRect(area, 10, 10);
        painter.fillPath(outline, widgets::TimelineBenchStyle().resolve(scheme));
        painter.save();
        // The clip gives the square ruler strip the rounded top corners of the area. It is lifted
        // before the edge is stroked, as it would cut off the outer half of that line.
        painter.setClipPath(outline);
        const QRectF ruler(area.left(), area.top(), area.width(), 24);
        painter.fillRect(ruler, widgets::TimelineShelfStyle().resolve(scheme));
        painter.setPen(QPen(withAlpha(text, 0.5), 1));
        painter.setFont(galleryFont(10));
        for (int second = 0; second <= 6; ++second) {
            // Spreads 6 s over the width less 8 px at each end: 624 px, or 104 px per second, so
            // second 0 lies at 24.5 and second 6 at 648.5.
            const double x = area.left() + 8 + second * (area.width() - 16) / 6;
            painter.drawLine(QPointF(x, ruler.bottom() - 6), QPointF(x, ruler.bottom()));
            painter.drawText(QPointF(x + 3, ruler.top() + 12), QString::number(second) + QLatin1Char('s'));
        }
        painter.restore();
        painter.setPen(QPen(widgets::TimelineEdgeStyle().resolve(scheme), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);

        // Uses the ruler's scale, so 2.4 s falls at 274.1, between the ticks for 2 and 3. Change
        // both formulas together.
        const double playheadX = area.left() + 8 + 2.4 * (area.width() - 16) / 6;
        painter.setPen(QPen(brand, 2));
        // Starts 1 px above the lower end of the tab, so the line and the tab join without a gap.
        painter.drawLine(QPointF(playheadX, area.top() + 22), QPointF(playheadX, area.bottom() - 4));
        painter.setPen(Qt::NoPen);
        painter.fillPath(widgets::PlayheadTab::path(QRectF(playheadX - 7, area.top() + 1, 14, 22)), brand);

        // Enlarged three times, over a grid of logical pixels.
        const QRectF big(720, 12, 42, 66);
        const QRectF tab(0, 0, 14, 22);
        painter.setPen(QPen(withAlpha(text, 0.2), 1));
        // Both loops include their upper bound, because 14 cells need 15 lines and 22 cells need
        // 23.
        for (int i = 0; i <= 14; ++i)
            painter.drawLine(QPointF(big.left() + i * 3, big.top()), QPointF(big.left() + i * 3, big.bottom()));
        for (int i = 0; i <= 22; ++i)
            painter.drawLine(QPointF(big.left(), big.top() + i * 3), QPointF(big.right(), big.top() + i * 3));
        painter.save();
        // Translate comes before scale, so the offset stays in widget pixels and the tab's corner
        // (14, 22) lands on (762, 78). In the opposite order the offset would be tripled too.
        painter.translate(big.topLeft());
        painter.scale(3, 3);
        painter.fillPath(widgets::PlayheadTab::path(tab), brand);
        painter.restore();
        painter.setPen(text);
        painter.setFont(galleryFont(10));
        painter.drawText(QPointF(700, 100), QStringLiteral("playhead tab 14 × 22, ×3"));

        // The three surfaces side by side.
        const std::array<std::pair<const char *, QColor>, 3> swatches{{
            {"bench", widgets::TimelineBenchStyle().resolve(scheme)},
            {"shelf", widgets::TimelineShelfStyle().resolve(scheme)},
            {"edge", widgets::TimelineEdgeStyle().resolve(scheme)},
        }};
        for (size_t i = 0; i < swatches.size(); ++i) {
            // Swatches are 80 px wide at a pitch of 90, so the third ends at 960, within the
            // minimum width of 980.
            const QRectF swatch(700 + double(i) * 90, 120, 80, 40);
            painter.setPen(QPen(withAlpha(text, 0.26), 1));
            painter.setBrush(swatches[i].second);
            painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter.setPen(text);
            painter.drawText(QPointF(swatch.left(), swatch.bottom() + 14), QString::fromLatin1(swatches[i].first));
        }
    }
};

} // namespace

QWidget *make_palette_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    layout->addWidget(gallerySection(QStringLiteral("Lane tints and clip colours"), new TintTable));
    layout->addWidget(gallerySection(QStringLiteral("Timeline surfaces and playhead"), new SurfaceSample));
    layout->addStretch();
    return page;
}

} // namespace kinora::gallery
