// Post-processing settings of the selected scene: what is stored, the one script each
// change sends, and that they mark the document changed without an undo step.
#include "support/TestMain.h"
#include "EditFixture.h"

#include "controller/PostProcessingEdits.h"

using namespace kinora;
using namespace kinora::testing;

namespace {

using Parameters = QMap<QString, double>;

} // namespace

// Runs the two edit functions, one for an effect's switch and one for a single parameter, against
// a fresh two-scene fixture per test. Each edit is checked from both ends: the effect table held
// by the scene, and the text of the script the page was sent. Scripts may arrive after the edit
// returns, so tests that expect one wait for the count, and tests that expect none let pending
// work run first. The edits act on the selected scene, which the fixture leaves as the first one.
class PostProcessingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return f->project().scenes().first(); }
    // Filters the scripts afresh on each call, so a waiting QTRY_COMPARE sees those that arrive
    // while it polls.
    QStringList sent() const { return f->rig->ranWith(QStringLiteral("__updatePostFXConfig")); }

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees settings stored by another.
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 4});
        // Forgets what building the scenes ran, so the script counts in the tests cover their own
        // edits only.
        f->rig->scripts.clear();
    }
    void cleanup() { f.reset(); }

    // Each change on a scene without settings: the stored effect, and the object the page gets.
    void changesAreStoredAndSent_data()
    {
        // Each row must stream its values in this column order and with these exact types: a plain
        // 12 instead of 12.0 would not match the double column.
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("parameter"); // empty: the switch
        QTest::addColumn<double>("value");      // the switch: 1 on, 0 off
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Parameters>("parameters");
        QTest::addColumn<QString>("object");
        // The parameters are listed here in another order than in the object: QMap iterates by
        // key, so bokehScale comes before focalLength and focusDistance.
        QTest::newRow("depth of field on")
            << "dof" << "" << 1.0 << true
            << Parameters{{"focusDistance", 0.35}, {"focalLength", 0.15}, {"bokehScale", 4.0}}
            << R"({enabled:true,"bokehScale":4.0,"focalLength":0.15,"focusDistance":0.35})";
        // Moving a value does not switch the effect on: enabled stays false while samples becomes
        // 12 and the other two keep their defaults.
        QTest::newRow("motion blur samples")
            << "motionBlur" << "samples" << 12.0 << false
            << Parameters{{"intensity", 1.0}, {"velocityClamp", 0.025}, {"samples", 12.0}}
            << R"({enabled:false,"intensity":1.0,"samples":12.0,"velocityClamp":0.025})";
        // With no parameters the object ends right after the switch, without a trailing comma.
        QTest::newRow("smaa off") << "smaa" << "" << 0.0 << false << Parameters{} << "{enabled:false}";
        QTest::newRow("unknown effect on") << "vignette" << "" << 1.0 << true << Parameters{} << "{enabled:true}";
        QTest::newRow("unknown effect value")
            << "vignette" << "amount" << 0.5 << false << Parameters{{"amount", 0.5}}
            << R"({enabled:false,"amount":0.5})";
        // The added knee joins the three defaults and sorts ahead of radius in the object.
        QTest::newRow("new parameter of a known effect")
            << "bloom" << "knee" << 0.1 << false
            << Parameters{{"strength", 1.0}, {"radius", 0.0}, {"threshold", 0.0}, {"knee", 0.1}}
            << R"({enabled:false,"knee":0.1,"radius":0.0,"strength":1.0,"threshold":0.0})";
    }
    void changesAreStoredAndSent()
    {
        QFETCH(QString, effect);
        QFETCH(QString, parameter);
        QFETCH(double, value);
        QFETCH(bool, enabled);
        // The alias is needed here: the comma inside QMap<QString, double> would split the macro's
        // arguments.
        QFETCH(Parameters, parameters);
        QFETCH(QString, object);
        QVERIFY(!scene()->postProcessing());
        if (parameter.isEmpty())
            setPostProcessingEnabled(controller(), effect, value != 0);
        else
            setPostProcessingValue(controller(), effect, parameter, value);

        // The whole default table is stored, with the one change.
        VideoScene::EffectTable expected = EffectConfig::defaults();
        // Replaces the entry of a known effect and adds one for an unknown effect such as
        // vignette.
        expected.insert(effect, EffectConfig{enabled, parameters});
        QCOMPARE(scene()->postProcessing(), std::optional(expected));
        QVERIFY(!f->project().scenes().at(1)->postProcessing());

        // Must come before first(): a failed count leaves the test here, so an empty list is never
        // read.
        QTRY_COMPARE(sent().size(), 1);
        const QString script = sent().first();
        // For the smaa row the tail is "smaa",{enabled:false}). The ?. makes the call do nothing
        // on a page that has not defined the function.
        QCOMPARE(script, QStringLiteral("window.__updatePostFXConfig?.(\"%1\",\"%2\",%3)")
                             .arg(*scene()->compositionID(), effect, object));
    }

    // A second change starts from what the scene holds, not from the defaults.
    void laterChangesKeepTheSceneSettings()
    {
        setPostProcessingEnabled(controller(), QStringLiteral("dof"), true);
        setPostProcessingValue(controller(), QStringLiteral("dof"), QStringLiteral("bokehScale"), 6);
        const EffectConfig dof = scene()->postProcessing()->value(QStringLiteral("dof"));
        QVERIFY(dof.enabled);
        QCOMPARE(dof.parameters.value(QStringLiteral("bokehScale")), 6.0);
        QCOMPARE(dof.parameters.value(QStringLiteral("focusDistance")), 0.35);
        QTRY_COMPARE(sent().size(), 2);
        // The second script carries both edits, the switch from the first and 6.0 from the second,
        // because each script sends the whole effect.
        QVERIFY(sent().last().contains(QLatin1String("{enabled:true,\"bokehScale\":6.0,")));
    }

    // An entry stored without some of its parameters gets them from the defaults on its first
    // write, so the page (whose own defaults differ) draws what the inspector shows.
    void firstWriteFillsMissingParameters_data()
    {
        QTest::addColumn<QString>("parameter"); // empty: the switch
        QTest::addColumn<Parameters>("stored");
        QTest::addColumn<Parameters>("expected");
        QTest::addColumn<QString>("object");
        QTest::newRow("intensity moved, nothing stored")
            << "intensity" << Parameters{} << Parameters{{"intensity", 2.5}, {"velocityClamp", 0.025}, {"samples", 24.0}}
            << R"({enabled:true,"intensity":2.5,"samples":24.0,"velocityClamp":0.025})";
        // The stored 8 samples win over the default 24; only intensity and velocityClamp are
        // filled in.
        QTest::newRow("switched, samples stored")
            << "" << Parameters{{"samples", 8.0}} << Parameters{{"intensity", 1.0}, {"velocityClamp", 0.025}, {"samples", 8.0}}
            << R"({enabled:false,"intensity":1.0,"samples":8.0,"velocityClamp":0.025})";
    }
    void firstWriteFillsMissingParameters()
    {
        QFETCH(QString, parameter);
        QFETCH(Parameters, stored);
        QFETCH(Parameters, expected);
        QFETCH(QString, object);
        const QString effect = QStringLiteral("motionBlur");
        // The entry starts switched on, so the switch row makes a real change to false and the
        // intensity row must still send enabled:true.
        scene()->setPostProcessing(VideoScene::EffectTable{{effect, EffectConfig{true, stored}}});
        if (parameter.isEmpty())
            setPostProcessingEnabled(controller(), effect, false);
        else
            setPostProcessingValue(controller(), effect, parameter, 2.5);
        QCOMPARE(scene()->postProcessing()->value(effect).parameters, expected);
        QTRY_COMPARE(sent().size(), 1);
        QCOMPARE(sent().first(), QStringLiteral("window.__updatePostFXConfig?.(\"%1\",\"%2\",%3)")
                                     .arg(*scene()->compositionID(), effect, object));
    }

    // Not undoable: the document counts one change per edit, with or without an undo manager.
    void marksTheDocumentWithoutAnUndoStep_data()
    {
        QTest::addColumn<bool>("withUndoManager");
        QTest::newRow("undo manager") << true;
        QTest::newRow("no undo manager") << false;
    }
    void marksTheDocumentWithoutAnUndoStep()
    {
        QFETCH(bool, withUndoManager);
        // Only the controller loses the manager; the fixture's own object stays, so the same undo
        // checks run in both rows.
        if (!withUndoManager)
            controller().setUndoManager(nullptr);
        const int count = f->document->changeCount();
        const int steps = f->undo.undoCount();
        // The edit is made inside an open group, which must close without adding a step.
        f->undo.beginGroup();
        setPostProcessingEnabled(controller(), QStringLiteral("motionBlur"), true);
        f->undo.endGroup();
        QCOMPARE(f->document->changeCount(), count + 1);
        QCOMPARE(f->undo.undoCount(), steps);
        // Whatever this takes back, the effect must still be on afterwards.
        f->undo.undo();
        QVERIFY(scene()->postProcessing()->value(QStringLiteral("motionBlur")).enabled);
    }

    void nothingWithoutASelectedScene()
    {
        f->project().setSelectedSceneID(std::nullopt);
        const int count = f->document->changeCount();
        setPostProcessingEnabled(controller(), QStringLiteral("dof"), true);
        setPostProcessingValue(controller(), QStringLiteral("dof"), QStringLiteral("focalLength"), 0.2);
        // An absence cannot be waited for, so pending work gets its turn before the checks;
        // otherwise a late script would go unnoticed.
        ControllerRig::settle();
        QVERIFY(!scene()->postProcessing());
        QCOMPARE(f->document->changeCount(), count);
        QVERIFY(sent().isEmpty());
    }

    // A scene the page does not hold changes in the model only.
    void sceneOutsideThePageGetsNoCall()
    {
        // Without a composition ID there is nothing to address in the page, yet the edit must
        // still be stored.
        scene()->setCompositionID(std::nullopt);
        setPostProcessingEnabled(controller(), QStringLiteral("dof"), true);
        ControllerRig::settle();
        QVERIFY(scene()->postProcessing()->value(QStringLiteral("dof")).enabled);
        QVERIFY(sent().isEmpty());
    }

    // Names with quotes, backslashes and a closing script tag arrive as the same text.
    void namesReachThePageIntact()
    {
        // After C++ unescaping the name holds a single quote, a double quote, one backslash and
        // the closing tag.
        const QString effect = QStringLiteral("e'\"\\</script>");
        const QString parameter = QStringLiteral("p'\"\\</script>");
        setPostProcessingValue(controller(), effect, parameter, 2);
        QTRY_COMPARE(sent().size(), 1);
        // The parameter is the third literal because it is a quoted key of the object, while
        // enabled is written without quotes.
        QCOMPARE(ControllerRig::jsStringLiterals(sent().first()),
                 (QStringList{*scene()->compositionID(), effect, parameter}));
        // An HTML parser ends a script block at this text in any letter case, even inside a string
        // literal, so every script handed to the port is searched, not just the effect call.
        for (const QString &script : f->rig->port->ran)
            QVERIFY(!script.contains(QLatin1String("</script"), Qt::CaseInsensitive));
    }
};

KINORA_TEST_MAIN(PostProcessingTest)
#include "tst_post_processing.moc"
