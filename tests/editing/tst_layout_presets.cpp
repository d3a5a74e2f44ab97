// Layout presets: the media solved onto the preset's region and the texts placed around it
// as one "Change Layout" step that undo takes back whole, the scene-level change over every
// media element, the hint pulse until media was dragged, and the refusals.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "editing/SceneGeometry.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"
#include "model/FrameCatalog.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// A flat 1920 by 1080 media element already solved onto the "centered" layout for a frame of the
// same size. Framing, x and y come from the same solve, so a test starts from a consistent
// element.
SceneElement recording(const QString &key)
{
    SceneElement e = makeElement(SceneElement::Kind::media, key);
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    const FramingSpec centered = PlacementPreset::preset(QStringLiteral("centered"))->spec;
    const PlaneGeometry geometry = elementPlaneGeometry(content, std::nullopt, centered, std::nullopt, {1920, 1080});
    e.framing = geometry.framing;
    e.x = geometry.x;
    e.y = geometry.y;
    return e;
}

// A one-line text whose y is its upper edge: the tests add 48, which is 0.6 times the font size of
// 80, to get the line's centre. Its position and its width of 1200 differ from what the presets
// give, except that "centered" leaves the position alone.
SceneElement title()
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-title"));
    e.text = QStringLiteral("Hello");
    e.fontSize = 80;
    e.x = 1500;
    e.y = 900;
    e.textMaxWidth = 1200;
    return e;
}

} // namespace

