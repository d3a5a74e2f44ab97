// The undo history on its own: grouping by event, redo through the inverse, names, levels,
// clearing, rollback of a failed step and targets that go away.
#include "controller/UndoManager.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

#include <memory>

using namespace kinora;

namespace {

// A value with a registration-style setter: every change registers the change back.
struct Counter
{
    explicit Counter(UndoManager &undo) : undo(undo) {}

    UndoManager &undo;
    QObject target;
    int value = 0;

    void set(int next, const QString &name)
    {
        const int previous = value;
        value = next;
        undo.registerUndo(&target, name, [this, previous, name] { set(previous, name); });
    }
};

} // namespace

class UndoManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void oneEventIsOneGroup()
    {
        UndoManager undo;
        Counter counter(undo);
        counter.set(1, QStringLiteral("Step"));
        counter.set(2, QStringLiteral("Step"));
        QVERIFY(undo.canUndo());
        QCOMPARE(undo.undoCount(), 0); // still open until the event ends
        QSignalSpy edited(&undo, &UndoManager::edited);
        QTRY_COMPARE(undo.undoCount(), 1);
        QCOMPARE(edited.size(), 1);

        counter.set(3, QStringLiteral("Later"));
        QTRY_COMPARE(undo.undoCount(), 2);
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 2);
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 0); // both registrations of the first event undone together
        QVERIFY(!undo.canUndo());
        QVERIFY(!undo.undo());
    }

    void redoRunsWhatTheInverseRegistered()
    {
        UndoManager undo;
        Counter counter(undo);
        counter.set(5, QStringLiteral("Set Five"));
        QVERIFY(undo.undo()); // closes the open group first
        QCOMPARE(counter.value, 0);
        QVERIFY(undo.canRedo());
        QCOMPARE(undo.redoActionName(), QStringLiteral("Set Five"));
        QVERIFY(undo.redo());
        QCOMPARE(counter.value, 5);
        QVERIFY(!undo.canRedo());
        // The name survives any number of cycles.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(undo.undo());
            QCOMPARE(counter.value, 0);
            QCOMPARE(undo.redoMenuTitle(), QStringLiteral("Redo Set Five"));
            QVERIFY(undo.redo());
            QCOMPARE(counter.value, 5);
            QCOMPARE(undo.undoMenuTitle(), QStringLiteral("Undo Set Five"));
        }
    }

    void aNewEditForgetsTheRedo()
    {
        UndoManager undo;
        Counter counter(undo);
        counter.set(1, QStringLiteral("A"));
        QVERIFY(undo.undo());
        QVERIFY(undo.canRedo());
        counter.set(7, QStringLiteral("B"));
        QVERIFY(!undo.canRedo());
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 0);
    }

    void explicitGroupsSpanEvents()
    {
        UndoManager undo;
        Counter counter(undo);
        undo.beginGroup();
        counter.set(1, QStringLiteral("Drag"));
        QCoreApplication::processEvents();
        undo.beginGroup(); // nested
        counter.set(2, QStringLiteral("Drag"));
        undo.endGroup();
        QCoreApplication::processEvents();
        QCOMPARE(undo.undoCount(), 0);
        QVERIFY(!undo.undo()); // no undo inside an open group
        undo.endGroup();
        QCOMPARE(undo.undoCount(), 1);
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 0);
    }

    void levelsDropTheOldest()
    {
        UndoManager undo;
        undo.setLevelsOfUndo(2);
        Counter counter(undo);
        for (int i = 1; i <= 3; ++i) {
            counter.set(i, QStringLiteral("Step %1").arg(i));
            undo.beginGroup(); // closes nothing; endGroup closes the event group with it
            undo.endGroup();
        }
        QCOMPARE(undo.undoCount(), 2);
        QVERIFY(undo.undo());
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 1); // the first step was dropped
        QVERIFY(!undo.undo());
        undo.setLevelsOfUndo(1);
        QCOMPARE(undo.redoCount(), 1);
    }

    void clearingForgetsEverything()
    {
        UndoManager undo;
        Counter counter(undo);
        counter.set(1, QStringLiteral("A"));
        QVERIFY(undo.undo());
        counter.set(2, QStringLiteral("B"));
        QSignalSpy state(&undo, &UndoManager::stateChanged);
        undo.removeAllActions();
        QVERIFY(!undo.canUndo());
        QVERIFY(!undo.canRedo());
        QVERIFY(state.size() >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(undo.undoCount(), 0);
    }

    void stepsOfAGoneTargetAreDropped()
    {
        UndoManager undo;
        int kept = 0;
        QObject stays;
        auto goes = std::make_unique<QObject>();
        undo.registerUndo(&stays, QStringLiteral("Mixed"), [&kept] { ++kept; });
        undo.registerUndo(goes.get(), QStringLiteral("Mixed"), [] { QFAIL("the step of a destroyed target ran"); });
        undo.registerUndo(goes.get(), QStringLiteral("Mixed"), [] { QFAIL("the step of a destroyed target ran"); });
        QTRY_COMPARE(undo.undoCount(), 1);
        goes.reset();
        QCOMPARE(undo.undoCount(), 1); // the group keeps the step of the target that stays
        QVERIFY(undo.undo());
        QCOMPARE(kept, 1);

        auto alone = std::make_unique<QObject>();
        undo.registerUndo(alone.get(), QStringLiteral("Gone"), [] { QFAIL("the step of a destroyed target ran"); });
        QTRY_COMPARE(undo.undoCount(), 1);
        alone.reset();
        QCOMPARE(undo.undoCount(), 0); // a group left empty goes
        QVERIFY(!undo.undo());
    }

    void aFailedStepRollsTheGroupBack()
    {
        UndoManager undo;
        Counter counter(undo);
        QObject target;
        bool fail = true;
        undo.beginGroup();
        undo.registerFallibleUndo(&target, QStringLiteral("Pair"), [&fail] { return !fail; });
        counter.set(9, QStringLiteral("Pair"));
        undo.endGroup();
        // Newest first: the counter is undone, then the fallible step fails, so the counter
        // comes back and the group stays to be undone.
        QVERIFY(!undo.undo());
        QCOMPARE(counter.value, 9);
        QCOMPARE(undo.undoCount(), 1);
        QVERIFY(!undo.canRedo());
        fail = false;
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 0);
        QVERIFY(undo.canRedo());
    }

    void disabledRegistrationRecordsNothing()
    {
        UndoManager undo;
        Counter counter(undo);
        undo.disableRegistration();
        counter.set(4, QStringLiteral("Hidden"));
        undo.enableRegistration();
        QVERIFY(!undo.canUndo());
        QCOMPARE(counter.value, 4);
    }

    void renamingTheNewestGroup()
    {
        UndoManager undo;
        Counter counter(undo);
        counter.set(1, QString());
        QCOMPARE(undo.undoMenuTitle(), QStringLiteral("Undo"));
        undo.setActionName(QStringLiteral("Change Colour"));
        QCOMPARE(undo.undoMenuTitle(), QStringLiteral("Undo Change Colour"));
        QTRY_COMPARE(undo.undoCount(), 1);
        undo.setActionName(QStringLiteral("Recolour"));
        QCOMPARE(undo.undoActionName(), QStringLiteral("Recolour"));
    }

    // The clean place is where the history stood when it was marked: undoing or redoing back
    // to it is clean, any other place is not.
    void theCleanPlaceIsWhereTheHistoryStood()
    {
        UndoManager undo;
        Counter counter(undo);
        QVERIFY(undo.isClean()); // a new history
        const auto step = [&](int value) {
            undo.beginGroup();
            counter.set(value, QStringLiteral("Step"));
            undo.endGroup();
        };
        step(1);
        QVERIFY(!undo.isClean());
        undo.setClean();
        QVERIFY(undo.isClean());
        QSignalSpy changes(&undo, &UndoManager::cleanChanged);
        counter.set(2, QStringLiteral("Step")); // an open group is an edit already
        QVERIFY(!undo.isClean());
        QTRY_COMPARE(undo.undoCount(), 2);
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 1);
        QVERIFY(undo.isClean());
        QVERIFY(undo.undo());
        QVERIFY(!undo.isClean()); // past the clean place
        QVERIFY(undo.redo());
        QVERIFY(undo.isClean());
        QVERIFY(undo.redo());
        QVERIFY(!undo.isClean());
        QCOMPARE(changes.size(), 5);
        QCOMPARE(changes.last().first().toBool(), false);

        // A new edit where the redo was: the clean place cannot come back by redoing.
        QVERIFY(undo.undo());
        QVERIFY(undo.undo());
        step(7);
        QVERIFY(!undo.isClean());
        QVERIFY(undo.undo());
        QCOMPARE(counter.value, 0);
        QVERIFY(!undo.isClean());
        QVERIFY(undo.redo());
        QCOMPARE(counter.value, 7);
        QVERIFY(!undo.isClean());

        // An edit the history does not hold: no place is clean until the next mark.
        undo.setClean();
        QVERIFY(undo.isClean());
        step(8);
        undo.resetClean();
        QVERIFY(undo.undo());
        QVERIFY(!undo.isClean());
        undo.setClean();
        QVERIFY(undo.isClean());
    }

    // Dropped groups take their places along: undoing all that is left is not the place
    // before the first of them, and clearing keeps a clean project clean.
    void cleanPlacesAfterDroppingGroups()
    {
        UndoManager undo;
        Counter counter(undo);
        undo.setLevelsOfUndo(2);
        for (int value = 1; value <= 3; ++value) {
            undo.beginGroup();
            counter.set(value, QStringLiteral("Step"));
            undo.endGroup();
        }
        QVERIFY(undo.undo());
        QVERIFY(undo.undo());
        QVERIFY(!undo.canUndo());
        QCOMPARE(counter.value, 1); // not the first, empty place
        QVERIFY(!undo.isClean());

        undo.setClean();
        undo.removeAllActions();
        QVERIFY(undo.isClean());
        undo.beginGroup();
        counter.set(4, QStringLiteral("Step"));
        undo.endGroup();
        undo.removeAllActions();
        QVERIFY(!undo.isClean());
    }
};

KINORA_TEST_MAIN(UndoManagerTest)
#include "tst_undo_manager.moc"
