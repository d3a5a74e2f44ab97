// The media layout fragment: text windows, and how laid-out media glide to the centre while
// no text shows and back before text shows again.
#include "editing/LayoutScript.h"

#include "preview/PageText.h"

#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsNumber;

namespace {

// Both the poses expected here and the script under test are solved for this one output size;
// using two sizes would make the positions disagree.
const OutputSize kLayoutOutput{1920, 1080};

// An empty start or end leaves that side open: with both empty the text covers the whole scene,
// which for a 10 s scene is the window 0 to 10. The kind can be changed to logo, because logos
// open text windows too.
SceneElement textShown(std::optional<double> start, std::optional<double> end,
                       SceneElement::Kind kind = SceneElement::Kind::text)
{
    SceneElement e;
    e.kind = kind;
    e.key = QStringLiteral("t");
    e.startTime = start;
    e.endTime = end;
    return e;
}

// Builds media whose layout comes from the spec of a named preset. The id must be a known one, as
// the lookup is dereferenced unchecked. The plane height of 0.1 is only a filler: posesOf solves
// its geometry from the spec and never reads it.
SceneElement layoutMedia(const QString &presetID, const QString &key = QStringLiteral("pw-media-1"))
{
    SceneElement e;
    e.kind = SceneElement::Kind::media;
    e.key = key;
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    FramingState framing;
    framing.planeHeight = 0.1;
    framing.spec = PlacementPreset::preset(presetID)->spec;
    e.framing = framing;
    return e;
}

// Spells out one timeline call exactly as the script must contain it, since the tests compare text
// and a changed space would fail them. Both ends are given, so a move does not depend on where the
// object happens to be, and immediateRender: false keeps the start values from being applied while
// the timeline is still being built.
QString tween(const char *target, const char *axis, double from, double to, double duration, double at)
{
    return QStringLiteral("  tl.fromTo(%1, { '%2': %3 }, { '%2': %4, duration: %5, ease: 'pwMinJerk', immediateRender: false, lazy: false }, %6);\n")
        .arg(QLatin1String(target), QLatin1String(axis), jsNumber(from), jsNumber(to), jsNumber(duration), jsNumber(at));
}

// The two places a laid-out medium can be in. Scale is relative to the own layout: 1 there, and at
// the centre the ratio of the centred plane height to the own one.
struct Poses
{
    PlaneGeometry own;
    PlaneGeometry centre;
    double ratio = 1;
};

// Solves the same content and frame twice, once with the media's own spec and once with the
// centred one. The media needs a framing with a spec, and both solutions need a plane height, so
// the cases that lack these compare with kResetOnly instead.
Poses posesOf(const SceneElement &media)
{
    const FramingSpec centered = PlacementPreset::preset(QStringLiteral("centered"))->spec;
    Poses p;
    p.own = elementPlaneGeometry(media.content, media.frame, *media.framing->spec, std::nullopt, kLayoutOutput);
    p.centre = elementPlaneGeometry(media.content, media.frame, centered, std::nullopt, kLayoutOutput);
    p.ratio = *p.centre.framing.planeHeight / *p.own.framing.planeHeight;
    return p;
}

// One glide is five tweens with the same start and duration, in a fixed order: position x and y,
// then scale x, y and z. Going to the centre runs from own to centre and from scale 1 to the
// ratio; the way back swaps both ends.
QString move(const Poses &p, bool toCentre, double duration, double at)
{
    const double fx = toCentre ? p.own.x : p.centre.x, tx = toCentre ? p.centre.x : p.own.x;
    const double fy = toCentre ? p.own.y : p.centre.y, ty = toCentre ? p.centre.y : p.own.y;
    const double fs = toCentre ? 1.0 : p.ratio, ts = toCentre ? p.ratio : 1.0;
    return tween("obj.position", "x", fx, tx, duration, at) + tween("obj.position", "y", fy, ty, duration, at)
           + tween("obj.scale", "x", fs, ts, duration, at) + tween("obj.scale", "y", fs, ts, duration, at)
           + tween("obj.scale", "z", fs, ts, duration, at);
}

// What a framed medium that never moves gets. The key is written out, so this only matches media
// made with layoutMedia's default key.
const QString kResetOnly = QStringLiteral("obj = pwo[\"pw-media-1\"];\nif (obj) {\n  obj.scale.x = 1; obj.scale.y = 1; obj.scale.z = 1;\n}\n");

} // namespace

