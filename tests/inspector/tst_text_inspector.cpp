// The text element's section offscreen on a real controller and a fake page: what it shows,
// the previews a dragged field sends, the one step each finished edit makes, and undo, which
// re-seeds the rows without a preview or a step of its own.
#include "SectionTestRig.h"
#include "support/TestMain.h"
#include "widgets/inputs/InputTestKit.h"

#include "controller/ElementStyles.h"
#include "inspector/InspectorPanel.h"
#include "inspector/LineHeightRow.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetSections.h"
#include "inspector/TextInspectorModel.h"
#include "inspector/TextInspectorSection.h"
#include "model/Framing.h"
#include "preview/PageCommands.h"
#include "widgets/DoubleSlider.h"
#include "widgets/inputs/HexColorPicker.h"
#include "widgets/inputs/ScrubField.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

using TextAlignment = SceneElement::TextAlign;

// A text with nothing but its text: every field shows the page's default.
SceneElement textInspectorElement(const QString &key)
{
    SceneElement e = makeElement(SceneElement::Kind::text, key);
    // Two lines on purpose: the name field's placeholder is expected to be the first one alone,
    // "Hello".
    e.text = QStringLiteral("Hello\nWorld");
    // With no custom name the name field stays empty and shows that placeholder instead.
    e.hasCustomName.reset();
    return e;
}

// Table columns keep an absent value as NaN.
std::optional<double> textInspectorOptional(double value)
{
    // NaN compares unequal even to itself, so only isnan can pick out the absent value here.
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

} // namespace

