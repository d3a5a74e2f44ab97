// The inspector's rules apart from any widget: what the panel shows for a selection and the
// identity it is tied to, which optional scene sections show, the picked page element's rows,
// the scene's duration rounding and match offer, and the preset tiles' marks and clicks.
#include "support/TestMain.h"

#include "inspector/InspectorChoice.h"
#include "inspector/PresetTiles.h"
#include "inspector/SceneSectionModel.h"
#include "model/VideoScene.h"
#include "platform/ui/Symbols.h"

#include <QTest>

using namespace kinora;
using namespace kinora::inspector;

// Both types travel through test data columns, which store their values by meta-type. The macro
// specialises a Qt template, so it stands at global scope with fully qualified names, ahead of the
// first column that uses either type.
Q_DECLARE_METATYPE(kinora::inspector::InspectorSelection)
Q_DECLARE_METATYPE(kinora::inspector::InspectorContent)

namespace {

// Each id is different, so an expected identity string shows which part of the selection it was
// built from. They are constants because the data functions spell the same ids into the expected
// text.
const QUuid kRulesScene = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
const QUuid kRulesCallout = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
const QUuid kRulesZoom = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000003}"));
const QUuid kRulesElement = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000004}"));
const QUuid kRulesPicked = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000005}"));

// Starts from a selection that holds only the scene, then lets the caller change it, which
// includes taking the scene away again. The callable is always invoked, so it must not be an empty
// function; rows with nothing to add pass a lambda that does nothing.
InspectorSelection rulesSelection(std::function<void(InspectorSelection &)> arrange)
{
    InspectorSelection selection;
    selection.sceneID = kRulesScene;
    arrange(selection);
    return selection;
}

// A fresh id for each call keeps several elements of one scene distinct from each other.
SceneElement rulesElement(SceneElement::Kind kind)
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = kind;
    return element;
}

