// The hex colour field: which typed texts it takes, one edit from focus to Return or Escape
// driven with key events (what it writes, what it tells its owner, what it shows), colours set
// elsewhere during an edit, the disabled field, what assistive technology sees, and the picker's
// colour dialog.
#include "InputTestKit.h"

#include "widgets/HexColor.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/HexColorPicker.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::widgets;
using namespace kinora::testing;

namespace {

// Table rows write "no colour" as an empty string. It becomes `nullopt` here and never reaches
// `colorFromHex`, so a field that has no colour stays distinct from a black one.
std::optional<QColor> hexFieldColor(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    return widgets::colorFromHex(code);
}

// A window with a hex field and a line edit to move the focus to.
struct HexFieldFixture
{
    // Qt parent ownership covers both widgets: `window` deletes them, and the fixture keeps plain
    // pointers. The colour is set here, before a test can attach its signal spies, so the spies
    // count only what happens during the test.
    explicit HexFieldFixture(const std::optional<QColor> &color)
    {
        elsewhere = new QLineEdit(&window); // takes the window's first focus
        elsewhere->setGeometry(10, 40, 100, 20);
        field = new HexColorField(&window);
        field->setGeometry(10, 10, 120, 24);
        field->setColor(color);
    }

    // Both lookups go by object name, so renaming "hexText" or "inputClickCatcher" in the field
    // makes them return null. They search afresh on each call and must not be used once `field` is
    // deleted.
    QLineEdit *text() const { return field->findChild<QLineEdit *>(QStringLiteral("hexText")); }
    QWidget *clickCatcher() const { return field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")); }

    // Clicks into the text, waits for everything to be selected and types over it.
    void typeOver(const QString &typed)
    {
        // The click goes to the catcher widget, not to the line edit, because that is how an edit
        // is started here. The selection may arrive in a later event, hence the wait.
        // `QTRY_VERIFY` leaves the function with a plain return on failure, so this helper has to
        // stay `void`.
        QTest::mouseClick(clickCatcher(), Qt::LeftButton);
        QTRY_VERIFY(text()->hasSelectedText());
        // One Backspace removes the whole selection, so the typed text starts from an empty edit
        // and nothing of the old digits can mix in.
        QTest::keyClick(text(), Qt::Key_Backspace);
        QTest::keyClicks(text(), typed);
    }

    QWidget window;
    HexColorField *field = nullptr;
    QLineEdit *elsewhere = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in `_data`
// first to fill its table. `QFETCH` finds a column by its name, so the variable's name and type
// must match the `addColumn` call.
class HexColorFieldTest : public QObject
{
    Q_OBJECT

private slots:
    void normalizes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits"); // empty: refused

        QTest::newRow("three digits with spaces and #") << " #abc " << "AABBCC";
        QTest::newRow("three digits doubled") << "F0A" << "FF00AA";
        QTest::newRow("runs of # at both ends") << "##123456##" << "123456";
        QTest::newRow("tabs at both ends") << "\t#1e4d47\t" << "1E4D47";
        QTest::newRow("lower case") << "abcdef" << "ABCDEF";
        QTest::newRow("inner spaces") << "12 34 56" << "";
        QTest::newRow("four digits") << "ABCD" << "";
        QTest::newRow("lone #") << "#" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a digit") << "12345G" << "";
        QTest::newRow("eight digits") << "#ff0000ff" << "";
        QTest::newRow("# inside") << "12#456" << "";
        QTest::newRow("0x prefix") << "0x123456" << "";
        // Outer whitespace is dropped before the # run, not after it: " #abc " is taken, while
        // here a space remains in front of the digits once the # is gone, and the text is refused.
        QTest::newRow("space inside the # run") << "# 123456" << "";
    }

    void normalizes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        // A refusal is `nullopt`, which `value_or` turns into a null string. `QString` compares
        // null and empty as equal, so it matches the rows whose `digits` is empty.
        const std::optional<QString> normalized = normalizedHexDigits(typed);
        QCOMPARE(normalized.value_or(QString()), digits);
    }

    void showsDigits_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("shown");
        QTest::newRow("colour") << "#1e4d47" << "1E4D47";
        // Without a colour the field shows the same digits as for black. The text alone can't tell
        // the two apart; only `color()` can.
        QTest::newRow("no colour") << "" << "000000";
    }

    void showsDigits()
    {
        QFETCH(QString, color);
        QFETCH(QString, shown);
        HexFieldFixture f(hexFieldColor(color));
        QCOMPARE(f.field->displayHex(), shown);
        QCOMPARE(f.text()->text(), shown);
        // The accessible value must follow the shown digits with a # in front, "#1E4D47" for the
        // first row. The window is never shown here, so neither the digits nor the accessible
        // texts may depend on that.
        QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(f.field);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Hex color"));
        QCOMPARE(cell->text(QAccessible::Value), u'#' + shown);
    }

