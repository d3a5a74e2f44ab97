// What the page reports, turned into model changes on a fake page: in-place text edits,
// selection, drags and duplicating drags, the context menu, the loss of the page, and
// the wake from sleep.
#include "ControllerRig.h"

#include "controller/Selection.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

namespace {


// A media element placed on the right half, leaving a band for text beside it.
SceneElement placedMedia()
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
    FramingSpec spec;
    spec.fit = FramingSpec::Fit::contain;
    // The region starts at half the width and is half as wide, so the left half stays free.
    // draggingMovesTexts uses this to put a text beside media.
    spec.regionX = 0.5;
    spec.regionW = 0.5;
    FramingState state;
    state.spec = spec;
    e.framing = state;
    return e;
}

QByteArray pageEvent(const char *type, const QJsonObject &element, const QJsonObject &extra = {})
{
    // The extra fields, such as x and y, stand at the top level beside the element and not inside
    // it. Type and element are inserted afterwards, so they win over extra fields of the same
    // name.
    QJsonObject body = extra;
    body.insert(QStringLiteral("type"), QString::fromLatin1(type));
    // Events such as textEditBegin carry no element; for those the key is left out altogether
    // instead of being sent as an empty object.
    if (!element.isEmpty())
        body.insert(QStringLiteral("element"), element);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// Posts to the rig the messages a page would send, or calls the engine's callbacks directly, and
// checks what the controller makes of them in the project, the selection, the undo stack and the
// scripts sent back. init wires a new document, rig and undo manager together and replaces the two
// timeline hooks with recorders. Most tests fill a scene's elements first, then call load, which
// builds the page and clears the records, and then post their event. Steps are undone after
// closeUndoGroup has seen them arrive.
class ControllerPageEventsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<UndoManager> m_undo;
    QList<QString> m_animated; // composition ids whose timeline was re-applied, in order
    // Pairs of composition id and the time sought to, counted from the scene's own start; a
    // missing id is recorded as an empty string.
    QList<std::pair<QString, double>> m_timelineSeeks;

    ProjectController &controller() { return *m_rig->controller; }
    Project &project() { return *m_document->project(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }

    // Called after a test has set its elements, so that the page is built with them. What the
    // loading itself sent or animated is then dropped from the records.
    void load()
    {
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        m_rig->scripts.clear();
        m_animated.clear();
        m_timelineSeeks.clear();
    }

    // A step registered by a page event counts only once its group has closed, which happens after
    // the event is handled, so it is waited for. A count above 0 proves this for the first step of
    // a test; with an earlier step on the stack it would return at once.
    void closeUndoGroup() { QTRY_VERIFY(m_undo->undoCount() > 0); }

private slots:
    void init()
    {
        m_document = ProjectDocument::createNew();
        // The new document already has a scene of 3 s, so this one is scene(1) and runs from 3 to
        // 5 s of the project.
        project().addScene(QStringLiteral("Second"), 2);
        m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
        m_undo = std::make_unique<UndoManager>();
        controller().setUndoManager(m_undo.get());
        m_animated.clear();
        m_timelineSeeks.clear();
        // Stands in for the real animation and reports done at once, so whatever the controller
        // does once an animation is applied follows without a wait.
        controller().hooks().applyAnimation = [this](const ScenePtr &s, std::function<void()> done) {
            m_animated << s->compositionID().value_or(QStringLiteral("none"));
            done();
        };
        controller().hooks().seekTimeline = [this](const std::optional<QString> &id, double t, std::function<void()> done) {
            m_timelineSeeks.append({id.value_or(QString()), t});
            done();
        };
    }

    void cleanup()
    {
        // The controller holds a pointer to the undo manager and a reference to the project, so it
        // goes before both. Left to the members' destruction, which runs in reverse order of
        // declaration, the undo manager would go first.
        m_rig.reset();
        m_undo.reset();
        m_document.reset();
    }

    void textEditIsCommittedWithUndo()
    {
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        text.text = QStringLiteral("Old");
        // An effect on the text as a whole. Unlike the word effect in
        // unchangedTextRegistersNothing, it needs no new timeline when the words change.
        text.entranceEffect = SceneElement::EntranceEffect::fadeIn;
        scene(1)->setElements({text});
        load();
        // Selected beforehand so that the check after the event can show the selection being
        // dropped.
        controller().setSelection(SelectedItem::element(text.id));
        m_rig->post(pageEvent("textEditComplete", {{"tag", "div"}, {"pwKey", "pw-text-1"}, {"textContent", "New words"}}));
        QCOMPARE(scene(1)->elements().first().text, std::optional<QString>(QStringLiteral("New words")));
        QVERIFY(!controller().selectedElementID()); // the edit's end drops the selection
        QVERIFY(controller().thumbnailRefreshTask());
        QVERIFY(m_animated.isEmpty()); // no word effect: no timeline rebuilt
        closeUndoGroup();
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Edit Text"));
        QVERIFY(m_undo->undo());
        QCOMPARE(scene(1)->elements().first().text, std::optional<QString>(QStringLiteral("Old")));
        QVERIFY(m_undo->redo());
        QCOMPARE(scene(1)->elements().first().text, std::optional<QString>(QStringLiteral("New words")));
    }

    void unchangedTextRegistersNothing()
    {
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        text.text = QStringLiteral("Same");
        // A word effect, so the timeline is rebuilt at the end of an edit even though the text is
        // the same.
        text.entranceEffect = SceneElement::EntranceEffect::blurInWords;
        scene(1)->setElements({text});
        load();
        project().setSelectedSceneID(scene(1)->id());
        project().setGlobalTime(3.5); // 0.5 s into the second scene
        m_rig->post(pageEvent("textEditComplete", {{"tag", "div"}, {"pwKey", "pw-text-1"}, {"textContent", "Same"}}));
        // Gives an undo step, had one been registered, the time to close its group; checked at
        // once, an empty stack would prove little.
        ControllerRig::settle();
        QVERIFY(!m_undo->canUndo());
        QVERIFY(!controller().thumbnailRefreshTask());
        // A word effect still has its timeline rebuilt and sought to the playhead.
        QCOMPARE(m_animated, QList<QString>{scene(1)->compositionID().value()});
        QCOMPARE(m_timelineSeeks.size(), 1);
        // The timeline is sought in the scene's own time: 3.5 s in the project less the 3 s the
        // second scene starts at.
        QCOMPARE(m_timelineSeeks.first().second, 0.5);
    }

    void textValues_data()
    {
        QTest::addColumn<bool>("hadText");
        QTest::addColumn<bool>("pageSendsText");
        QTest::addColumn<QString>("expected");
        // In each row the element ends with a text that is present but empty. A message without
        // textContent is read as an empty text, not as a missing value or as leave it alone.
        QTest::newRow("cleared in place") << true << true << QString("");
        QTest::newRow("absent text gets the empty page text") << false << true << QString("");
        QTest::newRow("page sends no text") << true << false << QString("");
    }

    void textValues()
    {
        QFETCH(bool, hadText);
        QFETCH(bool, pageSendsText);
        QFETCH(QString, expected);
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        if (hadText)
            text.text = QStringLiteral("Before");
        scene(0)->setElements({text});
        load();
        QJsonObject inspected{{"tag", "div"}, {"pwKey", "pw-text-1"}};
        if (pageSendsText)
            inspected.insert(QStringLiteral("textContent"), QString());
        m_rig->post(pageEvent("textEditComplete", inspected));
        QCOMPARE(scene(0)->elements().first().text, std::optional<QString>(expected));
    }

    void editOfAForeignPageElementIsIgnored()
    {
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        text.text = QStringLiteral("Keep");
        scene(0)->setElements({text});
        load();
        // The element's key arrives here as the plain id of an h1, with no pwKey. The edit is not
        // taken, although pageSelectionMapsToAnElement shows a selection being matched by id.
        m_rig->post(pageEvent("textEditComplete", {{"tag", "h1"}, {"id", "pw-text-1"}, {"textContent", "Changed"}}));
        QCOMPARE(scene(0)->elements().first().text, std::optional<QString>(QStringLiteral("Keep")));
    }

    void textEditPausesPlayback()
    {
        load();
        project().setPlaybackState(Project::PlaybackState::playing);
        m_rig->post(pageEvent("textEditBegin", {}));
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
    }

    void pageSelectionMapsToAnElement_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("selects");
        QTest::newRow("by added key") << "pwKey" << "pw-logo-1" << true;
        QTest::newRow("by element id") << "id" << "pw-logo-1" << true;
        // No element has this id; the row expects the selection to stay on the text rather than to
        // be cleared.
        QTest::newRow("unknown") << "id" << "pw-other" << false;
    }

    void pageSelectionMapsToAnElement()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, selects);
        const SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        scene(0)->setElements({text, logo});
        load();
        project().setSelectedSceneID(scene(0)->id());
        // Starting from another selected element lets the test tell a selection that was left
        // alone from one that was emptied.
        controller().setSelection(SelectedItem::element(text.id));
        m_rig->post(pageEvent("elementSelected", {{"tag", "div"}, {field, value}}));
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(selects ? logo.id : text.id));
        // Sent without an element: the controller drops whatever is selected, in the unknown row
        // the text as well.
        m_rig->post(pageEvent("elementDeselected", {}));
        QVERIFY(!controller().selectedElementID());
    }

    void draggingMovesTexts_data()
    {
        QTest::addColumn<bool>("besideMedia");
        QTest::newRow("scene without media") << false;
        QTest::newRow("beside placed media") << true;
    }

    void draggingMovesTexts()
    {
        QFETCH(bool, besideMedia);
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        text.x = 100;
        text.y = 100;
        QList<SceneElement> elements{text};
        if (besideMedia)
            elements.append(placedMedia());
        scene(1)->setElements(elements);
        load();
        const QString composition = scene(1)->compositionID().value();
        // The page reports the place where the element was dropped, and the project is to take it
        // over: from 100, 100 to 300, 420.
        m_rig->post(pageEvent("elementMoved", {{"tag", "div"}, {"pwKey", "pw-text-1"}, {"compositionID", composition}},
                          {{"x", 300}, {"y", 420}}));
        const SceneElement moved = scene(1)->elements().first();
        QCOMPARE(moved.y, std::optional<double>(420));
        // Beside placed media the text keeps to its band, so the drag changes y alone and x stays
        // at 100; without media both follow the pointer.
        QCOMPARE(moved.x, std::optional<double>(besideMedia ? 100 : 300));
        // The page is restyled once in both rows, so that it shows the position the project
        // settled on, which beside media is not the one it was dropped at.
        QCOMPARE(m_rig->ranWith(QStringLiteral("__pwRestyleElement")).size(), 1);
        QVERIFY(controller().thumbnailRefreshTask());
        closeUndoGroup();
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Move Text"));
        QVERIFY(m_undo->undo());
        QCOMPARE(scene(1)->elements().first().y, std::optional<double>(100));
    }

    void draggingMovesLogosButNotMedia()
    {
        SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
        // A value to compare with: the drag to 50 must leave it at 5, which a missing x would show
        // less plainly.
        media.x = 5;
        scene(0)->setElements({logo, media});
        load();
        const QString composition = scene(0)->compositionID().value();
        m_rig->post(pageEvent("elementMoved", {{"tag", "div"}, {"pwKey", "pw-logo-1"}, {"compositionID", composition}},
                          {{"x", 30}, {"y", 40}}));
        m_rig->post(pageEvent("elementMoved", {{"tag", "div"}, {"pwKey", "pw-media-1"}, {"compositionID", composition}},
                          {{"x", 50}, {"y", 60}}));
        QCOMPARE(scene(0)->elements().at(0).x, std::optional<double>(30));
        QCOMPARE(scene(0)->elements().at(0).y, std::optional<double>(40));
        QCOMPARE(scene(0)->elements().at(1).x, std::optional<double>(5));
        closeUndoGroup();
        // The media's drag came last, yet the step carries the logo's name, as the ignored drag
        // registered none.
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Move Logo"));
        QTRY_VERIFY(controller().thumbnailRefreshTask()); // after the page's restyle answered
    }

    void duplicatingDragCopiesTexts()
    {
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        text.name = QStringLiteral("Title");
        // The name, the authored mark and the slice group are set so that the checks below can
        // tell what a copy takes over: it gets a name derived from the original's, but neither the
        // mark nor the group.
        text.hasCustomName = true;
        text.isAuthored = true;
        text.sliceGroupID = QUuid::createUuid();
        text.x = 10;
        scene(1)->setElements({text});
        load();
        const QString composition = scene(1)->compositionID().value();
        const int loads = m_rig->loadCount();
        m_rig->post(pageEvent("elementMoved", {{"tag", "div"}, {"pwKey", "pw-text-1"}, {"compositionID", composition}},
                          {{"x", 70}, {"y", 80}, {"duplicated", true}}));
        QCOMPARE(scene(1)->elements().size(), 2);
        const SceneElement copy = scene(1)->elements().last();
        // The copy needs an id and a key of its own, as selection and page events find elements by
        // them; the key keeps the prefix of its kind.
        QVERIFY(copy.id != text.id);
        QVERIFY(copy.key.startsWith(QStringLiteral("pw-text-")));
        QVERIFY(copy.key != text.key);
        QCOMPARE(copy.name, QStringLiteral("Title Copy"));
        QVERIFY(!copy.isAuthored);
        QVERIFY(!copy.sliceGroupID);
        QCOMPARE(copy.x, std::optional<double>(70));
        QCOMPARE(copy.y, std::optional<double>(80));
        QCOMPARE(scene(1)->elements().first(), text); // the dragged one is untouched
        // The selection moves to the copy, so further edits reach it and not the original.
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(copy.id));
        // A moved element is restyled in place, but a new one needs the page to be loaded again.
        // The count is read right after the event, so the load has already been asked for by then.
        QCOMPARE(m_rig->loadCount(), loads + 1); // the scene's page is rebuilt
        closeUndoGroup();
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Duplicate Title"));
        QVERIFY(m_undo->undo());
        // The undo takes the whole copy away in one step and leaves the original exactly as it was
        // before the drag.
        QCOMPARE(scene(1)->elements(), QList<SceneElement>{text});
    }

    void duplicatingDragOfALogoOnlyRestoresIt()
    {
        const SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        scene(0)->setElements({logo});
        load();
        m_rig->post(pageEvent("elementMoved",
                          {{"tag", "img"}, {"pwKey", "pw-logo-1"}, {"compositionID", scene(0)->compositionID().value()}},
                          {{"x", 70}, {"y", 80}, {"duplicated", true}}));
        // A logo is not copied by a drag, nor is the drag taken as a move. The single restyle
        // below puts the dragged logo back where the project has it.
        QCOMPARE(scene(0)->elements(), QList<SceneElement>{logo});
        QCOMPARE(m_rig->ranWith(QStringLiteral("__pwRestyleElement")).size(), 1);
        ControllerRig::settle();
        QVERIFY(!m_undo->canUndo());
    }

    void contextMenu_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("duplicate");
        QTest::addColumn<QString>("replaceAction");
        // replace and duplicate are what the menu offers; replaceAction is the hook that choosing
        // to replace reaches, where an empty string means none.
        QTest::newRow("text") << int(SceneElement::Kind::text) << false << true << QString();
        QTest::newRow("3D model") << int(SceneElement::Kind::model3D) << false << true << QString();
        QTest::newRow("media") << int(SceneElement::Kind::media) << true << false << QString("panel");
        QTest::newRow("logo") << int(SceneElement::Kind::logo) << true << false << QString("image");
    }

    void contextMenu()
    {
        QFETCH(int, kind);
        QFETCH(bool, replace);
        QFETCH(bool, duplicate);
        QFETCH(QString, replaceAction);
        const SceneElement e = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-any-1"));
        scene(0)->setElements({e});
        load();
        QStringList called;
        controller().hooks().duplicateElement = [&](const SceneElement &x) { called << "duplicate:" + x.key; };
        controller().hooks().deleteElement = [&](const SceneElement &x) { called << "delete:" + x.key; };
        controller().hooks().presentAddMediaPanel = [&](const SceneElement &) { called << "panel"; };
        controller().hooks().replaceImage = [&](const SceneElement &) { called << "image"; };

        // With no element selected yet the menu offers neither action. The same two functions are
        // asked again after the selection, so they answer from the state at the time of the call.
        QVERIFY(!m_rig->engine().canContextReplace());
        QVERIFY(!m_rig->engine().canContextDuplicate());
        project().setSelectedSceneID(scene(0)->id());
        controller().setSelection(SelectedItem::element(e.id));
        QCOMPARE(m_rig->engine().canContextReplace(), replace);
        QCOMPARE(m_rig->engine().canContextDuplicate(), duplicate);
        m_rig->engine().onContextReplace();
        // Called in each row, also where duplicating is not offered, and the hook runs all the
        // same: canContextDuplicate governs the offer, not the action. Replacing differs, as it
        // reaches no hook for text and 3D models.
        m_rig->engine().onContextDuplicate();
        m_rig->engine().onContextDelete();
        QStringList expected;
        if (!replaceAction.isEmpty())
            expected << replaceAction;
        expected << "duplicate:pw-any-1" << "delete:pw-any-1";
        QCOMPARE(called, expected);
    }

    void lossOfThePageRebuildsIt()
    {
        load();
        // A lost page is loaded whole again, never changed in place.
        const int loads = m_rig->navigationCount();
        m_rig->engine().onWebContentProcessTerminated();
        // Checked without settling: the navigation begins within the callback itself.
        QCOMPARE(m_rig->navigationCount(), loads + 1);
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        // The other way of losing the page. It comes after the first rebuild has finished, so each
        // loss accounts for one navigation of its own.
        m_rig->engine().onEngineFatal();
        QCOMPARE(m_rig->navigationCount(), loads + 2);
        // This is the call for changing compositions within a living page, which a lost page
        // cannot answer.
        QVERIFY(m_rig->ranWith(QStringLiteral("__pwReplaceCompositions")).isEmpty());
    }

    void lossDuringExportOnlyMarksTheRefresh()
    {
        load();
        const int loads = m_rig->loadCount();
        controller().setIsExporting(true);
        QSignalSpy owed(&controller(), &ProjectController::needsPostExportRefreshChanged);
        m_rig->engine().onWebContentProcessTerminated();
        m_rig->engine().onEngineFatal();
        QCOMPARE(m_rig->loadCount(), loads);
        QVERIFY(controller().needsPostExportRefresh());
        // Two losses give one signal, as the mark is already set when the second arrives.
        QCOMPARE(owed.size(), 1);
    }

    void wakeSeeksALoadedPageAgain()
    {
        emit m_rig->wake.didWake(); // nothing loaded yet
        ControllerRig::settle();
        QVERIFY(m_rig->ranWith(QStringLiteral("__seekProject")).isEmpty());
        load();
        // Set on the project directly and not through seek, so the one seek script found below
        // comes from the wake.
        project().setGlobalTime(2.25);
        emit m_rig->wake.didWake();
        ControllerRig::settle();
        QCOMPARE(m_rig->ranWith(QStringLiteral("__seekProject")).size(), 1);
        // The call counted above has to carry the playhead's time; together the two counts rule
        // out a second seek to some other time.
        QCOMPARE(m_rig->ranWith(QStringLiteral("__seekProject(2.25)")).size(), 1);
    }

    void callbacksDoNothingOnceTheControllerIsGone()
    {
        const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        scene(0)->setElements({text});
        load();
        // Copies are taken while the controller exists, so that they can still be called after it
        // has gone.
        std::function<bool()> canDuplicate = m_rig->engine().canContextDuplicate;
        std::function<void()> fatal = m_rig->engine().onEngineFatal;
        project().setSelectedSceneID(scene(0)->id());
        m_rig->controller->setSelection(SelectedItem::element(text.id));
        // True at first, so the false after the reset is due to the controller being gone and not
        // to a selection that offers nothing.
        QVERIFY(canDuplicate());
        // From here on controller() must not be called in this test, as it dereferences the
        // pointer emptied here.
        m_rig->controller.reset();
        QVERIFY(!canDuplicate());
        fatal(); // must not touch the released controller
        QCOMPARE(scene(0)->elements(), QList<SceneElement>{text});
    }
};

KINORA_TEST_MAIN(ControllerPageEventsTest)
#include "tst_controller_page_events.moc"