// The display name differs from the id on purpose: preset "b" is called "B", so cameraTiles() can
// tell that a tile's name comes from the display name and not from the id.
CameraPreset rulesPreset(const QString &id)
{
    CameraPreset preset;
    preset.id = id;
    preset.displayName = id.toUpper();
    preset.symbolName = QStringLiteral("rotate.3d");
    return preset;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data, and runs the test once
// per row that one adds. The names given to QFETCH must match the column names, and its types the
// column types, or the fetch fails at run time.
class InspectorRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin one order of precedence: without a scene nothing else counts, then comes the
    // selected item if it has a panel to show, then the picked page element, and last the scene
    // itself. Many rows also fill in a choice of lower rank, so a changed order makes them fail.
    void precedence_data()
    {
        QTest::addColumn<InspectorSelection>("selection");
        QTest::addColumn<InspectorContent>("content");
        QTest::addColumn<QString>("identity");
        // An identity is a kind prefix followed by the id without braces, here
        // "scene:00000000-0000-0000-0000-000000000001".
        const QString scene = QStringLiteral("scene:") + kRulesScene.toString(QUuid::WithoutBraces);
        const QString element = QStringLiteral("element:") + kRulesElement.toString(QUuid::WithoutBraces);
        const QString picked = QStringLiteral("page:") + kRulesPicked.toString(QUuid::WithoutBraces);
        QTest::newRow("nothing but a scene") << rulesSelection([](auto &) {}) << InspectorContent::scene << scene;
        // Segment, music file and page pick are all set, yet the missing scene outranks them and
        // the identity is the fixed word "empty", with no id in it.
        QTest::newRow("no scene with a segment selected") << rulesSelection([](InspectorSelection &s) {
            s.sceneID.reset();
            s.item = SelectedItem::zoomSegment(kRulesZoom);
            s.musicAssetFilename = QStringLiteral("song.m4a");
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::empty << QStringLiteral("empty");
        QTest::newRow("no scene with an element selected") << rulesSelection([](InspectorSelection &s) {
            s.sceneID.reset();
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::text;
        }) << InspectorContent::empty << QStringLiteral("empty");
        QTest::newRow("callout over a page pick") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::calloutSegment(kRulesCallout);
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::callout << QStringLiteral("callout:") + kRulesCallout.toString(QUuid::WithoutBraces);
        // The music file name is filled in although a zoom is selected: it matters only when the
        // music itself is the selected item.
        QTest::newRow("zoom") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::zoomSegment(kRulesZoom);
            s.musicAssetFilename = QStringLiteral("song.m4a");
        }) << InspectorContent::zoom << QStringLiteral("zoom:") + kRulesZoom.toString(QUuid::WithoutBraces);
        // Music is identified by its file name instead of an id, so another file gives another
        // identity.
        QTest::newRow("music") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::music();
            s.musicAssetFilename = QStringLiteral("song.m4a");
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::music << QStringLiteral("music:song.m4a");
        // Without a file name there is no music to show, so the selected item is passed over and
        // the page pick gets its turn. The next row removes the pick as well and ends at the
        // scene.
        QTest::newRow("music without a track falls to the page pick") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::music();
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::pageElement << picked;
        QTest::newRow("music without a track, nothing else")
            << rulesSelection([](InspectorSelection &s) { s.item = SelectedItem::music(); }) << InspectorContent::scene
            << scene;
        // Media, text and logo elements share the "element:" prefix. The kind decides the content
        // shown, while the identity carries only the element's id.
        QTest::newRow("media element") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::media;
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::media << element;
        QTest::newRow("text element") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::text;
        }) << InspectorContent::text << element;
        QTest::newRow("logo element") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::logo;
        }) << InspectorContent::logo << element;
        // The item names an element but no kind is given, which is how a selection looks when its
        // element is not in the current scene. It falls through to the scene.
        QTest::newRow("element of another scene") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
        }) << InspectorContent::scene << scene;
        // A 3D model has a known kind but no content of its own here, so it is treated like an
        // item that cannot be shown: the page pick wins if there is one, otherwise the scene.
        QTest::newRow("3D model with a page pick") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::model3D;
            s.pageElementID = kRulesPicked;
        }) << InspectorContent::pageElement << picked;
        QTest::newRow("3D model without a page pick") << rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::model3D;
        }) << InspectorContent::scene << scene;
        QTest::newRow("page pick alone") << rulesSelection([](InspectorSelection &s) { s.pageElementID = kRulesPicked; })
                                         << InspectorContent::pageElement << picked;
    }
    void precedence()
    {
        QFETCH(InspectorSelection, selection);
        QFETCH(InspectorContent, content);
        QFETCH(QString, identity);
        const InspectorChoice choice = chooseInspectorContent(selection);
        QCOMPARE(choice.content, content);
        QCOMPARE(choice.identity, identity);
    }

    // Another element of the same kind, or the same id under another kind of selection, is
    // another identity; the same selection read again is the same one.
    void identityFollowsTheItem()
    {
        InspectorSelection first = rulesSelection([](InspectorSelection &s) {
            s.item = SelectedItem::element(kRulesElement);
            s.elementKind = SceneElement::Kind::text;
        });
        // The copy keeps the text kind, so the element id is the only difference and must be
        // enough to change the identity.
        InspectorSelection second = first;
        second.item = SelectedItem::element(QUuid::createUuid());
        QCOMPARE(chooseInspectorContent(first), chooseInspectorContent(first));
        QVERIFY(chooseInspectorContent(first).identity != chooseInspectorContent(second).identity);
        // The zoom reuses the element's id, so only the prefix, "zoom:" against "element:", keeps
        // the two identities apart.
        InspectorSelection zoom = rulesSelection([](InspectorSelection &s) { s.item = SelectedItem::zoomSegment(kRulesElement); });
        QVERIFY(chooseInspectorContent(zoom).identity != chooseInspectorContent(first).identity);
        InspectorSelection otherScene = rulesSelection([](auto &) {});
        otherScene.sceneID = QUuid::createUuid();
        QVERIFY(chooseInspectorContent(otherScene).identity != chooseInspectorContent(rulesSelection([](auto &) {})).identity);
    }

    // The camera section needs a media element. The layout section needs media together with text
    // or a logo; a 3D model beside the media does not count. The row with text before media shows
    // that the order of elements has no influence.
    void optionalSceneSections_data()
    {
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<bool>("layout");
        QTest::addColumn<bool>("camera");
        const int media = int(SceneElement::Kind::media);
        const int text = int(SceneElement::Kind::text);
        const int logo = int(SceneElement::Kind::logo);
        const int model = int(SceneElement::Kind::model3D);
        QTest::newRow("empty scene") << QList<int>{} << false << false;
        QTest::newRow("media alone") << QList<int>{media} << false << true;
        QTest::newRow("text alone") << QList<int>{text} << false << false;
        QTest::newRow("media and text") << QList<int>{text, media} << true << true;
        QTest::newRow("media and logo") << QList<int>{media, logo} << true << true;
        QTest::newRow("media and 3D model") << QList<int>{media, model} << false << true;
    }
    void optionalSceneSections()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(bool, layout);
        QFETCH(bool, camera);
        VideoScene scene(QUuid::createUuid(), QStringLiteral("S"), 3);
        QList<SceneElement> elements;
        for (int kind : kinds)
            elements << rulesElement(SceneElement::Kind(kind));
        scene.setElements(elements);
        // The extra parentheses are required: the preprocessor does not group by braces, so the
        // comma inside them would otherwise split the expected value into two macro arguments.
        QCOMPARE(sceneSectionsShown(scene), (SceneSectionsShown{layout, camera}));
    }

    // The type row is the tag, then a space and "#id" if there is an id, then ".class" for each
    // class in order. The text row appears only when the element is text and also has content;
    // either condition alone yields just the type row.
    void pageElementRows_data()
    {
        QTest::addColumn<std::optional<QString>>("elementID");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<bool>("isText");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QStringList>("rows");
        // A typed empty optional is needed because a data value must have exactly the column's
        // type; std::nullopt has a type of its own and would not match.
        const std::optional<QString> none;
        QTest::newRow("tag only") << none << QStringList() << false << none << QStringList{"Type=<div>"};
        QTest::newRow("id and classes") << std::optional<QString>("hero") << QStringList{"title", "big"} << false << none
                                        << QStringList{"Type=<div #hero.title.big>"};
        QTest::newRow("text without content") << none << QStringList() << true << none << QStringList{"Type=<div>"};
        QTest::newRow("text with content") << none << QStringList{"t"} << true << std::optional<QString>("Hello")
                                           << QStringList{"Type=<div.t>", "Text=Hello"};
        QTest::newRow("content of no text element") << none << QStringList() << false << std::optional<QString>("Hi")
                                                    << QStringList{"Type=<div>"};
    }
    void pageElementRows()
    {
        QFETCH(std::optional<QString>, elementID);
        QFETCH(QStringList, classes);
        QFETCH(bool, isText);
        QFETCH(std::optional<QString>, text);
        QFETCH(QStringList, rows);
        InspectedElement element;
        element.tag = QStringLiteral("div");
        element.elementID = elementID;
        element.classes = classes;
        element.isText = isText;
        element.textContent = text;
        QStringList shown;
        // The namespace must be written out: inside the class the plain name finds this test slot
        // first and hides the function under test. Each row is flattened to "label=value", so one
        // list comparison covers labels, values, order and count.
        for (const LabelledRow &row : inspector::pageElementRows(element))
            shown << row.label + QLatin1Char('=') + row.value;
        QCOMPARE(shown, rows);
    }

    // Durations land on the nearest quarter second. For 7.13, four times the value is 28.52, which
    // rounds to 29 quarters or 7.25; for 7.12 it is 28.48, giving 28 quarters or 7.0. The value
    // 7.125 is exact in binary, so it is a true half, 28.5 quarters, and goes up to 29.
    void durationRounding_data()
    {
        QTest::addColumn<double>("released");
        QTest::addColumn<double>("stored");
        QTest::newRow("7.13 rounds up") << 7.13 << 7.25;
        QTest::newRow("7.12 rounds down") << 7.12 << 7.0;
        QTest::newRow("a half goes away from zero") << 7.125 << 7.25;
        QTest::newRow("on the grid") << 3.5 << 3.5;
    }
    void durationRounding()
    {
        QFETCH(double, released);
        QFETCH(double, stored);
        QCOMPARE(committedSceneDuration(released), stored);
    }

    // Unlike durationRounding(), the target is rounded up to the next quarter: 12.3 is 49.2
    // quarters, so 50 quarters or 12.5, where the nearest would be 12.25. Rounding up also lifts
    // 0.1 to 0.25, and 600 is the upper limit. An offer is made for media shorter or longer than
    // the scene once the gap is large enough: 0.1 is too little, 0.27 suffices.
    void matchOffer_data()
    {
        QTest::addColumn<std::optional<double>>("media");
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<double>>("target");
        QTest::addColumn<QString>("message");
        const std::optional<double> none;
        QTest::newRow("no video") << none << 3.0 << none << QString();
        QTest::newRow("9.9 s in 10 s: close enough") << std::optional<double>(9.9) << 10.0 << none << QString();
        QTest::newRow("12.3 s in 10 s") << std::optional<double>(12.3) << 10.0 << std::optional<double>(12.5)
                                        << QStringLiteral("Set the scene duration to 12.5s");
        QTest::newRow("0.1 s in 3 s") << std::optional<double>(0.1) << 3.0 << std::optional<double>(0.25)
                                      << QStringLiteral("Set the scene duration to 0.25s");
        QTest::newRow("700 s in 3 s") << std::optional<double>(700.0) << 3.0 << std::optional<double>(600.0)
                                      << QStringLiteral("Set the scene duration to 600s");
        // The scene already has the capped target of 600, and the offer still stands, because the
        // gap is measured between the media's own 700 and the scene, not between target and scene.
        QTest::newRow("700 s after matching") << std::optional<double>(700.0) << 600.0 << std::optional<double>(600.0)
                                              << QStringLiteral("Set the scene duration to 600s");
        QTest::newRow("just over the threshold") << std::optional<double>(3.27) << 3.0 << std::optional<double>(3.5)
                                                 << QStringLiteral("Set the scene duration to 3.5s");
    }
    void matchOffer()
    {
        QFETCH(std::optional<double>, media);
        QFETCH(double, duration);
        QFETCH(std::optional<double>, target);
        QFETCH(QString, message);
        const std::optional<MatchMediaOffer> offer = matchMediaOffer(media, duration);
        // QCOMPARE leaves the function on a mismatch, so past this line the target holds a value
        // whenever the offer does and can be dereferenced. For rows without an offer the message
        // column is never compared.
        QCOMPARE(offer.has_value(), target.has_value());
        if (offer) {
            QCOMPARE(offer->target, *target);
            QCOMPARE(offer->message, message);
        }
    }

    // The marks are listed in tile order: None, then "a", then "b". A stored preset that is not on
    // offer marks no tile at all, not even None, since the scene does still have a preset.
    void cameraTiles_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QList<bool>>("marks");
        QTest::newRow("no preset: None") << std::optional<QString>() << QList<bool>{true, false, false};
        QTest::newRow("an offered preset") << std::optional<QString>("b") << QList<bool>{false, false, true};
        QTest::newRow("a preset no longer offered: none") << std::optional<QString>("gone")
                                                           << QList<bool>{false, false, false};
    }
    void cameraTiles()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QList<bool>, marks);
        const QList<PresetTile> tiles = cameraMotionTiles(stored, {rulesPreset("a"), rulesPreset("b")});
        // The count is checked before the tiles are read by position; with fewer than three, at(2)
        // below would be out of range.
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles.first().name, QStringLiteral("None"));
        QCOMPARE(tiles.first().id, std::optional<QString>());
        QCOMPARE(tiles.at(2).name, QStringLiteral("B"));
        QList<bool> shown;
        for (const PresetTile &tile : tiles)
            shown << tile.selected;
        QCOMPARE(shown, marks);
    }

    // Only a click on None with nothing stored changes nothing. Clicking the marked preset applies
    // it again, and None also clears a stored id that is no longer offered, the case where
    // cameraTiles() shows no mark.
    void cameraClicks_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<QString>>("clicked");
        QTest::addColumn<bool>("applies");
        const std::optional<QString> none;
        QTest::newRow("None without preset") << none << none << false;
        QTest::newRow("None with a preset") << std::optional<QString>("a") << none << true;
        QTest::newRow("None with a preset no longer offered") << std::optional<QString>("gone") << none << true;
        QTest::newRow("a preset") << none << std::optional<QString>("a") << true;
        QTest::newRow("the marked preset again") << std::optional<QString>("a") << std::optional<QString>("a") << true;
    }
    void cameraClicks()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<QString>, clicked);
        QFETCH(bool, applies);
        // There are two levels of optional here. An empty result means the click does nothing,
        // while a result whose presetID is empty means the preset is to be removed.
        const std::optional<CameraMotionChoice> choice = cameraMotionClick(stored, clicked);
        QCOMPARE(choice.has_value(), applies);
        if (choice)
            QCOMPARE(choice->presetID, clicked);
    }

    // The marked column is a tile position, with -1 for no mark. "centered" has no tile of its
    // own, so it looks the same as no layout; tapping the marked tile is the way back to it.
    // "right-panel" is the tile at 0, named "Text Left", and "fill" the one at 4, named "Overlay".
    void layoutTiles_data()
    {
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("tapped");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QString>("applied");
        const std::optional<QString> none;
        QTest::newRow("no layout") << none << QStringLiteral("right-panel") << -1 << QStringLiteral("right-panel");
        QTest::newRow("centered") << std::optional<QString>("centered") << QStringLiteral("right-panel") << -1
                                  << QStringLiteral("right-panel");
        QTest::newRow("another tile") << std::optional<QString>("fill") << QStringLiteral("left-panel") << 4
                                      << QStringLiteral("left-panel");
        QTest::newRow("the marked tile goes back to centered") << std::optional<QString>("right-panel")
                                                               << QStringLiteral("right-panel") << 0
                                                               << QStringLiteral("centered");
    }
    void layoutTiles()
    {
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, tapped);
        QFETCH(int, marked);
        QFETCH(QString, applied);
        // Qualified for the same reason as in pageElementRows(): the slot of the same name would
        // hide the function.
        const QList<PresetTile> tiles = inspector::layoutTiles(current);
        QStringList names;
        int shownMark = -1;
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            names << tiles.at(i).name;
            if (tiles.at(i).selected) {
                // Ensures that at most one tile is marked: a second selected tile would find the
                // position already set and fail here.
                QCOMPARE(shownMark, -1);
                shownMark = int(i);
            }
        }
        QCOMPARE(names, (QStringList{"Text Left", "Text Right", "Text Top", "Text Bottom", "Overlay"}));
        QCOMPARE(shownMark, marked);
        QCOMPARE(layoutTapPreset(current, tapped), applied);
    }

    // Every symbol a tile or row of the inspector asks for is in the application's table.
    void everySymbolIsDrawn()
    {
        // These names are listed by hand; the rest are gathered from the presets below.
        QStringList wanted{QStringLiteral("clock"), QStringLiteral("arrow.right.to.line"), QStringLiteral("film.stack")};
        // The bundled presets go through the tile function so that the symbol of the added None
        // tile is checked too. The fallback presets are read directly.
        for (const PresetTile &tile : cameraMotionTiles(std::nullopt, CameraPreset::bundledPresets()))
            wanted << tile.symbol;
        for (const CameraPreset &preset : CameraPreset::fallbackPresets())
            wanted << preset.symbolName;
        QStringList missing;
        // The const view keeps the range loop from detaching the implicitly shared list. Names
        // without a symbol are collected first, so every one is looked up before the single
        // comparison at the end.
        for (const QString &name : std::as_const(wanted)) {
            if (!ui::symbolNamed(name))
                missing << name;
        }
        QCOMPARE(missing, QStringList());
    }
};

// The test class is declared in a source file, so the generated meta-object code is included by
// name below, after the class it describes. Without it the slots could not be found and the
// program would not link.
KINORA_TEST_MAIN(InspectorRulesTest)
#include "tst_inspector_rules.moc"
