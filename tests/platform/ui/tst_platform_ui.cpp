/*
 * Checks the drawing and motion helpers of the user interface by their results: pixels of rendered
 * images, values of curves and counts of cues. The picture tests render an icon, symbol or shadow
 * and sample single pixels or add up alpha, mostly after converting to plain ARGB32 so that
 * colours can be compared without premultiplication. The spring tests compare settling times with
 * worked numbers, then check that the animation follows the same curve. The snap cue is fed a
 * sequence of states, and a counting performer stands in for the haptic hardware.
 */
#include "platform/ui/ApplicationIcon.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Motion.h"
#include "platform/ui/PointerStyles.h"
#include "platform/ui/Shadows.h"
#include "platform/ui/Symbols.h"
#include "support/TestMain.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace kinora::ui;

// QFETCH and addColumn carry their values through Qt's metatype system, which has to know the
// type. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(PointerStyle)
Q_DECLARE_METATYPE(MotionPreference)

namespace {

// The symbol names the strip, the timeline, their menus and the inspector inputs draw.
const QStringList kViewSymbolNames{
    "play.fill", "pause.fill", "plus", "plus.square.on.square", "trash", "music.note", "pencil",
    "cursorarrow.click", "scissors", "speedometer", "minus.magnifyingglass", "plus.magnifyingglass",
    "rectangle.dashed", "scope", "link", "textform", "cube", "film", "photo", "arrow.uturn.backward",
    "arrow.triangle.2.circlepath", "doc.on.doc", "doc.on.clipboard", "clipboard", "rectangle.inset.filled",
    "record.circle", "folder",
};

// Counts each pixel with any alpha above 0, so a faint anti-aliased edge pixel counts as much as a
// solid one.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

// The tests are independent of each other: each renders or builds what it needs, and the _data
// functions supply rows to the test of the same name.
class PlatformUiTest : public QObject
{
    Q_OBJECT

private slots:
    // The application's icon at every size a desktop asks for: a tile drawn into the square,
    // transparent in its rounded corners, opaque and of more than one colour inside.
    void applicationIconDrawsAtEverySize()
    {
        // The parentheses keep the commas of the list from being read as separate macro arguments.
        QCOMPARE(applicationIconSizes(), (QList<int>{16, 22, 24, 32, 48, 64, 128, 256, 512}));
        for (const int side : applicationIconSizes()) {
            const QImage image = applicationIconImage(side);
            QCOMPARE(image.size(), QSize(side, side));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
            const QRgb middle = image.pixel(side / 2, side / 2);
            QCOMPARE(qAlpha(middle), 255);
            // A point just inside the left side of the tile at half height: x = 4 at size 16 and x
            // = 66 at size 512. It must be solid there, and differ from the middle, which rules
            // out a tile of one flat colour.
            QCOMPARE(qAlpha(image.pixel(side / 8 + 2, side / 2)), 255);
            QVERIFY2(image.pixel(side / 8 + 2, side / 2) != middle, qPrintable(QString::number(side)));
        }
        QVERIFY(applicationIconImage(0).isNull());
        const QIcon icon = applicationIcon();
        // The icon carries one picture for each listed size, so a desktop can pick an exact one
        // instead of scaling.
        QCOMPARE(icon.availableSizes().size(), applicationIconSizes().size());
        QCOMPARE(icon.pixmap(48, 48).size(), QSize(48, 48));
    }

    void symbolTableCoversTheViews()
    {
        // A view that names a symbol missing from the table fails here by name, instead of showing
        // an empty button.
        for (const QString &name : kViewSymbolNames)
            QVERIFY2(symbolNamed(name), qPrintable(name));
        QVERIFY(!symbolNamed(u"no.such.symbol"));
        // Lookup is case-sensitive: "trash" is in the table, "Trash" is not.
        QVERIFY(!symbolNamed(u"Trash"));
    }

