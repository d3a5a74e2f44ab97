// Bringing a loaded project page to a changed project: in place while the page is healthy,
// as a full load otherwise, and as a full load again when the change in place fails.
#include "EngineTestBase.h"

#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"
#include "preview/SceneSchemeHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

using namespace kinora::preview::testing;

class PreviewEngineUpdateTest : public EngineTestBase
{
    Q_OBJECT

    QList<ScenePtr> m_scenes;
    // Awaited calls the page started: request id and script.
    QList<std::pair<QString, QString>> m_calls;

    void update(Outcome &outcome, int width = 640, int height = 360, bool transparent = false)
    {
        m_engine->updateProject(m_scenes, width, height, transparent, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
    }

    // Finishes the newest navigation; the page is ready at once.
    void finishNavigation()
    {
        m_port->listener->navigationFinished(m_port->loads.back().id);
        QCoreApplication::processEvents(); // outcomes are handled one turn later
    }

    QString lastReplacement() const
    {
        for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
            if (it->second.contains(QLatin1String("__pwReplaceCompositions")))
                return it->first;
        }
        return {};
    }

    void answer(const QString &id, const char *envelope)
    {
        m_port->listener->pageCallAnswered(id, jsonBody(envelope));
        QCoreApplication::processEvents();
    }

    // A full load of the current scenes, done.
    void loadWhole()
    {
        Outcome outcome;
        m_engine->loadProject(m_scenes, 640, 360, false, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
        finishNavigation();
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        // The engine's first load waits for its picture to be out; the page says it is.
        for (const auto &[id, script] : std::as_const(m_calls)) {
            if (script.contains(QLatin1String("__pwShownPictureOut")))
                answer(id, R"({"ok":true,"value":true})");
        }
        QVERIFY(!m_engine->holdsPicture());
    }

private slots:
    void init()
    {
        startEngine();
        m_calls.clear();
        m_port->page = [this](const QString &script) -> QVariant {
            if (script.contains(QLatin1String("__projectReady")) || script.contains(QLatin1String("__pwElementsReady")))
                return FakeWebViewPort::envelope(true);
            if (script.contains(QLatin1String("__plinkwaveReply"))) {
                const auto match = QRegularExpression(QStringLiteral("var id=\"(call-\\d+)\"")).match(script);
                m_calls.append({match.captured(1), script});
                return true;
            }
            return FakeWebViewPort::envelope(QVariant());
        };
        m_scenes.clear();
        for (int i = 0; i < 3; ++i)
            m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
    }

    void cleanup() { m_engine.reset(); }

    void withoutAPageTheWholePageLoads()
    {
        Outcome outcome;
        update(outcome);
        QCOMPARE(m_port->loads.size(), size_t(1));
        QVERIFY(lastReplacement().isEmpty());
        finishNavigation();
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QCOMPARE(m_scenes[2]->compositionID(), std::optional<QString>(QStringLiteral("scene-2")));
    }

    void aHealthyPageIsChangedInPlace()
    {
        loadWhole();
        m_scenes[1]->setBackgroundColor(QStringLiteral("#FF0000"));
        m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Added"), 1.0);
        QSignalSpy loaded(m_engine.get(), &PreviewEngine::isProjectLoadedChanged);
        Outcome outcome;
        update(outcome);
        QCOMPARE(m_port->loads.size(), size_t(1)); // no navigation
        const QString call = lastReplacement();
        QVERIFY(!call.isEmpty());
        QVERIFY(m_engine->isLoading());
        QVERIFY(m_engine->isProjectLoaded());
        QCOMPARE(m_scenes[3]->compositionID(), std::optional<QString>(QStringLiteral("scene-3")));
        QVERIFY(!outcome.called);
        answer(call, R"({"ok":true,"value":{"built":["scene-1","scene-3"],"failed":[],"removed":[]}})");
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QVERIFY(!m_engine->isLoading());
        QVERIFY(m_engine->isProjectLoaded());
        QCOMPARE(loaded.size(), 0);

        // The next change is measured against the page as changed: nothing differs now.
        Outcome again;
        update(again);
        const QString second = lastReplacement();
        QVERIFY(second != call);
        QVERIFY(second.isEmpty() == false);
        const QString script = m_calls.last().second;
        QVERIFY2(script.contains(QLatin1String("build: {}")), qPrintable(script.left(400)));
        answer(second, R"({"ok":true,"value":{"built":[],"failed":[],"removed":[]}})");
        QVERIFY(again.called && again.result.ok());
        QCOMPARE(m_port->loads.size(), size_t(1));
    }

    // A change in place that fails, or that leaves a scene unbuilt, gives way to a full load,
    // which the caller's completion waits for.
    void aFailedChangeLoadsTheWholePage_data()
    {
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("thrown") << QByteArray(R"({"ok":false,"error":"TypeError: boom"})");
        QTest::newRow("scene failed") << QByteArray(R"({"ok":true,"value":{"built":[],"failed":["scene-1"],"removed":[]}})");
    }

    void aFailedChangeLoadsTheWholePage()
    {
        QFETCH(QByteArray, envelope);
        loadWhole();
        m_scenes[1]->setBackgroundColor(QStringLiteral("#00FF00"));
        Outcome outcome;
        update(outcome);
        const QString call = lastReplacement();
        QVERIFY(!call.isEmpty());
        answer(call, envelope.constData());
        QVERIFY(!outcome.called);
        QCOMPARE(m_port->loads.size(), size_t(2));
        QVERIFY(!m_engine->isProjectLoaded());
        QVERIFY(m_engine->sceneSchemeHandler().mergedHtml()->contains("\"scene-1\": {\"color\":\"#00FF00\"}"));
        QVERIFY(m_lines.filter(QStringLiteral("changing the page in place failed")).size() == 1);
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("replaceCompositions"));
        finishNavigation();
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
        QVERIFY(m_engine->isProjectLoaded());

        // A page that never answers is loaded again after the call's time-out.
        m_scenes[1]->setBackgroundColor(QStringLiteral("#0000FF"));
        Outcome late;
        update(late);
        QVERIFY(!lastReplacement().isEmpty());
        m_clock->advance(90s);
        QCoreApplication::processEvents();
        QCOMPARE(m_port->loads.size(), size_t(3));
        finishNavigation();
        QVERIFY(late.called && late.result.ok());
    }

