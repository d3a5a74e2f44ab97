// The Background and Effects sections offscreen on a real controller and a fake page: the colour
// dialog (accept is one step, cancel none), swatches and the gradient rows, the picture rows with
// their warning, name, thumbnail and red refusals, the catalogue tiles' thumbnails, and the effect
// switches, sliders and stepper (written at once, no undo step).
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include "controller/EditFixture.h"

#include "controller/SceneBackgrounds.h"
#include "inspector/BackgroundSection.h"
#include "inspector/BackgroundThumbnails.h"
#include "inspector/EffectsSection.h"
#include "support/FileBytes.h"
#include "support/TestPictures.h"
#include "widgets/DoubleSlider.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

// Each test gets a fresh EditFixture holding one scene, shows a section over it, drives the
// widgets with mouse or keys and then compares three things: the scene's stored values, the undo
// count and what the widgets show. Changes made straight on the scene must reach the widgets too,
// so the checks run in both directions. The section is built on the fixture's controller, so it
// has to be gone before cleanup() drops the fixture; being a local of the test, it is.
class BackgroundSectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // One directory serves the whole run and is removed with the test object, so a file written
    // under the same name by a later row replaces the earlier one.
    QTemporaryDir files;
    // Raised by the chooser callback that showSection() hands to the section, so a test can prove
    // the button asked for a picture without a file dialog opening.
    int chooserCalls = 0;
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return f->project().scenes().first(); }

    // The caller owns the result and must not keep it past the end of the test. A window that
    // fails to show ends the run through qFatal, because QVERIFY returns without a value and
    // cannot be used in a function that returns one.
    std::unique_ptr<BackgroundSection> showSection()
    {
        auto section = std::make_unique<BackgroundSection>(controller(), scene(), [this] { ++chooserCalls; });
        section->resize(300, 900);
        section->show();
        if (!QTest::qWaitForWindowExposed(section.get()))
            qFatal("the section did not show");
        return section;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return kinora::testing::writeTestFile(files.filePath(name), bytes);
    }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A")}, {4});
        // Set on the model before a section exists. It leaves no undo step, which the cancelled
        // colour dialog relies on when it expects a count of 0. The upper-case spelling is
        // deliberate input: the scene keeps it as written, while the swatches report it in lower
        // case.
        scene()->setBackgroundColor(QStringLiteral("#F9D54B"));
        chooserCalls = 0;
    }
    void cleanup() { f.reset(); }

    void colourDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void colourDialog()
    {
        QFETCH(bool, accept);
        const std::unique_ptr<BackgroundSection> section = showSection();
        QTest::mouseClick(section->customColor()->swatch(), Qt::LeftButton);
        // The dialog may appear some time after the click, so the wait is 60 seconds instead of
        // the usual five. The pointer is tested first because dialog() can still be null while
        // waiting.
        QTRY_VERIFY_WITH_TIMEOUT(section->customColor()->dialog() && section->customColor()->dialog()->isVisible(), 60000);
        QColorDialog *dialog = section->customColor()->dialog();
        // Colours passed on the way are not committed.
        dialog->setCurrentColor(QColor(QStringLiteral("#112233")));
        dialog->setCurrentColor(QColor(QStringLiteral("#2149c9")));
        // The explicit group gathers whatever the dialog writes as it closes into one undo step.
        // When the dialog is cancelled the group stays empty, and an empty group must not count as
        // a step.
        f->undo.beginGroup();
        accept ? dialog->accept() : dialog->reject();
        f->undo.endGroup();
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), accept ? 1 : 0);
        // After a cancel the scene still holds its own upper-case text, which shows that it was
        // not rewritten with the same colour in another spelling.
        QCOMPARE(scene()->backgroundColor(),
                 std::optional<QString>(accept ? QStringLiteral("#2149c9") : QStringLiteral("#F9D54B")));
        QCOMPARE(section->swatches()->marked(),
                 std::optional<QString>(accept ? QStringLiteral("#2149c9") : QStringLiteral("#f9d54b")));
    }

    void swatchesAndGradientRows()
    {
        const std::unique_ptr<BackgroundSection> section = showSection();
        QCOMPARE(section->swatches()->marked(), std::optional<QString>(QStringLiteral("#f9d54b")));
        QVERIFY(!section->gradientRows()->isVisible());
        QTest::mouseClick(section->presetTiles().at(1), Qt::LeftButton);
        QVERIFY(section->gradientRows()->isVisible());
        QVERIFY(section->presetTiles().at(1)->isMarked());
        // A gradient takes the place of the plain colour, so no swatch may stay marked next to the
        // marked tile.
        QCOMPARE(section->swatches()->marked(), std::nullopt);
        // Ends the gradient's undo step before the swatch is clicked. Were both clicks in one
        // step, the single undo below would take back the gradient as well and the rows would stay
        // hidden.
        ControllerRig::settle();
        // A swatch clears the gradient; undo brings it and its rows back.
        const QPointF swatch = section->swatches()->swatchRect(34).center();
        // Index 34 is the last of the 35 swatches. The point is in the coordinates of the whole
        // swatch widget, which is why the click goes to that widget.
        QTest::mouseClick(section->swatches(), Qt::LeftButton, Qt::NoModifier, swatch.toPoint());
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#2149c9")));
        QVERIFY(!section->gradientRows()->isVisible());
        ControllerRig::settle();
        QVERIFY(f->undo.undo());
        QVERIFY(section->gradientRows()->isVisible());
        QVERIFY(section->presetTiles().at(1)->isMarked());
        // Undo has to bring back the gradient's noise and speed along with its colours, and the
        // fields must be filled from them again.
        QCOMPARE(section->noiseField()->value(), 40.0);
        QCOMPARE(section->speedField()->value(), 100.0);
    }

    // Each swatch and tile is a button of its own that Tab reaches, named for what it puts
    // behind the scene and checked while it is the scene's; Space on a swatch chooses it.
    void swatchesAndTilesTakeTheKeyboard()
    {
        const std::unique_ptr<BackgroundSection> section = showSection();
        // Qt gives a widget keyboard focus only in the active window, so without this the
        // focusWidget() calls below could return null.
        QVERIFY(kinora::testing::makeActive(*section));
        const QList<BackgroundSwatch *> &swatches = section->swatches()->swatchButtons();
        QCOMPARE(swatches.size(), qsizetype(35));
        QCOMPARE(swatches.first()->accessibleName(), QStringLiteral("Background color #FFFFFF"));
        QCOMPARE(swatches.at(10)->accessibleName(), QStringLiteral("Background color #F9D54B"));
        QList<QAbstractButton *> checked;
        for (QAbstractButton *swatch : swatches) {
            // Tests the Tab bit alone, so a policy that also takes focus on a click passes.
            QVERIFY(swatch->focusPolicy() & Qt::TabFocus);
            if (swatch->isChecked())
                checked << swatch;
        }
        // Comparing the whole list proves that exactly one swatch is checked, and not merely that
        // the right one is.
        QCOMPARE(checked, (QList<QAbstractButton *>{swatches.at(10)}));

        swatches.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), swatches.at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The second swatch stores its colour in lower case, though the accessible names spell
        // theirs in upper case.
        QCOMPARE(scene()->backgroundColor(), std::optional<QString>(QStringLiteral("#eae7e1")));
        QTRY_VERIFY(swatches.at(1)->isChecked());
        QVERIFY(!swatches.at(10)->isChecked());

        // Past the last swatch, the custom colour, then the gradient tiles.
        swatches.last()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), section->customColor()->swatch());
        BackgroundTile *gradient = section->presetTiles().at(1);
        // The expected name is built from the tile's own text, so renaming a preset does not break
        // the test.
        QCOMPARE(gradient->accessibleName(), gradient->text() + QStringLiteral(" gradient"));
        QVERIFY(gradient->focusPolicy() & Qt::TabFocus);
        gradient->setFocus(Qt::TabFocusReason);
        QTest::keyClick(gradient, Qt::Key_Space);
        QTRY_VERIFY(gradient->isChecked());
        QVERIFY(!swatches.at(1)->isChecked());
        // Choosing the marked tile again leaves it marked.
        QTest::keyClick(gradient, Qt::Key_Space);
        // An ordinary checkable button would switch itself off on the second Space, leaving a
        // scene with a gradient and no marked tile.
        QVERIFY(gradient->isChecked());
        for (BackgroundTile *tile : section->catalogTiles())
            QCOMPARE(tile->accessibleName(), tile->text() + QStringLiteral(" background"));
    }

    // Both gradient codes are whole at the inspector's width: six digits are never squeezed.
    void gradientCodesAreWhole()
    {
        const std::unique_ptr<BackgroundSection> section = showSection();
        // Narrower than the 300 of showSection(), so the two codes have less room than in the
        // other tests.
        section->resize(270, 900);
        QTest::mouseClick(section->presetTiles().at(1), Qt::LeftButton);
        QVERIFY(section->gradientRows()->isVisible());
        section->gradientColor2()->setColor(QColor(QStringLiteral("#c75d3a")));
        // The resize and the newly shown rows are laid out later, so the widths are measured only
        // after the rows fill the section.
        QTRY_COMPARE(section->gradientRows()->width(), section->width());
        for (widgets::HexColorPicker *picker : {section->gradientColor1(), section->gradientColor2()}) {
            auto *code = picker->field()->findChild<QLineEdit *>(QStringLiteral("hexText"));
            QVERIFY(code);
            // The width of the text in the field's own font, plus 4 pixels to spare.
            const int needed = QFontMetrics(code->font()).horizontalAdvance(code->text()) + 4;
            QVERIFY2(code->width() >= needed, qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                                             .arg(code->text()).arg(code->width()).arg(needed)));
            // QRect::right() is the last pixel inside, so at a width of 270 the picker may reach
            // 269 at most.
            QVERIFY(picker->geometry().right() < section->width());
        }
        QCOMPARE(section->gradientColor2()->field()->displayHex(), QStringLiteral("C75D3A"));
    }

    void pictureRows()
    {
        SceneBackgroundImage picture;
        // The record gives 960×540 while the asset's bytes are made with 96 and 54. The expected
        // warning follows the record: 1920 / 960 = 2.0.
        picture.src = QStringLiteral("plinkwave-asset://Backdrop.png");
        picture.width = 960;
        picture.height = 540;
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("Backdrop.png");
        entry.originalName = entry.filename;
        entry.mediaType = QStringLiteral("image/png");
        // The asset goes into the document first, so that the picture's source names something
        // that can be decoded for the thumbnail.
        QVERIFY(f->document->addAsset(entry, AssetBytes(pngBytes(96, 54))));
        const std::unique_ptr<BackgroundSection> section = showSection();
        QVERIFY(section->chooseButton()->isVisible());
        QVERIFY(!section->pictureGroup()->isVisible());
        QTest::mouseClick(section->chooseButton(), Qt::LeftButton);
        QCOMPARE(chooserCalls, 1);

        scene()->setBackgroundImage(picture);
        QVERIFY(!section->chooseButton()->isVisible());
        QVERIFY(section->pictureGroup()->isVisible());
        // The row shows a general name even though the asset carries an original file name.
        QCOMPARE(section->pictureName()->text(), QStringLiteral("Image"));
        QCOMPARE(section->warningLabel()->text(),
                 QStringLiteral("960×540: enlarged 2.0× to fill a 1920×1080 frame, so it may look soft."));
        // The thumbnail replaces the placeholder once decoded.
        const qint64 placeholder = section->pictureThumbnail()->pixmap().cacheKey();
        QTRY_VERIFY(section->pictureThumbnail()->pixmap().cacheKey() != placeholder);
        // With the frame at 960×540 the picture fills it at 1.0×, so nothing is enlarged and the
        // warning has to go.
        f->project().setWidth(960);
        f->project().setHeight(540);
        QVERIFY(!section->warningLabel()->isVisible());

        f->undo.beginGroup();
        QTest::mouseClick(section->removeButton(), Qt::LeftButton);
        f->undo.endGroup();
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Remove Background Image"));
        QVERIFY(section->chooseButton()->isVisible());
        QVERIFY(f->undo.undo());
        QVERIFY(section->pictureGroup()->isVisible());
        QCOMPARE(section->pictureName()->text(), QStringLiteral("Image"));
    }

    void refusedPicturesShowInRed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("animated") << animatedGif() << QString(kAnimatedImageMessage);
        QTest::newRow("unreadable") << QByteArray("not a picture") << QString(kUnreadableImageMessage);
    }
    void refusedPicturesShowInRed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const std::unique_ptr<BackgroundSection> section = showSection();
        QVERIFY(!section->errorLabel()->isVisible());
        // Both rows save their bytes under a .png name, so the refusal has to come from the
        // contents and not from the extension.
        setBackgroundImageFromFile(controller(), writeFile(QStringLiteral("picked.png"), bytes));
        QTRY_VERIFY(section->errorLabel()->isVisible());
        QCOMPARE(section->errorLabel()->text(), message);
        QCOMPARE(section->errorLabel()->palette().color(QPalette::WindowText).red() > 150, true);
        QVERIFY(!scene()->backgroundImage());
    }

    void catalogueThumbnails()
    {
        const std::unique_ptr<BackgroundSection> section = showSection();
        QCOMPARE(section->catalogTiles().size(), 4);
        // Pictures arrive after the section is shown, so each tile is waited for in turn.
        for (BackgroundTile *tile : section->catalogTiles())
            QTRY_VERIFY(tile->hasPicture());
        // Decoded at the tile's size, not whole.
        QVERIFY(BackgroundThumbnails::shared().byteCount() < 1024 * 1024);
        // A second section takes them from the cache at once.
        BackgroundSection second(controller(), scene(), {});
        for (BackgroundTile *tile : second.catalogTiles())
            QVERIFY(tile->hasPicture());
    }

    void effects()
    {
        EffectsSection section(controller(), scene());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!section.effectSwitch(QStringLiteral("dof"))->isChecked());
        // An effect that is off has no rows, and looking one up gives null. Rows come and go with
        // the switch, so they are fetched again after each change.
        QVERIFY(!section.slider(QStringLiteral("focusDistance")));
        section.effectSwitch(QStringLiteral("dof"))->click();
        QVERIFY(scene()->postProcessing()->value(QStringLiteral("dof")).enabled);
        QVERIFY(section.slider(QStringLiteral("focusDistance")));
        QCOMPARE(section.caption(QStringLiteral("focalLength"))->text(), QStringLiteral("Focal Length: 0.150"));

        // Motion blur on with no parameters: the defaults, 24 samples.
        scene()->setPostProcessing(VideoScene::EffectTable{{QStringLiteral("motionBlur"), EffectConfig{true, {}}}});
        // The new table replaces the old one whole, so depth of field loses its rows although its
        // switch was not touched.
        QVERIFY(!section.slider(QStringLiteral("focusDistance")));
        QCOMPARE(section.caption(QStringLiteral("intensity"))->text(), QStringLiteral("Intensity: 1.000"));
        QCOMPARE(section.caption(QStringLiteral("velocityClamp"))->text(), QStringLiteral("Velocity Clamp: 0.025"));
        QCOMPARE(section.stepper(QStringLiteral("samples"))->value(), 24);

        // Each move of the slider writes at once: a change counted, no undo step, and the page
        // gets the whole effect.
        f->rig->scripts.clear();
        // Counted from here because the steps above have already changed the document.
        const int changes = f->document->changeCount();
        QSlider *slider = section.slider(QStringLiteral("intensity"))->slider();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(f->document->changeCount(), changes + 2);
        QCOMPARE(f->undo.undoCount(), 0);
        // Two key presses of 0.001 each, starting at the default: 1.000 + 0.001 + 0.001 = 1.002.
        QCOMPARE(scene()->postProcessing()->value(QStringLiteral("motionBlur")).parameters.value(QStringLiteral("intensity")),
                 1.002);
        QTRY_VERIFY(!f->rig->ranWith(QStringLiteral("__updatePostFXConfig")).isEmpty());
        const QString sent = f->rig->ranWith(QStringLiteral("__updatePostFXConfig")).last();
        // Only the intensity was changed, yet the script also carries the defaults for the other
        // parameters, with the whole number written as 24.0.
        QVERIFY2(sent.contains(QLatin1String("\"samples\":24.0")) && sent.contains(QLatin1String("\"velocityClamp\":0.025")),
                 qPrintable(sent));
        // The stepper keeps to 4 ... 64.
        QSpinBox *samples = section.stepper(QStringLiteral("samples"));
        QCOMPARE(samples->minimum(), 4);
        QCOMPARE(samples->maximum(), 64);
        samples->setValue(64);
        // Already at the maximum, so the step must leave 64 and not wrap round to 4.
        samples->stepUp();
        QCOMPARE(scene()->postProcessing()->value(QStringLiteral("motionBlur")).parameters.value(QStringLiteral("samples")),
                 64.0);
        // Off and on again: the values are kept.
        section.effectSwitch(QStringLiteral("motionBlur"))->click();
        // The stepper is gone once the effect is off, so the pointer taken earlier must not be
        // used from here on; the last check looks it up again.
        QVERIFY(!section.stepper(QStringLiteral("samples")));
        section.effectSwitch(QStringLiteral("motionBlur"))->click();
        QCOMPARE(section.stepper(QStringLiteral("samples"))->value(), 64);
    }
};

KINORA_TEST_MAIN(BackgroundSectionTest)
#include "tst_background_section.moc"
