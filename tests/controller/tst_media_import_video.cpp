// Videos entering a project on test-driven extractions: their fit, durations and the playhead,
// failed and cancelled extractions, and imports that overlap.
#include "MediaImportFixture.h"
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;
using namespace kinora::testing::media_import;

// Most tests here run the import up to the point where a job lands in the rig's or the test's job
// list, then deliver the outcome by hand. The wait for that job covers the asynchronous opening of
// the file; what follows a delivery is checked at once, without turning the event loop. Only the
// frame cache test at the end runs a real extraction.
class TestVideoImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The directory is a member so that it outlives every test; as a local it would be deleted
        // when this slot returns.
        QVERIFY(prepareImportEnvironment(m_home));
    }

    void videoIntoEmptySceneFitsItAndMovesThePlayhead()
    {
        ImportFixture f;
        // The import has to follow the selection: with an empty first scene also present, a clip
        // placed by position instead of by selection would show up in the wrong scene.
        f.project().addScene(QStringLiteral("Scene 2"), 4.0);
        f.project().setSelectedSceneID(f.project().scenes().last()->id());
        const ScenePtr scene = f.project().selectedScene();
        const QString path = f.writeClip(QStringLiteral("Clip.MOV"));
        const DocumentState before = f.state();

        // The call returns before any frame exists, yet the title is already set, so the overlay
        // has its text from the start.
        importFile(f.controller(), path);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Video"));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
        QCOMPARE(f.rig->extractions.jobs.front().longEdge, 1750.0);
        // The whole document state is compared, so a scene, element or asset entry added early
        // would fail here, not just a missing clip.
        QVERIFY2(f.state() == before, "nothing is stored before the frames are there");

        // The entry joins the frames key and the frame count of the set delivered next, so the two
        // lines have to be changed together.
        f.rig->extractions.cached.insert(QStringLiteral("clipkey/126"));
        f.rig->extractions.finishNext(frameSet(QStringLiteral("clipkey"), 126)); // 2.1 s
        QCOMPARE(f.controller().isExtractingMedia(), false);

        // 126 frames at 60 a second last 2.1 s, and the empty scene takes the next quarter second
        // up, 2.25, so the clip isn't cut off. Its former 4 s don't count.
        QCOMPARE(scene->duration(), 2.25);
        const SceneElement *media = onlyMedia(*scene);
        QVERIFY(media);
        QCOMPARE(media->name, QStringLiteral("Clip.MOV"));
        const ScreenContent &content = *media->content;
        QCOMPARE(content.type, ScreenContent::Kind::video);
        QCOMPARE(content.framesKey, std::optional<QString>(QStringLiteral("clipkey")));
        QCOMPARE(content.frameCount, std::optional<qint64>(126));
        QCOMPARE(content.extractFps, std::optional<double>(60));
        QCOMPARE(content.extractLongEdge, std::optional<double>(1750));
        QCOMPARE(content.cursor, std::nullopt);
        const QString file = fileOf(*content.src);
        // The stored file gets a lower-case extension, while the asset entry and the element keep
        // the name as the user had it, "Clip.MOV".
        QCOMPARE(kAssetName.match(file).captured(1), QStringLiteral("mov"));
        QCOMPARE(f.entry(file)->mediaType, QStringLiteral("video/quicktime"));
        QCOMPARE(f.entry(file)->originalName, QStringLiteral("Clip.MOV"));
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);

        // Half a frame into the receiving scene.
        const double f0 = f.project().fps() < 2 ? 1.0 : double(f.project().fps());
        // The first scene's 3 s come before the receiving one. At 30 frames a second, for example,
        // this is 3 + 0.5 / 30, about 3.017 s; a rate below 2 is counted as 1.
        QCOMPARE(f.project().globalTime(), 3.0 + 0.5 / f0);

        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        // One undo has to take back both the element and the changed duration. The asset stays in
        // the document, so the file the element referred to is still there if the step is redone.
        QVERIFY(f.undo.undo());
        QCOMPARE(scene->duration(), 4.0);
        QVERIFY(scene->elements().isEmpty());
        QVERIFY(f.document->assets().contains(file));
    }

    // The clip's length is its frames divided by 60, rounded up to a quarter second and kept
    // between 0.25 and 600 s. An empty scene takes that length; a scene that already holds
    // something only ever grows to it.
    void videoDurations_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<double>("sceneBefore");
        QTest::addColumn<double>("sceneAfter");
        QTest::newRow("empty scene shrinks to the clip") << qint64(126) << false << 3.0 << 2.25;
        // 36060 frames are 601 s, one second above the longest scene duration expected here.
        QTest::newRow("longer than 600 s") << qint64(601 * 60) << false << 3.0 << 600.0;
        // 3 frames last 0.05 s, which ends at the lower bound of 0.25 s.
        QTest::newRow("shorter than a quarter second") << qint64(3) << false << 3.0 << 0.25;
        QTest::newRow("a scene with text keeps a longer duration") << qint64(126) << true << 3.0 << 3.0;
        // 300 frames are exactly 5 s, already a whole number of quarters, so nothing is added by
        // rounding.
        QTest::newRow("a scene with text grows to the clip") << qint64(300) << true << 3.0 << 5.0;
    }
    void videoDurations()
    {
        QFETCH(qint64, frames);
        QFETCH(bool, withText);
        QFETCH(double, sceneBefore);
        QFETCH(double, sceneAfter);
        ImportFixture f;
        const ScenePtr scene = f.project().selectedScene();
        scene->setDuration(sceneBefore);
        // Any element makes the scene count as filled. The text is set before the import, because
        // the fit depends on what the scene holds when the clip arrives.
        if (withText)
            scene->setElements({makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-00000001"))});
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("k"), frames));
        QCOMPARE(scene->duration(), sceneAfter);
        QVERIFY(onlyMedia(*scene));
    }

    void videoWhilePlayingLeavesThePlayhead()
    {
        ImportFixture f;
        f.project().seek(1.2);
        // Read back after the seek, so the final comparison is with the time the project really
        // settled on.
        const double playhead = f.project().globalTime();
        // Playback starts before the import and is still on when the frames arrive. While stopped,
        // the same import would move the playhead, as the first test shows.
        f.project().setPlaybackState(Project::PlaybackState::playing);
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("k"), 240)); // the scene grows to 4 s
        QVERIFY(onlyMedia(*f.project().selectedScene()));
        QCOMPARE(f.project().globalTime(), playhead);
    }

    void failedExtractionAndClosedWindow_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::addColumn<QString>("message");
        QTest::newRow("extraction fails") << false
                                          << "Couldn't process the video \u201Cc.mov\u201D. It may use an unsupported "
                                             "format.";
        QTest::newRow("window closed meanwhile") << true
                                                 << "The project window closed before the video could be imported.";
    }
    void failedExtractionAndClosedWindow()
    {
        QFETCH(bool, closeWindow);
        QFETCH(QString, message);
        // Declared before the fixture built from its sets, so it is destroyed after it. This order
        // matters in each test that uses the pair.
        ReportingExtractions extractions;
        ImportFixture f(extractions.sets());
        const DocumentState before = f.state();
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(1), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        if (closeWindow) {
            // The frames that follow are a success, so the error can only come from the document
            // having gone away while the job ran.
            f.controller().setDocument(nullptr);
            extractions.jobs.front().done(frameSet(QStringLiteral("k"), 60));
        } else {
            extractions.jobs.front().done(Err(QStringLiteral("no frame decoded")));
        }
        QCOMPARE(f.controller().mediaImportError(), std::optional<QString>(message));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        // Both failures leave the document as it was: no asset entry remains from a video that
        // never got its frames.
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    void overlappingImportsShareTheOverlay()
    {
        ReportingExtractions extractions;
        ImportFixture f(extractions.sets());
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")));
        importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")));
        importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(3), 30000);
        QVERIFY(f.controller().isExtractingMedia());
        // The signal tells of the overlay coming up, not of each import, so three overlapping
        // imports raise it once.
        QCOMPARE(extracting.count(), 1);

        // Progress is the share of all the work running together.
        extractions.jobs[0].progress(0.6);
        // One job at 0.6 and two at 0 make 0.6 / 3 = 0.2.
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.2);
        extractions.jobs[1].progress(0.3);
        // Now (0.6 + 0.3 + 0) / 3 = 0.3.
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.3);
        extractions.jobs[1].progress(0.1); // never backwards
        // Taking the lower report at its word would give (0.6 + 0.1) / 3, about 0.23, and the bar
        // would jump back.
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.3);

        // The first to finish leaves the others' overlay up.
        extractions.jobs[0].done(frameSet(QStringLiteral("a"), 60));
        QVERIFY(f.controller().isExtractingMedia());
        // A finished job stays in the sum as 1.0 and still counts in the divisor, so the total
        // rises to about 0.43 instead of starting over with the two that remain.
        QCOMPARE(f.controller().mediaExtractionProgress(), (1.0 + 0.3 + 0.0) / 3);
        // A failure sets the error at once but takes down neither the overlay nor the job still
        // running.
        extractions.jobs[2].done(Err(QStringLiteral("broken")));
        QVERIFY(f.controller().isExtractingMedia());
        QVERIFY(f.controller().mediaImportError());
        extractions.jobs[1].progress(1.0);
        // The last running job reports all its work done, but the total must stay below 1 until
        // its frame set is delivered and stored.
        QVERIFY(f.controller().mediaExtractionProgress() < 1.0);
        extractions.jobs[1].done(frameSet(QStringLiteral("b"), 60));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        // Once up and once down for the whole overlapping run.
        QCOMPARE(extracting.count(), 2);

        // a into the empty first scene, b into a new one.
        QCOMPARE(f.project().scenes().size(), 2);
        // The keys belong to the jobs as the test finished them and needn't match the file names,
        // since files may open in any order. The failed import adds no scene, hence two.
        QCOMPARE(onlyMedia(*f.project().scenes().at(0))->content->framesKey, std::optional<QString>("a"));
        QCOMPARE(onlyMedia(*f.project().scenes().at(1))->content->framesKey, std::optional<QString>("b"));

        // A new import starts its progress from 0.
        importFile(f.controller(), f.writeClip(QStringLiteral("d.mov")));
        // Finished jobs stay in the list, so the fourth import is awaited as a size of 4.
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(4), 30000);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
    }

    void cancellingOneOfTwoImports()
    {
        ReportingExtractions extractions;
        ImportFixture f(extractions.sets());
        const DocumentState before = f.state();
        const QByteArray manifestBefore = f.manifest();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        // The outer optional tells whether the callback ran, the inner one what it was given. A
        // cancelled import has to call back with an empty inner value, which differs from not
        // calling at all.
        std::optional<std::optional<ScreenContent>> a, b;
        const VideoImportHandle first = importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")), std::nullopt,
                                                   [&](std::optional<ScreenContent> content) { a = content; });
        const VideoImportHandle second = importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")), std::nullopt,
                                                    [&](std::optional<ScreenContent> content) { b = content; });
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(2), 30000);
        QVERIFY(f.controller().canCancelMediaExtraction());
        QVERIFY(first.isRunning() && second.isRunning());
        extractions.jobs[0].progress(0.8);
        extractions.jobs[1].progress(0.2);
        // (0.8 + 0.2) / 2 = 0.5, the same whichever file each job belongs to.
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.5);

        first.cancel();
        // Which job was the first file's is told by its raised flag (the files open in any order).
        QCOMPARE(extractions.jobs[0].cancelled() + extractions.jobs[1].cancelled(), 1);
        // No further import starts in this test, so nothing is added to the job list while these
        // two references are in use.
        ReportingExtractions::Job &stopped = extractions.jobs[0].cancelled() ? extractions.jobs[0] : extractions.jobs[1];
        ReportingExtractions::Job &going = extractions.jobs[0].cancelled() ? extractions.jobs[1] : extractions.jobs[0];
        // The callback runs inside cancel() itself; the event loop hasn't turned in between.
        QVERIFY(a.has_value());
        QVERIFY(!*a);
        QVERIFY(!first.isRunning());
        QVERIFY(!b.has_value());
        // The overlay stays for the other import, with its progress alone.
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(extracting.count(), 1);
        // Unlike a finished job, a cancelled one leaves the sum and the divisor. The total goes
        // from 0.5 to the other job's own 0.8 or 0.2, so here it may also drop.
        const double goingProgress = &going == &extractions.jobs[0] ? 0.8 : 0.2;
        QCOMPARE(f.controller().mediaExtractionProgress(), goingProgress);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);

        // What the stopped worker still delivers changes nothing; cancelling again neither.
        stopped.progress(0.9);
        // A worker may have finished just before it saw the flag, so a complete frame set arriving
        // after the cancel must not be stored.
        stopped.done(frameSet(QStringLiteral("late"), 60));
        first.cancel();
        QCOMPARE(f.controller().mediaExtractionProgress(), goingProgress);
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);

        going.done(frameSet(QStringLiteral("b"), 60));
        QVERIFY(b.has_value() && b->has_value());
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QCOMPARE(extracting.count(), 2);
        QVERIFY(!f.controller().canCancelMediaExtraction());
        QVERIFY(!going.cancelled());
        second.cancel(); // finished: nothing to stop
        // The cancelled import never used the empty first scene, so the remaining clip goes there
        // and no scene is added.
        QCOMPARE(f.project().scenes().size(), 1);
        const SceneElement *added = onlyMedia(*f.project().scenes().at(0));
        QVERIFY(added);
        QCOMPARE(added->content->framesKey, std::optional<QString>("b"));
        // Exactly one entry more: the cancelled file leaves no asset behind.
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);
        QCOMPARE(f.document->assetEntries().last().originalName, QStringLiteral("b.mov"));

        // Undo takes back the one import that happened.
        f.undo.undo();
        QCOMPARE(f.project().scenes().at(0)->elements().size(), 0);
        f.undo.redo();
        QCOMPARE(onlyMedia(*f.project().scenes().at(0))->content->framesKey, std::optional<QString>("b"));
    }

    // The three rows stop an import at successive stages: before the overlay, in the very signal
    // that raises it, and with jobs already running.
    void cancellingBeforeOrDuringExtraction_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while the file is opened") << "opening";
        QTest::newRow("as the overlay comes up") << "overlay";
        QTest::newRow("from the overlay while extracting") << "extracting";
    }

    void cancellingBeforeOrDuringExtraction()
    {
        QFETCH(QString, when);
        ReportingExtractions extractions;
        ImportFixture f(extractions.sets());
        const QByteArray manifestBefore = f.manifest();
        const DocumentState before = f.state();
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        int finishedCalls = 0;
        // Starts out filled, so the empty value compared at the end proves that the callback
        // really overwrote it.
        std::optional<ScreenContent> result = ScreenContent{};
        const auto finished = [&](std::optional<ScreenContent> content) {
            ++finishedCalls;
            result = content;
        };
        VideoImportHandle one;
        if (when == QLatin1String("overlay")) {
            // The handler holds the handle by reference and is connected before the import starts,
            // so it sees the handle assigned below. The signal also fires when the overlay goes
            // down, which is why the state is asked first.
            QObject::connect(&f.controller(), &ProjectController::isExtractingMediaChanged, &f.controller(), [&] {
                if (f.controller().isExtractingMedia())
                    one.cancel();
            });
        }
        one = importFile(f.controller(), f.writeClip(QStringLiteral("a.mov")), std::nullopt, finished);
        if (when == QLatin1String("opening")) {
            one.cancel();
            QCOMPARE(finishedCalls, 1);
            // Waiting for the background work to drain gives the empty job list its meaning;
            // checked right after the cancel, it could just be too early for a job to exist.
            QTRY_VERIFY_WITH_TIMEOUT(!f.workPending(), 30000);
            QCOMPARE(extractions.jobs.size(), size_t(0));
            QCOMPARE(extracting.count(), 0);
        } else if (when == QLatin1String("overlay")) {
            QTRY_COMPARE_WITH_TIMEOUT(finishedCalls, 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!f.workPending(), 30000);
            QCOMPARE(extractions.jobs.size(), size_t(0));
            // The overlay went up and down again, although no extraction was ever handed out.
            QCOMPARE(extracting.count(), 2);
            QCOMPARE(f.controller().isExtractingMedia(), false);
            QVERIFY(!f.controller().canCancelMediaExtraction());
        } else {
            // Both imports share the callback, so cancelling everything must count two calls, and
            // the late deliveries below none.
            importFile(f.controller(), f.writeClip(QStringLiteral("b.mov")), std::nullopt, finished);
            QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(2), 30000);
            extractions.jobs[0].progress(0.5);
            f.controller().cancelMediaExtractions();
            QVERIFY(extractions.jobs[0].cancelled() && extractions.jobs[1].cancelled());
            QCOMPARE(finishedCalls, 2);
            QCOMPARE(f.controller().isExtractingMedia(), false);
            QCOMPARE(extracting.count(), 2);
            for (ReportingExtractions::Job &job : extractions.jobs)
                job.done(frameSet(QStringLiteral("late"), 60));
            QCOMPARE(finishedCalls, 2);

            // The next import's progress starts afresh.
            importFile(f.controller(), f.writeClip(QStringLiteral("c.mov")));
            QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(3), 30000);
            QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);
            extractions.jobs[2].progress(0.25);
            // The cancelled jobs aren't in the divisor any more: 0.25 / 1, not 0.25 / 3.
            QCOMPARE(f.controller().mediaExtractionProgress(), 0.25);
            // Stops the extra import too, so the checks shared by all rows find the document
            // untouched.
            f.controller().cancelMediaExtractions();
        }
        QCOMPARE(result, std::nullopt);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.state(), before);
        QCOMPARE(f.manifest(), manifestBefore);
        QCOMPARE(f.undo.canUndo(), false);
    }

    // The frame cache's extractor is handed the flag: raised, it writes nothing.
    void frameCacheExtractionHonoursTheCancel_data()
    {
        QTest::addColumn<bool>("raised");
        QTest::newRow("raised") << true;
        QTest::newRow("left down") << false;
    }

    void frameCacheExtractionHonoursTheCancel()
    {
        QFETCH(bool, raised);
        ClipRecipe recipe;
        recipe.frames = 20;
        recipe.width = raised ? 88 : 90; // sets of their own
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.mov"));
        QCOMPARE(writeClip(path, recipe), QString());
        auto bytes = AssetBytes::fromFile(path);
        QVERIFY(bytes.ok());
        const QDir frames(media::ScreenFrameExtractor::framesRootDirectory());
        // Hidden files are listed as well, so a leftover that a plain listing would miss also
        // shows up as a difference.
        const QStringList framesBefore = frames.entryList(QDir::Files | QDir::Hidden);

        QObject context;
        // The flag is shared between this thread and the extraction, hence atomic and held by a
        // shared pointer. It has its final value before the work begins; raising it midway isn't
        // covered here.
        const ExtractionCancel cancel = std::make_shared<std::atomic_bool>(raised);
        std::optional<Result<FrameSetInfo, QString>> outcome;
        FrameSets::frameCache().extractWithProgress(
            *bytes, 1750, 60, &context, [](double) {},
            [&](Result<FrameSetInfo, QString> extracted) { outcome = std::move(extracted); }, cancel);
        // The callback writes to a local variable, so the test has to stay here until it has run.
        // A real clip is decoded, hence the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 120000);
        // At this level a cancel is reported as an error; it is not passed over in silence.
        QCOMPARE(outcome->ok(), !raised);
        if (raised) {
            QCOMPARE(frames.entryList(QDir::Files | QDir::Hidden), framesBefore);
        } else {
            QCOMPARE((*outcome)->frameCount, 20);
            QVERIFY(media::ScreenFrameExtractor::framesExist((*outcome)->framesKey, 20));
        }
    }
};

KINORA_TEST_MAIN(TestVideoImport)
#include "tst_media_import_video.moc"
