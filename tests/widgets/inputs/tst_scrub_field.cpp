// The scrub field driven offscreen with mouse and key events: scrubbing with its threshold,
// grid, modifiers, range and the edge warp (on screens of the test's own), typing in the user's
// locale, the arrow keys, Escape, the disabled field, its corners, and what assistive technology
// sees.
#include "InputTestKit.h"
#include "ScrubTestValues.h"
#include "platform/FakePointerScreens.h"

#include "widgets/inputs/InputCell.h"
#include "widgets/inputs/ScrubField.h"
#include "widgets/inputs/ScrubFieldRow.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleValueInterface>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include "support/NonFinite.h"
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::widgets;
using namespace kinora::testing;

namespace {

using ScrubMoves = QList<double>;
using ScrubWrites = ScrubValues;

// A window with a field and a second line edit to move the focus to.
struct ScrubFieldFixture
{
    // The line edit, the field and the window form one ownership chain: both inputs are children
    // of window, so destroying the fixture destroys them. Value, step and range are set before a
    // test attaches its spies, so the set-up never shows up in the recorded signals.
    explicit ScrubFieldFixture(double value = 3.7, double step = 1, std::optional<ScrubRange> range = std::nullopt)
    {
        // First in the focus chain, so the window's first focus goes there.
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(10, 40, 100, 20);
        field = new ScrubField(ScrubFieldLabel::text(QStringLiteral("X")), &window);
        field->setGeometry(10, 10, 160, 24);
        field->setValue(value);
        field->setStep(step);
        field->setRange(range);
        // Two screens side by side: the left one covers x 0 to 1919 and the right one begins at
        // 1920. The warp tests depend on these numbers, for example 1917 as the left screen's
        // width minus 3.
        auto screens = std::make_unique<FakePointerScreens>(QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)},
                                                            QPoint(500, 500));
        // The raw pointer has to be taken before the move below empties the unique_ptr. The field
        // then owns the object, so this pointer may be used only while the field is alive.
        this->screens = screens.get();
        field->setPointerScreens(std::move(screens));
    }

    // The inner widgets are looked up by object name, which makes these three names part of what
    // the tests rely on. findChild returns null when a name no longer matches, and the tests use
    // the result unchecked.
    QWidget *handle() const { return field->findChild<QWidget *>(QStringLiteral("scrubHandle")); }
    QLineEdit *number() const { return field->findChild<QLineEdit *>(QStringLiteral("scrubNumber")); }
    QWidget *clickCatcher() const { return field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")); }

    // A pointer on the handle that the fake display follows.
    InputPointer pointerAt(QPointF global)
    {
        // The fake display and the event sender each hold a position, and both must start at the
        // same place, or a warp would be worked out from a point the events never reached.
        screens->pointer = global.toPoint();
        return InputPointer(handle(), global);
    }
    // Moves the display's pointer by dx and sends the move from where it then is.
    void moveBy(InputPointer &pointer, double dx, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The start is read from the display and not from the last event, so after a warp the next
        // move continues from the new place. At 1917 warped to 5, moveBy(pointer, 3) sends 8. A
        // test that wants an event from before the warp calls pointer.moveTo() directly, which
        // leaves the display's position alone.
        const QPointF to(screens->pointer.x() + dx, screens->pointer.y());
        screens->pointer = to.toPoint();
        pointer.moveTo(to, modifiers);
    }

    // Reads the first argument of each recorded valueEdited, in order of emission, so a test
    // compares the whole history and catches a passing wrong value that the final one would hide.
    static ScrubWrites writes(const QSignalSpy &spy)
    {
        ScrubWrites values;
        for (const QList<QVariant> &args : spy)
            values.append(args.at(0).toDouble());
        return values;
    }
    // The same for editingChanged: {true, false} means one edit began and ended, and a doubled or
    // missing signal changes the list.
    static QList<bool> flags(const QSignalSpy &spy)
    {
        QList<bool> values;
        for (const QList<QVariant> &args : spy)
            values.append(args.at(0).toBool());
        return values;
    }

    // Declared as an object and not a pointer, so its destructor deletes the two child widgets. A
    // test that deletes the field itself is fine, since a deleted child leaves its parent's list.
    QWidget window;
    ScrubField *field = nullptr;
    QLineEdit *elsewhere = nullptr;
    FakePointerScreens *screens = nullptr;
};

} // namespace


