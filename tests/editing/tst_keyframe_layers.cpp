// Keyframe layers of the selected scene: built from the model's keyframes, read back from
// the page's timeline when no element is keyframed, with read-back entries of the wrong
// shape dropped; a read-back that answers late or for a scene no longer selected changes
// nothing.
#include "controller/ControllerRig.h"
#include "controller/UndoManager.h"
#include "editing/ElementAnimation.h"
#include "editing/KeyframeLayers.h"
#include "preview/PageText.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// The id is fresh on each call, so two keys with the same time can still be told apart by id;
// modelLayers relies on that to check their order.
Keyframe layerKey(double time, double value, const QString &ease = QStringLiteral("none"))
{
    return Keyframe{QUuid::createUuid(), time, value, ease};
}

// JSON written with single quotes, which keeps the tables readable.
QVariant fromJson(const char *json)
{
    // Each single quote is replaced, so a text in these tables cannot hold an apostrophe. JSON
    // that does not parse gives an invalid QVariant rather than an error.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).toVariant();
}

// "name: t1 t2; name: ..." for every row of a layer.
QString rowsText(const KeyframeLayer &layer)
{
    QStringList rows;
    for (const KeyframeProperty &row : layer.properties) {
        // QString::number rounds to six significant digits, so 0.5 / 3 reads 0.166667 and expected
        // texts have to be rounded the same way.
        QStringList times;
        for (const KeyframePoint &point : row.keyframes)
            times << QString::number(point.normalizedTime);
        rows << row.name + QStringLiteral(": ") + times.join(QLatin1Char(' '));
    }
    // A row without times still leaves its name, the colon and the space after it, as in "x: ".
    return rows.join(QStringLiteral("; "));
}

QStringList namesOf(const QList<KeyframeLayer> &layers)
{
    QStringList names;
    for (const KeyframeLayer &layer : layers)
        names << layer.name;
    return names;
}

// A read-back answer with one layer per target, each animating "visibility" at 0.
QVariantList answerFor(const QStringList &targets)
{
    // The shape is the one keyframeLayerFromPageEntry accepts: a text target, and a list of rows
    // that each have a text name and a list of numbers.
    QVariantList entries;
    for (const QString &target : targets) {
        entries << QVariantMap{{"target", target},
                               {"properties", QVariantList{QVariantMap{{"name", "visibility"}, {"times", QVariantList{0.0}}}}}};
    }
    return entries;
}

// A read-back is recognised by a fragment of its script, taken after the rig has unwrapped it. The
// same fragment is searched for where a test looks at the scripts that ran, so both places have to
// follow a change of the script's wording.
bool isReadBack(const QString &script)
{
    return ControllerRig::unwrapped(script).contains(QLatin1String("var skip = {"));
}

} // namespace

