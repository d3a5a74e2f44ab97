// Capture calls and the filmstrip thumbnails on a fake web view: the texts sent to the page,
// how frame answers are read and refused, and the thumbnail rules (one snapshot at a time,
// warm-up first, epochs that void older work).
#include "FakeEnginePorts.h"

#include "model/VideoScene.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"
#include "preview/support/PageTestKit.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

using testkit::uniform;

QVariantMap frameAnswer(const QByteArray &rgba, int srcW, int srcH, int outW, int outH)
{
    return {{"data", QString::fromLatin1(rgba.toBase64())}, {"srcWidth", srcW}, {"srcHeight", srcH},
            {"outWidth", outW}, {"outHeight", outH}};
}

} // namespace

class PreviewCaptureTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    FakeWebViewPort *m_port = nullptr;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<PreviewCapture> m_capture;
    // Awaited calls the page has started: request id and the script inside.
    QList<std::pair<QString, QString>> m_calls;
    std::vector<std::function<void(QImage)>> m_snapshots;

    // The page: ready at once; awaited calls are started and left for the test to answer.
    void installPage()
    {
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
    }

    void loadReadyPage()
    {
        bool done = false;
        m_engine->loadPage(QStringLiteral("<html></html>"), [&done](const LoadResult &) { done = true; });
        m_port->listener->navigationFinished(m_port->loads.back().id);
        QTRY_VERIFY(done);
        QVERIFY(m_engine->isProjectLoaded());
        // The engine's first load waits for its picture to be out; the page says it is, and the
        // calls counted below are the captures' own.
        for (qsizetype i = m_calls.size() - 1; i >= 0; --i) {
            if (m_calls.at(i).second.contains(QLatin1String("__pwShownPictureOut"))) {
                answer(int(i), true);
                m_calls.removeAt(i);
            }
        }
        QVERIFY(!m_engine->holdsPicture());
    }

    void answer(int index, const QJsonValue &value)
    {
        m_port->listener->pageCallAnswered(m_calls.at(index).first, QJsonObject{{"ok", true}, {"value", value}});
    }
    void fail(int index)
    {
        m_port->listener->pageCallAnswered(m_calls.at(index).first, QJsonObject{{"ok", false}, {"error", "gone"}});
    }

    static ScenePtr scene(double duration, std::optional<QString> composition = QStringLiteral("scene-0"))
    {
        auto s = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), duration);
        s->setCompositionID(composition);
        s->setFilmstrip(QList<FilmstripImage>(ThumbnailGenerator::slotCount(duration)));
        return s;
    }

    static QImage picture()
    {
        QImage image(480, 270, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }

private slots:
    void init()
    {
        auto port = std::make_unique<FakeWebViewPort>();
        auto clock = std::make_unique<FakeClock>();
        m_port = port.get();
        m_clock = clock.get();
        m_engine = std::make_unique<PreviewEngine>(std::move(port), std::move(clock));
        m_engine->setPreviewTempBase(m_temp.path());
        m_engine->setPrinter([](const QString &) {});
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        m_capture->setTransport(FrameTransport::pageCall);
        m_capture->setSnapshotter([this](std::function<void(QImage)> done) { m_snapshots.push_back(std::move(done)); });
        m_calls.clear();
        m_snapshots.clear();
        installPage();
    }

    void cleanup()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void noFramesFromAPageThatIsNotReady()
    {
        // A load whose page never reports ready fails, and nothing is captured from it.
        m_port->page = [](const QString &) { return FakeWebViewPort::envelope(false); };
        LoadResult result = Done{};
        m_engine->loadPage(QStringLiteral("<html></html>"), [&result](const LoadResult &r) { result = r; });
        m_port->listener->navigationFinished(m_port->loads.back().id);
        QCoreApplication::processEvents();
        m_clock->advance(20s);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, LoadError::Kind::notReady);
        const int sent = m_port->ran.size();
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::raw, [&got](auto r) { got = std::move(r); });
        QVERIFY(got && !got->ok());
        QCOMPARE(got->error().kind, CaptureError::Kind::notLoaded);
        std::optional<std::optional<QImage>> image;
        m_capture->captureFrameImage(QStringLiteral("scene-0"), FrameProcessing::raw, [&image](auto i) { image = i; });
        QVERIFY(image && !image->has_value());
        QCOMPARE(m_port->ran.size(), sent);
    }

    void captureTextsEscapeTheId()
    {
        loadReadyPage();
        const QString id = QStringLiteral("it's\\ </script>");
        m_capture->captureFrame(id, FrameProcessing::processed, [](auto) {});
        m_capture->warmupComposition(id, WarmUpFor::captures, [] {});
        m_capture->prerollComposition(id);
        QCOMPARE(m_calls.size(), 2);
        QVERIFY(m_calls.at(0).second.contains(jsString(QStringLiteral("window.__captureFrameBase64(%1, true, true)").arg(jsString(id)))));
        QVERIFY(m_calls.at(1).second.contains(jsString(QStringLiteral("window.__warmupComposition(%1)").arg(jsString(id)))));
        QVERIFY(m_port->ran.last().contains(jsString(QStringLiteral("window.__prerollComposition && window.__prerollComposition(%1)").arg(jsString(id)))));
        m_capture->warmupComposition(id, WarmUpFor::view, [] {});
        QCOMPARE(m_calls.size(), 3);
        QVERIFY(m_calls.at(2).second.contains(jsString(QStringLiteral("window.__warmupComposition(%1, 'view')").arg(jsString(id)))));
        QVERIFY(PreviewCapture::socketCaptureScript(id, FrameProcessing::raw, FrameScale::canvas, QStringLiteral("ws://127.0.0.1:1/x"),
                                                    QStringLiteral("f1"))
                    .contains(QLatin1String("var id = ") + jsString(id) + QLatin1String(", processed = false")));
        // A frame comes at the canvas size; a still keeps the supersampled picture.
        QVERIFY(PreviewCapture::socketCaptureScript(id, FrameProcessing::processed, FrameScale::canvas,
                                                    QStringLiteral("ws://127.0.0.1:1/x"), QStringLiteral("f1"))
                    .contains(QLatin1String("reduce = true;")));
        m_capture->captureFrameImage(id, FrameProcessing::processed, [](auto) {});
        QCOMPARE(m_calls.size(), 4);
        QVERIFY(m_calls.at(3).second.contains(jsString(QStringLiteral("window.__captureFrameBase64(%1, true, false)").arg(jsString(id)))));
    }

    void modeAndSettingTexts()
    {
        m_capture->setCaptureMode(true);
        QVERIFY(m_port->ran.last().contains(jsString(QStringLiteral("window.__setCaptureMode && window.__setCaptureMode(true)"))));
        m_capture->setMediaCornerRadius(QStringLiteral("scene-0"), QStringLiteral("pw-media-1"), 12);
        QVERIFY(m_port->ran.last().contains(jsString(
            QStringLiteral("window.__setMediaCornerRadius && window.__setMediaCornerRadius(\"scene-0\", \"pw-media-1\", 12.0)"))));
        m_capture->setMediaCursor(QStringLiteral("scene-0"), QStringLiteral("k"), QStringLiteral("{ \"scale\": 1.5 }"));
        QVERIFY(m_port->ran.last().contains(jsString(
            QStringLiteral("window.__setMediaCursor && window.__setMediaCursor(\"scene-0\", \"k\", {\"scale\":1.5})"))));
        m_capture->setMediaCursor(QStringLiteral("scene-0"), QStringLiteral("k"), QStringLiteral("null"));
        QVERIFY(m_port->ran.last().contains(QLatin1String("\\\"k\\\", null)")));
        // Text that is not a JSON object never reaches the page.
        const qsizetype before = m_port->ran.size();
        bool done = false;
        m_capture->setMediaCursor(QStringLiteral("scene-0"), QStringLiteral("k"), QStringLiteral("1); alert(1"),
                                  [&done] { done = true; });
        QVERIFY(done);
        QCOMPARE(m_port->ran.size(), before);
        // Mode calls log nothing, even when the page throws.
        m_port->page = [](const QString &) { return FakeWebViewPort::thrown(QStringLiteral("no function")); };
        m_capture->setCaptureMode(false);
        m_capture->beginDomCapture();
        QVERIFY(m_engine->jsLog().isEmpty());
    }

    void framesAreDecodedAndReduced()
    {
        loadReadyPage();
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::processed, [&got](auto r) { got = r; });
        answer(0, QJsonValue::fromVariant(frameAnswer(uniform(4, 2, 200, 100, 50, 128), 4, 2, 2, 1)));
        QVERIFY(got && got->ok());
        QCOMPARE((*got)->width(), 2);
        QCOMPARE((*got)->height(), 1);
        QCOMPARE((*got)->pixel(1, 0), 0x80643219u); // premultiplied (100, 50, 25) at alpha 128

        std::optional<QImage> image;
        m_capture->captureFrameImage(QStringLiteral("scene-0"), FrameProcessing::processed,
                                     [&image](std::optional<QImage> i) { image = i.value_or(QImage(1, 1, QImage::Format_Mono)); });
        answer(1, QJsonValue::fromVariant(frameAnswer(uniform(4, 2, 200, 100, 50, 128), 4, 2, 2, 1)));
        QVERIFY(image && !image->isNull());
        QCOMPARE(image->size(), QSize(4, 2)); // the still keeps the supersampled size
    }

    void badFramesAreErrors_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("kind");
        QTest::newRow("short data") << 0 << int(CaptureError::Kind::lengthMismatch);
        QTest::newRow("null") << 1 << int(CaptureError::Kind::noFrame);
        QTest::newRow("rejected") << 2 << int(CaptureError::Kind::pageFailed);
        QTest::newRow("zero width") << 3 << int(CaptureError::Kind::badSize);
        QTest::newRow("equal sizes, long data") << 4 << int(CaptureError::Kind::lengthMismatch);
    }

    void badFramesAreErrors()
    {
        loadReadyPage();
        QFETCH(int, how);
        QFETCH(int, kind);
        std::optional<Result<FrameBuffer, CaptureError>> got;
        std::optional<std::optional<QImage>> image;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::raw, [&got](auto r) { got = r; });
        m_capture->captureFrameImage(QStringLiteral("scene-0"), FrameProcessing::raw, [&image](auto i) { image = i; });
        for (int call = 0; call < 2; ++call) {
            switch (how) {
            case 0: answer(call, QJsonValue::fromVariant(frameAnswer(uniform(3, 2, 1, 1, 1, 1).left(20), 3, 2, 3, 2))); break;
            case 1: answer(call, QJsonValue::Null); break;
            case 2: fail(call); break;
            case 3: answer(call, QJsonValue::fromVariant(frameAnswer({}, 0, 2, 0, 2))); break;
            case 4: answer(call, QJsonValue::fromVariant(frameAnswer(uniform(3, 3, 1, 1, 1, 1), 3, 2, 3, 2))); break;
            }
        }
        QVERIFY(got && !got->ok());
        QCOMPARE(int(got->error().kind), kind);
        QVERIFY(image && !image->has_value());
        QVERIFY(m_engine->jsLog().isEmpty());
    }

    // A frame of an export names its export and number to the page, which may answer that
    // the frame equals an earlier one of that export instead of sending pixels.
    void unchangedAnswers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<qint64>("since"); // -1: an error of kind `kind`
        QTest::addColumn<int>("kind");
        const auto unchanged = [](const QVariant &since) {
            return QVariant(QVariantMap{{"unchanged", true}, {"since", since}, {"sceneTime", 0.4}});
        };
        QTest::newRow("an earlier frame") << unchanged(2) << qint64(2) << 0;
        QTest::newRow("the first frame") << unchanged(0) << qint64(0) << 0;
        QTest::newRow("this frame") << unchanged(4) << qint64(-1) << int(CaptureError::Kind::malformed);
        QTest::newRow("a later frame") << unchanged(5) << qint64(-1) << int(CaptureError::Kind::malformed);
        QTest::newRow("a fraction") << unchanged(1.5) << qint64(-1) << int(CaptureError::Kind::malformed);
        QTest::newRow("no frame named") << unchanged(QVariant()) << qint64(-1) << int(CaptureError::Kind::malformed);
        QTest::newRow("a text") << unchanged(QStringLiteral("1")) << qint64(-1) << int(CaptureError::Kind::malformed);
    }

    void unchangedAnswers()
    {
        QFETCH(QVariant, answer);
        QFETCH(qint64, since);
        QFETCH(int, kind);
        loadReadyPage();
        std::optional<Result<FrameBuffer, CaptureError>> got;
        CaptureTiming timing;
        bool readBack = false;
        const QString session = QStringLiteral("s\"1");
        m_capture->captureFrameAhead(QStringLiteral("scene-0"), FrameProcessing::processed, ReuseAsk{session, 4},
                                     [&readBack] { readBack = true; },
                                     [&got, &timing](auto r, const CaptureTiming &t) {
                                         got = r;
                                         timing = t;
                                     });
        QCOMPARE(m_calls.size(), 1);
        QVERIFY2(m_calls.at(0).second.contains(jsString(QStringLiteral("window.__captureFrameBase64(\"scene-0\", true, true, { session: %1, frame: 4 })")
                                                            .arg(jsString(session)))),
                 qPrintable(m_calls.at(0).second));
        this->answer(0, QJsonValue::fromVariant(answer));
        QVERIFY(got);
        if (since < 0) {
            QVERIFY(!got->ok());
            QCOMPARE(int(got->error().kind), kind);
            QVERIFY(!timing.unchangedSince);
            return;
        }
        QVERIFY(got->ok());
        QVERIFY((*got)->isNull());
        QVERIFY(readBack);
        QCOMPARE(timing.unchangedSince, std::optional<std::int64_t>(since));
        QCOMPARE(timing.sceneTime, std::optional<double>(0.4));
        // The socket's script asks the same way.
        QVERIFY(PreviewCapture::socketCaptureScript(QStringLiteral("scene-0"), FrameProcessing::processed, FrameScale::canvas,
                                                    QStringLiteral("ws://127.0.0.1:1/x"), QStringLiteral("f1"), ReuseAsk{session, 4})
                    .contains(QLatin1String("reuse = { session: ") + jsString(session) + QLatin1String(", frame: 4 },")));
    }

    // Without a reuse ask an "unchanged" answer is no frame at all.
    void unchangedWithoutAskIsRefused()
    {
        loadReadyPage();
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::processed, [&got](auto r) { got = r; });
        QVERIFY(!m_calls.at(0).second.contains(QLatin1String("session")));
        answer(0, QJsonValue::fromVariant(QVariantMap{{"unchanged", true}, {"since", 0}}));
        QVERIFY(got && !got->ok());
        QCOMPARE(int(got->error().kind), int(CaptureError::Kind::malformed));
    }

    void slotRule_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("slot");
        QTest::newRow("1.49") << 1.49 << 2;
        QTest::newRow("1.5") << 1.5 << 3;
        QTest::newRow("-0.3") << -0.3 << 0;
        QTest::newRow("-0.5") << -0.5 << -1;
        QTest::newRow("NaN") << qQNaN() << -1;
    }

    void slotRule()
    {
        QFETCH(double, time);
        QFETCH(int, slot);
        QCOMPARE(ThumbnailGenerator::slotFor(time).value_or(-1), slot);
        QCOMPARE(ThumbnailGenerator::slotCount(3.0), 6);
        QCOMPARE(ThumbnailGenerator::slotCount(3.2), 7);
        QCOMPARE(ThumbnailGenerator::slotCount(0), 1);
    }

    void nothingBeforeTheProjectLoads()
    {
        ThumbnailGenerator thumbs(*m_engine, *m_capture);
        const auto s = scene(3);
        thumbs.captureFilmstripFrameIfNeeded(s, 1.0);
        QVERIFY(m_calls.isEmpty());
        QVERIFY(m_snapshots.empty());
    }

    void warmUpFirstThenOneSnapshotAtATime()
    {
        loadReadyPage();
        ThumbnailGenerator thumbs(*m_engine, *m_capture);
        const auto s = scene(3);
        QSignalSpy changed(s.get(), &VideoScene::filmstripChanged);

        thumbs.captureFilmstripFrameIfNeeded(s, 1.49);
        QCOMPARE(m_calls.size(), 1); // the warm-up, no snapshot
        QVERIFY(m_calls.at(0).second.contains(QLatin1String("__warmupComposition")));
        QVERIFY(m_snapshots.empty());
        thumbs.captureFilmstripFrameIfNeeded(s, 1.49);
        QCOMPARE(m_calls.size(), 1); // still warming: nothing
        fail(0);                     // a failed warm-up still ends it
        QVERIFY(thumbs.isWarmed(QStringLiteral("scene-0")));
        QVERIFY(!thumbs.isWarmingUp(QStringLiteral("scene-0")));

        thumbs.captureFilmstripFrameIfNeeded(s, 1.49);
        QCOMPARE(m_snapshots.size(), size_t(1));
        QVERIFY(thumbs.captureInFlight());
        // While it runs, nothing else starts, also for another scene.
        const auto other = scene(2, std::nullopt);
        thumbs.captureFilmstripFrameIfNeeded(other, 0.2);
        thumbs.captureFilmstripFrameIfNeeded(s, 0.2);
        QCOMPARE(m_snapshots.size(), size_t(1));

        QImage big(960, 540, QImage::Format_ARGB32_Premultiplied);
        big.fill(Qt::blue);
        m_snapshots.front()(big);
        QVERIFY(!thumbs.captureInFlight());
        QCOMPARE(changed.count(), 1);
        const auto strip = s->filmstrip();
        QVERIFY(strip.at(2));
        QCOMPARE(strip.at(2)->width(), ThumbnailGenerator::snapshotWidth);
        QVERIFY(!strip.at(1) && !strip.at(3));

        // A filled slot is left alone; a time past the last slot does nothing.
        thumbs.captureFilmstripFrameIfNeeded(s, 1.2);
        thumbs.captureFilmstripFrameIfNeeded(s, 3.0);
        QCOMPARE(m_snapshots.size(), size_t(1));
        // A scene without a composition id goes straight to the snapshot.
        thumbs.captureFilmstripFrameIfNeeded(other, 0.2);
        QCOMPARE(m_snapshots.size(), size_t(2));
        m_snapshots.back()(QImage()); // a failed snapshot leaves the slot empty
        QVERIFY(!other->filmstrip().at(0));
        QVERIFY(!thumbs.captureInFlight());
    }

    // Once a warm-up is done, the slot of what the view shows by then is filled at once: the
    // next seek may not come for long.
    void aWarmUpIsFollowedByTheSnapshotOfWhatIsShown()
    {
        loadReadyPage();
        ThumbnailGenerator thumbs(*m_engine, *m_capture);
        const auto s = scene(3);
        thumbs.captureFilmstripFrameIfNeeded(s, 1.49);
        answer(0, true);
        QCOMPARE(m_snapshots.size(), size_t(1));
        m_snapshots.front()(picture());
        QVERIFY(s->filmstrip().at(2));

        // The playhead moved on while the scene warmed up: the slot shown then is the one filled.
        thumbs.resetFilmstrips({s});
        thumbs.captureFilmstripFrameIfNeeded(s, 0.2);
        thumbs.captureFilmstripFrameIfNeeded(s, 2.2);
        QCOMPARE(m_calls.size(), 2);
        answer(1, true);
        QCOMPARE(m_snapshots.size(), size_t(2));
        m_snapshots.back()(picture());
        QVERIFY(s->filmstrip().at(4));
        QVERIFY(!s->filmstrip().at(0));
    }

    void resetVoidsWorkInFlight()
    {
        loadReadyPage();
        ThumbnailGenerator thumbs(*m_engine, *m_capture);
        const auto s = scene(3);
        thumbs.captureFilmstripFrameIfNeeded(s, 2.6); // warm-up
        answer(0, true);
        thumbs.captureFilmstripFrameIfNeeded(s, 2.6); // snapshot for slot 5
        QCOMPARE(m_snapshots.size(), size_t(1));

        // Shortened to 1 s: two slots; the pending picture for slot 5 is dropped.
        s->setDuration(1.0);
        QSignalSpy changed(s.get(), &VideoScene::filmstripChanged);
        thumbs.resetFilmstrips({s});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s->filmstrip().size(), 2);
        QVERIFY(!thumbs.isWarmed(QStringLiteral("scene-0")));
        m_snapshots.front()(picture());
        QVERIFY(!thumbs.captureInFlight());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!s->filmstrip().at(0) && !s->filmstrip().at(1));

        // A reset with an unchanged duration and an empty strip notifies nobody.
        thumbs.resetFilmstrips({s});
        QCOMPARE(changed.count(), 1);

        // A warm-up that ends after a reset does not count as warmed in the new epoch.
        thumbs.captureFilmstripFrameIfNeeded(s, 0.5);
        QCOMPARE(m_calls.size(), 2);
        thumbs.resetFilmstrips({s});
        answer(1, true);
        QVERIFY(!thumbs.isWarmed(QStringLiteral("scene-0")));
        QVERIFY(!thumbs.isWarmingUp(QStringLiteral("scene-0")));

        // A reset during a snapshot of the same slot: the late picture is dropped.
        thumbs.captureFilmstripFrameIfNeeded(s, 0.5);
        answer(2, true);
        thumbs.captureFilmstripFrameIfNeeded(s, 0.5);
        QCOMPARE(m_snapshots.size(), size_t(2));
        thumbs.resetFilmstrips({s});
        m_snapshots.back()(picture());
        QVERIFY(!s->filmstrip().at(1));
    }

    // Pictures are kept by the look of their scene: a scene that looks again as it did (an
    // undo, a duplicate) gets them back at a reset; one that looks otherwise starts empty.
    void aLookSeenBeforeGetsItsPicturesBack()
    {
        loadReadyPage();
        ThumbnailGenerator thumbs(*m_engine, *m_capture);
        // Here a scene looks as its name and length say.
        thumbs.setPictureKey([](const VideoScene &s) { return (s.label() + QString::number(s.duration())).toUtf8(); });
        const auto s = scene(3);
        s->setLabel(QStringLiteral("Look A"));
        thumbs.captureFilmstripFrameIfNeeded(s, 1.2); // warm-up
        answer(0, true);
        QCOMPARE(m_snapshots.size(), size_t(1));
        m_snapshots.front()(picture());
        const FilmstripImage taken = s->filmstrip().at(2);
        QVERIFY(taken);

        // Edited: the old picture is not of this look.
        s->setLabel(QStringLiteral("Look B"));
        thumbs.resetFilmstrips({s});
        QCOMPARE(s->filmstrip(), QList<FilmstripImage>(6));
        // Undone: the picture of that look comes back at once, and nothing else.
        s->setLabel(QStringLiteral("Look A"));
        thumbs.resetFilmstrips({s});
        QList<FilmstripImage> expected(6);
        expected[2] = taken;
        QCOMPARE(s->filmstrip(), expected);
        // A duplicate of the same look has it too; a slot taken of it is of that look as well.
        const auto copy = scene(3, QStringLiteral("scene-1"));
        copy->setLabel(QStringLiteral("Look A"));
        thumbs.resetFilmstrips({copy});
        QCOMPARE(copy->filmstrip(), expected);
        // Another length is another look.
        s->setDuration(4);
        thumbs.resetFilmstrips({s});
        QCOMPARE(s->filmstrip(), QList<FilmstripImage>(8));

        // Only the latest looks are kept.
        for (int i = 0; i <= ThumbnailGenerator::rememberedLooks; ++i) {
            const auto other = scene(1, std::nullopt);
            other->setLabel(QStringLiteral("Other %1").arg(i));
            thumbs.captureFilmstripFrameIfNeeded(other, 0.2);
            QCOMPARE(m_snapshots.size(), size_t(2 + i));
            m_snapshots.back()(picture());
            QVERIFY(other->filmstrip().at(0));
        }
        thumbs.resetFilmstrips({copy});
        QCOMPARE(copy->filmstrip(), QList<FilmstripImage>(6));
    }
};

KINORA_TEST_MAIN(PreviewCaptureTest)
#include "tst_preview_capture.moc"
