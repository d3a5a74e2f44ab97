// The port whose view is made late: what is sent before the view exists reaches it once made,
// in order, with navigation ids and answers as if the view had been there all along.
#include "FakeEnginePorts.h"

#include "preview/DeferredWebViewPort.h"

#include <QJsonObject>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

// Hears what the port reports, in order.
class Recorder final : public WebViewPort::Listener
{
public:
    void navigationFinished(quint64 id) override { heard << QStringLiteral("finished %1").arg(id); }
    void navigationFailed(quint64 id, const QString &error) override
    {
        heard << QStringLiteral("failed %1: %2").arg(id).arg(error);
    }
    void renderProcessTerminated() override { heard << QStringLiteral("terminated"); }
    void pageMessage(const QJsonValue &body) override { heard << QStringLiteral("message ") + body.toString(); }
    void pageCallAnswered(const QString &id, const QJsonValue &) override { heard << QStringLiteral("answer ") + id; }

    QStringList heard;
};

} // namespace

class DeferredViewPortTest : public QObject
{
    Q_OBJECT

    FakeWebViewPort *m_view = nullptr; // owned by the port once made
    int m_made = 0;

    DeferredWebViewPort makePort()
    {
        return DeferredWebViewPort([this] {
            auto view = std::make_unique<FakeWebViewPort>();
            m_view = view.get();
            ++m_made;
            return view;
        });
    }

private slots:
    void init()
    {
        m_view = nullptr;
        m_made = 0;
    }

    void nothingIsMadeUntilAskedAndHeldWorkArrivesInOrder()
    {
        DeferredWebViewPort port = makePort();
        Recorder recorder;
        port.setListener(&recorder);
        port.setUserScripts({UserScript{QStringLiteral("first"), QStringLiteral("1")}});
        port.setUserScripts({UserScript{QStringLiteral("runtime"), QStringLiteral("2")}});
        bool duplicated = false;
        ContextMenuServices hooks;
        hooks.duplicate = [&duplicated] { duplicated = true; };
        port.setContextMenuServices(hooks);
        QVariantList answers;
        port.runJavaScript(QStringLiteral("before"), [&answers](const QVariant &value) { answers << value; });
        const quint64 first = port.load(QUrl(QStringLiteral("file:///a.html")));
        port.runJavaScript(QStringLiteral("between"), [&answers](const QVariant &value) { answers << value; });
        const quint64 second = port.load(QUrl(QStringLiteral("file:///b.html")));

        QCOMPARE(m_made, 0);
        QVERIFY(!port.isCreated());
        QVERIFY(port.widget() == nullptr);
        QVERIFY(first != 0 && second != 0 && first != second);
        QVERIFY(answers.isEmpty());

        port.create();
        QCOMPARE(m_made, 1);
        QVERIFY(port.isCreated());
        QCOMPARE(m_view->scripts.size(), 1);
        QCOMPARE(m_view->scripts.first().name, QStringLiteral("runtime"));
        QVERIFY(m_view->menuHooks.duplicate);
        m_view->menuHooks.duplicate();
        QVERIFY(duplicated);
        // Scripts and loads reach the view in the order they were made.
        QCOMPARE(m_view->ran, (QStringList{QStringLiteral("before"), QStringLiteral("between")}));
        QCOMPARE(m_view->loads.size(), size_t(2));
        QCOMPARE(m_view->loads[0].url, QUrl(QStringLiteral("file:///a.html")));
        QCOMPARE(m_view->loads[1].url, QUrl(QStringLiteral("file:///b.html")));
        // The view's answers reach the scripts' callers.
        auto owed = std::move(m_view->waiting);
        QCOMPARE(owed.size(), size_t(2));
        owed[0].second(QVariant(1));
        owed[1].second(QVariant(2));
        QCOMPARE(answers, (QVariantList{1, 2}));

        // A second request makes no second view.
        port.create();
        QCOMPARE(m_made, 1);
    }

    // What the view reports carries the ids the port handed out, before and after the view was made.
    void navigationIdsAreThePortsOwn()
    {
        DeferredWebViewPort port = makePort();
        Recorder recorder;
        port.setListener(&recorder);
        const quint64 held = port.load(QUrl(QStringLiteral("file:///a.html")));
        port.create();
        // The view counts its own navigations; one it started before the port asked differs.
        m_view->load(QUrl(QStringLiteral("file:///own.html")));
        const quint64 later = port.load(QUrl(QStringLiteral("file:///b.html")));
        QVERIFY(later != held);
        QCOMPARE(m_view->loads.size(), size_t(3));

        m_view->listener->navigationFinished(m_view->loads[0].id);
        m_view->listener->navigationFailed(m_view->loads[2].id, QStringLiteral("gone"));
        m_view->listener->navigationFinished(m_view->loads[1].id);
        m_view->listener->renderProcessTerminated();
        m_view->listener->pageMessage(QJsonValue(QStringLiteral("hello")));
        m_view->listener->pageCallAnswered(QStringLiteral("7"), QJsonObject{});
        QCOMPARE(recorder.heard, (QStringList{QStringLiteral("finished %1").arg(held),
                                              QStringLiteral("failed %1: gone").arg(later),
                                              QStringLiteral("finished 0"), QStringLiteral("terminated"),
                                              QStringLiteral("message hello"), QStringLiteral("answer 7")}));
    }

    // Once made, the view is used directly.
    void afterCreationCallsPassStraightThrough()
    {
        DeferredWebViewPort port = makePort();
        port.create();
        port.setUserScripts({UserScript{QStringLiteral("late"), QStringLiteral("3")}});
        QCOMPARE(m_view->scripts.size(), 1);
        QVariant answer;
        m_view->page = [](const QString &script) { return QVariant(script + QStringLiteral(" ran")); };
        port.runJavaScript(QStringLiteral("now"), [&answer](const QVariant &value) { answer = value; });
        QCOMPARE(answer, QVariant(QStringLiteral("now ran")));
    }
};

KINORA_TEST_GUILESS_MAIN(DeferredViewPortTest)
#include "tst_deferred_view_port.moc"