// Checks the fragment in two stages: first the windows merged from text spans, then the script
// built from them. Full comparisons pin the order of the statements, while the looser contains
// checks only ask whether a certain move is there.
class LayoutScriptTest : public QObject
{
    Q_OBJECT
private slots:
    void windows_data()
    {
        QTest::addColumn<QList<SceneElement>>("elements");
        QTest::addColumn<QList<TextWindow>>("windows");
        using W = QList<TextWindow>;
        using E = QList<SceneElement>;
        QTest::newRow("no text") << E{} << W{};
        QTest::newRow("whole scene") << E{textShown({}, {})} << W{{0, 10}};
        // The spans are given out of order, and 3.5 - 2.0 leaves a gap of 1.5 s, so they must be
        // sorted before they are joined.
        QTest::newRow("gap below 2 s merges") << E{textShown(3.5, 4.0), textShown(1.0, 2.0)} << W{{1.0, 4.0}};
        // The gap is 4.0 - 2.0, exactly 2 s, which already splits: the limit itself belongs to the
        // splitting side.
        QTest::newRow("gap of 2 s splits") << E{textShown(1.0, 2.0), textShown(4.0, 5.0, SceneElement::Kind::logo)}
                                          << W{{1.0, 2.0}, {4.0, 5.0}};
        // A window of 0.8 s on its own is dropped.
        QTest::newRow("short alone") << E{textShown(1.0, 1.8)} << W{};
        // Pieces of 0.5 s and 0.6 s join over a 0.1 s gap into 1.2 s, which is kept. The length
        // must therefore be judged after joining, not piece by piece.
        QTest::newRow("short pieces joined") << E{textShown(1.0, 1.5), textShown(1.6, 2.2)} << W{{1.0, 2.2}};
        // The 5 ms span has to go before joining. It lies only 1.495 s ahead of the next one, so
        // otherwise the window would begin at 1.0.
        QTest::newRow("blink ignored") << E{textShown(1.0, 1.005), textShown(2.5, 4.0)} << W{{2.5, 4.0}};
        QTest::newRow("media ignored") << E{layoutMedia(QStringLiteral("right-panel"))} << W{};
        // The joined end is the later of the two ends, 6.0, and not the end of the span that
        // starts last.
        QTest::newRow("contained span") << E{textShown(1.0, 6.0), textShown(2.0, 3.0)} << W{{1.0, 6.0}};
    }

    void windows()
    {
        QFETCH(QList<SceneElement>, elements);
        QFETCH(QList<TextWindow>, windows);
        QCOMPARE(textWindows(elements, 10.0), windows);
    }

    void withoutTextOnlyTheScaleIsReset()
    {
        QCOMPARE(elementLayoutScript({layoutMedia(QStringLiteral("right-panel"))}, 10, std::nullopt, kLayoutOutput), kResetOnly);
        SceneElement unframed = layoutMedia(QStringLiteral("right-panel"));
        // Without a framing there is nothing to lay out, so not even the scale reset is written,
        // although the text from 2 to 6 would move framed media.
        unframed.framing.reset();
        QCOMPARE(elementLayoutScript({unframed, textShown(2, 6)}, 10, std::nullopt, kLayoutOutput), QString());
    }

    // The window fills the scene from 0 to 10, leaving no time before or after it for a glide. The
    // own pose is set at time 0 and no tween follows.
    void textOverTheWholeSceneKeepsTheOwnLayout()
    {
        const SceneElement media = layoutMedia(QStringLiteral("right-panel"));
        const Poses p = posesOf(media);
        const QString expected = QStringLiteral("obj = pwo[\"pw-media-1\"];\nif (obj) {\n  obj.scale.x = 1; obj.scale.y = 1; obj.scale.z = 1;\n")
                                 + QStringLiteral("  tl.set(obj.position, { x: %1, y: %2, immediateRender: false }, 0);\n").arg(jsNumber(p.own.x), jsNumber(p.own.y))
                                 + QStringLiteral("  tl.set(obj.scale, { x: 1.0, y: 1.0, z: 1.0, immediateRender: false }, 0);\n}\n");
        QCOMPARE(elementLayoutScript({media, textShown({}, {})}, 10, std::nullopt, kLayoutOutput), expected);
    }

    // Text from 2 to 6 in a 10 s scene: the media starts centred, leaves at 1.0 to arrive just as
    // the text appears at 2.0, and returns from 6.0 to 7.0. The text comes first in the list here
    // and second in other tests, so the order of the elements must not matter.
    void textInTheMiddleOfTheScene()
    {
        const SceneElement media = layoutMedia(QStringLiteral("right-panel"));
        const Poses p = posesOf(media);
        // If the two poses were equal, the expected script would describe no real move, so the
        // preset has to differ from the centre in size and in x.
        QVERIFY(p.ratio != 1.0 && p.own.x != p.centre.x);
        const QString r = jsNumber(p.ratio);
        const QString expected =
            QStringLiteral("obj = pwo[\"pw-media-1\"];\nif (obj) {\n  obj.scale.x = 1; obj.scale.y = 1; obj.scale.z = 1;\n")
            + QStringLiteral("  tl.set(obj.position, { x: %1, y: %2, immediateRender: false }, 0);\n").arg(jsNumber(p.centre.x), jsNumber(p.centre.y))
            + QStringLiteral("  tl.set(obj.scale, { x: %1, y: %1, z: %1, immediateRender: false }, 0);\n").arg(r)
            + QStringLiteral("  obj.position.x = %1; obj.position.y = %2;\n").arg(jsNumber(p.centre.x), jsNumber(p.centre.y))
            + QStringLiteral("  obj.scale.x = %1; obj.scale.y = %1; obj.scale.z = %1;\n").arg(r)
            + move(p, false, 1.0, 1.0) + move(p, true, 1.0, 6.0) + QStringLiteral("}\n");
        QCOMPARE(elementLayoutScript({textShown(2.0, 6.0), media}, 10, std::nullopt, kLayoutOutput), expected);
    }

