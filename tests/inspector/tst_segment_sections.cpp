// The zoom and callout sections' presenters on a real controller and a fake page: the seek when
// an edit begins, the live previews only while editing, one commit per changed edit (none for
// an unchanged one), the re-seed from the model without a preview, the mode and button
// layouts, and the sheets' buttons ignoring a second press while their sheet is prepared.
#include "controller/EditFixture.h"
#include "editing/RigFixtures.h"

#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CameraRig.h"
#include "editing/ZoomEdits.h"
#include "inspector/InspectorPanel.h"
#include "inspector/SegmentSectionModels.h"
#include "inspector/SegmentSections.h"
#include "widgets/inputs/ScrubField.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

// A text element: no hero, so nothing to aim at.
SceneElement sectionTextElement()
{
    return makeElement(SceneElement::Kind::text, QStringLiteral("Title"));
}

// Flat media without a recorded cursor: a hero the scene cannot follow.
SceneElement sectionMediaWithoutCursor()
{
    // Only the cursor track is removed. The hero stays, so a zoom on it can still be aimed by hand
    // although it cannot follow a cursor.
    SceneElement e = heroMedia();
    e.content->cursorSrc.reset();
    return e;
}

// Which part of a segment section a tip was given to.
QString segmentTipSiteRole(QWidget *site, ZoomSegmentSection *zoomSection, CalloutSegmentSection *calloutSection)
{
    // Either section may be null; the caller passes the one it built. The glyphs and the edit
    // button can be null as well, while the site passed in is a live widget, so a missing part
    // never matches.
    if (zoomSection) {
        if (site == zoomSection->modeInfoGlyph())
            return QStringLiteral("mode glyph");
        if (site == zoomSection->editInfoGlyph())
            return QStringLiteral("edit glyph");
        if (site == zoomSection->deleteButton())
            return QStringLiteral("delete");
        if (site == zoomSection->editButton())
            return QStringLiteral("edit");
        if (site == zoomSection->modeButton(true) || site == zoomSection->modeButton(false))
            return QStringLiteral("mode button");
    }
    if (calloutSection) {
        if (site == calloutSection->deleteButton())
            return QStringLiteral("delete");
        if (site == calloutSection->editButton())
            return QStringLiteral("edit");
    }
    // A tip on an unexpected widget gets this role and so shows up as a mismatch in the compared
    // lines, where dropping it would hide it.
    return QStringLiteral("other");
}

// A tip as one line: the site's role, title, message, shortcut as Qt writes it, the delay.
QString segmentTipLine(const QString &role, const InspectorTip &tip)
{
    // A missing message or shortcut becomes "-", so every line has five fields: "delete | Delete
    // Zoom | - | Del | standard" for the trash button where Qt writes the key as Del. Expected and
    // recorded tips both pass through here, so the platform's way of writing keys cancels out.
    return QStringList{role, tip.title, tip.message.value_or(QStringLiteral("-")),
                       tip.shortcut ? QKeySequence(*tip.shortcut).toString(QKeySequence::NativeText)
                                    : QStringLiteral("-"),
                       tip.delay == TipDelay::eager ? QStringLiteral("eager") : QStringLiteral("standard")}
        .join(QStringLiteral(" | "));
}

// The tests compare these two texts whole, in the tips and in the controls' accessible
// descriptions. A change of wording in the section has to be repeated here.
const QString kZoomAimMessage =
    QStringLiteral("Follow Cursor tracks the recorded cursor through this zoom; Manual aims at a spot you choose");
const QString kZoomTargetMessage =
    QStringLiteral("Choose where the zoom aims and how strong it is. Double-clicking the timeline chip opens this too");

