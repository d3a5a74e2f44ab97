// The preview engine on a fake web view and a hand-driven clock: page messages (console lines,
// selection, moves, fatal errors, the context menu), typed evaluations, the page-call log and
// awaited and plain calls with their ends.
#include "EngineTestBase.h"

#include "preview/PageAssembly.h"
#include "preview/PageCallLayer.h"
#include "preview/PageMessages.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

#include <unistd.h>

using namespace kinora;
using namespace kinora::preview;
using namespace kinora::preview::testing;
using namespace std::chrono_literals;

// These tests drive the preview engine from the page's side: they hand messages and call answers
// to the fake port's listener and check the callbacks, signals, log entries and pending counts
// that result. Outgoing scripts are answered at once by m_port->page when a test sets it;
// otherwise they stay in m_port->waiting until the test answers them or the engine ends them.
// Time-outs pass only when m_clock is advanced, so limits are tested to the millisecond. Several
// engine callbacks run a turn after the message, which is why many tests call processEvents()
// before checking.
class PreviewEngineCallsTest : public EngineTestBase
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so call ids, reload attempts
    // and the script log start afresh. awaitedCalls() relies on that when it expects the first id
    // to be "call-1".
    void init() { startEngine(); }

    // Runs after failed rows too. Tests that have already reset the engine themselves are fine,
    // since resetting an empty pointer does nothing.
    void cleanup() { m_engine.reset(); }

    // An empty "line" column means that the body must produce no console line at all.
    void consoleLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("error") << R"({"level":"error","message":"boom"})" << QStringLiteral("[WebView ❌] boom");
        QTest::newRow("warn") << R"({"level":"warn","message":"x"})" << QStringLiteral("[WebView ⚠️] x");
        QTest::newRow("other level") << R"({"level":"info","message":"m"})" << QStringLiteral("[WebView 📋] m");
        // A "type" that is not a string does not make the body an event: it is still read as a
        // console line, unlike the last row, where a string type rules that out even though level
        // and message are valid.
        QTest::newRow("type not a string") << R"({"type":5,"level":"warn","message":"x"})" << QStringLiteral("[WebView ⚠️] x");
        QTest::newRow("message not a string") << R"({"level":"log","message":5})" << QString();
        QTest::newRow("an event, not a line") << R"({"type":"nothing","level":"log","message":"m"})" << QString();
    }

    // The check follows pageMessage() with no event loop turn between, so console lines have to be
    // written during the call itself, unlike the selection and move events below.
    void consoleLines()
    {
        QFETCH(QString, body);
        QFETCH(QString, line);
        m_port->listener->pageMessage(jsonBody(body.toUtf8().constData()));
        // QStringList{line} with an empty line would be a list holding one empty string, which
        // differs from an empty list, so the empty case needs its own branch.
        QCOMPARE(m_lines, line.isEmpty() ? QStringList() : QStringList{line});
    }

    void nonObjectBodiesAreDropped()
    {
        m_port->listener->pageMessage(QJsonValue(QStringLiteral("text")));
        m_port->listener->pageMessage(QJsonValue(5));
        QCoreApplication::processEvents();
        QVERIFY(m_lines.isEmpty());
        // Arrays are refused as well as plain values; the classifier is asked directly and answers
        // with its empty alternative.
        QVERIFY(std::holds_alternative<std::monostate>(classifyPageMessage(QJsonValue(QJsonArray()))));
    }

    // All callbacks append to one list, so the final comparison checks their order as well as
    // their number.
    void selectionEvents()
    {
        QStringList fired;
        m_engine->onSelectionChanged = [&] { fired << "selected"; };
        m_engine->onDeselected = [&] { fired << "deselected"; };
        m_engine->onTextEditBegan = [&] { fired << "editBegan"; };
        // Reads the text through the engine's selection, so the edited element must already be the
        // selection when this callback runs, and may be cleared only afterwards.
        m_engine->onTextEditComplete = [&] { fired << "editComplete:" + m_engine->selectedElement()->textContent.value_or(""); };
        m_engine->onTextEditEnded = [&] { fired << (m_engine->selectedElement() ? "ended-with-selection" : "ended"); };
        m_engine->onOverlayPressBegan = [&] { fired << "press"; };
        const auto post = [this](const char *body) {
            m_port->listener->pageMessage(jsonBody(body));
            QCoreApplication::processEvents();
        };

        // A selection message without its element changes nothing: no callback runs and no
        // selection is set.
        post(R"({"type":"elementSelected"})");
        QVERIFY(fired.isEmpty());
        QVERIFY(!m_engine->selectedElement());

        // The page's "pwKey" arrives as the element's addedKey.
        post(R"({"type":"elementSelected","element":{"tag":"div","id":"hero","pwKey":"pw-text-1"}})");
        QCOMPARE(fired, QStringList{"selected"});
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>("pw-text-1"));

        post(R"({"type":"textEditBegin"})");
        QVERIFY(m_engine->isEditingText());
        // With an element, two callbacks run in order: "editComplete:new" while the element is
        // selected, then "ended" once the selection has been cleared. The "ended-with-selection"
        // text would show up here if the clearing came too late.
        post(R"({"type":"textEditComplete","element":{"tag":"div","textContent":"new"}})");
        QVERIFY(!m_engine->isEditingText());
        QVERIFY(!m_engine->selectedElement());
        post(R"({"type":"textEditBegin"})");
        // Without an element there is no finished text to report, so only "ended" follows, but the
        // editing state must still be left.
        post(R"({"type":"textEditComplete"})");
        QVERIFY(!m_engine->isEditingText());
        post(R"({"type":"overlayPressBegan"})");
        post(R"({"type":"elementDeselected"})");
        post(R"({"type":"unknownEvent"})");
        // The unknown event adds no entry: the list ends with the "deselected" that came from the
        // message before it.
        QCOMPARE(fired, (QStringList{"selected", "editBegan", "editComplete:new", "ended", "editBegan", "ended", "press",
                                     "deselected"}));
    }

    // "fires" tells whether the callback is expected; "duplicated" is compared only when it is. A
    // missing "duplicated" counts as false, while coordinates must be real numbers: the text "12"
    // is not converted and the move is dropped.
    void elementMoved_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("fires");
        QTest::addColumn<bool>("duplicated");
        QTest::newRow("moved") << R"({"type":"elementMoved","element":{"tag":"div"},"x":12,"y":-4,"duplicated":true})" << true << true;
        QTest::newRow("without duplicated") << R"({"type":"elementMoved","element":{"tag":"div"},"x":12,"y":-4})" << true << false;
        QTest::newRow("x as text") << R"({"type":"elementMoved","element":{"tag":"div"},"x":"12","y":-4})" << false << false;
        QTest::newRow("no element") << R"({"type":"elementMoved","x":12,"y":-4})" << false << false;
    }

    void elementMoved()
    {
        QFETCH(QString, body);
        QFETCH(bool, fires);
        QFETCH(bool, duplicated);
        std::optional<std::tuple<double, double, bool>> moved;
        // The optional stays empty until the callback runs, so it records both whether a move was
        // reported and with which values.
        m_engine->onElementMoved = [&moved](const InspectedElement &, double x, double y, bool dup) { moved = {x, y, dup}; };
        m_port->listener->pageMessage(jsonBody(body.toUtf8().constData()));
        QVERIFY(!moved); // carried out after the channel call returns
        QCoreApplication::processEvents();
        QCOMPARE(bool(moved), fires);
        if (fires) {
            QCOMPARE(std::get<0>(*moved), 12.0);
            QCOMPARE(std::get<1>(*moved), -4.0);
            QCOMPARE(std::get<2>(*moved), duplicated);
        }
        // The moved element is only passed to the callback; a move does not select it.
        QVERIFY(!m_engine->selectedElement());
    }

    // The callback here only counts and loads nothing, so the attempt number in the lines rises
    // from 1 to 2 with no successful load between them. A message without "detail" is still fatal
    // and is logged as "no detail".
    void engineFatalAndSnap()
    {
        int reloads = 0;
        m_engine->onEngineFatal = [&reloads] { ++reloads; };
        QSignalSpy snaps(m_engine.get(), &PreviewEngine::snapEngaged);
        m_port->listener->pageMessage(jsonBody(R"({"type":"engineFatal","composition":"scene-0"})"));
        m_port->listener->pageMessage(jsonBody(R"({"type":"engineFatal","detail":"GPU device lost: gone"})"));
        m_port->listener->pageMessage(jsonBody(R"({"type":"snapHaptic"})"));
        // One turn is enough for all three messages, which were posted without letting the event
        // loop run in between.
        QCoreApplication::processEvents();
        QCOMPARE(reloads, 2);
        QCOMPARE(m_lines, (QStringList{QStringLiteral("⚠️ WebGPU lost (no detail) — auto-reloading project (attempt 1)"),
                                       QStringLiteral("⚠️ WebGPU lost (GPU device lost: gone) — auto-reloading project (attempt 2)")}));
        QCOMPARE(snaps.size(), 1);
    }

    void aPageWithoutWebGL2AsksForNoReload()
    {
        int reloads = 0;
        m_engine->onEngineFatal = [&reloads] { ++reloads; };
        QSignalSpy refusals(m_engine.get(), &PreviewEngine::webGL2RefusalChanged);
        m_port->listener->pageMessage(jsonBody(R"({"type":"webglUnavailable","detail":"WebGL2 blocklisted"})"));
        QCoreApplication::processEvents();
        // No reload can bring WebGL 2 back: none is made, and the user is told why.
        QCOMPARE(reloads, 0);
        // The refusal must not use up an automatic reload attempt, so the counter stays at zero
        // although the manual reload is now needed.
        QCOMPARE(m_engine->terminationReloadCount(), 0);
        QVERIFY(m_engine->needsManualReload());
        QCOMPARE(m_engine->webGL2Refusal(), std::optional<QString>(QStringLiteral("WebGL2 blocklisted")));
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(m_lines, QStringList{QStringLiteral(
                              "❌ WebGL 2 is not available (WebGL2 blocklisted) — the preview cannot render; not reloading")});

        // "Reload Preview" tries again from a clean state.
        m_engine->resetAutoReload();
        QVERIFY(!m_engine->needsManualReload());
        QVERIFY(!m_engine->webGL2Refusal());
        // Clearing the refusal is a change too, so the signal count goes from 1 to 2.
        QCOMPARE(refusals.size(), 2);

        // After the reset a new refusal is accepted again, and a message without "detail" gets a
        // fixed reason, so the refusal is never an empty optional while it is in force.
        m_port->listener->pageMessage(jsonBody(R"({"type":"webglUnavailable"})"));
        QCoreApplication::processEvents();
        QCOMPARE(m_engine->webGL2Refusal(), std::optional<QString>(QStringLiteral("no reason given")));
    }

    void typedEvaluations()
    {
        // The fake page picks its answer by looking for a word in the script, in this order. A
        // script with none of the three words, such as "nope()", ends in the thrown error.
        m_port->page = [](const QString &script) {
            if (script.contains(QLatin1String("text")))
                return FakeWebViewPort::envelope(QStringLiteral("yes"));
            if (script.contains(QLatin1String("map")))
                return FakeWebViewPort::envelope(QVariantMap{{"a", 1}});
            if (script.contains(QLatin1String("number")))
                return FakeWebViewPort::envelope(2.5);
            return FakeWebViewPort::thrown(QStringLiteral("ReferenceError: nope is not defined"));
        };
        // Starts as true so that the empty value checked below can only come from the callback:
        // the page answers with the text "yes", which is not a bool.
        std::optional<bool> flag = true;
        m_engine->evaluateBool(QStringLiteral("'text'"), QStringLiteral("label"), JSLogSeverity::warning,
                               [&flag](std::optional<bool> v) { flag = v; });
        QVERIFY(!flag);
        QVERIFY(m_engine->jsLog().isEmpty()); // another type is not a failure

        std::optional<QVariantMap> map;
        m_engine->evaluateDictionary(QStringLiteral("map"), QStringLiteral("label"), JSLogSeverity::warning,
                                     [&map](std::optional<QVariantMap> v) { map = v; });
        QCOMPARE(map->value("a").toInt(), 1);
        std::optional<double> number;
        m_engine->evaluateNumber(QStringLiteral("number"), QStringLiteral("textBoxWidth"), JSLogSeverity::warning,
                                 [&number](std::optional<double> v) { number = v; });
        QCOMPARE(number, std::optional<double>(2.5));

        // Set to a value again, so that finding it empty proves the failed call did answer its
        // caller.
        number = 1;
        m_engine->evaluateNumber(QStringLiteral("nope()"), QStringLiteral("textBoxWidth"), JSLogSeverity::warning,
                                 [&number](std::optional<double> v) { number = v; });
        QVERIFY(!number);
        // Exactly one entry: the wrong type and the two good answers before it logged nothing. The
        // entry carries the caller's label, severity and own script, not the wrapped script that
        // was sent to the page.
        QCOMPARE(m_engine->jsLog().size(), 1);
        const JSLogEntry &entry = m_engine->jsLog().first();
        QCOMPARE(entry.source, QStringLiteral("textBoxWidth"));
        QCOMPARE(entry.severity, JSLogSeverity::warning);
        QCOMPARE(entry.jsSnippet, QStringLiteral("nope()"));
        QCOMPARE(entry.errorMessage, QStringLiteral("ReferenceError: nope is not defined"));
    }

    // 201 entries, s0 to s200, go into a log that keeps 200, so the oldest one, s0, is dropped and
    // s1 becomes the first. The change signal is sent for each append, including the one that
    // leaves the size at 200.
    void logCapAndSnippet()
    {
        QSignalSpy changed(m_engine.get(), &PreviewEngine::jsLogChanged);
        for (int i = 0; i < 201; ++i)
            m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("s%1").arg(i), QStringLiteral("x"), QStringLiteral("e"));
        QCOMPARE(m_engine->jsLog().size(), 200);
        QCOMPARE(m_engine->jsLog().first().source, QStringLiteral("s1"));
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("s200"));
        QCOMPARE(changed.size(), 201);

        m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("long"), QString(300, QLatin1Char('a')), QString());
        // A snippet of 300 letters is cut to its first 120.
        QCOMPARE(m_engine->jsLog().last().jsSnippet, QString(120, QLatin1Char('a')));
        // Characters as the user sees them: a flag is one character of two code points.
        const QString flags = QString::fromUtf16(u"\U0001F1E9\U0001F1EA").repeated(130);
        m_engine->appendJSLog(JSLogSeverity::error, QStringLiteral("flags"), flags, QString());
        // Each flag is two code points outside the basic plane, so it takes 4 UTF-16 units in a
        // QString. 120 flags are therefore 480 units of the 520; cutting at 120 units would keep
        // just 30 flags.
        QCOMPARE(m_engine->jsLog().last().jsSnippet, flags.left(120 * 4));
    }

    // An awaited call has two steps: the page's direct reply only confirms that the wrapper
    // started, and the result comes later through pageCallAnswered() under the call's id. The call
    // stays pending between the two.
    void awaitedCalls()
    {
        // The wrapped script starts at once; the value arrives later over the channel.
        m_port->page = [](const QString &) { return QVariant(true); };
        std::optional<QVariant> value;
        bool answered = false;
        m_engine->evaluateAwaited(QStringLiteral("Promise.resolve(7)"), QStringLiteral("capture"), JSLogSeverity::debug,
                                  5s, [&](std::optional<QVariant> v) { answered = true; value = v; });
        QVERIFY(!answered);
        QCOMPARE(m_engine->pageCalls().pendingCount(), 1);
        // The first awaited call of a new engine gets the id "call-1". The caller is answered
        // within this call, with no event loop turn needed.
        m_port->listener->pageCallAnswered(QStringLiteral("call-1"), jsonBody(R"({"ok":true,"value":7})"));
        QVERIFY(answered);
        QCOMPARE(value->toInt(), 7);
        // A second answer under the same id is ignored.
        m_port->listener->pageCallAnswered(QStringLiteral("call-1"), jsonBody(R"({"ok":true,"value":8})"));
        QCOMPARE(value->toInt(), 7);

        answered = false;
        m_engine->evaluateAwaited(QStringLiteral("new Promise(() => {})"), QStringLiteral("capture"), JSLogSeverity::debug,
                                  5s, [&](std::optional<QVariant> v) { answered = true; value = v; });
        // One millisecond short of the 5 s limit the call must still be open; the next step
        // reaches 5000 ms and ends it.
        m_clock->advance(4999ms);
        QVERIFY(!answered);
        m_clock->advance(1ms);
        QVERIFY(answered);
        // The variable still held 7 from the first call, so being empty shows that the time-out
        // passed on "no value".
        QVERIFY(!value);
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("the page call timed out"));

        // A page that does not run the wrapper fails the call at once.
        m_port->page = [](const QString &) { return QVariant(); };
        // The page now returns an invalid QVariant where the wrapper would have returned true. The
        // clock is not moved, so the answer cannot come from the 5 s limit.
        answered = false;
        m_engine->evaluateAwaited(QStringLiteral("1"), QStringLiteral("capture"), JSLogSeverity::debug, 5s,
                                  [&](std::optional<QVariant>) { answered = true; });
        QVERIFY(answered);
    }

    void plainCallsTimeOut()
    {
        // The view never answers (m_port->page unset): the call still ends, and its failure is logged.
        std::optional<std::optional<bool>> answer;
        // The outer optional records whether the callback ran, the inner one what it was given. A
        // timed-out call must end as a set outer value holding an empty inner one.
        m_engine->evaluateBool(QStringLiteral("true"), QStringLiteral("probe"), JSLogSeverity::warning,
                               [&answer](std::optional<bool> v) { answer = v; });
        QCOMPARE(m_engine->pageCalls().pendingCount(), 1);
        m_clock->advance(PageCallLayer::defaultTimeout - 1ms);
        QVERIFY(!answer);
        m_clock->advance(1ms);
        QVERIFY(answer);
        QVERIFY(!answer->has_value());
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
        QCOMPARE(m_engine->jsLog().size(), 1);
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("probe"));
        QCOMPARE(m_engine->jsLog().last().errorMessage, QStringLiteral("the page call timed out"));
        // The view's late answer is ignored.
        m_port->waiting.front().second(FakeWebViewPort::envelope(true));
        QCOMPARE(m_engine->jsLog().size(), 1);
    }

    // No page function is set, so each script sent stays unanswered. The end of the process must
    // then finish them all, each in its own way: the load with an error, the seek through its
    // completion, the calls with a failed result.
    void callsEndWhenTheProcessEnds()
    {
        // A load in its readiness wait, a seek, a plain call and an awaited one, all waiting
        // on a page whose process then ends.
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id); // the first readiness poll now waits
        bool seeked = false;
        m_engine->seekProject(1.5, [&seeked] { seeked = true; });
        std::optional<PageCallResult> plain;
        m_engine->pageCalls().call(QStringLiteral("window.__setCaptureMode && window.__setCaptureMode(true)"),
                                   [&plain](const PageCallResult &r) { plain = r; });
        std::optional<PageCallResult> awaited;
        m_engine->pageCalls().callAsync(QStringLiteral("never()"), 60s, [&awaited](const PageCallResult &r) { awaited = r; });
        m_engine->setPendingPreviewJS(QStringLiteral("style()"));
        m_engine->drainPendingPreviewJS();
        QCoreApplication::processEvents(); // the live-style script goes out a turn later
        QVERIFY(m_engine->previewJSInFlight());
        // The five are the readiness poll, the seek, the plain call, the awaited call and the
        // live-style script.
        QCOMPARE(m_engine->pageCalls().pendingCount(), 5);

        // No event loop turn follows, so the load and the waiting calls have to be ended before
        // this returns.
        m_port->listener->renderProcessTerminated();
        QVERIFY(outcome.called);
        QCOMPARE(outcome.result.error().kind, LoadError::Kind::webContentProcessTerminated);
        QVERIFY(!m_engine->isLoading());
        QVERIFY(!m_engine->isProjectLoaded());
        // The seek's completion carries no result. It must run even on failure, or its caller
        // would wait forever; the failure itself is visible only in the log, under "seekProject".
        QVERIFY(seeked);
        QVERIFY(plain && !plain->ok);
        QCOMPARE(plain->error, QStringLiteral("the page's process ended"));
        QVERIFY(awaited && !awaited->ok);
        QVERIFY(!m_engine->previewJSInFlight());
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
        bool seekLogged = false;
        // Searches the whole log rather than its last entry, because other calls that ended at the
        // same time may have logged as well.
        for (const JSLogEntry &entry : m_engine->jsLog())
            seekLogged = seekLogged || (entry.source == QLatin1String("seekProject")
                                        && entry.errorMessage == QLatin1String("the page's process ended"));
        QVERIFY(seekLogged);

        // A call made before the next load fails too, a turn later, without reaching the view.
        const int sent = m_port->ran.size();
        std::optional<PageCallResult> late;
        m_engine->pageCalls().call(QStringLiteral("1"), [&late](const PageCallResult &r) { late = r; });
        // The failure must not be delivered inside call() itself; QTRY_VERIFY then runs the event
        // loop until it arrives.
        QVERIFY(!late);
        QTRY_VERIFY(late);
        QVERIFY(!late->ok);
        QCOMPARE(m_port->ran.size(), sent);
        // Lets any timer left over from the ended load run out: none of them may mark the project
        // as loaded.
        m_clock->advance(20s);
        QVERIFY(!m_engine->isProjectLoaded());

        // The next load works.
        pageReady(true, true);
        Outcome next;
        load(next);
        // loads[1] is the second navigation; loads[0] belongs to the load that ended with the
        // process.
        finishNavigation(m_port->loads[1].id);
        QVERIFY(next.called);
        QVERIFY(next.result.ok());
        QVERIFY(m_engine->isProjectLoaded());
        std::optional<PageCallResult> after;
        m_engine->pageCalls().call(QStringLiteral("1"), [&after](const PageCallResult &r) { after = r; });
        // The page answers at once now, so the call succeeds within call(), which shows that the
        // refusal of calls ended with the new load.
        QVERIFY(after && after->ok);
    }

    // The call is made before pageReady() so that it is still waiting when the load begins.
    // Starting the load is enough to end it; the navigation is never finished here.
    void plainCallsEndWithThePage()
    {
        std::optional<PageCallResult> plain;
        m_engine->pageCalls().call(QStringLiteral("1"), [&plain](const PageCallResult &r) { plain = r; });
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(plain && !plain->ok);
        QCOMPARE(plain->error, QStringLiteral("the page was reloaded"));
    }

    void awaitedCallsEndWithThePage()
    {
        m_port->page = [](const QString &) { return QVariant(true); };
        bool answered = false;
        // The callback stores true only when it gets no value, so "answered" covers both that the
        // caller was told and that the call failed. The clock does not move, so the 60 s limit
        // plays no part.
        m_engine->evaluateAwaited(QStringLiteral("never"), QStringLiteral("capture"), JSLogSeverity::debug, 60s,
                                  [&](std::optional<QVariant> v) { answered = !v; });
        pageReady(true, true);
        Outcome outcome;
        load(outcome);
        QVERIFY(answered);
        QCOMPARE(m_engine->pageCalls().pendingCount(), 0);
    }

    void destructionAnswersNobody()
    {
        // Scripts still running when the engine goes are answered by the view as it
        // closes; none of those answers may reach the engine or its callers.
        Outcome outcome;
        load(outcome);
        finishNavigation(m_port->loads[0].id); // the readiness poll now waits on the page
        bool answered = false;
        m_engine->evaluateBool(QStringLiteral("true"), QStringLiteral("late"), JSLogSeverity::error,
                               [&answered](std::optional<bool>) { answered = true; });
        m_engine->evaluateAwaited(QStringLiteral("1"), QStringLiteral("late"), JSLogSeverity::error, 5s,
                                  [&answered](std::optional<QVariant>) { answered = true; });
        // Three scripts wait: the readiness poll, the plain call and the start of the awaited
        // call. Checking the number first makes sure there is something left to answer when the
        // engine is destroyed.
        QCOMPARE(m_port->waiting.size(), size_t(3));
        m_engine.reset();
        QVERIFY(!answered);
        QVERIFY(!outcome.called);
    }

    void contextMenuReachesTheCallbacks()
    {
        // A local copy, so that the hooks can still be called after m_engine.reset() at the end of
        // the test.
        ContextMenuServices hooks = m_port->menuHooks;
        QVERIFY(hooks.duplicate && hooks.remove && hooks.replace && hooks.canDuplicate && hooks.canReplace);
        // No callbacks installed: items do nothing, checks answer false.
        hooks.duplicate();
        QVERIFY(!hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());

        QStringList called;
        m_engine->onContextDuplicate = [&called] { called << "duplicate"; };
        m_engine->onContextDelete = [&called] { called << "delete"; };
        m_engine->onContextReplace = [&called] { called << "replace"; };
        // The two checks give different answers, so a mix-up between them would be noticed.
        m_engine->canContextDuplicate = [] { return true; };
        m_engine->canContextReplace = [] { return false; };
        // The callbacks were installed after the hooks were copied, so the hooks must look them up
        // when called instead of capturing them earlier.
        hooks.duplicate();
        hooks.remove();
        hooks.replace();
        QCOMPARE(called, (QStringList{"duplicate", "delete", "replace"}));
        QVERIFY(hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());

        // Closing the menu clears the page's hover box.
        hooks.menuClosed();
        QVERIFY(m_port->ran.last().contains(QLatin1String("__clearHighlight")));

        // After the engine is gone the hooks do nothing and the checks answer false.
        m_engine.reset();
        hooks.duplicate();
        hooks.remove();
        hooks.replace();
        hooks.menuClosed();
        // Still the three entries from before the reset, although the test's callbacks would have
        // added more.
        QCOMPARE(called.size(), 3);
        QVERIFY(!hooks.canDuplicate());
        QVERIFY(!hooks.canReplace());
    }

    void wrappersEscapeTheScript()
    {
        // The script holds the characters that could end a quoted string or a script element
        // early: both kinds of quote, a backslash, a line break and a closing script tag.
        const QString script = QStringLiteral("'</script>\"\\\n'");
        const QString wrapped = PageCallLayer::wrapScript(script);
        // "\'<\/script>\"\\\n\'" in the page: every quote, backslash and line break escaped.
        const QString literal = QStringLiteral("\"\\'<\\/script>\\\"\\\\\\n\\'\"");
        QVERIFY2(wrapped.contains(literal), qPrintable(wrapped));
        // In a JavaScript string "<\/" means the same as "</", so the page evaluates the original
        // text while the tag itself never appears in the wrapped script.
        QVERIFY(!wrapped.contains(QLatin1String("</script>")));
        // The awaited wrapper also carries the request id as a quoted string, which the page needs
        // to send its answer back under the right call.
        QVERIFY(PageCallLayer::wrapAsyncScript(script, QStringLiteral("call-3")).contains(QLatin1String("\"call-3\"")));
    }
};

KINORA_TEST_GUILESS_MAIN(PreviewEngineCallsTest)
#include "tst_preview_engine_calls.moc"

