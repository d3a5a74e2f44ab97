/*
 * Checks the colours, fonts and playhead outline that the timeline is drawn with. Named colours
 * form tints of a hue and an ink; ClipColors turns a tint and a colour scheme into the fills,
 * borders, waves and handles of a clip; the surface styles resolve for a scheme by themselves.
 * Expected colours are mostly built from a base colour and an opacity, and both sides are compared
 * as text of 8-bit channels. The remaining tests cover perceptual mixing, parsing of hexadecimal
 * texts, text levels, font sizes and the geometry of the tab.
 */
#include "support/TestMain.h"
#include "widgets/HexColor.h"
#include "widgets/palette/ClipColors.h"
#include "widgets/palette/PlayheadTab.h"
#include "widgets/palette/SurfaceStyles.h"
#include "widgets/palette/TextStyles.h"
#include "widgets/palette/TrackTint.h"

#include <QPalette>
#include <QSet>
#include <QTest>

using namespace kinora::widgets;

namespace {

using TintGetter = const TrackTint &(*)();

// Colours compared in 8-bit channels: what a painter draws.
QString rgbaText(const QColor &color)
{
    // QColor's own comparison also looks at the colour spec and at 16-bit channels, so two colours
    // that paint alike could count as different. Converting to RGB first removes that.
    const QColor c = color.toRgb();
    return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Replaces the alpha and does not multiply it, so the expected colour is right only for an opaque
// base. The translucent case in hierarchicalColours works out its alpha separately for this
// reason.
QColor faded(const QColor &color, double opacity)
{
    QColor c = color;
    c.setAlphaF(float(opacity));
    return c;
}

// Names the base colour a row of clipColors_data expects: hue and ink come from the tint under
// test, black and white are the same for every tint.
enum class Source { hue, ink, black, white };

} // namespace

// QTest keeps its table cells by meta type, so the types used as columns have to be declared, the
// function pointer included.
Q_DECLARE_METATYPE(TintGetter)
Q_DECLARE_METATYPE(ColorScheme)
Q_DECLARE_METATYPE(ColorResource)
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Hierarchy)

class TimelinePaletteTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the same pair of colours twice, as names and as enum values, so a name that
    // leads to the wrong resource shows up.
    void tintsComeFromTheirNamedColours_data()
    {
        QTest::addColumn<TintGetter>("tint");
        QTest::addColumn<QString>("fillName");
        QTest::addColumn<QString>("textName");
        QTest::addColumn<ColorResource>("fill");
        QTest::addColumn<ColorResource>("text");
        // The getter is stored, not the tint, so the test can call it again and compare the
        // addresses.
        QTest::newRow("text") << TintGetter(&TrackTint::text) << "AmberFill" << "AmberText"
                              << ColorResource::amberFill << ColorResource::amberText;
        QTest::newRow("media") << TintGetter(&TrackTint::media) << "RosemaryFill" << "RosemaryText"
                               << ColorResource::rosemaryFill << ColorResource::rosemaryText;
        QTest::newRow("object3D") << TintGetter(&TrackTint::object3D) << "BlueberryFill" << "BlueberryText"
                                  << ColorResource::blueberryFill << ColorResource::blueberryText;
        QTest::newRow("logo") << TintGetter(&TrackTint::logo) << "FigFill" << "FigText" << ColorResource::figFill
                              << ColorResource::figText;
        QTest::newRow("zoom") << TintGetter(&TrackTint::zoom) << "SpruceFill" << "SpruceText"
                              << ColorResource::spruceFill << ColorResource::spruceText;
        QTest::newRow("callout") << TintGetter(&TrackTint::callout) << "PlumFill" << "PlumText"
                                 << ColorResource::plumFill << ColorResource::plumText;
        QTest::newRow("music") << TintGetter(&TrackTint::music) << "PaprikaFill" << "PaprikaText"
                               << ColorResource::paprikaFill << ColorResource::paprikaText;
    }

    void tintsComeFromTheirNamedColours()
    {
        QFETCH(TintGetter, tint);
        QFETCH(QString, fillName);
        QFETCH(QString, textName);
        QFETCH(ColorResource, fill);
        QFETCH(ColorResource, text);
        // Bound by reference on purpose: a copy would have an address of its own and the identity
        // check at the end would fail.
        const TrackTint &constant = tint();
        QVERIFY(constant == TrackTint::named(fillName, textName));
        // Equal tints must hash equally for the same seed, or a QSet or QHash would hold them
        // twice. The two sides were built in different ways, which makes the check worthwhile.
        QCOMPARE(qHash(constant, 7), qHash(TrackTint::named(fillName, textName), 7));
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QCOMPARE(constant.hue.resolved(scheme), colorFor(fill, scheme));
            QCOMPARE(constant.ink.resolved(scheme), colorFor(text, scheme));
        }
        // Built once: every use hands out the same object.
        QCOMPARE(&tint(), &constant);
    }

    void tintsDifferFromEachOther()
    {
        const QList<const TrackTint *> tints{&TrackTint::text(), &TrackTint::media(), &TrackTint::object3D(),
                                             &TrackTint::logo(), &TrackTint::zoom(), &TrackTint::callout(),
                                             &TrackTint::music()};
        // The set uses both qHash and operator==, so two tints with the same hue and ink would
        // merge and leave fewer than seven entries.
        QSet<TrackTint> distinct;
        for (const TrackTint *tint : tints)
            distinct.insert(*tint);
        QCOMPARE(distinct.size(), tints.size());
        QVERIFY(!(TrackTint::logo() == TrackTint::media()));
        // Equality needs both colours: the logo's hue with the media's ink is neither.
        const TrackTint mixed{TrackTint::logo().hue, TrackTint::media().ink};
        QVERIFY(!(mixed == TrackTint::logo()));
        QVERIFY(!(mixed == TrackTint::media()));
        // The hash takes the order of hue and ink into account.
        const TrackTint swapped{TrackTint::logo().ink, TrackTint::logo().hue};
        // Joining the two hashes with a plain xor would give the same value for both tints, as xor
        // ignores order.
        QVERIFY(qHash(swapped, 0) != qHash(TrackTint::logo(), 0));
    }

    void unknownNameGivesTransparent()
    {
        // Only the fill name is unknown. Each name is looked up on its own, so the ink still
        // resolves while the hue becomes fully transparent in both schemes.
        const TrackTint tint = TrackTint::named(u"NoSuchFill", u"FigText");
        QCOMPARE(tint.hue.resolved(ColorScheme::light).alpha(), 0);
        QCOMPARE(tint.hue.resolved(ColorScheme::dark).alpha(), 0);
        QCOMPARE(tint.ink.resolved(ColorScheme::light), colorFor(ColorResource::figText, ColorScheme::light));
    }

    // Every colour of ClipColors: which base colour, at which opacity, for scheme and state.
    void clipColors_data()
    {
        // The "colour" texts are the keys of the hash in clipColors() and must match them letter
        // for letter. A row asks for one colour in one scheme.
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<Source>("source");
        QTest::addColumn<double>("opacity");
        const auto light = ColorScheme::light;
        const auto dark = ColorScheme::dark;
        QTest::newRow("light fill") << light << "fill" << Source::hue << 0.16;
        QTest::newRow("light fill selected") << light << "fill selected" << Source::hue << 0.4;
        QTest::newRow("dark fill") << dark << "fill" << Source::hue << 0.16;
        QTest::newRow("dark fill selected") << dark << "fill selected" << Source::hue << 0.35;
        QTest::newRow("light border") << light << "border" << Source::hue << 0.35;
        QTest::newRow("light border selected") << light << "border selected" << Source::hue << 0.95;
        QTest::newRow("dark border") << dark << "border" << Source::hue << 0.35;
        QTest::newRow("dark border selected") << dark << "border selected" << Source::hue << 0.8;
        QTest::newRow("light wave") << light << "wave" << Source::ink << 1.0;
        QTest::newRow("dark wave") << dark << "wave" << Source::ink << 1.0;
        // There is no row for the selected wave in light: it is a mix and not a base colour at
        // some opacity, so it has a test of its own below.
        QTest::newRow("dark wave selected") << dark << "wave selected" << Source::white << 1.0;
        QTest::newRow("light lane title") << light << "laneTitle" << Source::ink << 0.85;
        // Scheme changes the base as well as the opacity here: lane titles and symbols take the
        // ink in light and the hue in dark.
        QTest::newRow("dark lane title") << dark << "laneTitle" << Source::hue << 0.55;
        QTest::newRow("light lane symbol") << light << "laneSymbol" << Source::ink << 1.0;
        QTest::newRow("dark lane symbol") << dark << "laneSymbol" << Source::hue << 0.9;
        QTest::newRow("light lane accent") << light << "laneAccent" << Source::hue << 0.75;
        QTest::newRow("dark lane accent") << dark << "laneAccent" << Source::hue << 0.6;
        QTest::newRow("light handle") << light << "handleFill" << Source::hue << 0.55;
        QTest::newRow("dark handle") << dark << "handleFill" << Source::hue << 0.45;
        // The grip ignores the tint: black over the handle in light, white in dark.
        QTest::newRow("light grip") << light << "handleGrip" << Source::black << 0.32;
        QTest::newRow("dark grip") << dark << "handleGrip" << Source::white << 0.7;
    }

    void clipColors()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QString, colour);
        QFETCH(Source, source);
        QFETCH(double, opacity);
        // Two tints are used so that a colour fixed to one of them, where it should follow its
        // tint, fails for the other.
        for (TintGetter tint : {TintGetter(&TrackTint::media), TintGetter(&TrackTint::music)}) {
            const ClipColors colors(tint(), scheme);
            // All the colours are computed for each row and one is picked by name. A missing name
            // would give an invalid QColor through value(), not an error.
            const QHash<QString, QColor> actual{
                {"fill", colors.fill(ClipState::unselected)},
                {"fill selected", colors.fill(ClipState::selected)},
                {"border", colors.border(ClipState::unselected)},
                {"border selected", colors.border(ClipState::selected)},
                {"wave", colors.waveColor(ClipState::unselected)},
                {"wave selected", colors.waveColor(ClipState::selected)},
                {"laneTitle", colors.laneTitle()},
                {"laneSymbol", colors.laneSymbol()},
                {"laneAccent", colors.laneAccent()},
                {"handleFill", colors.handleFill()},
                {"handleGrip", colors.handleGrip()},
            };
            // Resolved for the row's scheme, since the same tint has different hue and ink values
            // in light and dark.
            QColor base;
            switch (source) {
            case Source::hue: base = tint().hue.resolved(scheme); break;
            case Source::ink: base = tint().ink.resolved(scheme); break;
            case Source::black: base = Qt::black; break;
            case Source::white: base = Qt::white; break;
            }
            QCOMPARE(rgbaText(actual.value(colour)), rgbaText(faded(base, opacity)));
        }
    }

    void selectedWaveInLightIsInkDarkenedPerceptually()
    {
        const ClipColors colors(TrackTint::music(), ColorScheme::light);
        const QColor ink = TrackTint::music().ink.resolved(ColorScheme::light);
        const QColor wave = colors.waveColor(ClipState::selected);
        // The expected value comes from the same mixing function, whose own results are pinned
        // down in perceptualMix.
        QCOMPARE(rgbaText(wave), rgbaText(mixPerceptual(ink, Qt::black, 0.25)));
        QCOMPARE(wave.alpha(), 255);
        // These two checks do not rely on the mixing function: they would catch a mix that
        // returned the ink unchanged.
        QVERIFY(wave.lightnessF() < ink.lightnessF());
        QVERIFY(wave != ink);
    }

    void perceptualMix_data()
    {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("expected");
        // White has OKLab lightness 1 and black 0, so a quarter of the way lies at lightness
        // 0.75: linear 0.75³ = 0.421875, which sRGB encodes as 173.7.
        QTest::newRow("white a quarter to black") << QColor(Qt::white) << QColor(Qt::black) << 0.25
                                                  << "174,174,174,255";
        // At fraction 0 the colour must survive the trip to OKLab and back: 0x8A, 0x2F, 0x0C are
        // 138, 47, 12 again.
        QTest::newRow("none of the way") << QColor(0x8A, 0x2F, 0x0C) << QColor(Qt::black) << 0.0 << "138,47,12,255";
        QTest::newRow("all of the way") << QColor(0x8A, 0x2F, 0x0C) << QColor(Qt::black) << 1.0 << "0,0,0,255";
        // Greys stay grey: the mix does not tint them.
        QTest::newRow("grey halfway to white") << QColor(0, 0, 0) << QColor(Qt::white) << 0.5 << "99,99,99,255";
        // Both ends are white, so only the alpha moves: halfway between 0 and 255 is 127.5, read
        // as 128.
        QTest::newRow("alpha moves linearly") << QColor(255, 255, 255, 0) << QColor(255, 255, 255, 255) << 0.5
                                              << "255,255,255,128";
    }

    void perceptualMix()
    {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, fraction);
        QFETCH(QString, expected);
        // Black halfway to white shows the path: lightness 0.5, cubed to linear 0.125, which sRGB
        // encodes as about 99.1, so 99 in each channel. Averaging the sRGB values directly would
        // give about 128.
        QCOMPARE(rgbaText(mixPerceptual(from, to, fraction)), expected);
    }

    void surfaceStyles_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QString>("bench");
        QTest::addColumn<QString>("shelf");
        QTest::addColumn<QString>("edge");
        // The light surfaces are opaque and written out as numbers. Two of them return in
        // hexColour_data as the texts F2EDDD and D5CCB4.
        QTest::newRow("light") << ColorScheme::light << "250,247,237,255" << "242,237,221,255"
                               << "213,204,180,255";
        // The dark shelf and edge are expected as faded colours of the dark palette, so these
        // expectations follow a change of that palette.
        const QPalette dark = paletteFor(ColorScheme::dark);
        QTest::newRow("dark") << ColorScheme::dark << "0,0,0,38"
                              << rgbaText(faded(dark.color(QPalette::Window), 0.35))
                              << rgbaText(faded(dark.color(QPalette::WindowText), 0.1));
    }

    void surfaceStyles()
    {
        QFETCH(ColorScheme, scheme);
        // A view forced to a scheme draws that scheme's surfaces whatever the window shows.
        for (ColorScheme application : {ColorScheme::light, ColorScheme::dark}) {
            // The application's palette is switched while the requested scheme stays fixed. A
            // style that read the application palette would give different colours in the two
            // rounds.
            QGuiApplication::setPalette(paletteFor(application));
            QTEST(rgbaText(TimelineBenchStyle().resolve(scheme)), "bench");
            QTEST(rgbaText(TimelineShelfStyle().resolve(scheme)), "shelf");
            QTEST(rgbaText(TimelineEdgeStyle().resolve(scheme)), "edge");
        }
    }

    void darkShelfIsTheDarkBackground()
    {
        // Not a light colour faded: the dark background itself at 35 %.
        const QColor shelf = TimelineShelfStyle().resolve(ColorScheme::dark);
        // lightness() runs from 0 to 255, so this asks for the darker half. The row in
        // surfaceStyles_data cannot show it, as it takes whatever the palette holds.
        QVERIFY(shelf.lightness() < 128);
        // 0.35 × 255 is 89.25, which rounds to an alpha of 89.
        QCOMPARE(shelf.alpha(), qRound(0.35 * 255));
    }

    // The light surfaces are read from colour texts with the project's conversion: the texts
    // the palette relies on.
    void hexColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with #") << "#F2EDDD" << "242,237,221,255";
        QTest::newRow("without #") << "F2EDDD" << "242,237,221,255";
        QTest::newRow("edge colour") << "#D5CCB4" << "213,204,180,255";
        // Every # at either end is dropped, and lower-case digits read like upper-case ones.
        QTest::newRow("# at both ends, repeated") << "##d5ccb4##" << "213,204,180,255";
        // A text without a usable number counts as 0 and gives opaque black, not an invalid or
        // transparent colour.
        QTest::newRow("empty") << "" << "0,0,0,255";
        QTest::newRow("not hexadecimal") << "zz1234" << "0,0,0,255";
        // The text is read as one number and its digits are not doubled: 0xABC is 0x000ABC, so red
        // 0, green 0x0A = 10 and blue 0xBC = 188.
        QTest::newRow("short form not expanded") << "#abc" << "0,10,188,255";
        // The leading 80 is not taken as alpha: the low 24 bits of 0x80FF0000 are FF0000, and the
        // alpha is set to 255.
        QTest::newRow("eight digits keep the low 24 bits, opaque") << "#80FF0000" << "255,0,0,255";
    }

    void hexColour()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(rgbaText(kinora::widgets::colorFromHex(text)), expected);
    }

    void hierarchicalColours_data()
    {
        // The opacity is a share of the text colour's own alpha, which the last check of the test
        // shows.
        QTest::addColumn<Hierarchy>("level");
        QTest::addColumn<double>("opacity");
        QTest::newRow("primary") << Hierarchy::primary << 1.0;
        QTest::newRow("secondary") << Hierarchy::secondary << 0.5;
        QTest::newRow("tertiary") << Hierarchy::tertiary << 0.26;
        QTest::newRow("quaternary") << Hierarchy::quaternary << 0.1;
    }

    void hierarchicalColours()
    {
        QFETCH(Hierarchy, level);
        QFETCH(double, opacity);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QPalette palette = paletteFor(scheme);
            // The group is named so that the expected colour is the active text, whatever group
            // the palette currently stands on.
            const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
            QCOMPARE(rgbaText(hierarchicalColor(palette, level)), rgbaText(faded(text, opacity)));
        }
        // A disabled widget's palette gives the disabled text at the same level.
        QPalette disabled = paletteFor(ColorScheme::light);
        // hierarchicalColor gets only a palette and a level, so the palette's current group is its
        // one way to learn that the widget is disabled.
        disabled.setCurrentColorGroup(QPalette::Disabled);
        const QColor disabledText = disabled.color(QPalette::Disabled, QPalette::WindowText);
        // Makes the next check meaningful: if both texts were equal, a function that read the
        // active group would pass as well.
        QVERIFY(disabledText != paletteFor(ColorScheme::light).color(QPalette::Active, QPalette::WindowText));
        QCOMPARE(rgbaText(hierarchicalColor(disabled, level)), rgbaText(faded(disabledText, opacity)));
        // A translucent text colour keeps its own share.
        QPalette translucent;
        // Without a group argument setColor sets the colour for all groups, so the current group
        // of this default palette does not matter.
        translucent.setColor(QPalette::WindowText, QColor(0, 0, 0, 128));
        // The two alphas multiply: tertiary gives 128 × 0.26 = 33.28, so 33, and quaternary 12.8,
        // so 13.
        QCOMPARE(hierarchicalColor(translucent, level).alpha(), qRound(128 * opacity));
    }

    void fontsInLogicalPixels()
    {
        QFont base(QStringLiteral("DejaVu Sans"));
        // The base is sized in points, for which pixelSize() is -1. The pixel sizes checked below
        // therefore have to be set by the functions under test.
        base.setPointSize(13);
        const QFont caption = captionFont(base, QFont::Medium);
        QCOMPARE(caption.pixelSize(), 10);
        QCOMPARE(caption.weight(), QFont::Medium);
        QCOMPARE(caption.family(), base.family());
        QCOMPARE(fontOfPixelSize(base, 22).pixelSize(), 22);
        // Without a weight argument the font comes out at normal weight.
        QCOMPARE(fontOfPixelSize(base, 22).weight(), QFont::Normal);
    }

    void playheadTab_data()
    {
        QTest::addColumn<QRectF>("rect");
        // The second rectangle starts off the origin at a half pixel and is taller. The point must
        // still be 5 px high and the corners 4 px round, so neither may scale with the height.
        QTest::newRow("timeline marker") << QRectF(0, 0, 14, 24);
        QTest::newRow("moved and taller") << QRectF(100.5, 20, 14, 40);
    }

    void playheadTab()
    {
        QFETCH(QRectF, rect);
        const QPainterPath path = PlayheadTab::path(rect);
        const double w = rect.width();
        const double h = rect.height();
        // Turns positions inside the tab into path coordinates, so one set of checks serves both
        // rectangles.
        const auto at = [&](double x, double y) { return rect.topLeft() + QPointF(x, y); };
        // The outline must reach all four sides of the rectangle and not go beyond them.
        QCOMPARE(path.boundingRect(), rect);
        const QPolygonF outline = path.toFillPolygon();
        // The point at the bottom centre and the ends of the straight sides, 5 px above it.
        QVERIFY(outline.contains(at(w / 2, h)));
        // The polygon is searched for its vertices, not for area. In a tab of 14 by 24 these are
        // (7, 24), (14, 19) and (0, 19).
        QVERIFY(outline.contains(at(w, h - 5)));
        QVERIFY(outline.contains(at(0, h - 5)));
        // Straight sides down to there, nothing below them but the slant.
        QVERIFY(path.contains(at(0.5, h - 5.5)));
        QVERIFY(path.contains(at(w - 0.5, h - 5.5)));
        // One pixel above the tip the slant has already come far in: at y = 23 of 24 the left edge
        // lies at x = 5.6, so 0.5 is outside while the middle at 7 is inside.
        QVERIFY(!path.contains(at(0.5, h - 1)));
        QVERIFY(!path.contains(at(w - 0.5, h - 1)));
        QVERIFY(path.contains(at(w / 2, h - 1)));
        // Rounded top corners of radius 4, a straight top between them.
        QVERIFY(!path.contains(at(0.4, 0.4)));
        // The corner's centre is 4 px in from both sides. A point 0.4 px in lies about 5.1 px from
        // it, outside the radius, while (1.5, 1.5) at about 3.5 px is inside.
        QVERIFY(!path.contains(at(w - 0.4, 0.4)));
        QVERIFY(path.contains(at(4, 0.3)));
        QVERIFY(path.contains(at(w - 4, 0.3)));
        QVERIFY(path.contains(at(1.5, 1.5)));
    }
};

// The class with Q_OBJECT sits in this source and not in a header, so its generated .moc has to be
// included below.
KINORA_TEST_MAIN(TimelinePaletteTest)

#include "tst_timeline_palette.moc"
