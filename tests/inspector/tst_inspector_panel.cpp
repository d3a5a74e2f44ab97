// The inspector panel offscreen on a real controller and document: what it shows for each
// selection and when it makes its content anew, the Scene section's name and duration rows
// and its match button, and the Camera Motion and Layout grids with undo and redo.
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include "controller/EditFixture.h"

#include "controller/Selection.h"
#include "editing/CameraMotion.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"
#include "controller/SceneBackgrounds.h"
#include "inspector/BackgroundRules.h"
#include "model/FrameCatalog.h"
#include "inspector/ElidedLines.h"
#include "inspector/InspectorPanel.h"
#include "inspector/MotionTile.h"
#include "inspector/PresetSections.h"
#include "widgets/DoubleSlider.h"
#include "widgets/inputs/HexColorField.h"
#include "widgets/inputs/ScrubField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace kinora;
using namespace kinora::inspector;
using namespace kinora::testing;

namespace {

// A video of `seconds` at 100 frames a second.
ScreenContent panelVideo(double seconds)
{
    // The source and the key are both made from the length, so two videos of equal length share
    // them, and videos of different lengths stay apart.
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://%1.mov").arg(seconds);
    content.framesKey = QStringLiteral("frames-%1").arg(seconds);
    // Rounded because a product such as 12.3 * 100 need not come out as exactly 1230, and plain
    // truncation could drop a frame. The length follows as frames over rate: 1230 / 100 = 12.3 s.
    content.frameCount = qint64(std::llround(seconds * 100));
    content.extractFps = 100;
    content.width = 1920;
    content.height = 1080;
    return content;
}

// Media laid out in the middle, as an import leaves it.
SceneElement panelMedia(const ScreenContent &content)
{
    // The key is fresh on each call, so a test that needs the element again, to select it for
    // instance, has to keep the returned value.
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-") + QUuid::createUuid().toString(QUuid::Id128));
    e.content = content;
    // The preset is dereferenced without a check, so "centered" must exist in the catalogue.
    const FramingSpec centered = PlacementPreset::preset(QStringLiteral("centered"))->spec;
    // The framing and the position come from the same calculation for a 1920×1080 frame and are
    // copied together, so that they agree with each other.
    const editing::PlaneGeometry geometry = editing::elementPlaneGeometry(content, std::nullopt, centered, std::nullopt, {1920, 1080});
    e.framing = geometry.framing;
    e.x = geometry.x;
    e.y = geometry.y;
    return e;
}

// The caller picks the key so that two texts in one scene can be told apart and selected by it.
SceneElement panelText(const QString &key)
{
    SceneElement e = makeElement(SceneElement::Kind::text, key);
    e.text = QStringLiteral("Hello");
    e.x = 1500;
    e.y = 900;
    return e;
}

// Keeps the tiles' own order, so comparing the result checks the order of the grid as well as its
// contents.
QStringList panelTileNames(const QList<MotionTile *> &tiles)
{
    QStringList names;
    for (MotionTile *tile : tiles)
        names << tile->name();
    return names;
}

// Gives back every marked tile and not just the first, so a comparison with a single name also
// proves that no second tile is marked.
QStringList panelMarked(const QList<MotionTile *> &tiles)
{
    QStringList marked;
    for (MotionTile *tile : tiles) {
        if (tile->isSelectedTile())
            marked << tile->name();
    }
    return marked;
}

// Returns the first tile of that name, or null if the grid does not offer it; clickTile() turns
// the null into a test failure.
MotionTile *panelTile(const QList<MotionTile *> &tiles, const QString &name)
{
    for (MotionTile *tile : tiles) {
        if (tile->name() == name)
            return tile;
    }
    return nullptr;
}

// One tip as the panel handed it over. The site is a QPointer because the list is cleared only in
// the next init(), after cleanup() has destroyed the panel; by then the pointer reads as null.
struct RecordedTip
{
    QPointer<QWidget> site;
    QString title;
    QString message;
};

} // namespace