// Each test gets its own document, rig and undo manager from init. The page answers in one of two
// ways: after load, read-backs are answered with m_readBackAnswer as they arrive; after
// holdPageAnswers, scripts queue in the port until answerHeld picks one, which lets a test choose
// the order of the answers.
class KeyframeLayersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDocument> m_document;
    // Built on the document's project, so cleanup lets go of it before the document.
    std::unique_ptr<ControllerRig> m_rig;
    // The controller gets a plain pointer to it, so it has to outlive the rig.
    std::unique_ptr<UndoManager> m_undo;
    // A child of the controller, which owns it; the pointer is good only while the rig of the
    // current test lives.
    KeyframeLayerSync *m_sync = nullptr;
    QVariant m_readBackAnswer; // what the page answers a read-back with

    Project &project() { return *m_document->project(); }
    ProjectController &controller() { return *m_rig->controller; }
    ScenePtr scene(int index) { return project().scenes().at(index); }

    // Page scripts wait for the test to answer them.
    void holdPageAnswers() { m_rig->port->page = {}; }

    // The read-backs the page holds, oldest first.
    QList<int> heldReadBacks() const
    {
        // The indexes point into the port's queue. answerHeld leaves an answered entry in its
        // place, so indexes taken earlier stay right and answered read-backs are still counted
        // here.
        QList<int> held;
        for (size_t i = 0; i < m_rig->port->waiting.size(); ++i) {
            if (isReadBack(m_rig->port->waiting[i].first))
                held << int(i);
        }
        return held;
    }

    void answerHeld(int index, const QVariant &value)
    {
        // The callback is moved out and replaced by an empty one before it runs. A second answer
        // to the same entry then does nothing, and the references into the queue are no longer
        // used if the callback makes the controller run another script and the queue grows.
        auto &[script, done] = m_rig->port->waiting[size_t(index)];
        auto answer = std::move(done);
        done = [](const QVariant &) {};
        answer(FakeWebViewPort::envelope(value));
    }

    // The page is loaded; read-backs are answered with m_readBackAnswer.
    void load()
    {
        // The rig's own page function is kept and still called for each script; only the answer to
        // a read-back is swapped. Leaving that call out would leave ranWith with nothing to find.
        auto plain = m_rig->port->page;
        m_rig->port->page = [this, plain](const QString &script) {
            const QVariant answer = plain(script); // the rig records every script
            // The member is read when the script runs, not when load is called, so a test can
            // change the answer between two rebuilds.
            return isReadBack(script) ? FakeWebViewPort::envelope(m_readBackAnswer) : answer;
        };
        // The refresh starts a rebuild that waits for the page, and the test itself has to report
        // the navigation as finished. Without a loaded project, rebuild asks the page nothing,
        // which is why load ends by checking for one.
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(m_rig->engine().isProjectLoaded());
    }

