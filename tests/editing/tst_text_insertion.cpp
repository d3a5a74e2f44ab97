// "Add Text": the first text of a scene, later texts below the lowest one with its style,
// the text column beside laid-out media, each run forward, undone and redone.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "editing/TextInsertion.h"
#include "editing/TextMeasure.h"
#include "editing/WorldPlane.h"
#include "model/ElementHelpers.h"

#include <QRegularExpression>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;
using Effect = SceneElement::EntranceEffect;

namespace {

// Inserts texts through addText() into the first scene of a two-scene fixture and checks the new
// last element, the other elements and the undo state. When the scene already has texts, the one
// with the lowest bottom edge serves as the reference for style, timing, x and vertical position.
// The fixture is built anew before each test and dropped after it, so the accessors of the class
// work only in between. A round trip leaves the insertion applied, which is why the checks after
// it read the scene directly.
SceneElement textAt(const QString &name, double x, double y, double size)
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-") + name);
    e.text = name;
    e.fontSize = size;
    e.x = x;
    e.y = y;
    // 1728 is 90 % of 1920, so the widening that comes with an insertion leaves these texts as
    // they are.
    e.textMaxWidth = 1728;
    return e;
}

// Media laid out in the right half of the frame, leaving a column on the left.
SceneElement sideMedia()
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-side"));
    FramingSpec spec;
    // Only the horizontal part of the region is set: from 0.5, and 0.5 wide, which leaves the left
    // half free.
    spec.regionX = 0.5;
    spec.regionW = 0.5;
    FramingState framing;
    framing.spec = spec;
    e.framing = framing;
    return e;
}

