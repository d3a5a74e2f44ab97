// Keeping the page in step on a fake page: one rebuild at a time with the next one
// coalesced, rebuilds deferred by an export, frame sets prepared and written back by
// element id, re-selection after a rebuild, the warm-up, the debounced filmstrip reset
// and the asset provider.
#include "ControllerRig.h"

#include "controller/Playhead.h"

#include "media/FrameSelection.h"
#include "preview/AssetSchemeHandler.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

namespace {

SceneElement videoElement(const QString &key, const QString &asset, const QString &framesKey, int frames)
{
    SceneElement e = makeElement(SceneElement::Kind::media, key);
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://") + asset;
    content.framesKey = framesKey;
    content.frameCount = frames;
    content.extractFps = 30;
    content.originalName = QStringLiteral("take.mov");
    e.content = content;
    return e;
}

} // namespace

class PreviewSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;

    ProjectController &controller() { return *m_rig->controller; }
    PreviewSync &sync() { return controller().previewSync(); }
    Project &project() { return *m_document->project(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }

    void finishRebuild()
    {
        m_rig->finishNavigation();
        QTRY_VERIFY(!sync().isRebuilding());
    }

private slots:
    void init()
    {
        m_document = ProjectDocument::createNew();
        project().addScene(QStringLiteral("Second"), 2);
        m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
    }

    void cleanup()
    {
        m_rig.reset();
        m_document.reset();
    }

    void aRebuildRunsItsStepsInOrder()
    {
        QStringList steps;
        controller().hooks().applyAnimation = [&](const ScenePtr &s, std::function<void()> done) {
            steps << QStringLiteral("animate %1 after %2 seeks")
                         .arg(s->label())
                         .arg(m_rig->ranWith(QStringLiteral("__seekProject")).size());
            done();
        };
        controller().hooks().rebuildKeyframeLayers = [&] { steps << "layers"; };
        project().setGlobalTime(3.5); // in the second scene
        QSignalSpy finished(&sync(), &PreviewSync::rebuildFinished);
        sync().refresh();
        QVERIFY(sync().isRebuilding());
        QCOMPARE(m_rig->loadCount(), 1);
        finishRebuild();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        // The scene under the playhead gets its timeline first and is shown at once; the other
        // scene's timeline follows the seek.
        QCOMPARE(steps, (QStringList{"animate Second after 0 seeks", "animate Scene 1 after 1 seeks", "layers"}));
        QVERIFY(m_rig->engine().isProjectLoaded());
        // One seek to the playhead, then the warm-up of the scene under it, which leaves the
        // seek's picture on the canvas: nothing draws it again after the warm-up.
        QStringList drawing;
        for (const QString &script : m_rig->scripts) {
            if (script.contains(QLatin1String("__seekProject")) || script.contains(QLatin1String("__warmupComposition")))
                drawing << script.section(QLatin1Char('('), 0, 0).trimmed();
        }
        QCOMPARE(drawing, (QStringList{"window.__seekProject", "window.__warmupComposition"}));
        QCOMPARE(m_rig->ranWith(QStringLiteral("__seekProject(3.5)")).size(), 1);
        const QStringList warm = m_rig->ranWith(QStringLiteral("__warmupComposition"));
        QCOMPARE(warm.size(), 1);
        QVERIFY(warm.first().contains(scene(1)->compositionID().value()));
        // For the view: the export's supersampled capture targets are not made for the preview.
        QVERIFY(warm.first().contains(QLatin1String("'view'")));
        // Every filmstrip was reset to its slots.
        QCOMPARE(scene(0)->filmstrip().size(), 6);
        QCOMPARE(scene(1)->filmstrip().size(), 4);
    }

    void refreshesDuringARebuildRunOnceAfterIt()
    {
        sync().refresh(QList<ScenePtr>{scene(0)});
        QCOMPARE(m_rig->loadCount(), 1);
        sync().refresh(QList<ScenePtr>{scene(1)});
        sync().refresh(QList<ScenePtr>{scene(1)});
        QCOMPARE(m_rig->loadCount(), 1); // no second load while the first is under way
        QVERIFY(sync().hasQueuedRebuild());
        scene(1)->setFilmstrip({std::make_shared<const QImage>()}); // must be reset by the queued rebuild
        const ScenePtr added = project().addScene(QStringLiteral("Third"), 1); // the newest model counts
        m_rig->finishNavigation();
        // The queued rebuild follows at once, changing the loaded page in place.
        const QString replace = QStringLiteral("__pwReplaceCompositions");
        QTRY_COMPARE(m_rig->ranWith(replace).size(), 1);
        QVERIFY(!sync().hasQueuedRebuild());
        finishRebuild();
        QCOMPARE(m_rig->navigationCount(), 1);
        QCOMPARE(m_rig->loadCount(), 2);
        QVERIFY(added->compositionID()); // the second rebuild held the scene added meanwhile
        QVERIFY(m_rig->ranWith(replace).first().contains(QStringLiteral("\"%1\": {postFX").arg(*added->compositionID())));
        QCOMPARE(scene(1)->filmstrip(), QList<FilmstripImage>(4));
    }

    // The page is slow to answer (a frame of software GL in the way): while playing, the seeks
    // the clock makes meanwhile do not queue on the page; once it answers, it gets the newest.
    void seeksWhileThePageIsBusy_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("runAtOnce");
        QTest::addColumn<QStringList>("runOnceAnswered");
        QTest::newRow("playing") << true << QStringList{"0.5"} << QStringList{"0.5", "1.25"};
        QTest::newRow("stopped") << false << QStringList{"0.5", "0.75", "1.0", "1.25"}
                                 << QStringList{"0.5", "0.75", "1.0", "1.25"};
    }

    void seeksWhileThePageIsBusy()
    {
        QFETCH(bool, playing);
        QFETCH(QStringList, runAtOnce);
        QFETCH(QStringList, runOnceAnswered);
        sync().refresh();
        finishRebuild();
        project().setPlaybackState(playing ? Project::PlaybackState::playing : Project::PlaybackState::stopped);
        // From here on the page holds its answers until the test gives them.
        m_rig->port->page = nullptr;
        const qsizetype before = m_rig->port->ran.size();
        auto seeksRun = [&] {
            QStringList times;
            static const QRegularExpression seekTo(QStringLiteral("__seekProject\\(([^)]*)\\)"));
            for (qsizetype i = before; i < m_rig->port->ran.size(); ++i) {
                const QString script = ControllerRig::unwrapped(m_rig->port->ran.at(i));
                if (const auto match = seekTo.match(script); match.hasMatch())
                    times << match.captured(1);
            }
            return times;
        };
        for (const double t : {0.5, 0.75, 1.0, 1.25})
            seek(controller(), t);
        QCOMPARE(project().globalTime(), 1.25);
        QCOMPARE(seeksRun(), runAtOnce);
        // The page answers everything it was sent, and what that sends in turn.
        while (!m_rig->port->waiting.empty()) {
            auto owed = std::move(m_rig->port->waiting);
            m_rig->port->waiting.clear();
            for (auto &[script, done] : owed)
                done(FakeWebViewPort::envelope(QVariant()));
            m_rig->settle();
        }
        QCOMPARE(seeksRun(), runOnceAnswered);
        // Nothing is left waiting: the next seek goes at once.
        seek(controller(), 1.5);
        QCOMPARE(seeksRun().last(), QStringLiteral("1.5"));
    }

    void aFailedLoadEndsTheRebuildAndLogs()
    {
        sync().refresh();
        m_rig->port->listener->navigationFailed(m_rig->port->loads.back().id, QStringLiteral("net::ERR_FAILED"));
        QTRY_VERIFY(!sync().isRebuilding());
        QVERIFY(m_rig->lines.filter(QStringLiteral("Recompile failed: ")).size() == 1);
        QVERIFY(m_rig->ranWith(QStringLiteral("__seekProject")).isEmpty());
    }

    void exportDefersRebuilds()
    {
        controller().setIsExporting(true);
        QSignalSpy owed(&controller(), &ProjectController::needsPostExportRefreshChanged);
        sync().refresh();
        sync().refresh();
        QCOMPARE(m_rig->loadCount(), 0);
        QVERIFY(controller().needsPostExportRefresh());
        QCOMPARE(owed.size(), 1);
        QVERIFY(!sync().isRebuilding());
    }

    void framesArePreparedOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("framesKey");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("extracted");
        const QString current = QStringLiteral("abc") + media::kFramesKeyTag;
        QTest::newRow("current key in the cache") << current << true << false;
        QTest::newRow("current key not in the cache") << current << false << true;
        // Frames decoded by earlier rules show their colours: never shown again.
        QTest::newRow("key of the previous colour rules in the cache") << "abc_c3" << true << true;
        QTest::newRow("older key in the cache") << "abc" << true << true;
    }

    void framesArePreparedOnlyWhenMissing()
    {
        QFETCH(QString, framesKey);
        QFETCH(bool, cached);
        QFETCH(bool, extracted);
        QVERIFY(m_document->setAsset(QStringLiteral("take.mov"), QByteArray("video bytes")).ok());
        scene(0)->setElements({videoElement(QStringLiteral("pw-media-1"), QStringLiteral("take.mov"), framesKey, 12)});
        if (cached)
            m_rig->extractions.cached.insert(framesKey + "/12");
        sync().refresh();
        QCOMPARE(int(m_rig->extractions.jobs.size()), extracted ? 1 : 0);
        QCOMPARE(m_rig->loadCount(), extracted ? 0 : 1); // the load waits for the extraction
        if (extracted) {
            QCOMPARE(m_rig->extractions.jobs.front().longEdge, 1400.0);
            m_rig->extractions.finishNext(FrameSetInfo{QString(QStringLiteral("new") + media::kFramesKeyTag), 40, 24, 1400, 788});
            QCOMPARE(m_rig->loadCount(), 1);
            const ScreenContent content = *scene(0)->elements().first().content;
            QCOMPARE(content.framesKey, std::optional<QString>(QString(QStringLiteral("new") + media::kFramesKeyTag)));
            QCOMPARE(content.frameCount, std::optional<int>(40));
            QCOMPARE(content.extractFps, std::optional<double>(24));
            QCOMPARE(content.width, std::optional<int>(1400));
            QCOMPARE(content.originalName, std::optional<QString>(QStringLiteral("take.mov"))); // the rest kept
        }
    }

    void missingBytesAndFailedExtractionsAreSkipped()
    {
        QVERIFY(m_document->setAsset(QStringLiteral("b.mov"), QByteArray("bytes")).ok());
        const SceneElement missing = videoElement(QStringLiteral("pw-media-1"), QStringLiteral("gone.mov"), "k1", 3);
        const SceneElement failing = videoElement(QStringLiteral("pw-media-2"), QStringLiteral("b.mov"), "k2", 3);
        scene(0)->setElements({missing});
        scene(1)->setElements({failing});
        sync().refresh();
        QCOMPARE(int(m_rig->extractions.jobs.size()), 1); // only the one with bytes
        QSignalSpy changed(scene(1).get(), &VideoScene::elementsChanged);
        m_rig->extractions.finishNext(std::nullopt);
        QCOMPARE(m_rig->loadCount(), 1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(scene(1)->elements().first(), failing);
    }

    void sameFramesAreNotWrittenAgain()
    {
        QVERIFY(m_document->setAsset(QStringLiteral("a.mov"), QByteArray("bytes")).ok());
        scene(0)->setElements({videoElement(QStringLiteral("pw-media-1"), QStringLiteral("a.mov"), "same", 9)});
        sync().refresh();
        QSignalSpy changed(scene(0).get(), &VideoScene::elementsChanged);
        m_rig->extractions.finishNext(FrameSetInfo{QStringLiteral("same"), 9, 30, 100, 100});
        QCOMPARE(changed.size(), 0);
    }

    void extractionResultFindsItsElementById()
    {
        QVERIFY(m_document->setAsset(QStringLiteral("a.mov"), QByteArray("bytes")).ok());
        const SceneElement first = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        const SceneElement video = videoElement(QStringLiteral("pw-media-1"), QStringLiteral("a.mov"), "old", 9);
        scene(0)->setElements({first, video});
        sync().refresh();
        // While extracting, the user deletes the element before the video.
        scene(0)->setElements({video});
        m_rig->extractions.finishNext(FrameSetInfo{QString(QStringLiteral("fresh") + media::kFramesKeyTag), 5, 30, 10, 10});
        QCOMPARE(scene(0)->elements().size(), 1);
        QCOMPARE(scene(0)->elements().first().content->framesKey, std::optional<QString>(QString(QStringLiteral("fresh") + media::kFramesKeyTag)));
        finishRebuild();

        // An element deleted while its frames are extracted is left out; the rebuild goes on.
        const SceneElement other = videoElement(QStringLiteral("pw-media-2"), QStringLiteral("a.mov"), "old", 9);
        scene(0)->setElements({other});
        sync().refresh();
        QCOMPARE(int(m_rig->extractions.jobs.size()), 1);
        scene(0)->setElements({first});
        m_rig->extractions.finishNext(FrameSetInfo{QString(QStringLiteral("late") + media::kFramesKeyTag), 5, 30, 10, 10});
        QCOMPARE(scene(0)->elements(), QList<SceneElement>{first});
        // The rebuild went on: the page was changed in place with the element as it is now.
        QTRY_VERIFY(!sync().isRebuilding());
        const QStringList replaced = m_rig->ranWith(QStringLiteral("__pwReplaceCompositions"));
        QCOMPARE(replaced.size(), 1);
        QVERIFY(replaced.first().contains(QLatin1String("pw-text-1")));
        QVERIFY(!replaced.first().contains(QString(QStringLiteral("late") + media::kFramesKeyTag)));
    }

    void reselectionAfterARebuild_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<bool>("reselected");
        QTest::newRow("text in the scene under the playhead") << int(SceneElement::Kind::text) << 3.5 << true;
        QTest::newRow("logo in the scene under the playhead") << int(SceneElement::Kind::logo) << 3.5 << true;
        QTest::newRow("text, playhead in another scene") << int(SceneElement::Kind::text) << 1.0 << false;
        QTest::newRow("media") << int(SceneElement::Kind::media) << 3.5 << false;
        QTest::newRow("3D model") << int(SceneElement::Kind::model3D) << 3.5 << false;
    }

    void reselectionAfterARebuild()
    {
        QFETCH(int, kind);
        QFETCH(double, playhead);
        QFETCH(bool, reselected);
        const SceneElement e = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-sel-1"));
        scene(1)->setElements({e});
        project().setSelectedSceneID(scene(1)->id());
        project().setGlobalTime(playhead);
        controller().setSelection(SelectedItem::element(e.id));
        sync().refresh();
        finishRebuild();
        QCOMPARE(m_rig->ranWith(QStringLiteral("#pw-sel-1")).size(), reselected ? 1 : 0);
    }

    void noWarmupWithoutAComposition()
    {
        project().setScenes({});
        bool done = false;
        sync().warmUpSceneAtPlayhead([&done] { done = true; });
        QVERIFY(done);
        QVERIFY(m_rig->ranWith(QStringLiteral("__warmupComposition")).isEmpty());
        QVERIFY(m_rig->ranWith(QStringLiteral("__seekProject")).isEmpty());
    }

    void thumbnailRefreshResetsEveryAskingScene()
    {
        scene(0)->setFilmstrip({std::make_shared<const QImage>()});
        scene(1)->setFilmstrip({std::make_shared<const QImage>()});
        QSignalSpy reset(&sync(), &PreviewSync::thumbnailsReset);
        QElapsedTimer clock;
        clock.start();
        sync().scheduleThumbnailRefresh(scene(0));
        const TaskHandle first = controller().thumbnailRefreshTask();
        sync().scheduleThumbnailRefresh(scene(1));
        QVERIFY(first->isCancelled());
        QVERIFY(controller().thumbnailRefreshTask() != first);
        QVERIFY(reset.wait(5000));
        QVERIFY(clock.elapsed() >= PreviewSync::thumbnailDelayMs);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(reset.first().first().value<QList<QUuid>>(), (QList<QUuid>{scene(0)->id(), scene(1)->id()}));
        QCOMPARE(scene(0)->filmstrip(), QList<FilmstripImage>(6));
        QCOMPARE(scene(1)->filmstrip(), QList<FilmstripImage>(4));
    }

    // After every reset of the filmstrips (a rebuild's, the delayed one after an edit) the slot
    // under the playhead is taken from the view at once: a tile follows its scene's content
    // without waiting for the next seek.
    void resetsRefillTheSlotUnderThePlayhead()
    {
        sync().refresh();
        finishRebuild();
        QTRY_VERIFY(scene(0)->filmstrip().value(0));
        QVERIFY(!scene(1)->filmstrip().value(0));

        QSignalSpy changed(scene(0).get(), &VideoScene::filmstripChanged);
        QSignalSpy reset(&sync(), &PreviewSync::thumbnailsReset);
        // An edit: the scene looks otherwise than its pictures.
        scene(0)->setBackgroundColor(QStringLiteral("#102030"));
        sync().scheduleThumbnailRefresh(scene(0));
        QVERIFY(reset.wait(5000));
        QTRY_COMPARE(changed.size(), 2); // emptied, then filled
        QVERIFY(scene(0)->filmstrip().value(0));
        QVERIFY(!scene(0)->filmstrip().value(1));
    }

    void thumbnailRefreshOfAGoneControllerDoesNothing()
    {
        sync().scheduleThumbnailRefresh(scene(0));
        const TaskHandle task = controller().thumbnailRefreshTask();
        scene(0)->setFilmstrip({std::make_shared<const QImage>()});
        const QList<FilmstripImage> before = scene(0)->filmstrip();
        m_rig.reset();
        QTest::qWait(PreviewSync::thumbnailDelayMs + 200); // longer than the delay: nothing may happen
        QCOMPARE(scene(0)->filmstrip(), before);
        task->cancel(); // a leftover handle can still be cancelled safely
    }

    void assetProviderAnswersFromTheDocument()
    {
        QVERIFY(m_document->setAsset(QStringLiteral("Logo.png"), QByteArray("png bytes")).ok());
        sync().attachAssetProvider();
        QCOMPARE(m_rig->loadCount(), 1); // a project with scenes is rebuilt
        const preview::SchemeReply reply =
            m_rig->engine().assetSchemeHandler().serve(QUrl(QStringLiteral("plinkwave-asset://logo.png")));
        QVERIFY(reply.ok());
        QCOMPARE(reply.body, QByteArray("png bytes"));
        QVERIFY(!m_rig->engine().assetSchemeHandler().serve(QUrl(QStringLiteral("plinkwave-asset://nothing.png"))).ok());
        // The provider never keeps the document alive.
        m_document.reset();
        QVERIFY(!m_rig->engine().assetSchemeHandler().serve(QUrl(QStringLiteral("plinkwave-asset://logo.png"))).ok());
    }

    void assetProviderWithoutScenesDoesNotRebuild()
    {
        project().setScenes({});
        sync().attachAssetProvider();
        QVERIFY(m_rig->engine().assetSchemeHandler().hasProvider());
        QCOMPARE(m_rig->loadCount(), 0);
    }

    void restyleRebuildsWordTimelinesOnly_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<bool>("reanimated");
        QTest::newRow("fade in") << int(SceneElement::EntranceEffect::fadeIn) << false;
        QTest::newRow("blur in words") << int(SceneElement::EntranceEffect::blurInWords) << true;
    }

    void restyleRebuildsWordTimelinesOnly()
    {
        QFETCH(int, effect);
        QFETCH(bool, reanimated);
        int animated = 0;
        QList<double> seeks;
        controller().hooks().applyAnimation = [&](const ScenePtr &, std::function<void()> done) {
            ++animated;
            done();
        };
        controller().hooks().seekTimeline = [&](const std::optional<QString> &, double t, std::function<void()> done) {
            seeks << t;
            done();
        };
        sync().refresh();
        finishRebuild();
        animated = 0;
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-9"));
        text.entranceEffect = SceneElement::EntranceEffect(effect);
        project().setSelectedSceneID(scene(1)->id());
        project().setGlobalTime(3.25);
        sync().restyle(text, scene(1));
        QTRY_COMPARE(m_rig->ranWith(QStringLiteral("__pwRestyleElement")).size(), 1);
        ControllerRig::settle();
        QCOMPARE(animated, reanimated ? 1 : 0);
        QCOMPARE(seeks, reanimated ? QList<double>{0.25} : QList<double>{});
    }
};

KINORA_TEST_MAIN(PreviewSyncTest)
#include "tst_preview_sync.moc"