    // One edit ended by Return (or by the focus moving elsewhere).
    void commits_data()
    {
        QTest::addColumn<QString>("color");     // before; empty: no colour
        QTest::addColumn<QString>("typed");     // "-": nothing typed
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<QString>("written");   // empty: nothing written
        QTest::addColumn<QString>("committed"); // empty: onCommit not called
        QTest::addColumn<QString>("shown");

        QTest::newRow("three digits") << "#123456" << " #abc " << true << "#aabbcc" << "#aabbcc" << "AABBCC";
        QTest::newRow("runs of #") << "#000000" << "##123456##" << true << "#123456" << "#123456" << "123456";
        QTest::newRow("focus moved commits") << "#000000" << "f0a" << false << "#ff00aa" << "#ff00aa" << "FF00AA";
        // A write and a commit are separate signals. Typing the digits the field already has
        // changes nothing, so `colorEdited` stays silent, but the owner still hears `committed`
        // once.
        QTest::newRow("own digits: no write, still committed")
            << "#1e4d47" << "1e4d47" << true << "" << "#1e4d47" << "1E4D47";
        QTest::newRow("refused: reverts") << "#1e4d47" << "12345G" << true << "" << "" << "1E4D47";
        QTest::newRow("refused inner spaces") << "#1e4d47" << "12 34 56" << true << "" << "" << "1E4D47";
        // The typed digits equal the shown ones, yet this must write: the field had no colour
        // before and has black afterwards. Comparing texts instead of colours would lose this
        // case.
        QTest::newRow("no colour, typed black writes it") << "" << "000000" << true << "#000000" << "#000000"
                                                           << "000000";
        QTest::newRow("no colour, nothing typed: nothing") << "" << "-" << true << "" << "" << "000000";
        QTest::newRow("colour, nothing typed: nothing") << "#1e4d47" << "-" << false << "" << "" << "1E4D47";
    }

    void commits()
    {
        QFETCH(QString, color);
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        QFETCH(QString, written);
        QFETCH(QString, committed);
        QFETCH(QString, shown);

        HexFieldFixture f(hexFieldColor(color));
        // The focus rows depend on an active window: in an inactive one, `setFocus` would not
        // deliver the focus change that ends the edit.
        QVERIFY(showInputWindow(f.window));
        QSignalSpy writes(f.field, &HexColorField::colorEdited);
        QSignalSpy commits(f.field, &HexColorField::committed);
        // "-" opens the edit and types nothing. The check that typing has begun matters, since
        // otherwise the expected zero writes would also hold for a click that did nothing.
        if (typed == u"-") {
            QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
            QVERIFY(f.field->isTyping());
        } else {
            f.typeOver(typed);
        }
        QVERIFY(writes.isEmpty()); // typing alone writes nothing
        if (byReturn)
            QTest::keyClick(f.text(), Qt::Key_Return);
        else
            f.elsewhere->setFocus(Qt::TabFocusReason);

        // Nothing is awaited here, so the edit has to end, and its signals have to be sent, within
        // the key press or focus change itself.
        QVERIFY(!f.field->isTyping());
        // The exact count also fails a second write for the same edit, and it guards the `at(0)`
        // that follows.
        QCOMPARE(writes.size(), written.isEmpty() ? 0 : 1);
        if (!written.isEmpty()) {
            QCOMPARE(widgets::hexString(writes.at(0).at(0).value<QColor>()), written);
            QCOMPARE(widgets::hexString(*f.field->color()), written);
        }
        // A colour is present afterwards if there was one before or one was written. Only the row
        // with no colour and nothing typed ends without one.
        QCOMPARE(f.field->color().has_value(), !color.isEmpty() || !written.isEmpty());
        QCOMPARE(commits.size(), committed.isEmpty() ? 0 : 1);
        if (!committed.isEmpty())
            QCOMPARE(commits.at(0).at(0).toString(), committed);
        QCOMPARE(f.text()->text(), shown);
    }

    void escapeWritesNothing()
    {
        HexFieldFixture f(widgets::colorFromHex(u"#1e4d47"));
        QVERIFY(showInputWindow(f.window));
        QSignalSpy writes(f.field, &HexColorField::colorEdited);
        QSignalSpy commits(f.field, &HexColorField::committed);
        // These digits would be accepted on Return, so the missing signals and the restored text
        // come from Escape and not from a refusal.
        f.typeOver(QStringLiteral("ff0000"));
        QTest::keyClick(f.text(), Qt::Key_Escape);
        QVERIFY(!f.field->isTyping());
        QVERIFY(writes.isEmpty());
        QVERIFY(commits.isEmpty());
        QCOMPARE(f.text()->text(), QStringLiteral("1E4D47"));
        QCOMPARE(widgets::hexString(*f.field->color()), QStringLiteral("#1e4d47"));
    }