// Each test gets a new rig, places an element with show(), drives the section's widgets with
// mouse, key or accessibility calls, and then compares three things: the stored element, the
// number of undo steps and the preview scripts sent. Most edits end in undoReseeds(), which takes
// the last step back and checks that the widgets follow. Expected values are worked out from the
// defaults of an element that stores nothing, so a changed default shifts many of the numbers
// below.
class TextInspectorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionTestRig> r;
    // Borrowed from the rig that `r` owns, so it is valid only while that same rig lives. init()
    // sets it again for every test.
    EditFixture *f = nullptr;
    QList<std::pair<QString, QString>> m_tips;

    // Shorthands that go through `r` on each call, so they follow the current rig.
    ProjectController &controller() { return r->controller(); }
    ScenePtr scene() { return r->scene(); }
    SceneElement stored() { return r->stored(); }
    int steps() { return r->steps(); }
    QStringList previews() { return r->previews(); }

    // Puts `element` (and `others`) into the scene and shows its section.
    TextInspectorSection &show(const SceneElement &element, const QList<SceneElement> &others = {})
    {
        // The factory holds `element` by reference, and callers often pass a temporary, so it has
        // to run before show() returns. The section itself receives just the id and must read what
        // it shows through the controller.
        return r->show<TextInspectorSection>(element, others, [this, &element] {
            return new TextInspectorSection(controller(), element.id, [this](QWidget *, const InspectorTip &tip) {
                m_tips.append({tip.title, tip.message.value_or(QString())});
            });
        }, QSize(320, 900));
    }

    // Presses on the field's label, passes the start distance, moves `dx` more, releases.
    static void scrub(widgets::ScrubField *field, const QList<double> &moves,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The handle is found by its object name, so renaming it in the widget breaks each test
        // that scrubs. A failed check returns from this helper alone; the calling test goes on,
        // already marked as failed.
        QWidget *handle = field->findChild<QWidget *>(QStringLiteral("scrubHandle"));
        QVERIFY(handle);
        InputPointer pointer(handle, handle->mapToGlobal(QPointF(handle->rect().center())));
        pointer.press();
        // These 3 px only start the drag and do not count towards the value: moves of {20, 20}
        // take x from 760 to 800, not to 803.
        pointer.moveBy(QPointF(3, 0), modifiers);
        for (double dx : moves)
            pointer.moveBy(QPointF(dx, 0), modifiers);
        // The release finishes the edit, so callers look at the stored value and the step count
        // after this returns.
        pointer.release();
    }

    // Types `text` over a scrub field's number and presses Return.
    static void typeInto(widgets::ScrubField *field, const QString &text)
    {
        // The click lands on the child that covers the resting field, which switches it to typing.
        QTest::mouseClick(field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        QLineEdit *number = field->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
        // The wait matters: the Backspace below clears the old number only while all of it is
        // selected. Without the selection it would take off one character and the new digits would
        // join the rest.
        QTRY_VERIFY(number->hasSelectedText());
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClicks(number, text);
        QTest::keyClick(number, Qt::Key_Return);
    }

    // Undo of the last step: the section follows the model without a preview or a step.
    void undoReseeds(const std::function<void()> &shownBefore)
    {
        // Both counts are taken before the undo, as what matters is the change: no new preview,
        // and exactly one step fewer. steps() therefore goes down on undo, and tests that go on
        // afterwards count from the lower number.
        const qsizetype previewsBefore = previews().size();
        const int before = steps();
        QVERIFY(f->undo.undo());
        // The caller's checks run straight after the undo, without waiting, so the widgets must
        // have followed the model by then.
        shownBefore();
        QCOMPARE(previews().size(), previewsBefore);
        QCOMPARE(steps(), before - 1);
        // Recording a new step after an undo normally discards the redo, so a re-seed that wrote
        // to the model would also show up here.
        QVERIFY(f->undo.canRedo());
    }

    // A click on the switch's box, not the empty width beside its label.
    static void clickSwitch(QCheckBox *box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // Wraps the fake page's handler: a script that mentions offsetWidth is answered with `width`,
    // any other goes on to the handler that was there before. Call it before the action that
    // measures the text.
    void measureTextAs(double width)
    {
        // The old handler is copied out and captured by value. Capturing the port instead would
        // make the new handler call itself.
        auto previous = f->rig->port->page;
        f->rig->port->page = [previous, width](const QString &script) {
            if (script.contains(QLatin1String("offsetWidth")))
                return FakeWebViewPort::envelope(width);
            return previous(script);
        };
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so every row
    // starts with an empty undo history and no previews.
    void init()
    {
        r = std::make_unique<SectionTestRig>();
        f = r->f.get();
        m_tips.clear();
    }
    // Runs after each test or row, failed ones included, so the old rig is gone before init()
    // builds the next.
    void cleanup() { r.reset(); }

    // ---- What it shows

    // Tab walks every control that takes input in reading order, the number and code cells
    // and each alignment included; a cell reached by Tab is typing, so its focus ring shows.
    void tabReachesEveryControlInReadingOrder()
    {
        SceneElement element = textInspectorElement(QStringLiteral("pw-text-a"));
        // A stored background colour makes the background rows visible. Hidden widgets take no Tab
        // focus, so without it the last five stops would be missing.
        element.backgroundColor = QStringLiteral("#000000");
        TextInspectorSection &s = show(element);
        QVERIFY(s.backgroundRows()->isVisible());
        // What a screen reader calls the stop: the nearest name up from the focused widget.
        const auto stopName = [&s](QWidget *focused) {
            for (QWidget *w = focused; w && w != &s; w = w->parentWidget()) {
                if (!w->accessibleName().isEmpty())
                    return w->accessibleName();
            }
            // Reached when nothing has the focus, when it has left the section, or when a stop has
            // no name on the way up. Each of these ends the walk below.
            return QStringLiteral("(outside)");
        };
        s.nameField()->setFocus(Qt::TabFocusReason);
        QStringList stops{stopName(QApplication::focusWidget())};
        // The limit of 40 is well over the 21 stops expected and keeps a Tab chain that circles
        // inside the section from looping forever.
        for (int i = 0; i < 40 && stops.last() != QLatin1String("(outside)"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << stopName(QApplication::focusWidget());
            if (stops.last() == QLatin1String("X"))
                QVERIFY(s.xField()->isTyping());
        }
        const QStringList readingOrder{
            "Name", "X", "Y", "Text Color", "Text Color Code", "Opacity", "Font", "Weight", "Italic", "Font Size",
            "Line Height", "Letter Spacing", "Align Left", "Align Center", "Align Right", "Background",
            "Background Color", "Background Color Code", "Horizontal Padding", "Vertical Padding", "Corner Radius"};
        // Only the first 21 stops are compared; what comes after the corner radius, such as the
        // entrance tiles, is left open here.
        QCOMPARE(stops.mid(0, readingOrder.size()), readingOrder);
        // Arrow keys step the number a Tab reached; Escape puts it back.
        s.nameField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(s.xField()->isTyping());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(s.xField()->value(), 761.0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(s.xField()->value(), 760.0);
    }

    void emptyElementShowsThePageDefaults()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        // None of these numbers is stored in the element. They are what the section shows for
        // absent values, and the later tests start from them: x from 760, opacity from 100.
        QCOMPARE(s.xField()->value(), 760.0);
        QCOMPARE(s.yField()->value(), 480.0);
        QCOMPARE(s.sizeField()->value(), 96.0);
        QCOMPARE(s.weightPicker()->currentText(), QStringLiteral("Bold"));
        QCOMPARE(s.colorPicker()->color(), std::optional<QColor>(QColor(Qt::white)));
        QCOMPARE(s.opacityField()->value(), 100.0);
        QCOMPARE(s.fontPicker()->currentText(), QStringLiteral("System"));
        // An empty field with the placeholder "Auto" is how an absent line height looks. The
        // number 1.2 that edits start from is not shown.
        QCOMPARE(s.lineHeightRow()->field()->text(), QString());
        QCOMPARE(s.lineHeightRow()->field()->placeholderText(), QStringLiteral("Auto"));
        QVERIFY(s.alignButton(TextAlignment::center)->isChecked());
        QVERIFY(!s.backgroundSwitch()->isChecked());
        // isHidden() asks for the widget's own flag and ignores whether its parents are on screen,
        // so it tells that the section itself hid the rows.
        QVERIFY(s.backgroundRows()->isHidden());
        QVERIFY(s.speedRows()->isHidden());
        QCOMPARE(s.nameField()->text(), QString());
        QCOMPARE(s.nameField()->placeholderText(), QStringLiteral("Hello"));
        // All the marked tiles are collected, rather than just checking "None", so a second marked
        // tile would fail as well.
        QStringList marked;
        for (MotionTile *tile : s.entranceGrid()->tiles()) {
            if (tile->isSelectedTile())
                marked << tile->name();
        }
        QCOMPARE(marked, QStringList{"None"});
        QCOMPARE(s.entranceGrid()->tiles().size(), 9);
    }

    void sectionsInThePanel()
    {
        // Works without show(), since here the panel has to choose the sections itself.
        const SceneElement text = textInspectorElement(QStringLiteral("pw-text-a"));
        scene()->setElements({text});
        InspectorPanel panel(controller());
        // The selection is set after the panel exists, so the panel has to build its sections in
        // answer to the change. The element must already be in the scene for its id to lead
        // anywhere.
        controller().setSelection(SelectedItem::element(text.id));
        QStringList titles;
        for (InspectorSection *section : panel.sections())
            titles << section->title();
        QCOMPARE(titles, (QStringList{"Text", "Position", "Text Style", "Text Background", "Entrance Animation"}));
        QVERIFY(panel.findChild<TextInspectorSection *>());
    }

    // ---- Position

    // Keys with characters that end a page string: the previews are the house script for the
    // key, whatever it holds.
    void xDragPreviewsThenCommitsOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("committed"); // the stored x afterwards
        QTest::addColumn<bool>("step");
        // One pixel is one unit: 760 + 20 + 20 = 800. In the next row 760 - 12 = 748.
        QTest::newRow("right 40") << QStringLiteral("title-1") << QList<double>{20, 20} << 800.0 << true;
        QTest::newRow("odd key") << QStringLiteral("hero's\\title\n\"x\"") << QList<double>{-12} << 748.0 << true;
        // 760 + 30 - 30 ends where it began. The drag still sends previews, but it must store
        // nothing and leave no step.
        QTest::newRow("back to the start") << QStringLiteral("title-1") << QList<double>{30, -30} << 760.0 << false;
    }
    void xDragPreviewsThenCommitsOnce()
    {
        QFETCH(QString, key);
        QFETCH(QList<double>, moves);
        QFETCH(double, committed);
        QFETCH(bool, step);
        TextInspectorSection &s = show(textInspectorElement(key));
        // Showing the section must not send a preview; otherwise the scripts collected below would
        // not all come from the drag.
        QVERIFY(previews().isEmpty());
        scrub(s.xField(), moves);
        const QStringList sent = previews();
        QVERIFY(!sent.isEmpty());
        // Only `left` is set, so the last preview has to carry the final position and no other
        // property.
        preview::LiveStyle last;
        last.left = committed;
        QCOMPARE(sent.last(), preview::previewStyleScript(key, last));
        // The script for an empty style, less its last three characters, serves as the prefix that
        // every script for this key shares. It shows that each preview, not just the last, was
        // addressed to the right element.
        for (const QString &script : sent)
            QVERIFY2(script.startsWith(preview::previewStyleScript(key, {}).chopped(3)), qPrintable(script));
        QVERIFY(!s.model().positionEditing());
        QCOMPARE(steps(), step ? 1 : 0);
        // value_or lets one comparison serve both cases, and the next line tells them apart: a
        // drag back to the start must leave x absent, not store 760.
        QCOMPARE(stored().x.value_or(760), committed);
        QCOMPARE(stored().x.has_value(), step);
        if (!step)
            return;
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Position"));
        undoReseeds([&] { QCOMPARE(s.xField()->value(), 760.0); });
    }

    void typedXIsHeldToItsRange()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        typeInto(s.xField(), QStringLiteral("20000"));
        // 20000 is over the upper limit, so 10000 is stored, and the field must show the limited
        // number too rather than what was typed.
        QTRY_COMPARE(stored().x, std::optional<double>(10000));
        QCOMPARE(steps(), 1);
        QCOMPARE(s.xField()->value(), 10000.0);
    }

    void xIsLockedWhileTheLayoutPlacesIt()
    {
        SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
        media.framing = FramingState{};
        // The lock comes from this placement on the media element, not from anything in the text,
        // so the section has to look at the other elements as well.
        media.framing->spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec; // text beside it
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")), {media});
        QVERIFY(!s.xField()->isEnabled());
        QCOMPARE(s.xField()->toolTip(), QString(kLayoutLockedXHelp));
        QVERIFY(s.yField()->isEnabled());
        // Index 1 is the media, as the text shown comes first in the scene. Taking its placement
        // away must unlock x in the section that is already open, without building it again.
        scene()->updateElements([](QList<SceneElement> &list) { list[1].framing->spec.reset(); });
        QVERIFY(s.xField()->isEnabled());
        QCOMPARE(s.xField()->toolTip(), QString());
    }

    // ---- Name

    void nameReturnRenamesOnceTrimmed()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        s.nameField()->setFocus();
        QTest::keyClicks(s.nameField(), QStringLiteral(" \tHero "));
        QTest::keyClick(s.nameField(), Qt::Key_Return);
        // The white space around the typed name is cut before it is stored, and the field shows
        // the cut form too.
        QCOMPARE(stored().name, QStringLiteral("Hero"));
        QCOMPARE(stored().hasCustomName, std::optional<bool>(true));
        QCOMPARE(s.nameField()->text(), QStringLiteral("Hero"));
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Rename"));
        // A second Return finds the name unchanged and must not add a step.
        QTest::keyClick(s.nameField(), Qt::Key_Return);
        QCOMPARE(steps(), 1);
        // The undo takes back the custom name as a whole, so the field is empty again instead of
        // showing "Hello" as if it had been typed.
        undoReseeds([&] { QCOMPARE(s.nameField()->text(), QString()); });
    }

    // ---- Text style

    void opacityDragStoresAPropertyItDidNotHave()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        // The field counts in percent and the model in fractions: 100 - 25 - 25 = 50, previewed
        // and stored as 0.5.
        scrub(s.opacityField(), {-25, -25});
        preview::LiveStyle half;
        half.opacity = 0.5;
        QCOMPARE(previews().last(), preview::previewStyleScript(QStringLiteral("pw-text-a"), half));
        QCOMPARE(inspectorOpacity(stored()), 0.5);
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Opacity"));
        undoReseeds([&] { QCOMPARE(s.opacityField()->value(), 100.0); });
    }

    void weightItalicAndFont()
    {
        SceneElement text = textInspectorElement(QStringLiteral("pw-text-a"));
        // 650 is not among the weights offered, so the picker has no current entry and reports -1
        // instead of moving to a neighbour.
        text.fontWeight = 650;
        TextInspectorSection &s = show(text);
        QCOMPARE(s.weightPicker()->currentIndex(), -1);
        s.weightPicker()->setFocus();
        // The letters go through the combo box's search by typing. All four together must end at
        // 700 with a single step.
        QTest::keyClicks(s.weightPicker(), QStringLiteral("Bold"));
        QCOMPARE(s.weightPicker()->currentText(), QStringLiteral("Bold"));
        QCOMPARE(stored().fontWeight, std::optional<qint64>(700));
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Weight"));
        undoReseeds([&] { QCOMPARE(s.weightPicker()->currentIndex(), -1); });

        QTest::mouseClick(s.italicButton(), Qt::LeftButton);
        QCOMPARE(stored().italic, std::optional<bool>(true));
        // The undo above brought the count back to 0, so this toggle is step 1 again.
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Toggle Italic"));
        QTest::mouseClick(s.italicButton(), Qt::LeftButton);
        // Switching italic off removes the value instead of storing false, which brings the
        // element back to how it was before the first click.
        QCOMPARE(stored().italic, std::optional<bool>());
        QCOMPARE(steps(), 2);
        undoReseeds([&] { QVERIFY(s.italicButton()->isChecked()); });

        // "System" stands for no family.
        QVERIFY(s.fontPicker()->count() >= 1);
        QCOMPARE(s.fontPicker()->itemText(0), QStringLiteral("System"));
        // Compares pointers: the picker must use the very model that textFontFamilyModel() hands
        // out, not a copy with the same entries.
        QCOMPARE(s.fontPicker()->model(), textFontFamilyModel());
    }

    void alignmentKeepsTheBoxInPlace()
    {
        // With centred text x marks the middle of the box, so a width of 400 around 760 covers 560
        // to 960. Aligning left must store the left edge, 560, and aligning right the right edge,
        // 960; the text itself does not move.
        measureTextAs(400);
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        QTest::mouseClick(s.alignButton(TextAlignment::left), Qt::LeftButton);
        // The new x depends on a width that the page reports, so the test waits for it instead of
        // reading it right after the click.
        QTRY_COMPARE(stored().x, std::optional<double>(560));
        QCOMPARE(stored().textAlign, std::optional<TextAlignment>(TextAlignment::left));
        QTRY_VERIFY(s.alignButton(TextAlignment::left)->isChecked());
        QTest::mouseClick(s.alignButton(TextAlignment::right), Qt::LeftButton);
        QTRY_COMPARE(stored().x, std::optional<double>(960));
        QCOMPARE(steps(), 2);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Alignment"));
        undoReseeds([&] { QVERIFY(s.alignButton(TextAlignment::left)->isChecked()); });
    }

    // ---- Line height

    void lineHeightScrubs_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("storedValue"); // NaN: nothing stored
        using L = QList<double>;
        // An Auto row starts from 1.2 and a plain drag adds 0.02 per pixel: 1.2 + 50 × 0.02 = 2.2.
        // Shift makes that ten times as much, so 5 px is enough; Ctrl or Alt makes it a tenth, so
        // 50 px adds 0.1. Shift and Ctrl together cancel out.
        QTest::newRow("50 px") << int(Qt::NoModifier) << L{25, 25} << 2.2;
        QTest::newRow("Shift 5 px") << int(Qt::ShiftModifier) << L{5} << 2.2;
        QTest::newRow("Ctrl 50 px") << int(Qt::ControlModifier) << L{50} << 1.3;
        QTest::newRow("Alt 50 px") << int(Qt::AltModifier) << L{50} << 1.3;
        QTest::newRow("Shift+Ctrl 50 px") << int(Qt::ShiftModifier | Qt::ControlModifier) << L{50}
                                          << 2.2;
        // Travel is added up without a limit and only the result is held to the range. After -100
        // and +10 the sum is 1.2 - 1.8 = -0.6, stored as 0.5; after -100 and +90 it is 1.2 - 0.2 =
        // 1.0. Limiting after each move would give 0.7 and 2.3 instead.
        QTest::newRow("overshoot undone first") << int(Qt::NoModifier) << L{-100, 10} << 0.5;
        QTest::newRow("back past the overshoot") << int(Qt::NoModifier) << L{-100, 90} << 1.0;
        QTest::newRow("no scrub: a click") << int(Qt::NoModifier) << L{} << qQNaN();
    }
    void lineHeightScrubs()
    {
        QFETCH(int, modifiers);
        QFETCH(QList<double>, moves);
        QFETCH(double, storedValue);
        const std::optional<double> stored = textInspectorOptional(storedValue);
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        LineHeightRow *row = s.lineHeightRow();
        QWidget *handle = row->handle();
        InputPointer pointer(handle, handle->mapToGlobal(QPointF(handle->rect().center())));
        pointer.press();
        // A row without moves stays a press and release on the spot, which the row must take as a
        // click.
        if (!moves.isEmpty())
            pointer.moveBy(QPointF(2, 0)); // starts the scrub; this travel does not count
        for (double dx : moves)
            pointer.moveBy(QPointF(dx, 0), Qt::KeyboardModifiers(modifiers));
        pointer.release();
        // `this->` is needed because the local `stored` hides the method of that name.
        QCOMPARE(this->stored().lineHeight, stored);
        QCOMPARE(steps(), stored ? 1 : 0);
        if (!stored) {
            QTRY_VERIFY(row->field()->hasFocus()); // a click types
            return;
        }
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Line Height"));
        // Unlike x and opacity, a line height drag sends no preview scripts.
        QVERIFY(previews().isEmpty());
        undoReseeds([&] { QCOMPARE(row->field()->text(), QString()); });
    }

    void lineHeightTyped_data()
    {
        QTest::addColumn<double>("typed"); // NaN: the field cleared
        QTest::addColumn<double>("storedValue"); // NaN: Auto
        // Typed values are rounded to steps of 0.05 and held between 0.5 and 3: 1.234 is 24.68
        // steps, so 25 steps, which is 1.25. Clearing the field goes back to Auto.
        QTest::newRow("5") << 5.0 << 3.0;
        QTest::newRow("0.2") << 0.2 << 0.5;
        QTest::newRow("1.234") << 1.234 << 1.25;
        QTest::newRow("cleared") << qQNaN() << qQNaN();
    }
    void lineHeightTyped()
    {
        QFETCH(double, typed);
        QFETCH(double, storedValue);
        const std::optional<double> stored = textInspectorOptional(storedValue);
        SceneElement text = textInspectorElement(QStringLiteral("pw-text-a"));
        // Starting from a stored 1.5 makes every row a real change, the cleared one included, so
        // each must give exactly one step.
        text.lineHeight = 1.5;
        TextInspectorSection &s = show(text);
        QLineEdit *field = s.lineHeightRow()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // The number is written in the field's own locale, so the test also holds where the
        // decimal sign is a comma.
        if (!std::isnan(typed))
            QTest::keyClicks(field, field->locale().toString(typed));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(this->stored().lineHeight, stored);
        // The field must show the stored value again, not the typed text: "1.234" is replaced by
        // the text for 1.25.
        QCOMPARE(field->text(), lineHeightText(stored, field->locale()));
        QCOMPARE(steps(), 1);
        // The loss of focus commits again; with nothing new it is no step.
        r->window->findChildren<QLineEdit *>().last()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(steps(), 1);
        undoReseeds([&] { QCOMPARE(field->text(), lineHeightText(1.5, field->locale())); });
    }

    void lineHeightKeysAndFocus()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        QLineEdit *field = s.lineHeightRow()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Up);
        // One key step is 0.05, counted from 1.2 when the row is Auto.
        QCOMPARE(s.lineHeightRow()->value(), std::optional<double>(1.25));
        QCOMPARE(steps(), 0); // keys only write; the edit ends later
        // Escape here ends the edit and keeps the value, while in the x field it puts the old
        // number back.
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(stored().lineHeight, std::optional<double>(1.25));
        QCOMPARE(steps(), 1);
        // Typed and left by a click elsewhere: the loss of focus commits it.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("2"));
        r->window->findChildren<QLineEdit *>().last()->setFocus();
        QTRY_COMPARE(stored().lineHeight, std::optional<double>(2.0));
        QCOMPARE(steps(), 2);
    }

    // Assistive technology reads the row as one element, "Auto" or the value, and adjusts it a step
    // at a time; each adjustment is an edit of its own.
    void lineHeightIsOneAdjustableElement()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(s.lineHeightRow());
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Line Height"));
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Auto"));
        // The handle and the text field inside the row are not exposed as children, so a screen
        // reader meets one element instead of three.
        QCOMPARE(row->childCount(), 0);
        QVERIFY(row->valueInterface());
        QVERIFY(row->actionInterface());
        row->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(stored().lineHeight, std::optional<double>(1.25));
        QCOMPARE(steps(), 1);
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("1.25"));
        row->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        // Stepping back down from 1.25 stores 1.2 as a value. It does not return to Auto, although
        // Auto starts from the same number.
        QCOMPARE(stored().lineHeight, std::optional<double>(1.2));
        QCOMPARE(steps(), 2);
        row->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(stored().lineHeight, std::optional<double>(1.15));
        QCOMPARE(steps(), 3);
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("1.15"));
        QCOMPARE(row->valueInterface()->currentValue().toDouble(), 1.15);
    }

    // A screen reader sets a whole value the way a typed one goes: normalised, one step under the
    // row's name; it reads the number back in the user's locale, and adjusts from 1.2 when Auto.
    void lineHeightSetThroughAccessibility_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("set");
        QTest::addColumn<double>("storedValue");
        QTest::addColumn<QString>("spoken");
        // The spoken text has two decimals and follows the row's locale, so 3 reads "3.00" and 1.5
        // reads "1,50" in German.
        QTest::newRow("1.234") << QLocale(QLocale::English) << 1.234 << 1.25 << QStringLiteral("1.25");
        QTest::newRow("over the top") << QLocale(QLocale::English) << 5.0 << 3.0 << QStringLiteral("3.00");
        QTest::newRow("under the floor") << QLocale(QLocale::English) << 0.2 << 0.5 << QStringLiteral("0.50");
        QTest::newRow("decimal comma") << QLocale(QLocale::German) << 1.5 << 1.5 << QStringLiteral("1,50");
    }
    void lineHeightSetThroughAccessibility()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, set);
        QFETCH(double, storedValue);
        QFETCH(QString, spoken);
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        s.lineHeightRow()->setLocale(locale);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(s.lineHeightRow());
        QVERIFY(row && row->valueInterface());
        QAccessibleValueInterface *value = row->valueInterface();
        // The value stays a double even while the row is Auto: the number interface reports the
        // 1.2 that adjustments start from, and only the text says "Auto".
        QCOMPARE(value->currentValue().typeId(), QMetaType::Double);
        QCOMPARE(value->currentValue().toDouble(), 1.2); // Auto
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Auto"));

        value->setCurrentValue(set);
        QCOMPARE(stored().lineHeight, std::optional<double>(storedValue));
        QCOMPARE(steps(), 1);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Line Height"));
        QCOMPARE(value->currentValue().typeId(), QMetaType::Double);
        QCOMPARE(value->currentValue().toDouble(), storedValue);
        QCOMPARE(row->text(QAccessible::Value), spoken);
        QCOMPARE(s.lineHeightRow()->field()->text(), lineHeightText(storedValue, locale));

        // Setting what is already stored is no step.
        value->setCurrentValue(storedValue);
        QCOMPARE(steps(), 1);
        // A value that does not convert to a number must be ignored, neither stored as 0 nor taken
        // as Auto.
        value->setCurrentValue(QStringLiteral("not a number"));
        QCOMPARE(steps(), 1);

        undoReseeds([&] { QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Auto")); });
        // The redo works only because the undo and its re-seeding recorded nothing in between.
        QVERIFY(f->undo.redo());
        QCOMPARE(stored().lineHeight, std::optional<double>(storedValue));
        QCOMPARE(row->text(QAccessible::Value), spoken);
    }

    // ---- Background and entrance

    void backgroundSwitchSizesFromTheFont_data()
    {
        QTest::addColumn<double>("fontSize"); // NaN: none stored
        QTest::addColumn<double>("padH");
        QTest::addColumn<double>("padY");
        QTest::addColumn<double>("radius");
        QTest::newRow("50") << 50.0 << 18.0 << 6.0 << 21.0;
        QTest::newRow("72") << 72.0 << 26.0 << 9.0 << 30.0;
        // With no size stored the padding and radius are still worked out, in line with the 96
        // that the size field shows by default; hence they are larger than in the row for 72.
        QTest::newRow("no size") << qQNaN() << 34.0 << 12.0 << 40.0;
    }
    void backgroundSwitchSizesFromTheFont()
    {
        QFETCH(double, fontSize);
        QFETCH(double, padH);
        QFETCH(double, padY);
        QFETCH(double, radius);
        SceneElement text = textInspectorElement(QStringLiteral("pw-text-a"));
        text.fontSize = textInspectorOptional(fontSize);
        TextInspectorSection &s = show(text);
        clickSwitch(s.backgroundSwitch());
        QCOMPARE(stored().backgroundColor, std::optional<QString>(QStringLiteral("#f6cf5e")));
        // One horizontal padding is shown but two are stored, and the switch must set both sides
        // alike.
        QCOMPARE(stored().backgroundPadLeft, std::optional<double>(padH));
        QCOMPARE(stored().backgroundPadRight, std::optional<double>(padH));
        QCOMPARE(stored().backgroundPadY, std::optional<double>(padY));
        QCOMPARE(stored().backgroundRadius, std::optional<double>(radius));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Add Text Background"));
        QVERIFY(!s.backgroundRows()->isHidden());
        QCOMPARE(s.backgroundField(0)->value(), padH);
        QCOMPARE(s.backgroundField(2)->value(), radius);
        // The colour, the paddings and the radius all go into one step, so a single undo removes
        // the whole background.
        QCOMPARE(steps(), 1);
        undoReseeds([&] {
            QVERIFY(!s.backgroundSwitch()->isChecked());
            QVERIFY(s.backgroundRows()->isHidden());
        });
    }

    void backgroundColorCommitsOnlyNewColours()
    {
        SceneElement text = textInspectorElement(QStringLiteral("pw-text-a"));
        text.backgroundColor = QStringLiteral("#F6CF5E"); // upper case, as an older file has it
        TextInspectorSection &s = show(text);
        // Emitting the picker's signal stands for a finished choice and leaves the picker's own
        // handling out of the test.
        emit s.backgroundColorPicker()->colorEdited(QColor(QStringLiteral("#f6cf5e")));
        // The same colour in different letter case is no change, so the stored upper-case text is
        // left alone.
        QCOMPARE(steps(), 0);
        emit s.backgroundColorPicker()->colorEdited(QColor(QStringLiteral("#102030")));
        QCOMPARE(stored().backgroundColor, std::optional<QString>(QStringLiteral("#102030")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Background Color"));
        // QColor::name() gives lower case, so the expected text differs in case from what the
        // element stores.
        undoReseeds([&] { QCOMPARE(s.backgroundColorPicker()->color()->name(), QStringLiteral("#f6cf5e")); });
        QCOMPARE(steps(), 0);
    }

    void entranceTilesAndSpeed()
    {
        TextInspectorSection &s = show(textInspectorElement(QStringLiteral("pw-text-a")));
        // "None" on a text without entrance: nothing.
        QTest::mouseClick(s.entranceGrid()->tiles().first(), Qt::LeftButton);
        QCOMPARE(steps(), 0);
        MotionTile *fadeIn = s.entranceGrid()->tiles().at(2);
        QCOMPARE(fadeIn->name(), QStringLiteral("Fade In Up"));
        QTest::mouseClick(fadeIn, Qt::LeftButton);
        QCOMPARE(stored().entranceEffect, std::optional(SceneElement::EntranceEffect::fadeIn));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Entrance"));
        QVERIFY(fadeIn->isSelectedTile());
        QVERIFY(!s.speedRows()->isHidden());
        // Exit is on when nothing is stored about it; switching it off further down has to store
        // an explicit false.
        QVERIFY(s.exitSwitch()->isChecked());
        QCOMPARE(s.speedCaption()->text(), QStringLiteral("Speed: 1×"));

        // Released near 1x: snapped, nothing stored; far from it: stored.
        widgets::DoubleSlider *slider = s.speedSlider();
        // Looks through every pixel of the slider for the one whose value is nearest to `wanted`,
        // clicks there and returns the value at that pixel. A pixel seldom hits `wanted` exactly,
        // so the checks use the returned number.
        const auto pressAt = [slider](double wanted) {
            QSlider *inner = slider->slider();
            int best = 0;
            for (int x = 0; x < inner->width(); ++x) {
                if (std::abs(slider->valueAtX(x) - wanted) < std::abs(slider->valueAtX(best) - wanted))
                    best = x;
            }
            QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(best, inner->height() / 2));
            return slider->valueAtX(best);
        };
        const double far = pressAt(1.0);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Entrance Speed"));
        // The slider works in powers of two: position 0 is 1×, and a position near 1.0 stores
        // about 2×.
        QVERIFY(std::abs(*stored().entranceSpeed - std::exp2(far)) < 1e-9);
        const int before = steps();
        const double near = pressAt(0.1);
        // Makes sure the click tests the snapping: the pixel must lie close to 0 but not on it, or
        // the speed would come out as 1× without any snap.
        QVERIFY2(std::abs(near) < 0.15 && near != 0, qPrintable(QString::number(near)));
        QCOMPARE(stored().entranceSpeed, std::optional<double>());
        QCOMPARE(s.speedCaption()->text(), QStringLiteral("Speed: 1×"));
        QCOMPARE(slider->value(), 0.0);
        // Removing the stored speed changes the element, so snapping back to 1× counts as a step
        // of its own.
        QCOMPARE(steps(), before + 1);

        clickSwitch(s.exitSwitch());
        QCOMPARE(stored().exitEnabled, std::optional<bool>(false));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Toggle Exit Animation"));
        undoReseeds([&] { QVERIFY(s.exitSwitch()->isChecked()); });
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it, at the end.
KINORA_TEST_MAIN(TextInspectorTest)
#include "tst_text_inspector.moc"