// Sends the enter or leave event straight to the widget, so the test does not depend on where the
// real pointer is. sendEvent delivers before it returns, and the hover state can be checked on the
// next line.
void hoverSegmentGlyph(QWidget *site, bool inside)
{
    if (inside) {
        QEnterEvent event(QPointF(2, 2), site->mapTo(site->window(), QPointF(2, 2)), site->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(site, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(site, &event);
    }
}

} // namespace

// Most cases use a segment from 2 to 6 s in the first of two 10 s scenes. That scene starts at 0,
// so its times equal the project's global times, and a seek into the segment lands at its middle,
// 4. Edits are bracketed by setLevelEditing or setKnobEditing, true then false; the closing call
// is where a commit may happen.
class SegmentSectionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;

    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene(int i = 0) { return project().scenes().at(i); }

    // Two 10 s scenes, the first selected and holding `elements`.
    void scenes(const QList<SceneElement> &elements)
    {
        f->scenes({QStringLiteral("One"), QStringLiteral("Two")}, {10, 10});
        scene()->setElements(elements);
        // The second scene gets the same elements, so a segment placed there has the same hero,
        // and the scene not being selected is the only difference.
        scene(1)->setElements(elements);
        // Building the scenes may have run scripts on the fake page. Clearing them lets the poke
        // counts start from zero.
        f->rig->scripts.clear();
    }

    // Counts the scripts that mention the camera, which is how a live zoom preview shows on the
    // fake page.
    qsizetype cameraPokes() { return f->rig->ranWith(QStringLiteral("'pw-camera'")).size(); }
    QStringList calloutPokes(const QString &key)
    {
        // Looks for the assignment of one knob's value; for "dim" the text searched for is
        // o["dim"]=.
        return f->rig->ranWith(QStringLiteral("o[\"%1\"]=").arg(key));
    }

    // Types `text` over a scrub field's number and presses Return: one edit, begun and ended.
    static void typeIntoSegmentField(widgets::ScrubField *field, const QString &text)
    {
        // The click on the catcher opens the number for typing. The wait for selected text
        // matters: Backspace then removes the whole old number, whereas without a selection it
        // would take one character and the new text would join the rest.
        QTest::mouseClick(field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        QLineEdit *number = field->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
        QTRY_VERIFY(number->hasSelectedText());
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClicks(number, text);
        QTest::keyClick(number, Qt::Key_Return);
    }

private slots:
    // QTest runs init and cleanup around each test function and each of its data rows, so no undo
    // history, selection or script list carries over. The models and panels are locals of the
    // tests and are gone before cleanup destroys the controller they refer to.
    void init() { f = std::make_unique<EditFixture>(); }
    void cleanup() { f.reset(); }

    // ---- Zoom ----

    void levelEditSeeksOnlyFromOutside_data()
    {
        QTest::addColumn<double>("playhead");
        QTest::addColumn<double>("after");
        // The middle of the segment is (2 + 6) / 2 = 4. A playhead at 3 already shows the zoom, so
        // it is left alone.
        QTest::newRow("outside: to the middle") << 1.0 << 4.0;
        QTest::newRow("inside: stays") << 3.0 << 3.0;
    }
    void levelEditSeeksOnlyFromOutside()
    {
        QFETCH(double, playhead);
        QFETCH(double, after);
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        project().setGlobalTime(playhead);
        ZoomSectionModel model(controller(), scene(), z.id);
        model.setLevelEditing(true);
        QCOMPARE(project().globalTime(), after);
        // A second begin within the same edit does not seek again.
        project().setGlobalTime(9);
        // The playhead at 9 is outside the segment again, so a begin that was not recognised as a
        // repeat would move it back to 4.
        model.setLevelEditing(true);
        QCOMPARE(project().globalTime(), 9.0);
    }

    void levelPreviewsOnlyWhileEditing()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        project().setGlobalTime(4);
        ZoomSectionModel model(controller(), scene(), z.id);
        // No edit has begun, so this value must reach neither the page nor the model.
        model.editLevel(2);
        // Pokes arrive with a delay, so a count of zero means something only after pending work
        // has run.
        ControllerRig::settle();
        QCOMPARE(cameraPokes(), 0);
        model.setLevelEditing(true);
        model.editLevel(2.5);
        QTRY_COMPARE(cameraPokes(), 1);
        QCOMPARE(scene()->zoomSegments().first().level, 1.5); // the model is untouched
    }

    // Released at the start value (within 1e-9): the stored level is posed, no step.
    void unchangedLevelPosesTheStoredOne()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        project().setGlobalTime(4);
        ZoomSectionModel model(controller(), scene(), z.id);
        // stepsOf returns how many undo steps the callback produced. The playhead already stands
        // inside the zoom, so beginning the edit moves nothing.
        const int steps = f->stepsOf([&] {
            model.setLevelEditing(true);
            model.editLevel(2);
            // The difference of 1e-10 is too small to count as a change at the end, yet the value
            // is still previewed like any other while the edit runs.
            model.editLevel(1.5 + 1e-10);
            model.setLevelEditing(false);
        });
        QCOMPARE(steps, 0);
        QTRY_COMPARE(cameraPokes(), 3); // 2, 1.5 + 1e-10, and the stored level at the end
        QCOMPARE(scene()->zoomSegments().first().level, 1.5);
    }

    void changedLevelIsOneStep()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        ZoomSectionModel model(controller(), scene(), z.id);
        // The two values within one edit must merge into a single step that holds the last of
        // them, 2.25. The value is still in place after the helper has gone through undo and redo.
        f->roundTrip(
            [&] {
                model.setLevelEditing(true);
                model.editLevel(1.8);
                model.editLevel(2.25);
                model.setLevelEditing(false);
            },
            QStringLiteral("Change Zoom Level"));
        QCOMPARE(scene()->zoomSegments().first().level, 2.25);
    }

    // A zoom of a scene that is not the selected one: no seek, no preview, yet the commit.
    void zoomOfAnotherSceneCommitsWithoutPreview()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        // The zoom belongs to the second scene while the first stays selected and the playhead
        // rests at 1. Moving the playhead or posing the camera here would disturb a scene that
        // does not show this zoom.
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(1);
        ZoomSectionModel model(controller(), scene(1), z.id);
        const int steps = f->stepsOf([&] {
            model.setLevelEditing(true);
            model.editLevel(2);
            model.setLevelEditing(false);
        });
        QCOMPARE(steps, 1);
        QCOMPARE(project().globalTime(), 1.0);
        // Waiting first makes the zero below meaningful, because a delayed preview would otherwise
        // be missed.
        ControllerRig::settle();
        QCOMPARE(cameraPokes(), 0);
        QCOMPARE(scene(1)->zoomSegments().first().level, 2.0);
    }

    // An undo (or an edit elsewhere) moves the field, without a preview.
    void undoMovesTheFieldWithoutPreview()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        project().setGlobalTime(4);
        ZoomSectionModel model(controller(), scene(), z.id);
        QSignalSpy changed(&model, &ZoomSectionModel::changed);
        // The explicit group gathers the change into one undo step, so the single undo below takes
        // it back whole.
        f->undo.beginGroup();
        editing::setZoomLevel(controller(), scene(), z.id, 2.5);
        f->undo.endGroup();
        QCOMPARE(model.level(), 2.5);
        // Drops whatever the change itself sent, so the later count covers the undo alone.
        f->rig->scripts.clear();
        QVERIFY(f->undo.undo());
        QCOMPARE(model.level(), 1.5);
        // One signal is due for the change and one for the undo. More are accepted, since repeated
        // notifications do no harm to the field.
        QVERIFY(changed.count() >= 2);
        ControllerRig::settle();
        QCOMPARE(cameraPokes(), 0);
    }

    // The mode row and the buttons by autoTarget, cursor support and the hero's extent.
    void zoomLayouts_data()
    {
        // The flag has three states, but an absent one reads as following: only a stored false
        // means Manual.
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<QString>("hero"); // "cursor", "flat" (no cursor track) or "none"
        QTest::addColumn<bool>("modeRow");
        QTest::addColumn<bool>("aims");
        const std::optional<bool> absent;
        const std::optional<bool> manual(false);
        QTest::newRow("absent, support") << absent << "cursor" << true << false;
        QTest::newRow("false, support") << manual << "cursor" << true << true;
        // The absent flag asks to follow, but the media has no cursor track. Nothing can be
        // followed, so the aiming button is offered although Manual was never chosen.
        QTest::newRow("absent, no support") << absent << "flat" << false << true;
        QTest::newRow("false, no support") << manual << "flat" << false << true;
        // Without a hero there is neither a cursor to follow nor a place to aim at, so deleting is
        // all that remains, whatever the flag says.
        QTest::newRow("absent, no hero") << absent << "none" << false << false;
        QTest::newRow("false, no hero") << manual << "none" << false << false;
    }
    void zoomLayouts()
    {
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(QString, hero);
        QFETCH(bool, modeRow);
        QFETCH(bool, aims);
        scenes({hero == QLatin1String("cursor") ? heroMedia()
                : hero == QLatin1String("flat") ? sectionMediaWithoutCursor()
                                                : sectionTextElement()});
        const ZoomSegment z = zoom(2, 6, 1.5, autoTarget);
        scene()->setZoomSegments({z});
        ZoomSectionModel model(controller(), scene(), z.id);
        QCOMPARE(model.showsModeRow(), modeRow);
        // This reflects the stored flag alone. It stays true for an absent flag even where the
        // hero cannot be followed, so it must not be read as "following is possible".
        QCOMPARE(model.followsCursor(), autoTarget != std::optional<bool>(false));
        QCOMPARE(model.buttons(), aims ? SegmentButtons::editAndDelete : SegmentButtons::deleteOnly);
    }

    // Where there is no Mode row, the section says why Follow Cursor is not offered.
    void missingModeRowSaysWhy_data()
    {
        QTest::addColumn<QString>("hero"); // "cursor", "device" (a recording on a phone), "flat", "none"
        QTest::addColumn<QString>("said"); // empty: the Mode row shows, and nothing is said
        // "Flat" in this row's name means shown without a device frame. The hero value "flat" is
        // something else: media that has lost its cursor track.
        QTest::newRow("a flat recording") << "cursor" << QString();
        QTest::newRow("a recording on a device") << "device" << "shows it on a device";
        QTest::newRow("media without a cursor track") << "flat" << "needs a screen recording with its cursor track";
        QTest::newRow("no media") << "none" << "needs a screen recording with its cursor track";
    }
    void missingModeRowSaysWhy()
    {
        QFETCH(QString, hero);
        QFETCH(QString, said);
        SceneElement element = hero == QLatin1String("flat") ? sectionMediaWithoutCursor()
                               : hero == QLatin1String("none") ? sectionTextElement()
                                                               : heroMedia();
        if (hero == QLatin1String("device")) {
            // The cursor track stays on the element and only the frame changes, so the reason
            // given must be the device and not a missing recording.
            FrameDescriptor phone;
            phone.style = FrameDescriptor::Style::device;
            phone.catalogID = QStringLiteral("iphone-17-pro-max");
            element.frame = phone;
        }
        scenes({element});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        // The panel builds its section in answer to the selection, so the section can be looked up
        // only after this call.
        selectZoomSegment(controller(), z.id);
        auto *section = panel.findChild<ZoomSegmentSection *>();
        QVERIFY(section);
        QTRY_VERIFY(section->isVisible());
        // The Mode row and the explanation exclude each other: exactly one of them is visible in
        // each data row.
        QCOMPARE(section->modeRow()->isVisible(), said.isEmpty());
        QCOMPARE(section->modeAbsence()->isVisible(), !said.isEmpty());
        // An empty text is contained in any string, so the wording is checked only where something
        // should be said. The columns hold fragments, which leaves the rest of the sentence free
        // to change.
        if (!said.isEmpty())
            QVERIFY2(section->modeAbsence()->text().contains(said), qPrintable(section->modeAbsence()->text()));
    }

    void modeChoice()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5, std::nullopt);
        scene()->setZoomSegments({z});
        ZoomSectionModel model(controller(), scene(), z.id);
        // An absent flag already means following. Choosing that mode must not write an explicit
        // true, which would add an undo step with no visible effect.
        QCOMPARE(f->stepsOf([&] { model.chooseMode(true); }), 0); // already following
        f->roundTrip([&] { model.chooseMode(false); }, QStringLiteral("Change Zoom Target"));
        QVERIFY(!model.followsCursor());
        QCOMPARE(model.buttons(), SegmentButtons::editAndDelete);
    }

    void zoomDeleteClearsTheSelection()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene()->setZoomSegments({z});
        // The zoom is selected first; otherwise the empty selection at the end would prove nothing
        // about the deletion.
        selectZoomSegment(controller(), z.id);
        ZoomSectionModel model(controller(), scene(), z.id);
        f->roundTrip([&] { model.remove(); }, QStringLiteral("Delete Zoom"));
        QVERIFY(!controller().selectedZoomSegmentID());
    }

    // A second press of "Edit…" while the sheet is prepared starts no second preparation.
    void aimingIgnoresASecondPress()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5, false);
        scene()->setZoomSegments({z});
        project().setGlobalTime(4);
        ZoomSectionModel model(controller(), scene(), z.id);
        // The script that puts this scene's camera at rest serves as the mark of a preparation,
        // since preparing the sheet sends it.
        const QString rest = editing::cameraRigScript(*scene()->compositionID(), editing::RigPose{});
        // What one preparation sends to the page…
        model.openTarget();
        QTRY_VERIFY(!model.isOpeningTarget());
        ControllerRig::settle();
        // The count is measured and not written down, so the test still holds if one preparation
        // comes to send this script more or fewer times.
        const qsizetype once = f->rig->scripts.count(rest);
        QVERIFY(once > 0);
        f->rig->scripts.clear();
        // …is what two presses in a row send.
        model.openTarget();
        // Preparation is still running when openTarget returns. The second press therefore falls
        // into the middle of it, which is the case under test.
        QVERIFY(model.isOpeningTarget());
        model.openTarget();
        QTRY_VERIFY(!model.isOpeningTarget());
        ControllerRig::settle();
        QCOMPARE(f->rig->scripts.count(rest), once);
    }

    // ---- Callout ----

    void knobs_data()
    {
        // Each row stores one value, edits to another and names what must be stored afterwards.
        // The key selects the knob in the model and also the assignment looked for in the page's
        // scripts.
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("edited");
        QTest::addColumn<double>("result");
        QTest::addColumn<QString>("action"); // empty: no step
        QTest::newRow("zoom") << "zoom" << 1.2 << 1.35 << 1.35 << "Change Callout Zoom";
        // The zoom knob ends at 1.5, so 1.6 is stored as 1.5. That still differs from the 1.2
        // before, hence one step.
        QTest::newRow("zoom 1.6 stored as 1.5") << "zoom" << 1.2 << 1.6 << 1.5 << "Change Callout Zoom";
        // Clamping comes before the comparison: 1.6 becomes 1.5, which equals the stored value,
        // and so no step is made.
        QTest::newRow("zoom clamped to what it holds") << "zoom" << 1.5 << 1.6 << 1.5 << "";
        QTest::newRow("dim") << "dim" << 0.5 << 0.3 << 0.3 << "Change Callout Dim";
        // The lower end is clamped too: -0.2 becomes 0, which differs from 0.5 and is committed.
        QTest::newRow("glow below 0") << "glow" << 0.5 << -0.2 << 0.0 << "Change Callout Glow";
        QTest::newRow("radius") << "radius" << 0.1 << 0.4 << 0.4 << "Change Callout Radius";
        QTest::newRow("radius back where it was") << "radius" << 0.1 << 0.1 + 1e-10 << 0.1 << "";
    }
    void knobs()
    {
        QFETCH(QString, key);
        QFETCH(double, stored);
        QFETCH(double, edited);
        QFETCH(double, result);
        QFETCH(QString, action);
        scenes({heroMedia()});
        CalloutSegment c = editing::newCallout({2, 6});
        // The knob's entry holds a pointer to a member of CalloutSegment. The arrow binds tighter
        // than .*, so the field is looked up first and then applied to c, which lets one test body
        // serve all knobs.
        c.*calloutKnob(key)->field = stored;
        scene()->setCalloutSegments({c});
        project().setGlobalTime(1);
        CalloutSectionModel model(controller(), scene(), c.id);
        QCOMPARE(model.value(key), stored);
        const int steps = f->stepsOf([&] {
            model.setKnobEditing(key, true);
            QCOMPARE(project().globalTime(), 4.0); // one seek into the callout
            // 9 lies outside the callout, so a second seek would be seen as a jump back to 4.
            project().setGlobalTime(9);
            model.setKnobEditing(key, true); // the same knob again: no second seek
            QCOMPARE(project().globalTime(), 9.0);
            model.editKnob(key, edited);
            // Another knob changing meanwhile pokes nothing.
            model.editKnob(key == QLatin1String("dim") ? QStringLiteral("glow") : QStringLiteral("dim"), 0.9);
            model.setKnobEditing(key, false);
        });
        QCOMPARE(steps, action.isEmpty() ? 0 : 1);
        if (!action.isEmpty())
            QCOMPARE(f->undo.undoActionName(), action);
        // The tolerance of 1e-12 is finer than the 1e-10 of the last data row, so writing the
        // nearly equal edited value in place of keeping 0.1 would fail here.
        QVERIFY(std::abs(scene()->calloutSegments().first().*calloutKnob(key)->field - result) < 1e-12);
        ControllerRig::settle();
        // The edited knob must have been previewed even in the rows that commit nothing.
        QVERIFY(!calloutPokes(key).isEmpty());
        // Covers the stray 0.9 given to a knob that was not being edited: neither that knob nor
        // the remaining ones may have reached the page.
        for (const CalloutKnob &other : calloutKnobs()) {
            if (other.key != key)
                QVERIFY2(calloutPokes(other.key).isEmpty(), qPrintable(other.key));
        }
    }

    // The guard against a second seek belongs to the knob, not to the section. Going from dim to
    // glow without ending dim counts as a new edit and brings the playhead from 9 back to 4.
    void otherKnobSeeksAgain()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        project().setGlobalTime(1);
        CalloutSectionModel model(controller(), scene(), c.id);
        model.setKnobEditing(QStringLiteral("dim"), true);
        QCOMPARE(project().globalTime(), 4.0);
        project().setGlobalTime(9);
        model.setKnobEditing(QStringLiteral("glow"), true);
        QCOMPARE(project().globalTime(), 4.0);
    }

    // The callout disappears while one of its knobs is being edited. Ending the edit must look it
    // up afresh and find nothing: no step is made, and the value held by the model does not bring
    // the callout back.
    void removedMeanwhileCommitsNothing()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        CalloutSectionModel model(controller(), scene(), c.id);
        model.setKnobEditing(QStringLiteral("glow"), true);
        model.editKnob(QStringLiteral("glow"), 0.9);
        scene()->setCalloutSegments({});
        QCOMPARE(f->stepsOf([&] { model.setKnobEditing(QStringLiteral("glow"), false); }), 0);
        QVERIFY(scene()->calloutSegments().isEmpty());
    }

    void undoMovesTheKnobWithoutPoke()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        project().setGlobalTime(4);
        CalloutSectionModel model(controller(), scene(), c.id);
        model.setKnobEditing(QStringLiteral("dim"), true);
        model.editKnob(QStringLiteral("dim"), 0.95);
        // The group encloses only the end of the edit, because that is where the commit happens;
        // the previews before it record nothing to undo.
        f->undo.beginGroup();
        model.setKnobEditing(QStringLiteral("dim"), false);
        f->undo.endGroup();
        QCOMPARE(scene()->calloutSegments().first().dim, 0.95);
        // The previews of the edit must have run before the list is cleared. A late one would
        // otherwise be taken for a poke caused by the undo.
        ControllerRig::settle();
        f->rig->scripts.clear();
        QVERIFY(f->undo.undo());
        // c is the local copy from before the edit, so it still holds the original dim to compare
        // with.
        QCOMPARE(model.value(QStringLiteral("dim")), c.dim);
        ControllerRig::settle();
        QVERIFY(calloutPokes(QStringLiteral("dim")).isEmpty());
    }

    void calloutLayouts_data()
    {
        QTest::addColumn<bool>("hero");
        QTest::newRow("hero with extent") << true;
        QTest::newRow("no hero") << false;
    }
    // A callout has no mode, so the hero alone decides: with one, its region can be edited;
    // without one, only deletion is offered.
    void calloutLayouts()
    {
        QFETCH(bool, hero);
        scenes({hero ? heroMedia() : sectionTextElement()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        CalloutSectionModel model(controller(), scene(), c.id);
        QCOMPARE(model.buttons(), hero ? SegmentButtons::editAndDelete : SegmentButtons::deleteOnly);
    }

    void calloutDelete()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        // Selecting the callout first gives the deletion a selection to clear.
        editing::selectCalloutSegment(controller(), c.id);
        CalloutSectionModel model(controller(), scene(), c.id);
        f->roundTrip([&] { model.remove(); }, QStringLiteral("Delete Callout"));
        QVERIFY(!controller().selectedCalloutSegmentID());
    }

    void regionIgnoresASecondPress()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        project().setGlobalTime(4);
        CalloutSectionModel model(controller(), scene(), c.id);
        // The picker's pose for this scene is sent once per preparation, so counting it tells how
        // many preparations ran.
        const QString pose = editing::calloutPickerPoseScript(*scene()->compositionID());
        model.openRegion();
        QVERIFY(model.isOpeningRegion());
        model.openRegion();
        QTRY_VERIFY(!model.isOpeningRegion());
        ControllerRig::settle();
        // Two presses, one pose. The wait before this also catches a second preparation that would
        // have started late.
        QCOMPARE(f->rig->ranWith(pose).size(), 1);
    }

    // ---- Tips ----

    // Every tip of a section's rows, by layout: the explanations hang on eager info glyphs
    // beside the mode buttons and "Edit…", the trash buttons name the Delete key as their
    // shortcut, and nothing else of the rows carries a tip.
    void segmentTips_data()
    {
        QTest::addColumn<QString>("segment"); // "zoom" or "callout"
        QTest::addColumn<bool>("hero");
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<QStringList>("tips");
        // The expected tips go through the same formatter as the recorded ones, so a mismatch
        // prints as two readable lists.
        const QString aim = segmentTipLine(QStringLiteral("mode glyph"),
                                           {QStringLiteral("Zoom Aim"), kZoomAimMessage, std::nullopt, TipDelay::eager});
        const QString target = segmentTipLine(
            QStringLiteral("edit glyph"), {QStringLiteral("Zoom Target"), kZoomTargetMessage, std::nullopt, TipDelay::eager});
        const auto deleteTip = [](const QString &title) {
            return segmentTipLine(QStringLiteral("delete"),
                                  {title, std::nullopt, QKeyCombination(Qt::Key_Delete), TipDelay::standard});
        };
        QTest::newRow("zoom, manual") << "zoom" << true << std::optional<bool>(false)
                                      << QStringList{aim, target, deleteTip(QStringLiteral("Delete Zoom"))};
        // While the zoom follows the cursor there is no "Edit…" button, so its glyph and
        // explanation are missing from the list as well.
        QTest::newRow("zoom, following the cursor")
            << "zoom" << true << std::optional<bool>() << QStringList{aim, deleteTip(QStringLiteral("Delete Zoom"))};
        QTest::newRow("zoom, nothing to aim at")
            << "zoom" << false << std::optional<bool>(false) << QStringList{deleteTip(QStringLiteral("Delete Zoom"))};
        QTest::newRow("callout") << "callout" << true << std::optional<bool>()
                                 << QStringList{deleteTip(QStringLiteral("Delete this callout"))};
        // With no hero the callout's row carries no tip at all, not even on its delete button.
        // This differs from the zoom, whose lone delete button keeps its tip.
        QTest::newRow("callout, no region to draw") << "callout" << false << std::optional<bool>() << QStringList{};
    }
    void segmentTips()
    {
        QFETCH(QString, segment);
        QFETCH(bool, hero);
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(QStringList, tips);
        scenes({hero ? heroMedia() : sectionTextElement()});
        // A section may rebuild a row and destroy widgets whose tips were already recorded.
        // QPointer turns null in that case, and the loop below skips such entries.
        QList<std::pair<QPointer<QWidget>, InspectorTip>> recorded;
        const InspectorTipHook hook = [&recorded](QWidget *site, const InspectorTip &tip) {
            recorded.append({site, tip});
        };
        std::unique_ptr<ZoomSegmentSection> zoomSection;
        std::unique_ptr<CalloutSegmentSection> calloutSection;
        if (segment == QLatin1String("zoom")) {
            const ZoomSegment z = zoom(2, 6, 1.5, autoTarget);
            scene()->setZoomSegments({z});
            zoomSection = std::make_unique<ZoomSegmentSection>(controller(), scene(), z.id, hook);
        } else {
            const CalloutSegment c = editing::newCallout({2, 6});
            scene()->setCalloutSegments({c});
            calloutSection = std::make_unique<CalloutSegmentSection>(controller(), scene(), c.id, hook);
        }
        // The two section types share only a base class, so one branch is cast to QWidget to give
        // the conditional a common type.
        QWidget *section = zoomSection ? static_cast<QWidget *>(zoomSection.get()) : calloutSection.get();
        QStringList lines;
        for (const auto &[site, tip] : recorded) {
            // isVisibleTo answers whether the widget would show if the section did, so the section
            // need not be opened. It leaves out parts that are hidden on purpose.
            if (site && site->isVisibleTo(section)) // the mode row stays hidden without cursor following
                lines << segmentTipLine(segmentTipSiteRole(site, zoomSection.get(), calloutSection.get()), tip);
        }
        // Both lists are sorted because the order in which a section hands out its tips is not
        // part of what is tested.
        lines.sort();
        tips.sort();
        QCOMPARE(lines, tips);
        // The Delete key is the window's: no button of the row takes it for itself.
        QAbstractButton *remove = zoomSection ? zoomSection->deleteButton() : calloutSection->deleteButton();
        QVERIFY(remove->shortcut().isEmpty());
    }

    // Switching to Manual builds the aiming row anew: its glyph and the trash's tip come with it.
    void manualModeBringsTheTargetGlyph()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5, std::nullopt);
        scene()->setZoomSegments({z});
        QStringList titles;
        ZoomSegmentSection section(controller(), scene(), z.id,
                                   [&titles](QWidget *, const InspectorTip &tip) { titles << tip.title; });
        QVERIFY(!section.editInfoGlyph());
        // Forgets the tips given during construction, so the list below holds just what the change
        // of mode brings.
        titles.clear();
        section.model().chooseMode(false);
        QVERIFY(section.editInfoGlyph());
        titles.sort();
        // "Zoom Aim" is absent from the list: the mode row stays as it was, and only the row with
        // the aiming and delete buttons is built again.
        QCOMPARE(titles, (QStringList{QStringLiteral("Delete Zoom"), QStringLiteral("Zoom Target")}));
        section.model().chooseMode(true);
        QVERIFY(!section.editInfoGlyph());
    }

    // The glyph stands just after the mode buttons and "Edit…", centred on them; the controls
    // carry its explanation for screen readers, the glyph itself none.
    void glyphsStandBesideWhatTheyExplain()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5, false);
        scene()->setZoomSegments({z});
        // The empty hook stands for a window without tips of its own. The section then falls back
        // to plain tool tips, which the end of this test reads.
        ZoomSegmentSection section(controller(), scene(), z.id, {});
        section.resize(300, section.sizeHint().height());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // Both rectangles are mapped into the section's coordinates, since a control and its glyph
        // may have different parents and their own positions could not be compared.
        const auto besides = [&section](QWidget *control, QWidget *glyph) {
            const QRect c(control->mapTo(&section, QPoint()), control->size());
            const QRect g(glyph->mapTo(&section, QPoint()), glyph->size());
            // QRect::right() is the last pixel inside, left + width - 1, so 1 is added to reach
            // the edge. A control 40 wide at 0 has right() = 39, and its glyph must start at 45.
            QVERIFY2(g.left() - (c.right() + 1) == 5, qPrintable(QStringLiteral("gap %1").arg(g.left() - c.right() - 1)));
            // One pixel of slack, because the centres of an odd and an even height cannot coincide
            // on whole pixels.
            QVERIFY(std::abs(g.center().y() - c.center().y()) <= 1);
        };
        besides(section.modeButton(false), section.modeInfoGlyph());
        besides(section.editButton(), section.editInfoGlyph());
        QCOMPARE(section.modeButton(true)->accessibleDescription(), kZoomAimMessage);
        QCOMPARE(section.modeButton(false)->accessibleDescription(), kZoomAimMessage);
        QCOMPARE(section.editButton()->accessibleDescription(), kZoomTargetMessage);
        QVERIFY(section.modeInfoGlyph()->accessibleDescription().isEmpty());
        // The glyph takes no focus and has no description of its own, so keyboard and screen
        // reader users meet the explanation once, on the control.
        QVERIFY(section.modeInfoGlyph()->focusPolicy() == Qt::NoFocus);
        // Without the window's tips the glyph's plain tool tip explains; the trash names the key.
        QCOMPARE(section.modeInfoGlyph()->toolTip(), QStringLiteral("Zoom Aim\n") + kZoomAimMessage);
        QCOMPARE(section.deleteButton()->toolTip(), QStringLiteral("Delete Zoom\nDel"));
    }

    // The glyph brightens while the pointer is over it and dims again when it leaves.
    void infoGlyphFollowsTheHover()
    {
        InfoGlyph glyph;
        glyph.show();
        QVERIFY(QTest::qWaitForWindowExposed(&glyph));
        QCOMPARE(glyph.emphasis(), 0.0);
        // The symbol is drawn: some of the glyph differs from the window behind it.
        const QImage painted = glyph.grab().toImage();
        const QRgb background = glyph.palette().color(QPalette::Window).rgb();
        // Counts the pixels that differ from the window colour. The low threshold proves that
        // something was drawn without fixing the symbol's shape or its smoothing.
        int inked = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x)
                inked += painted.pixel(x, y) != background;
        }
        QVERIFY2(inked > 5, qPrintable(QString::number(inked)));
        hoverSegmentGlyph(&glyph, true);
        QVERIFY(glyph.isHovered());
        // The hover state flips at once, while the emphasis needs time to reach 1, so the first is
        // checked directly and the second is waited for.
        QTRY_COMPARE(glyph.emphasis(), 1.0);
        hoverSegmentGlyph(&glyph, false);
        QVERIFY(!glyph.isHovered());
        QTRY_COMPARE(glyph.emphasis(), 0.0);
    }

    // ---- The sections in the panel ----

    void zoomSectionInThePanel()
    {
        scenes({heroMedia()});
        const ZoomSegment z = zoom(2, 6, 1.5, std::nullopt);
        scene()->setZoomSegments({z});
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        selectZoomSegment(controller(), z.id);
        auto *section = panel.findChild<ZoomSegmentSection *>();
        QVERIFY(section);
        QVERIFY(panel.section(QStringLiteral("Zoom")));
        QCOMPARE(section->levelField()->value(), 1.5);
        QVERIFY(section->modeRow()->isVisible());
        // The absent flag shows as Follow Cursor in the mode buttons too.
        QVERIFY(section->modeButton(true)->isChecked());
        QVERIFY(!section->editButton()); // following the cursor: "Delete Zoom" alone
        QCOMPARE(section->deleteButton()->text(), QStringLiteral("Delete Zoom"));
        // The Level field: one edit, one step.
        QCOMPARE(f->stepsOf([&] { typeIntoSegmentField(section->levelField(), QStringLiteral("2.25")); }), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Zoom Level"));
        QCOMPARE(scene()->zoomSegments().first().level, 2.25);
        // Manual: the aiming button and a trash button whose tip names the Delete key.
        QCOMPARE(f->stepsOf([&] { QTest::mouseClick(section->modeButton(false), Qt::LeftButton); }), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Zoom Target"));
        QVERIFY(section->modeButton(false)->isChecked());
        // The same section object is asked again after the switch: it has built its aiming button
        // anew, so a button pointer fetched earlier must not be kept.
        QVERIFY(section->editButton());
        QCOMPARE(section->editButton()->text(), QStringLiteral("Edit\u2026"));
        QCOMPARE(section->deleteButton()->toolTip(), QStringLiteral("Delete Zoom\nDel"));
        // Undo moves the field back.
        QVERIFY(f->undo.undo());
        // The first undo takes back the change of mode, this second one the change of level, so
        // the field returns to 1.5 and the mode to following.
        QVERIFY(f->undo.undo());
        QCOMPARE(section->levelField()->value(), 1.5);
        QVERIFY(section->modeButton(true)->isChecked());
        // Delete: the selection clears and the section goes.
        QTest::mouseClick(section->deleteButton(), Qt::LeftButton);
        QVERIFY(scene()->zoomSegments().isEmpty());
        QVERIFY(!controller().selectedZoomSegmentID());
        // The model and the selection change at once, but the widget may go only after the event
        // loop has run, hence the wait.
        QTRY_VERIFY(!panel.findChild<ZoomSegmentSection *>());
    }

    // The "Edit…" button is disabled while its sheet is prepared: a double press prepares once.
    void editButtonWaitsForItsSheet()
    {
        scenes({heroMedia()});
        // The explicit false puts the zoom in Manual, the mode in which this hero has an "Edit…"
        // button to press.
        const ZoomSegment z = zoom(2, 6, 1.5, false);
        scene()->setZoomSegments({z});
        project().setGlobalTime(4);
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        selectZoomSegment(controller(), z.id);
        auto *section = panel.findChild<ZoomSegmentSection *>();
        QVERIFY(section && section->editButton());
        QTest::mouseClick(section->editButton(), Qt::LeftButton);
        // Checked right after the click with no event processing in between, so the button must be
        // disabled by the press itself and not by a later update.
        QVERIFY(!section->editButton()->isEnabled());
        QVERIFY(section->model().isOpeningTarget());
        // The button must come back once the preparation has ended, or the sheet could not be
        // opened a second time.
        QTRY_VERIFY(section->editButton()->isEnabled());
    }

    void calloutSectionInThePanel()
    {
        scenes({heroMedia()});
        const CalloutSegment c = editing::newCallout({2, 6});
        scene()->setCalloutSegments({c});
        InspectorPanel panel(controller());
        panel.resize(300, 600);
        panel.show();
        editing::selectCalloutSegment(controller(), c.id);
        auto *section = panel.findChild<CalloutSegmentSection *>();
        QVERIFY(section);
        QVERIFY(panel.section(QStringLiteral("Callout")));
        // Each field must start from its own member of the callout. Walking the knob table means a
        // knob added there is checked here without a change to the test.
        for (const CalloutKnob &knob : calloutKnobs())
            QCOMPARE(section->knobField(knob.key)->value(), c.*knob.field);
        // Goes through the real field: click, typing and Return form one edit and so one step, as
        // with the zoom's level.
        QCOMPARE(f->stepsOf([&] { typeIntoSegmentField(section->knobField(QStringLiteral("glow")), QStringLiteral("0.8")); }),
                 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Callout Glow"));
        QCOMPARE(scene()->calloutSegments().first().glow, 0.8);
        QCOMPARE(section->editButton()->text(), QStringLiteral("Edit Region\u2026"));
        QCOMPARE(section->deleteButton()->toolTip(), QStringLiteral("Delete this callout\nDel"));
        QTest::mouseClick(section->deleteButton(), Qt::LeftButton);
        QVERIFY(scene()->calloutSegments().isEmpty());
        QTRY_VERIFY(!panel.findChild<CalloutSegmentSection *>());
    }
};

KINORA_TEST_MAIN(SegmentSectionsTest)
#include "tst_segment_sections.moc"