// Each test row gets a new fixture and empty settings, so undo counts, hint pulses and stored
// flags start from zero. The tests work on the first scene and compare the model with numbers
// worked out by hand or with a fresh solve.
class LayoutPresetsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    std::unique_ptr<EditFixture> f;
    ScenePtr scene() { return f->project().scenes().first(); }
    // Reads the element as the scene holds it now; a test that needs the earlier state copies it
    // before making the change.
    const SceneElement &at(qsizetype i) { return scene()->elements().at(i); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Done before the first QSettings object is made, since a path set later does not reach
        // objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }
    void init()
    {
        // Without this, the "dragged" flag stored by one hint row would silence the pulse in the
        // rows and tests that follow.
        QSettings().clear();
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {5, 3});
        // Repeated for each fixture because it is installed on a controller, and every fixture
        // brings a new one.
        installSceneLayout(f->controller());
    }
    void cleanup() { f.reset(); }

    // Each side layout puts the whole media, flat or in a device, inside the frame and in the
    // half the text leaves free ("Text Left": the right half).
    void sideLayoutsKeepTheMediaInTheFrame_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("frame"); // empty: flat
        QTest::addColumn<QRectF>("half");   // the media's centre lies in it, as fractions of the frame
        // Given as x, y, width and height with y growing downwards, so the lower half starts at y
        // 0.5.
        const QRectF right(0.5, 0, 0.5, 1), left(0, 0, 0.5, 1), lower(0, 0.5, 1, 0.5), upper(0, 0, 1, 0.5);
        // The empty name leaves the element with no frame descriptor at all, which differs from
        // the catalogue's "flat" entry used by the frame tests below.
        for (const QString &frame : {QString(), QStringLiteral("iphone-17-pro-max")}) {
            const QByteArray on = frame.isEmpty() ? QByteArray(", flat") : QByteArray(", in a phone");
            QTest::newRow("text left" + on) << "right-panel" << frame << right;
            QTest::newRow("text right" + on) << "left-panel" << frame << left;
            QTest::newRow("text top" + on) << "bottom-panel" << frame << lower;
            QTest::newRow("text bottom" + on) << "top-panel" << frame << upper;
        }
    }
    void sideLayoutsKeepTheMediaInTheFrame()
    {
        QFETCH(QString, preset);
        QFETCH(QString, frame);
        QFETCH(QRectF, half);
        SceneElement media = recording(QStringLiteral("pw-media-rec"));
        if (!frame.isEmpty()) {
            media.frame = FrameCatalog::descriptor(frame);
            QVERIFY(media.frame);
        }
        scene()->setElements({media, title()});
        applyLayoutPreset(f->controller(), at(0), preset);
        const SceneElement &placed = at(0);
        QVERIFY(placed.framing);
        // The size is computed from the placed framing and not from the content alone, so a device
        // around the media is measured as well.
        const std::optional<PlaneSize> size = mediaPlaneSize(*placed.framing, placed.content, placed.frame);
        QVERIFY(size && size->width > 0 && size->height > 0);
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, {1920, 1080});
        // Turns the world position into fractions of the frame. With a visible width of 4 and the
        // media 1 to the right of the look-at point, u is 1 / 4 + 0.5 = 0.75. v is flipped so that
        // 0 is the top edge.
        const double u = (*placed.x - plane.camera.lookAtX) / plane.visibleWidth + 0.5;
        const double v = 0.5 - (*placed.y - plane.camera.lookAtY) / plane.visibleHeight;
        // The position is the media's centre, so half the size is taken off to reach the top left
        // corner.
        const QRectF shown(u - size->width / plane.visibleWidth / 2, v - size->height / plane.visibleHeight / 2,
                           size->width / plane.visibleWidth, size->height / plane.visibleHeight);
        const auto describe = [&] {
            return QStringLiteral("media at %1,%2 size %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
        };
        // Lets rounding pass when the media touches the frame: a right edge at 1 + 1e-12 still
        // counts as inside.
        constexpr double slack = 1e-9;
        QVERIFY2(shown.left() >= -slack && shown.top() >= -slack && shown.right() <= 1 + slack
                     && shown.bottom() <= 1 + slack, qPrintable(describe()));
        // Only the centre is held to the half; the check above holds the whole media to the frame.
        QVERIFY2(half.contains(QPointF(u, v)), qPrintable(describe()));
        // It still takes a good part of its half.
        QVERIFY2(std::max(shown.width() / half.width(), shown.height() / half.height()) > 0.6, qPrintable(describe()));
    }

    void presetLaysOutMediaAndTexts_data()
    {
        // The text columns are in output pixels of a 1920 by 1080 frame. The centre is given for
        // y, while the element stores the upper edge.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<double>("textX");
        QTest::addColumn<double>("textCentreY");
        QTest::addColumn<double>("textWidth");
        // The band's text centres between the frame edge and the media's edge: at 0.528125
        // (0.471875) for the media in the right (left) half, at 0.55 (0.45) below (above).
        QTest::newRow("text left") << "right-panel" << 0.2640625 * 1920 << 540.0 << 916.8;
        // The band runs from the media's edge to the right of the frame, so its centre is
        // (0.471875 + 1) / 2 = 0.7359375, or x 1413. The width of 916.8 stays inside the band's
        // 0.528125 * 1920 = 1014.
        QTest::newRow("text right") << "left-panel" << 0.7359375 * 1920 << 540.0 << 916.8;
        // The band above the media ends at 0.55, so its centre is 0.275 of the height, or 297. The
        // text is centred across the frame and takes 0.9 of its width, 1728.
        QTest::newRow("text top") << "bottom-panel" << 960.0 << 0.275 * 1080 << 1728.0;
        // The band runs from 0.45 down to 1, which puts its centre at 0.725, or 783.
        QTest::newRow("text bottom") << "top-panel" << 960.0 << 0.725 * 1080 << 1728.0;
        // Media that fills the frame leaves no band, so the text goes to the middle of the frame.
        QTest::newRow("overlay") << "fill" << 960.0 << 540.0 << 1728.0;
        // No band beside centred media: the text stays and only takes the new width.
        QTest::newRow("centered") << "centered" << 1500.0 << 900.0 + 48 << 1728.0;
    }
    void presetLaysOutMediaAndTexts()
    {
        QFETCH(QString, preset);
        QFETCH(double, textX);
        QFETCH(double, textCentreY);
        QFETCH(double, textWidth);
        scene()->setElements({recording(QStringLiteral("pw-media-rec")), title()});
        if (preset == QStringLiteral("centered")) {
            // Start from another layout so that "centered" changes the media.
            scene()->updateElements([](QList<SceneElement> &list) { list[0].framing->spec->regionX = 0.5; });
        }
        // Copied before the change, because the expected geometry below is solved from the content
        // and frame the element had then.
        const SceneElement media = at(0);
        const int loads = f->rig->loadCount();
        // The change is in place again when this returns, so the checks below read the laid-out
        // scene.
        f->roundTrip([&] { applyLayoutPreset(f->controller(), media, preset); }, QStringLiteral("Change Layout"));

        // The expected geometry is solved separately from the same preset. The stored spec names
        // its preset, so the id is set here too; the framing is compared as a whole.
        FramingSpec spec = PlacementPreset::preset(preset)->spec;
        spec.presetID = preset;
        const PlaneGeometry expected = elementPlaneGeometry(media.content, media.frame, spec, std::nullopt, {1920, 1080});
        QCOMPARE(at(0).framing, std::optional(expected.framing));
        QCOMPARE(at(0).x, std::optional(expected.x));
        QCOMPARE(at(0).y, std::optional(expected.y));
        // The defaults of the animated properties must move with x and y, or the element's
        // animation would still start from the old place.
        QCOMPARE(animatedDefault(at(0), u"position.x"), std::optional(expected.x));
        QCOMPARE(animatedDefault(at(0), u"position.y"), std::optional(expected.y));
        QCOMPARE(animatedDefault(at(0), u"rotation.y"), std::optional(0.0));
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional(preset));

        const SceneElement &text = at(1);
        QCOMPARE(text.textMaxWidth, std::optional(textWidth));
        // Positions are compared with a tolerance because they come out of divisions by the
        // visible plane.
        QVERIFY2(std::abs(*text.x - textX) < 1e-6, qPrintable(QString::number(*text.x)));
        // Adds half of the one line's height, 0.6 * 80, to get from the stored upper edge to the
        // centre.
        QVERIFY2(std::abs(*text.y + 48 - textCentreY) < 1e-6, qPrintable(QString::number(*text.y)));
        // The page is loaded again some time after the model has changed, so this has to wait and
        // cannot compare at once.
        QTRY_VERIFY(f->rig->loadCount() > loads);
    }

    // Undo puts the texts back where they were with the media, not only the media.
    void undoRestoresTheTexts()
    {
        scene()->setElements({recording(QStringLiteral("pw-media-rec")), title()});
        applyLayoutPreset(f->controller(), at(0), QStringLiteral("right-panel"));
        // Makes sure the preset moved the text at all; otherwise the comparisons after the undo
        // would hold without proving anything.
        QVERIFY(at(1).x != title().x);
        QVERIFY(f->undo.undo());
        QCOMPARE(at(1).x, title().x);
        QCOMPARE(at(1).y, title().y);
        QCOMPARE(at(1).textMaxWidth, title().textMaxWidth);
        QVERIFY(f->undo.redo());
        // The redo must bring the text back too: 0.2640625 * 1920 = 507.
        QVERIFY2(std::abs(*at(1).x - 0.2640625 * 1920) < 1e-6, qPrintable(QString::number(*at(1).x)));
    }

    void changesNothing_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("inScene");
        QTest::addColumn<bool>("exporting");
        // Presets are looked up by id, such as "right-panel"; the name shown to the user must not
        // match.
        QTest::newRow("display name is no id") << "Text Left" << true << false;
        QTest::newRow("empty id") << "" << true << false;
        QTest::newRow("element in no scene") << "right-panel" << false << false;
        // The preset is a valid one here, so only the running export can be what stops the change.
        QTest::newRow("while exporting") << "right-panel" << true << true;
    }
    void changesNothing()
    {
        QFETCH(QString, preset);
        QFETCH(bool, inScene);
        QFETCH(bool, exporting);
        scene()->setElements({recording(QStringLiteral("pw-media-rec")), title()});
        // The second element is never added to a scene, so the call has nothing to find by it.
        const SceneElement media = inScene ? at(0) : recording(QStringLiteral("pw-media-gone"));
        // Set before the state is taken, so the comparison below sees only what the layout calls
        // do.
        f->controller().setIsExporting(exporting);
        const QJsonObject before = f->state();
        // Catches a change that is announced although the state comes out equal.
        const int count = f->document->changeCount();
        applyLayoutPreset(f->controller(), media, preset);
        // The scene-level call names no element, so in the row with the missing element it would
        // rightly lay out the scene's own media and spoil the check.
        if (inScene)
            reapplyMediaLayouts(f->controller(), scene(), preset);
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(f->document->changeCount(), count);
        QCOMPARE(f->controller().layoutHintPulse(), 0);
    }

    // The scene-level change lays out every media element; one undo takes all back.
    void sceneLevelChangeCoversEveryMedia()
    {
        // Its framing was solved for landscape content and the content is then turned to portrait,
        // so the preset has to solve each media element by its own size.
        SceneElement second = recording(QStringLiteral("pw-media-two"));
        second.content->width = 1080;
        second.content->height = 1920;
        // The text stands between the two media, so the change has to pick elements by kind and
        // not by position.
        scene()->setElements({recording(QStringLiteral("pw-media-one")), title(), second});
        f->roundTrip([&] { reapplyMediaLayouts(f->controller(), scene(), QStringLiteral("left-panel")); },
                     QStringLiteral("Change Layout"));
        for (qsizetype i : {0, 2})
            QCOMPARE(at(i).framing->spec->presetID, std::optional<QString>(QStringLiteral("left-panel")));
        // The text is placed for the scene as a whole and lands where it does beside a single
        // recording, at x 1413.
        QVERIFY(std::abs(*at(1).x - 0.7359375 * 1920) < 1e-6);
        // Once per media element; the redo puts the stored elements back without a pulse.
        QCOMPARE(f->controller().layoutHintPulse(), 2);

        // The current layout's tile gives "centered" back.
        f->roundTrip([&] { reapplyMediaLayouts(f->controller(), scene(), QStringLiteral("centered")); },
                     QStringLiteral("Change Layout"));
        // The scene's layout id is read back, since it is what marks the current tile.
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional<QString>(QStringLiteral("centered")));
    }

    // "Change Frame": the catalogue's descriptor with the element's corner radius, the framing
    // solved again for it on the element's layout spec (or the default framing without one),
    // the other frame choices dropped, and a camera preset the new frame no longer offers
    // dropped in the same step.
    void deviceFrame_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("withSpec");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("presetAfter");
        QTest::newRow("flat into the phone") << "flat" << "iphone-17-pro-max" << true << "slow-push" << "slow-push";
        // This camera preset is offered only with a device, so it must be gone once the frame is
        // flat; "slow-push" above survives its change.
        QTest::newRow("phone to flat drops a device preset")
            << "iphone-17-pro-max" << "flat" << true << "device-turn" << "";
        // No spec means no preset to solve for, so the expected framing comes from the default
        // solver.
        QTest::newRow("without a layout spec") << "flat" << "iphone-17-pro-max" << false << "" << "";
    }
    void deviceFrame()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, withSpec);
        QFETCH(QString, preset);
        QFETCH(QString, presetAfter);
        SceneElement media = recording(QStringLiteral("pw-media-1"));
        media.frame = FrameCatalog::descriptor(from);
        // The shadow is one of the choices that must not carry over, whereas the corner radius
        // below must.
        media.frame->shadow = FrameDescriptor::ShadowPreset::intense;
        media.frame->cornerRadius = 0.2;
        media.framing->wrapperScale = 0.77; // no solver gives it: a new solve shows
        if (!withSpec)
            media.framing->spec.reset();
        const SceneElement text = title();
        scene()->setElements({media, text});
        if (!preset.isEmpty()) {
            // The scene gets a camera animation along with the preset, as a scene with a chosen
            // camera preset would have.
            scene()->setCameraPreset(preset);
            scene()->setCameraAnimation(AnimationProps{});
        }
        // The expected frame is the plain catalogue entry with nothing but the corner radius taken
        // over.
        std::optional<FrameDescriptor> frame = FrameCatalog::descriptor(to);
        frame->cornerRadius = 0.2;
        const OutputSize output{f->project().width(), f->project().height()};
        // Solved before the change and with the scene's camera, using the frame the element is
        // about to get and the spec it already has.
        const FramingState framing = withSpec
            ? elementPlaneGeometry(media.content, frame, *media.framing->spec, scene()->camera(), output).framing
            : defaultElementPlaneGeometry(media.content, frame, scene()->camera(), output);

        f->roundTrip([&] { setDeviceFrame(f->controller(), media, to); }, QStringLiteral("Change Frame"));
        QCOMPARE(at(0).frame, frame);
        QCOMPARE(at(0).framing, std::optional(framing));
        // Unlike a layout preset, a new frame leaves the texts where they are.
        QCOMPARE(at(1), text);
        QCOMPARE(scene()->cameraPreset().value_or(QString()), presetAfter);
        // Undone once more to compare the whole element, including the shadow and the odd scale,
        // and to see the dropped camera preset return in the same step.
        QVERIFY(f->undo.undo());
        QCOMPARE(at(0), media);
        QCOMPARE(scene()->cameraPreset().value_or(QString()), preset);
    }

    // Flat, a device, flat again: the corner radius the user set comes back with the flat
    // frame, and so does no radius at all.
    void frameRoundTripKeepsTheCornerRadius_data()
    {
        QTest::addColumn<std::optional<double>>("radius");
        QTest::newRow("24 %") << std::optional<double>(0.24);
        // A radius that was never set must come back unset and not as 0.
        QTest::newRow("none") << std::optional<double>();
    }
    void frameRoundTripKeepsTheCornerRadius()
    {
        QFETCH(std::optional<double>, radius);
        SceneElement media = recording(QStringLiteral("pw-media-1"));
        media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
        media.frame->cornerRadius = radius;
        scene()->setElements({media});
        setDeviceFrame(f->controller(), media, QStringLiteral("iphone-17-pro-max"));
        QCOMPARE(at(0).frame->catalogID, std::optional<QString>(QStringLiteral("iphone-17-pro-max")));
        // The second change starts from the stored element, since the local copy still has the
        // flat frame.
        setDeviceFrame(f->controller(), at(0), QStringLiteral("flat"));
        QCOMPARE(at(0).frame->catalogID, std::optional<QString>(QStringLiteral("flat")));
        QCOMPARE(at(0).frame->cornerRadius, radius);
    }

    // The frame id is valid, so the refusal can only come from the element that no scene holds.
    void deviceFrameOfAnElementInNoScene()
    {
        const QJsonObject before = f->state();
        setDeviceFrame(f->controller(), recording(QStringLiteral("pw-media-gone")), QStringLiteral("flat"));
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), 0);
    }

    // The preset would move the text if there were media, so an equal state shows that texts are
    // not laid out on their own.
    void sceneWithoutMediaIsLeftAlone()
    {
        scene()->setElements({title()});
        const QJsonObject before = f->state();
        reapplyMediaLayouts(f->controller(), scene(), QStringLiteral("right-panel"));
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), 0);
    }

    // The hint pulses once per applied layout until the user has dragged media.
    void hintPulsesUntilMediaWasDragged_data()
    {
        // An invalid variant stands for a key that was never written, which must act like false.
        QTest::addColumn<QVariant>("dragged");
        QTest::addColumn<int>("pulses");
        QTest::newRow("never set") << QVariant() << 1;
        QTest::newRow("false") << QVariant(false) << 1;
        QTest::newRow("true") << QVariant(true) << 0;
    }
    void hintPulsesUntilMediaWasDragged()
    {
        QFETCH(QVariant, dragged);
        QFETCH(int, pulses);
        if (dragged.isValid())
            QSettings().setValue(QString(kHasDraggedMediaLayoutKey), dragged);
        scene()->setElements({recording(QStringLiteral("pw-media-rec"))});
        applyLayoutPreset(f->controller(), at(0), QStringLiteral("fill"));
        // Shows that the layout was applied in every row; the flag affects only the hint and not
        // the change itself.
        QCOMPARE(at(0).framing->spec->fit, FramingSpec::Fit::cover);
        QCOMPARE(f->controller().layoutHintPulse(), pulses);
    }
};

KINORA_TEST_MAIN(LayoutPresetsTest)
#include "tst_layout_presets.moc"
