// One-property element edits: the field each sets, its undo step, and what reaches the page
// (a restyle, one page call, or a rebuild of the scene).
#include "support/TestMain.h"
#include "EditFixture.h"

#include "controller/ElementStyles.h"
#include "model/FrameCatalog.h"


using namespace kinora;
using namespace kinora::testing;

namespace {

// The key is "pw-text-" plus the name, so an element named "T" has the key pw-text-T, which is
// what a page call for it carries. Text and key come from one argument, and tests that need
// another key overwrite it afterwards.
SceneElement textNamed(const QString &name)
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-") + name);
    e.text = name;
    return e;
}

// The content is a video with a cursor source, which the cursor tests need. No frame is set here:
// tests of an edit on a framed picture add one themselves, the others rely on its absence.
SceneElement mediaNamed(const QString &name)
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-") + name);
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.cursorSrc = QStringLiteral("plinkwave-asset://a.cursor.json");
    e.content = content;
    return e;
}

} // namespace

// Every test works on one scene of a new fixture. It puts elements into the scene, calls one of
// the edit functions with the controller, then reads the model back through at() and the page
// calls through the rig. The model is read right after most edits, while page calls and page
// answers need the event loop, so those checks wait or settle first.
class ElementStylesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    const SceneElement &at(int i) { return scene()->elements().at(i); }

    // The page answers a text box measurement with `width` (nothing: no number).
    // A left-aligned text at 760 in a 400 px box, asked to align right; the page has not
    // answered yet.
    void alignLeftTextRight()
    {
        // The answer has to be in place before the alignment is asked for, since the request is
        // what makes the page measure the box.
        measureAs(400);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.textAlign = SceneElement::TextAlign::left;
        t.x = 760;
        scene()->setElements({t});
        // Returns with the alignment still pending: the stored element is unchanged until the
        // event loop delivers the width. Callers use that gap to edit the element, so nothing here
        // may spin the loop.
        setTextAlignment(controller(), t, SceneElement::TextAlign::right);
    }

    // Wraps the page's present handler instead of replacing it. A script that mentions offsetWidth
    // gets the fixed width, and any other script falls through to the handler that was there
    // before, so rebuilds and restyles still work. If called twice, the later width wins because
    // its check runs first.
    void measureAs(std::optional<double> width)
    {
        auto previous = f->rig->port->page;
        // Both values are captured by copy because the handler outlives this call, and a reference
        // to the local handler would dangle.
        f->rig->port->page = [previous, width](const QString &script) {
            if (script.contains(QLatin1String("offsetWidth")))
                return FakeWebViewPort::envelope(width ? QVariant(*width) : QVariant());
            return previous(script);
        };
    }