// Positions are sums of fractions such as 115.2 and 28.8, so they are compared with a small
// tolerance instead of exactly.
bool insertionNear(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

// Lets the effect travel through the QVariant columns of the data-driven test. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Effect)

class TextInsertionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // Reads through the fixture on each call, so nothing is kept from one test to the next.
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    // Needs at least one element. Call it again after an edit instead of keeping the reference,
    // since the list may have changed.
    const SceneElement &last() { return scene()->elements().last(); }

private slots:
    // Qt Test calls this before each test and each data row. Scene A lasts 5 seconds and is the
    // one scene() returns.
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {5, 3});
    }
    void cleanup() { f.reset(); }

    // The first text of a 1920 x 1080 scene: centred, 90 % of the frame wide at most.
    void firstTextStandsCentred()
    {
        // The insertion must be a single step named "Add Text" to pass through undo and redo.
        f->roundTrip([&] { addText(controller()); }, QStringLiteral("Add Text"));
        QCOMPARE(scene()->elements().size(), 1);
        const SceneElement &text = last();
        QCOMPARE(text.kind, SceneElement::Kind::text);
        // The key is the fixed prefix followed by eight upper-case hex digits, so it is matched by
        // pattern and not by value.
        QVERIFY(QRegularExpression(QStringLiteral("^pw-text-[0-9A-F]{8}$")).match(text.key).hasMatch());
        QCOMPARE(text.name, QStringLiteral("Text 1"));
        QVERIFY(!text.hasCustomName);
        QVERIFY(!text.isAuthored);
        QCOMPARE(text.text, std::optional<QString>(QStringLiteral("New Text")));
        QCOMPARE(text.fontSize, std::optional<double>(96));
        QCOMPARE(text.color, std::optional<QString>(QStringLiteral("#ffffff")));
        QCOMPARE(text.textMaxWidth, std::optional<double>(1728));
        QCOMPARE(text.x, std::optional<double>(960));
        // y is the top edge: half the frame height less half the line height, 540 - 96 * 1.2 / 2 =
        // 482.4.
        QVERIFY2(insertionNear(*text.y, 482.4), qPrintable(QString::number(*text.y)));
        // Fields without a reference to copy from stay unset instead of being filled with
        // defaults.
        QVERIFY(!text.textAlign && !text.entranceEffect && !text.startTime && !text.endTime && !text.fontWeight);
        QVERIFY(!text.backgroundColor && !text.lineHeight && !text.letterSpacing && !text.fontFamily);
        QStringList names;
        QList<double> defaults;
        for (const AnimatedProperty &p : text.animation->properties) {
            names << p.name;
            defaults << p.defaultValue;
            QVERIFY(p.keyframes.isEmpty());
        }
        // The new text carries five animated properties at neutral values and without keyframes.
        // The animated x and y start at 0, while the position itself is in text.x and text.y.
        QCOMPARE(names, (QStringList{"opacity", "x", "y", "scale", "rotation"}));
        QCOMPARE(defaults, (QList<double>{1, 0, 0, 1, 0}));
        // Inserting does not select the new element, and the scene stays selected.
        QVERIFY(!controller().selectedElementID());
        QCOMPARE(project().selectedSceneID(), std::optional(scene()->id()));
    }

    // A later text follows the lowest one: its style and timing, its x, a gap below it.
    void laterTextFollowsTheLowest()
    {
        // The first insertion gets an undo group of its own, apart from the round trip below.
        f->undo.beginGroup();
        addText(controller());
        f->undo.endGroup();
        // Gives the first text values that a new text would not have by itself, so finding them in
        // the second proves that they were copied.
        scene()->updateElements([](QList<SceneElement> &list) {
            list[0].color = QStringLiteral("#00ff00");
            list[0].fontWeight = 500;
            list[0].startTime = 1.5;
        });
        f->roundTrip([&] { addText(controller()); }, QStringLiteral("Add Text"));
        const SceneElement &second = last();
        QCOMPARE(second.name, QStringLiteral("Text 2"));
        QCOMPARE(second.x, std::optional<double>(960));
        // Top of the first text, plus its height, plus a gap of 0.3 times the font size: 482.4 +
        // 115.2 + 28.8 = 626.4.
        QVERIFY2(insertionNear(*second.y, 626.4), qPrintable(QString::number(*second.y)));
        QCOMPARE(second.color, std::optional<QString>(QStringLiteral("#00ff00")));
        QCOMPARE(second.fontWeight, std::optional<qint64>(500));
        QCOMPARE(second.startTime, std::optional<double>(1.5));
        QCOMPARE(second.text, std::optional<QString>(QStringLiteral("New Text")));
    }

    // Values the reference lacks are lacking in the new text too; the gap and x fall back.
    void referenceWithoutSizeOrX()
    {
        // The zeros passed for x and size are placeholders; both fields are cleared next, so the
        // reference truly lacks them.
        SceneElement bare = textAt(QStringLiteral("Bare"), 0, 300, 0);
        bare.fontSize.reset();
        bare.x.reset();
        bare.color.reset();
        scene()->setElements({bare});
        addText(controller());
        const TextBox box = measureTextWidth(bare);
        QVERIFY(!last().fontSize);
        QVERIFY(!last().color);
        // 760 is also the x that measureTextWidth() assumes for a text without one, so the two
        // texts line up.
        QCOMPARE(last().x, std::optional<double>(760));
        // Without a font size the gap is worked out from 96: 0.3 * 96 = 28.8.
        QVERIFY(insertionNear(*last().y, box.top + box.height + 28.8));
    }

    // Names count the texts there are, not the numbers in use.
    void namesCountTexts()
    {
        scene()->setElements({textAt(QStringLiteral("Other"), 960, 100, 50)});
        addText(controller());
        // One text exists already, so the new one is number 2 although nothing is named "Text 1".
        QCOMPARE(last().name, QStringLiteral("Text 2"));
    }

    // On equal bottoms the earlier text of the list is the reference.
    void equalBottomsTakeTheEarlier()
    {
        // Both texts have one line at the same y and size, so their bottoms agree at 100 + 60 *
        // 1.2 = 172. Colour and x differ to show which was followed.
        SceneElement a = textAt(QStringLiteral("A"), 300, 100, 60);
        a.color = QStringLiteral("#aa0000");
        SceneElement b = textAt(QStringLiteral("B"), 1500, 100, 60);
        b.color = QStringLiteral("#00bb00");
        scene()->setElements({a, b});
        addText(controller());
        QCOMPARE(last().color, std::optional<QString>(QStringLiteral("#aa0000")));
        QCOMPARE(last().x, std::optional<double>(300));
    }

    // Fade in and scale up are expressed as keyframes on the new text; the two word effects are
    // only recorded in entranceEffect.
    void entranceOfTheReference_data()
    {
        QTest::addColumn<Effect>("effect");
        QTest::addColumn<bool>("keyframed");
        QTest::newRow("fade in") << Effect::fadeIn << true;
        QTest::newRow("scale up") << Effect::scaleUp << true;
        QTest::newRow("words fade up") << Effect::fadeUpWords << false;
        QTest::newRow("words blur in") << Effect::blurInWords << false;
    }
    void entranceOfTheReference()
    {
        QFETCH(Effect, effect);
        QFETCH(bool, keyframed);
        SceneElement reference = textAt(QStringLiteral("Ref"), 960, 200, 80);
        reference.entranceEffect = effect;
        reference.startTime = 1.0;
        scene()->setElements({reference});
        addText(controller());
        const SceneElement &text = last();
        QCOMPARE(text.entranceEffect, std::optional(effect));
        // Gathers the key times of all properties, since which of them are animated depends on the
        // effect.
        QList<double> times;
        for (const AnimatedProperty &p : text.animation->properties)
            for (const Keyframe &k : p.keyframes)
                times << k.time;
        // The word effects end here; with no times, the minimum below would read past an empty
        // list.
        if (!keyframed) {
            QVERIFY(times.isEmpty());
            return;
        }
        QVERIFY(!times.isEmpty());
        // The entrance begins at the start time copied from the reference, not at the start of the
        // scene.
        QCOMPARE(*std::min_element(times.begin(), times.end()), 1.0);
        const AnimationProps expected = makeEntranceKeyframes(effect, 1.0, scene()->duration(), 1, AnimationProps{});
        // Checks only that each expected property is present, not its keyframes.
        for (const AnimatedProperty &p : expected.properties)
            QVERIFY2(text.animation->property(p.name), qPrintable(p.name));
    }

    // Beside laid-out media the text takes the media's column, and the scene's texts are
    // placed around the media in the same step.
    void besideMediaTakesTheColumn()
    {
        scene()->setElements({sideMedia(), textAt(QStringLiteral("Title"), 480, 200, 80)});
        QList<QUuid> placed;
        std::optional<FramingSpec> placedWith;
        // This hook records its call and moves each text down by 1000, so that its effect is plain
        // to see. It captures locals of the test by reference, so it may run only while the test
        // does.
        controller().hooks().applyTextPlacements = [&](const ScenePtr &s, const FramingSpec &spec) {
            placed << s->id();
            placedWith = spec;
            s->updateElements([](QList<SceneElement> &list) {
                for (SceneElement &e : list)
                    if (e.kind == SceneElement::Kind::text)
                        e.y = e.y.value_or(0) + 1000;
            });
        };
        f->roundTrip([&] { addText(controller()); }, QStringLiteral("Add Text"));
        const FramingSpec spec = *sideMedia().framing->spec;
        // A single entry shows that the hook ran once for the whole round trip: redo restores its
        // result without calling it again.
        QCOMPARE(placed, QList<QUuid>{scene()->id()});
        QCOMPARE(placedWith, std::optional(spec));
        // The width comes from the media's region and not from the 90 % rule used without media.
        QCOMPARE(last().textMaxWidth, std::optional(textMaxWidth(spec, OutputSize{1920, 1080})));
        // The title went from 200 to 1200, so the placement also reaches texts that were there
        // before.
        QVERIFY(*scene()->elements().at(1).y > 1000);
        // One undo takes back the text and the placement.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->elements().size(), 2);
        QCOMPARE(scene()->elements().at(1).y, std::optional<double>(200));
    }

    // Without media, narrower texts widen to 90 % of the frame with the insertion.
    void insertionWidensTextsWithoutMedia()
    {
        SceneElement narrow = textAt(QStringLiteral("Narrow"), 960, 200, 80);
        // Narrower than 1728, so the widening shows on the text already in the scene.
        narrow.textMaxWidth = 500;
        scene()->setElements({narrow});
        addText(controller());
        QCOMPARE(scene()->elements().first().textMaxWidth, std::optional<double>(1728));
    }

    void nothingWithoutASelectedScene()
    {
        project().setSelectedSceneID(std::nullopt);
        // Taken after the deselection, so that a change counted for that step is not blamed on
        // addText().
        const int count = f->document->changeCount();
        addText(controller());
        // scene() takes the first scene of the project, not the selected one, so it still works
        // here.
        QVERIFY(scene()->elements().isEmpty());
        // Doing nothing must also leave no empty step to undo.
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(f->document->changeCount(), count);
    }

    // With no undo manager the insertion still marks the document, once.
    void marksTheDocumentWithoutUndoManager()
    {
        controller().setUndoManager(nullptr);
        // Taken after the manager is removed, so the difference of exactly one belongs to the
        // insertion.
        const int count = f->document->changeCount();
        addText(controller());
        QCOMPARE(scene()->elements().size(), 1);
        QCOMPARE(f->document->changeCount(), count + 1);
    }
};

KINORA_TEST_MAIN(TextInsertionTest)
#include "tst_text_insertion.moc"