    // While typing, a colour set elsewhere leaves the text; the typed text wins at the end.
    // Without typing, the colour set elsewhere stays.
    void colourSetElsewhereWhileTyping_data()
    {
        QTest::addColumn<bool>("typeSomething");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("shown");
        QTest::newRow("typed text wins") << true << "#aabbcc" << "AABBCC";
        QTest::newRow("nothing typed: the new colour stays") << false << "#ff0000" << "FF0000";
    }

    void colourSetElsewhereWhileTyping()
    {
        QFETCH(bool, typeSomething);
        QFETCH(QString, after);
        QFETCH(QString, shown);

        HexFieldFixture f(widgets::colorFromHex(u"#1e4d47"));
        QVERIFY(showInputWindow(f.window));
        if (typeSomething) {
            f.typeOver(QStringLiteral("abc"));
        } else {
            QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        }
        // This is "abc" in the typed case and "1E4D47" in the other. Both must survive `setColor`,
        // so even an untouched edit keeps its old digits until Return, which then brings up
        // "FF0000".
        const QString before = f.text()->text();
        f.field->setColor(widgets::colorFromHex(u"#ff0000"));
        QCOMPARE(f.text()->text(), before);
        QTest::keyClick(f.text(), Qt::Key_Return);
        QCOMPARE(widgets::hexString(*f.field->color()), after);
        QCOMPARE(f.text()->text(), shown);
    }

    // A field deleted during an edit (its section rebuilt) writes nothing on its way out.
    void deletedWhileTypingWritesNothing()
    {
        HexFieldFixture f(widgets::colorFromHex(u"#1e4d47"));
        QVERIFY(showInputWindow(f.window));
        QSignalSpy writes(f.field, &HexColorField::colorEdited);
        QSignalSpy commits(f.field, &HexColorField::committed);
        f.typeOver(QStringLiteral("abc"));
        // The spies keep their recorded lists after the sender is gone. The deleted field also
        // leaves its parent's child list, so `window` won't delete it again, but `f.field` and
        // `f.text()` are off limits from here.
        delete f.field;
        QVERIFY(writes.isEmpty());
        QVERIFY(commits.isEmpty());
    }

    void colourSetElsewhereShowsAtOnce()
    {
        HexFieldFixture f(std::nullopt);
        QSignalSpy writes(f.field, &HexColorField::colorEdited);
        f.field->setColor(widgets::colorFromHex(u"#f9d54b"));
        QCOMPARE(f.text()->text(), QStringLiteral("F9D54B"));
        f.field->setColor(std::nullopt);
        QCOMPARE(f.text()->text(), QStringLiteral("000000"));
        // `setColor` changes the display without `colorEdited`, which is kept for edits made in
        // the field. An owner can therefore pass a colour in without hearing it back as an edit.
        QVERIFY(writes.isEmpty());
    }

    void disabledFieldTakesNoClicks()
    {
        HexFieldFixture f(widgets::colorFromHex(u"#1e4d47"));
        QVERIFY(showInputWindow(f.window));
        f.field->setEnabled(false);
        // Both routes into an edit are tried, the catcher and the line edit behind it, since
        // blocking only one would still let typing start.
        QTest::mouseClick(f.clickCatcher(), Qt::LeftButton);
        QTest::mouseClick(f.text(), Qt::LeftButton);
        QVERIFY(!f.field->isTyping());
        QVERIFY(!f.text()->hasFocus());
    }

