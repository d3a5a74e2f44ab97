// The window's rules without a window: project settings rows, the timeline height, the
// menu commands' titles and enablement, the key table and decisions, the named colours.
#include "app/ColorResources.h"
#include "app/KeyShortcuts.h"
#include "app/MenuRules.h"
#include "app/ProjectSettingsRules.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>

using namespace kinora;
using namespace kinora::app;
using namespace kinora::widgets;

// Checks the window's rules as plain functions: a test hands each rule its inputs and compares the
// answer, with no widget or event loop taking part. The larger rules are table-driven: a _data
// slot fills rows, and the slot of the same name fetches one row, calls the rule once and
// compares. Row inputs start from a shared base, the idle menu or window(), and change a flag or
// two, so a row shows what that flag alone decides. The metatype declarations let the project's
// types and the optional height travel through those tables, and they have to stand ahead of the
// first use.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(kinora::app::KeyCommand)
Q_DECLARE_METATYPE(kinora::app::KeyContext)
Q_DECLARE_METATYPE(kinora::app::MenuInputs)
Q_DECLARE_METATYPE(kinora::app::MenuItemState)

namespace {

// Leaves the hardware key code at 0, so a press built here can be recognised by its Qt key alone.
// Rows about the physical key build their KeyPress by hand with a real code such as 34.
KeyPress key(Qt::Key qtKey, Qt::KeyboardModifiers modifiers = {}, QString chars = {})
{
    return KeyPress{qtKey, modifiers, 0, std::move(chars)};
}

// The base for the key rows: focus in the document's main window, with the other flags left at
// their defaults. A sheet is this with inMainWindow off, while a default KeyContext stands for a
// window that isn't ours.
KeyContext window()
{
    KeyContext context;
    context.inOwnWindow = true;
    context.inMainWindow = true;
    return context;
}

} // namespace

