// Text boxes of text elements: weights, defaults, line counts, wrapping at the box width,
// alignment anchors, letter spacing and the stacking order of boxes.
#include "editing/TextMeasure.h"

#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::editing;

namespace {

// Measures text elements with measureTextWidth() and checks the box it returns, along with the
// weight mapping and the order of boxes. Heights and tops follow from font size, line count and
// line height, so they are compared exactly. Widths depend on the fonts of the machine, so they
// are checked against other measurements or a wide range. An element from textOf() has only its
// kind and text set, which leaves the remaining values to the defaults under test.
SceneElement textOf(const QString &content)
{
    SceneElement e;
    e.kind = SceneElement::Kind::text;
    e.text = content;
    return e;
}

} // namespace

class TextMeasureTest : public QObject
{
    Q_OBJECT
private slots:
    // Weights go to the nearest hundred with halves rounded up: 149 is still Thin, 150 is already
    // ExtraLight. Values below the scale, such as 0, end at Thin.
    void weights_data()
    {
        QTest::addColumn<int>("css");
        QTest::addColumn<int>("weight");
        QTest::newRow("149") << 149 << int(QFont::Thin);
        QTest::newRow("150") << 150 << int(QFont::ExtraLight);
        QTest::newRow("349") << 349 << int(QFont::Light);
        QTest::newRow("400") << 400 << int(QFont::Normal);
        QTest::newRow("500") << 500 << int(QFont::Medium);
        QTest::newRow("649") << 649 << int(QFont::DemiBold);
        QTest::newRow("700") << 700 << int(QFont::Bold);
        QTest::newRow("849") << 849 << int(QFont::ExtraBold);
        QTest::newRow("850") << 850 << int(QFont::Black);
        QTest::newRow("0") << 0 << int(QFont::Thin);
    }

    void weights()
    {
        QFETCH(int, css);
        QFETCH(int, weight);
        QCOMPARE(int(systemFontWeight(css)), weight);
    }

    void defaults()
    {
        SceneElement bare;
        bare.kind = SceneElement::Kind::text;
        const TextBox box = measureTextWidth(bare);
        // The range is wide because the exact width depends on the font.
        QVERIFY(box.width > 50 && box.width < 400);
        // Size 96 and line height 1.2 are assumed when unset, giving 115.2.
        QCOMPARE(box.height, 96 * 1.2);
        QCOMPARE(box.top, 480.0);
        // Without an alignment the box is centred on x, which defaults to 760.
        QCOMPARE(box.left, 760 - box.width / 2);
        // The default text is "Text".
        const TextBox same = measureTextWidth(textOf(QStringLiteral("Text")));
        QCOMPARE(same.width, box.width);
    }

    void sizeScalesTheWidth()
    {
        SceneElement small = textOf(QStringLiteral("Hello world"));
        small.fontSize = 40;
        SceneElement large = small;
        large.fontSize = 80;
        const double ratio = measureTextWidth(large).width / measureTextWidth(small).width;
        // Doubling the size should double the width; the small allowance covers rounding in the
        // glyph widths.
        QVERIFY2(std::fabs(ratio - 2) < 0.02, qPrintable(QString::number(ratio)));
        // A fractional size measures between its neighbours.
        SceneElement between = small;
        between.fontSize = 40.5;
        // If the size were cut to a whole number, both widths would be equal and this would fail.
        QVERIFY(measureTextWidth(between).width > measureTextWidth(small).width);
    }

    void linesAndTheWidestLine()
    {
        const TextBox one = measureTextWidth(textOf(QStringLiteral("A long first line")));
        // The empty middle line counts towards the height, 96 * 3 * 1.2 = 345.6, while the width
        // is that of the widest line.
        const TextBox three = measureTextWidth(textOf(QStringLiteral("A long first line\n\nshort")));
        QCOMPARE(three.width, one.width);
        QCOMPARE(three.height, 96 * 3 * 1.2);
        SceneElement spaced = textOf(QStringLiteral("A\nB"));
        spaced.lineHeight = 1.5;
        spaced.fontSize = 10;
        QCOMPARE(measureTextWidth(spaced).height, 10 * 2 * 1.5);
    }

    void wrapping()
    {
        SceneElement e = textOf(QStringLiteral("one two three four five six"));
        e.fontSize = 50;
        const double natural = measureTextWidth(e).width;
        e.textMaxWidth = natural + 10; // wider than the text: no wrapping
        QCOMPARE(measureTextWidth(e).width, natural);
        QCOMPARE(measureTextWidth(e).height, 50 * 1.2);
        // No line may exceed 1 / 2.5 of the natural width, so at least three lines are needed.
        e.textMaxWidth = natural / 2.5;
        const TextBox wrapped = measureTextWidth(e);
        // The box is as wide as its widest wrapped line, which need not fill the limit.
        QVERIFY(wrapped.width <= *e.textMaxWidth);
        QVERIFY(wrapped.width > *e.textMaxWidth / 2);
        QVERIFY2(wrapped.height >= 50 * 1.2 * 3, qPrintable(QString::number(wrapped.height)));
        e.textMaxWidth = 0; // not a limit
        QCOMPARE(measureTextWidth(e).width, natural);
    }

    void anchorsAndSpacing()
    {
        SceneElement e = textOf(QStringLiteral("Anchor"));
        e.x = 1000;
        e.y = 30;
        // Measured before spacing is set, as the base for the comparisons below.
        const double width = measureTextWidth(e).width;
        e.textAlign = SceneElement::TextAlign::left;
        QCOMPARE(measureTextWidth(e).left, 1000.0);
        e.textAlign = SceneElement::TextAlign::right;
        // Right-aligned text ends at x, so its left edge is x less the width.
        QCOMPARE(measureTextWidth(e).left, 1000 - width);
        QCOMPARE(measureTextWidth(e).top, 30.0);
        e.letterSpacing = 10;
        const double spaced = measureTextWidth(e).width;
        // Six letters at 10 each add 60, so the last letter is spaced too; five gaps would add
        // only 50 and miss the tolerance of 3.
        QVERIFY2(std::fabs(spaced - width - 60) < 3, qPrintable(QString::number(spaced - width)));
        // Spacing is taken out again so that only the weight can change the width.
        e.letterSpacing = 0;
        e.fontWeight = 100;
        QVERIFY(measureTextWidth(e).width < width);
    }

    // The order is asked by index into the list. Box 1 comes first because its 20 is less than the
    // 50 of the others; boxes 0 and 2 tie there, and box 0 precedes.
    void placementOrder()
    {
        const QList<TextBox> boxes{{0, 50, 10, 10}, {0, 20, 10, 10}, {5, 50, 10, 10}};
        QVERIFY(textPlacementOrder(boxes, 1, 0));
        QVERIFY(!textPlacementOrder(boxes, 0, 1));
        QVERIFY(textPlacementOrder(boxes, 0, 2));
        QVERIFY(!textPlacementOrder(boxes, 2, 0));
        // A box does not come before itself, as std::sort requires of a comparison.
        QVERIFY(!textPlacementOrder(boxes, 0, 0));
    }
};

// Measuring fonts in Qt needs a GUI application object, so the guiless variant of the macro would
// not do here.
KINORA_TEST_MAIN(TextMeasureTest)
#include "tst_text_measure.moc"
