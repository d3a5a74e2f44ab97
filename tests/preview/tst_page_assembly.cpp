// Page assembly: composition ids, the golden text of a two-scene page, transparency,
// and names that try to break out of the page.
#include "preview/PageAssembly.h"
#include "preview/PageText.h"
#include "model/VideoScene.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

namespace {

// Builds scenes in memory, has the assembly turn them into page text or into the script that
// updates a live page, and checks the resulting text. There are two ways in: PageSceneInput lists
// made by hand, and VideoScene objects as a project holds them. Both get their composition ids
// from the assembly, which stores them back into the scenes, so a second assembly meets the ids
// the first one gave. The helpers cut the part a test is about out of the text, and the
// replacement tests compare two assembled pages, the loaded one and the next.
QList<PageSceneInput> unnamedScenes(int count)
{
    QList<PageSceneInput> scenes;
    for (int i = 0; i < count; ++i) {
        PageSceneInput scene;
        // Two seconds each, which is what lets compositionIds expect scene i to start at 2.0 * i.
        scene.duration = 2.0;
        scenes << scene;
    }
    return scenes;
}

// Two scenes whose stored ids collide; the first with an element, colour background,
// camera and lighting; the second with its own effects.
QList<PageSceneInput> twoSceneProject()
{
    PageSceneInput first;
    first.compositionID = QStringLiteral("scene-1");
    first.duration = 3.5;
    first.backgroundColor = QStringLiteral("#112233");
    SceneElement title;
    title.id = QUuid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
    title.kind = SceneElement::Kind::text;
    title.key = QStringLiteral("pw-text-E621E1F8");
    title.name = QStringLiteral("Title");
    // The closing tag inside the text makes the golden page cover the escaping of element text as
    // well.
    title.text = QStringLiteral("Hello </script> world");
    title.fontSize = 96;
    title.x = 760;
    title.y = 480;
    first.elements << title;
    first.hasFramedPrimaryMedia = true;
    first.camera = CameraConfig{45, 0, 0, 5, 0, 0, 0};
    first.lighting = LightingConfig{};

    PageSceneInput second;
    second.compositionID = QStringLiteral("scene-1");
    second.duration = 2.0;
    second.postProcessing = QMap<QString, EffectConfig>{
        {QStringLiteral("bloom"), {true, {{QStringLiteral("strength"), 0.5}, {QStringLiteral("radius"), 0.4}, {QStringLiteral("threshold"), 0.85}}}},
        {QStringLiteral("smaa"), {false, {}}},
        {QStringLiteral("gtao"), {true, {{QStringLiteral("radius"), 0.25}}}},
    };
    return {first, second};
}

// Gives an empty string when the file cannot be opened, so a caller has to check for that before
// comparing; otherwise a missing file would look like an empty page.
QString golden(const char *name)
{
    QFile file(QStringLiteral(KINORA_TEST_DATA_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives the lines between "window.<global> = {" and the first "};" indented by four spaces. A
// timeline entry inside a block closes with "},", so it does not end the block early. The result
// is empty both for a block without entries and for a page without the block; a test that has to
// tell the two apart must look for the block's text itself, as noScenes does for the lighting.
QString blockOf(const QString &page, const char *global)
{
    const QString start = QStringLiteral("    window.") + QLatin1String(global) + QStringLiteral(" = {\n");
    const qsizetype from = page.indexOf(start);
    const qsizetype to = page.indexOf(QStringLiteral("    };\n"), from);
    return from < 0 ? QString() : page.mid(from + start.size(), to - from - start.size());
}

// Three scenes of 2 s; the first with a colour background.
QList<ScenePtr> threeScenes()
{
    // The scenes have no composition id yet. The first assembly gives them scene-0, scene-1 and
    // scene-2 by position and stores these, and the tests below name the scenes by them.
    QList<ScenePtr> scenes;
    for (int i = 0; i < 3; ++i)
        scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
    scenes[0]->setBackgroundColor(QStringLiteral("#102030"));
    return scenes;
}

// The ids a replacement builds, in its order ("build: {<id>: ..., ...}").
QStringList builtIds(const QString &script)
{
    QStringList ids;
    const qsizetype from = script.indexOf(QLatin1String("build: {"));
    // Matches a quoted key only where an entry can begin, at the start of the text, after a line
    // break or after a brace, and only when its value opens with postFX. Keys nested inside a
    // configuration are passed over that way.
    static const QRegularExpression key(QStringLiteral("(?:^|\\n|\\{)\"([^\"]+)\": \\{postFX"));
    // "build: {" has eight characters, so skipping seven leaves the brace as the first one, and
    // the pattern can match the first key right behind it.
    auto it = key.globalMatch(script.mid(from + 7));
    while (it.hasNext())
        ids << it.next().captured(1);
    return ids;
}

// The ids a replacement shows, in order.
QStringList orderIds(const QString &script)
{
    QStringList ids;
    static const QRegularExpression entry(QStringLiteral("\\{id: \"([^\"]+)\", start: \"([^\"]+)\""));
    const qsizetype to = script.indexOf(QLatin1String("build: {"));
    auto it = entry.globalMatch(script.left(to));
    while (it.hasNext()) {
        const auto match = it.next();
        ids << match.captured(1) + QLatin1Char('@') + match.captured(2);
    }
    return ids;
}

} // namespace

class PageAssemblyTest : public QObject
{
    Q_OBJECT
private slots:
    void goldenTwoScenePage()
    {
        // Not const: the assembly writes the ids it settles on into this list, and the end of the
        // test reads them there.
        QList<PageSceneInput> scenes = twoSceneProject();
        const QString page = mergedProjectHTML(scenes, 1920, 1080, false);
        const QString expected = golden("assembly_two_scenes.html");
        QVERIFY(!expected.isEmpty());
        // When the texts differ, they are compared line by line, so the failure names the first
        // differing line instead of two whole pages. The count is compared last, for the case
        // where one page is merely the beginning of the other; one of the two checks must fail
        // here.
        if (page != expected) {
            const QStringList got = page.split(QLatin1Char('\n'));
            const QStringList want = expected.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
                QCOMPARE(got[i], want[i]);
            QCOMPARE(got.size(), want.size());
        }
        // The duplicate got its suffix and it was stored back.
        QCOMPARE(scenes[0].compositionID, std::optional<QString>("scene-1"));
        QCOMPARE(scenes[1].compositionID, std::optional<QString>("scene-1-2"));
    }

    void compositionIds_data()
    {
        QTest::addColumn<QStringList>("stored"); // "" for none
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("unnamed") << QStringList{"", "", ""} << QStringList{"scene-0", "scene-1", "scene-2"};
        // An unnamed scene takes its position as its number, counted from 0 and including the
        // named ones: the second scene becomes scene-1 although it is the first without a name.
        QTest::newRow("kept") << QStringList{"intro", ""} << QStringList{"intro", "scene-1"};
        QTest::newRow("duplicates") << QStringList{"scene-1", "scene-1", "scene-1"} << QStringList{"scene-1", "scene-1-2", "scene-1-3"};
        // After deleting the first of three unnamed scenes and adding one at the end.
        QTest::newRow("new scene collides") << QStringList{"scene-1", "scene-2", ""} << QStringList{"scene-1", "scene-2", "scene-2-2"};
        // Only base ids are tallied.
        QTest::newRow("suffix not compared") << QStringList{"a", "a", "a-2"} << QStringList{"a", "a-2", "a-2"};
    }

    void compositionIds()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, ids);
        QList<PageSceneInput> scenes = unnamedScenes(int(stored.size()));
        for (qsizetype i = 0; i < stored.size(); ++i) {
            // An empty string stands for no stored id, so the optional is left unset instead of
            // holding an empty id.
            if (!stored[i].isEmpty())
                scenes[i].compositionID = stored[i];
        }
        const QList<CompositionEntry> entries = assignCompositionIds(scenes);
        QCOMPARE(entries.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(entries[i].compositionID, ids[i]);
            QCOMPARE(scenes[i].compositionID, std::optional<QString>(ids[i]));
            QCOMPARE(entries[i].start, 2.0 * double(i));
        }
    }

    // A composition starts where the project says its scene starts, to the last bit: the page
    // and the playhead must agree on which scene a time falls in.
    void compositionsStartWhereTheirScenesStart()
    {
        Project project;
        // Lengths with no exact binary form, so rounding shows in the sums: 0.1 + 0.2 is
        // 0.30000000000000004, the start of the third scene. Adding up in another order could give
        // another last digit.
        for (double duration : {0.1, 0.2, 0.7, 1.0 / 3.0, 2.9})
            project.addScene(QStringLiteral("Scene"), duration);
        const ProjectPage page = assembleProjectPage(project.scenes(), 640, 360, false, {});
        QList<PageSceneInput> inputs;
        for (const ScenePtr &scene : project.scenes())
            inputs << pageSceneInput(*scene);
        const QList<CompositionEntry> entries = assignCompositionIds(inputs);
        QCOMPARE(entries.size(), project.scenes().size());
        QCOMPARE(page.compositions.size(), project.scenes().size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const double start = *project.sceneStart(project.scenes().at(i)->id());
            QCOMPARE(entries[i].start, start);
            // The stricter of the two comparisons: QCOMPARE takes nearly equal doubles as equal,
            // while the page's start is text and has to match character by character.
            QCOMPARE(page.compositions[i].start, jsNumber(start));
        }
    }

    void noScenes()
    {
        QList<PageSceneInput> scenes;
        const QString page = mergedProjectHTML(scenes, 640, 360, false);
        QVERIFY(!page.contains(QLatin1String("class=\"composition\"")));
        QVERIFY(blockOf(page, "__postFXConfigs").isEmpty());
        // Looks for the whole empty block, since blockOf would give an empty string for a missing
        // one too.
        QVERIFY(page.contains(QLatin1String("    window.__sceneLighting = {\n    };\n")));
        // The frame blocks still come from the catalogue.
        QVERIFY(blockOf(page, "__frameMetrics").contains(QLatin1String("\"iphone-17-pro-max\": {rawX:")));
        QVERIFY(!blockOf(page, "__frameColorways").isEmpty());
        QVERIFY(page.startsWith(QLatin1String("<!DOCTYPE html>\n<html data-width=\"640\" data-height=\"360\">\n")));
        QVERIFY(page.endsWith(QLatin1String("</body>\n</html>\n")));
    }

    // The warm-up page has the page process fetch and compile what a project page loads first,
    // and nothing of a project: no composition, no configuration, no module that runs.
    void warmUpPageLoadsTheProjectPageModules()
    {
        QList<PageSceneInput> scenes = twoSceneProject();
        const QString project = mergedProjectHTML(scenes, 1920, 1080, false);
        const QString warmUp = warmUpPageHTML();
        // Collects the import map and then the preload links in page order, so comparing two of
        // these lists compares both the text and the order of what is fetched.
        const auto moduleGraph = [](const QString &page) {
            // The map spans several lines, hence the option that lets the dot match line breaks;
            // the lazy quantifier stops at the first closing tag instead of running on to the
            // page's last one.
            static const QRegularExpression importMap(QStringLiteral("<script type=\"importmap\">.*?</script>"),
                                                      QRegularExpression::DotMatchesEverythingOption);
            static const QRegularExpression preload(QStringLiteral("<link rel=\"modulepreload\" href=\"[^\"]*\">"));
            QStringList parts{importMap.match(page).captured(0)};
            for (auto it = preload.globalMatch(page); it.hasNext();)
                parts << it.next().captured(0);
            return parts;
        };
        const QStringList graph = moduleGraph(project);
        // Makes sure the patterns found something in the project page. If they matched nothing in
        // either page, the two lists would be equal and the comparison below would prove nothing.
        QVERIFY(graph.first().contains(QLatin1String("\"three/webgpu\": \"plinkwave-lib://three.webgpu.js\"")));
        QVERIFY(graph.contains(QStringLiteral("<link rel=\"modulepreload\" href=\"plinkwave-lib://plinkwave-elements.js\">")));
        QCOMPARE(moduleGraph(warmUp), graph);

        QVERIFY(warmUp.startsWith(QLatin1String("<!DOCTYPE html>\n<html data-warm-up=\"\">\n")));
        // The import map does not trip these: its tag carries a type, so it is not a bare
        // <script>, and a modulepreload link has no type="module".
        for (const char *absent : {"data-composition-id", "type=\"module\"", "<script>", "window.__"})
            QVERIFY2(!warmUp.contains(QLatin1String(absent)), absent);
        QVERIFY(warmUp.endsWith(QLatin1String("</html>\n")));
    }

    void transparentPage()
    {
        QList<PageSceneInput> scenes = twoSceneProject();
        // Effects that are all switched on apart from gtao, so the expected text shows which ones
        // a transparent page turns off: of the five, motionBlur alone stays enabled.
        scenes[0].postProcessing = QMap<QString, EffectConfig>{
            {QStringLiteral("smaa"), {true, {}}},   {QStringLiteral("bloom"), {true, {}}},
            {QStringLiteral("anamorphic"), {true, {}}}, {QStringLiteral("dof"), {true, {}}},
            {QStringLiteral("motionBlur"), {true, {}}}, {QStringLiteral("gtao"), {false, {}}},
        };
        const QString page = mergedProjectHTML(scenes, 1920, 1080, true);
        // The first scene does have a colour, #112233, so an empty block means that it was left
        // out for transparency.
        QVERIFY(blockOf(page, "__sceneBackgrounds").isEmpty());
        // Takes the block's first line, the first scene's entry; the second scene has effects of
        // its own. The names come out in alphabetical order, as a QMap iterates by key.
        QCOMPARE(blockOf(page, "__postFXConfigs").section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("      \"scene-1\": {anamorphic:{enabled:false},bloom:{enabled:false},dof:{enabled:false},"
                                "gtao:{enabled:false},motionBlur:{enabled:true},smaa:{enabled:false}},"));
    }

    void craftedNamesStayInside()
    {
        QList<PageSceneInput> scenes = unnamedScenes(1);
        scenes[0].compositionID = QStringLiteral("x\"><script>alert(1)</script>\\");
        scenes[0].backgroundColor = QStringLiteral("</script><script>alert(2)</script>");
        SceneElement element;
        element.key = QStringLiteral("pw-text-1");
        element.text = QStringLiteral("<!--<script>");
        scenes[0].elements << element;
        scenes[0].postProcessing = QMap<QString, EffectConfig>{
            {QStringLiteral("}};alert(3);//"), {true, {{QStringLiteral("a:1}};alert(4);//"), 1.0}}}}};
        scenes[0].lighting = LightingConfig{};
        scenes[0].lighting->ambientColor = QStringLiteral("\"+alert(5)+\"");
        const QString page = mergedProjectHTML(scenes, 100, 100, false);
        // Only the page's own script elements end, and nothing can switch the parser
        // into a state where they would not.
        QCOMPARE(page.count(QLatin1String("</script")), 4);
        QVERIFY(!page.contains(QLatin1String("<!--")));
        // In an attribute the quote and the angle brackets become entities, while the backslash
        // stays as it is, since HTML gives it no meaning there.
        QVERIFY(page.contains(QLatin1String("data-composition-id=\"x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\\\"")));
        // The same id as a key in the script follows other rules: the quote and the backslash are
        // escaped with a backslash, and "</" becomes "<\/", which JavaScript reads as the same
        // text but the HTML parser does not take for a closing tag.
        QVERIFY(page.contains(QLatin1String("      \"x\\\"><script>alert(1)<\\/script>\\\\\": {\"}};alert(3);//\":{enabled:true,"
                                            "\"a:1}};alert(4);//\":1.0}},")));
        QVERIFY(page.contains(QLatin1String("ambientColor:\"\\\"+alert(5)+\\\"\"")));
        QVERIFY(page.contains(QLatin1String("\"<\\/script><script>alert(2)<\\/script>\"")));
        QVERIFY(page.contains(QLatin1String("\"text\":\"<\\u0021--<script>\"")));
    }

    void projectScenes()
    {
        // The page is built from the project's scenes, and the ids it assigns are stored
        // into them (each scene notifies once).
        QList<ScenePtr> scenes;
        for (int i = 0; i < 3; ++i)
            scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        // The first scene has no id and gets scene-0 by position, so this stored scene-0 is the
        // duplicate and becomes scene-0-2. Both scenes change, which is what the two spies count.
        scenes[1]->setCompositionID(QStringLiteral("scene-0"));
        scenes[2]->setBackgroundColor(QStringLiteral("#abcdef"));
        scenes[2]->setCamera(CameraConfig{30, 1, 2, 3, 0, 0, 0});
        // The spies have to exist before the first assembly, because that is the call that stores
        // the ids.
        QSignalSpy firstChanged(scenes[0].get(), &VideoScene::compositionIDChanged);
        QSignalSpy secondChanged(scenes[1].get(), &VideoScene::compositionIDChanged);

        const QString page = mergedProjectHTML(scenes, 1280, 720, false);
        QCOMPARE(scenes[0]->compositionID(), std::optional<QString>("scene-0"));
        QCOMPARE(scenes[1]->compositionID(), std::optional<QString>("scene-0-2"));
        QCOMPARE(scenes[2]->compositionID(), std::optional<QString>("scene-2"));
        QCOMPARE(firstChanged.size(), 1);
        QCOMPARE(secondChanged.size(), 1);
        QVERIFY(page.contains(QLatin1String("data-composition-id=\"scene-2\" data-start=\"4.0\" data-duration=\"2.0\"")));
        // Only the third scene has a background, and the others have no entry at all rather than
        // an empty one. The same holds for the cameras below.
        QCOMPARE(blockOf(page, "__sceneBackgrounds"), QStringLiteral("      \"scene-2\": {\"color\":\"#abcdef\"},\n"));
        QCOMPARE(blockOf(page, "__sceneCameras"),
                 QStringLiteral("      \"scene-2\": {fov:30.0,x:1.0,y:2.0,z:3.0,lookAtX:0.0,lookAtY:0.0,lookAtZ:0.0},\n"));

        // A second assembly keeps the ids and changes nothing.
        mergedProjectHTML(scenes, 1280, 720, false);
        QCOMPARE(firstChanged.size(), 1);
        QCOMPARE(secondChanged.size(), 1);
    }

    void timelineScriptsRideWithThePage()
    {
        QList<ScenePtr> scenes;
        for (int i = 0; i < 3; ++i)
            scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        QCOMPARE(blockOf(mergedProjectHTML(scenes, 1280, 720, false), "__pwTimelineScripts"), QString());

        // The provider sees each scene with its id stored; a scene without a script has no entry.
        const SceneScriptProvider provider = [](const VideoScene &scene, int width, int height) {
            // An empty string is how a provider says that a scene has no script.
            if (scene.compositionID() == u"scene-1")
                return QString();
            // Dereferences the id without a check, which relies on the assembly storing ids before
            // it asks the provider. The tail of the script holds a closing tag and a comment
            // opening, so the expected text shows how both are escaped.
            return QStringLiteral("run(\"%1\", %2, %3, \"</script><!--\")").arg(*scene.compositionID()).arg(width).arg(height);
        };
        const QString page = mergedProjectHTML(scenes, 1280, 720, false, provider);
        QCOMPARE(blockOf(page, "__pwTimelineScripts"),
                 QStringLiteral("      \"scene-0\": function () {\nrun(\"scene-0\", 1280, 720, \"<\\/script><\\!--\");\n    },\n"
                                "      \"scene-2\": function () {\nrun(\"scene-2\", 1280, 720, \"<\\/script><\\!--\");\n    },\n"));
        // Written inside the classic script, before the modules that run them.
        QVERIFY(page.indexOf(QLatin1String("window.__pwTimelineScripts")) < page.indexOf(QLatin1String("<script type=\"module\" src=\"plinkwave-lib://plinkwave-elements.js\">")));
        // As many closing tags as a page without such scripts has: those inside the scripts were
        // escaped.
        QCOMPARE(page.count(QLatin1String("</script>")), 4);
    }

    // What a live page gets told when the project changed: the compositions in their new order
    // with their start times, and the configuration of those to build again.
    void replacementOfChangedCompositions_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("built");
        QTest::newRow("nothing") << "nothing" << QStringList{"scene-0@0.0", "scene-1@2.0", "scene-2@4.0"} << QStringList{};
        QTest::newRow("background") << "background" << QStringList{"scene-0@0.0", "scene-1@2.0", "scene-2@4.0"}
                                    << QStringList{"scene-1"};
        QTest::newRow("element") << "element" << QStringList{"scene-0@0.0", "scene-1@2.0", "scene-2@4.0"}
                                 << QStringList{"scene-2"};
        // The fourth scene has no id yet; at position 3 it becomes scene-3 and starts after three
        // scenes of 2 s, at 6.0.
        QTest::newRow("added") << "added" << QStringList{"scene-0@0.0", "scene-1@2.0", "scene-2@4.0", "scene-3@6.0"}
                               << QStringList{"scene-3"};
        // The last scene keeps its stored id although it now stands second; just its start
        // changes, from 4.0 to 2.0, and that takes no rebuilding.
        QTest::newRow("removed") << "removed" << QStringList{"scene-0@0.0", "scene-2@2.0"} << QStringList{};
        QTest::newRow("moved") << "moved" << QStringList{"scene-2@0.0", "scene-0@2.0", "scene-1@4.0"} << QStringList{};
        // A longer scene has a longer placeholder timeline; the ones after it only move.
        QTest::newRow("retimed") << "retimed" << QStringList{"scene-0@0.0", "scene-1@5.0", "scene-2@7.0"}
                                 << QStringList{"scene-0"};
        // Nothing in the scene itself changes here, just the text its provider returns, and that
        // alone has the composition built again.
        QTest::newRow("timeline") << "timeline" << QStringList{"scene-0@0.0", "scene-1@2.0", "scene-2@4.0"}
                                  << QStringList{"scene-1"};
    }

