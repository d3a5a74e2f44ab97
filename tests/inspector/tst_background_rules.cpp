// The Background and Effects sections' rules on a real controller: showing a scene never writes
// to it, which tile is marked, what each control commits (one named undo step, undone and
// redone), the picture rows' texts and the effect rows' values.
#include "support/ReplaceableResources.h"
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "controller/PostProcessingEdits.h"
#include "controller/SceneBackgrounds.h"
#include "inspector/BackgroundRules.h"
#include "platform/ui/Symbols.h"
#include "widgets/HexColor.h"

#include <QLocale>
#include <QTest>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::widgets;
using namespace kinora::testing;

namespace {

// The size is optional so that a picture without a known width can be described. The space in src
// is percent-encoded on purpose: pictureTexts() expects the key to come back decoded.
SceneBackgroundImage backgroundRulesPicture(std::optional<qint64> width, std::optional<qint64> height,
                                            SceneBackgroundImage::Fit fit = SceneBackgroundImage::Fit::cover)
{
    SceneBackgroundImage picture;
    picture.src = QStringLiteral("plinkwave-asset://B%201.png");
    picture.originalName = QStringLiteral("Beach.png");
    picture.width = width;
    picture.height = height;
    picture.fit = fit;
    return picture;
}

// The id is the name in lower case, so two entries whose names differ only in letter case share an
// id. marks() depends on that.
MediaCatalog::Background backgroundRulesEntry(const QString &name, const QString &filename)
{
    MediaCatalog::Background entry;
    entry.id = name.toLower();
    entry.name = name;
    entry.filename = filename;
    return entry;
}

} // namespace

// Lets a test table hold a colour that may be absent, which an empty string could not tell apart
// from a stored empty text.
Q_DECLARE_METATYPE(std::optional<QString>)

class BackgroundRulesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    ProjectController &controller() { return f->controller(); }
    // Looked up anew on each call, so it follows the project of the current fixture. The tests
    // work on this first scene, labelled "A".
    ScenePtr scene() { return f->project().scenes().first(); }

    // Writes straight to the scene, not through the model, so the setup leaves no undo step
    // behind. Noise, speed and phase get set values so that a test can notice when an edit of the
    // colours disturbs the pattern; the model shows the first two as 40 and 125.
    void withGradient(const QString &colour = QStringLiteral("#F9D54B"), const QString &color2 = QStringLiteral("#C75D3A"))
    {
        scene()->setBackgroundColor(colour);
        SceneBackgroundDynamic gradient = newGradient(color2);
        gradient.noise = 0.4;
        gradient.speed = 1.25;
        gradient.wavePhaseX = 0.3;
        scene()->setBackgroundDynamic(gradient);
    }

