// Every symbol of the table with its name; the three weights; tints from the lane inks and
// the brand colour; and the self-tinting icons on buttons, enabled and disabled.
#include "GalleryPages.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TrackTint.h"

#include <QGridLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace kinora::gallery {
namespace {

// Paints the symbol table and samples of its use, so that a missing or badly drawn symbol can be
// seen at a glance. One widget walks the whole table and lays it out as a grid; a second places
// weights, tints and sizes at fixed coordinates; a third part puts symbol icons on real buttons.
// The two painted widgets take their colours from the palette each time they paint and keep no
// state between paints.
QString symbolEntryName(const ui::SymbolTableEntry &entry)
{
    // The length is passed along because fromUtf16 would otherwise read on until it met a zero.
    return QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
}

// The constructor and paintEvent both work from the constants below, so the reserved height and
// the painted rows agree as long as neither uses numbers of its own.
class SymbolGrid : public QWidget
{
public:
    static constexpr int kColumns = 7;
    static constexpr int kCellWidth = 140;
    static constexpr int kCellHeight = 70;

    SymbolGrid()
    {
        // Rounds up so that a part-filled last row gets its height: 14 symbols give 20 / 7 = 2
        // rows, 15 give 21 / 7 = 3.
        const int rows = int((ui::symbolTable().size() + kColumns - 1) / kColumns);
        setMinimumSize(kColumns * kCellWidth, rows * kCellHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        QFont font;
        font.setPixelSize(10);
        painter.setFont(font);
        int index = 0;
        for (const ui::SymbolTableEntry &entry : ui::symbolTable()) {
            // Fills row by row with integer arithmetic: index 9 is column 2 of row 1, so its cell
            // starts at (280, 70).
            const QRectF cell((index % kColumns) * kCellWidth, (index / kColumns) * kCellHeight, kCellWidth, kCellHeight);
            // The symbol takes y 10 to 34 of the cell and its name 40 to 56, so they don't touch.
            ui::paintSymbol(painter, QRectF(cell.center().x() - 12, cell.top() + 10, 24, 24), symbolEntryName(entry), text);
            painter.setPen(text);
            painter.drawText(QRectF(cell.left(), cell.top() + 40, cell.width(), 16), Qt::AlignCenter,
                             symbolEntryName(entry));
            ++index;
        }
    }
};

// Everything here is placed by hand: weights on the left, tints and brand symbols to their right,
// sizes below. A new entry in one of the lists can run into its neighbour or past the minimum
// size, so check the sums when adding one.
class SymbolWeightsAndTints : public QWidget
{
public:
    SymbolWeightsAndTints() { setMinimumSize(kCellWidth * 7, 124); }

protected:
    static constexpr int kCellWidth = 140;

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Tints have separate values per colour scheme, so the scheme is worked out from the
        // palette before any of them is resolved.
        const widgets::ColorScheme scheme = widgets::colorSchemeOf(palette());
        const QColor text = palette().color(QPalette::WindowText);
        QFont font;
        font.setPixelSize(10);
        painter.setFont(font);
        const std::array<std::pair<ui::SymbolWeight, const char *>, 3> weights{
            {{ui::SymbolWeight::regular, "regular"}, {ui::SymbolWeight::medium, "medium"}, {ui::SymbolWeight::bold, "bold"}}};
        for (size_t i = 0; i < weights.size(); ++i) {
            // The third pair starts at x 250 and ends at 322, short of the swatches, which begin
            // at 380.
            const double x = 10 + double(i) * 120;
            ui::paintSymbol(painter, QRectF(x, 6, 32, 32), u"plus", text, weights[i].first);
            ui::paintSymbol(painter, QRectF(x + 40, 6, 32, 32), u"trash", text, weights[i].first);
            painter.setPen(text);
            painter.drawText(QPointF(x, 52), QString::fromLatin1(weights[i].second));
        }
        const std::array<const widgets::TrackTint *, 7> tints{
            &widgets::TrackTint::text(), &widgets::TrackTint::media(), &widgets::TrackTint::object3D(),
            &widgets::TrackTint::logo(), &widgets::TrackTint::zoom(), &widgets::TrackTint::callout(),
            &widgets::TrackTint::music()};
        for (size_t i = 0; i < tints.size(); ++i) {
            // Steps of 44 px leave 8 px between swatches; the seventh ends at 380 + 264 + 36 =
            // 680, before the brand symbols at 700.
            const QRectF swatch(380 + double(i) * 44, 4, 36, 36);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tints[i]->hue.resolved(scheme));
            painter.drawRoundedRect(swatch, 6, 6);
            // The 8 px inset leaves a 20 px symbol in the ink colour, with the hue showing around
            // it.
            ui::paintSymbol(painter, swatch.adjusted(8, 8, -8, -8), u"music.note", tints[i]->ink.resolved(scheme));
        }
        ui::paintSymbol(painter, QRectF(700, 4, 36, 36), u"play.fill", widgets::colorFor(widgets::ColorResource::brand, scheme));
        ui::paintSymbol(painter, QRectF(744, 4, 36, 36), u"pause.fill", widgets::colorFor(widgets::ColorResource::brand, scheme));
        painter.setPen(text);
        painter.drawText(QPointF(380, 52), QStringLiteral("lane inks on their hues; brand"));
        // The same symbol at the sizes the views use, from 9 to 22 px.
        double x = 10;
        // Each step moves on by the symbol's own size plus 14 px, so the gaps stay even while the
        // sizes grow; the last symbol spans x 169 to 191.
        for (int size : {9, 10, 11, 12, 15, 18, 22}) {
            ui::paintSymbol(painter, QRectF(x, 70, size, size), u"speedometer", text);
            // 24 px below the first row, which clears its largest symbol of 22 px; this row ends
            // at y 116, inside the 124 px height.
            ui::paintSymbol(painter, QRectF(x, 70 + 24, size, size), u"music.note", text);
            x += size + 14;
        }
    }
};

QWidget *symbolButtons()
{
    auto *row = new QWidget;
    auto *layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::array<std::pair<const char *, const char *>, 4> buttons{
        {{"plus.square.on.square", "Duplicate"}, {"trash", "Delete"}, {"scissors", "Split Media"}, {"pencil", "Rename…"}}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The loop value is also the grid row: disabled buttons land in row 0, enabled ones in row
        // 1, each pair in one column.
        for (int enabled = 0; enabled < 2; ++enabled) {
            auto *button = new QToolButton;
            button->setIcon(ui::symbolIcon(QString::fromLatin1(buttons[i].first)));
            // The labels are read as UTF-8 because the ellipsis in "Rename…" is not a Latin-1
            // character; the symbol names are plain ASCII.
            button->setText(QString::fromUtf8(buttons[i].second));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(16, 16));
            button->setEnabled(enabled == 1);
            layout->addWidget(button, enabled, int(i));
        }
    }
    // Gives the spare width to the empty column after the last button, so the buttons stay
    // together on the left.
    layout->setColumnStretch(int(buttons.size()), 1);
    return row;
}

} // namespace

QWidget *make_symbols_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    layout->addWidget(gallerySection(QStringLiteral("Symbol table"), new SymbolGrid));
    layout->addWidget(gallerySection(QStringLiteral("Weights, tints and sizes"), new SymbolWeightsAndTints));
    layout->addWidget(gallerySection(QStringLiteral("Icons on buttons: enabled, disabled"), symbolButtons()));
    // Takes up the spare height, so the sections stay at the top of a taller page.
    layout->addStretch();
    return page;
}

} // namespace kinora::gallery