    // Whatever the page cannot take in place is loaded whole at once.
    void otherChangesLoadTheWholePage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("size") << "size";
        QTest::newRow("transparency") << "transparency";
        QTest::newRow("process ended") << "process ended";
        QTest::newRow("renderer lost") << "renderer lost";
        QTest::newRow("assets replaced") << "assets replaced";
        QTest::newRow("other page") << "other page";
        QTest::newRow("no scenes") << "no scenes";
    }

    void otherChangesLoadTheWholePage()
    {
        QFETCH(QString, change);
        loadWhole();
        int width = 640;
        bool transparent = false;
        if (change == u"size") {
            width = 1280;
        } else if (change == u"transparency") {
            transparent = true;
        } else if (change == u"process ended") {
            m_port->listener->renderProcessTerminated();
            // A load started after the loss brings the page back; the next change is still whole.
        } else if (change == u"renderer lost") {
            m_engine->handleEngineFatal(QStringLiteral("GPU device lost"));
        } else if (change == u"assets replaced") {
            m_engine->forgetLoadedPage();
        } else if (change == u"other page") {
            m_engine->loadPage(QStringLiteral("<p>not a project</p>"), [](const LoadResult &) {});
            finishNavigation();
            QVERIFY(m_engine->isProjectLoaded());
        } else if (change == u"no scenes") {
            m_scenes.clear();
        }
        const size_t before = m_port->loads.size();
        Outcome outcome;
        update(outcome, width, 360, transparent);
        QVERIFY(lastReplacement().isEmpty());
        QCOMPARE(m_port->loads.size(), before + 1);
        finishNavigation();
        QVERIFY(outcome.called);
        QVERIFY(outcome.result.ok());
    }

    // A load that starts while the page is being changed owns the page: the change ends as
    // superseded, and no second load follows it.
    void aLoadDuringTheChangeSupersedesIt()
    {
        loadWhole();
        m_scenes.removeAt(0);
        Outcome outcome;
        update(outcome);
        QVERIFY(!lastReplacement().isEmpty());
        Outcome whole;
        m_engine->loadProject(m_scenes, 640, 360, true, [&whole](const LoadResult &result) {
            whole.called = true;
            whole.result = result;
        });
        QCoreApplication::processEvents();
        QVERIFY(outcome.called);
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::superseded);
        QCOMPARE(m_port->loads.size(), size_t(2));
        QVERIFY(m_engine->isLoading());
        finishNavigation();
        QVERIFY(whole.called && whole.result.ok());
        QVERIFY(!m_engine->isLoading());
        QCOMPARE(m_port->loads.size(), size_t(2));
    }

    // No change is made under a held mouse button, in place or whole.
    void theChangeWaitsForTheMouse()
    {
        loadWhole();
        std::function<void()> proceed;
        m_engine->setMouseIdleWait([&proceed](std::function<void()> then) { proceed = std::move(then); });
        m_scenes[0]->setBackgroundColor(QStringLiteral("#123456"));
        Outcome outcome;
        update(outcome);
        QVERIFY(lastReplacement().isEmpty());
        QVERIFY(!m_engine->isLoading());
        QVERIFY(proceed);
        proceed();
        QVERIFY(!lastReplacement().isEmpty());
    }
};

KINORA_TEST_MAIN(PreviewEngineUpdateTest)

#include "tst_preview_engine_update.moc"