// QTest runs each private slot as a test, in the order declared. A slot whose name ends in _data
// is no test itself: it runs first and fills the table for the slot it is named after.
class ShellRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void sizePresets()
    {
        // The slot has the name of the function it tests, and inside the class that name finds the
        // slot first. The call therefore needs its namespace, here and in the other slots named
        // like their rule.
        const QList<SizePreset> &presets = kinora::app::sizePresets();
        QCOMPARE(presets.size(), 4);
        // An id is width, multiplication sign (U+00D7, not the letter x), height. The same text is
        // the value of a settings row, which presetForRow takes to find the size again, so a
        // changed sign would break that lookup.
        QCOMPARE(presets.at(0).id(), QStringLiteral("1920\u00D71080"));
        QCOMPARE(presets.at(0).label, QStringLiteral("16:9 (1920\u00D71080)"));
        QCOMPARE(presets.at(1).id(), QStringLiteral("1080\u00D71920"));
        QCOMPARE(presets.at(2).id(), QStringLiteral("1080\u00D71080"));
        QCOMPARE(presets.at(3).id(), QStringLiteral("1080\u00D71350"));
        QCOMPARE(presets.at(3).label, QStringLiteral("4:5 (1080\u00D71350)"));
    }

    void aspectRatioRows()
    {
        // 1920 by 1080 is the first preset, so no custom row is added and exactly one of the four
        // is selected.
        const QList<SettingsRow> standard = kinora::app::aspectRatioRows(1920, 1080);
        QCOMPARE(standard.size(), 4);
        QVERIFY(standard.at(0).selected);
        QVERIFY(!standard.at(1).selected && !standard.at(2).selected && !standard.at(3).selected);

        // 1280 by 720 is 16:9 as well, but rows are matched by size and not by ratio. The 16:9
        // preset stays unselected and a fifth row carries the project's own size.
        const QList<SettingsRow> custom = kinora::app::aspectRatioRows(1280, 720);
        QCOMPARE(custom.size(), 5);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!custom.at(i).selected);
        // The parentheses around the SettingsRow keep the commas inside its braces from being read
        // as further arguments of the macro.
        QCOMPARE(custom.last(), (SettingsRow{QStringLiteral("Custom (1280\u00D7720)"), QStringLiteral("1280\u00D7720"), true}));

        // Choosing the custom row changes nothing; a preset row gives its size.
        QVERIFY(!presetForRow(custom.last().value));
        const std::optional<SizePreset> portrait = presetForRow(QStringLiteral("1080\u00D71920"));
        // Stops the test before the optional is dereferenced below: a failed QVERIFY returns from
        // the slot.
        QVERIFY(portrait);
        QCOMPARE(portrait->width, 1080);
        QCOMPARE(portrait->height, 1920);
    }

    void frameRateRows()
    {
        // The rates on offer are fixed, unlike the sizes: a project at another rate gets no custom
        // row.
        const QList<SettingsRow> rows = kinora::app::frameRateRows(30);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).text, QStringLiteral("24 fps"));
        QVERIFY(rows.at(1).selected);
        // 25 fps is none of the rows: nothing selected.
        for (const SettingsRow &row : kinora::app::frameRateRows(25))
            QVERIFY(!row.selected);
        // Takes the chosen row's value and the project's present rate, and answers with a rate
        // only when there is something to change. "30" on a 25 fps project gives 30, "30" on a 30
        // fps project gives nothing, and "25" gives nothing because it is not a row, even though
        // it differs from 30.
        QCOMPARE(frameRateToApply(QStringLiteral("30"), 25), std::optional<int>(30));
        QCOMPARE(frameRateToApply(QStringLiteral("30"), 30), std::nullopt);
        QCOMPARE(frameRateToApply(QStringLiteral("25"), 30), std::nullopt);
    }

    void timelineHeight_data()
    {
        // The column names and types have to match the QFETCH lines of timelineHeight(), which
        // looks them up by name at run time.
        QTest::addColumn<std::optional<double>>("stored");
        QTest::addColumn<double>("shown");
        // 450 is the height without a stored value, and 300 to 600 is the range a stored one is
        // clamped to.
        QTest::newRow("nothing stored") << std::optional<double>() << 450.0;
        QTest::newRow("too low") << std::optional<double>(200) << 300.0;
        QTest::newRow("too high") << std::optional<double>(1000) << 600.0;
        QTest::newRow("inside") << std::optional<double>(512.5) << 512.5;
        // Every comparison with NaN is false, so a plain clamp would hand it through unchanged. It
        // has to be treated like a missing value.
        QTest::newRow("not a number") << std::optional<double>(std::numeric_limits<double>::quiet_NaN()) << 450.0;
    }
    void timelineHeight()
    {
        QFETCH(std::optional<double>, stored);
        QFETCH(double, shown);
        QCOMPARE(displayedTimelineHeight(stored), shown);
    }

    void timelineDrag()
    {
        // The first moved() after construction or ended() fixes the starting height from its first
        // argument. Later calls in the same drag take only the distance from it, which is negative
        // upwards, and up makes the timeline taller.
        TimelineHeightDrag drag;
        QCOMPARE(drag.moved(450, -50), 500.0); // up 50
        // 450 + 80 = 530. Adding to the last value shown would give 580, as the distance is the
        // whole way moved since the drag began and not the step since the last call.
        QCOMPARE(drag.moved(500, -80), 530.0); // measured from the start, not the last value
        drag.ended();
        // 530 - 400 = 130, raised to the lower limit of 300.
        QCOMPARE(drag.moved(530, 400), 300.0);
        drag.ended();
        // 450 + 400 = 850, cut to the upper limit of 600.
        QCOMPARE(drag.moved(450, -400), 600.0);
        drag.ended();
        // A stored height outside the range starts from its clamped value.
        QCOMPARE(drag.moved(800, 0), 600.0);
        // 600 - 10 = 590 shows that the start was clamped to 600. From a start of 800 the result
        // would be 790, cut to 600, and the first ten pixels would seem to do nothing.
        QCOMPARE(drag.moved(600, 10), 590.0);
    }

    void menuStates_data()
    {
        // Copy, paste and duplicate are compared by title and enablement, since their titles
        // follow the element. Slice and export have only their enablement here. The values of a
        // row have to be streamed in the order of these columns.
        QTest::addColumn<MenuInputs>("inputs");
        QTest::addColumn<MenuItemState>("copy");
        QTest::addColumn<MenuItemState>("paste");
        QTest::addColumn<MenuItemState>("duplicate");
        QTest::addColumn<bool>("slice");
        QTest::addColumn<bool>("exportItem");

        // The titles the three items fall back to when there is nothing for them to act on. They
        // reappear in rows where only one of the three is unavailable.
        const MenuItemState copyElement{QStringLiteral("Copy Element"), false};
        const MenuItemState pasteMediaOff{QStringLiteral("Paste Media"), false};
        const MenuItemState duplicateOff{QStringLiteral("Duplicate Element"), false};

        // Default inputs mean no document window, which turns off even the two items that need no
        // selection.
        QTest::newRow("no document window") << MenuInputs{} << copyElement << pasteMediaOff << duplicateOff << false << false;

        MenuInputs idle;
        idle.hasWindow = true;
        idle.sceneCount = 2;
        // A window with scenes is enough for slice and export. The other three wait for an element
        // or a filled clipboard.
        QTest::newRow("window, nothing selected") << idle << copyElement << pasteMediaOff << duplicateOff << true << true;

        // A 3D model can be duplicated but not copied, so the copy item keeps the general title
        // while the duplicate item names the model.
        MenuInputs model = idle;
        model.selectedElement = ElementKindForMenu::model3D;
        QTest::newRow("3D model") << model << copyElement << pasteMediaOff
                                  << MenuItemState{QStringLiteral("Duplicate Model"), true} << true << true;

        // Media is the reverse of the model: it can be copied but not duplicated. Paste is enabled
        // here by the system pasteboard, with no element on the clipboard.
        MenuInputs media = idle;
        media.selectedElement = ElementKindForMenu::media;
        media.pasteboardHasMedia = true;
        QTest::newRow("media, pasteboard with an image")
            << media << MenuItemState{QStringLiteral("Copy Media"), true}
            << MenuItemState{QStringLiteral("Paste Media"), true} << duplicateOff << true << true;

        // The selection and the clipboard differ on purpose: copy and duplicate are titled after
        // the selected text, paste after the copied logo.
        MenuInputs text = idle;
        text.selectedElement = ElementKindForMenu::text;
        text.clipboardElement = ElementKindForMenu::logo;
        QTest::newRow("text, a logo copied") << text << MenuItemState{QStringLiteral("Copy Text"), true}
                                             << MenuItemState{QStringLiteral("Paste Logo"), true}
                                             << MenuItemState{QStringLiteral("Duplicate Text"), true} << true << true;

        // Exporting, the export's result shown, or media being extracted (the controller's rule).
        MenuInputs busy = text;
        // Only enablement changes. The titles stay as in the row before, so the menu doesn't
        // reword itself during an export, and copy stays on because it leaves the project as it
        // is.
        busy.busy = true;
        QTest::newRow("busy: copy only") << busy << MenuItemState{QStringLiteral("Copy Text"), true}
                                         << MenuItemState{QStringLiteral("Paste Logo"), false}
                                         << MenuItemState{QStringLiteral("Duplicate Text"), false} << false << false;

        // Without scenes there is nothing to export, yet slice stays enabled: it depends on the
        // window and on not being busy.
        MenuInputs empty = idle;
        empty.sceneCount = 0;
        QTest::newRow("no scenes") << empty << copyElement << pasteMediaOff << duplicateOff << true << false;
    }
    void menuStates()
    {
        QFETCH(MenuInputs, inputs);
        const MenuStates states = kinora::app::menuStates(inputs);
        QTEST(states.copy, "copy");
        QTEST(states.paste, "paste");
        QTEST(states.duplicate, "duplicate");
        QTEST(states.slice.enabled, "slice");
        QTEST(states.exportItem.enabled, "exportItem");
        // The export title is the same for every row, so it is compared here and not in a column.
        // It ends in the single character "…", not in three dots.
        QCOMPARE(states.exportItem.title, QStringLiteral("Export…"));
    }

    void keyTable()
    {
        // X keycodes of a PC keyboard: evdev codes + 8.
        const QList<QPair<Qt::Key, quint32>> expected{
            {Qt::Key_Escape, 9}, {Qt::Key_Backspace, 22}, {Qt::Key_Delete, 119}, {Qt::Key_Space, 65},
            {Qt::Key_BracketLeft, 34}, {Qt::Key_BracketRight, 35}, {Qt::Key_Left, 113}, {Qt::Key_Right, 114},
            {Qt::Key_Down, 116}, {Qt::Key_Up, 111},
        };
        // Equal sizes together with a successful lookup of ten different keys mean that the table
        // holds these rows and no others. A key added to the table has to be added here too.
        QCOMPARE(keyCodeTable().size(), expected.size());
        for (const auto &[key, x11Code] : expected) {
            const std::optional<KeyCodeRow> row = keyCodeRow(key);
            // Prints the missing key's Qt code in hexadecimal, since the loop alone would not tell
            // which key failed.
            QVERIFY2(row, qPrintable(QString::number(key, 16)));
            QCOMPARE(row->qtKey, key);
            QCOMPARE(row->x11KeyCode, x11Code);
        }
        // A key outside the table gives no row. Letters used with Ctrl are decided without one.
        QVERIFY(!keyCodeRow(Qt::Key_A));
    }

    void keyDecisions_data()
    {
        // The decision has two halves: whether the press is kept from the focused control, and
        // what to run. Consumed with no command means the key is swallowed, and not consumed means
        // the control receives it as usual.
        QTest::addColumn<KeyPress>("press");
        QTest::addColumn<KeyContext>("context");
        QTest::addColumn<bool>("consume");
        QTest::addColumn<KeyCommand>("command");

        // Every context is a copy of the plain one with a named difference, apart from the last,
        // which stays at its defaults and so lies outside our windows.
        const KeyContext plain = window();
        KeyContext typing = plain;
        typing.typing = true;
        KeyContext exporting = plain;
        exporting.exporting = true;
        KeyContext sheet = plain;
        sheet.inMainWindow = false;
        KeyContext elsewhere;

        QTest::newRow("space plays") << key(Qt::Key_Space) << plain << true << KeyCommand::playPause;
        QTest::newRow("space while typing types") << key(Qt::Key_Space) << typing << false << KeyCommand::none;
        // Playing asks only for one of our own windows, so a sheet is enough. Escape further down
        // also asks for the main window.
        QTest::newRow("space in a sheet plays") << key(Qt::Key_Space) << sheet << true << KeyCommand::playPause;
        QTest::newRow("space in another window") << key(Qt::Key_Space) << elsewhere << false << KeyCommand::none;
        // A button focused by Tab needs Space to be pressed, so playback gives way. Only Space is
        // given up: the arrow in the next row has no meaning to a button and still moves the
        // playhead.
        KeyContext buttonFromTab = plain;
        buttonFromTab.buttonReachedByKeyboard = true;
        QTest::newRow("space presses a button reached by Tab")
            << key(Qt::Key_Space) << buttonFromTab << false << KeyCommand::none;
        QTest::newRow("left still moves the playhead from that button")
            << key(Qt::Key_Left) << buttonFromTab << true << KeyCommand::previousSceneStart;
        // The export comes before the button: Space would otherwise press it in the middle of an
        // export.
        KeyContext buttonWhileExporting = buttonFromTab;
        buttonWhileExporting.exporting = true;
        QTest::newRow("space on that button swallowed while exporting")
            << key(Qt::Key_Space) << buttonWhileExporting << true << KeyCommand::none;
        // The plain keys ask for no modifier, so combinations such as Shift with an arrow are left
        // to the focused control.
        QTest::newRow("shift-left passes") << key(Qt::Key_Left, Qt::ShiftModifier) << plain << false << KeyCommand::none;
        QTest::newRow("alt-up passes") << key(Qt::Key_Up, Qt::AltModifier) << plain << false << KeyCommand::none;
        QTest::newRow("ctrl-space passes") << key(Qt::Key_Space, Qt::ControlModifier) << plain << false << KeyCommand::none;
        // The same press passed three rows above. While exporting, the scene keys are swallowed
        // before their modifiers are looked at.
        QTest::newRow("shift-left swallowed while exporting")
            << key(Qt::Key_Left, Qt::ShiftModifier) << exporting << true << KeyCommand::none;
        // Qt adds the keypad flag to say where a key sits and not that something is held, so it
        // has to be left out when modifiers are checked.
        QTest::newRow("keypad arrow counts as plain")
            << key(Qt::Key_Right, Qt::KeypadModifier) << plain << true << KeyCommand::nextSceneStart;
        QTest::newRow("[") << key(Qt::Key_BracketLeft) << plain << true << KeyCommand::previousSceneStart;
        QTest::newRow("]") << key(Qt::Key_BracketRight) << plain << true << KeyCommand::nextSceneStart;
        QTest::newRow("left") << key(Qt::Key_Left) << plain << true << KeyCommand::previousSceneStart;
        QTest::newRow("up steps back") << key(Qt::Key_Up) << plain << true << KeyCommand::stepBackOneFrame;
        QTest::newRow("down steps on") << key(Qt::Key_Down) << plain << true << KeyCommand::stepForwardOneFrame;
        // The scene keys go by the physical key: a layout typing "ü" on the "[" key still jumps,
        // and a "[" typed elsewhere on that layout does not.
        QTest::newRow("[ key on another layout")
            << KeyPress{Qt::Key_Udiaeresis, {}, 34, QStringLiteral("ü")} << plain << true << KeyCommand::previousSceneStart;
        // Neither test for the scene key holds here: the code is 17 and not the 34 of the table,
        // and Alt is down.
        QTest::newRow("[ typed on another key")
            << KeyPress{Qt::Key_BracketLeft, Qt::AltModifier, 17, QStringLiteral("8")} << plain << false << KeyCommand::none;
        // Carries a hardware code and no characters at all: arrows are told by their key and not
        // by text.
        QTest::newRow("right arrow by keycode") << KeyPress{Qt::Key_Right, {}, 114, {}} << plain << true
                                                << KeyCommand::nextSceneStart;

        KeyContext selected = plain;
        selected.hasSelectionToClear = true;
        QTest::newRow("escape clears") << key(Qt::Key_Escape) << selected << true << KeyCommand::clearSelection;
        QTest::newRow("escape without selection") << key(Qt::Key_Escape) << plain << false << KeyCommand::none;
        // With a sheet in front, Escape belongs to the sheet, so the selection behind it stays and
        // the press goes on.
        KeyContext selectedInSheet = selected;
        selectedInSheet.inMainWindow = false;
        QTest::newRow("escape in a sheet") << key(Qt::Key_Escape) << selectedInSheet << false << KeyCommand::none;
        // An export does not swallow Escape as it does Space or Left. The selection is kept and
        // the press passes through.
        KeyContext selectedExporting = selected;
        selectedExporting.exporting = true;
        QTest::newRow("escape while exporting") << key(Qt::Key_Escape) << selectedExporting << false << KeyCommand::none;
        // An open organizer card takes Escape before the selection; a sheet or a field keeps its own.
        KeyContext cardOpen = selected;
        // Built on the context with a selection, so both uses of Escape are possible and the row
        // shows their order.
        cardOpen.organizerCardOpen = true;
        QTest::newRow("escape closes the card first") << key(Qt::Key_Escape) << cardOpen << true
                                                       << KeyCommand::closeOrganizerCard;
        // Closing the card changes nothing that is exported, so it works where clearing the
        // selection does not.
        KeyContext cardWhileExporting = cardOpen;
        cardWhileExporting.exporting = true;
        QTest::newRow("escape closes the card while exporting") << key(Qt::Key_Escape) << cardWhileExporting << true
                                                                << KeyCommand::closeOrganizerCard;
        // The card's precedence holds only in the main window and outside a field. In this row and
        // the next, Escape goes to whatever lies nearer to the user.
        KeyContext cardInSheet = cardOpen;
        cardInSheet.inMainWindow = false;
        QTest::newRow("escape in a sheet over the card") << key(Qt::Key_Escape) << cardInSheet << false
                                                         << KeyCommand::none;
        KeyContext cardTyping = cardOpen;
        cardTyping.typing = true;
        QTest::newRow("escape in a field over the card") << key(Qt::Key_Escape) << cardTyping << false
                                                         << KeyCommand::none;
        QTest::newRow("shift-escape leaves the card") << key(Qt::Key_Escape, Qt::ShiftModifier) << cardOpen << false
                                                      << KeyCommand::none;

        // Both a zoom segment and an element are selected, so one press has two candidates. Only
        // the segment goes, and the element needs another press.
        KeyContext zoomAndElement = plain;
        zoomAndElement.hasSelectedZoomSegment = true;
        zoomAndElement.hasSelectedElement = true;
        QTest::newRow("delete prefers the zoom segment")
            << key(Qt::Key_Backspace) << zoomAndElement << true << KeyCommand::deleteZoomSegment;
        KeyContext callout = plain;
        // Only the callout flag is set and not hasSelectionToClear, which is why Escape passes two
        // rows further on.
        callout.hasSelectedCallout = true;
        QTest::newRow("forward delete removes a callout") << key(Qt::Key_Delete) << callout << true << KeyCommand::deleteCallout;
        QTest::newRow("escape leaves a callout") << key(Qt::Key_Escape) << callout << false << KeyCommand::none;
        KeyContext element = plain;
        element.hasSelectedElement = true;
        QTest::newRow("delete an element") << key(Qt::Key_Backspace) << element << true << KeyCommand::deleteElement;
        QTest::newRow("shift-delete passes") << key(Qt::Key_Backspace, Qt::ShiftModifier) << element << false
                                             << KeyCommand::none;
        // In a field Backspace has to edit the text, so typing is checked ahead of the selected
        // element.
        KeyContext elementTyping = element;
        elementTyping.typing = true;
        QTest::newRow("delete while typing") << key(Qt::Key_Backspace) << elementTyping << false << KeyCommand::none;

        // The context is exporting as well, so the first row proves that copying is allowed
        // meanwhile. The row with Shift shares it and shows that an unmatched letter passes even
        // then.
        KeyContext copyable = plain;
        copyable.hasCopyableElement = true;
        copyable.exporting = true;
        QTest::newRow("ctrl-c copies during an export")
            << key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("c")) << copyable << true << KeyCommand::copyElement;
        // Not consumed, so that a control with its own copy still gets the keys.
        QTest::newRow("ctrl-c with nothing copyable") << key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"))
                                                      << plain << false << KeyCommand::none;
        QTest::newRow("ctrl-shift-c passes") << key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("c"))
                                             << copyable << false << KeyCommand::none;
        // Both sources are filled, and the element copied inside the application wins over the
        // media on the system pasteboard.
        KeyContext clipboard = plain;
        clipboard.clipboardHoldsCurrentElement = true;
        clipboard.pasteboardHasMedia = true;
        QTest::newRow("ctrl-v pastes the element") << key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"))
                                                   << clipboard << true << KeyCommand::pasteElement;
        KeyContext media = plain;
        media.pasteboardHasMedia = true;
        QTest::newRow("ctrl-v pastes media") << key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("v")) << media << true
                                             << KeyCommand::pasteMedia;
        QTest::newRow("ctrl-v with nothing") << key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("v")) << plain
                                             << false << KeyCommand::none;
        // Ctrl has to be the only modifier: media is there to paste, and the additional Alt alone
        // makes the press pass.
        QTest::newRow("ctrl-alt-v passes") << key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("v"))
                                           << media << false << KeyCommand::none;
        KeyContext duplicatable = plain;
        duplicatable.hasDuplicatableElement = true;
        QTest::newRow("ctrl-d duplicates") << key(Qt::Key_D, Qt::ControlModifier, QStringLiteral("d")) << duplicatable
                                           << true << KeyCommand::duplicateElement;
        // Duplicating would change the project under the export, so there is no command. The press
        // is not swallowed either, unlike the plain scene keys.
        KeyContext duplicatableExporting = duplicatable;
        duplicatableExporting.exporting = true;
        QTest::newRow("ctrl-d while exporting") << key(Qt::Key_D, Qt::ControlModifier, QStringLiteral("d"))
                                                << duplicatableExporting << false << KeyCommand::none;
        QTest::newRow("meta-d passes") << key(Qt::Key_D, Qt::MetaModifier, QStringLiteral("d")) << duplicatable << false
                                       << KeyCommand::none;
        QTest::newRow("unknown key") << key(Qt::Key_A) << plain << false << KeyCommand::none;
    }
    void keyDecisions()
    {
        QFETCH(KeyPress, press);
        QFETCH(KeyContext, context);
        const KeyDecision decision = decideKey(press, context);
        // QTEST compares with the column of that name in the current row. Both halves are needed,
        // as passed and swallowed presses alike have the command none.
        QTEST(decision.consume, "consume");
        QTEST(decision.command, "command");
    }

    void colorResources()
    {
        // Ordered in pairs, fill then text, with the unpaired Brand at the end. The contrast loop
        // below steps through the list by twos and relies on this order.
        const QStringList names{"AmberFill", "AmberText", "RosemaryFill", "RosemaryText", "BlueberryFill",
                                "BlueberryText", "FigFill", "FigText", "SpruceFill", "SpruceText", "PlumFill",
                                "PlumText", "PaprikaFill", "PaprikaText", "Brand"};
        QCOMPARE(allColorResources().size(), names.size());
        for (const QString &name : names) {
            const std::optional<ColorResource> color = colorResourceNamed(name);
            QVERIFY2(color, qPrintable(name));
            // Name to colour and back gives the same name, so two names cannot lead to one colour
            // resource.
            QCOMPARE(colorResourceName(*color), name);
            const QColor light = colorFor(*color, ColorScheme::light);
            const QColor dark = colorFor(*color, ColorScheme::dark);
            QCOMPARE(light.alpha(), 255);
            QCOMPARE(dark.alpha(), 255);
            QVERIFY2(light != dark, qPrintable(name));
        }
        // Lookup is case-sensitive: "Brand" exists and "brand" does not.
        QVERIFY(!colorResourceNamed(QStringLiteral("brand")));
        // Ink reads on its fill in both schemes.
        for (int i = 0; i + 1 < names.size(); i += 2) {
            // i runs over 0, 2, up to 12. At 14 the condition 15 < 15 fails, which leaves Brand
            // out because it has no partner.
            for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                // The optionals can be dereferenced unchecked: the first loop ends the test as
                // soon as a name is not found.
                const int fill = colorFor(*colorResourceNamed(names.at(i)), scheme).lightness();
                const int ink = colorFor(*colorResourceNamed(names.at(i + 1)), scheme).lightness();
                // Lightness runs from 0 to 255 and the two have to differ by more than 90. The
                // absolute value lets the ink be the darker one in one scheme and the lighter one
                // in the other.
                QVERIFY2(std::abs(fill - ink) > 90, qPrintable(names.at(i)));
            }
        }
    }

    void colorScheme()
    {
        // Sets only the Window colour, the one that tells the automatic theme whether the system
        // is light or dark.
        QPalette lightSystem;
        lightSystem.setColor(QPalette::Window, QColor(240, 240, 240));
        QPalette darkSystem;
        darkSystem.setColor(QPalette::Window, QColor(40, 40, 44));
        QCOMPARE(colorSchemeFor(Theme::automatic, lightSystem), ColorScheme::light);
        QCOMPARE(colorSchemeFor(Theme::automatic, darkSystem), ColorScheme::dark);
        // A fixed theme ignores the system, so each is tried against the opposite palette, where
        // following the palette would give the wrong answer.
        QCOMPARE(colorSchemeFor(Theme::dark, lightSystem), ColorScheme::dark);
        QCOMPARE(colorSchemeFor(Theme::light, darkSystem), ColorScheme::light);
        // The palettes a theme installs are themselves of their scheme.
        QCOMPARE(colorSchemeFor(Theme::automatic, paletteFor(ColorScheme::dark)), ColorScheme::dark);
        // Without this agreement, a theme switched back to automatic could read the palette just
        // installed as the opposite scheme.
        QCOMPARE(colorSchemeFor(Theme::automatic, paletteFor(ColorScheme::light)), ColorScheme::light);
    }
};

// The moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file has
// its generated code compiled with that file.
KINORA_TEST_GUILESS_MAIN(ShellRulesTest)
#include "tst_shell_rules.moc"
