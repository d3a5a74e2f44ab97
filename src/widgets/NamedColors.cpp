/*
 * Keeps one table of named colours, each with a light and a dark value, and answers lookups by
 * identifier, by name and by scheme from it. The list of all colours is built from the same table,
 * so a row added there reaches every lookup. The scheme is read from the lightness of a palette's
 * window colour; going the other way, a scheme selects the fixed greys and the brand accent of a
 * complete palette.
 */
#include "widgets/NamedColors.h"

#include <array>

namespace kinora::widgets {
namespace {

// One row of the table. Both colours are written 0xAARRGGBB, and colorFor passes the alpha byte
// on, so a row has to start with 0xFF to give an opaque colour.
struct Entry
{
    ColorResource color;
    const char *name;
    QRgb light;
    QRgb dark;
};

// Fills are soft tints in light mode and saturated mid tones in dark mode, where the timeline
// draws lane titles and symbols in the fill itself; the inks read on them.
constexpr std::array kEntries{
    Entry{ColorResource::amberFill, "AmberFill", 0xFFF6D889, 0xFFC98A0A},
    Entry{ColorResource::amberText, "AmberText", 0xFF6E4F00, 0xFFFFE2A0},
    Entry{ColorResource::rosemaryFill, "RosemaryFill", 0xFFBFE3C6, 0xFF3E9A55},
    Entry{ColorResource::rosemaryText, "RosemaryText", 0xFF1E5130, 0xFFCDEFD4},
    Entry{ColorResource::blueberryFill, "BlueberryFill", 0xFFC4D4F7, 0xFF3F63CC},
    Entry{ColorResource::blueberryText, "BlueberryText", 0xFF213C84, 0xFFD5E0FB},
    Entry{ColorResource::figFill, "FigFill", 0xFFE5C9EE, 0xFF9A4DB5},
    Entry{ColorResource::figText, "FigText", 0xFF5B2470, 0xFFF0DAF6},
    Entry{ColorResource::spruceFill, "SpruceFill", 0xFFB7E2DD, 0xFF2A9488},
    Entry{ColorResource::spruceText, "SpruceText", 0xFF0F4C45, 0xFFC8F0EA},
    Entry{ColorResource::plumFill, "PlumFill", 0xFFF1C4D6, 0xFFB8437A},
    Entry{ColorResource::plumText, "PlumText", 0xFF7A1E45, 0xFFF8D5E3},
    Entry{ColorResource::paprikaFill, "PaprikaFill", 0xFFF8C9B4, 0xFFC65A2E},
    Entry{ColorResource::paprikaText, "PaprikaText", 0xFF8A2F0C, 0xFFFFD9C8},
    Entry{ColorResource::brand, "Brand", 0xFFE8572A, 0xFFFF7A4D},
};

// Searches the rows in order. A value without a row gets the last one, so the row kept at the end
// of the table decides that fallback, at present the brand colour.
const Entry &entryOf(ColorResource color)
{
    for (const Entry &entry : kEntries) {
        if (entry.color == color)
            return entry;
    }
    return kEntries.back();
}

} // namespace

// The list is built on the first call and shared by later ones, so the reference stays valid. It
// follows the order of the rows, which therefore have to stay in the order of the enum.
const QList<ColorResource> &allColorResources()
{
    static const QList<ColorResource> all = [] {
        QList<ColorResource> list;
        for (const Entry &entry : kEntries)
            list.append(entry.color);
        return list;
    }();
    return all;
}

QString colorResourceName(ColorResource color)
{
    return QString::fromLatin1(entryOf(color).name);
}

// The match is exact and case-sensitive: "AmberFill" is found, "amberFill" is not. An unknown name
// gives nullopt rather than the fallback row of entryOf.
std::optional<ColorResource> colorResourceNamed(const QString &name)
{
    for (const Entry &entry : kEntries) {
        if (name == QLatin1StringView(entry.name))
            return entry.color;
    }
    return std::nullopt;
}

QColor colorFor(ColorResource color, ColorScheme scheme)
{
    const Entry &entry = entryOf(color);
    return QColor::fromRgba(scheme == ColorScheme::dark ? entry.dark : entry.light);
}

ColorScheme colorSchemeOf(const QPalette &palette)
{
    // Lightness runs from 0 to 255 and is halfway between the largest and smallest component. The
    // windows set by paletteFor come to about 44 and 240, so its palettes are read back as the
    // scheme they were made for. Naming the Active group keeps the answer the same for a disabled
    // widget.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                                               : ColorScheme::light;
}

QPalette paletteFor(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(0x2B, 0x2B, 0x2E) : QColor(0xEF, 0xEF, 0xF1);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x21) : QColor(0xFF, 0xFF, 0xFF);
    const QColor text = dark ? QColor(0xEC, 0xEC, 0xEE) : QColor(0x1D, 0x1D, 0x1F);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3E) : QColor(0xF7, 0xF7, 0xF8);
    const QColor disabledText = dark ? QColor(0x80, 0x80, 0x86) : QColor(0x9A, 0x9A, 0xA0);
    // This constructor derives the roles not set below, such as the bevel shades, from the button
    // and window colours.
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(0x26, 0x26, 0x29) : QColor(0xF5, 0xF5, 0xF7));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Highlight, colorFor(ColorResource::brand, scheme));
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, colorFor(ColorResource::brand, scheme));
    // The calls above name no group and so write the Disabled group too; this loop has to come
    // after them or its grey would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace kinora::widgets
