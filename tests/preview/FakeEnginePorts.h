#pragma once

// A web view port and a clock that tests drive by hand.
#include "preview/EngineClock.h"
#include "preview/WebViewPort.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <vector>

class FakeClock final : public kinora::preview::EngineClock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }

    void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) override
    {
        // The sequence number breaks ties, so timers due at the same moment fire in the order they
        // were scheduled.
        m_timers.push_back({m_now + delay, m_sequence++, context, std::move(callback)});
        ++scheduled;
    }

    // Moves time on, firing every timer that falls due, in time order.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            // Searched afresh each round because a callback may add timers: advancing by 100 ms,
            // one that fires at 40 and asks for 50 more sees that second timer fire at 90 in the
            // same call.
            auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_timers.end() || next->due > until)
                break;
            // Taken out before it runs: its callback may call callAfter, which can reallocate the
            // list and leave `next` dangling.
            Timer timer = std::move(*next);
            m_timers.erase(next);
            m_now = timer.due;
            // A timer whose context has been destroyed, or was null from the start, is dropped
            // without running.
            if (timer.context)
                timer.callback();
        }
        m_now = until;
    }

    int pendingTimers() const { return int(m_timers.size()); }
    int scheduled = 0;

private:
    struct Timer
    {
        std::chrono::milliseconds due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    std::chrono::milliseconds m_now{1000000};
    quint64 m_sequence = 0;
    std::vector<Timer> m_timers;
};

class FakeWebViewPort final : public kinora::preview::WebViewPort
{
public:
    struct Load
    {
        QUrl url;
        quint64 id;
    };

    // Like the real view, answers what it still owes when it goes (with nothing).
    ~FakeWebViewPort() override
    {
        // Moved out first, so a script that one of these callbacks runs cannot change the list
        // being walked.
        auto owed = std::move(waiting);
        for (auto &[script, done] : owed)
            done(QVariant());
    }

    void setListener(Listener *listener) override { this->listener = listener; }
    void setUserScripts(const QList<kinora::preview::UserScript> &list) override { scripts = list; }

    quint64 load(const QUrl &url) override
    {
        // Ids count from 1, which leaves 0 free to mean no load.
        loads.push_back({url, ++m_nextId});
        return m_nextId;
    }

    // Scripts are answered by `page` at once when set, else kept for the test to answer.
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        ran << script;
        if (page)
            done(page(script));
        else
            waiting.push_back({script, std::move(done)});
    }

    QWidget *widget() override { return nullptr; }
    void setContextMenuServices(kinora::preview::ContextMenuServices hooks) override { menuHooks = std::move(hooks); }

    static QVariant envelope(const QVariant &value) { return QVariantMap{{"ok", true}, {"value", value}}; }
    static QVariant thrown(const QString &error) { return QVariantMap{{"ok", false}, {"error", error}}; }

    Listener *listener = nullptr;
    kinora::preview::ContextMenuServices menuHooks;
    QList<kinora::preview::UserScript> scripts;
    std::vector<Load> loads;
    QStringList ran;
    std::function<QVariant(const QString &script)> page;
    std::vector<std::pair<QString, std::function<void(const QVariant &)>>> waiting;

private:
    quint64 m_nextId = 0;
};
