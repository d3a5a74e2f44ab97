// The preview engine on a fake web view and a hand-driven clock, as the engine's tests drive it:
// a fresh engine per test, its printed lines, page readiness and loads.
#pragma once

#include "FakeEnginePorts.h"

#include "preview/PreviewEngine.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace kinora::preview::testing {

inline QJsonValue jsonBody(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// What a load answered, once it did.
struct Outcome
{
    bool called = false;
    LoadResult result = Done{};
};

class EngineTestBase : public QObject
{
protected:
    QTemporaryDir m_temp;
    FakeWebViewPort *m_port = nullptr;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    // The address of the page on show: a navigation's, once the view reported it loaded (or
    // the test put it there, as a view that never reports does); empty for the blank page.
    QUrl m_shown;

    // A new engine on a new fake view and clock, printing into m_lines.
    void startEngine()
    {
        auto port = std::make_unique<FakeWebViewPort>();
        auto clock = std::make_unique<FakeClock>();
        m_port = port.get();
        m_clock = clock.get();
        m_engine = std::make_unique<PreviewEngine>(std::move(port), std::move(clock));
        m_engine->setPreviewTempBase(m_temp.path());
        m_lines.clear();
        m_shown.clear();
        m_engine->setPrinter([this](const QString &line) { m_lines << line; });
    }

    // Whether `script` asks whether the page on show is another load's than the one it names
    // (by a query item of the page's address), as it is written or wrapped into a page call.
    bool asksOfAnotherPage(const QString &script) const
    {
        static const QRegularExpression asked(QStringLiteral(R"re(location\.search\)\.get\(\\?"([^"\\]+)\\?"\) === \\?"([^"\\]*)\\?")re"));
        const QRegularExpressionMatch match = asked.match(script);
        return match.hasMatch() && QUrlQuery(m_shown).queryItemValue(match.captured(1)) != match.captured(2);
    }

    // A page whose readiness flags are as given.
    void pageReady(bool project, bool elements)
    {
        m_port->page = [this, project, elements](const QString &script) {
            if (asksOfAnotherPage(script))
                return FakeWebViewPort::envelope(false);
            if (script.contains(QLatin1String("__projectReady")) && script.contains(QLatin1String("__pwElementsReady")))
                return FakeWebViewPort::envelope(project && elements);
            if (script.contains(QLatin1String("__projectReady")))
                return FakeWebViewPort::envelope(project);
            if (script.contains(QLatin1String("__pwElementsReady")))
                return FakeWebViewPort::envelope(elements);
            return FakeWebViewPort::envelope(QVariant());
        };
    }

    int ranCount(const char *text) const
    {
        int n = 0;
        for (const QString &script : m_port->ran)
            n += script.contains(QLatin1String(text)) ? 1 : 0;
        return n;
    }

    void load(Outcome &outcome, const QString &html = QStringLiteral("<html></html>"))
    {
        m_engine->loadPage(html, [&outcome](const LoadResult &result) {
            outcome.called = true;
            outcome.result = result;
        });
    }

    void finishNavigation(quint64 id)
    {
        for (const auto &load : m_port->loads) {
            if (load.id == id)
                m_shown = load.url;
        }
        m_port->listener->navigationFinished(id);
        QCoreApplication::processEvents(); // outcomes are handled one turn later
    }
};

} // namespace kinora::preview::testing
