// The layout miniature (where a spec puts the media and the text, the media's turn in
// perspective) and the shadow card, checked on the worked examples and on painted pixels.
#include "support/TestMain.h"

#include "inspector/PresetThumbs.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace kinora;
using namespace kinora::inspector;

namespace {

// Anchors sit at the centre, and margin and tilt are zero, so the rectangles expected below follow
// from fit, region and coverage alone. The region is given in fractions of the frame: QRectF(0.5,
// 0, 0.5, 1) is its trailing half.
FramingSpec thumbSpec(FramingSpec::Fit fit, QRectF region, double coverage)
{
    FramingSpec spec;
    spec.fit = fit;
    spec.regionX = region.x();
    spec.regionY = region.y();
    spec.regionW = region.width();
    spec.regionH = region.height();
    spec.coverage = coverage;
    spec.anchorU = 0.5;
    spec.anchorV = 0.5;
    spec.margin = 0;
    spec.tiltY = 0;
    return spec;
}

// Compares component by component with a tolerance of 0.001, since expected values such as 23 /
// 2.4 have no exact decimal form.
bool thumbClose(const QRectF &a, const QRectF &b)
{
    const auto near = [](double x, double y) { return std::abs(x - y) < 0.001; };
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

QString thumbText(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// QTest's addColumn and QFETCH need the spec as a metatype. The macro specialises a Qt template,
// so it has to stand at global scope, outside the anonymous namespace, with the type's name
// qualified.
Q_DECLARE_METATYPE(kinora::FramingSpec)

class PresetThumbsTest : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data()
    {
        QTest::addColumn<FramingSpec>("spec");
        QTest::addColumn<QRectF>("media");
        QTest::addColumn<QRectF>("textRegion"); // empty: none
        QTest::addColumn<QRectF>("firstLine");
        // The miniature is 46 x 26, so the trailing half is 23 wide. The block is 1.2 times as
        // wide as high: 23 / 1.2 = 19.17 high, centred on y = 13, which puts its top at 3.42. The
        // first line is half the strip's width, 11.5, centred on x = 11.5.
        QTest::newRow("contain in the trailing half: text in the leading strip")
            << thumbSpec(FramingSpec::Fit::contain, QRectF(0.5, 0, 0.5, 1), 1)
            << QRectF(23, 26 / 2.0 - 23 / 2.4, 23, 23 / 1.2) << QRectF(0, 0, 23, 26)
            << QRectF(11.5 - 5.75, 10, 11.5, 2);
        // Here the height limits the block: 0.8 * 26 = 20.8, and 20.8 * 1.2 = 24.96 wide. That
        // leaves (46 - 24.96) / 2 = 10.52 on either side and 2.6 above and below.
        QTest::newRow("contain in the whole frame: no strip is wide enough")
            << thumbSpec(FramingSpec::Fit::contain, QRectF(0, 0, 1, 1), 0.8) << QRectF(10.52, 2.6, 24.96, 20.8)
            << QRectF() << QRectF();
        // Cover fills the width of 46, so the block is 38.33 high and starts at 13 - 19.17 =
        // -6.17, beyond the frame's top edge.
        QTest::newRow("cover: the text over the media")
            << thumbSpec(FramingSpec::Fit::cover, QRectF(0, 0, 1, 1), 1) << QRectF(0, 13 - 46 / 2.4, 46, 46 / 1.2)
            << QRectF(5, 14, 18, 8) << QRectF(14 - 4.5, 15, 9, 2);
    }
    void workedExamples()
    {
        QFETCH(FramingSpec, spec);
        QFETCH(QRectF, media);
        QFETCH(QRectF, textRegion);
        QFETCH(QRectF, firstLine);
        const PlacementThumbLayout layout = placementThumbLayout(spec);
        QVERIFY2(thumbClose(layout.media, media), qPrintable(thumbText(layout.media)));
        // A default QRectF is null and stands for "no text". Presence is compared first, so the
        // optional is read only where it holds a region.
        QCOMPARE(layout.textRegion.has_value(), !textRegion.isNull());
        if (layout.textRegion) {
            QVERIFY2(thumbClose(*layout.textRegion, textRegion), qPrintable(thumbText(*layout.textRegion)));
            QVERIFY2(thumbClose(layout.firstLine, firstLine), qPrintable(thumbText(layout.firstLine)));
            // The second line starts at the same left edge, 4 lower and 0.6 as wide: 6.9 under a
            // first line of 11.5.
            QCOMPARE(layout.secondLine.width(), firstLine.width() * 0.6);
            QCOMPARE(layout.secondLine.left(), firstLine.left());
            QCOMPARE(layout.secondLine.top(), firstLine.top() + 4);
        }
    }

    // A region of no width: the media shrinks to almost nothing and the strips beside it decide.
    void regionOfNoWidth()
    {
        // The region collapses to x = 0.25 * 46 = 11.5. About 34.5 is left on the right against
        // 11.5 on the left, and the wider right strip is expected to take the text.
        const PlacementThumbLayout layout = placementThumbLayout(thumbSpec(FramingSpec::Fit::contain, QRectF(0.25, 0, 0, 1), 1));
        QVERIFY(layout.media.width() <= 0.0101);
        QVERIFY(layout.textRegion);
        QVERIFY2(thumbClose(*layout.textRegion, QRectF(layout.media.right(), 0, 46 - layout.media.right(), 26)),
                 qPrintable(thumbText(*layout.textRegion)));
    }

    void tiltTurnsInPerspective_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::newRow("none") << 0.0;
        QTest::newRow("turned right") << 0.5;
        QTest::newRow("turned left") << -0.5;
    }
    void tiltTurnsInPerspective()
    {
        QFETCH(double, tilt);
        FramingSpec spec = thumbSpec(FramingSpec::Fit::contain, QRectF(0.5, 0, 0.5, 1), 1);
        spec.tiltY = tilt;
        const QRectF media = placementMediaRect(spec);
        const QPolygonF quad = placementMediaQuad(spec, media);
        QCOMPARE(quad.size(), 4);
        // The corners run clockwise from the top left: 0 and 3 are the left edge, 1 and 2 the
        // right. A positive tilt must make the left edge the shorter one, a negative tilt the
        // right.
        const double left = quad.at(3).y() - quad.at(0).y();
        const double right = quad.at(2).y() - quad.at(1).y();
        if (tilt == 0) {
            // QPolygonF(QRectF) repeats its first corner to close the shape, so the fifth point is
            // cut off before comparing.
            QCOMPARE(quad, QPolygonF(media).mid(0, 4));
            return;
        }
        // The receding edge is shorter, both edges stay centred on the block's middle, and the
        // block looks narrower.
        QVERIFY((tilt > 0) == (left < right));
        QVERIFY(std::abs((quad.at(0).y() + quad.at(3).y()) / 2 - media.center().y()) < 1e-9);
        QVERIFY(quad.at(1).x() - quad.at(0).x() < media.width());
    }

    // Painted: the plate, the media block over it, the text lines in the leading strip.
    void paintsTheMiniature()
    {
        QImage image(46, 26, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground with black ink the alpha channel alone tells how much was
        // painted, so the checks below read alpha and not colour.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintPlacementPresetThumb(painter, thumbSpec(FramingSpec::Fit::contain, QRectF(0.5, 0, 0.5, 1), 1), Qt::black);
        painter.end();
        // This point lies left of the media, which starts at x = 23, and below the text lines, so
        // it shows the bare plate that the other samples are measured against.
        const int plate = qAlpha(image.pixel(2, 20));
        QVERIFY(plate > 50 && plate < 120);
        QVERIFY(qAlpha(image.pixel(34, 13)) > plate + 20); // the media block
        QVERIFY(qAlpha(image.pixel(10, 10)) > plate + 40); // the first text line
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);            // outside the rounded corner
    }

    // Below the card: the plate alone without a preset, darker with the subtle shadow, darker
    // still with the intense one.
    void shadowsDarkenBelowTheCard()
    {
        QList<int> grey;
        // The order matters: the final check reads the greys by index, as none, subtle, intense.
        for (const std::optional<FrameDescriptor::ShadowPreset> preset :
             {std::optional<FrameDescriptor::ShadowPreset>(), std::optional(FrameDescriptor::ShadowPreset::subtle),
              std::optional(FrameDescriptor::ShadowPreset::intense)}) {
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            paintShadowPresetThumb(painter, preset);
            painter.end();
            grey << qGray(image.pixel(24, 37));
            // The card itself must keep its grey under each preset, so a shadow painted over it
            // would fail here.
            QCOMPARE(qGray(image.pixel(24, 24)), qGray(QColor::fromRgbF(0.78f, 0.78f, 0.78f).rgb())); // the card
        }
        QVERIFY2(grey.at(0) > grey.at(1) && grey.at(1) > grey.at(2),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(grey.at(0)).arg(grey.at(1)).arg(grey.at(2))));
    }
};

KINORA_TEST_MAIN(PresetThumbsTest)
#include "tst_preset_thumbs.moc"
