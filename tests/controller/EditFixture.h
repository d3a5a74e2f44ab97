#pragma once

// A document on a fake page with the undo manager attached, and the round trip every edit
// is judged by: the edit changes the project, undo brings back exactly the state before,
// redo exactly the state after.
#include "ControllerRig.h"

#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <memory>

namespace kinora::testing {

class EditFixture
{
public:
    EditFixture()
        : document(ProjectDocument::createNew())
        , rig(std::make_unique<ControllerRig>(*document->project(), document.get()))
    {
    }

    Project &project() { return *document->project(); }
    ProjectController &controller() { return *rig->controller; }

    // Replaces the scenes with `labels` (durations `durations`), selects the first, attaches
    // the undo manager and loads the page.
    void scenes(const QStringList &labels, const QList<double> &durations)
    {
        project().setScenes({});
        project().setSelectedSceneID(std::nullopt);
        for (qsizetype i = 0; i < labels.size(); ++i)
            project().addScene(labels.at(i), durations.value(i, 3.0));
        project().setSelectedSceneID(project().scenes().first()->id());
        controller().setUndoManager(&undo);
        loadPage();
    }

    void loadPage()
    {
        controller().previewSync().refresh();
        rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
    }

    // What an edit may change: size, scene list, every scene's contents. Composition ids
    // are the page's, not the project's, and are left out; so is the selected scene, which
    // undo moves to where the step acted (tests check it where it matters).
    QJsonObject state()
    {
        QJsonArray scenes;
        for (const ScenePtr &scene : project().scenes()) {
            QJsonObject entry = json::toJson(ProjectDocument::sceneEntry(*scene)).toObject();
            entry.remove(QStringLiteral("compositionID"));
            scenes.append(entry);
        }
        return QJsonObject{{"width", project().width()},
                           {"height", project().height()},
                           {"scenes", scenes}};
    }

    // Runs `edit`; checks it changed the project and registered one step named `action`;
    // then undo gives the state before and redo the state after.
    void roundTrip(const std::function<void()> &edit, const QString &action)
    {
        const QJsonObject before = state();
        const int steps = undo.undoCount();
        undo.beginGroup();
        edit();
        undo.endGroup();
        const QJsonObject after = state();
        QVERIFY2(after != before, "the edit changed nothing");
        QCOMPARE(undo.undoCount(), steps + 1);
        QCOMPARE(undo.undoActionName(), action);
        QVERIFY(undo.undo());
        QCOMPARE(state(), before);
        QVERIFY(undo.redo());
        QCOMPARE(state(), after);
    }

    // The undo steps `gesture` registers, closed as one group.
    int stepsOf(const std::function<void()> &gesture)
    {
        const int before = undo.undoCount();
        undo.beginGroup();
        gesture();
        undo.endGroup();
        return undo.undoCount() - before;
    }

    // Lets a started rebuild end, so the next one can be seen starting.
    void settleRebuilds()
    {
        for (int i = 0; i < 10 && controller().previewSync().isRebuilding(); ++i) {
            if (!rig->port->loads.empty())
                rig->finishNavigation();
            ControllerRig::settle();
        }
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
    }

    std::unique_ptr<ProjectDocument> document;
    UndoManager undo;
    std::unique_ptr<ControllerRig> rig;
};

} // namespace kinora::testing
