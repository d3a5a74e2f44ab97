// The scrub field's rules without its widget: one drag from press to release with fractional
// translations (the threshold, the grid, the modifier factors, the range, the warp discount),
// the arrow-key nudge, and the number as text in a locale.
#include "ScrubTestValues.h"

#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora::widgets;
using namespace kinora::testing;

namespace {

using DragMoves = QList<QPointF>;
using DragWrites = ScrubValues;

// Runs translations through one drag as the widget does: each write becomes the value.
DragWrites runScrubDrag(ScrubDrag &drag, double &value, const DragMoves &moves, Qt::KeyboardModifiers modifiers,
                        const ScrubValueRules &rules)
{
    DragWrites writes;
    for (const QPointF &move : moves) {
        // Each translation is measured from the press, not from the previous move: after 2 and 12,
        // a move of 22 means 20 px counted since the scrub began at 2. The value passed in is the
        // one the previous write left.
        const ScrubDrag::Update update = drag.moved(move, value, modifiers, rules);
        // An update may carry no write, as when the drag has only just begun. The value then stays
        // as it was and the list gets no entry, so the writes can be fewer than the moves.
        if (update.write) {
            writes.append(*update.write);
            value = *update.write;
        }
    }
    return writes;
}

// Gives points with y at 0, each an x offset from the press, so {2, 3} ends 3 px away and not 5.
DragMoves along(std::initializer_list<double> xs)
{
    DragMoves moves;
    for (double x : xs)
        moves.append(QPointF(x, 0));
    return moves;
}

} // namespace