    void everySymbolDraws()
    {
        QStringList seen;
        for (const SymbolTableEntry &entry : symbolTable()) {
            // The length is passed along so that fromUtf16() does not search for a terminating
            // zero.
            const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
            // A name may stand in the table once only, or a lookup by name would be ambiguous.
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.append(name);
            // Checked before drawing, so that a missing resource is told apart from one that
            // exists but draws badly.
            QVERIFY2(QFile::exists(QString::fromUtf16(entry.resource.data(), qsizetype(entry.resource.size()))),
                     qPrintable(name));
            const QImage image = symbolImage(name, 24, Qt::black);
            QCOMPARE(image.size(), QSize(24, 24));
            // Something is drawn, and not the whole square.
            const int covered = opaquePixels(image);
            // Of the 576 pixels more than 20 must be touched, which a blank picture fails, and
            // fewer than all, which a filled square fails.
            QVERIFY2(covered > 20 && covered < 24 * 24, qPrintable(name));
        }
        QVERIFY(symbolImage(u"no.such.symbol", 24, Qt::black).isNull());
    }

    void tintChangesColourAndKeepsAlpha()
    {
        // The same symbol in two colours: the alpha must match pixel for pixel, since the tint may
        // change the colour but not the shape. ARGB32 holds colours that are not premultiplied, so
        // they can be compared directly.
        const QImage red = symbolImage(u"trash", 32, QColor(220, 30, 40)).convertToFormat(QImage::Format_ARGB32);
        const QImage blue = symbolImage(u"trash", 32, QColor(20, 60, 230)).convertToFormat(QImage::Format_ARGB32);
        int partlyCovered = 0;
        for (int y = 0; y < red.height(); ++y) {
            for (int x = 0; x < red.width(); ++x) {
                const QRgb r = red.pixel(x, y);
                const QRgb b = blue.pixel(x, y);
                QCOMPARE(qAlpha(r), qAlpha(b));
                // Colours are compared exactly on solid pixels only; in translucent ones
                // premultiplying rounds the channels.
                if (qAlpha(r) == 255) {
                    QCOMPARE(QColor(r), QColor(220, 30, 40));
                    QCOMPARE(QColor(b), QColor(20, 60, 230));
                }
                partlyCovered += qAlpha(r) > 0 && qAlpha(r) < 255;
            }
        }
        // Anti-aliased edges stay soft.
        QVERIFY(partlyCovered > 0);
        // A translucent colour scales the drawing's alpha.
        const QImage faint = symbolImage(u"trash", 32, QColor(0, 0, 0, 128)).convertToFormat(QImage::Format_ARGB32);
        // Alpha 128 is about half of 255. A solid pixel comes out near 128 while 255 / 2 gives
        // 127, hence the tolerance of 1.
        for (int y = 0; y < faint.height(); ++y)
            for (int x = 0; x < faint.width(); ++x)
                QVERIFY(std::abs(qAlpha(faint.pixel(x, y)) - qAlpha(red.pixel(x, y)) / 2) <= 1);
    }

    void templateImagesTakeOneColour()
    {
        // Any picture: opaque red, half-transparent green, a transparent hole, at ratio 2.
        QImage picture(4, 2, QImage::Format_ARGB32);
        // The source colours differ from the tint so that any left over would show. Pixel
        // coordinates are those of the 4 x 2 image itself, whatever its device pixel ratio.
        picture.fill(QColor(255, 0, 0));
        picture.setPixelColor(1, 0, QColor(0, 255, 0, 128));
        picture.setPixelColor(2, 0, Qt::transparent);
        picture.setDevicePixelRatio(2);
        const QImage tinted = tintedTemplate(picture, QColor(0, 0, 200)).convertToFormat(QImage::Format_ARGB32);
        // The ratio must survive tinting, or the picture would be laid out at twice its size.
        QCOMPARE(tinted.devicePixelRatio(), 2.0);
        QCOMPARE(tinted.pixelColor(0, 0), QColor(0, 0, 200));
        QCOMPARE(tinted.pixelColor(1, 0).alpha(), 128);
        // At alpha 128 a blue of 200 is stored premultiplied as 100 and comes back as about 199,
        // so one step of rounding is allowed.
        QVERIFY(std::abs(tinted.pixelColor(1, 0).blue() - 200) <= 1);
        // No green is left of the source pixel: only its alpha goes into the result.
        QCOMPARE(tinted.pixelColor(1, 0).green(), 0);
        QCOMPARE(tinted.pixelColor(2, 0).alpha(), 0);
        QVERIFY(tintedTemplate(QImage(), Qt::red).isNull());
    }

