#pragma once

// A window's controller on a fake web view: the page answers every script at once (awaited
// calls one event later), loads finish when the test says so, and the desktop services
// and frame extraction are recorders the test reads.
#include "preview/FakeEnginePorts.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "platform/desktop/DesktopProgress.h"
#include "platform/desktop/SystemWake.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kinora::testing {

// An element of `kind` named after its page key.
inline SceneElement makeElement(SceneElement::Kind kind, const QString &key)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.key = key;
    e.name = key;
    return e;
}

struct RecordingProgress final : platform::ProgressIndicator
{
    QStringList calls;
    void reset() override { calls << QStringLiteral("reset"); }
    void setProgress(double fraction) override { calls << QStringLiteral("set %1").arg(fraction); }
};

// Extractions wait for the test to finish them.
struct PendingExtractions
{
    struct Job
    {
        AssetBytes video;
        double longEdge = 0;
        std::function<void(std::optional<FrameSetInfo>)> done;
    };
    QSet<QString> cached; // "key/count" of sets the cache holds
    std::vector<Job> jobs;

    FrameSets sets()
    {
        FrameSets s;
        s.exists = [this](const QString &key, qint64 count) { return cached.contains(key + "/" + QString::number(count)); };
        s.extract = [this](const AssetBytes &video, double longEdge, double, QObject *,
                           std::function<void(std::optional<FrameSetInfo>)> done) {
            jobs.push_back({video, longEdge, std::move(done)});
        };
        return s;
    }
    void finishNext(std::optional<FrameSetInfo> result)
    {
        QVERIFY(!jobs.empty());
        Job job = std::move(jobs.front());
        jobs.erase(jobs.begin());
        job.done(result);
    }
};

