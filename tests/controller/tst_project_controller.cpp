// The window's controller: its observed state, the lifecycle, the document's change mark
// and the undo steps of whole scenes, element lists and single scene values, each run
// forward, undone and redone with the model checked after every step.
#include "ControllerRig.h"

#include "controller/ElementUndo.h"
#include "controller/SceneUndo.h"
#include "preview/ThumbnailGenerator.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

// Makes the type usable in a QVariant, which QTest::addColumn and QFETCH need for the selection
// rows below. The macro has to stand outside any namespace and before the first use, hence the
// full name.
Q_DECLARE_METATYPE(kinora::SelectedItem)

namespace {

// The key doubles as name and text, so one string identifies the element in a failure message.
// Each call draws a fresh id, so two elements with the same key are still different elements.
// Passing std::nullopt leaves the width unbounded, which is a case of its own in the widening
// test.
SceneElement textElement(const QString &key, std::optional<double> maxWidth)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::text;
    e.key = key;
    e.name = key;
    e.text = key;
    e.textMaxWidth = maxWidth;
    return e;
}

// Only the kind matters to the tests: a scene that holds one of these must keep the widths of its
// texts.
SceneElement mediaElement()
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    e.key = QStringLiteral("pw-media-1");
    e.name = QStringLiteral("Clip");
    return e;
}

// Scenes are compared by id and order, not by pointer, because undoing a deletion puts a new
// object with the old id into the project.
QList<QUuid> idsOf(const Project &project)
{
    QList<QUuid> ids;
    for (const ScenePtr &scene : project.scenes())
        ids << scene->id();
    return ids;
}

} // namespace

// QTest runs init() before and cleanup() after every test function and every data row, so no
// history, selection or change count carries over from one case to the next.
class ProjectControllerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDocument> m_document;
    // Built on the project inside m_document, so it has to go before the document does.
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<UndoManager> m_undo;

    // Both shortcuts dereference what init() made. After a test has reset m_rig itself,
    // controller() may not be called again, while project() still works because the document lives
    // until cleanup().
    Project &project() { return *m_document->project(); }
    ProjectController &controller() { return *m_rig->controller; }

    // Three scenes A, B, C of 1, 2 and 3 s, a loaded page and the undo manager attached.
    void threeScenes()
    {
        // Clears whatever a new document starts with, so that indexes 0, 1 and 2 are exactly A, B
        // and C. The selection is cleared as well, so no id of a removed scene stays behind.
        project().setScenes({});
        project().setSelectedSceneID(std::nullopt);
        project().addScene(QStringLiteral("A"), 1);
        project().addScene(QStringLiteral("B"), 2);
        project().addScene(QStringLiteral("C"), 3);
        // The scenes are added straight to the project and no step is registered for them, so the
        // history is still empty when a test starts. stepsGoWithTheController relies on that when
        // it expects a count of exactly 1.
        controller().setUndoManager(m_undo.get());
        // The rig has to report the navigation as finished before the page counts as loaded. The
        // end of the rebuild may need the event loop, so it is waited for; otherwise a late load
        // could disturb the load counts that tests take next.
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(m_rig->engine().isProjectLoaded());
    }