// Each test starts with two scenes, Intro of 3 s and Outro of 5 s, and makes the panel when it
// first asks for it. Changes come either from widget events or straight from the scene and the
// controller, and the test then reads the other side. Two counters matter: the undo count, which
// tells whether an action registered a step, and the panel's rebuild count, which tells content
// made anew from content updated in place.
class InspectorPanelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    // Built on the fixture's controller, so it must be destroyed before the fixture.
    std::unique_ptr<InspectorPanel> m_panel;
    QList<RecordedTip> m_tips;

    ScenePtr scene(int i = 0) { return f->project().scenes().at(i); }
    ProjectController &controller() { return f->controller(); }

    // Made on the first call, so a test chooses what it checks: set the scene up first and the
    // panel is seeded from it, or call this first and the panel has to follow the later changes. A
    // tip without a message is recorded with an empty string.
    InspectorPanel &panel()
    {
        if (!m_panel) {
            m_panel = std::make_unique<InspectorPanel>(controller(), [this](QWidget *site, const InspectorTip &tip) {
                m_tips.append({site, tip.title, tip.message.value_or(QString())});
            });
            m_panel->resize(300, 700);
            m_panel->show();
        }
        return *m_panel;
    }
    // Tests that move the focus or type need the active window, since Qt gives keyboard focus only
    // there.
    bool showActive()
    {
        return kinora::testing::makeActive(panel());
    }
    // Looked up on each call because a rebuild replaces the section, which would leave a kept
    // pointer dangling. While the panel shows other content there is none to find, so the two
    // field helpers below need the scene's content showing.
    SceneSection *sceneSection() { return panel().findChild<SceneSection *>(); }
    QLineEdit *nameField() { return sceneSection()->nameField(); }
    widgets::ScrubField *durationField() { return sceneSection()->durationField(); }
    QStringList sectionTitles()
    {
        QStringList titles;
        for (InspectorSection *section : panel().sections())
            titles << section->title();
        return titles;
    }
    // The undo steps once the event that made them is over (the manager closes a group when
    // control returns to the event loop).
    int settledUndoCount()
    {
        QCoreApplication::processEvents();
        return f->undo.undoCount();
    }
    // Running the events after the click closes its undo group, so two clicks in a row count as
    // two steps. A null tile fails the test but returns from this helper only.
    void clickTile(MotionTile *tile)
    {
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QList<MotionTile *> cameraTiles() { return panel().findChild<CameraMotionSection *>()->tiles(); }
    QList<MotionTile *> layoutTiles() { return panel().findChild<LayoutSection *>()->tiles(); }

    // Types over the duration field's number and presses Return.
    void typeDuration(const QString &typed)
    {
        // The number can be typed over only after a click has turned the field to editing; the
        // click goes to the child that covers it.
        QTest::mouseClick(durationField()->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
        QLineEdit *number = durationField()->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
        // Backspace must remove the whole old number. If it came before the selection, it would
        // delete a single character and the typed digits would join the rest.
        QTRY_VERIFY(number->hasSelectedText());
        QTest::keyClick(number, Qt::Key_Backspace);
        QTest::keyClicks(number, typed);
        QTest::keyClick(number, Qt::Key_Return);
    }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("Intro"), QStringLiteral("Outro")}, {3, 5});
        // Both are installed on the controller, which is new for each test, and before a panel
        // exists, so that the grids find them ready.
        editing::installCameraMotion(controller());
        editing::installSceneLayout(controller());
        m_tips.clear();
    }
    void cleanup()
    {
        // The panel goes first because it still refers to the controller that the fixture owns.
        m_panel.reset();
        f.reset();
    }

    // ---- What the panel shows

    void sceneSectionsFollowTheElements()
    {
        QCOMPARE(panel().choice().content, InspectorContent::scene);
        QCOMPARE(sectionTitles(), (QStringList{"Scene", "Background", "Effects"}));
        const int rebuilds = panel().rebuildCount();
        scene()->setElements({panelMedia(panelVideo(2))});
        QCOMPARE(sectionTitles(), (QStringList{"Scene", "Background", "Camera Motion", "Effects"}));
        // Media alone brings Camera Motion; Layout needs a text beside the media, so it appears
        // only now.
        scene()->setElements({panelMedia(panelVideo(2)), panelText(QStringLiteral("pw-text-a"))});
        QCOMPARE(sectionTitles(), (QStringList{"Scene", "Background", "Layout", "Camera Motion", "Effects"}));
        // Sections joined the list twice without the content being made anew.
        QCOMPARE(panel().rebuildCount(), rebuilds);
    }

    void emptyWithoutAScene()
    {
        f->project().setSelectedSceneID(std::nullopt);
        QCOMPARE(panel().choice().content, InspectorContent::empty);
        QVERIFY(panel().sections().isEmpty());
        QLabel *title = panel().findChild<QLabel *>(QStringLiteral("emptyTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("No Scene"));
    }

    // A second text element makes the section anew; edits of the shown element do not; going
    // back to the scene shows its sections freshly seeded.
    void sectionIdentity()
    {
        const SceneElement first = panelText(QStringLiteral("pw-text-a"));
        const SceneElement second = panelText(QStringLiteral("pw-text-b"));
        scene()->setElements({first, second});
        const int start = panel().rebuildCount();
        // Goes from the scene to a text, which is the first of three rebuilds; the expected counts
        // below build on it.
        controller().setSelection(SelectedItem::element(first.id));
        QCOMPARE(panel().choice().content, InspectorContent::text);
        QCOMPARE(sectionTitles(), (QStringList{"Text", "Position", "Text Style", "Text Background", "Entrance Animation"}));
        QCOMPARE(panel().rebuildCount(), start + 1);
        scene()->updateElements([](QList<SceneElement> &list) { list[0].text = QStringLiteral("Changed"); });
        // Selecting the element that is already shown, after its text has changed, must not
        // rebuild. A rebuild would throw away focus and half-typed input.
        controller().setSelection(SelectedItem::element(first.id));
        QCOMPARE(panel().rebuildCount(), start + 1);
        controller().setSelection(SelectedItem::element(second.id));
        QCOMPARE(panel().rebuildCount(), start + 2);
        // Renamed while the scene's sections are not on show, so the name field can have the new
        // label only if it is filled afresh on the way back.
        scene()->setLabel(QStringLiteral("Renamed meanwhile"));
        controller().setSelection({});
        QCOMPARE(panel().choice().content, InspectorContent::scene);
        QCOMPARE(nameField()->text(), QStringLiteral("Renamed meanwhile"));
        // Three in all: the first text, the second text and the return to the scene.
        QCOMPARE(panel().rebuildCount(), start + 3);
        // Another scene: its own values.
        f->project().setSelectedSceneID(scene(1)->id());
        QCOMPARE(nameField()->text(), QStringLiteral("Outro"));
        QCOMPARE(durationField()->value(), 5.0);
    }

    // The element picked in the page: its rows, also over a selected 3D model; a new pick is
    // a new section; deselecting in the page goes back to the scene.
    void pickedPageElement_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<bool>("overModel");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("tag only") << QJsonObject{{"tag", "div"}} << false << QStringList{"Type=<div>"};
        QTest::newRow("text with content, over a 3D model")
            << QJsonObject{{"tag", "p"}, {"id", "hero"}, {"classes", QJsonArray{"title", "big"}}, {"isText", true},
                           {"textContent", "Ship faster"}}
            << true << QStringList{"Type=<p #hero.title.big>", "Text=Ship faster"};
        QTest::newRow("text without content") << QJsonObject{{"tag", "span"}, {"isText", true}} << false
                                              << QStringList{"Type=<span>"};
    }
    void pickedPageElement()
    {
        QFETCH(QJsonObject, element);
        QFETCH(bool, overModel);
        QFETCH(QStringList, rows);
        const SceneElement model = makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-phone"));
        scene()->setElements({model});
        if (overModel) {
            controller().setSelection(SelectedItem::element(model.id));
            // A selected 3D model has no content of its own here and leaves the scene's sections
            // up, so the page's pick has something to take over from.
            QCOMPARE(panel().choice().content, InspectorContent::scene);
        }
        // Sends the message the way the page would, through the port's listener, and lets the
        // controller finish before the checks.
        const auto post = [this](const QJsonObject &body) {
            f->rig->port->listener->pageMessage(body);
            ControllerRig::settle();
        };
        post(QJsonObject{{"type", "elementSelected"}, {"element", element}});
        QCOMPARE(panel().choice().content, InspectorContent::pageElement);
        QCOMPARE(sectionTitles(), QStringList{"Element"});
        QStringList shown;
        for (QLabel *value : panel().findChildren<QLabel *>()) {
            // Value labels carry their row's name in the object name. Cutting the four characters
            // of "row:" from "row:Type" and adding the label's text gives "Type=<div>".
            if (value->objectName().startsWith(QLatin1String("row:")))
                shown << value->objectName().mid(4) + QLatin1Char('=') + value->text();
        }
        QCOMPARE(shown, rows);
        const int rebuilds = panel().rebuildCount();
        post(QJsonObject{{"type", "elementSelected"}, {"element", element}});
        // The same element again still counts as a new pick, so the section is made anew even
        // though its rows are equal.
        QCOMPARE(panel().rebuildCount(), rebuilds + 1);
        post(QJsonObject{{"type", "elementDeselected"}});
        QCOMPARE(panel().choice().content, InspectorContent::scene);
    }

    // A long text shows three lines at most, the last cut with "…"; the whole text stays in
    // the tooltip. Text that fits is shown as it is.
    void elidedToThreeLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Ship faster") << false;
        QTest::newRow("long") << QStringLiteral("Ship faster with previews that build themselves from every commit "
                                                "you push, reviewed by the whole team before lunch and merged by tea "
                                                "time without a single meeting") << true;
        QTest::newRow("many short lines") << QStringLiteral("One\nTwo\nThree\nFour") << true;
        QTest::newRow("three short lines") << QStringLiteral("One\nTwo\nThree") << false;
    }
    void elidedToThreeLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        const QFont font = QApplication::font();
        const int width = 160;
        const QString shown = elidedToLines(text, font, width, 3);
        const QStringList lines = shown.split(u'\n');
        QVERIFY2(lines.size() <= 3, qPrintable(shown));
        // The mark has to be at the very end, and it must be missing when nothing was cut: three
        // short lines fill the limit exactly and stay whole.
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        if (!cut)
            QCOMPARE(shown, text);
        // Measured with the same font that did the eliding; another font would give other widths.
        const QFontMetrics metrics(font);
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));

        ElidedLinesLabel label(text, 3);
        // The margins are added so that the label's text area is 160 pixels wide, the same as in
        // the direct call; otherwise its lines could break elsewhere.
        label.resize(width + label.contentsMargins().left() + label.contentsMargins().right(), 200);
        label.show();
        QTRY_COMPARE(label.text(), shown);
        QCOMPARE(label.toolTip(), text);
        QCOMPARE(label.fullText(), text);
    }

    // ---- Scene section

    void durationCommitsWhenReleased_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("step");
        // Durations snap to the nearest quarter second, with halves going up: 7.13 * 4 = 28.52
        // gives 29 quarters or 7.25, 7.12 * 4 = 28.48 gives 28 or 7.0, and 7.125 * 4 = 28.5 gives
        // 29.
        QTest::newRow("7.13") << QStringLiteral("7.13") << 7.25 << true;
        QTest::newRow("7.12") << QStringLiteral("7.12") << 7.0 << true;
        QTest::newRow("7.125") << QStringLiteral("7.125") << 7.25 << true;
        QTest::newRow("the current duration") << QStringLiteral("3") << 3.0 << false;
        // 3.1 * 4 = 12.4 gives 12 quarters, which is the 3.0 the scene already has, so no step may
        // be registered.
        QTest::newRow("rounds onto the current duration") << QStringLiteral("3.1") << 3.0 << false;
    }
    void durationCommitsWhenReleased()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(bool, step);
        QVERIFY(showActive());
        typeDuration(typed);
        QCOMPARE(scene()->duration(), stored);
        // The field must show the stored value and not the typed one, for example 7.25 after
        // typing 7.13.
        QCOMPARE(durationField()->value(), stored);
        QCOMPARE(settledUndoCount(), step ? 1 : 0);
        if (!step)
            return;
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Scene Duration"));
        // Undo re-seeds the field from the scene, and re-seeding commits nothing.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->duration(), 3.0);
        QCOMPARE(durationField()->value(), 3.0);
        QCOMPARE(settledUndoCount(), 0);
        // A commit caused by re-seeding would register a new step and thereby clear the redo
        // stack, so this catches even a write of an equal value.
        QVERIFY(f->undo.canRedo());
    }

    void matchButton_data()
    {
        QTest::addColumn<double>("media");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("matched");
        QTest::addColumn<bool>("shownAfter");
        // The media's length is rounded up to a quarter, so that nothing is cut off: 9.9 s becomes
        // 10.0, which the scene already has, and the button stays hidden.
        QTest::newRow("9.9 s in 10 s") << 9.9 << 10.0 << false << QString() << 0.0 << false;
        // The nearest quarter to 12.3 is 12.25, which would lose the end of the video; rounding up
        // gives 12.5.
        QTest::newRow("12.3 s in 10 s") << 12.3 << 10.0 << true << QStringLiteral("Set the scene duration to 12.5s")
                                        << 12.5 << false;
        QTest::newRow("0.1 s in 3 s") << 0.1 << 3.0 << true << QStringLiteral("Set the scene duration to 0.25s") << 0.25
                                      << false;
        // The length is capped at 600 s. The scene is then still shorter than its 700 s of media,
        // so the button stays after the click.
        QTest::newRow("700 s in 3 s") << 700.0 << 3.0 << true << QStringLiteral("Set the scene duration to 600s")
                                      << 600.0 << true;
    }
    void matchButton()
    {
        QFETCH(double, media);
        QFETCH(double, duration);
        QFETCH(bool, shown);
        QFETCH(QString, message);
        QFETCH(double, matched);
        QFETCH(bool, shownAfter);
        // Both values are set before the panel exists, so the button's first state comes from
        // seeding and not from a change signal.
        scene()->setDuration(duration);
        scene()->setElements({panelMedia(panelVideo(media))});
        QToolButton *match = sceneSection()->matchButton();
        QCOMPARE(match->isVisible(), shown);
        if (!shown)
            return;
        QVERIFY(!m_tips.isEmpty());
        // Checks the most recently recorded tip, which has to belong to the match button and carry
        // the length worked out for this media.
        QCOMPARE(m_tips.last().site.data(), match);
        QCOMPARE(m_tips.last().title, QStringLiteral("Match Media Length"));
        QCOMPARE(m_tips.last().message, message);
        QTest::mouseClick(match, Qt::LeftButton);
        QCOMPARE(scene()->duration(), matched);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Fit Scene to Media"));
        QCOMPARE(durationField()->value(), matched);
        QCOMPARE(match->isVisible(), shownAfter);
    }

    void nameCommitsOnReturnOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("step");
        // The spaces around the name are trimmed before it is stored.
        QTest::newRow("a name") << QStringLiteral("  Launch  ") << QStringLiteral("Launch") << true;
        // Nothing is left after trimming, so the old name stays and the field goes back to it.
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("Intro") << false;
        QTest::newRow("the same name") << QStringLiteral("Intro") << QStringLiteral("Intro") << false;
    }
    void nameCommitsOnReturnOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(bool, step);
        QVERIFY(showActive());
        nameField()->setFocus();
        // Selected so that the typing replaces the old name and is not added to it.
        nameField()->selectAll();
        QTest::keyClicks(nameField(), typed);
        // Leaving the field commits nothing and keeps the text.
        durationField()->setFocus();
        // Moving the focus alone must not write the draft. The field keeps it, spaces included,
        // and Return commits it later from the same text.
        QCOMPARE(scene()->label(), QStringLiteral("Intro"));
        QCOMPARE(nameField()->text(), typed);
        nameField()->setFocus();
        QTest::keyClick(nameField(), Qt::Key_Return);
        QCOMPARE(scene()->label(), label);
        QCOMPARE(nameField()->text(), label);
        QCOMPARE(settledUndoCount(), step ? 1 : 0);
        if (step) {
            QCOMPARE(f->undo.undoActionName(), QStringLiteral("Rename Scene"));
            QVERIFY(f->undo.undo());
            QCOMPARE(nameField()->text(), QStringLiteral("Intro"));
        }
    }

    // Escape in the name field puts the name back and never reaches the window's shortcuts.
    void escapeStaysInTheNameField()
    {
        QVERIFY(showActive());
        // The panel is the shortcut's parent, so the shortcut is deleted with it, and it works
        // throughout the panel's window. It stands in for an Escape action of the real window.
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &panel());
        QSignalSpy window(shortcut, &QShortcut::activated);
        nameField()->setFocus();
        nameField()->selectAll();
        QTest::keyClicks(nameField(), QStringLiteral("Draft"));
        QTest::keyClick(nameField(), Qt::Key_Escape);
        QCOMPARE(nameField()->text(), QStringLiteral("Intro"));
        // QTest offers a key to the shortcuts before the widget handles it, so a count of 0 means
        // that the field claimed Escape for itself.
        QCOMPARE(window.count(), 0);
        QCOMPARE(settledUndoCount(), 0);
    }

    // ---- Camera Motion

    void cameraTilesFollowUndoAndRedo()
    {
        // The tile names and preset ids below are those of the bundled presets, so the test stops
        // here if the built-in ones are in use.
        QVERIFY(!CameraPreset::bundledPresetsAreBuiltIn());
        scene()->setElements({panelMedia(panelVideo(2))});
        QStringList offered{QStringLiteral("None")};
        // The expected list comes from the same query for this scene, with "None" put in front, so
        // it checks the order without repeating the catalogue here.
        for (const CameraPreset &preset : CameraPreset::available(*scene()))
            offered << preset.displayName;
        QCOMPARE(panelTileNames(cameraTiles()), offered);
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"None"});
        // "None" without a preset registers nothing.
        clickTile(panelTile(cameraTiles(), QStringLiteral("None")));
        // The click finds no preset to remove, so an undo step here would be one that changes
        // nothing.
        QCOMPARE(settledUndoCount(), 0);

        clickTile(panelTile(cameraTiles(), QStringLiteral("Slow Push")));
        QCOMPARE(scene()->cameraPreset(), std::optional<QString>(QStringLiteral("slow-push")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Camera Motion"));
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"Slow Push"});
        // The marked tile again: one more step, the mark stays.
        clickTile(panelTile(cameraTiles(), QStringLiteral("Slow Push")));
        // The second click registers a step although the preset is the same, which is why two
        // undos are needed below to get back to "None".
        QCOMPARE(settledUndoCount(), 2);
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"Slow Push"});

        QVERIFY(f->undo.undo());
        QVERIFY(f->undo.undo());
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"None"});
        // One redo is enough for the mark, because the first of the two steps already set the
        // preset.
        QVERIFY(f->undo.redo());
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"Slow Push"});
        // "None" drops it.
        clickTile(panelTile(cameraTiles(), QStringLiteral("None")));
        QCOMPARE(scene()->cameraPreset(), std::optional<QString>());
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"None"});
    }

    // A device frame offers the device moves instead of the flat ones; a stored move that is
    // no longer offered marks no tile.
    void cameraTilesFollowTheFrame()
    {
        QVERIFY(!CameraPreset::bundledPresetsAreBuiltIn());
        scene()->setElements({panelMedia(panelVideo(2))});
        scene()->setCameraPreset(QStringLiteral("pan-across"));
        // This is the section's own count of how often it made its tiles, separate from the
        // panel's rebuild count.
        const int rebuilds = panel().findChild<CameraMotionSection *>()->rebuilds();
        QVERIFY(panelTileNames(cameraTiles()).contains(QStringLiteral("Pan Across")));
        QVERIFY(!panelTileNames(cameraTiles()).contains(QStringLiteral("Device Turn")));
        QCOMPARE(panelMarked(cameraTiles()), QStringList{"Pan Across"});
        // The frame is changed on the scene's element with the panel already showing, so the
        // section itself has to notice that other moves are now on offer.
        scene()->updateElements([](QList<SceneElement> &list) {
            FrameDescriptor frame;
            frame.style = FrameDescriptor::Style::device;
            frame.catalogID = QStringLiteral("macbook-pro");
            list[0].frame = frame;
        });
        QVERIFY(panelTileNames(cameraTiles()).contains(QStringLiteral("Device Turn")));
        QVERIFY(!panelTileNames(cameraTiles()).contains(QStringLiteral("Pan Across")));
        QCOMPARE(panelMarked(cameraTiles()), QStringList());
        // One change of frame must make the tiles anew once, not several times.
        QCOMPARE(panel().findChild<CameraMotionSection *>()->rebuilds(), rebuilds + 1);
    }

    // ---- Layout

    void layoutTilesApplyAndGoBack()
    {
        const SceneElement media = panelMedia(panelVideo(2));
        scene()->setElements({media, panelText(QStringLiteral("pw-text-a"))});
        QCOMPARE(panelTileNames(layoutTiles()),
                 (QStringList{"Text Left", "Text Right", "Text Top", "Text Bottom", "Overlay"}));
        // Media in the middle matches none of the five tiles, so the grid starts without a mark.
        QCOMPARE(panelMarked(layoutTiles()), QStringList());
        clickTile(panelTile(layoutTiles(), QStringLiteral("Text Left")));
        // The tile is named for where the text goes and the stored id for the other side: text on
        // the left goes with "right-panel".
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional<QString>(QStringLiteral("right-panel")));
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Layout"));
        QCOMPARE(panelMarked(layoutTiles()), QStringList{"Text Left"});
        // The marked tile goes back to the default layout.
        clickTile(panelTile(layoutTiles(), QStringLiteral("Text Left")));
        // Going back stores "centered" and does not clear the value. No tile stands for that
        // layout, so the mark disappears.
        QCOMPARE(scene()->heroLayoutPresetID(), std::optional<QString>(QStringLiteral("centered")));
        QCOMPARE(panelMarked(layoutTiles()), QStringList());
        QVERIFY(f->undo.undo());
        QCOMPARE(panelMarked(layoutTiles()), QStringList{"Text Left"});
    }

    // ---- Width

    void everyControlFitsTheColumn_data()
    {
        QTest::addColumn<bool>("gradient");
        QTest::addColumn<QString>("frame"); // of the selected media; empty: the scene's sections
        QTest::addColumn<int>("width");
        // Four widths with four kinds of content give 16 rows.
        for (const int width : {220, 260, 300, 320}) {
            QTest::addRow("colour, %d", width) << false << QString() << width;
            QTest::addRow("dynamic gradient, %d", width) << true << QString() << width;
            QTest::addRow("recording in a phone, %d", width) << false << QStringLiteral("iphone-17-pro-max") << width;
            QTest::addRow("recording in the flat frame, %d", width) << false << QStringLiteral("flat") << width;
        }
    }
    // Whatever the background, the scene's sections fit the column they are given: nothing is
    // wider than the visible part of the panel, and every control lies inside it, wide enough
    // to be clicked.
    void everyControlFitsTheColumn()
    {
        QFETCH(bool, gradient);
        QFETCH(QString, frame);
        QFETCH(int, width);
        SceneElement media = panelMedia(panelVideo(2));
        if (!frame.isEmpty())
            media.frame = FrameCatalog::descriptor(frame);
        scene()->setElements({media, panelText(QStringLiteral("pw-text-a"))});
        // With the media selected the panel shows its Media and Frame sections in place of the
        // scene's, which are then checked against the same width.
        if (!frame.isEmpty())
            controller().setSelection(SelectedItem::element(media.id));
        if (gradient) {
            const GradientPreset &preset = gradientPresets().first();
            applyGradient(controller(), preset.color1, preset.color2);
            // Makes sure the gradient took hold; otherwise these rows would quietly check the
            // plain colour layout a second time.
            QVERIFY(scene()->backgroundDynamic());
        }
        panel().resize(width, 900);
        QVERIFY(QTest::qWaitForWindowExposed(&panel()));
        // Delivers the waiting layout requests now, so that positions are read after the resize
        // has been worked through.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Measured against the viewport and not the panel, since a visible scroll bar or frame
        // takes width from the content.
        QWidget *viewport = panel().viewport();
        QVERIFY(panel().widget());
        QCOMPARE(sectionTitles(), frame.isEmpty() ? (QStringList{"Scene", "Background", "Layout", "Camera Motion", "Effects"})
                                                  : (QStringList{"Media", "Frame"}));
        QTRY_VERIFY2(panel().widget()->width() <= viewport->width(),
                     qPrintable(QStringLiteral("content %1 in %2").arg(panel().widget()->width()).arg(viewport->width())));
        int checked = 0;
        for (QWidget *control : panel().widget()->findChildren<QWidget *>()) {
            // The walk starts at the parent, so a number field is checked as a whole while the
            // line edit inside it is skipped.
            bool part = false; // the typed part of a number or colour field is the field's
            for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
                part = part || qobject_cast<widgets::ScrubField *>(up) || qobject_cast<widgets::HexColorField *>(up);
            const bool isControl = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
                                   || qobject_cast<QComboBox *>(control) || qobject_cast<widgets::ScrubField *>(control)
                                   || qobject_cast<widgets::HexColorField *>(control)
                                   || qobject_cast<widgets::DoubleSlider *>(control);
            // isVisibleTo() also accepts controls that are merely scrolled out of sight, so the
            // lower sections are checked without scrolling; those hidden on purpose are left out.
            if (part || !isControl || !control->isVisibleTo(&panel()))
                continue;
            // Mapped to the viewport's coordinates. Only left and right are tested, since the
            // content may be taller than the view.
            const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            const QString name = control->accessibleName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                                     : control->accessibleName();
            // QRect::right() is the last pixel inside, so in a viewport 220 wide a control may
            // reach 219.
            QVERIFY2(shown.left() >= 0 && shown.right() < viewport->width(),
                     qPrintable(QStringLiteral("%1 at %2..%3 of %4").arg(name).arg(shown.left()).arg(shown.right()).arg(viewport->width())));
            // A check box shows its box and its whole title; anything else at least a finger's width.
            const int clickable = qobject_cast<QCheckBox *>(control) ? control->sizeHint().width() : 16;
            QVERIFY2(shown.width() >= clickable, qPrintable(QStringLiteral("%1 %2 wide").arg(name).arg(shown.width())));
            ++checked;
        }
        // Guards against a pass with nothing checked: at least 41 controls must have been measured
        // for the scene's sections and at least six for the media's.
        QVERIFY(checked > (frame.isEmpty() ? 40 : 5));
    }
};

KINORA_TEST_MAIN(InspectorPanelTest)
#include "tst_inspector_panel.moc"