    void replacementOfChangedCompositions()
    {
        QFETCH(QString, edit);
        QList<ScenePtr> scenes = threeScenes();
        QString marker = QStringLiteral("first");
        // Captures the marker by reference, so changing it after the first assembly gives the
        // second one a different script for scene-1.
        const SceneScriptProvider scripts = [&marker](const VideoScene &scene, int, int) {
            return scene.compositionID() == u"scene-1" ? QStringLiteral("mark(\"%1\")").arg(marker) : QString();
        };
        // Has to come before the edit, as it stores the ids. Without stored ids, the scene moved
        // to the front would be named scene-0 by its new position and could not be recognised as
        // the old scene-2.
        const ProjectPage loaded = assembleProjectPage(scenes, 640, 360, false, scripts);
        QCOMPARE(loaded.compositions.size(), 3);

        if (edit == u"background") {
            scenes[1]->setBackgroundColor(QStringLiteral("#FF0000"));
        } else if (edit == u"element") {
            SceneElement text;
            text.kind = SceneElement::Kind::text;
            text.key = QStringLiteral("pw-text-00000001");
            text.text = QStringLiteral("Hi");
            scenes[2]->setElements({text});
        } else if (edit == u"added") {
            scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        } else if (edit == u"removed") {
            scenes.removeAt(1);
        } else if (edit == u"moved") {
            scenes.move(2, 0);
        } else if (edit == u"retimed") {
            // The first scene grows from 2 s to 5 s, so the others start at 5.0 and 5.0 + 2.0 =
            // 7.0.
            scenes[0]->setDuration(5.0);
        } else if (edit == u"timeline") {
            marker = QStringLiteral("second");
        }
        const ProjectPage next = assembleProjectPage(scenes, 640, 360, false, scripts);
        const std::optional<QString> script = compositionReplacementScript(loaded, next);
        QVERIFY(script);
        QVERIFY(script->startsWith(QLatin1String("window.__pwReplaceCompositions({order: [")));
        QTEST(orderIds(*script), "order");
        QTEST(builtIds(*script), "built");
        // What is built carries the same values the page text gives the composition.
        for (const PageComposition &composition : next.compositions) {
            // Only rebuilt compositions carry their configuration; the others appear in the order
            // list alone.
            if (builtIds(*script).contains(composition.id))
                QVERIFY(script->contains(QStringLiteral("\"%1\": %2").arg(composition.id, composition.config)));
        }
    }