private slots:
    void init()
    {
        // The document comes first because the rig is handed both its project and the document
        // itself.
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
        m_undo = std::make_unique<UndoManager>();
    }

    void cleanup()
    {
        // The controller goes first, while the undo manager it may be attached to and the project
        // it works on still exist. Tests that already reset the rig lose nothing here, since
        // resetting an empty pointer does nothing.
        m_rig.reset();
        m_undo.reset();
        m_document.reset();
    }

    // The history outlives the controller: its listeners hear the controller's steps go while
    // the controller is still whole, not after its members were destroyed.
    void aGoingControllersStepsLeaveTheHistoryWhileItIsWhole()
    {
        controller().setUndoManager(m_undo.get());
        QStringList order;
        // Context object for both connections. It is declared after the list, so it is destroyed
        // first and cuts the connections before the list goes. The undo manager outlives this
        // function and could otherwise signal into a dead list.
        QObject listening;
        connect(&controller(), &QObject::destroyed, &listening, [&order] { order << QStringLiteral("destroyed"); });
        m_undo->registerUndo(&controller(), QStringLiteral("Step"), [] {});
        // The step may still sit in a group that has not closed yet, so either state shows that it
        // was taken.
        QVERIFY(m_undo->canUndo() || m_undo->hasOpenGroup());
        // Connected only after the step was registered, so that the list records what the
        // destruction causes and not the registration.
        connect(m_undo.get(), &UndoManager::stateChanged, &listening, [&order] { order << QStringLiteral("history"); });
        m_rig.reset();
        QVERIFY(order.contains(QStringLiteral("history")));
        // QObject emits destroyed from its own destructor, after the members of the derived class
        // are gone. A history entry before it, and none after it, shows that the steps were
        // dropped earlier than that.
        QCOMPARE(order.last(), QStringLiteral("destroyed"));
        QVERIFY(!m_undo->canUndo());
    }

    void writesNotifyOnlyChanges()
    {
        QSignalSpy exporting(&controller(), &ProjectController::isExportingChanged);
        QSignalSpy progress(&controller(), &ProjectController::exportProgressChanged);
        QSignalSpy title(&controller(), &ProjectController::mediaProcessingTitleChanged);
        QSignalSpy failure(&controller(), &ProjectController::exportFailureMessageChanged);
        QSignalSpy pickers(&controller(), &ProjectController::zoomTargetPickerChanged);
        // These four writes repeat the values a fresh controller holds, so the zero below also
        // pins those starting values, among them the title "Processing Video".
        controller().setIsExporting(false);
        controller().setExportProgress(0);
        controller().setMediaProcessingTitle(QStringLiteral("Processing Video"));
        controller().setExportFailureMessage(std::nullopt);
        QCOMPARE(exporting.size() + progress.size() + title.size() + failure.size(), 0);
        // From here each value changes once. The repeated writes must stay silent, which is why
        // every spy ends at 1 and not 2.
        controller().setIsExporting(true);
        controller().setIsExporting(true);
        controller().setExportProgress(0.25);
        controller().setExportProgress(0.25);
        controller().setMediaProcessingTitle(QStringLiteral("Importing"));
        controller().setExportFailureMessage(QStringLiteral("failed"));
        controller().setExportFailureMessage(QStringLiteral("failed"));
        QCOMPARE(exporting.size(), 1);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(title.size(), 1);
        QCOMPARE(failure.size(), 1);
        // Picker contexts are not compared: every write notifies.
        controller().setZoomTargetPicker(nullptr);
        controller().setZoomTargetPicker(nullptr);
        QCOMPARE(pickers.size(), 2);
    }

    // The selection is one value: selecting one item lets go of any other, whatever its kind,
    // and only a change notifies.
    void selectionHoldsOneItem_data()
    {
        QTest::addColumn<SelectedItem>("first");
        QTest::addColumn<SelectedItem>("second");
        const QUuid id = QUuid::createUuid();
        const QUuid other = QUuid::createUuid();
        QTest::newRow("zoom, then an element") << SelectedItem::zoomSegment(id) << SelectedItem::element(other);
        QTest::newRow("element, then a callout") << SelectedItem::element(id) << SelectedItem::calloutSegment(other);
        QTest::newRow("callout, then the music") << SelectedItem::calloutSegment(id) << SelectedItem::music();
        QTest::newRow("music, then a zoom") << SelectedItem::music() << SelectedItem::zoomSegment(other);
        // The ids are equal and only the kind differs. If the comparison looked at the id alone,
        // the second write would pass as unchanged and the signal count would stay at 1.
        QTest::newRow("one id, another kind") << SelectedItem::zoomSegment(id) << SelectedItem::calloutSegment(id);
        QTest::newRow("element, then nothing") << SelectedItem::element(id) << SelectedItem();
    }
    void selectionHoldsOneItem()
    {
        QFETCH(SelectedItem, first);
        QFETCH(SelectedItem, second);
        QSignalSpy changes(&controller(), &ProjectController::selectionChanged);
        // Each item is set twice: the first write counts, the repeat does not, so the count goes
        // to 1 and then to 2.
        controller().setSelection(first);
        controller().setSelection(first);
        QCOMPARE(changes.size(), 1);
        controller().setSelection(second);
        controller().setSelection(second);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(controller().selection(), second);
        // Adds up how many kinds claim the selection. For "element, then a callout" that is 0 + 0
        // + 1 + 0 = 1; had the element been kept, it would be 2.
        const int selectedKinds = int(controller().selectedElementID().has_value())
            + int(controller().selectedZoomSegmentID().has_value())
            + int(controller().selectedCalloutSegmentID().has_value()) + int(controller().isMusicTrackSelected());
        QCOMPARE(selectedKinds, second.isNone() ? 0 : 1);
        QCOMPARE(controller().selectedCalloutSegmentID(), second.idOf(SelectedItem::Kind::calloutSegment));
    }

    void busyStates_data()
    {
        // The number picks the branch of the switch in busyStates(); 0 falls to the default and
        // changes nothing.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("exportingOrExtracting");
        QTest::newRow("idle") << 0 << false << false;
        QTest::newRow("exporting") << 1 << true << true;
        // A result on show still counts as busy, although nothing is being exported any more.
        QTest::newRow("export result shown") << 2 << true << false;
        QTest::newRow("extracting media") << 3 << true << true;
    }

    void busyStates()
    {
        QFETCH(int, state);
        // Stays -1 in rows without an extraction, so the clean-up below knows whether there is a
        // ticket to give back.
        int ticket = -1;
        switch (state) {
        case 1: controller().setIsExporting(true); break;
        case 2: controller().setExportCompleted(true); break;
        case 3: ticket = controller().beginMediaExtraction(); break;
        default: break;
        }
        QTEST(controller().isBusy(), "busy");
        QTEST(controller().isExportingOrExtracting(), "exportingOrExtracting");
        // Narrower than busy: only a running export refuses edits. A shown result (2) and an
        // extraction (3) are busy but still accept them.
        QCOMPARE(controller().refusesEdits(), state == 1);
        if (ticket >= 0)
            controller().endMediaExtraction(ticket);
        // Both flags are cleared whichever row ran. With the ticket returned too, the last check
        // shows that nothing else holds the controller busy.
        controller().setIsExporting(false);
        controller().setExportCompleted(false);
        QVERIFY(!controller().isBusy());
    }

    void exportDrivesTheLauncherProgress()
    {
        // A reference, so later checks see the calls as they are added.
        QStringList &calls = m_rig->progress->calls;
        controller().setExportProgress(0.3); // not exporting: the launcher is left alone
        QVERIFY(calls.isEmpty());
        controller().setIsExporting(true);
        // Only this value reaches the launcher. The 0.3 written before the export began is not
        // sent afterwards, or the list would hold two entries.
        controller().setExportProgress(0.5);
        QCOMPARE(calls, QStringList{QStringLiteral("set 0.5")});
        controller().setIsExporting(false);
        // The launcher reset does not depend on the flag changing, unlike the change signal tested
        // in writesNotifyOnlyChanges.
        controller().setIsExporting(false); // reset again, although unchanged
        QCOMPARE(calls, (QStringList{QStringLiteral("set 0.5"), QStringLiteral("reset"), QStringLiteral("reset")}));
    }

    void undoManagerIsComparedAsAnObject()
    {
        QSignalSpy spy(&controller(), &ProjectController::undoManagerChanged);
        controller().setUndoManager(m_undo.get());
        controller().setUndoManager(m_undo.get());
        QCOMPARE(spy.size(), 1);
        // Detaching counts as a change like any other, so it notifies a second time.
        controller().setUndoManager(nullptr);
        QCOMPARE(spy.size(), 2);
    }

    void dismissingTheExportResult_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("finished export") << true;
        QTest::newRow("failed export") << false;
    }

    void dismissingTheExportResult()
    {
        // One flag drives both rows: a finished export has a path and is completed, a failed one
        // has a message and neither of the others. The snippet is set in both, to show that it is
        // cleared either way.
        QFETCH(bool, withFile);
        if (withFile)
            controller().setExportedFilePath(QStringLiteral("/tmp/out/movie.mov"));
        controller().setExportCompleted(withFile);
        controller().setWebEmbedSnippet(QStringLiteral("<video>"));
        controller().setExportFailureMessage(withFile ? std::nullopt : std::optional<QString>(QStringLiteral("no")));
        controller().dismissExportResult();
        // Dismissing reveals the file when there is a path and reveals nothing otherwise; all four
        // result values are emptied in both rows.
        QCOMPARE(m_rig->revealed, withFile ? QStringList{QStringLiteral("/tmp/out/movie.mov")} : QStringList{});
        QVERIFY(!controller().exportedFilePath());
        QVERIFY(!controller().exportCompleted());
        QVERIFY(!controller().webEmbedSnippet());
        QVERIFY(!controller().exportFailureMessage());
    }

    void thumbnailGeneratorIsMadeOnce()
    {
        // Asking whether there is a generator must not create one. The first call of the getter
        // below does that and sends the single signal; the second call returns the same object.
        QVERIFY(!controller().hasThumbnailGenerator());
        QSignalSpy spy(&controller(), &ProjectController::thumbnailGeneratorChanged);
        preview::ThumbnailGenerator *first = &controller().thumbnailGenerator();
        QCOMPARE(&controller().thumbnailGenerator(), first);
        QCOMPARE(spy.size(), 1);
    }

    void newControllerWidensTextsWithoutMedia_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("bound");
        // The bound is 0.9 of the project width: 0.9 × 1000 = 900.
        QTest::newRow("1000 wide") << 1000 << 900.0;
        // A width of 0 counts as 1, so the bound is 0.9 × 1 = 0.9 and not 0.
        QTest::newRow("no width") << 0 << 0.9;
    }

    void newControllerWidensTextsWithoutMedia()
    {
        QFETCH(int, width);
        QFETCH(double, bound);
        Project p;
        p.setWidth(width);
        const ScenePtr plain = p.addScene(QStringLiteral("Texts"), 2);
        // With a width of 1000 the bounds are 450, 1800 and none. Only the 450 is raised, to 900;
        // the wider text keeps its 1800 and the unbounded one stays unbounded.
        plain->setElements({textElement(QStringLiteral("narrow"), bound / 2), textElement(QStringLiteral("wide"), bound * 2),
                            textElement(QStringLiteral("free"), std::nullopt)});
        const ScenePtr withMedia = p.addScene(QStringLiteral("Media"), 2);
        withMedia->setElements({textElement(QStringLiteral("beside"), bound / 2), mediaElement()});

        // Constructing the controller does the widening, so the scenes have to be complete before
        // this line. The 450 beside the media element must come out as 450.
        ControllerRig rig(p);
        QCOMPARE(plain->elements().at(0).textMaxWidth, std::optional<double>(bound));
        QCOMPARE(plain->elements().at(1).textMaxWidth, std::optional<double>(bound * 2));
        QCOMPARE(plain->elements().at(2).textMaxWidth, std::optional<double>());
        QCOMPARE(withMedia->elements().at(0).textMaxWidth, std::optional<double>(bound / 2));
    }

    void changeMarkWithAndWithoutUndoManager()
    {
        const int before = m_document->changeCount();
        const ScenePtr scene = project().addScene(QStringLiteral("New"), 2);
        registerSceneInsertUndo(controller(), scene->id(), QStringLiteral("Add Scene"));
        QCOMPARE(m_document->changeCount(), before + 1); // no undo manager: marked directly
        QVERIFY(!m_undo->canUndo());

        controller().setUndoManager(m_undo.get());
        const ScenePtr second = project().addScene(QStringLiteral("Second"), 2);
        registerSceneInsertUndo(controller(), second->id(), QStringLiteral("Add Scene"));
        // Registering leaves the group open, so the count has not moved yet. The QTRY below runs
        // the event loop, the group closes and the mark follows.
        QCOMPARE(m_document->changeCount(), before + 1); // the closed group marks it
        QTRY_COMPARE(m_document->changeCount(), before + 2);
        QVERIFY(m_undo->undo());
        // Undo raises the count too; it does not take the earlier mark back. Redo then adds one
        // more.
        QCOMPARE(m_document->changeCount(), before + 3);
        QVERIFY(m_undo->redo());
        QCOMPARE(m_document->changeCount(), before + 4);
    }

    void addSceneUndoRedo()
    {
        // The only scene is the added one: undo leaves the project empty and unloaded.
        project().setScenes({});
        project().setSelectedSceneID(std::nullopt);
        controller().setUndoManager(m_undo.get());
        const ScenePtr scene = project().addScene(QStringLiteral("Only"), 2);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene->id()));
        // The insert step is given only the scene's id, so the colour after redo shows that the
        // step keeps a copy of the scene's content itself.
        scene->setBackgroundColor(QStringLiteral("#112233"));
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QVERIFY(m_rig->engine().isProjectLoaded());
        registerSceneInsertUndo(controller(), scene->id(), QStringLiteral("Add Scene"));
        const int loads = m_rig->loadCount();

        // Called straight after registering, without a turn of the event loop, so undo has to cope
        // with a step whose group may still be open.
        QVERIFY(m_undo->undo());
        QVERIFY(project().scenes().isEmpty());
        QVERIFY(!project().selectedSceneID());
        QVERIFY(!m_rig->engine().isProjectLoaded());
        QCOMPARE(m_rig->loadCount(), loads); // nothing pushed to the page
        QCOMPARE(m_undo->redoMenuTitle(), QStringLiteral("Redo Add Scene"));

        QVERIFY(m_undo->redo());
        QCOMPARE(idsOf(project()), QList<QUuid>{scene->id()});
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene->id()));
        QCOMPARE(project().scenes().first()->backgroundColor(), std::optional<QString>(QStringLiteral("#112233")));
        // Checked without waiting: redo starts the load before it returns.
        QCOMPARE(m_rig->loadCount(), loads + 1); // rebuilt
        QCOMPARE(m_undo->undoMenuTitle(), QStringLiteral("Undo Add Scene"));
    }

    void deleteSceneUndoRedo()
    {
        threeScenes();
        const ScenePtr b = project().scenes().at(1);
        b->setElements({textElement(QStringLiteral("pw-text-B"), 100)});
        const QList<SceneElement> content = b->elements();
        // The snapshot has to be taken before the removal. The step receives it together with
        // index 1, the place the scene held, because neither can be read from the project
        // afterwards.
        const ProjectManifest::SceneEntry snapshot = ProjectDocument::sceneEntry(*b);
        project().removeScene(*b);
        registerSceneRemovalUndo(controller(), snapshot, 1, QStringLiteral("Delete Scene"));
        QCOMPARE(project().scenes().size(), 2);

        QVERIFY(m_undo->undo());
        QCOMPARE(project().scenes().size(), 3);
        QCOMPARE(project().scenes().at(1)->id(), b->id());
        QCOMPARE(project().scenes().at(1)->elements(), content);
        // Bringing a scene back also selects it.
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(b->id()));
        QVERIFY(project().scenes().at(1) != b); // a new object with the old id

        QVERIFY(m_undo->redo());
        QCOMPARE(project().scenes().size(), 2);
        QVERIFY(!idsOf(project()).contains(b->id()));
        // The second undo shows that redo registered its own way back, with the same content and
        // index 1.
        QVERIFY(m_undo->undo());
        QCOMPARE(idsOf(project()).indexOf(b->id()), 1);
    }

    void reinsertBeyondTheEndAppends()
    {
        threeScenes();
        const ScenePtr c = project().scenes().at(2);
        const ProjectManifest::SceneEntry snapshot = ProjectDocument::sceneEntry(*c);
        project().removeScene(*c);
        // With C already gone this removes B and leaves only A, so index 7 below lies far beyond
        // the end.
        project().removeScene(*project().scenes().at(1));
        // Called directly and not through undo, to hand in an index that no longer fits. It must
        // append instead of failing.
        reinsertScene(controller(), snapshot, 7, QStringLiteral("Delete Scene"));
        QCOMPARE(idsOf(project()).last(), c->id());
    }

    void moveSceneUndoRedoAlternates()
    {
        threeScenes();
        const QList<QUuid> before = idsOf(project());
        project().moveScenes({0}, 3);
        const QList<QUuid> after = idsOf(project());
        QVERIFY(after != before);
        // The order now in force comes first, the one undo returns to second. Swapping them would
        // make undo restore the order already there.
        registerSceneOrderUndo(controller(), after, before, QStringLiteral("Move Scene"));
        int loads = m_rig->loadCount();
        // Two rounds, because each step has to register its opposite; one round would not show
        // that the redo left a working undo behind.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(m_undo->undo());
            QCOMPARE(idsOf(project()), before);
            // The reload comes with a delay, so it is awaited. It is then finished and the count
            // taken again, so that the next step is measured by its own load alone.
            QTRY_COMPARE(m_rig->loadCount(), loads + 1);
            m_rig->finishNavigation();
            QTRY_VERIFY(!controller().previewSync().isRebuilding());
            loads = m_rig->loadCount();
            QVERIFY(m_undo->redo());
            QCOMPARE(idsOf(project()), after);
            QTRY_COMPARE(m_rig->loadCount(), loads + 1);
            m_rig->finishNavigation();
            QTRY_VERIFY(!controller().previewSync().isRebuilding());
            loads = m_rig->loadCount();
            QCOMPARE(m_undo->undoMenuTitle(), QStringLiteral("Undo Move Scene"));
        }
    }

    void orderStepKeepsScenesItDoesNotName()
    {
        threeScenes();
        const QList<QUuid> ids = idsOf(project());
        // Only C and A are named. They take the front in that order and B, which is not named,
        // follows: C, A, B. No scene may be lost because a step does not know it.
        restoreSceneOrder(controller(), {ids.at(2), ids.at(0)}, ids, QStringLiteral("Move Scene"));
        QCOMPARE(idsOf(project()), (QList<QUuid>{ids.at(2), ids.at(0), ids.at(1)}));
    }

    void stepsOfAGoneSceneDoNothing()
    {
        threeScenes();
        const ScenePtr a = project().scenes().at(0);
        registerSceneInsertUndo(controller(), a->id(), QStringLiteral("Add Scene"));
        // Getter, setter and a hook to run after a restore; the hook is left empty here.
        const SceneValueAccess<QString> label{[](const VideoScene &s) { return s.label(); },
                                              [](VideoScene &s, const QString &v) { s.setLabel(v); }, {}};
        const ScenePtr b = project().scenes().at(1);
        b->setLabel(QStringLiteral("Renamed"));
        registerSceneValueUndo<QString>(controller(), b->id(), QStringLiteral("B"), label, QStringLiteral("Rename Scene"));
        // At least one, since the two steps may share a group.
        QTRY_VERIFY(m_undo->undoCount() >= 1);
        // Both scenes leave the project by a change the history does not know of.
        project().removeScene(*a);
        project().removeScene(*b);
        const QList<QUuid> left = idsOf(project());
        // Undo still returns true: there was a step to run, it merely found no scene to work on.
        QVERIFY(m_undo->undo());
        QCOMPARE(idsOf(project()), left);
        QVERIFY(!m_undo->canRedo()); // a spent step registers no redo
    }

    void sceneValueUndoRedo()
    {
        threeScenes();
        const ScenePtr b = project().scenes().at(1);
        int refreshedFor = 0;
        const SceneValueAccess<double> duration{[](const VideoScene &s) { return s.duration(); },
                                                [](VideoScene &s, const double &v) { s.setDuration(v); },
                                                [&refreshedFor](ProjectController &, const QUuid &) { ++refreshedFor; }};
        // The new value is written first and the old one, 2.0, is handed to the step. The getter
        // lets the step read the 5 it needs for redo.
        b->setDuration(5);
        registerSceneValueUndo<double>(controller(), b->id(), 2.0, duration, QStringLiteral("Change Scene Duration"));
        QVERIFY(m_undo->undo());
        QCOMPARE(b->duration(), 2.0);
        QVERIFY(m_undo->redo());
        QCOMPARE(b->duration(), 5.0);
        QVERIFY(m_undo->undo());
        QCOMPARE(b->duration(), 2.0);
        // Undo, redo and undo make three calls of the hook. Neither the direct write of 5 nor the
        // registration runs it.
        QCOMPARE(refreshedFor, 3);
        QCOMPARE(m_undo->redoActionName(), QStringLiteral("Change Scene Duration"));
    }

    void elementMutationUndoRedo()
    {
        threeScenes();
        const ScenePtr c = project().scenes().at(2);
        const SceneElement text = textElement(QStringLiteral("pw-text-C"), 200);
        c->setElements({text});
        // Selects A although the text is in C. The element must be found by id in any scene, and
        // the later selection of C can then only come from the undo.
        project().setSelectedSceneID(project().scenes().at(0)->id());
        const int loads = m_rig->loadCount();

        const auto moved = mutateElement(controller(), text.id, QStringLiteral("Move Text"), PreviewRefresh::none,
                                         [](SceneElement &e) { e.y = 40; });
        QVERIFY(moved);
        QCOMPARE(moved->scene, c);
        QCOMPARE(moved->element.y, std::optional<double>(40));
        QCOMPARE(m_rig->loadCount(), loads); // no rebuild asked for
        // An unknown id gives an empty result and the change function is never called.
        QVERIFY(!mutateElement(controller(), QUuid::createUuid(), QStringLiteral("Move Text"), PreviewRefresh::none,
                               [](SceneElement &) { QFAIL("mutated an element that does not exist"); }));

        QVERIFY(m_undo->undo());
        // The offset goes back to unset, which is not the same as 0.
        QCOMPARE(c->elements().first().y, std::optional<double>());
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(c->id()));
        QTRY_COMPARE(m_rig->loadCount(), loads + 1); // the snapshot restore rebuilds the scene
        m_rig->finishNavigation();
        QVERIFY(m_undo->redo());
        QCOMPARE(c->elements().first().y, std::optional<double>(40));
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Move Text"));
    }

    void insertElementUndoRedo()
    {
        threeScenes();
        const ScenePtr a = project().scenes().at(0);
        // A width of 10 lies far below the bound, so the widening of a scene without media shows
        // on insertion as well.
        const SceneElement text = textElement(QStringLiteral("pw-text-new"), 10);
        insertElement(controller(), text, a, QStringLiteral("Add Text"));
        QCOMPARE(a->elements().size(), 1);
        QCOMPARE(a->elements().first().textMaxWidth, std::optional<double>(0.9 * project().width())); // widened
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(a->id()));
        // Inserting selects the scene but not the new element.
        QVERIFY(!controller().selectedElementID());
        QVERIFY(m_undo->undo());
        QVERIFY(a->elements().isEmpty());
        QVERIFY(m_undo->redo());
        QCOMPARE(a->elements().size(), 1);
        // Redo brings back the same element with its id, not a copy with a new one, so other steps
        // that name the id still find it.
        QCOMPARE(a->elements().first().id, text.id);
    }

    void stepsGoWithTheController()
    {
        threeScenes();
        const ScenePtr added = project().addScene(QStringLiteral("D"), 1);
        registerSceneInsertUndo(controller(), added->id(), QStringLiteral("Add Scene"));
        // Waits for the group to close, so that the drop to 0 below starts from a finished step.
        QTRY_COMPARE(m_undo->undoCount(), 1);
        m_rig.reset(); // the window closes its controller; the undo manager outlives it
        QCOMPARE(m_undo->undoCount(), 0);
        // The step was dropped, not run: D is still there, 3 + 1 = 4 scenes.
        QCOMPARE(project().scenes().size(), 4);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it, as
// the next line does. Without that the meta-object is missing and the program does not link.
KINORA_TEST_MAIN(ProjectControllerTest)
#include "tst_project_controller.moc"
