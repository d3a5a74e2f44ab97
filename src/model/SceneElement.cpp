/*
 * Derives the label of a text element from its content and supplies the fixed entrance recipes.
 * displayName() takes the first line that is not blank after trimming and shortens it by whole
 * graphemes; when the text has no such line, the stored name is used.
 */
#include "model/SceneElement.h"

#include <QTextBoundaryFinder>

namespace kinora {

namespace {

bool isBlank(QChar c)
{
    // Unicode classes the tab as a control character, not a space separator, so it needs its own
    // test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The first `limit` user-perceived characters of `line`, or nothing when it is not longer.
std::optional<QString> graphemePrefix(QStringView line, int limit)
{
    // Counting grapheme boundaries instead of QChars keeps surrogate pairs and combining marks
    // from being cut apart.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.toString());
    int count = 0;
    qsizetype position = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
        // The cut is remembered here but used only once another character follows: 30 characters
        // at limit 30 give nothing, 31 give the first 30.
        if (count == limit)
            position = finder.position();
        if (count > limit)
            return line.first(position).toString();
    }
    return std::nullopt;
}

} // namespace

QString SceneElement::displayName() const
{
    if (kind != Kind::text || hasCustomName.value_or(false) || !text)
        return name;
    const QString &content = *text;
    for (const QStringView piece : QStringView(content).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = trimBlanks(piece);
        if (line.isEmpty())
            continue;
        if (const std::optional<QString> prefix = graphemePrefix(line, 30))
            return *prefix + QChar(0x2026);
        return line.toString();
    }
    return name;
}

const SceneElement::EntranceRecipe &SceneElement::recipe(EntranceEffect effect)
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // Rows must follow the order of EntranceEffect, whose value is the index: bounceIn is 4 and
    // reads the fifth row.
    static const auto table = [] {
        const auto make = [](double duration, const char *ease, QList<QPair<QString, double>> starts,
                             double stagger) {
            return EntranceRecipe{duration, QString::fromLatin1(ease), std::move(starts), stagger};
        };
        const QString blur = QStringLiteral("blur"), opacity = QStringLiteral("opacity"),
                      scale = QStringLiteral("scale"), y = QStringLiteral("y");
        return std::array{
            make(1.5, "power2.out", {{blur, 20}, {opacity, 0}, {scale, 0.9}}, 0),  // inkBleed
            make(1.0, "power2.out", {{opacity, 0}, {y, 30}}, 0),                   // fadeIn
            make(1.0, "power2.out", {{opacity, 0}, {y, -30}}, 0),                  // fadeInDown
            make(1.2, "power4.out", {{scale, 3}, {opacity, 0}}, 0),                // zoomOut
            make(1.0, "bounce.out", {{y, -100}, {opacity, 0}}, 0),                 // bounceIn
            make(0.8, "back.out(1.7)", {{scale, 0}, {opacity, 0}}, 0),             // scaleUp
            make(0.8, "power2.out", {{y, 40}, {opacity, 0}}, 0.15),                // fadeUpWords
            make(1.0, "power3.out", {{blur, 12}, {opacity, 0}, {y, 12}}, 0.15),    // blurInWords
        };
    }();
    return table[std::size_t(effect)];
}

} // namespace kinora
