// Rich hover tips: the shortcut key caps and spoken hints, the hover delays, where the bubble
// goes, and a window's controller showing and hiding the bubble.
#include "app/InspectorTipBridge.h"
#include "app/RichTipRules.h"
#include "app/RichTips.h"
#include "inspector/SegmentSections.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"
#include <QVBoxLayout>

using namespace kinora::app;
using namespace std::chrono_literals;

namespace {

// Builds an enter event at (2, 2) inside the site, with that point also mapped to window and
// screen coordinates as QEnterEvent wants. The real cursor stays where it is. sendEvent delivers
// synchronously, so a test can check the controller's state on the very next line.
void enter(QWidget *site)
{
    QEnterEvent event(QPointF(2, 2), site->mapTo(site->window(), QPointF(2, 2)), site->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(site, &event);
}

// The counterpart of enter(). A leave carries no position, so a plain QEvent of that type is
// enough; it too is handled before the call returns.
void leave(QWidget *site)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(site, &event);
}

} // namespace

// The pure rules (texts, delays, positions) are checked with tables and plain calls, the bubble
// and the controller with real windows. Tests that wait for a tip run the event loop through QTRY
// macros, because the delay can only expire there.
class RichTipsTest : public QObject
{
    Q_OBJECT

private slots:
    // A row pairs a key combination with its key cap text and its spoken text. Key caps join the
    // parts with "+", speech with "-". The modifiers are flags or-ed together, so the order in
    // which they are written here is lost and the expected order comes from the functions: Super
    // before Ctrl, Ctrl before Shift.
    void shortcuts_data()
    {
        QTest::addColumn<QKeyCombination>("shortcut");
        QTest::addColumn<QString>("glyphs");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("ctrl-shift-z") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)
                                      << "Ctrl+Shift+Z" << "Control-Shift-Z";
        QTest::newRow("ctrl-b") << QKeyCombination(Qt::ControlModifier, Qt::Key_B) << "Ctrl+B" << "Control-B";
        QTest::newRow("super-ctrl-a") << QKeyCombination(Qt::MetaModifier | Qt::ControlModifier, Qt::Key_A)
                                      << "Super+Ctrl+A" << "Super-Control-A";
        QTest::newRow("space") << QKeyCombination(Qt::Key_Space) << "Space" << "Space";
        // Return, Escape, Backspace, Up and Page Down are drawn as a single symbol, which a screen
        // reader could not be relied on to name, so the spoken form spells the key out. Delete is
        // the exception with letters on the cap: "Del" drawn, "Delete" spoken.
        QTest::newRow("return") << QKeyCombination(Qt::Key_Return) << "\u23CE" << "Return";
        QTest::newRow("escape") << QKeyCombination(Qt::Key_Escape) << "\u238B" << "Escape";
        QTest::newRow("backspace") << QKeyCombination(Qt::Key_Backspace) << "\u232B" << "Backspace";
        QTest::newRow("delete") << QKeyCombination(Qt::Key_Delete) << "Del" << "Delete";
        QTest::newRow("alt-up") << QKeyCombination(Qt::AltModifier, Qt::Key_Up) << "Alt+\u2191" << "Alt-Up Arrow";
        // A punctuation key has no name of its own in either form: the character stands for
        // itself.
        QTest::newRow("bracket") << QKeyCombination(Qt::Key_BracketLeft) << "[" << "[";
        QTest::newRow("page down") << QKeyCombination(Qt::Key_PageDown) << "\u21DF" << "Page Down";
    }
    void shortcuts()
    {
        QFETCH(QKeyCombination, shortcut);
        // QTEST fetches the expected value from the column named by its second argument, so only
        // the input needs a QFETCH.
        QTEST(shortcutGlyphs(shortcut), "glyphs");
        QTEST(spokenShortcut(shortcut), "spoken");
    }

    // Follows one tip through three states. With a title alone the hint is the title; once there
    // is a message, the message takes the title's place, and the shortcut is added as a sentence
    // of its own: "Splits the clip at the playhead" becomes "Splits the clip at the playhead.
    // Shortcut: Control-B."
    void hints()
    {
        RichTipContent tip{QStringLiteral("Slice"), std::nullopt, std::nullopt, std::nullopt, false, false};
        QCOMPARE(accessibilityHint(tip), QStringLiteral("Slice"));
        tip.message = QStringLiteral("Splits the clip at the playhead");
        tip.shortcut = QKeyCombination(Qt::ControlModifier, Qt::Key_B);
        QCOMPARE(accessibilityHint(tip), QStringLiteral("Splits the clip at the playhead. Shortcut: Control-B."));
        // Message and shortcut are still set here, so the empty result shows that suppression
        // overrides both.
        tip.suppressed = true;
        QCOMPARE(accessibilityHint(tip), QString());
    }

    // The wait is 500 ms for a first tip and 150 ms for an eager one. It drops to 50 ms while
    // another tip is up or shortly after one was hidden, so that going along a row of controls
    // does not mean waiting again at each.
    void delays_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("sinceHide"); // -1: never hidden
        QTest::addColumn<bool>("eager");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << false << -1 << false << 500;
        QTest::newRow("first, eager") << false << -1 << true << 150;
        QTest::newRow("another is up") << true << -1 << false << 50;
        QTest::newRow("hidden 0.3 s ago") << false << 300 << false << 50;
        // The edge of the recent period: 300 ms after hiding still gives the short wait, but at
        // exactly 500 ms the period is over and the full 500 ms apply again.
        QTest::newRow("hidden 0.5 s ago") << false << 500 << false << 500;
        QTest::newRow("hidden 0.5 s ago, eager") << false << 500 << true << 150;
    }
    void delays()
    {
        QFETCH(int, sinceHide);
        // The table cannot hold an empty optional in an int column, so -1 stands for it and is
        // turned into nullopt before the call.
        const auto since = sinceHide < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(sinceHide));
        QFETCH(bool, visible);
        QFETCH(bool, eager);
        QFETCH(int, delay);
        QCOMPARE(int(richTipDelay(visible, since, eager).count()), delay);
    }

    // The bubble sits 7 px above the site: for a site at y 400 and a bubble 40 high, 400 - 7 - 40
    // = 353. Over the 100 px wide site it is centred whatever the pointer does: the middle is 450,
    // less half the bubble's width of 100, gives x 400, although the pointer is at 410.
    void placement_data()
    {
        QTest::addColumn<QRect>("site");
        QTest::addColumn<int>("pointerX");
        QTest::addColumn<QPoint>("position");
        // Screen 0,0 1000×800; bubble 100×40.
        QTest::newRow("narrow site: centred on it") << QRect(400, 400, 100, 20) << 410 << QPoint(400, 353);
        // At 300 px the site is wide enough for its middle to be far from the pointer, so the
        // bubble is centred on the pointer instead: 520 - 50 = 470.
        QTest::newRow("wide site: on the pointer") << QRect(300, 400, 300, 20) << 520 << QPoint(470, 353);
        // The pointer's 900 lies beyond the site, which ends at 600, so it is first limited to
        // 600, and 600 - 50 = 550. Without the limit the bubble could drift away from its control.
        QTest::newRow("wide site: pointer kept within") << QRect(300, 400, 300, 20) << 900 << QPoint(550, 353);
        // Above would mean 10 - 7 - 40 = -37, off the screen, so the bubble goes below with the
        // same gap: 10 + 20 + 7 = 37.
        QTest::newRow("top of the screen: below") << QRect(400, 10, 100, 20) << 450 << QPoint(400, 37);
        // Centring gives 20 - 50 = -30, which is moved to the 4 px margin.
        QTest::newRow("left edge: 4 inside") << QRect(0, 400, 40, 20) << 10 << QPoint(4, 353);
        // Centring gives 990 - 50 = 940, but the bubble's right edge must stay 4 px inside 1000,
        // so x is at most 1000 - 4 - 100 = 896.
        QTest::newRow("right edge: 4 inside") << QRect(980, 400, 20, 20) << 990 << QPoint(896, 353);
    }
    void placement()
    {
        QFETCH(QRect, site);
        QFETCH(int, pointerX);
        QTEST(richTipPosition(site, QSize(100, 40), pointerX, QRect(0, 0, 1000, 800)), "position");
    }

    // With no screen known there is nothing to keep inside of: x stays at 20 - 50 = -30 and y at
    // 10 - 7 - 40 = -37, neither moved to a margin nor flipped below the site.
    void placementWithoutScreen()
    {
        QCOMPARE(richTipPosition(QRect(0, 10, 40, 20), QSize(100, 40), 5, std::nullopt), QPoint(-30, -37));
    }

    void iconIsASymbolOfTheTable()
    {
        RichTipBubble bubble;
        bubble.setTip({QStringLiteral("Music"), std::nullopt, QStringLiteral("music.note"), std::nullopt, false, false});
        auto *icon = bubble.findChild<QLabel *>(QStringLiteral("richTipIcon"));
        QVERIFY(icon);
        // The bubble itself is never shown in this test, so isVisible() would be false for its
        // labels in any case. isHidden() tells whether the label was hidden explicitly.
        QVERIFY(!icon->isHidden());
        const QImage image = icon->pixmap().toImage();
        QVERIFY(!image.isNull());
        // The title's text colour is the reference: the symbol has to be drawn in the same ink, so
        // that it follows the palette.
        const QColor ink = bubble.findChild<QLabel *>(QStringLiteral("richTipTitle"))->palette().color(QPalette::WindowText);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels carry the pure ink colour. Partly transparent ones at
                // the smoothed edges may be rounded when converted, so they are left out.
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), ink.rgb());
                    ++inked;
                }
            }
        }
        // Without this count a wholly transparent image would pass, since the loop would have
        // compared nothing.
        QVERIFY(inked > 0);
        // A tip without an icon hides the place of one.
        bubble.setTip({QStringLiteral("Play"), std::nullopt, std::nullopt, std::nullopt, false, false});
        QVERIFY(icon->isHidden());
    }

    void showsAfterTheDelayAndHidesOnLeave()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new QPushButton(QStringLiteral("First"));
        auto *second = new QPushButton(QStringLiteral("Second"));
        layout->addWidget(first);
        layout->addWidget(second);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Attaching also writes the hint into the widget's accessible description, which is why it
        // can be read below before the pointer has entered.
        attachRichTip(first, {QStringLiteral("First"), QStringLiteral("Explains the first"), std::nullopt,
                              QKeyCombination(Qt::ControlModifier, Qt::Key_B), false, false});
        attachRichTip(second, {QStringLiteral("Second"), std::nullopt, std::nullopt, std::nullopt, false, false});
        QCOMPARE(first->accessibleDescription(), QStringLiteral("Explains the first. Shortcut: Control-B."));

        // The clock starts before the enter event, so the measured time covers at least the whole
        // delay. The check against 490 rather than 500 leaves 10 ms for timer tolerance.
        QElapsedTimer clock;
        clock.start();
        enter(first);
        RichTipController *controller = RichTipController::forWindow(&window);
        // Entering only schedules the tip: the controller is waiting while the bubble stays
        // hidden.
        QVERIFY(controller->isWaiting());
        QVERIFY(!controller->bubble()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(controller->bubble()->isVisible(), 10000);
        // Never before the half second.
        QVERIFY(clock.elapsed() >= 490);
        QCOMPARE(controller->visibleSite(), first);
        QCOMPARE(controller->bubble()->findChild<QLabel *>(QStringLiteral("richTipShortcut"))->text(),
                 QStringLiteral("Ctrl+B"));
        // Above the site with its 7 px gap, unless the screen had no room.
        const QRect site(first->mapToGlobal(QPoint()), first->size());
        const QRect bubble = controller->bubble()->geometry();
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the + 1 before the 7 px gap on either side.
        QVERIFY(bubble.bottom() + 1 + 7 == site.top() || bubble.top() == site.bottom() + 1 + 7);

        // Moving to the neighbour: its tip follows quickly, in the same bubble.
        leave(first);
        // Leaving hides the bubble at once, with no event loop run in between.
        QVERIFY(!controller->bubble()->isVisible());
        clock.restart();
        enter(second);
        // Waits for the site rather than for a visible bubble, because the bubble is shared and
        // its visibility alone would not tell whose tip is up.
        QTRY_VERIFY_WITH_TIMEOUT(controller->visibleSite() == second, 10000);
        QCOMPARE(controller->bubble()->tip().title, QStringLiteral("Second"));

        // A click anywhere hides it and lets the click through.
        QSignalSpy clicked(second, &QPushButton::clicked);
        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(!controller->bubble()->isVisible());
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!controller->visibleSite());
    }

    void leavingBeforeTheDelayShowsNothing()
    {
        QWidget window;
        auto *site = new QPushButton(QStringLiteral("Site"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        attachRichTip(site, {QStringLiteral("Site"), std::nullopt, std::nullopt, std::nullopt, false, false});
        enter(site);
        RichTipController *controller = RichTipController::forWindow(&window);
        // pendingSite() names the widget whose tip is scheduled, as visibleSite() names the one
        // whose tip is up.
        QCOMPARE(controller->pendingSite(), site);
        leave(site);
        // The scheduled show is cancelled outright, so it cannot come later.
        QVERIFY(!controller->isWaiting());
        QVERIFY(!controller->pendingSite());

        // A suppressed site never schedules anything.
        attachRichTip(site, {QStringLiteral("Site"), std::nullopt, std::nullopt, std::nullopt, false, true});
        // Attaching again to the same widget replaces its earlier tip, including the description
        // "Site" that the first call had written.
        QCOMPARE(site->accessibleDescription(), QString());
        enter(site);
        QVERIFY(!controller->isWaiting());
    }

    // Pressing a site (opening a list) before its tip showed cancels the tip, and no tip shows
    // over an open pop-up.
    void noTipOverWhatTheSiteOpened()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *weight = new QComboBox;
        weight->addItems({QStringLiteral("Regular"), QStringLiteral("Bold")});
        auto *other = new QPushButton(QStringLiteral("Other"));
        layout->addWidget(weight);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        attachRichTip(weight, {QStringLiteral("Font Weight"), std::nullopt, std::nullopt, std::nullopt, false, false});
        attachRichTip(other, {QStringLiteral("Other"), std::nullopt, std::nullopt, std::nullopt, false, false});
        enter(weight);
        RichTipController *controller = RichTipController::forWindow(&window);
        QVERIFY(controller->isWaiting());
        // The press arrives while the delay still runs, and it has to drop both the timer and the
        // pending site.
        QTest::mousePress(weight, Qt::LeftButton);
        QVERIFY(!controller->isWaiting());
        QVERIFY(!controller->pendingSite());
        QTest::mouseRelease(weight, Qt::LeftButton);
        // Closes the list that the press may have opened. The second half needs to start without
        // an active pop-up, or it would not be the menu that holds the tip back.
        weight->hidePopup();

        // A tip asked for elsewhere while a list is open waits in vain.
        QMenu list;
        list.addAction(QStringLiteral("Regular"));
        // The order matters: the tip is scheduled first and the menu opened during the delay, so
        // the open menu has to be noticed after scheduling.
        enter(other);
        QVERIFY(controller->isWaiting());
        list.popup(window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &list);
        // The waiting must be over before the bubble is checked. Earlier, a hidden bubble would
        // prove nothing, as the delay might still be running.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isWaiting(), 10000);
        QVERIFY(!controller->bubble()->isVisible());
        list.close();
    }

    void windowMovesAndClosesHideTheTip()
    {
        // The count is shared by the whole process, so it is compared with its value at the start
        // instead of with fixed numbers.
        const int before = RichTipController::controllerCount();
        auto *window = new QWidget;
        // Closing the window deletes it, which is what should take its controller along. That is
        // why the window is on the heap and not a local object.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto *site = new QPushButton(QStringLiteral("Site"), window);
        window->resize(200, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        attachRichTip(site, {QStringLiteral("Eager"), std::nullopt, std::nullopt, std::nullopt, true, false});
        QElapsedTimer clock;
        clock.start();
        enter(site);
        // A QPointer turns null when its object is destroyed, so the test can watch the controller
        // go without touching freed memory.
        QPointer<RichTipController> controller = RichTipController::forWindow(window);
        QCOMPARE(RichTipController::controllerCount(), before + 1);
        QTRY_VERIFY_WITH_TIMEOUT(controller->bubble()->isVisible(), 10000);
        // An eager tip waits 150 ms; 10 ms are again allowed for the timer.
        QVERIFY(clock.elapsed() >= 140);
        window->resize(260, 120);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->bubble()->isVisible(), 10000);
        window->close();
        // Deletion on close is deferred to the event loop, so the controller is still there right
        // after close() and the check has to wait.
        QTRY_VERIFY_WITH_TIMEOUT(controller.isNull(), 10000);
        QCOMPARE(RichTipController::controllerCount(), before);
    }

    // The inspector's tips through the window's hook: an explanation on an info glyph comes up
    // after the eager delay and is read with the control it explains; a trash button's tip
    // draws the Delete key as a key cap; a tip without a message is read by its title.
    void inspectorTipsComeAsRichTips()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *manual = new QPushButton(QStringLiteral("Manual"), &window);
        auto *trash = new QToolButton(&window);
        auto *italic = new QPushButton(QStringLiteral("I"), &window);
        // The hook is how the inspector's helpers reach the rich tips: they are handed this object
        // and do not call attachRichTip themselves.
        const kinora::inspector::InspectorTipHook hook = inspectorRichTips();
        const QString aim = QStringLiteral("Manual aims at a spot you choose");
        // The explanation belongs to two widgets: hovering the glyph shows it, while the button it
        // explains gets it as its accessible description. The glyph's own description stays empty,
        // so the text is not read twice.
        const kinora::inspector::ExplainedControl explained =
            kinora::inspector::explainWithInfoGlyph(manual, hook, {QStringLiteral("Zoom Aim"), aim, std::nullopt});
        layout->addLayout(explained.stack);
        layout->addWidget(trash);
        layout->addWidget(italic);
        kinora::inspector::attachDeleteTip(hook, trash, QStringLiteral("Delete Zoom"));
        kinora::inspector::attachInspectorTip(hook, italic, QStringLiteral("Italic"), QString());
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(manual->accessibleDescription(), aim);
        QVERIFY(explained.glyph->accessibleDescription().isEmpty());
        QCOMPARE(trash->accessibleDescription(), QStringLiteral("Delete Zoom. Shortcut: Delete."));
        QCOMPARE(italic->accessibleDescription(), QStringLiteral("Italic"));

        RichTipController *controller = RichTipController::forWindow(&window);
        // This pointer is kept for all three sites below, which works because the window's
        // controller reuses one bubble and only changes its content.
        RichTipBubble *bubble = controller->bubble();
        QElapsedTimer clock;
        clock.start();
        enter(explained.glyph);
        QTRY_VERIFY_WITH_TIMEOUT(controller->visibleSite() == explained.glyph, 10000);
        QVERIFY(clock.elapsed() >= 140);
        QVERIFY(bubble->tip().eager);
        QCOMPARE(bubble->findChild<QLabel *>(QStringLiteral("richTipMessage"))->text(), aim);
        leave(explained.glyph);

        enter(trash);
        QTRY_VERIFY_WITH_TIMEOUT(controller->visibleSite() == trash, 10000);
        QVERIFY(!bubble->tip().eager);
        QCOMPARE(bubble->findChild<QLabel *>(QStringLiteral("richTipTitle"))->text(), QStringLiteral("Delete Zoom"));
        // A missing message hides its label, so the bubble has no empty line under the title.
        QVERIFY(bubble->findChild<QLabel *>(QStringLiteral("richTipMessage"))->isHidden());
        QLabel *keyCap = bubble->findChild<QLabel *>(QStringLiteral("richTipShortcut"));
        QVERIFY(!keyCap->isHidden());
        // The cap shows the short "Del", while the description checked above says "Delete" for the
        // same key.
        QCOMPARE(keyCap->text(), QStringLiteral("Del"));
        leave(trash);

        enter(italic);
        QTRY_VERIFY_WITH_TIMEOUT(controller->visibleSite() == italic, 10000);
        // The previous tip had a key cap in this same bubble, so this also shows that parts left
        // over from it are hidden again.
        QVERIFY(bubble->findChild<QLabel *>(QStringLiteral("richTipMessage"))->isHidden());
        QVERIFY(bubble->findChild<QLabel *>(QStringLiteral("richTipShortcut"))->isHidden());
    }
};

KINORA_TEST_MAIN(RichTipsTest)
#include "tst_rich_tips.moc"