    void filledSymbolsAreFilled()
    {
        // The middle of the play triangle is ink in the filled symbol.
        const QImage play = symbolImage(u"play.fill", 48, Qt::black);
        // Pixel (22, 24) at size 48 is the point (11, 12) of a 24-unit grid, well within the
        // triangle.
        QCOMPARE(qAlpha(play.pixel(22, 24)), 255);
        // The outline symbol of the same size leaves the inside of its shape empty.
        const QImage folder = symbolImage(u"folder", 48, Qt::black);
        // Alpha 0 exactly, so the point must lie clear of the outline and of its soft edges.
        QCOMPARE(qAlpha(folder.pixel(24, 28)), 0);
    }

    void weightsChangeTheStroke()
    {
        // A wider stroke touches more pixels, so the count grows with the weight even though it
        // ignores how strongly each pixel is covered.
        const int regular = opaquePixels(symbolImage(u"plus", 48, Qt::black, SymbolWeight::regular));
        const int bold = opaquePixels(symbolImage(u"plus", 48, Qt::black, SymbolWeight::bold));
        QVERIFY2(bold > regular, qPrintable(QStringLiteral("%1 %2").arg(regular).arg(bold)));
    }

    void smallSymbolsKeepAVisibleStroke_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("9 px") << 9;
        QTest::newRow("10 px") << 10;
        QTest::newRow("12 px") << 12;
        QTest::newRow("24 px") << 24;
    }

    void smallSymbolsKeepAVisibleStroke()
    {
        // The plus is two strokes from 5 to 19 of the 24-unit grid: its ink divided by their
        // length is the stroke's width in pixels, which stays about a pixel or more however
        // small the symbol (drawn as it is, it would be 2/24 of the size: 0.75 px at 9 px).
        QFETCH(int, pixelSize);
        const QImage plus = symbolImage(u"plus", pixelSize, Qt::black);
        double ink = 0;
        // Alpha is added up as a fraction, so a half-covered pixel adds 0.5. The sum is the inked
        // area in pixels, also for strokes that fall between pixel columns.
        for (int y = 0; y < plus.height(); ++y)
            for (int x = 0; x < plus.width(); ++x)
                ink += qAlpha(plus.pixel(x, y)) / 255.0;
        // Each stroke is 19 - 5 = 14 units long. At 9 px the two together measure 2 * 14 / 24 * 9
        // = 10.5 px, so a width of 1 needs ink of at least 10.5.
        const double length = 2 * 14.0 / 24 * pixelSize;
        const double width = ink / length;
        QVERIFY2(width >= 1.0, qPrintable(QString::number(width)));
        // The upper limit keeps small symbols from turning into blobs. At 9, 10 and 12 px the
        // fixed 1.4 applies, since 2.3 / 24 * 12 is just 1.15; at 24 px the limit is 2.3.
        QVERIFY2(width <= std::max(1.4, 2.3 / 24 * pixelSize), qPrintable(QString::number(width)));
    }