private slots:
    // Runs before each test function and each row of a data table, so undo counts start from zero
    // and no row sees another's scene.
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 4});
    }
    // The models are locals of the test functions and are gone by now, so none outlives the
    // controller it was given.
    void cleanup() { f.reset(); }

    void palette()
    {
        QCOMPARE(backgroundSwatches().size(), 35);
        // The tenth index is the lower-case form of the first colour that withGradient() stores,
        // which the marking tests count on finding among the swatches.
        QCOMPARE(backgroundSwatches().at(10), QStringLiteral("#f9d54b"));
        QCOMPARE(gradientPresets().size(), 6);
        // Every preset colour is also a swatch.
        for (const GradientPreset &preset : gradientPresets()) {
            QVERIFY2(backgroundSwatches().contains(preset.color1), qPrintable(preset.name));
            QVERIFY2(backgroundSwatches().contains(preset.color2), qPrintable(preset.name));
        }
    }

    // Showing a scene writes nothing to it, whatever its colours hold.
    void seedingNeverWrites_data()
    {
        QTest::addColumn<int>("layer"); // 0 colour only, 1 gradient, 2 picture
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("shown");
        // Only the shown text is lower-cased; the stored "#F9D54B" has to keep its capitals.
        QTest::newRow("upper case") << 0 << std::optional<QString>("#F9D54B") << "#f9d54b";
        QTest::newRow("no colour") << 0 << std::optional<QString>() << "#000000";
        // Three digits are read as one number and padded on the left, 0xabc giving #000abc. They
        // are not doubled to #aabbcc as in CSS.
        QTest::newRow("three digits") << 0 << std::optional<QString>("#abc") << "#000abc";
        QTest::newRow("a gradient without colour") << 1 << std::optional<QString>() << "#000000";
        QTest::newRow("a picture over three digits") << 2 << std::optional<QString>("#abc") << "#000abc";
    }
    void seedingNeverWrites()
    {
        QFETCH(int, layer);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, shown);
        scene()->setBackgroundColor(stored);
        if (layer == 1)
            scene()->setBackgroundDynamic(newGradient(QStringLiteral("#123456")));
        if (layer == 2)
            scene()->setBackgroundImage(backgroundRulesPicture(800, 600));
        // Lets the setup's own effects finish before the snapshot, or they would be counted
        // against the model below.
        ControllerRig::settle();
        const QJsonObject before = f->state();
        const int changes = f->document->changeCount();
        // Creating the model is the act under test: it reads the scene's colours, and the
        // comparisons at the end show whether it wrote any of them back.
        BackgroundSectionModel model(controller(), scene());
        QCOMPARE(hexString(model.backgroundColor()), shown);
        // A change elsewhere re-seeds; that writes nothing either.
        scene()->setLabel(QStringLiteral("Renamed"));
        scene()->setBackgroundColor(stored);
        ControllerRig::settle();
        // The label goes back to the one init() gave, so that the whole state can be compared with
        // the snapshot and any difference left comes from the model.
        scene()->setLabel(QStringLiteral("A"));
        QCOMPARE(f->state(), before);
        QCOMPARE(f->document->changeCount(), changes);
        // The state could match after a write and its reversal, so the change count and the undo
        // steps are compared as well.
        QCOMPARE(f->undo.undoCount(), 0);
    }

    void marks()
    {
        scene()->setBackgroundColor(QStringLiteral("#F9D54B"));
        // The match ignores letter case and answers in the swatch's own spelling, not the scene's.
        QCOMPARE(markedSwatch(*scene()), std::optional<QString>(QStringLiteral("#f9d54b")));
        withGradient(QStringLiteral("#F9D54B"), QStringLiteral("#C75D3A"));
        // The scene's colour is still that of a swatch, but with a gradient over it no swatch may
        // be marked.
        QCOMPARE(markedSwatch(*scene()), std::nullopt);
        // Only the two colours count for the mark: withGradient() also sets its own noise, speed
        // and phase, and the preset is still recognised.
        QVERIFY(gradientPresetMarked(gradientPresets().at(0), *scene()));
        QVERIFY(!gradientPresetMarked(gradientPresets().at(1), *scene()));
        // Same first colour, another second one: not the preset.
        scene()->setBackgroundDynamic(newGradient(QStringLiteral("#933f28")));
        QVERIFY(!gradientPresetMarked(gradientPresets().at(0), *scene()));
        scene()->setBackgroundDynamic(std::nullopt);
        SceneBackgroundImage picture = backgroundRulesPicture(1280, 720);
        // A catalogue picture is recognised by its original name, which is the entry's name with
        // ".png" added.
        picture.originalName = QStringLiteral("Amber Dusk.png");
        scene()->setBackgroundImage(picture);
        QCOMPARE(markedSwatch(*scene()), std::nullopt);
        QVERIFY(catalogBackgroundMarked(backgroundRulesEntry("Amber Dusk", "catalog-amber-dusk.png"), *scene()));
        // This entry has the same id and file name as the one above and differs only in the case
        // of its name, so the name alone decides, capitals included.
        QVERIFY(!catalogBackgroundMarked(backgroundRulesEntry("amber dusk", "catalog-amber-dusk.png"), *scene()));
    }

    void swatchOverAGradient()
    {
        withGradient();
        BackgroundSectionModel model(controller(), scene());
        const std::optional<SceneBackgroundDynamic> gradient = scene()->backgroundDynamic();
        // roundTrip() ends with the step redone, so the checks that follow see the scene after the
        // choice, and the later undo() takes back exactly this step.
        f->roundTrip([&] { model.chooseSwatch(QStringLiteral("#2149c9")); }, QStringLiteral("Change Background Color"));
        QVERIFY(!scene()->backgroundDynamic());
        QVERIFY(!model.hasGradient());
        QCOMPARE(markedSwatch(*scene()), std::optional<QString>(QStringLiteral("#2149c9")));
        QVERIFY(f->undo.undo());
        // The whole gradient is compared, so undo has to restore its noise, speed and phase along
        // with its second colour.
        QCOMPARE(scene()->backgroundDynamic(), gradient);
        QVERIFY(model.hasGradient());
        // The model must follow an undo it did not start itself; it shows lower case while the
        // scene holds the capitals again.
        QCOMPARE(hexString(model.backgroundColor()), QStringLiteral("#f9d54b"));
    }

    // The marked swatch of a scene stored in upper case adds no step.
    void markedSwatchDoesNothing()
    {
        scene()->setBackgroundColor(QStringLiteral("#F9D54B"));
        BackgroundSectionModel model(controller(), scene());
        model.chooseSwatch(QStringLiteral("#f9d54b"));
        // The same colour by its components, as a colour well would give it: there is no text to
        // compare, so the check has to be on the colour's value.
        model.chooseColor(QColor(0xf9, 0xd5, 0x4b));
        // A step may be closed only once the event loop runs, so the count is read after settling.
        // Read at once, it could miss one.
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
    }

    void presetKeepsTheGradientsPattern()
    {
        // Neither colour is the one preset 2 brings, so both have to change for the test to pass.
        withGradient(QStringLiteral("#2149c9"), QStringLiteral("#000000"));
        BackgroundSectionModel model(controller(), scene());
        const SceneBackgroundDynamic before = *scene()->backgroundDynamic();
        f->roundTrip([&] { model.chooseGradientPreset(gradientPresets().at(2)); }, QStringLiteral("Apply Gradient"));
        // Copies the old gradient and replaces one field, so the comparison fails if the preset
        // touches any other part of the pattern.
        SceneBackgroundDynamic expected = before;
        expected.color2 = QStringLiteral("#43263e");
        QCOMPARE(scene()->backgroundDynamic(), std::optional(expected));
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#7b57c9")));
        // The model speaks in percent: the stored 0.4 reads 40 and the stored 1.25 reads 125.
        QCOMPARE(model.noise(), 40);
        QCOMPARE(model.speed(), 125);
    }

    void gradientColours()
    {
        withGradient();
        BackgroundSectionModel model(controller(), scene());
        // A gradient's first colour is the scene's background colour and only the second lies in
        // the gradient itself. This edit therefore carries the background's undo name, yet must
        // leave the gradient in place.
        f->roundTrip([&] { model.chooseGradientColor1(QColor(QStringLiteral("#5b7fd4"))); },
                     QStringLiteral("Change Background Color"));
        QVERIFY(scene()->backgroundDynamic());
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#5b7fd4")));
        f->roundTrip([&] { model.chooseGradientColor2(QColor(QStringLiteral("#1e4d47"))); },
                     QStringLiteral("Change Gradient Color"));
        QCOMPARE(scene()->backgroundDynamic()->color2, QStringLiteral("#1e4d47"));
        // The stored colours again (letter case aside): nothing.
        const int steps = f->undo.undoCount();
        // QColor keeps no letter case, so these are the very colours stored above and neither call
        // may add a step.
        model.chooseGradientColor1(QColor(QStringLiteral("#5B7FD4")));
        model.chooseGradientColor2(QColor(QStringLiteral("#1E4D47")));
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
    }

    // The hex field's commit of the shown colour switches a gradient to the plain colour; the
    // well's same colour does nothing.
    void hexCommitOfTheShownColour()
    {
        withGradient();
        BackgroundSectionModel model(controller(), scene());
        // Picking the colour already shown is ignored even though a gradient lies over it, unlike
        // the typed commit below, which counts as a choice of the plain colour.
        model.chooseColor(model.backgroundColor());
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
        f->roundTrip([&] { model.commitColorCode(QStringLiteral("#F9D54B")); }, QStringLiteral("Change Background Color"));
        QVERIFY(!scene()->backgroundDynamic());
    }

    void noiseIsOneStep()
    {
        withGradient();
        BackgroundSectionModel model(controller(), scene());
        QCOMPARE(model.noise(), 40);
        f->roundTrip(
            [&] {
                // Eighteen values from 41 to 75 and then 75 once more stand for a drag with a
                // repeated last position; together they may make only one step.
                for (int percent = 41; percent <= 75; percent += 2)
                    model.editNoise(percent);
                model.editNoise(75);
                QCOMPARE(scene()->backgroundDynamic()->noise, 0.4); // nothing reaches the scene while dragged
                // The end of the drag is what commits: the last value, 75 percent, is stored as
                // 0.75. Without this call the edits would stay in the model.
                model.noiseEditingEnded();
            },
            QStringLiteral("Change Gradient Noise"));
        QCOMPARE(scene()->backgroundDynamic()->noise, 0.75);
        f->roundTrip(
            [&] {
                model.editSpeed(300);
                model.speedEditingEnded();
            },
            QStringLiteral("Change Gradient Speed"));
        // Speed uses the same scale of a hundred but may exceed 1: 300 is stored as 3.0.
        QCOMPARE(scene()->backgroundDynamic()->speed, 3.0);
    }

    void randomizeTwice()
    {
        withGradient();
        BackgroundSectionModel model(controller(), scene());
        const SceneBackgroundDynamic before = *scene()->backgroundDynamic();
        for (int i = 0; i < 2; ++i) {
            // Explicit groups keep the two calls apart. They run in one turn of the event loop,
            // where they could otherwise end up in a single undo step.
            f->undo.beginGroup();
            model.randomize();
            f->undo.endGroup();
        }
        QCOMPARE(f->undo.undoCount(), 2);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Randomize Gradient"));
        const SceneBackgroundDynamic after = *scene()->backgroundDynamic();
        // Randomizing changes the shape only: second colour, noise and speed stay, and so does the
        // scene's own colour with its capitals.
        QCOMPARE(after.color2, before.color2);
        QCOMPARE(after.noise, before.noise);
        QCOMPARE(after.speed, before.speed);
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#F9D54B")));
        // One differing value is enough, since a random draw may leave either of them close to
        // what it was.
        QVERIFY(after.wavePhaseX != before.wavePhaseX || after.waveAngle != before.waveAngle);
        // Without a gradient there is nothing to randomize.
        scene()->setBackgroundDynamic(std::nullopt);
        // Called outside a group and with the gradient removed directly, so the count stays at 2
        // only if the model does nothing at all.
        model.randomize();
        QCOMPARE(f->undo.undoCount(), 2);
    }

    void catalogueTiles()
    {
        BackgroundSectionModel model(controller(), scene());
        const MediaCatalog::Background entry = backgroundRulesEntry("Amber Dusk", "catalog-amber-dusk.png");
        f->undo.beginGroup();
        model.chooseCatalogBackground(entry);
        f->undo.endGroup();
        // The picture is read on another thread and reaches the scene in a later turn of the event
        // loop, so this waits with the loop running instead of checking at once.
        QTRY_VERIFY(scene()->backgroundImage());
        QCOMPARE(scene()->backgroundImage()->originalName, std::optional<QString>(QStringLiteral("Amber Dusk.png")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Set Background Image"));
        // Taken after the picture has arrived, so that its own asset and step are part of the
        // numbers compared below.
        const int assets = f->document->assetEntries().size();
        const int steps = f->undo.undoCount();
        // The current one again, and one whose file is missing: nothing.
        model.chooseCatalogBackground(entry);
        model.chooseCatalogBackground(backgroundRulesEntry("Nowhere", "catalog-nowhere.png"));
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
        // An unchanged number of assets shows that choosing the current tile again does not store
        // a second copy of its file, which the undo count alone would not reveal.
        QCOMPARE(f->document->assetEntries().size(), assets);

        // Remove, then undo brings the same picture back.
        const std::optional<SceneBackgroundImage> picture = scene()->backgroundImage();
        f->roundTrip([&] { model.removePicture(); }, QStringLiteral("Remove Background Image"));
        QVERIFY(!scene()->backgroundImage());
        QVERIFY(f->undo.undo());
        // Equal in all fields, src included, so the restored picture names the same asset as
        // before its removal.
        QCOMPARE(scene()->backgroundImage(), picture);
    }

    // The catalogue picture is read off the GUI thread: replaced after the choice and before
    // the shared pool may run, the scene gets what the file holds then.
    void catalogueTilesAreReadOffTheGuiThread()
    {
        const testing::ReplaceableResources resources;
        QVERIFY(resources.isValid());
        BackgroundSectionModel model(controller(), scene());
        // Must stand before the choice: with the pool free, a worker could read the original file
        // before it is replaced.
        testing::SharedPoolGate gate;
        model.chooseCatalogBackground(backgroundRulesEntry("Amber Dusk", "catalog-amber-dusk.png"));
        QVERIFY(resources.replacePicture(QStringLiteral("catalog-amber-dusk.png"), QSize(64, 32)));
        // Still nothing while the pool is held, which shows that the choice did not read the file
        // on the spot.
        QVERIFY(!scene()->backgroundImage());
        gate.release();
        QTRY_VERIFY(scene()->backgroundImage());
        // 64×32 is the size of the replacement, so the file was read after the swap. A read at the
        // time of the choice would have given the original's size.
        QCOMPARE(scene()->backgroundImage()->width, std::optional<qint64>(64));
        QCOMPARE(scene()->backgroundImage()->height, std::optional<qint64>(32));
    }

    void resolutionWarning_data()
    {
        QTest::addColumn<SceneBackgroundImage>("picture");
        QTest::addColumn<QString>("warning");
        using Fit = SceneBackgroundImage::Fit;
        // The factor is the larger of 1920/width and 1080/height, here 2 both ways.
        QTest::newRow("960×540") << backgroundRulesPicture(960, 540)
                                 << "960×540: enlarged 2.0× to fill a 1920×1080 frame, so it may look soft.";
        // Enlarged by about 1.03, too little to be worth a warning.
        QTest::newRow("1860×1046") << backgroundRulesPicture(1860, 1046) << "";
        // The width fits exactly, so the height decides: 1080/800 is 1.35, shown as 1.4.
        QTest::newRow("1920×800") << backgroundRulesPicture(1920, 800)
                                  << "1920×800: enlarged 1.4× to fill a 1920×1080 frame, so it may look soft.";
        QTest::newRow("1280×720") << backgroundRulesPicture(1280, 720)
                                  << "1280×720: enlarged 1.5× to fill a 1920×1080 frame, so it may look soft.";
        QTest::newRow("stretch") << backgroundRulesPicture(960, 540, Fit::stretch) << "";
        QTest::newRow("contain: the cover scale")
            << backgroundRulesPicture(960, 540, Fit::contain)
            << "960×540: enlarged 2.0× to fill a 1920×1080 frame, so it may look soft.";
        // Without both sides, or with a side of zero, no factor can be formed, so there is no
        // warning.
        QTest::newRow("no width") << backgroundRulesPicture(std::nullopt, 540) << "";
        QTest::newRow("zero height") << backgroundRulesPicture(960, 0) << "";
    }
    void resolutionWarning()
    {
        QFETCH(SceneBackgroundImage, picture);
        QFETCH(QString, warning);
        // The user's locale writes "2,0": the text does not.
        const QLocale previous;
        // The default locale is global to the process. It is put back before the comparison,
        // because a failing QCOMPARE leaves the function at once and would pass the German one on
        // to later tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const std::optional<QString> text = backgroundResolutionWarning(picture, 1920, 1080);
        QLocale::setDefault(previous);
        QCOMPARE(text.value_or(QString()), warning);
    }

    void pictureTexts()
    {
        SceneBackgroundImage picture = backgroundRulesPicture(10, 10);
        QCOMPARE(backgroundPictureName(picture), QStringLiteral("Beach.png"));
        picture.originalName.reset();
        QCOMPARE(backgroundPictureName(picture), QStringLiteral("Image"));
        QCOMPARE(backgroundPictureAssetKey(picture.src), std::optional<QString>(QStringLiteral("B 1.png")));
        // The scheme with nothing after it names no asset, so the answer is no key, not an empty
        // one.
        QCOMPARE(backgroundPictureAssetKey(QStringLiteral("plinkwave-asset://")), std::nullopt);
    }

    // Every symbol the sections draw is in the symbol table (an unknown name draws nothing).
    void symbolsExist()
    {
        // These names are listed by hand, while the effects' symbols come from their table. A
        // symbol newly drawn by the sections has to be added here to be checked.
        QStringList names{QStringLiteral("circle.dotted"), QStringLiteral("speedometer"), QStringLiteral("arrow.right"),
                          QStringLiteral("photo")};
        for (const EffectSpec &effect : offeredEffects())
            names << effect.symbol;
        for (const QString &name : std::as_const(names))
            QVERIFY2(ui::symbolNamed(name), qPrintable(name));
    }

    void effects()
    {
        // No table: both off, the defaults shown.
        for (const EffectSpec &effect : offeredEffects())
            QVERIFY(!effectIsOn(*scene(), effect.key));
        // Relies on the order of the offered effects: depth of field first, motion blur second.
        const EffectSpec &dof = offeredEffects().at(0);
        const EffectSpec &blur = offeredEffects().at(1);
        QCOMPARE(effectValueText(dof.rows.at(0), effectValue(*scene(), dof.key, dof.rows.at(0))),
                 QStringLiteral("Focus Distance: 0.350"));

        // Switching depth of field on stores the whole default table.
        setPostProcessingEnabled(controller(), QStringLiteral("dof"), true);
        // Switching one effect on writes the entries of the others too, with their default
        // settings and still off, so the whole table is compared.
        VideoScene::EffectTable expected = EffectConfig::defaults();
        expected[QStringLiteral("dof")].enabled = true;
        QCOMPARE(scene()->postProcessing(), std::optional(expected));
        QVERIFY(effectIsOn(*scene(), QStringLiteral("dof")));
        QStringList shown;
        for (const EffectRowSpec &row : dof.rows)
            shown << effectValueText(row, effectValue(*scene(), dof.key, row));
        QCOMPARE(shown, (QStringList{"Focus Distance: 0.350", "Focal Length: 0.150", "Bokeh Scale: 4.000"}));

        // Motion blur on with no parameters: the defaults, samples too.
        scene()->setPostProcessing(VideoScene::EffectTable{{QStringLiteral("motionBlur"), EffectConfig{true, {}}}});
        shown.clear();
        for (const EffectRowSpec &row : blur.rows)
            shown << effectValueText(row, effectValue(*scene(), blur.key, row));
        // The samples row shows its bare number with no label or decimals, unlike the two rows
        // before it.
        QCOMPARE(shown, (QStringList{"Intensity: 1.000", "Velocity Clamp: 0.025", "24"}));
        QVERIFY(!effectIsOn(*scene(), QStringLiteral("dof"))); // missing from the table: off
    }
};

KINORA_TEST_MAIN(BackgroundRulesTest)
#include "tst_background_rules.moc"