    void compositionConfigsSpellThePageValues()
    {
        QList<ScenePtr> scenes = threeScenes();
        scenes[2]->setCamera(CameraConfig{30, 1, 2, 3, 0, 0, 0});
        const SceneScriptProvider scripts = [](const VideoScene &, int, int) { return QStringLiteral("go(\"</script>\")"); };
        const ProjectPage page = assembleProjectPage(scenes, 640, 360, false, scripts);
        // Both entry points must give the same text for the same scenes. The ids are already
        // stored by the first call, so the second one finds nothing to rename.
        QCOMPARE(page.html, mergedProjectHTML(scenes, 640, 360, false, scripts));
        QVERIFY(page.compositions[0].config.contains(QLatin1String("background: {\"color\":\"#102030\"}")));
        // A scene without a colour has no background key at all.
        QVERIFY(!page.compositions[1].config.contains(QLatin1String("background:")));
        QVERIFY(page.compositions[2].config.contains(
            QLatin1String("camera: {fov:30.0,x:1.0,y:2.0,z:3.0,lookAtX:0.0,lookAtY:0.0,lookAtZ:0.0}")));
        QVERIFY(page.compositions[2].config.contains(QLatin1String("timeline: function () {\ngo(\"<\\/script>\");\n    }")));
        QCOMPARE(page.compositions[2].start, QStringLiteral("4.0"));
        QCOMPARE(page.compositions[2].duration, QStringLiteral("2.0"));
        // A transparent page has no backgrounds, as its text has none.
        QVERIFY(!assembleProjectPage(scenes, 640, 360, true).compositions[0].config.contains(QLatin1String("background:")));
    }