private slots:
    // Calls the conversion directly with a scene of its own; the page and the sync play no part.
    // The scene is 4 s long, so keys at 1 s and 3 s must come out at 0.25 and 0.75.
    void modelLayers()
    {
        auto scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 4.0);
        SceneElement title = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        title.text = QStringLiteral("Title line");
        const Keyframe late = layerKey(3.0, 1.0, QStringLiteral("power2.out"));
        const Keyframe lateTwin = layerKey(3.0, 0.5);
        const Keyframe early = layerKey(1.0, 0.0);
        // The keys are stored out of order on purpose: late and lateTwin share 3 s with early
        // between them, so the result shows both the sorting by time and that ties keep their
        // order.
        const AnimatedProperty opacity{QUuid::createUuid(), QStringLiteral("opacity"), 1.0, {late, early, lateTwin}};
        const AnimatedProperty y{QUuid::createUuid(), QStringLiteral("y"), 7.0, {}};
        title.animation = AnimationProps{{opacity, y}};
        SceneElement still = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-2"));
        still.startTime = 1.0; // timed, not keyframed: no layer
        SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        // An animation without properties is still an animation: the logo gets a layer, but one
        // without rows.
        logo.animation = AnimationProps{};
        scene->setElements({title, still, logo});
        QVERIFY(hasKeyframedElements(*scene));

        // The second argument is the time at which each row's current value is taken, here 2 s,
        // between the keys.
        const QList<KeyframeLayer> layers = keyframeLayersFromModel(*scene, 2.0);
        QCOMPARE(layers.size(), 2);
        QCOMPARE(layers[0].name, QStringLiteral("Title line"));
        QCOMPARE(layers[0].elementID, std::optional<QUuid>(title.id));
        QCOMPARE(layers[1].name, QStringLiteral("pw-logo-1"));
        QVERIFY(layers[1].properties.isEmpty());
        QVERIFY(layers[0].id != layers[1].id && !layers[0].id.isNull());

        const KeyframeProperty &row = layers[0].properties[0];
        QCOMPARE(row.name, QStringLiteral("opacity"));
        QCOMPARE(row.modelPropertyID, std::optional<QUuid>(opacity.id));
        // The expected value comes from the property itself, so this checks that the time is
        // handed on, not how values between two keys are worked out.
        QCOMPARE(row.currentValue, opacity.value(2.0));
        QCOMPARE(row.keyframes.size(), 3);
        // Sorted by time; equal times keep their stored order.
        QCOMPARE(row.keyframes[0].modelKeyframeID, std::optional<QUuid>(early.id));
        // Both keys sit at 0.75, so their ids are what shows that the first stored one comes
        // first.
        QCOMPARE(row.keyframes[1].modelKeyframeID, std::optional<QUuid>(late.id));
        QCOMPARE(row.keyframes[2].modelKeyframeID, std::optional<QUuid>(lateTwin.id));
        QCOMPARE(row.keyframes[0].normalizedTime, 0.25);
        QCOMPARE(row.keyframes[1].normalizedTime, 0.75);
        QCOMPARE(row.keyframes[1].value, 1.0);
        QCOMPARE(row.keyframes[1].ease, std::optional<QString>(QStringLiteral("power2.out")));
        // A property without keyframes is a row without points, at its default.
        QCOMPARE(layers[0].properties[1].currentValue, 7.0);
        QVERIFY(layers[0].properties[1].keyframes.isEmpty());

        // A scene without length: every point at 0.
        scene->setDuration(0);
        // Dividing 3.0 by a length of 0 would give infinity, so the conversion has to treat this
        // length as a case of its own.
        const QList<KeyframeLayer> flat = keyframeLayersFromModel(*scene, 0);
        for (const KeyframePoint &point : flat[0].properties[0].keyframes)
            QCOMPARE(point.normalizedTime, 0.0);
        QCOMPARE(flat[0].properties[0].currentValue, opacity.value(0));
    }

    void pageEntries_data()
    {
        // The JSON is kept as bytes and parsed in the test, and "none" stands for an entry that
        // gives no layer at all.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the layer's name and rows, or "none"
        QTest::newRow("layer") << QByteArray("{'target': '#pw-text-1', 'properties': ["
                                             "{'name': 'visibility', 'times': [0, 0.25]}, {'name': 'opacity', 'times': [0.5]}]}")
                               << QStringLiteral("#pw-text-1 | visibility: 0 0.25; opacity: 0.5");
        // An empty list of times is a valid row and is kept, unlike a row that has no list of
        // times.
        QTest::newRow("row without times") << QByteArray("{'target': 'Object', 'properties': [{'name': 'x', 'times': []}]}")
                                           << QStringLiteral("Object | x: ");
        // The name is a number in the first row and missing in the second; "a" has a text among
        // its times, which costs it the whole row and not just that time; the times of "b" are no
        // list. That leaves "c".
        QTest::newRow("rows of the wrong shape dropped")
            << QByteArray("{'target': '.box', 'properties': [{'name': 3, 'times': [0]}, {'times': [0]},"
                          " {'name': 'a', 'times': [0, '1']}, {'name': 'b', 'times': 0}, {'name': 'c', 'times': [1]}]}")
            << QStringLiteral(".box | c: 1");
        QTest::newRow("no row left") << QByteArray("{'target': '.box', 'properties': [{'name': 'a'}]}")
                                     << QStringLiteral("none");
        // A page entry without rows gives no layer, whereas an element of the model with an empty
        // animation keeps one.
        QTest::newRow("no rows") << QByteArray("{'target': '.box', 'properties': []}") << QStringLiteral("none");
        QTest::newRow("target not text") << QByteArray("{'target': 1, 'properties': [{'name': 'a', 'times': [0]}]}")
                                         << QStringLiteral("none");
        QTest::newRow("properties not a list") << QByteArray("{'target': 'a', 'properties': {'name': 'a'}}")
                                               << QStringLiteral("none");
        QTest::newRow("properties not objects") << QByteArray("{'target': 'a', 'properties': ['a']}")
                                                << QStringLiteral("none");
    }

    void pageEntries()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const QVariant entry = fromJson(json.constData());
        // A typing error in the table would parse to nothing, and the empty map would then pass as
        // "none" in the rows that expect it. This check catches that first.
        QCOMPARE(entry.metaType().id(), QMetaType::QVariantMap);
        const std::optional<KeyframeLayer> layer = keyframeLayerFromPageEntry(entry.toMap());
        QCOMPARE(layer ? layer->name + QStringLiteral(" | ") + rowsText(*layer) : QStringLiteral("none"), expected);
        if (!layer)
            return;
        // A page layer is not tied to an element of the model, but it still gets an id of its own.
        QVERIFY(!layer->elementID && !layer->id.isNull());
        for (const KeyframeProperty &row : layer->properties) {
            // The page reports names and times and nothing else, so the ids of the model stay
            // unset and the values stay 0.
            QVERIFY(!row.modelPropertyID && row.currentValue == 0);
            for (const KeyframePoint &point : row.keyframes)
                QVERIFY(!point.modelKeyframeID && !point.ease && point.value == 0);
        }
    }

    void answersThatAreNoListOfEntries()
    {
        QVERIFY(!timelineEntries(QVariant()));
        QVERIFY(!timelineEntries(fromJson("{'target': 'a'}")));
        // One element that is no object spoils the whole answer, in contrast to a bad row inside
        // an entry, which is dropped alone.
        QVERIFY(!timelineEntries(fromJson("[{'target': 'a'}, 3]")));
        // An empty list is a proper answer with no targets and must stay distinct from an unusable
        // one.
        QCOMPARE(timelineEntries(fromJson("[]")), std::optional<QList<QVariantMap>>(QList<QVariantMap>{}));
        // The entry has no properties and still passes: only the outer shape is checked here, the
        // rest in keyframeLayerFromPageEntry.
        QCOMPARE(timelineEntries(fromJson("[{'target': 'a'}]"))->size(), 1);
    }

    void theScriptNamesItsCompositionAsALiteral()
    {
        // The id holds both kinds of quote, a backslash and a closing tag, the characters that
        // could end the literal or the surrounding script element early.
        const QString cid = QStringLiteral("scene-'1\"\\</script>");
        const QString script = extractTimelineDataScript(cid);
        QVERIFY(script.startsWith(QStringLiteral("(function() {\n    var cid = ") + preview::jsString(cid) + QLatin1Char(';')));
        // Counted over the whole script, since an HTML parser ends a script element at the closing
        // tag even inside a string.
        QCOMPARE(script.count(QStringLiteral("</")), 0);
    }

    void init()
    {
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
        m_undo = std::make_unique<UndoManager>();
        // By default the page answers with an empty list, which is valid and gives no layers.
        m_readBackAnswer = QVariantList{};
        installSceneAnimation(controller());
        // The sync is created by installSceneAnimation, so it can be found only after that call.
        m_sync = controller().findChild<KeyframeLayerSync *>();
        QVERIFY(m_sync);
        SceneElement first = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-a"));
        // A start time without an animation makes the element timed but not keyframed, and that is
        // what sends rebuild to the page. The second scene is set up the same way.
        first.startTime = 0.5;
        project().scenes().first()->setElements({first});
        const ScenePtr second = project().addScene(QStringLiteral("Scene 2"), 2.0);
        SceneElement other = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-b"));
        other.startTime = 1.0;
        second->setElements({other});
        project().setSelectedSceneID(scene(0)->id());
        controller().setUndoManager(m_undo.get());
    }

    void cleanup()
    {
        // The rig goes first because its controller uses the undo manager and the project.
        m_rig.reset();
        m_undo.reset();
        m_document.reset();
    }

    void beforeTheProjectLoadsThereIsNothingToReadBack()
    {
        // The layers are empty before and after, yet the signal is expected once, and already when
        // rebuild returns.
        QSignalSpy changed(&controller(), &ProjectController::keyframeLayersChanged);
        m_sync->rebuild();
        QCOMPARE(changed.size(), 1);
        QVERIFY(controller().keyframeLayers().isEmpty());
        QVERIFY(heldReadBacks().isEmpty());
        QCOMPARE(m_sync->pendingReadBacks(), 0);
    }

    void withoutASelectedSceneThereAreNoLayers()
    {
        load();
        // A placeholder layer is set first, because an empty list would not show whether rebuild
        // cleared anything.
        controller().setKeyframeLayers({KeyframeLayer{}});
        project().setSelectedSceneID(std::nullopt);
        m_sync->rebuild();
        QVERIFY(controller().keyframeLayers().isEmpty());
    }

    void aSceneWithoutKeyframesIsReadBackFromThePage()
    {
        // Both entries are objects, so the list is accepted; the second has a number as its target
        // and is dropped on its own.
        m_readBackAnswer = fromJson("[{'target': '#pw-text-a', 'properties': [{'name': 'visibility', 'times': [0, 0.1667]}]},"
                                    " {'target': 7, 'properties': []}]");
        load(); // the load's compile rebuilds the layers
        QTRY_COMPARE(namesOf(controller().keyframeLayers()), QStringList{QStringLiteral("#pw-text-a")});
        QCOMPARE(rowsText(controller().keyframeLayers().first()), QStringLiteral("visibility: 0 0.1667"));
        // A load may ask more than once, so the last script is the one checked; the selected first
        // scene is composition "scene-0".
        const QStringList asked = m_rig->ranWith(QStringLiteral("var skip = {"));
        QVERIFY(!asked.isEmpty());
        QVERIFY(asked.last().contains(QStringLiteral("var cid = \"scene-0\";")));

        // An answer that is no list of entries leaves no layers.
        m_readBackAnswer = QStringLiteral("nonsense");
        m_sync->rebuild();
        QTRY_VERIFY(controller().keyframeLayers().isEmpty());
        // An answer of the wrong shape is dropped silently; a script that throws is logged, as the
        // next test shows.
        QVERIFY(m_rig->engine().jsLog().isEmpty());
    }

    void aFailedReadBackIsLoggedAndLeavesNoLayers()
    {
        load();
        controller().setKeyframeLayers({KeyframeLayer{}});
        // This wraps the function load installed, so scripts other than read-backs are answered as
        // before.
        auto plain = m_rig->port->page;
        m_rig->port->page = [plain](const QString &script) {
            const QVariant answer = plain(script);
            return isReadBack(script) ? FakeWebViewPort::thrown(QStringLiteral("TypeError: boom")) : answer;
        };
        m_sync->rebuild();
        QTRY_VERIFY(controller().keyframeLayers().isEmpty());
        QCOMPARE(m_rig->engine().jsLog().size(), 1);
        const JSLogEntry entry = m_rig->engine().jsLog().first();
        QCOMPARE(entry.source, QStringLiteral("extractTimelineData"));
        QCOMPARE(entry.severity, JSLogSeverity::debug);
        QCOMPARE(entry.errorMessage, QStringLiteral("TypeError: boom"));
    }

    void keyframedElementsGiveModelLayersAndUndoReturnsToThePage()
    {
        m_readBackAnswer = answerFor({QStringLiteral("#pw-text-a")});
        load();
        QTRY_COMPARE(namesOf(controller().keyframeLayers()), QStringList{QStringLiteral("#pw-text-a")});
        const QUuid id = scene(0)->elements().first().id;
        setEntranceEffect(controller(), id, SceneElement::EntranceEffect::fadeIn);
        // Waiting for the element's id and not just for a layer matters, as the page's layer may
        // still be showing when the effect is set.
        QTRY_VERIFY(!controller().keyframeLayers().isEmpty() && controller().keyframeLayers().first().elementID == id);
        const KeyframeLayer layer = controller().keyframeLayers().first();
        // Entrance from 0.5 s for a second of the 3 s scene.
        QCOMPARE(rowsText(layer), QStringLiteral("opacity: %1 %2; y: %1 %2").arg(QString::number(0.5 / 3), QString::number(1.5 / 3)));
        ControllerRig::settle();

        QVERIFY(m_undo->undo());
        // The undo rebuilds the page, and that rebuild too ends only after the test has reported
        // the navigation.
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QTRY_COMPARE(namesOf(controller().keyframeLayers()), QStringList{QStringLiteral("#pw-text-a")});
        QVERIFY(!controller().keyframeLayers().first().elementID);
    }

    void aLateReadBackNeverOverwritesANewerOne()
    {
        load();
        holdPageAnswers();
        // The second rebuild does not cancel the first: both scripts wait in the queue and both
        // count as pending.
        m_sync->rebuild();
        m_sync->rebuild();
        QList<int> held = heldReadBacks();
        QCOMPARE(held.size(), 2);
        QCOMPARE(m_sync->pendingReadBacks(), 2);
        // The answers come in reverse order, the newer one first, so the older one arrives when
        // its result is already out of date.
        answerHeld(held[1], answerFor({QStringLiteral("newer")}));
        QCOMPARE(namesOf(controller().keyframeLayers()), QStringList{QStringLiteral("newer")});
        QSignalSpy changed(&controller(), &ProjectController::keyframeLayersChanged);
        answerHeld(held[0], answerFor({QStringLiteral("older")}));
        QCOMPARE(namesOf(controller().keyframeLayers()), QStringList{QStringLiteral("newer")});
        QCOMPARE(changed.size(), 0);
        // The ignored answer still counts as received, which brings the pending count back to
        // zero.
        QCOMPARE(m_sync->pendingReadBacks(), 0);

        // Nor a model rebuild that finished while the page was reading.
        m_sync->rebuild();
        held = heldReadBacks();
        QList<SceneElement> elements = scene(0)->elements();
        // One key at 1.5 s of the 3 s scene, hence the "x: 0.5" expected at the end.
        elements[0].animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("x"), 0, {layerKey(1.5, 2)}}}};
        scene(0)->setElements(elements);
        m_sync->rebuild();
        QCOMPARE(heldReadBacks().size(), held.size()); // the model needs no page
        QCOMPARE(controller().keyframeLayers().first().elementID, std::optional<QUuid>(elements[0].id));
        // The last held entry is the read-back asked for just before the model rebuild, which has
        // made it stale although no newer read-back exists.
        answerHeld(held.last(), answerFor({QStringLiteral("stale")}));
        QCOMPARE(controller().keyframeLayers().size(), 1);
        QCOMPARE(controller().keyframeLayers().first().elementID, std::optional<QUuid>(elements[0].id));
        QCOMPARE(rowsText(controller().keyframeLayers().first()), QStringLiteral("x: 0.5"));
    }

    void aReadBackBelongsToTheSceneItWasAskedFor()
    {
        load();
        holdPageAnswers();
        m_sync->rebuild();
        const QList<int> held = heldReadBacks();
        QCOMPARE(held.size(), 1);
        QVERIFY(ControllerRig::unwrapped(m_rig->port->waiting[size_t(held[0])].first).contains(QStringLiteral("\"scene-0\"")));
        // Emptied before the spy is set up, so that a layer or a signal seen later can only come
        // from the late answer.
        controller().setKeyframeLayers({});
        project().setSelectedSceneID(scene(1)->id());
        QSignalSpy changed(&controller(), &ProjectController::keyframeLayersChanged);
        answerHeld(held[0], answerFor({QStringLiteral("#pw-text-a")}));
        QCOMPARE(changed.size(), 0);
        QVERIFY(controller().keyframeLayers().isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source
// file.
KINORA_TEST_MAIN(KeyframeLayersTest)
#include "tst_keyframe_layers.moc"