    // The swatch opens Qt's own dialog: no title, no opacity, modal to its window. Only the
    // accepted colour is written, once; Cancel writes nothing.
    void pickerDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("writes");
        QTest::newRow("accepted") << true << "#336699" << 1;
        // Accepting the colour the picker already has counts as no change, so no write is expected
        // even though the dialog was accepted.
        QTest::newRow("accepted, same colour") << true << "#1e4d47" << 0;
        QTest::newRow("cancelled") << false << "#336699" << 0;
    }

    void pickerDialog()
    {
        QFETCH(bool, accept);
        QFETCH(QString, picked);
        QFETCH(int, writes);

        QWidget window;
        auto *picker = new HexColorPicker(&window);
        picker->setGeometry(10, 10, 200, 24);
        picker->setColor(widgets::colorFromHex(u"#1e4d47"));
        QVERIFY(showInputWindow(window));
        QSignalSpy edited(picker, &HexColorPicker::colorEdited);

        QTest::mouseClick(picker->swatch(), Qt::LeftButton);
        // The dialog has to open without a blocking loop of its own: the click must return while
        // the dialog is still up, or the checks and the `accept()` would never be reached.
        QColorDialog *dialog = picker->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
        QVERIFY(!dialog->testOption(QColorDialog::ShowAlphaChannel));
        QVERIFY(!dialog->testOption(QColorDialog::NoButtons));
        QCOMPARE(dialog->windowTitle(), QString());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(widgets::hexString(dialog->currentColor()), QStringLiteral("#1e4d47"));

        // Moving around in the dialog writes nothing.
        dialog->setCurrentColor(widgets::colorFromHex(u"#ffffff"));
        // White was set first so that the dialog's colour really moves in every row. In the
        // same-colour row it goes from #1e4d47 to white and back, where setting #1e4d47 directly
        // would change nothing.
        dialog->setCurrentColor(widgets::colorFromHex(picked));
        QVERIFY(edited.isEmpty());
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        // Closing may finish in a later pass of the event loop, so this polls until the picker
        // reports no dialog. It goes on as soon as that holds; the minute is only the upper limit.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->dialog(), 60000);

        QCOMPARE(edited.size(), writes);
        const QString expected = accept ? picked : QStringLiteral("#1e4d47");
        QCOMPARE(widgets::hexString(*picker->color()), expected);
        // `sliced(1)` drops the #, and the field shows capitals, while `hexString` gives small
        // letters with a #.
        QCOMPARE(picker->field()->displayHex(), expected.sliced(1).toUpper());
    }

    void pickerFollowsItsField()
    {
        QWidget window;
        auto *picker = new HexColorPicker(&window);
        picker->setGeometry(10, 10, 200, 24);
        QVERIFY(showInputWindow(window));
        QSignalSpy edited(picker, &HexColorPicker::colorEdited);
        QLineEdit *text = picker->field()->findChild<QLineEdit *>(QStringLiteral("hexText"));
        QTest::mouseClick(picker->field()->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        // The selection has to be there before the keys: with no Backspace here, it is the first
        // typed character that replaces the old digits. "08f" then doubles to 0088ff and reaches
        // the picker as a single edit.
        QTRY_VERIFY(text->hasSelectedText());
        QTest::keyClicks(text, QStringLiteral("08f"));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(widgets::hexString(*picker->color()), QStringLiteral("#0088ff"));
    }

    // Text that is no colour code is refused with its reason under the row, in red; the next
    // code taken clears it.
    void pickerSaysWhyItRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "zzz";
        QTest::newRow("five digits") << "12345";
        QTest::newRow("eight digits") << "12345678";
        // Six characters long, so a check of the length alone would let it through. "zzz" likewise
        // has a permitted length but no hex digits.
        QTest::newRow("inner space") << "12 456";
    }
    void pickerSaysWhyItRefused()
    {
        QFETCH(QString, typed);
        QWidget window;
        auto *picker = new HexColorPicker(&window);
        picker->setGeometry(10, 10, 220, 80);
        picker->setColor(widgets::colorFromHex(QStringLiteral("#1e4d47")));
        QVERIFY(showInputWindow(window));
        QLabel *refusal = picker->refusal();
        QVERIFY(refusal && refusal->isHidden());
        QLineEdit *text = picker->field()->findChild<QLineEdit *>(QStringLiteral("hexText"));
        // Used twice, for the refused text and then for a good code. Selecting everything and
        // pressing Backspace makes the second run independent of what the refusal left in the line
        // edit.
        const auto typeAndReturn = [&](const QString &what) {
            QTest::mouseClick(picker->field()->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
            QTRY_VERIFY(text->hasSelectedText());
            QTest::keyClick(text, Qt::Key_Backspace);
            QTest::keyClicks(text, what);
            QTest::keyClick(text, Qt::Key_Return);
        };

        typeAndReturn(typed);
        QVERIFY(refusal->isVisible());
        // The message must quote the text as typed, between curly quotes, so the user sees which
        // input was refused.
        QVERIFY(refusal->text().contains(u'\u201C' + typed + u'\u201D'));
        QVERIFY(refusal->text().contains(QStringLiteral("3 or 6 hex digits")));
        // The colour is read from the palette for whichever role the label draws its text with, so
        // the check doesn't assume a particular role.
        QCOMPARE(refusal->palette().color(refusal->foregroundRole()), QColor(0xff, 0x3b, 0x30));
        QCOMPARE(widgets::hexString(*picker->color()), QStringLiteral("#1e4d47"));

        // The same picker is used on purpose: a valid code must hide the earlier message as well
        // as set the colour.
        typeAndReturn(QStringLiteral("08f"));
        QVERIFY(refusal->isHidden());
        QCOMPARE(widgets::hexString(*picker->color()), QStringLiteral("#0088ff"));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for `Q_OBJECT` to link.
KINORA_TEST_MAIN(HexColorFieldTest)
#include "tst_hex_color_field.moc"