// Qt Test calls each private slot as a test. Where a slot X has a companion X_data, that one runs
// first and X then runs once per row, reading the columns by name with QFETCH. The class has no
// members: each test builds its widgets locally, so no state passes from one row to the next.
class ScrubFieldTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row presses on the label at x = 100 and moves to the given translations with the
    // modifiers on the events. Qt 6.4 hands widgets whole-pixel positions, so fractions of a
    // pixel are the rules' test's.
    void scrubs_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<std::optional<ScrubRange>>("range");
        // Modifiers travel as int and are cast back to Qt::KeyboardModifiers in scrubs().
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<ScrubMoves>("moves");
        QTest::addColumn<ScrubWrites>("writes");

        const std::optional<ScrubRange> none;
        // The row operator checks each value against its column's type, so the enum has to become
        // an int before it is streamed into an int column.
        const int noMods = Qt::NoModifier;
        QTest::newRow("1 px starts nothing") << 3.7 << 1.0 << none << noMods << ScrubMoves{1} << ScrubWrites{};
        // The pixels spent on reaching the threshold do not count: the scrub takes its origin
        // where it starts, so the move to 2 stands for a travel of 0.
        QTest::newRow("2 px starts without a write") << 3.7 << 1.0 << none << noMods << ScrubMoves{2} << ScrubWrites{};
        // The move to 3 is 1 px past the start: 3.7 + 1 = 4.7, which lands on 5 on the grid of
        // whole steps.
        QTest::newRow("+1 px from 3.7 snaps to 5") << 3.7 << 1.0 << none << noMods << ScrubMoves{2, 3} << ScrubWrites{5};
        // The start is at -2, so -3 gives 3.7 - 1 = 2.7, snapped to 3, and -5 gives 3.7 - 3 = 0.7,
        // snapped to 1.
        QTest::newRow("leftwards") << 3.7 << 1.0 << none << noMods << ScrubMoves{-2, -3, -5} << ScrubWrites{3, 1};
        // Alt scales both the pixel and the grid to a tenth: 3.7 + 0.1 = 3.8, and no snap to a
        // whole number follows.
        QTest::newRow("Alt: tenths") << 3.7 << 1.0 << none << int(Qt::AltModifier) << ScrubMoves{2, 3, 4}
                                     << ScrubWrites{3.8, 3.9};
        // Shift makes a pixel worth ten steps but leaves the grid at one step: 3.7 + 10 = 13.7
        // becomes 14, not 10 or 20.
        QTest::newRow("Shift: tens") << 3.7 << 1.0 << none << int(Qt::ShiftModifier) << ScrubMoves{2, 3}
                                     << ScrubWrites{14};
        // The factors multiply to 0.1 * 10 = 1 while the grid stays at Alt's tenths, so 4.7 is
        // kept where the row without modifiers gives 5.
        QTest::newRow("Alt+Shift: ones on a tenths grid")
            << 3.7 << 1.0 << none << int(Qt::AltModifier | Qt::ShiftModifier) << ScrubMoves{2, 3, 4}
            << ScrubWrites{4.7, 5.7};
        // Only the writes that change the value are heard.
        QTest::newRow("range: stops at 100, back the long way")
            << 95.0 << 1.0 << std::optional(ScrubRange{0, 100}) << noMods << ScrubMoves{2, 12, 22, 12, 7, 6}
            << ScrubWrites{100, 99};
        // With a step of 0 the travel adds nothing, and the value must not be snapped either: the
        // field still scrubs, but 3.7 stays and no write is heard.
        QTest::newRow("step 0 changes nothing") << 3.7 << 0.0 << none << noMods << ScrubMoves{2, 10, 30}
                                                << ScrubWrites{};
    }

    // Presses, replays one row's moves, then releases. The window is never shown, since the events
    // go straight to the handle and no focus is needed.
    void scrubs()
    {
        QFETCH(double, value);
        QFETCH(double, step);
        QFETCH(std::optional<ScrubRange>, range);
        QFETCH(int, modifiers);
        QFETCH(ScrubMoves, moves);
        QFETCH(ScrubWrites, writes);

        ScrubFieldFixture f(value, step, range);
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        const QPointF start(100, 500);
        InputPointer pointer = f.pointerAt(start);
        pointer.press(Qt::KeyboardModifiers(modifiers));
        // Moves are offsets from the press, not from the previous move, so {2, 3} travels 3 px in
        // all.
        for (double dx : moves)
            pointer.moveTo(start + QPointF(dx, 0), Qt::KeyboardModifiers(modifiers));

        QVERIFY2(scrubValuesMatch(ScrubFieldFixture::writes(written), writes),
                 scrubValuesText(ScrubFieldFixture::writes(written)).constData());
        // Taken before the release, which ends the scrub. It is false only in the row that stays
        // under the threshold, where no edit may have been announced yet.
        const bool scrubbed = f.field->isScrubbing();
        QCOMPARE(ScrubFieldFixture::flags(editing), scrubbed ? QList<bool>{true} : QList<bool>{});
        pointer.release();
        QCOMPARE(f.field->isScrubbing(), false);
        // A release after a scrub must end the edit without being taken as a click too, which
        // would start typing. The row below the threshold is left out here because its release is
        // a click.
        if (scrubbed) {
            QCOMPARE(ScrubFieldFixture::flags(editing), (QList<bool>{true, false}));
            QVERIFY(!f.field->isTyping());
        }
    }

    // A press released before 2 pixels is a click: it writes nothing and starts typing with
    // all of the number selected (1.9 px is the rules' test's: widgets see whole pixels).
    void clickOnLabelStartsTyping()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        InputPointer pointer = f.pointerAt(QPointF(100, 500));
        pointer.press();
        // One pixel along both axes, so the click also has to survive a little vertical movement.
        pointer.moveTo(QPointF(101, 501));
        // The press alone must not announce an edit: until the release it could still become a
        // scrub.
        QVERIFY(editing.isEmpty());
        pointer.release();

        QVERIFY(written.isEmpty());
        QCOMPARE(ScrubFieldFixture::flags(editing), QList<bool>{true});
        QVERIFY(f.field->isTyping());
        QVERIFY(f.number()->hasFocus());
        // QTRY_COMPARE keeps the event loop running until the text matches or time runs out, so
        // the selection may come later than the focus.
        QTRY_COMPARE(f.number()->selectedText(), QStringLiteral("3.7"));
        // The catcher lies ready while the field is idle and is hidden during typing, so that
        // clicks then reach the line edit and can place the cursor.
        QVERIFY(!f.clickCatcher()->isVisible());
    }

    // The other way in by mouse: the number's area is clicked through the catcher, not through the
    // line edit itself, and must end in the same state as a click on the label.
    void clickOnNumberStartsTyping()
    {
        ScrubFieldFixture f(12.5);
        QVERIFY(showInputWindow(f.window));
        QVERIFY(f.clickCatcher()->isVisible());
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QVERIFY(f.number()->hasFocus());
        QTRY_COMPARE(f.number()->selectedText(), QStringLiteral("12.5"));
    }

    // The fixture is not used here, because its line edit would take the window's first focus.
    // With the field alone in the window, the number is the candidate for that focus, and
    // receiving it this way must not count as the user starting an edit.
    void windowFocusDoesNotStartTyping()
    {
        QWidget window;
        auto *field = new ScrubField(ScrubFieldLabel::text(QStringLiteral("X")), &window);
        QSignalSpy editing(field, &ScrubField::editingChanged);
        QVERIFY(showInputWindow(window));
        QVERIFY(!field->isTyping());
        QVERIFY(editing.isEmpty());
    }

    // Tab reaches the number like a click: typing starts with all of it selected and the ring
    // shows; Tab on leaves it, committing what was typed.
    void tabStartsAndEndsTyping()
    {
        ScrubFieldFixture f(12.5);
        // Qt's default tab order follows creation, so this edit, made after the field, is where
        // the second Tab should land.
        QWidget *after = new QLineEdit(&f.window);
        after->setGeometry(10, 70, 100, 20);
        QVERIFY(showInputWindow(f.window));
        f.elsewhere->setFocus(Qt::TabFocusReason);
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QTest::keyClick(f.elsewhere, Qt::Key_Tab);
        QVERIFY(f.field->isTyping());
        QVERIFY(f.number()->hasFocus());
        // The ring is decided by inputCellLayers(), so it is asked with the field's real typing
        // state instead of looking for pixels.
        QVERIFY(inputCellLayers({.standalone = true, .typing = f.field->isTyping()}).focusRing);
        QTRY_COMPARE(f.number()->selectedText(), QStringLiteral("12.5"));
        // Typing replaces the selected 12.5, which is why the selection is awaited first.
        // Otherwise the digits would be added to the old text.
        QTest::keyClicks(f.number(), QStringLiteral("20"));
        QTest::keyClick(f.number(), Qt::Key_Tab);
        QVERIFY(!f.field->isTyping());
        QCOMPARE(QApplication::focusWidget(), after);
        // A single write: the keystrokes 2 and 0 are not reported one by one, only the number
        // committed on leaving.
        QCOMPARE(ScrubFieldFixture::writes(written), ScrubWrites{20});
    }

    // Up and Down while typing: the factor from the key's modifiers, clamped, never snapped.
    void arrowKeys_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("expected");

        // 3.7 + 1 stays 4.7, where a scrub of one pixel would have snapped to 5.
        QTest::newRow("Up") << 3.7 << int(Qt::Key_Up) << int(Qt::NoModifier) << 4.7;
        QTest::newRow("Down") << 3.7 << int(Qt::Key_Down) << int(Qt::NoModifier) << 2.7;
        QTest::newRow("Alt+Up") << 3.7 << int(Qt::Key_Up) << int(Qt::AltModifier) << 3.8;
        QTest::newRow("Shift+Up: 10 steps") << 3.7 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 13.7;
        // The two factors cancel out, 10 * 0.1 = 1, so this equals a plain Up.
        QTest::newRow("Shift+Alt+Up") << 3.7 << int(Qt::Key_Up) << int(Qt::ShiftModifier | Qt::AltModifier) << 4.7;
        // 93.7 + 10 = 103.7 is held to 100. The row below goes the other way: 3.7 - 10 = -6.3 is
        // held to 0.
        QTest::newRow("Shift+Up clamped, not snapped") << 93.7 << int(Qt::Key_Up) << int(Qt::ShiftModifier)
                                                       << 100.0;
        QTest::newRow("Shift+Down clamped at 0") << 3.7 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 0.0;
    }

    void arrowKeys()
    {
        QFETCH(double, value);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, expected);

        ScrubFieldFixture f(value, 1, ScrubRange{0, 100});
        QVERIFY(showInputWindow(f.window));
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTest::keyClick(f.number(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one write, so the click that opened the edit wrote nothing and the key wrote at
        // once, without waiting for Return.
        QCOMPARE(written.size(), 1);
        QCOMPARE(f.field->value(), expected);
        // The text must follow the nudge during typing, or Return would read the old number and
        // undo it.
        QCOMPARE(f.number()->text(), scrubFieldText(expected, f.field->locale()));
        QVERIFY(f.field->isTyping());
        // Ending the edit keeps the nudged value as it is.
        QTest::keyClick(f.number(), Qt::Key_Return);
        QCOMPARE(f.field->value(), expected);
        QCOMPARE(written.size(), 1);
    }

    // Two kinds of change are pending when Escape comes: the arrow key has already written 4.7,
    // while the digits exist only as text. Going back therefore needs a write of 3.7 for the
    // owner, whereas 42 must never be heard.
    void escapeRestoresTheValueFromBeforeTheEdit()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTest::keyClick(f.number(), Qt::Key_Up);
        QTest::keyClicks(f.number(), QStringLiteral("42"));
        QTest::keyClick(f.number(), Qt::Key_Escape);

        QCOMPARE(f.field->value(), 3.7);
        QCOMPARE(ScrubFieldFixture::writes(written), (ScrubWrites{4.7, 3.7}));
        QCOMPARE(ScrubFieldFixture::flags(editing), (QList<bool>{true, false}));
        QCOMPARE(f.number()->text(), QStringLiteral("3.7"));
        // Escape also gives up the focus and brings the catcher back, so the next click starts a
        // new edit from the idle state.
        QVERIFY(!f.number()->hasFocus());
        QVERIFY(f.clickCatcher()->isVisible());
    }

    // What the user types, read in the field's locale when the edit ends.
    void typedText_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn"); // else the focus moves elsewhere
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("shown");

        QTest::newRow("number") << "en_US" << "12" << true << 12.0 << "12";
        // Rounding to three digits is for display only. The value keeps the digits that were
        // typed.
        QTest::newRow("fraction, 3 digits shown") << "en_US" << "2.34567" << true << 2.34567 << "2.346";
        QTest::newRow("no group separators shown") << "en_US" << "1234.5" << true << 1234.5 << "1234.5";
        // The range in typedText() is 0 to 2000, so 5000 is held to 2000 and, in the next row, -3
        // to 0.
        QTest::newRow("clamped to the range") << "en_US" << "5000" << true << 2000.0 << "2000";
        QTest::newRow("negative clamped") << "en_US" << "-3" << true << 0.0 << "0";
        QTest::newRow("focus moved commits") << "en_US" << "7.25" << false << 7.25 << "7.25";
        // The comma is the decimal sign in de_DE, both when reading the text and when showing it
        // again.
        QTest::newRow("comma decimal") << "de_DE" << "2,5" << true << 2.5 << "2,5";
        // QLocale can read nan and inf as numbers, so refusing unparsable text is not enough:
        // results that are not finite have to be turned away too. A refused text brings back the
        // starting value 3.7.
        QTest::newRow("nan refused") << "en_US" << "nan" << true << 3.7 << "3.7";
        QTest::newRow("inf refused") << "en_US" << "inf" << true << 3.7 << "3.7";
        // Ends by moving the focus, so a refusal is checked on that path as well as on Return.
        QTest::newRow("-inf refused") << "en_US" << "-inf" << false << 3.7 << "3.7";
        QTest::newRow("letters refused") << "en_US" << "abc" << true << 3.7 << "3.7";
        QTest::newRow("empty refused") << "en_US" << "" << true << 3.7 << "3.7";
        QTest::newRow("comma locale, empty refused") << "de_DE" << "" << true << 3.7 << "3,7";
    }

    void typedText()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(double, expected);
        QFETCH(QString, shown);

        ScrubFieldFixture f(3.7, 1, ScrubRange{0, 2000});
        f.field->setLocale(QLocale(localeName));
        QVERIFY(showInputWindow(f.window));
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        // Backspace clears the whole number only once it is selected. Pressed earlier, it would
        // remove a single character.
        QTRY_VERIFY(f.number()->hasSelectedText());
        // Needed for the rows that type nothing: keyClicks with an empty string sends no keys, so
        // without this the field would keep 3.7 and the empty text would never be tried.
        QTest::keyClick(f.number(), Qt::Key_Backspace);
        QTest::keyClicks(f.number(), typed);
        if (byReturn)
            QTest::keyClick(f.number(), Qt::Key_Return);
        else
            f.elsewhere->setFocus(Qt::TabFocusReason);

        QCOMPARE(f.field->value(), expected);
        QCOMPARE(f.number()->text(), shown);
        // One begin and one end, whether the edit was closed by Return or by the focus leaving,
        // and also when the text was refused.
        QCOMPARE(ScrubFieldFixture::flags(editing), (QList<bool>{true, false}));
    }

    // Clicking into the number and out again changes nothing, even where the number has more
    // digits than are shown.
    void leavingUntouchedTextKeepsTheValue()
    {
        // Shown with at most three digits, this reads 0.123. Reading the untouched text back on
        // Return would write 0.123 and lose the rest, so an unchanged text must not be committed.
        ScrubFieldFixture f(0.12345);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTest::keyClick(f.number(), Qt::Key_Return);
        QCOMPARE(f.field->value(), 0.12345);
        QVERIFY(written.isEmpty());
    }

    void outsideValueWhileTypingKeepsTypedText()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTRY_VERIFY(f.number()->hasSelectedText());
        QTest::keyClick(f.number(), Qt::Key_Backspace);
        QTest::keyClicks(f.number(), QStringLiteral("8"));
        // An owner's update arriving in the middle of an edit may not replace the text under the
        // user's cursor. What was typed wins on Return, giving 8 and not 20.
        f.field->setValue(20);
        QCOMPARE(f.number()->text(), QStringLiteral("8"));
        QTest::keyClick(f.number(), Qt::Key_Return);
        QCOMPARE(f.field->value(), 8.0);
    }

    void clampNoteGoesWithItsValue_data()
    {
        QTest::addColumn<double>("ownerSets"); // after the typed number was held to 1.6
        QTest::addColumn<bool>("stays");
        QTest::newRow("undone") << 0.4 << false;
        QTest::newRow("replaced") << 1.2 << false;
        // The owner here computes the number instead of handing back the one it heard. It still
        // equals the held 1.6, so the note has to stay.
        QTest::newRow("the held number, worked out again") << 1.8 - 0.2 << true;
    }
    // The note under the field speaks of the number it was held to: the owner setting another
    // one (an undo, a change made elsewhere) takes it away, the same number keeps it.
    void clampNoteGoesWithItsValue()
    {
        QFETCH(double, ownerSets);
        QFETCH(bool, stays);
        ScrubFieldFixture f(0.4, 0.1, ScrubRange{0, 1.6});
        // The note spells out the range with a decimal sign, so the locale is fixed to keep the
        // expected text the same on every machine.
        f.field->setLocale(QLocale(QStringLiteral("en_US")));
        f.field->setSuffix(QStringLiteral("s"));
        QVERIFY(showInputWindow(f.window));
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTRY_VERIFY(f.number()->hasSelectedText());
        QTest::keyClicks(f.number(), QStringLiteral("99"));
        QTest::keyClick(f.number(), Qt::Key_Return);
        // 99 lies above the range's end and is held to 1.6. Unlike refused text it does commit,
        // and the note explains the difference to the user.
        QCOMPARE(f.field->value(), 1.6);
        QVERIFY(f.field->note()->isVisible());
        QCOMPARE(f.field->note()->text(), QStringLiteral("\u201C99\u201D is out of range: held to 0\u20131.6 s."));
        // Measured with the note showing. The comparison after setValue() is made without running
        // the event loop, so the height has to change within that call.
        const int tall = f.field->height();

        f.field->setValue(ownerSets);
        QCOMPARE(f.field->note()->isVisible(), stays);
        // The rows below get their room back with the note.
        QCOMPARE(f.field->height() == tall, stays);
    }

    void scrubEndsTyping()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QVERIFY(f.field->isTyping());
        InputPointer pointer = f.pointerAt(QPointF(100, 500));
        pointer.press();
        // A single move of 3 px passes the threshold at once. The field has to close the typing
        // before it opens the scrub, because only one edit may be open at a time.
        pointer.moveTo(QPointF(103, 500));
        QVERIFY(!f.field->isTyping());
        QVERIFY(f.field->isScrubbing());
        pointer.release();
        // The first pair belongs to the typing, the second to the scrub, and they must not merge
        // or overlap.
        QCOMPARE(ScrubFieldFixture::flags(editing), (QList<bool>{true, false, true, false}));
    }

    // The scrub starts from the number the ended edit committed.
    void scrubStartsFromTheTypedNumber()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTRY_VERIFY(f.number()->hasSelectedText());
        // Left uncommitted on purpose: neither Return nor a focus change follows before the press.
        QTest::keyClicks(f.number(), QStringLiteral("50"));
        InputPointer pointer = f.pointerAt(QPointF(100, 500));
        pointer.press();
        pointer.moveTo(QPointF(102, 500));
        // Crossing the threshold ends the typing and commits 50, with no travel counted yet. If
        // the scrub had taken its origin earlier, the next pixel would lead from 3.7 to 5 instead
        // of from 50 to 51.
        QCOMPARE(f.field->value(), 50.0);
        pointer.moveTo(QPointF(103, 500));
        pointer.release();
        QCOMPARE(f.field->value(), 51.0);
    }

    // However the field goes away during an edit, its owner hears the edit end, once.
    void editEndsWhenTheFieldGoesAway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("typing"); // else scrubbing
        QTest::newRow("hidden while scrubbing") << "hide" << false;
        QTest::newRow("disabled while scrubbing") << "disable" << false;
        QTest::newRow("deleted while scrubbing") << "delete" << false;
        QTest::newRow("hidden while typing") << "hide" << true;
        QTest::newRow("disabled while typing") << "disable" << true;
        QTest::newRow("deleted while typing") << "delete" << true;
    }

    void editEndsWhenTheFieldGoesAway()
    {
        QFETCH(QString, how);
        QFETCH(bool, typing);

        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        InputPointer pointer = f.pointerAt(QPointF(100, 500));
        pointer.press();
        // Staying at 100 makes the release below a click, which starts typing. Moving to 105
        // passes the threshold and leaves a scrub in progress, with the button still down.
        pointer.moveTo(QPointF(typing ? 100 : 105, 500));
        if (typing)
            pointer.release();
        QCOMPARE(typing ? f.field->isTyping() : f.field->isScrubbing(), true);
        if (how == u"hide")
            f.field->hide();
        else if (how == u"disable")
            f.field->setEnabled(false);
        else
            delete f.field;
        // The spy keeps what it recorded even after its sender is gone, so this works for the
        // deleted field too. There the end must be signalled during destruction, while the
        // connections still exist.
        QCOMPARE(ScrubFieldFixture::flags(editing), (QList<bool>{true, false}));
        // After a delete, field, the fake screens it owned and the handle under the pointer are
        // all gone, so none of them may be touched again.
        if (how != u"delete") {
            QVERIFY(!f.field->isScrubbing());
            QVERIFY(!f.field->isTyping());
            f.field->setEnabled(true);
            f.field->show();
            pointer.release(); // a late release starts nothing
            QVERIFY(!f.field->isTyping());
            QCOMPARE(editing.size(), 2);
        }
    }

    // At maxX - 3 the pointer goes to minX + 5 of the same screen and the value carries on as
    // if the pointer had kept going, also when a move from before the warp arrives late.
    void warpAtTheScreenEdge_data()
    {
        QTest::addColumn<bool>("staleMove");
        QTest::newRow("next move carries the jump") << false;
        QTest::newRow("a move from before the warp first") << true;
    }

    // The jump from 1917 to 5 is -1912 px. The field has to take it out of the travel exactly
    // once, and only from the first event that really comes from the new place.
    void warpAtTheScreenEdge()
    {
        QFETCH(bool, staleMove);

        ScrubFieldFixture f(50);
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        InputPointer pointer = f.pointerAt(QPointF(1900, 300));
        pointer.press();
        f.moveBy(pointer, 2);  // the scrub begins
        f.moveBy(pointer, 8);  // 1910
        QCOMPARE(f.field->value(), 58.0);
        f.moveBy(pointer, 7);  // 1917 = maxX - 3
        QCOMPARE(f.field->value(), 65.0);
        // The value was already 65 before the pointer moved, so the warp itself adds no write.
        QCOMPARE(f.screens->pointer, QPoint(5, 300));
        if (staleMove) {
            // Sent past the display on purpose, whose pointer stays at 5. At 1918 the travel from
            // the start at 1902 is 16, so 66 is right only if the jump has not been discounted
            // yet.
            pointer.moveTo(QPointF(1918, 300));
            QCOMPARE(f.field->value(), 66.0);
            f.moveBy(pointer, 2); // 7: one pixel past where the stale move ended
            // 7 stands for 7 + 1912 = 1919, which is 17 px from 1902, hence 67.
            QCOMPARE(f.field->value(), 67.0);
        } else {
            f.moveBy(pointer, 3); // 8
            // 8 stands for 8 + 1912 = 1920, which is 18 px from 1902, hence 68.
            QCOMPARE(f.field->value(), 68.0);
        }
        pointer.release();
        // A jump counted wrongly for a moment would write a value about 1912 off and then recover.
        // Checking each write catches that where the final value would not.
        for (const QList<QVariant> &args : written)
            QVERIFY2(args.at(0).toDouble() >= 50 && args.at(0).toDouble() <= 68, "the value jumped");
    }

    // With a second screen to the right, a long scrub wraps within its own screen and the value
    // follows every pixel travelled.
    void longScrubStaysOnItsScreen()
    {
        ScrubFieldFixture f(0);
        InputPointer pointer = f.pointerAt(QPointF(1000, 300));
        pointer.press();
        // Spends the two threshold pixels, so that travelled can start from 0 in the loop.
        f.moveBy(pointer, 2);
        double travelled = 0;
        // The pointer goes from 1002 to 1917 in 305 steps and warps to 5. Each further lap takes
        // 638 steps, 5 + 1914 = 1919, so 3000 steps hold five warps, above the bound checked
        // below.
        for (int i = 0; i < 3000; ++i) {
            f.moveBy(pointer, 3);
            travelled += 3;
            // 1920 is the first column of the second screen, so reaching it would mean the pointer
            // had slipped across instead of wrapping.
            QVERIFY2(f.screens->pointer.x() < 1920, qPrintable(QString::number(f.screens->pointer.x())));
        }
        pointer.release();
        QVERIFY(f.screens->moves.size() >= 4);
        QCOMPARE(f.field->value(), travelled);
    }

    // Where the display does not let programs move the pointer, nothing is discounted later.
    void refusedWarpDiscountsNothing()
    {
        ScrubFieldFixture f(0);
        // The fake keeps its pointer in place when asked to move it, as a display does that
        // refuses such requests.
        f.screens->ignoresMoves = true;
        InputPointer pointer = f.pointerAt(QPointF(1910, 300));
        pointer.press();
        f.moveBy(pointer, 2);
        f.moveBy(pointer, 6); // 1918: a refused warp
        QCOMPARE(f.field->value(), 6.0);
        pointer.moveTo(QPointF(900, 300)); // the user drags far back left
        // From 1918 to 900 is -1018 px, giving -1012. Had the field assumed the warp to 5 took
        // place, it would have added 1913 back for this large leftward move and shown 901.
        QCOMPARE(f.field->value(), 6.0 - 1018);
        pointer.release();
    }

    // A value the field was given that is not finite is never passed on as the user's.
    void notFiniteValueIsNeverWritten_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<QString>("how");
        QTest::newRow("NaN, scrubbed") << kNaN << "scrub";
        QTest::newRow("NaN, arrow key") << kNaN << "arrow";
        // Infinity differs from NaN in that it equals itself and survives adding the travel:
        // infinity + 8 is still infinity, so the check has to be on the result being finite.
        QTest::newRow("infinity, scrubbed") << kInf << "scrub";
        QTest::newRow("NaN, set by assistive technology") << kNaN << "assistive";
    }

    void notFiniteValueIsNeverWritten()
    {
        QFETCH(double, given);
        QFETCH(QString, how);

        ScrubFieldFixture f(0);
        // setValue() is the owner's way in and comes before the spy, so only what the user's
        // actions cause is counted.
        f.field->setValue(given);
        QVERIFY(showInputWindow(f.window));
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        if (how == u"scrub") {
            InputPointer pointer = f.pointerAt(QPointF(100, 500));
            pointer.press();
            pointer.moveTo(QPointF(102, 500));
            pointer.moveTo(QPointF(110, 500));
            pointer.release();
        } else if (how == u"arrow") {
            QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
            QTest::keyClick(f.number(), Qt::Key_Up);
            QTest::keyClick(f.number(), Qt::Key_Return);
        } else {
            // Both calls bypass the pointer and the keyboard: one hands over a number that is not
            // finite, the other steps from one.
            f.field->setValueFromUser(given);
            f.field->stepBy(1);
        }
        // Without a range nothing finite follows from it, so nothing is written at all.
        QCOMPARE(written.size(), 0);
    }

    void disabledFieldTakesNoInput()
    {
        ScrubFieldFixture f(3.7);
        QVERIFY(showInputWindow(f.window));
        f.field->setEnabled(false);
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        QSignalSpy editing(f.field, &ScrubField::editingChanged);
        InputPointer pointer = f.pointerAt(QPointF(100, 500));
        pointer.press();
        pointer.moveTo(QPointF(130, 500));
        pointer.release();
        // The scrub handle, the catcher and the line edit are each tried, since disabling must
        // close all the ways into an edit.
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTest::mouseClick(f.number(), Qt::LeftButton);
        QVERIFY(written.isEmpty());
        QVERIFY(editing.isEmpty());
        QVERIFY(!f.number()->hasFocus());
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(f.field->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.4);
        f.field->setEnabled(true);
        // The effect has to be removed, not merely left behind, or the enabled field would stay
        // dimmed.
        QVERIFY(!f.field->graphicsEffect());
    }

    // Which layers each state shows.
    void cellLayers_data()
    {
        QTest::addColumn<bool>("standalone");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("tint");
        QTest::addColumn<bool>("ring");

        // A field on its own paints its background. In a row, the next case, it does not, because
        // the row paints beneath its fields.
        QTest::newRow("standalone idle") << true << false << false << true << true << false << false;
        QTest::newRow("in a row, hovered") << false << true << false << true << false << true << false;
        // Typing replaces the hover tint with the ring, so the two never show together here, while
        // a disabled field shows neither.
        QTest::newRow("hovered while typing") << true << true << true << true << true << false << true;
        QTest::newRow("hovered, disabled") << true << true << false << false << true << false << false;
    }

    void cellLayers()
    {
        QFETCH(bool, standalone);
        QFETCH(bool, hovering);
        QFETCH(bool, typing);
        QFETCH(bool, enabled);
        QFETCH(bool, background);
        QFETCH(bool, tint);
        QFETCH(bool, ring);

        const InputCellLayers layers = inputCellLayers(
            {.standalone = standalone, .hovering = hovering, .typing = typing, .enabled = enabled});
        QCOMPARE(layers.background, background);
        QCOMPARE(layers.hoverTint, tint);
        QCOMPARE(layers.focusRing, ring);
    }

    // The corners a hovered field paints in each place of a joined row.
    void cornersByPosition_data()
    {
        QTest::addColumn<int>("position"); // -1: none
        QTest::addColumn<bool>("topLeft");
        QTest::addColumn<bool>("topRight");
        QTest::addColumn<bool>("bottomLeft");
        QTest::addColumn<bool>("bottomRight");

        // True means the corner pixel is painted, that is, the corner is square. A rounded corner
        // leaves that pixel transparent.
        QTest::newRow("standalone") << -1 << false << false << false << false;
        QTest::newRow("only") << int(ScrubFieldPosition::only) << false << false << false << false;
        // Only the outer side is rounded: the corners that meet a neighbour stay square so that
        // the fields join up.
        QTest::newRow("first") << int(ScrubFieldPosition::first) << false << true << false << true;
        QTest::newRow("middle: square") << int(ScrubFieldPosition::middle) << true << true << true << true;
        QTest::newRow("last") << int(ScrubFieldPosition::last) << true << false << true << false;
    }

    void cornersByPosition()
    {
        QFETCH(int, position);
        QFETCH(bool, topLeft);
        QFETCH(bool, topRight);
        QFETCH(bool, bottomLeft);
        QFETCH(bool, bottomRight);

        ScrubFieldFixture f(3.7);
        // A position of -1 leaves the group position unset, which is the standalone case.
        if (position >= 0)
            f.field->setGroupPosition(ScrubFieldPosition(position));
        QVERIFY(showInputWindow(f.window));
        // Hovering is set by an event sent by hand, so the result does not depend on where the
        // machine's real pointer is.
        QEnterEvent enter(QPointF(50, 10), QPointF(50, 10), QPointF(60, 20));
        QApplication::sendEvent(f.field, &enter);
        QVERIFY(f.field->isHovering());

        // Only the field's own painting, without the window's background.
        QImage image(f.field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves unpainted pixels at alpha 0, which is
        // what the corner checks look for.
        f.field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        const auto painted = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
        QCOMPARE(painted(0, 0), topLeft);
        QCOMPARE(painted(right, 0), topRight);
        QCOMPARE(painted(0, bottom), bottomLeft);
        QCOMPARE(painted(right, bottom), bottomRight);
        // Guards the rows that expect four empty corners: an image with nothing drawn in it would
        // pass those checks as well.
        QVERIFY(painted(image.width() / 2, 1)); // the tint, in any place
    }

    void rowPlacesItsFields_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("positions");
        const int only = int(ScrubFieldPosition::only);
        const int first = int(ScrubFieldPosition::first);
        const int middle = int(ScrubFieldPosition::middle);
        const int last = int(ScrubFieldPosition::last);
        QTest::newRow("one") << 1 << QList<int>{only};
        QTest::newRow("two") << 2 << QList<int>{first, last};
        QTest::newRow("three") << 3 << QList<int>{first, middle, last};
        QTest::newRow("four") << 4 << QList<int>{first, middle, middle, last};
    }

    // Builds a row of count fields and checks that places are worked out again as fields join:
    // with three, the second one has to turn from last into middle.
    void rowPlacesItsFields()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, positions);

        QWidget window;
        auto *row = new ScrubFieldRow(&window);
        row->setGeometry(0, 0, 100 * count, 24);
        for (int i = 0; i < count; ++i)
            row->addField(new ScrubField(ScrubFieldLabel::text(QString::number(i))));
        // Set after the fields were added, so the size has to reach fields already in the row.
        row->setControlSize(ControlSize::large);
        window.show();
        QList<int> actual;
        for (const ScrubField *field : row->fields()) {
            actual.append(int(*field->groupPosition()));
            QCOMPARE(field->controlSize(), ControlSize::large);
        }
        QCOMPARE(actual, positions);
        QCOMPARE(row->sizeHint().height(), 28);

        // The row draws under its fields, which draw no background of their own; the hairline
        // between neighbours stays open.
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // With no flags, render() draws neither the window background nor the children, so ink
        // found inside a field's rectangle comes from the row itself.
        row->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const ScrubField *lastField = row->fields().constLast();
        const QPoint inside = lastField->geometry().center();
        QVERIFY(qAlpha(image.pixel(inside)) > 0);
        if (count > 1)
            QCOMPARE(qAlpha(image.pixel(lastField->geometry().left() - 1, inside.y())), 0);
    }

    // Each kind of label draws ink in the label's place, in the label's colour.
    void labelKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ink");
        QTest::newRow("text") << int(ScrubFieldLabel::Kind::text) << "W" << true;
        QTest::newRow("symbol") << int(ScrubFieldLabel::Kind::symbol) << "scope" << true;
        QTest::newRow("unknown symbol") << int(ScrubFieldLabel::Kind::symbol) << "no.such.symbol" << false;
        QTest::newRow("icon") << int(ScrubFieldLabel::Kind::icon) << "" << true;
    }

    void labelKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, ink);

        QPixmap square(12, 12);
        // The square is black, and black would fail the test for red below, so the icon passes
        // only when it is recoloured through its shape.
        square.fill(Qt::black);
        const ScrubFieldLabel label = kind == int(ScrubFieldLabel::Kind::text)     ? ScrubFieldLabel::text(name)
                                      : kind == int(ScrubFieldLabel::Kind::symbol) ? ScrubFieldLabel::symbol(name)
                                                                                   : ScrubFieldLabel::icon(QIcon(square));
        ScrubField field(label);
        QPalette palette = field.palette();
        // A pure red sets the label's ink apart from the other things the field draws, such as its
        // number and background.
        palette.setColor(QPalette::PlaceholderText, QColor(255, 0, 0));
        field.setPalette(palette);
        field.resize(160, 24);
        QImage image(field.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The label sits in the first 7 + 16 pixels.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < 7 + 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limits leave room for softened edges while still refusing grey, black or
                // white pixels.
                if (c.alpha() > 128 && c.red() > 200 && c.green() < 60)
                    ++inked;
            }
        }
        // More than three pixels are asked for, so a stray one does not count as a label. The
        // unknown symbol has to stay below that.
        QCOMPARE(inked > 3, ink);
    }

    void sizesByControlSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        QTest::newRow("mini") << int(ControlSize::mini) << 20;
        QTest::newRow("small") << int(ControlSize::small) << 20;
        QTest::newRow("regular") << int(ControlSize::regular) << 24;
        QTest::newRow("large") << int(ControlSize::large) << 28;
        QTest::newRow("extra large") << int(ControlSize::extraLarge) << 28;
    }

    void sizesByControlSize()
    {
        QFETCH(int, size);
        QFETCH(int, height);
        ScrubFieldFixture f(3.7);
        f.field->setControlSize(ControlSize(size));
        f.field->setSuffix(QStringLiteral("%"));
        QCOMPARE(f.field->sizeHint().height(), height);
        // No layout is at work, and the fixture gave the field a height of 24, so the field must
        // resize itself when its control size changes.
        QCOMPARE(f.field->height(), height);
        QVERIFY(f.field->minimumSizeHint().width() >= 56);
    }

    void accessibleValue()
    {
        ScrubFieldFixture f(1234.5, 0.5, ScrubRange{0, 1235});
        QSignalSpy written(f.field, &ScrubField::valueEdited);
        f.field->setLocale(QLocale(QStringLiteral("en_US")));
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(f.field);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("X"));
        // Read out with the group separator, unlike the number shown in the field, which has none.
        QCOMPARE(cell->text(QAccessible::Value), QStringLiteral("1,234.5"));
        // The handle, the line edit and the catcher are not reported, so the field appears as one
        // control.
        QCOMPARE(cell->childCount(), 0);
        QAccessibleValueInterface *value = cell->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumStepSize().toDouble(), 0.5);
        // 1234.5 + 0.5 = 1235, the top of the range. The second increase is held there and writes
        // nothing, so the decrease leads back to 1234.5 and two writes are heard in all.
        cell->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(f.field->value(), 1235.0);
        cell->actionInterface()->doAction(QAccessibleActionInterface::increaseAction()); // clamped
        cell->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(f.field->value(), 1234.5);
        QCOMPARE(ScrubFieldFixture::writes(written), (ScrubWrites{1235, 1234.5}));

        f.field->setLabel(ScrubFieldLabel::symbol(QStringLiteral("arrow.left.and.right")));
        // A symbol has no text to read out, so the name falls back to a general word. The
        // interface fetched earlier is asked again and must follow the change of label.
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Value"));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below, after the
// class. Without it the meta-object code would be missing when linking.
KINORA_TEST_MAIN(ScrubFieldTest)
#include "tst_scrub_field.moc"
