// The engine's page commands on a fake web view: the texts they send, what they do with
// the page's answers and failures, and the live-style channel's coalescing.
#include "FakeEnginePorts.h"

#include "preview/PageCallLayer.h"
#include "preview/PageCommands.h"
#include "preview/PreviewEngine.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

class PageCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    FakeWebViewPort *m_port = nullptr;
    std::unique_ptr<PreviewEngine> m_engine;

    // The scripts sent so far that contain `text`, as the page received them.
    QStringList sent(const QString &text) const
    {
        QStringList out;
        for (const QString &script : m_port->ran) {
            if (script.contains(text))
                out << script;
        }
        return out;
    }

    // Answers the oldest waiting script with `value` (an envelope).
    void answerNext(const QVariant &value)
    {
        QVERIFY(!m_port->waiting.empty());
        auto [script, done] = std::move(m_port->waiting.front());
        m_port->waiting.erase(m_port->waiting.begin());
        done(value);
    }

    static QString wrapped(const QString &script) { return PageCallLayer::wrapScript(script); }

private slots:
    void init()
    {
        auto port = std::make_unique<FakeWebViewPort>();
        m_port = port.get();
        m_engine = std::make_unique<PreviewEngine>(std::move(port), std::make_unique<FakeClock>());
        m_engine->setPreviewTempBase(m_temp.path());
        m_engine->setPrinter([](const QString &) {});
    }

    void cleanup() { m_engine.reset(); }

    void scriptTexts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seek at 0") << seekProjectScript(0) << QStringLiteral("window.__seekProject(0.0)");
        QTest::newRow("seek at 2.5") << seekProjectScript(2.5) << QStringLiteral("window.__seekProject(2.5)");
        QTest::newRow("deselect") << deselectElementScript() << QStringLiteral("window.__deselectElement?.()");
        QTest::newRow("select, whole page")
            << selectBySelectorScript(QStringLiteral("[data-pw-added=\"pw-text-1\"]"), std::nullopt)
            << QStringLiteral("window.__selectBySelector(\"[data-pw-added=\\\"pw-text-1\\\"]\", \"\")");
        // A backslash at the end must not swallow the closing quote: the selector stays a
        // string and cannot run code of its own.
        QTest::newRow("select, quote and backslash")
            << selectBySelectorScript(QStringLiteral("a'b\\"), QStringLiteral("scene-0'); alert(1); ('"))
            << QStringLiteral("window.__selectBySelector(\"a\\'b\\\\\", \"scene-0\\'); alert(1); (\\'\")");
        QTest::newRow("live style")
            << previewStyleScript(QStringLiteral("pw-text-1"),
                                  LiveStyle{12.0, std::nullopt, std::nullopt, 48.0, std::optional<double>(), QStringLiteral("pre"), 0.5})
            << QStringLiteral("window.__pwPreviewStyle(\"pw-text-1\", {left:12.0,fontSize:48.0,maxWidth:null,whiteSpace:\"pre\",opacity:0.5})");
        QTest::newRow("live style, max width")
            << previewStyleScript(QStringLiteral("k\"</script>"), LiveStyle{std::nullopt, 3.25, 640.0, std::nullopt,
                                                                               std::optional<double>(800.0), std::nullopt, std::nullopt})
            << QStringLiteral("window.__pwPreviewStyle(\"k\\\"<\\/script>\", {top:3.25,width:640.0,maxWidth:800.0})");
    }

    void scriptTexts()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QCOMPARE(script, expected);
    }

    void seekSendsItsScriptAndLogsFailures()
    {
        m_port->page = [](const QString &) { return FakeWebViewPort::thrown(QStringLiteral("no page")); };
        bool done = false;
        m_engine->seekProject(0, [&done] { done = true; });
        QVERIFY(done);
        QCOMPARE(m_port->ran.last(), wrapped(QStringLiteral("window.__seekProject(0.0)")));
        QCOMPARE(m_engine->jsLog().size(), 1);
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("seekProject"));
        QCOMPARE(m_engine->jsLog().last().severity, JSLogSeverity::debug);
        QCOMPARE(m_engine->jsLog().last().jsSnippet, QStringLiteral("window.__seekProject(0.0)"));
    }

    void selectionFollowsThePageAnswer()
    {
        QVariant answer = QVariantMap{{"tag", "div"}, {"pwKey", "pw-text-1"},
                                      {"rect", QVariantMap{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 90}}}};
        m_port->page = [&answer](const QString &) { return FakeWebViewPort::envelope(answer); };
        QSignalSpy changed(m_engine.get(), &PreviewEngine::selectedElementChanged);
        m_engine->selectBySelector(QStringLiteral("#pw-text-1"), QStringLiteral("scene-0"));
        QVERIFY(m_engine->selectedElement());
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>(QStringLiteral("pw-text-1")));
        QCOMPARE(m_engine->selectedElement()->boundingRect, QRectF(10, 20, 300, 90));
        QCOMPARE(changed.count(), 1);

        // The page answers null while it edits text: the selection stays as it was.
        answer = QVariant::fromValue(nullptr);
        m_engine->selectBySelector(QStringLiteral("#other"), std::nullopt);
        QCOMPARE(m_engine->selectedElement()->addedKey, std::optional<QString>(QStringLiteral("pw-text-1")));
        QVERIFY(m_engine->jsLog().isEmpty());

        // A failure is logged as a warning and leaves the selection too.
        m_port->page = [](const QString &) { return FakeWebViewPort::thrown(QStringLiteral("SyntaxError")); };
        m_engine->selectBySelector(QStringLiteral("##"), std::nullopt);
        QVERIFY(m_engine->selectedElement());
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("selectBySelector"));
        QCOMPARE(m_engine->jsLog().last().severity, JSLogSeverity::warning);

        // Deselecting drops the engine's selection even when the page call fails.
        m_engine->deselectElement();
        QVERIFY(!m_engine->selectedElement());
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("deselectElement"));
        QCOMPARE(m_port->ran.last(), wrapped(QStringLiteral("window.__deselectElement?.()")));
    }

    void restyleSendsTheElementSafely()
    {
        SceneElement element;
        element.kind = SceneElement::Kind::text;
        element.key = QStringLiteral("pw-text-1");
        element.text = QStringLiteral("a </script> b");
        const std::optional<QString> json = elementSpecJson(element);
        QVERIFY(json);
        QVERIFY(json->contains(QLatin1String("a <\\/script> b")));
        QVERIFY(!json->contains(QLatin1String("</")));

        // The call is awaited: the page starts it and answers by request id. A rejected
        // restyle lands in the log with the short form of the call.
        m_port->page = [](const QString &) { return QVariant(true); };
        bool done = false;
        m_engine->restyleElement(element, [&done] { done = true; });
        QCOMPARE(sent(QStringLiteral("__pwRestyleElement")).size(), 1);
        QVERIFY(!done);
        m_port->listener->pageCallAnswered(QStringLiteral("call-1"),
                                           QJsonObject{{"ok", false}, {"error", "restyle threw"}});
        QVERIFY(done);
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("restyleElement"));
        QCOMPARE(m_engine->jsLog().last().severity, JSLogSeverity::error);
        QCOMPARE(m_engine->jsLog().last().jsSnippet, restyleElementLogText(*json).left(120));
        QVERIFY(m_engine->jsLog().last().jsSnippet.startsWith(QLatin1String("__pwRestyleElement({")));
    }

    void liveStyleKeepsOneScriptInFlightAndSendsOnlyTheNewest()
    {
        QSignalSpy inFlight(m_engine.get(), &PreviewEngine::previewJSInFlightChanged);
        m_engine->setPendingPreviewJS(QStringLiteral("style(1)"));
        m_engine->drainPendingPreviewJS();
        QVERIFY(m_engine->previewJSInFlight());
        QVERIFY(!m_engine->pendingPreviewJS());
        QCOMPARE(inFlight.count(), 1);
        QTRY_COMPARE(sent(QStringLiteral("style(")).size(), 1);

        // Three more while the first is in the page: each replaces the one before.
        for (const char *script : {"style(2)", "style(3)", "style(4)"}) {
            m_engine->setPendingPreviewJS(QString::fromLatin1(script));
            m_engine->drainPendingPreviewJS();
        }
        QCOMPARE(m_engine->pendingPreviewJS(), std::optional<QString>(QStringLiteral("style(4)")));
        // Any send the engine queued runs now.
        QCoreApplication::sendPostedEvents(m_engine.get(), QEvent::MetaCall);
        QCOMPARE(sent(QStringLiteral("style(")).size(), 1);

        // The first finishes (it failed: logged, the channel goes on) and the newest goes next.
        answerNext(FakeWebViewPort::thrown(QStringLiteral("no such key")));
        QCOMPARE(m_engine->jsLog().last().source, QStringLiteral("previewElementStyle"));
        QCOMPARE(m_engine->jsLog().last().severity, JSLogSeverity::debug);
        QVERIFY(m_engine->previewJSInFlight());
        QTRY_COMPARE(sent(QStringLiteral("style(")).size(), 2);
        QCOMPARE(m_port->ran.last(), wrapped(QStringLiteral("style(4)")));
        QVERIFY(sent(QStringLiteral("style(2)")).isEmpty());
        QVERIFY(sent(QStringLiteral("style(3)")).isEmpty());

        answerNext(FakeWebViewPort::envelope(true));
        QVERIFY(!m_engine->previewJSInFlight());
        QVERIFY(!m_engine->pendingPreviewJS());
        QCOMPARE(inFlight.count(), 4); // on, off and on again at once, off
    }

    void aNewPageEmptiesTheChannel()
    {
        m_engine->setPendingPreviewJS(QStringLiteral("style(old-in-flight)"));
        m_engine->drainPendingPreviewJS();
        QTRY_COMPARE(sent(QStringLiteral("style(")).size(), 1);
        m_engine->setPendingPreviewJS(QStringLiteral("style(old-pending)"));
        m_engine->drainPendingPreviewJS();

        m_engine->loadPage(QStringLiteral("<html></html>"), {});
        QVERIFY(!m_engine->pendingPreviewJS());
        QVERIFY(!m_engine->previewJSInFlight());

        // A style for the new page goes at once, although the old page never answered.
        m_engine->setPendingPreviewJS(QStringLiteral("style(new)"));
        m_engine->drainPendingPreviewJS();
        QTRY_COMPARE(sent(QStringLiteral("style(new)")).size(), 1);

        // The old page's late answer neither ends the new script's flight nor sends anything.
        answerNext(FakeWebViewPort::envelope(true));
        QVERIFY(m_engine->previewJSInFlight());
        QCoreApplication::sendPostedEvents(m_engine.get(), QEvent::MetaCall);
        QVERIFY(sent(QStringLiteral("style(old-pending)")).isEmpty());
    }

    void aScriptStoredBeforeTheLoadNeverReachesTheNewPage()
    {
        m_engine->setPendingPreviewJS(QStringLiteral("style(stale)"));
        m_engine->drainPendingPreviewJS(); // queued: not yet handed to the page
        m_engine->loadPage(QStringLiteral("<html></html>"), {});
        QCoreApplication::sendPostedEvents(m_engine.get(), QEvent::MetaCall);
        QVERIFY(sent(QStringLiteral("style(stale)")).isEmpty());
        QVERIFY(!m_engine->previewJSInFlight());
    }
};

KINORA_TEST_GUILESS_MAIN(PageCommandsTest)
#include "tst_page_commands.moc"
