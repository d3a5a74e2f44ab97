// The preview's web view: which items its element menu offers and what they call, and the
// wait for the mouse that comes before every page rebuild.
#include "preview/InspectableWebView.h"
#include "preview/MouseIdleWait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include "support/TestMain.h"
#include <QWindow>

using namespace kinora::preview;

// Checks two things through plain lambdas: ContextMenuServices hooks, whose answers decide which
// entries elementMenuItems lists and which run when a QAction is triggered, and
// waitUntilMouseIdle, which repeats a check and calls its continuation once the check says no
// button is held. The lambdas write into locals of the test, so each outcome is read from a list,
// a counter or a flag. The wait needs a running event loop: the QTRY macros spin one, while a
// plain QVERIFY straight after the call sees the state before any event was handled.
class InspectableViewTest : public QObject
{
    Q_OBJECT

private slots:
    void menuItems_data()
    {
        QTest::addColumn<int>("duplicate"); // -1 no check installed, else its answer
        QTest::addColumn<int>("replace");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no checks") << -1 << -1 << QStringList{"Delete"};
        QTest::newRow("both refuse") << 0 << 0 << QStringList{"Delete"};
        QTest::newRow("duplicate only") << 1 << 0 << QStringList{"Duplicate", "Delete"};
        // With -1 the check stays an empty function, and that hides the entry just as a refusal
        // does. Delete has no check and is listed in each row.
        QTest::newRow("replace only") << -1 << 1 << QStringList{"Replace…", "Delete"};
        QTest::newRow("both") << 1 << 1 << QStringList{"Duplicate", "Replace…", "Delete"};
    }

    void menuItems()
    {
        QFETCH(int, duplicate);
        QFETCH(int, replace);
        QFETCH(QStringList, titles);
        ContextMenuServices hooks;
        if (duplicate >= 0)
            hooks.canDuplicate = [duplicate] { return duplicate == 1; };
        if (replace >= 0)
            hooks.canReplace = [replace] { return replace == 1; };
        QStringList got;
        for (const ElementMenuItem &item : elementMenuItems(hooks))
            got << item.title;
        QCOMPARE(got, titles);
    }

    void menuActionsCallTheirHooks()
    {
        QStringList called;
        ContextMenuServices hooks;
        hooks.duplicate = [&called] { called << "duplicate"; };
        hooks.remove = [&called] { called << "delete"; };
        hooks.replace = [&called] { called << "replace"; };
        hooks.canDuplicate = [] { return true; };
        hooks.canReplace = [] { return true; };
        hooks.menuClosed = [&called] { called << "closed"; };
        InspectableWebView view;
        view.setContextMenuServices(hooks);
        // The test owns the menu; declared after the view, it is destroyed before it.
        std::unique_ptr<QMenu> menu(view.makeElementMenu(nullptr));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        for (QAction *action : actions)
            action->trigger();
        QCOMPARE(called, (QStringList{"duplicate", "replace", "delete"}));
        // The menu was not shown, so the signal of its closing is sent by hand. The hook may run
        // in a later turn of the event loop, which is why the size is waited for before last() is
        // read.
        emit menu->aboutToHide();
        QTRY_COMPARE(called.size(), 4);
        QCOMPARE(called.last(), QStringLiteral("closed"));
    }

    void idleWaitWaitsForTheRelease()
    {
        bool held = true;
        int looks = 0;
        bool proceeded = false;
        QObject context;
        waitUntilMouseIdle(&context, [&proceeded] { proceeded = true; }, [&held, &looks] {
            ++looks;
            return held;
        });
        QVERIFY(!proceeded);
        QTRY_VERIFY(looks >= 4); // it keeps looking while the button is held
        QVERIFY(!proceeded);
        held = false;
        QTRY_VERIFY(proceeded);
    }

    void idleWaitWithNoButtonTakesOneTurn()
    {
        bool proceeded = false;
        QObject context;
        waitUntilMouseIdle(&context, [&proceeded] { proceeded = true; }, [] { return false; });
        // Even with nothing held, the continuation does not run inside the call, so a caller
        // cannot count on its effects on return.
        QVERIFY(!proceeded);
        QTRY_VERIFY(proceeded);
    }

    void idleWaitEndsWithItsContext()
    {
        bool proceeded = false;
        int looks = 0;
        auto context = std::make_unique<QObject>();
        waitUntilMouseIdle(context.get(), [&proceeded] { proceeded = true; }, [&looks] {
            ++looks;
            return true;
        });
        QTRY_VERIFY(looks >= 2);
        context.reset();
        // Destroying the context ends the wait: from this count on, a turn of the event loop must
        // neither add a look nor run the continuation.
        const int seen = looks;
        QCoreApplication::processEvents();
        QCOMPARE(looks, seen);
        QVERIFY(!proceeded);
    }

    void heldButtonsOfTheApplication()
    {
        QWidget widget;
        widget.resize(100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QWindow *window = widget.windowHandle();
        QVERIFY(!mouseButtonHeld());
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(mouseButtonHeld());
        bool proceeded = false;
        waitUntilMouseIdle(&widget, [&proceeded] { proceeded = true; });
        // The timeout is the success here: qWaitFor gives false when 300 ms pass without the flag
        // being set.
        QVERIFY(!QTest::qWaitFor([&proceeded] { return proceeded; }, 300));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(!mouseButtonHeld());
        QTRY_VERIFY(proceeded);
    }
};

KINORA_TEST_MAIN(InspectableViewTest)
#include "tst_inspectable_view.moc"