    // With less than a second free, a glide shrinks to the time there is: 0.5 s before the text,
    // from 0.0, and 0.2 s after it, from 9.8.
    void shortLeadAndTail()
    {
        const SceneElement media = layoutMedia(QStringLiteral("bottom-panel"));
        const Poses p = posesOf(media);
        const QString script = elementLayoutScript({media, textShown(0.5, 9.8)}, 10, std::nullopt, kLayoutOutput);
        QVERIFY(script.contains(move(p, false, 0.5, 0.0)));
        QVERIFY(script.contains(move(p, true, 10 - 9.8, 9.8)));
        // In doubles 10 - 9.8 is not exactly 0.2, and the script must carry the number at full
        // precision, not rounded.
        QVERIFY(script.contains(QStringLiteral("duration: 0.1999999999999993,")));
    }

    void mediaThatIsNotMoved_data()
    {
        QTest::addColumn<SceneElement>("media");
        SceneElement keyedX = layoutMedia(QStringLiteral("right-panel"));
        keyedX.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.x"), 0,
                                                            {Keyframe{QUuid::createUuid(), 1, 0.2, QStringLiteral("none")}}}}};
        QTest::newRow("keyframed position") << keyedX;
        SceneElement keyedScale = keyedX;
        // The copy keeps its one keyframe and only changes the property it drives; a keyed scale
        // must stop the glide just as a keyed position does.
        keyedScale.animation->properties[0].name = QStringLiteral("scale");
        QTest::newRow("keyframed scale") << keyedScale;
        // Its own pose is already the centre, so a glide would lead nowhere.
        QTest::newRow("centered") << layoutMedia(QStringLiteral("centered"));
        SceneElement noSpec = layoutMedia(QStringLiteral("right-panel"));
        noSpec.framing->spec.reset();
        QTest::newRow("no spec") << noSpec;
        SceneElement noPlane = layoutMedia(QStringLiteral("right-panel"));
        noPlane.frame = FrameDescriptor{FrameDescriptor::Style::device, QStringLiteral("no-such-frame"), {}, {}, {}, {}, {}, {}};
        QTest::newRow("no usable ratio") << noPlane;
    }

    // The text from 2 to 6 is the one that makes an ordinary right-panel medium glide, so a bare
    // reset can only come from the media itself.
    void mediaThatIsNotMoved()
    {
        QFETCH(SceneElement, media);
        QCOMPARE(elementLayoutScript({media, textShown(2.0, 6.0)}, 10, std::nullopt, kLayoutOutput), kResetOnly);
    }

    // A keyed rotation shares no property with the glide, which drives position and scale, so it
    // must not hold the media still.
    void keyedVariablesStillMoveTheOthers()
    {
        SceneElement media = layoutMedia(QStringLiteral("right-panel"));
        media.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("rotation.y"), 0,
                                                           {Keyframe{QUuid::createUuid(), 1, 0.2, QStringLiteral("none")}}}}};
        QVERIFY(elementLayoutScript({media, textShown(2.0, 6.0)}, 10, std::nullopt, kLayoutOutput).contains(QStringLiteral("pwMinJerk")));
    }

    void coverNeedsNoFreeBand()
    {
        const QString script = elementLayoutScript({layoutMedia(QStringLiteral("fill")), textShown(2.0, 6.0)}, 10, std::nullopt, kLayoutOutput);
        QVERIFY(script.contains(QStringLiteral("pwMinJerk")));
    }

    void keysAreEscaped()
    {
        const QString script =
            elementLayoutScript({layoutMedia(QStringLiteral("right-panel"), QStringLiteral("a'b\\c"))}, 10, std::nullopt, kLayoutOutput);
        // The key a'b\c lands inside a quoted script string, so both the quote and the backslash
        // need a backslash in front; a raw one would change the string or end it early.
        QVERIFY(script.startsWith(QStringLiteral("obj = pwo[\"a\\'b\\\\c\"];\n")));
    }
};

// The test class is declared in this source file, so the moc output has to be included after it.
KINORA_TEST_GUILESS_MAIN(LayoutScriptTest)
#include "tst_layout_script.moc"