    void symbolIconTintsItsStates()
    {
        const QIcon icon = symbolIcon(u"trash", QColor(200, 0, 0));
        QVERIFY(!icon.isNull());
        const QImage normal = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled =
            icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        bool sawRed = false;
        bool sawOther = false;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Only places that are solid in the normal state are compared, so the clear
                // background cannot pass for a different disabled colour.
                if (qAlpha(normal.pixel(x, y)) == 255) {
                    sawRed |= QColor(normal.pixel(x, y)) == QColor(200, 0, 0);
                    sawOther |= QColor(disabled.pixel(x, y)) != QColor(200, 0, 0);
                }
            }
        }
        QVERIFY(sawRed);
        QVERIFY(sawOther);
        // An unknown name gives a null icon, as it gives a null image in symbolImage().
        QVERIFY(symbolIcon(u"no.such.symbol").isNull());
    }

    void springSettlingTime_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        QTest::addColumn<double>("seconds");
        // ln(1000)·r / (2π·ζ), worked by hand.
        QTest::newRow("default") << 0.55 << 0.825 << 0.732928;
        QTest::newRow("critical, 1 s") << 1.0 << 1.0 << 1.099402;
        QTest::newRow("bouncy") << 0.3 << 0.5 << 0.659641;
        QTest::newRow("overdamped") << 0.4 << 2.0 << 0.219880;
        // Response and damping are each raised to 0.01 and cancel out in the formula, which leaves
        // ln(1000) / 2π, the same time as in the row with 1 and 1. Without that lower limit, zero
        // damping would divide by zero.
        QTest::newRow("zero counts as 0.01") << 0.0 << 0.0 << 1.099402;
        QTest::newRow("negative counts as 0.01") << -1.0 << -3.0 << 1.099402;
    }

    void springSettlingTime()
    {
        QFETCH(double, response);
        QFETCH(double, damping);
        QFETCH(double, seconds);
        const Spring spring{response, damping};
        QVERIFY2(std::abs(spring.settlingSeconds() - seconds) < 1e-5, qPrintable(QString::number(spring.settlingSeconds())));
        // The animation counts in whole milliseconds, so 0.732928 s becomes 733.
        QCOMPARE(SpringAnimation(spring).duration(), int(std::lround(seconds * 1000)));
        // Reduced motion gives a duration of 0, so the animation reaches its end value at once.
        QCOMPARE(SpringAnimation(spring, MotionPreference::reduced).duration(), 0);
    }

    void springCurve_data()
    {
        // Damping 1 is the border: below it the spring swings past its target, from it upwards it
        // approaches from one side.
        QTest::addColumn<double>("damping");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("underdamped") << 0.5 << true;
        QTest::newRow("critical") << 1.0 << false;
        QTest::newRow("overdamped") << 1.8 << false;
    }

    void springCurve()
    {
        QFETCH(double, damping);
        QFETCH(bool, overshoots);
        const Spring spring{0.5, damping};
        QCOMPARE(spring.valueAt(0), 0.0);
        // The end value is exactly 1. A damped spring only approaches its target, so the curve has
        // to be pinned there, or an animation would stop slightly off.
        QCOMPARE(spring.valueAt(1), 1.0);
        double highest = 0;
        double previous = 0;
        bool monotonic = true;
        // Samples 0.001 to 0.999 and leaves out the end, whose jump to 1 is not part of the
        // spring's own motion.
        for (int i = 1; i < 1000; ++i) {
            const double value = spring.valueAt(i / 1000.0);
            highest = std::max(highest, value);
            // The slack of 1e-12 keeps rounding in the flat last part of the curve from counting
            // as a step back.
            monotonic &= value >= previous - 1e-12;
            previous = value;
        }
        QCOMPARE(highest > 1.0, overshoots);
        QCOMPARE(monotonic, !overshoots);
        // At the settling time the envelope of an underdamped spring has shrunk to 0.1 % (the
        // oscillation's own amplitude is 1/sqrt(1 - ζ²) larger); critical and overdamped
        // springs creep in more slowly and are cut off by the jump to the end value.
        if (damping < 1)
            QVERIFY(std::abs(1 - spring.valueAt(0.999)) < 0.001 / std::sqrt(1 - damping * damping) + 1e-4);
    }

    void springAnimationFollowsTheCurve()
    {
        const Spring spring{0.4, 0.6};
        SpringAnimation animation(spring);
        animation.setStartValue(10.0);
        animation.setEndValue(110.0);
        // Setting the time by hand needs no event loop and no waiting. Both ends are included,
        // where the value must be 10 and 110.
        for (int ms : {0, 50, 120, 200, 400, animation.duration()}) {
            animation.setCurrentTime(ms);
            // valueAt() takes time as a fraction of the settling time, and its result spans the
            // 100 between start and end value. With a damping of 0.6 it passes 1, so the animation
            // passes 110.
            const double expected = 10 + 100 * spring.valueAt(double(ms) / animation.duration());
            QVERIFY2(std::abs(animation.currentValue().toDouble() - expected) < 1e-6, qPrintable(QString::number(ms)));
        }
        // It overshoots the end value on the way.
        bool overshot = false;
        for (int ms = 0; ms < animation.duration(); ms += 5) {
            animation.setCurrentTime(ms);
            overshot |= animation.currentValue().toDouble() > 110.0;
        }
        QVERIFY(overshot);
    }

    void motionDurations()
    {
        QCOMPARE(motionDurationMs(0.15, MotionPreference::full), 150);
        QCOMPARE(motionDurationMs(0.15, MotionPreference::reduced), 0);
        QCOMPARE(motionDurationMs(-1, MotionPreference::full), 0);
        // NaN compares false with every number, so a plain test for less than zero would let it
        // through.
        QCOMPARE(motionDurationMs(std::nan(""), MotionPreference::full), 0);
    }

    void snapCue_data()
    {
        // Each row lists the states of one drag in order and the cues they should cause. A cue
        // belongs to the change from not snapped to snapped; staying and leaving cause none.
        QTest::addColumn<QList<bool>>("steps");
        QTest::addColumn<int>("cues");
        QTest::newRow("never snaps") << QList<bool>{false, false, false} << 0;
        QTest::newRow("enters once and stays") << QList<bool>{false, true, true, true} << 1;
        QTest::newRow("leaving plays nothing") << QList<bool>{true, false, false} << 1;
        // The first and third states enter the snap, the fourth stays in it and the last leaves
        // it, which makes 2 cues.
        QTest::newRow("enters twice") << QList<bool>{true, false, true, true, false} << 2;
        // A new SnapCue counts as not snapped, so a first state of true is already a change.
        QTest::newRow("starts snapped") << QList<bool>{true} << 1;
    }

    void snapCue()
    {
        QFETCH(QList<bool>, steps);
        QFETCH(int, cues);
        CountingHapticPerformer counter;
        SnapCue cue(counter);
        for (bool snapped : steps)
            cue.setSnapped(snapped);
        QCOMPARE(counter.alignmentCount(), cues);
        // A new drag that starts on the snap cues again.
        cue.reset();
        cue.setSnapped(true);
        QCOMPARE(counter.alignmentCount(), cues + 1);
    }

    void systemPerformerIsSilent()
    {
        SnapCue cue(systemHapticPerformer());
        // The cue must keep its state with the system's performer as well, whether or not the
        // device can be felt.
        cue.setSnapped(true);
        QVERIFY(cue.isSnapped());
    }

    void pointerStyles_data()
    {
        QTest::addColumn<PointerStyle>("style");
        // The expected shape is kept as int, a type the test table knows and can print on failure.
        QTest::addColumn<int>("shape");
        QTest::newRow("open hand") << PointerStyle::openHand << int(Qt::OpenHandCursor);
        QTest::newRow("closed hand") << PointerStyle::closedHand << int(Qt::ClosedHandCursor);
        QTest::newRow("column resize") << PointerStyle::columnResize << int(Qt::SplitHCursor);
    }

    void pointerStyles()
    {
        QFETCH(PointerStyle, style);
        QFETCH(int, shape);
        QWidget widget;
        setPointerStyle(widget, style);
        QCOMPARE(int(widget.cursor().shape()), shape);
    }

    void shadowFadesOutward()
    {
        const ShadowStyle style{QColor(10, 20, 30, 200), 8, {0, 2}, 6};
        const QPixmap pixmap = shadowPixmap(QSizeF(40, 20), style);
        // The blur of 8 is added on each side: 40 + 16 by 20 + 16. The offset of 2 is not part of
        // the picture; paintShadow() applies it when drawing.
        QCOMPARE(pixmap.size(), QSize(56, 36));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Dense under the middle of the shape, fading across its edge, gone in the corner.
        const int middle = qAlpha(image.pixel(28, 18));
        // The shape starts at x = 8, after the blur margin, and its centre is (28, 18). On a
        // straight edge the blur leaves about half of the alpha of 200, so roughly 100 is
        // expected.
        const int edge = qAlpha(image.pixel(8, 18));
        const int outside = qAlpha(image.pixel(3, 18));
        QVERIFY2(middle >= 190 && middle <= 200, qPrintable(QString::number(middle)));
        QVERIFY2(edge > 60 && edge < 140, qPrintable(QString::number(edge)));
        QVERIFY2(outside < edge && outside > 0, qPrintable(QString::number(outside)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The colour is the style's wherever the shadow shows (within the rounding of the
        // premultiplied pixels).
        const QColor shown(image.pixel(28, 18));
        QVERIFY(std::abs(shown.red() - 10) <= 1 && std::abs(shown.green() - 20) <= 1 && std::abs(shown.blue() - 30) <= 1);
    }

    void shadowIsCached()
    {
        const ShadowStyle style{QColor(0, 0, 0, 90), 6, {0, 1}, 4};
        const QPixmap first = shadowPixmap(QSizeF(30, 30), style);
        // Equal cache keys mean that both pixmaps share the same data, so the second call rendered
        // nothing. A width of 31 instead of 30 must give another picture.
        QCOMPARE(shadowPixmap(QSizeF(30, 30), style).cacheKey(), first.cacheKey());
        QVERIFY(shadowPixmap(QSizeF(31, 30), style).cacheKey() != first.cacheKey());
        const QPixmap sharp = shadowPixmap(QSizeF(30, 30), style, 2);
        // The blur of 6 makes 30 + 12 = 42 units a side. At ratio 2 that is 84 pixels, while the
        // size for layout stays 42.
        QCOMPARE(sharp.size(), QSize(84, 84));
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(42, 42));
    }

    void shadowPaintsAtTheOffset()
    {
        QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so the pixels expected to be clear must be
        // cleared first.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // The rectangle covers y from 30 to 70, and the offset moves its shadow to 40 to 80. The
        // blur of 6 reaches from 34 to 86, so 28 and 92 are clear, and 79 lies just inside the
        // lower edge, with a little over half the alpha.
        paintShadow(painter, QRectF(30, 30, 40, 40), ShadowStyle{QColor(0, 0, 0, 255), 6, {0, 10}, 0});
        painter.end();
        // Moved down by 10: solid in the middle of the moved shape, clear above its top and
        // below the blur past its bottom.
        QCOMPARE(qAlpha(canvas.pixel(50, 60)), 255);
        QCOMPARE(qAlpha(canvas.pixel(50, 28)), 0);
        QVERIFY(qAlpha(canvas.pixel(50, 79)) > 128);
        QCOMPARE(qAlpha(canvas.pixel(50, 92)), 0);
    }
};

// Pixmaps and the widget need a running GUI application, so a main without one would not do here.
KINORA_TEST_MAIN(PlatformUiTest)

#include "tst_platform_ui.moc"