// Qt Test calls each _data slot first, then runs the slot of the same name once per row. QFETCH
// finds a column by name and needs its exact type, so a column and its fetch must change together.
// The drag tests build a new ScrubDrag per row, so no state passes between rows.
class ScrubRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void drag_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<std::optional<ScrubRange>>("range");
        // Held as int so that combined flags such as alt | shift go into a row without a cast;
        // drag() turns them back into Qt::KeyboardModifiers.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<DragMoves>("moves");
        QTest::addColumn<bool>("began");
        QTest::addColumn<DragWrites>("writes");

        const std::optional<ScrubRange> none;
        const std::optional<ScrubRange> percent = ScrubRange{0, 100};
        const int noMods = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("1.9 px: no scrub") << 3.7 << 1.0 << none << noMods << along({0.5, 1.9}) << false << DragWrites{};
        QTest::newRow("2 px begins, writes nothing") << 3.7 << 1.0 << none << noMods << along({2}) << true
                                                     << DragWrites{};
        // The distance is about 2.12 px although neither axis reaches 2, so the threshold looks at
        // both axes while the value follows x alone.
        QTest::newRow("diagonal 2 px begins") << 3.7 << 1.0 << none << noMods << DragMoves{QPointF(1.5, 1.5)} << true
                                              << DragWrites{};
        // Counting starts where the scrub began, at x = 2, so x = 3 is 1 px: 3.7 + 1 = 4.7, which
        // snaps to 5.
        QTest::newRow("+1 px from 3.7 -> 5") << 3.7 << 1.0 << none << noMods << along({2, 3}) << true
                                             << DragWrites{5};
        QTest::newRow("+0.4 px from 3.7 -> 4") << 3.7 << 1.0 << none << noMods << along({2, 2.4}) << true
                                               << DragWrites{4};
        // The second point has the same x as the one that began the scrub. With no horizontal
        // travel there is no write, so 3.7 is not snapped to 4 either.
        QTest::newRow("vertical movement counts nothing")
            << 3.7 << 1.0 << none << noMods << DragMoves{QPointF(2, 0), QPointF(2, 30)} << true << DragWrites{};
        // Alt divides both the step and the grid by ten: 1 px gives 3.8, and 1.6 px gives 3.86,
        // which snaps to 3.9.
        QTest::newRow("Alt: +0.1 on tenths") << 3.7 << 1.0 << none << alt << along({2, 3, 3.6}) << true
                                             << DragWrites{3.8, 3.9};
        // Shift multiplies the travel but leaves the grid at the plain step: 3.7 + 10 = 13.7 snaps
        // to 14, not to a multiple of ten.
        QTest::newRow("Shift: +10") << 3.7 << 1.0 << none << shift << along({2, 3}) << true << DragWrites{14};
        // The factors cancel to one step per pixel, but the grid stays at Alt's tenth: 4.7 is
        // kept, and 3.7 + 1.34 = 5.04 becomes 5.0.
        QTest::newRow("Alt+Shift: +1 on tenths") << 3.7 << 1.0 << none << (alt | shift) << along({2, 3, 3.34})
                                                 << true << DragWrites{4.7, 5.0};
        // The grid is counted from zero, not from the starting value: 0.3 + 0.25 = 0.55 goes to
        // 0.5, the nearest multiple of 0.25.
        QTest::newRow("grid of multiples of the step") << 0.3 << 0.25 << none << noMods << along({2, 3}) << true
                                                       << DragWrites{0.5};
        // A quarter pixel brings -0.75 to exactly -0.5, and the tie must go to -1, not to 0.
        QTest::newRow("halves away from zero") << -0.75 << 1.0 << none << noMods << along({2, 2.25}) << true
                                               << DragWrites{-1};
        // The travel beyond the bound is remembered: the unclamped totals are 105, 115, 105, 100
        // and 99, so the value leaves 100 only once the pointer has come all the way back. A write
        // repeats even when the clamped result is unchanged.
        QTest::newRow("range: stops at 100, back the long way")
            << 95.0 << 1.0 << percent << noMods << along({2, 12, 22, 12, 7, 6}) << true << DragWrites{100, 100, 100, 100, 99};
        // The start is pulled to 100 before travel is added, so 1 px to the left gives 99. Adding
        // to 150 first would give 149, held at 100.
        QTest::newRow("start outside the range is clamped") << 150.0 << 1.0 << percent << noMods << along({2, 1}) << true
                                                            << DragWrites{99};
        // Eight pixels times a step of 0 add nothing, yet the horizontal movement still produces a
        // write, and it holds the unsnapped 3.7.
        QTest::newRow("no step grid with step 0") << 3.7 << 0.0 << none << noMods << along({2, 10}) << true
                                                  << DragWrites{3.7};
        // Travel to the right lowers the value: 3.7 - 0.5 = 3.2, where a grid of 1 would have
        // given 3.
        QTest::newRow("negative step is not snapped") << 3.7 << -1.0 << none << noMods << along({2, 2.5}) << true
                                                      << DragWrites{3.2};
    }

    void drag()
    {
        QFETCH(double, value);
        QFETCH(double, step);
        QFETCH(std::optional<ScrubRange>, range);
        QFETCH(int, modifiers);
        QFETCH(DragMoves, moves);
        QFETCH(bool, began);
        QFETCH(DragWrites, writes);

        ScrubDrag drag;
        const DragWrites actual = runScrubDrag(drag, value, moves, Qt::KeyboardModifiers(modifiers),
                                               ScrubValueRules(range, step));
        QVERIFY2(scrubValuesMatch(actual, writes), scrubValuesText(actual).constData());
        QCOMPARE(drag.isScrubbing(), began);
        // end() returns whether a scrub was running and also clears it, so isScrubbing() has to be
        // checked once before this call and once after.
        QCOMPARE(drag.end(), began);
        QVERIFY(!drag.isScrubbing());
    }

    // After a warp of `jump`, the updates that follow; only the first that moves more than half
    // the jump in its direction loses it.
    void warpDiscount_data()
    {
        QTest::addColumn<double>("jump");
        QTest::addColumn<DragMoves>("after"); // translations after the one that warped (x = 17)
        QTest::addColumn<DragWrites>("writes");
        QTest::addColumn<double>("armedAfter");

        // From x = 17 to -1892 is -1909; taking off the jump of -1912 leaves +3, so 65 becomes 68.
        QTest::newRow("next update carries it") << -1912.0 << along({-1892}) << DragWrites{68} << 0.0;
        // The move to 18 was still on its way when the pointer warped: it counts +1 and leaves the
        // jump armed. Then -1911 less the jump gives +1 again, hence 67.
        QTest::newRow("late update first, then the jump") << -1912.0 << along({18, -1893}) << DragWrites{66, 67}
                                                          << 0.0;
        QTest::newRow("small update keeps it armed") << -1912.0 << along({18}) << DragWrites{66} << -1912.0;
        // A move of +983 is more than half of 1912 in size but goes against the jump, so it counts
        // in full: 65 + 983 = 1048.
        QTest::newRow("opposite direction keeps it armed") << -1912.0 << along({1000}) << DragWrites{1048} << -1912.0;
        // The signs mirror the first row: 1907 - 1910 = -3, so 65 becomes 62.
        QTest::newRow("warp the other way") << 1910.0 << along({1924}) << DragWrites{62} << 0.0;
    }

    void warpDiscount()
    {
        QFETCH(double, jump);
        QFETCH(DragMoves, after);
        QFETCH(DragWrites, writes);
        QFETCH(double, armedAfter);

        const ScrubValueRules rules(std::nullopt, 1);
        ScrubDrag drag;
        double value = 50;
        // Brings the drag to x = 17 with the value at 65, the start each row's numbers build on.
        // The jump is armed only after this, since an earlier one would be there for these moves
        // to use up.
        QVERIFY(scrubValuesMatch(runScrubDrag(drag, value, along({2, 17}), Qt::NoModifier, rules), {65}));
        drag.pointerWarped(jump);
        const DragWrites actual = runScrubDrag(drag, value, after, Qt::NoModifier, rules);
        QVERIFY2(scrubValuesMatch(actual, writes), scrubValuesText(actual).constData());
        // QCOMPARE allows a small relative error on doubles, but an expected 0 matches only an
        // exact 0, so a used jump has to be fully cleared.
        QCOMPARE(drag.armedWarpJump(), armedAfter);
    }

    void nudge_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("expected");

        // A nudge keeps the fraction, where a drag over the same distance would snap 4.7 to 5.
        QTest::newRow("up") << 3.7 << 1 << int(Qt::NoModifier) << 4.7;
        QTest::newRow("down, Alt") << 3.7 << -1 << int(Qt::AltModifier) << 3.6;
        QTest::newRow("up, Shift: 10 steps") << 3.7 << 1 << int(Qt::ShiftModifier) << 13.7;
        QTest::newRow("up, Shift+Alt") << 3.7 << 1 << int(Qt::ShiftModifier | Qt::AltModifier) << 4.7;
        // 95.5 + 10 = 105.5 is past the upper bound and is held at 100.
        QTest::newRow("clamped, not snapped") << 95.5 << 1 << int(Qt::ShiftModifier) << 100.0;
        QTest::newRow("clamped below") << 0.5 << -1 << int(Qt::NoModifier) << 0.0;
    }

    void nudge()
    {
        QFETCH(double, value);
        QFETCH(int, direction);
        QFETCH(int, modifiers);
        QFETCH(double, expected);
        const ScrubValueRules rules(ScrubRange{0, 100}, 1);
        QCOMPARE(rules.nudged(value, direction, Qt::KeyboardModifiers(modifiers)), expected);
    }

    void text_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");

        QTest::newRow("whole") << "en_US" << 12.0 << "12" << "12";
        QTest::newRow("three digits at most") << "en_US" << 2.34567 << "2.346" << "2.346";
        QTest::newRow("trailing zeros dropped") << "en_US" << 2.5 << "2.5" << "2.5";
        QTest::newRow("groups only when spoken") << "en_US" << 1234567.25 << "1234567.25" << "1,234,567.25";
        // Rounding to three digits leaves zero, and the minus sign has to go with the digits so
        // that "-0" is not shown.
        QTest::newRow("tiny negative shows 0") << "en_US" << -0.0001 << "0" << "0";
        QTest::newRow("negative") << "en_US" << -3.5 << "-3.5" << "-3.5";
        QTest::newRow("comma decimal") << "de_DE" << 1234.5 << "1234,5" << "1.234,5";
        QTest::newRow("comma decimal, whole") << "de_DE" << 3.0 << "3" << "3";
    }

    void text()
    {
        QFETCH(QString, localeName);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        const QLocale locale(localeName);
        QCOMPARE(scrubFieldText(value, locale), shown);
        QCOMPARE(scrubFieldSpokenValue(value, locale), spoken);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("expected");

        QTest::newRow("number") << "en_US" << "12.5" << true << 12.5;
        QTest::newRow("spaces around") << "en_US" << "  7 " << true << 7.0;
        QTest::newRow("negative") << "en_US" << "-2" << true << -2.0;
        QTest::newRow("comma decimal") << "de_DE" << "2,5" << true << 2.5;
        QTest::newRow("nan") << "en_US" << "nan" << false << 0.0;
        QTest::newRow("inf") << "en_US" << "inf" << false << 0.0;
        QTest::newRow("-inf") << "en_US" << "-inf" << false << 0.0;
        // The text is well-formed, but its value is beyond the range of a double, so it is refused
        // like a typed "inf".
        QTest::newRow("overflow to inf") << "en_US" << "1e999" << false << 0.0;
        QTest::newRow("letters") << "en_US" << "abc" << false << 0.0;
        QTest::newRow("empty") << "en_US" << "" << false << 0.0;
        // The whole text has to be a number; the parser does not drop a unit by itself.
        QTest::newRow("with a suffix") << "en_US" << "50%" << false << 0.0;
    }

    void parse()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(double, expected);
        const std::optional<double> parsed = parseScrubFieldText(typed, QLocale(localeName));
        QCOMPARE(parsed.has_value(), accepted);
        // Refused rows carry 0.0 only to fill the column, and reading an empty optional would be
        // undefined.
        if (accepted)
            QCOMPARE(*parsed, expected);
    }

    void clampNote_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("note"); // empty: none

        QTest::newRow("inside") << "7" << 15.0 << "s" << "";
        QTest::newRow("on the bound") << "15" << 15.0 << "s" << "";
        // A bound worked out from other values names the number the field shows.
        QTest::newRow("above a bound worked out") << "99" << 1.8 - 0.2 << "s"
                                                  << "\u201C99\u201D is out of range: held to 0\u20131.6 s.";
        // A percent sign follows the number directly, while a unit such as "s" gets a space before
        // it.
        QTest::newRow("below, percent") << "-5" << 100.0 << "%" << "\u201C-5\u201D is out of range: held to 0\u2013100%.";
    }

    void clampNote()
    {
        QFETCH(QString, typed);
        QFETCH(double, upper);
        QFETCH(QString, suffix);
        QFETCH(QString, note);
        const QLocale locale(QStringLiteral("en_US"));
        // The parse result is dereferenced unchecked, so each row's typed text must be a number in
        // en_US.
        const std::optional<QString> said =
            scrubClampNote(typed, *parseScrubFieldText(typed, locale), ScrubRange{0, upper}, suffix, locale);
        QCOMPARE(said.value_or(QString()), note);
    }

    void clampNoteStays_data()
    {
        QTest::addColumn<double>("held");
        QTest::addColumn<double>("value"); // what the field's owner sets next
        QTest::addColumn<bool>("stays");

        QTest::newRow("the held value again") << 1.6 << 1.6 << true;
        QTest::newRow("the same number worked out") << 1.6 << 1.8 - 0.2 << true;
        // Both numbers are shown as 4.1, so the note still describes what the user sees. In the
        // last row 600 and 599.999 differ within the three shown digits, and the note goes.
        QTest::newRow("a digit the field does not show") << 4.1 << 4.1000001 << true;
        QTest::newRow("undone to the value before") << 1.6 << 0.0 << false;
        QTest::newRow("replaced") << 15.0 << 1.6 << false;
        QTest::newRow("a shown digit apart") << 600.0 << 599.999 << false;
    }

    void clampNoteStays()
    {
        QFETCH(double, held);
        QFETCH(double, value);
        QFETCH(bool, stays);
        QCOMPARE(scrubClampNoteStays(held, value, QLocale(QStringLiteral("en_US"))), stays);
    }
};

KINORA_TEST_APPLESS_MAIN(ScrubRulesTest)
#include "tst_scrub_rules.moc"