    void replacementNeedsTheSamePage()
    {
        QList<ScenePtr> scenes = threeScenes();
        const ProjectPage loaded = assembleProjectPage(scenes, 640, 360, false);
        // A replacement keeps the page and swaps compositions within it, so another size, another
        // transparency or an empty project on either side gives no script. Callers have to handle
        // the empty optional.
        QVERIFY(!compositionReplacementScript(loaded, assembleProjectPage(scenes, 1280, 720, false)));
        QVERIFY(!compositionReplacementScript(loaded, assembleProjectPage(scenes, 640, 360, true)));
        QVERIFY(!compositionReplacementScript(loaded, assembleProjectPage({}, 640, 360, false)));
        QVERIFY(!compositionReplacementScript(assembleProjectPage({}, 640, 360, false), loaded));
        // Equal pages do give a script, one with an order and nothing to build, so "no change" and
        // "not possible" remain distinct answers.
        QVERIFY(compositionReplacementScript(loaded, loaded));
    }

    // An id read from a file is a string literal in the call, never script text.
    void craftedIdsStayStrings()
    {
        QList<ScenePtr> scenes = threeScenes();
        const ProjectPage loaded = assembleProjectPage(scenes, 640, 360, false);
        // Renamed after the first assembly, the scene counts as a composition the loaded page does
        // not have. Its id therefore turns up in the order list and as a key in the build part,
        // and both are checked.
        scenes[1]->setCompositionID(QStringLiteral("x\"}]}); alert(1); //"));
        const std::optional<QString> script = compositionReplacementScript(loaded, assembleProjectPage(scenes, 640, 360, false));
        QVERIFY(script);
        QVERIFY(script->contains(QLatin1String("{id: \"x\\\"}]}); alert(1); //\", start: \"2.0\"")));
        QVERIFY(script->contains(QLatin1String("\"x\\\"}]}); alert(1); //\": {postFX")));
        // The unescaped form must be absent. The escaped one does not match it, because a
        // backslash stands between the x and the quote.
        QVERIFY(!script->contains(QLatin1String("x\"}]});")));
    }

    void keyValueEntries()
    {
        // Entries come out sorted by key, samples before strength although it was given second,
        // and a whole number keeps a decimal: 24.0.
        QCOMPARE(jsKeyValueEntries({{QStringLiteral("strength"), 0.5}, {QStringLiteral("samples"), 24.0}}),
                 (QStringList{"samples:24.0", "strength:0.5"}));
        // A key that is no plain identifier, here because of the space, is written as a quoted
        // string. A number in exponent form gets no ".0" added.
        QCOMPARE(jsKeyValueEntries({{QStringLiteral("bad key"), 1e21}}), QStringList{"\"bad key\":1e+21"});
    }
};

KINORA_TEST_GUILESS_MAIN(PageAssemblyTest)
#include "tst_page_assembly.moc"
