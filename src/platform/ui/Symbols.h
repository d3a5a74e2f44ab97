#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QStringView>

#include <optional>
#include <span>

class QPainter;
class QRectF;

namespace kinora::ui {

// How a symbol's drawing is painted: its strokes only, or its shapes filled as well (the
// ".fill" symbols: play, pause).
enum class SymbolStyle { outline, filled };

// The stroke weight a view asks for, as with a font: medium is the drawing's own.
enum class SymbolWeight { regular, medium, bold };

struct SymbolTableEntry
{
    std::u16string_view name;     // the system's symbol name: "play.fill", "trash"
    std::u16string_view resource; // the SVG in the application's resources
    SymbolStyle style;
};

// Every symbol the views use, in the order of symbols/symbols.txt (generated from it).
std::span<const SymbolTableEntry> symbolTable();

// The table entry of a name; nothing for a name the table does not know.
std::optional<SymbolTableEntry> symbolNamed(QStringView name);

// The symbol drawn in one colour into a square image of `pixelSize` device pixels (an empty
// image for an unknown name). The drawing's own alpha (its anti-aliased edges) is kept and
// only its colour changes, so the same drawing serves every tint. Cached.
QImage symbolImage(QStringView name, int pixelSize, const QColor &color,
                   SymbolWeight weight = SymbolWeight::medium);

// Paints the symbol centred in `rect` (fitted to its shorter side) in `color`, sharp on the
// painter's device pixel ratio.
void paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color,
                 SymbolWeight weight = SymbolWeight::medium);

// An icon for buttons and menus that tints itself when painted: the application palette's
// button text, its highlighted text when selected, its disabled text when disabled, or
// `color` for every state when one is given.
QIcon symbolIcon(QStringView name, std::optional<QColor> color = std::nullopt,
                 SymbolWeight weight = SymbolWeight::medium);

// A template image: the image's own alpha (its shape and soft edges) in one colour, as
// symbols and icon labels are drawn. Keeps the device pixel ratio.
QImage tintedTemplate(QImage image, const QColor &color);

// The version of the lucide icon set the symbols were copied from, for the About window.
QString symbolSetVersion();

} // namespace kinora::ui