private slots:
    void init()
    {
        // Qt Test runs init() before each data row too, so every row starts with a new document,
        // undo stack and record of page calls. Tests may therefore compare with plain counts such
        // as 0 or 1.
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A")}, {5});
    }
    void cleanup() { f.reset(); }

    void editsSetTheirFieldsAndUndo_data()
    {
        // The number picks an entry of the edits array in the test below, so rows and array
        // entries must stay in the same order. A new edit goes at the end of both.
        QTest::addColumn<int>("op");
        // The undo name each edit must leave. Some edit functions are handed this string; others,
        // such as renameElement and setCornerRadius, take no name, so for them the row pins the
        // name they choose themselves.
        QTest::addColumn<QString>("action");
        QTest::newRow("text colour") << 0 << "Change Text Color";
        QTest::newRow("background on") << 1 << "Add Text Background";
        QTest::newRow("rename") << 2 << "Rename";
        QTest::newRow("cursor") << 3 << "Change Cursor";
        QTest::newRow("corner radius") << 4 << "Change Corner Radius";
        QTest::newRow("shadow") << 5 << "Change Shadow";
        QTest::newRow("finish") << 6 << "Change Finish";
        QTest::newRow("frame colour") << 7 << "Change Frame Color";
        QTest::newRow("camera hardware") << 8 << "Show Camera Hardware";
        QTest::newRow("device frame") << 9 << "Change Frame";
        QTest::newRow("logo width") << 10 << "Resize Logo";
        QTest::newRow("replace media") << 11 << "Replace Media";
        QTest::newRow("logo left") << 12 << "Change Position";
        QTest::newRow("logo top") << 13 << "Change Position";
        QTest::newRow("logo width, its own step") << 14 << "Resize Logo";
    }
    void editsSetTheirFieldsAndUndo()
    {
        QFETCH(int, op);
        QFETCH(QString, action);
        const SceneElement text = textNamed(QStringLiteral("T"));
        SceneElement media = mediaNamed(QStringLiteral("M"));
        // The frame is set beforehand, so the shadow, finish, colour and hardware rows change an
        // existing frame and the undo has a framed element to go back to.
        media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
        const SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        // The order matters: the logo rows below read the element back as at(2).
        scene()->setElements({text, media, logo});
        CursorSettings cursor;
        cursor.size = 2;
        ScreenContent other;
        other.src = QStringLiteral("plinkwave-asset://other.png");
        // All the closures are built for each row but one of them runs. They capture by reference,
        // which holds because the elements, cursor and content they use live until the test
        // function returns.
        const std::function<void()> edits[] = {
            [&] { commitElementEdit(controller(), text.id, action, [](SceneElement &e) { e.color = "#000000"; }); },
            [&] { commitElementEdit(controller(), text.id, action, turnTextBackgroundOn); },
            [&] { renameElement(controller(), text.id, QStringLiteral("Title")); },
            [&] { setCursorStyle(controller(), media.id, cursor); },
            [&] { setCornerRadius(controller(), media.id, 0.2); },
            [&] { changeMediaShadow(controller(), media.id, FrameDescriptor::ShadowPreset::intense); },
            [&] { changeMediaFinish(controller(), media.id, FrameDescriptor::Finish::clay); },
            [&] { changeFrameColor(controller(), media.id, QStringLiteral("blue")); },
            [&] { changeCameraHardware(controller(), media.id, true); },
            [&] { applyDeviceFrame(controller(), media.id, action, std::nullopt, std::nullopt); },
            [&] { commitLogoEdit(controller(), logo.id, action, [](SceneElement &e) { e.logoWidth = 300; }); },
            [&] { replaceElementMedia(controller(), media.id, action, other, std::nullopt); },
            [&] {
                // The pointer to member chooses the axis, so one function serves both x and y. The
                // next row passes y.
                setLogoPosition(controller(), logo.id, &SceneElement::x, 40);
                // Checked inside the edit, as the round trip that follows also undoes it. A
                // failing QCOMPARE returns from this closure alone, but the row is still marked as
                // failed.
                QCOMPARE(at(2).x, std::optional(40.0));
            },
            [&] {
                setLogoPosition(controller(), logo.id, &SceneElement::y, 30);
                QCOMPARE(at(2).y, std::optional(30.0));
            },
            [&] {
                setLogoWidth(controller(), logo.id, 250);
                QCOMPARE(at(2).logoWidth, std::optional(250.0));
            },
        };
        f->roundTrip(edits[op], action);
    }

    void textBackgroundFollowsTheFontSize_data()
    {
        QTest::addColumn<std::optional<double>>("fontSize");
        QTest::addColumn<QList<double>>("expected"); // pad x, pad y, radius
        // The expected numbers in all rows fit 34, 12 and 40 scaled by fontSize / 96 and rounded,
        // which makes this row, with no size stored, the same as a size of 96.
        QTest::newRow("default size") << std::optional<double>() << QList<double>{34, 12, 40};
        // 34 * 100 / 96 = 35.4 gives 35, 12 * 100 / 96 = 12.5 gives 13, and 40 * 100 / 96 = 41.7
        // gives 42.
        QTest::newRow("100") << std::optional<double>(100) << QList<double>{35, 13, 42};
        // 17.7 gives 18, 6.25 gives 6 and 20.8 gives 21. Halving the row for 100 would not do:
        // each value is scaled from the unrounded numbers.
        QTest::newRow("50") << std::optional<double>(50) << QList<double>{18, 6, 21};
        // The horizontal padding is 34 * 72 / 96 = 25.5 and must become 26. Truncating, or
        // rounding a half down, would give 25.
        QTest::newRow("72, half rounds away") << std::optional<double>(72) << QList<double>{26, 9, 30};
    }
    void textBackgroundFollowsTheFontSize()
    {
        QFETCH(std::optional<double>, fontSize);
        QFETCH(QList<double>, expected);
        SceneElement e = textNamed(QStringLiteral("T"));
        e.fontSize = fontSize;
        // Called on a plain element, without a controller or a scene. The same function is handed
        // to commitElementEdit in the round trip test, so it must work on nothing but the element
        // it is given.
        turnTextBackgroundOn(e);
        QCOMPARE(e.backgroundColor, std::optional<QString>(QStringLiteral("#f6cf5e")));
        QCOMPARE((QList<double>{*e.backgroundPadLeft, *e.backgroundPadY, *e.backgroundRadius}), expected);
        // The row lists one horizontal padding; the right side has to equal the left.
        QCOMPARE(e.backgroundPadRight, e.backgroundPadLeft);
        // Off removes all five fields and does not set them to zero, so an element whose
        // background was switched off stores none of them.
        turnTextBackgroundOff(e);
        QVERIFY(!e.backgroundColor && !e.backgroundPadLeft && !e.backgroundPadRight && !e.backgroundPadY
                && !e.backgroundRadius);
    }

    void renameToBlankKeepsTheNameButDropsItsCustomMark()
    {
        SceneElement e = textNamed(QStringLiteral("T"));
        e.name = QStringLiteral("Old");
        e.hasCustomName = true;
        scene()->setElements({e});
        // An empty name asks for the custom mark to go. The name itself has to survive, or the
        // element would be left with nothing to show in its place.
        renameElement(controller(), e.id, QString());
        QCOMPARE(at(0).name, QStringLiteral("Old"));
        // The mark is an optional bool and this asks whether it is empty. A stored false would
        // fail here: no custom name is written as no value.
        QVERIFY(!at(0).hasCustomName);
    }

    void renameThatChangesNothingIsNoEdit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<bool>>("custom");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("edits");
        QTest::newRow("same custom name") << "Title" << std::optional<bool>(true) << "Title" << false;
        QTest::newRow("empty, no custom name") << "Hello" << std::optional<bool>() << "" << false;
        // The name stays the same but the element gains the custom mark, so this counts as an
        // edit. Comparing the names alone would miss it.
        QTest::newRow("stored name made custom") << "Hello" << std::optional<bool>() << "Hello" << true;
        QTest::newRow("empty drops the mark") << "Title" << std::optional<bool>(true) << "" << true;
        QTest::newRow("new name") << "Title" << std::optional<bool>(true) << "Other" << true;
    }
    void renameThatChangesNothingIsNoEdit()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<bool>, custom);
        QFETCH(QString, typed);
        QFETCH(bool, edits);
        SceneElement e = textNamed(QStringLiteral("T"));
        e.name = stored;
        e.hasCustomName = custom;
        scene()->setElements({e});
        // Both counts are taken after the element is stored, so the setup is not mistaken for an
        // edit.
        const int changes = f->document->changeCount();
        const int steps = f->undo.undoCount();
        // The rename runs inside a group of its own. A rename that changes nothing must leave that
        // group without a step, and one that does must leave exactly one.
        f->undo.beginGroup();
        renameElement(controller(), e.id, typed);
        f->undo.endGroup();
        QCOMPARE(f->undo.undoCount(), steps + (edits ? 1 : 0));
        // Compares two yes or no values: whether the document changed at all must match the row.
        // How many changes one rename makes is left open.
        QCOMPARE(f->document->changeCount() > changes, edits);
        if (edits)
            QCOMPARE(f->undo.undoActionName(), QStringLiteral("Rename"));
    }

    void cornerRadiusIsClampedAndSent_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<std::optional<double>>("stored");
        QTest::addColumn<QString>("sent");
        // The upper limit is 0.5, so 0.8 is cut to 0.5 both in the model and in the page call.
        QTest::newRow("too round") << 0.8 << std::optional<double>(0.5) << "0.5";
        // Zero is stored as no value, yet the page still has to be sent a number, or the corners
        // it shows would stay round. The call carries 0.0.
        QTest::newRow("zero") << 0.0 << std::optional<double>() << "0.0";
        // Negative input is raised to 0 first and then treated like the row above, so -1 reaches
        // neither the model nor the page.
        QTest::newRow("negative") << -1.0 << std::optional<double>() << "0.0";
    }
    void cornerRadiusIsClampedAndSent()
    {
        QFETCH(double, radius);
        QFETCH(std::optional<double>, stored);
        QFETCH(QString, sent);
        const SceneElement media = mediaNamed(QStringLiteral("M")); // no frame yet
        scene()->setElements({media});
        setCornerRadius(controller(), media.id, radius);
        // The element had no frame, so setting a radius has to give it one, and the frame it gets
        // is the plain "flat" one from the catalogue.
        QVERIFY(at(0).frame);
        QCOMPARE(at(0).frame->catalogID, std::optional<QString>(QStringLiteral("flat")));
        QCOMPARE(at(0).frame->cornerRadius, stored);
        // The model changes at once but the page call comes through the event loop, hence the
        // wait. The count of 1 also rules out a call being sent twice.
        QTRY_COMPARE(f->rig->ranWith(QStringLiteral("__setMediaCornerRadius(")).size(), 1);
        // The closing bracket is part of the text looked for, so the number must be the last
        // argument and end there: 0.5 does not match 0.55.
        QVERIFY(f->rig->ranWith(QStringLiteral("__setMediaCornerRadius(")).first().contains(
            QStringLiteral("\"pw-media-M\", %1)").arg(sent)));
    }

    void frameEditsRebuildTheScene()
    {
        const SceneElement media = mediaNamed(QStringLiteral("M"));
        scene()->setElements({media});
        // Taken before the first edit, so the comparison below counts that edit's rebuild and no
        // earlier load.
        const int loads = f->rig->loadCount();
        changeMediaShadow(controller(), media.id, FrameDescriptor::ShadowPreset::subtle);
        // The whole frame is compared with the catalogue's "flat" entry in which the shadow alone
        // differs. This catches an edit that also changes another field when it creates the
        // missing frame.
        QCOMPARE(at(0).frame, [] {
            std::optional<FrameDescriptor> frame = FrameCatalog::descriptor(QStringLiteral("flat"));
            frame->shadow = FrameDescriptor::ShadowPreset::subtle;
            return frame;
        }());
        QTRY_COMPARE(f->rig->loadCount(), loads + 1);
        // Finish and camera hardware: off is stored as absent.
        changeMediaFinish(controller(), media.id, FrameDescriptor::Finish::realistic);
        // The realistic finish is stored as no finish at all, and the colour choice has to be
        // empty as well. Code that reads a frame must take an absent finish as realistic.
        QVERIFY(!at(0).frame->finish && !at(0).frame->colorwayID);
        changeCameraHardware(controller(), media.id, false);
        QVERIFY(!at(0).frame->showsCameraHardware);
    }

    void editsOfElementsNoSceneHoldsDoNothing()
    {
        const QUuid ghost = QUuid::createUuid();
        commitElementEdit(controller(), ghost, QStringLiteral("Change Size"), [](SceneElement &e) { e.fontSize = 1; });
        setCornerRadius(controller(), ghost, 0.3);
        // The checks below are for things that do not happen. Without letting pending work run
        // first, a late page call would go unnoticed.
        ControllerRig::settle();
        QVERIFY(!f->undo.canUndo());
        QVERIFY(f->rig->ranWith(QStringLiteral("__setMediaCornerRadius")).isEmpty());
    }

    void alignmentKeepsTheBoxOnScreen_data()
    {
        QTest::addColumn<std::optional<double>>("pageWidth");
        QTest::addColumn<bool>("background");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("x");
        using O = std::optional<double>;
        // The alignment travels through the data table as an int and is cast back in the test.
        const int right = int(SceneElement::TextAlign::right), center = int(SceneElement::TextAlign::center);
        // x marks the edge or middle the text is aligned to. The box spans 760 to 760 + 400 =
        // 1160, so its right edge becomes the new x and the box stays where it was.
        QTest::newRow("left to right") << O(400) << false << right << 1160.0;
        // The middle of the same box: 760 + 400 / 2 = 960.
        QTest::newRow("left to center") << O(400) << false << center << 960.0;
        // The measured width includes the padding: 468 - 34 - 34 = 400, so x comes out as it does
        // without a background, 760 + 400 = 1160. Using the full 468 would move the text by the
        // padding.
        QTest::newRow("padded, to right") << O(468) << true << right << 1160.0;
        QTest::newRow("padded, to center") << O(468) << true << center << 960.0;
        // With no width there is nothing to compute from, so x stays at 760, but the alignment the
        // user asked for is still applied.
        QTest::newRow("not measured") << O() << false << right << 760.0;
    }
    void alignmentKeepsTheBoxOnScreen()
    {
        QFETCH(std::optional<double>, pageWidth);
        QFETCH(bool, background);
        QFETCH(int, to);
        QFETCH(double, x);
        measureAs(pageWidth);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.textAlign = SceneElement::TextAlign::left;
        t.x = 760;
        if (background) {
            t.backgroundColor = QStringLiteral("#f6cf5e");
            t.backgroundPadLeft = 34;
            t.backgroundPadRight = 34;
        }
        scene()->setElements({t});
        setTextAlignment(controller(), t, SceneElement::TextAlign(to));
        // Waits for the alignment to leave its old value instead of for the expected one, so a
        // wrong result fails in the comparison below with both values shown.
        QTRY_VERIFY(at(0).textAlign != std::optional(SceneElement::TextAlign::left));
        // Centre is the default and is stored as no value, so that row expects an empty optional.
        const auto expectedAlign = to == int(SceneElement::TextAlign::center)
                                       ? std::optional<SceneElement::TextAlign>()
                                       : std::optional(SceneElement::TextAlign(to));
        QCOMPARE(at(0).textAlign, expectedAlign);
        QCOMPARE(at(0).x, std::optional<double>(x));
        f->undo.endGroup();
        QTRY_COMPARE(f->undo.undoActionName(), QStringLiteral("Change Alignment"));
    }

    // The alignment is applied to the element as it is when the page answers, not to the
    // copy the inspector held when it asked.
    void alignmentEditsTheCurrentElement()
    {
        alignLeftTextRight();
        // Edited meanwhile (the page has not answered yet).
        scene()->updateElements([](QList<SceneElement> &list) {
            // The new x follows from this value: 100 + 400 = 500. Working from the copy that was
            // passed in would give 760 + 400 = 1160 and undo the move.
            list[0].x = 100;
            list[0].color = QStringLiteral("#123456");
        });
        QTRY_COMPARE(at(0).textAlign, std::optional(SceneElement::TextAlign::right));
        QCOMPARE(at(0).x, std::optional<double>(500));
        // The colour was set after the request too. It survives only if the answer changes the
        // alignment and x and does not write the old copy back.
        QCOMPARE(at(0).color, std::optional<QString>(QStringLiteral("#123456")));
    }

    // Aligned so by another edit while the page measured: the answer makes no step.
    void alignmentReachedMeanwhileMakesNoStep()
    {
        alignLeftTextRight();
        scene()->updateElements([](QList<SceneElement> &list) { list[0].textAlign = SceneElement::TextAlign::right; });
        // The whole list is kept for comparison, so a change to x alone, with the alignment
        // already right, would be caught as well.
        const QList<SceneElement> meanwhile = scene()->elements();
        // True once the measuring script has been sent. Without waiting for that, the test could
        // pass simply because the request had not gone out yet.
        const auto measured = [this] {
            for (const QString &sent : f->rig->port->ran)
                if (sent.contains(QLatin1String("offsetWidth")))
                    return true;
            return false;
        };
        QTRY_VERIFY(measured());
        // Lets the page's answer arrive and be handled before the scene is compared.
        ControllerRig::settle();
        QCOMPARE(scene()->elements(), meanwhile);
        QCOMPARE(f->undo.undoCount(), 0);
        QVERIFY(!f->undo.canUndo());
    }

    void sameAlignmentAsksNothing()
    {
        SceneElement t = textNamed(QStringLiteral("T"));
        scene()->setElements({t});
        // The text has no alignment stored, which means centre. Asking for centre is then no
        // change, and the function should return before it measures anything.
        setTextAlignment(controller(), t, SceneElement::TextAlign::center);
        ControllerRig::settle();
        QVERIFY(f->rig->ranWith(QStringLiteral("offsetWidth")).isEmpty());
    }

    // A key made of quotes, backslashes and a closing script tag reaches the page whole
    // and inside its string.
    void keysReachThePageIntact()
    {
        const QString key = QStringLiteral("pw-text-'\"\\</script><b>");
        SceneElement t = textNamed(QStringLiteral("T"));
        t.key = key;
        t.textAlign = SceneElement::TextAlign::left;
        scene()->setElements({t});
        setTextAlignment(controller(), t, SceneElement::TextAlign::right);
        QTRY_COMPARE(f->rig->ranWith(QStringLiteral("offsetWidth")).size(), 1);
        const QString script = f->rig->ranWith(QStringLiteral("offsetWidth")).first();
        // An HTML parser ends a script at this sequence in any letter case, even within a
        // JavaScript string, so it may not appear in anything sent to the page.
        for (const QString &sent : f->rig->port->ran)
            QVERIFY(!sent.contains(QLatin1String("</script"), Qt::CaseInsensitive));
        const qsizetype literal = script.indexOf(QLatin1String("CSS.escape("));
        QVERIFY(literal >= 0);
        // "CSS.escape(" has 11 characters, so literal + 11 is where its argument begins. Reading
        // the string literal from there and decoding it must give back the key character for
        // character.
        QCOMPARE(ControllerRig::readJsString(script, literal + 11), std::optional<QString>(key));
    }

    void cursorEditsSendTheSettings()
    {
        const SceneElement media = mediaNamed(QStringLiteral("M"));
        scene()->setElements({media});
        CursorSettings cursor;
        cursor.visible = false;
        cursor.size = 1.5;
        setCursorStyle(controller(), media.id, cursor);
        // The model is checked before any waiting: the edit stores the settings itself and does
        // not depend on the page.
        QCOMPARE(at(0).content->cursor, std::optional(cursor));
        QTRY_COMPARE(f->rig->ranWith(QStringLiteral("__setMediaCursor(")).size(), 1);
        QVERIFY(f->rig->ranWith(QStringLiteral("__setMediaCursor(")).first().contains(QStringLiteral("\"visible\":false")));
        // A scene the page does not hold gets no call, but the model still changes.
        scene()->setCompositionID(std::nullopt);
        // The size differs from the one already stored, so the second edit is a real change and
        // the missing page call cannot be put down to equal settings.
        cursor.size = 3;
        setCursorStyle(controller(), media.id, cursor);
        QCOMPARE(at(0).content->cursor->size, 3.0);
        ControllerRig::settle();
        // Still the one call from the first edit.
        QCOMPARE(f->rig->ranWith(QStringLiteral("__setMediaCursor(")).size(), 1);
    }

    void assetBytesComeFromTheDocument()
    {
        QVERIFY(f->document->setAsset(QStringLiteral("logo.png"), QByteArray("PNGDATA")).ok());
        QCOMPARE(assetData(controller(), QStringLiteral("logo.png")), std::optional<QByteArray>("PNGDATA"));
        // A name the document does not hold gives no value, which differs from an asset that is
        // there but empty.
        QVERIFY(!assetData(controller(), QStringLiteral("missing.png")));
    }

    // Edits restyle their element in the page without a rebuild, so the page's record of what
    // it built the scene from still holds the value an undo brings back: undo and redo build
    // the scene again all the same.
    void undoAndRedoBuildTheRestyledSceneAgain_data()
    {
        QTest::addColumn<int>("op");
        QTest::newRow("text size") << 0;
        QTest::newRow("letter spacing") << 1;
        QTest::newRow("font") << 2;
        QTest::newRow("background colour") << 3;
        QTest::newRow("background padding") << 4;
        QTest::newRow("logo x") << 5;
        QTest::newRow("logo width") << 6;
        QTest::newRow("corner radius to 0") << 7;
        QTest::newRow("text colour") << 8;
    }
    void undoAndRedoBuildTheRestyledSceneAgain()
    {
        QFETCH(int, op);
        SceneElement text = textNamed(QStringLiteral("T"));
        // The starting values differ from what the edits below set, so each row changes something
        // and leaves a step to undo.
        text.fontSize = 96;
        text.backgroundColor = QStringLiteral("#202020");
        SceneElement media = mediaNamed(QStringLiteral("M"));
        media.frame = FrameCatalog::descriptor(QStringLiteral("flat"));
        media.frame->cornerRadius = 0.05;
        const SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        scene()->setElements({text, media, logo});
        // Has the page build the scene with these elements before the edit. The counts below then
        // measure the edit, the undo and the redo and not this first build.
        controller().previewSync().refresh();
        f->settleRebuilds();
        const auto style = [&](std::function<void(SceneElement &)> change) {
            commitElementEdit(controller(), text.id, QStringLiteral("Restyle"), change);
        };
        const std::function<void()> edits[] = {
            [&] { style([](SceneElement &e) { e.fontSize = 200; }); },
            [&] { style([](SceneElement &e) { e.letterSpacing = 4; }); },
            [&] { style([](SceneElement &e) { e.fontFamily = QStringLiteral("Georgia"); }); },
            [&] { style([](SceneElement &e) { e.backgroundColor = QStringLiteral("#000080"); }); },
            [&] { style([](SceneElement &e) { e.backgroundPadY = 40; }); },
            [&] { setLogoPosition(controller(), logo.id, &SceneElement::x, 300); },
            [&] { setLogoWidth(controller(), logo.id, 400); },
            [&] { setCornerRadius(controller(), media.id, 0); },
            [&] { style([](SceneElement &e) { e.color = QStringLiteral("#ff0000"); }); },
        };
        const QString replace = QStringLiteral("__pwReplaceCompositions");
        // The scene's composition ID followed by the start of its definition. Finding it in the
        // script shows that this scene was built again, not merely that some replacement ran.
        const QString built = QStringLiteral("\"%1\": {postFX").arg(scene()->compositionID().value());
        const qsizetype rebuilds = f->rig->ranWith(replace).size();
        edits[op]();
        ControllerRig::settle();
        QVERIFY(!controller().previewSync().isRebuilding());
        // The edit itself must not rebuild. If it did, the page's record would be renewed and the
        // undo below would no longer meet the case this test is about.
        QCOMPARE(f->rig->ranWith(replace).size(), rebuilds); // restyled in place

        QVERIFY(f->undo.undo());
        f->settleRebuilds();
        // The undo brings back the value the page's record still holds, so comparing the two would
        // find nothing to do. One more replacement shows the scene is rebuilt regardless.
        QCOMPARE(f->rig->ranWith(replace).size(), rebuilds + 1);
        QVERIFY(f->rig->ranWith(replace).last().contains(built));
        QVERIFY(f->undo.redo());
        f->settleRebuilds();
        QCOMPARE(f->rig->ranWith(replace).size(), rebuilds + 2);
        QVERIFY(f->rig->ranWith(replace).last().contains(built));
    }
};

// The test class is declared in a source file, so the moc output has to be included here, after
// the class it refers to.
KINORA_TEST_MAIN(ElementStylesTest)
#include "tst_element_styles.moc"