class ControllerRig
{
public:
    // `frames`: the frame sets the controller uses; the test-driven `extractions` when absent.
    explicit ControllerRig(Project &project, ProjectDocument *document = nullptr,
                           std::optional<FrameSets> frames = std::nullopt)
    {
        auto port = std::make_unique<FakeWebViewPort>();
        auto clock = std::make_unique<FakeClock>();
        this->port = port.get();
        this->clock = clock.get();
        this->port->page = [this](const QString &script) { return answer(script); };

        ControllerServices services;
        services.makeEngine = [&port, &clock] {
            return std::make_unique<preview::PreviewEngine>(std::move(port), std::move(clock));
        };
        services.dockProgress = progress;
        services.wake = &wake;
        services.revealFile = [this](const QString &path) {
            revealed << path;
            return revealable;
        };
        services.frames = frames ? *frames : extractions.sets();
        controller = std::make_unique<ProjectController>(project, document, std::move(services));
        engine().setPreviewTempBase(temp.path());
        engine().setPrinter([this](const QString &line) { lines << line; });
        controller->previewSync().setPrinter([this](const QString &line) { lines << line; });
        controller->previewCapture().setTransport(preview::FrameTransport::pageCall);
        controller->previewCapture().setSnapshotter([](std::function<void(QImage)> done) {
            QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::gray);
            done(image);
        });
    }

    // The value of the double-quoted JavaScript string literal that starts at `quote`, read
    // the way the page reads it; nothing when no complete literal starts there. `end` gets
    // the index after its closing quote.
    static std::optional<QString> readJsString(const QString &text, qsizetype quote, qsizetype *end = nullptr)
    {
        if (quote < 0 || quote >= text.size() || text.at(quote) != QLatin1Char('"'))
            return std::nullopt;
        QString out;
        for (qsizetype i = quote + 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"')) {
                if (end)
                    *end = i + 1;
                return out;
            }
            if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
                out += c;
                continue;
            }
            const QChar e = text.at(++i);
            switch (e.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'v': out += QLatin1Char('\v'); break;
            case 'u':
                out += QChar(char16_t(text.mid(i + 1, 4).toUShort(nullptr, 16)));
                i += 4;
                break;
            case 'x':
                out += QChar(char16_t(text.mid(i + 1, 2).toUShort(nullptr, 16)));
                i += 2;
                break;
            default: out += e; break; // \\ \" \' \/
            }
        }
        return std::nullopt;
    }

    // The values of the double-quoted string literals of a script, in order.
    static QStringList jsStringLiterals(const QString &script)
    {
        QStringList values;
        qsizetype i = script.indexOf(QLatin1Char('"'));
        while (i >= 0) {
            qsizetype end = -1;
            const std::optional<QString> value = readJsString(script, i, &end);
            if (!value)
                break;
            values << *value;
            i = script.indexOf(QLatin1Char('"'), end);
        }
        return values;
    }

    // The script a page call carries: the literal the call layer hands to eval.
    static QString unwrapped(const QString &wrapped)
    {
        static const QLatin1String marker("(0,eval)(");
        const qsizetype at = wrapped.indexOf(marker);
        if (at < 0)
            return wrapped;
        return readJsString(wrapped, at + marker.size()).value_or(wrapped);
    }

    preview::PreviewEngine &engine() { return controller->engine(); }

    // Page scripts that ran containing `text`.
    QStringList ranWith(const QString &text) const
    {
        QStringList found;
        for (const QString &script : scripts)
            if (script.contains(text))
                found << script;
        return found;
    }
    // How often the page was rebuilt: loaded whole, or changed in place.
    int loadCount() const { return navigationCount() + int(ranWith(QStringLiteral("__pwReplaceCompositions")).size()); }
    // How often the page was loaded whole.
    int navigationCount() const { return int(port->loads.size()); }

    // Ends the newest navigation and lets the load and what follows it run.
    void finishNavigation()
    {
        QVERIFY(!port->loads.empty());
        port->listener->navigationFinished(port->loads.back().id);
        settle();
    }
    // Lets queued work (page events, awaited answers) run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // A page event as the page posts it.
    void post(const QByteArray &json)
    {
        port->listener->pageMessage(QJsonDocument::fromJson(json).object());
        settle();
    }

    QTemporaryDir temp;
    FakeWebViewPort *port = nullptr;
    FakeClock *clock = nullptr;
    std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>();
    platform::WakeSource wake;
    QStringList revealed;
    bool revealable = true; // what the file manager answers
    PendingExtractions extractions;
    QStringList lines;
    QStringList scripts; // every script the page ran, unwrapped
    QVariantMap selectAnswer{{"tag", "div"}};
    // The value an awaited call answers, by its script (unwrapped); null when unset.
    std::function<QVariant(const QString &script)> awaitedAnswer;
    std::unique_ptr<ProjectController> controller;

private:
    QObject m_context; // queued answers die with the rig

    QVariant answer(const QString &wrapped)
    {
        const QString script = unwrapped(wrapped);
        static const QRegularExpression asyncId(QStringLiteral("var id=\"(call-\\d+)\""));
        if (const auto match = asyncId.match(wrapped); match.hasMatch()) {
            scripts << script;
            const QString id = match.captured(1);
            const QJsonValue value = awaitedAnswer ? QJsonValue::fromVariant(awaitedAnswer(script)) : QJsonValue();
            QMetaObject::invokeMethod(
                &m_context,
                [this, id, value] {
                    if (port && port->listener)
                        port->listener->pageCallAnswered(id, QJsonObject{{"ok", true}, {"value", value}});
                },
                Qt::QueuedConnection);
            return true;
        }
        scripts << script;
        if (script.contains(QLatin1String("__projectReady")) || script.contains(QLatin1String("__pwElementsReady")))
            return FakeWebViewPort::envelope(true);
        if (script.contains(QLatin1String("__selectBySelector")))
            return FakeWebViewPort::envelope(selectAnswer);
        return FakeWebViewPort::envelope(QVariant());
    }
};

} // namespace kinora::testing
