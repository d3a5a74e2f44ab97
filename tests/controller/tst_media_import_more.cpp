// Recordings with their cursor track, replaced media, logos and files chosen for the
// organizer only: the assets they store, what they change and their undo.
#include "MediaImportFixture.h"
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;
using namespace kinora::testing::media_import;

// Drives the import functions against a fresh fixture in each test and compares the document, the
// scene and the undo stack before and after. The usual path is to write a file, start an import,
// let the event loop or a hand-finished extraction complete it, then check the callback result and
// the stored asset entries. One test runs real frame extraction; the other video imports use jobs
// that finish only when the test says so, which lets it act in the middle of an import. The tests
// share nothing but the environment that is prepared once in a temporary home directory.
class TestMoreMediaImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Qt Test runs this once before the other slots, and a failure here skips them all. The
    // directory is a member because QTemporaryDir deletes its contents when destroyed, so it has
    // to outlive every test.
    void initTestCase()
    {
        QVERIFY(prepareImportEnvironment(m_home));
    }

    void recordingWithCursorTrack()
    {
        // The real extractor into the frame cache, on a small HEVC movie.
        ImportFixture f(FrameSets::frameCache());
        ClipRecipe recipe;
        // Sixty frames at 30 per second make a two second movie, and with a time base of 1/30 each
        // frame is one tick long. The checks on frameCount and extractFps below depend on these
        // numbers.
        recipe.codec = QStringLiteral("libx265");
        recipe.frames = 60;
        recipe.frameRate = {30, 1};
        recipe.timeBase = {1, 30};
        const QString path = f.files.filePath(QStringLiteral("Screen Recording.mov"));
        QCOMPARE(writeClip(path, recipe), QString());

        media::CursorTrack track;
        track.file.capW = 64;
        track.file.capH = 36;
        // The three lists run in parallel: index 1 pairs time 0.5 with x 0.5 and y 0.4. Keep them
        // the same length when adding samples.
        track.file.t = {0, 0.5, 1.0};
        track.file.x = {0.1, 0.5, 0.9};
        track.file.y = {0.2, 0.4, 0.6};
        track.file.shapes = {{0, QStringLiteral("arrow")}, {0.5, QStringLiteral("hand")}};
        track.file.clicks = {{0.6, 1, true}, {0.7, 1, false}};
        // The first field, the image's file name, is left empty here. The import has to fill it in
        // once it has named the stored picture, which the decoded track confirms further down.
        track.file.cursors.insert(QStringLiteral("arrow"), {QString(), 0.1, 0.1, 16, 16});
        track.file.cursors.insert(QStringLiteral("hand"), {QString(), 0.3, 0.1, 16, 16});
        track.images.insert(QStringLiteral("arrow"), pngBytes(16, 16));
        // The two pictures differ in size, so a mix-up between arrow and hand would show when the
        // stored bytes are compared.
        track.images.insert(QStringLiteral("hand"), pngBytes(12, 16));

        const DocumentState before = f.state();
        // The spy must exist before the import starts, or the first change would be missed. Two
        // signals are expected: one when extraction begins and one when it ends.
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);
        f.controller().setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        // The outer optional tells whether the callback has run, the inner one whether the import
        // gave any content. A failed import is therefore a set outer value holding nullopt, which
        // differs from still waiting.
        std::optional<std::optional<ScreenContent>> result;
        VideoImportOptions options;
        options.cursorTrack = track;
        options.origin = QStringLiteral("record");
        options.name = QStringLiteral("Take 1");
        options.longEdge = kRecordingLongEdge;
        importVideo(f.controller(), path, options, [&](std::optional<ScreenContent> content) { result = content; });
        // The wait keeps the event loop turning so the callback can arrive. The limit is three
        // minutes because this extraction really decodes the HEVC movie.
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 180000));
        QVERIFY2(*result, qPrintable(f.controller().mediaImportError().value_or(QString())));
        QCOMPARE(extracting.count(), 2);
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));

        const ScreenContent content = **result;
        QCOMPARE(content.type, ScreenContent::Kind::video);
        QCOMPARE(content.frameCount, std::optional<qint64>(60));
        QCOMPARE(content.extractFps, std::optional<double>(30));
        QCOMPARE(content.width, std::optional<qint64>(64));
        QCOMPARE(content.height, std::optional<qint64>(36));
        QCOMPARE(content.originalName, std::optional<QString>(QStringLiteral("Take 1")));
        // This is the limit that was asked for through the options, not the size of the frames:
        // the clip is only 64 wide, yet 2500 is recorded.
        QCOMPARE(content.extractLongEdge, std::optional<double>(2500));
        QCOMPARE(content.cursor, std::optional<CursorSettings>(CursorSettings{true, 1.0, 0.65, std::nullopt}));
        QVERIFY(media::ScreenFrameExtractor::framesExist(*content.framesKey, *content.frameCount));

        // Cursor images, then the track, then the video; the sidecars share a stem of their own.
        const QList<ProjectManifest::AssetEntry> entries = f.document->assetEntries().mid(before.entries.size());
        QCOMPARE(entries.size(), 4);
        QCOMPARE(f.document->changeCount(), before.changeCount + 4);
        const ProjectManifest::AssetEntry &video = entries.at(3);
        QCOMPARE(video.filename, fileOf(*content.src));
        QCOMPARE(video.originalName, QStringLiteral("Take 1"));
        QCOMPARE(video.origin, std::optional<QString>(QStringLiteral("record")));
        QCOMPARE(video.mediaType, QStringLiteral("video/quicktime"));
        const QString trackName = entries.at(2).filename;
        QVERIFY(trackName.endsWith(QLatin1String(".cursor.json")));
        const QString stem = trackName.chopped(QStringLiteral(".cursor.json").size());
        // The name pattern expects an extension, so a dummy one is added to test the bare stem.
        QVERIFY2(kAssetName.match(stem + QStringLiteral(".x")).hasMatch(), qPrintable(stem));
        QVERIFY(!video.filename.startsWith(stem));
        QCOMPARE(entries.at(2).mediaType, QStringLiteral("application/json"));
        QCOMPARE(entries.at(2).originalName, trackName);
        QCOMPARE(video.cursorSrc, std::optional<QString>(QStringLiteral("plinkwave-asset://") + trackName));
        QCOMPARE(content.cursorSrc, video.cursorSrc);
        // The order of the two images is not part of the contract, so they are compared as a set.
        // The extra parentheses around the expected value keep the macro from splitting it at the
        // comma.
        QSet<QString> images{entries.at(0).filename, entries.at(1).filename};
        QCOMPARE(images, (QSet<QString>{stem + QStringLiteral(".cursor-arrow.png"), stem + QStringLiteral(".cursor-hand.png")}));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(entries.at(i).mediaType, QStringLiteral("image/png"));
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + stem + QStringLiteral(".cursor-hand.png")),
                 pngBytes(12, 16));

        // Reading the track back from the asset store shows that its image references were
        // rewritten to the stored names while the clicks came through unchanged.
        const auto stored = media::CursorTrackFile::decode(f.assetBytes(*content.cursorSrc));
        QVERIFY(stored);
        QCOMPARE(stored->cursors.value(QStringLiteral("arrow")).file, stem + QStringLiteral(".cursor-arrow.png"));
        QCOMPARE(stored->cursors.value(QStringLiteral("hand")).file, stem + QStringLiteral(".cursor-hand.png"));
        QCOMPARE(stored->clicks, track.file.clicks);

        // The movie's own bytes.
        QFile movie(path);
        QVERIFY(movie.open(QIODevice::ReadOnly));
        QCOMPARE(f.assetBytes(*content.src), movie.readAll());
        // importVideo alone adds no element.
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    // The shape name becomes part of the image's asset name, as in stem.cursor-arrow.png, so
    // "../evil" cannot yield a valid one. The video must still import, only without its cursor:
    // one asset and no cursor settings or source.
    void cursorTrackThatCannotBeStoredStoresNone()
    {
        ReportingExtractions extractions;
        ImportFixture f(extractions.sets());
        media::CursorTrack track;
        track.file.cursors.insert(QStringLiteral("../evil"), {});
        track.images.insert(QStringLiteral("../evil"), pngBytes(4, 4));
        VideoImportOptions options;
        options.cursorTrack = track;
        std::optional<std::optional<ScreenContent>> result;
        importVideo(f.controller(), f.writeClip(QStringLiteral("c.mov")), options,
                    [&](std::optional<ScreenContent> content) { result = content; });
        // The import reaches extraction through the event loop, so the job has to be waited for.
        // Calling done then delivers the result at once, which is why the next line checks it
        // without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(extractions.jobs.size(), size_t(1), 30000);
        extractions.jobs.front().done(frameSet(QStringLiteral("k"), 60));
        QVERIFY(result && *result);
        QCOMPARE((*result)->cursor, std::nullopt);
        QCOMPARE((*result)->cursorSrc, std::nullopt);
        QCOMPARE(f.document->assetEntries().size(), 1);
        QCOMPARE(f.document->assetEntries().first().cursorSrc, std::nullopt);
    }

    void replacingMedia()
    {
        ImportFixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("first.png"), pngBytes(40, 30))));
        // This is a copy of the element, so it can be handed to later imports even if the scene
        // changes. They find their target by its id.
        const SceneElement media = *onlyMedia(*f.project().selectedScene());

        // Without scene editing's replacement nothing is read or stored.
        const DocumentState before = f.state();
        importFile(f.controller(), f.write(QStringLiteral("second.png"), pngBytes(50, 30)), media);
        QVERIFY(f.state() == before);

        QList<QPair<QUuid, ScreenContent>> replaced;
        // The hook only records what it is given and leaves the scene alone. The original element
        // therefore stays in place and can be the target of the video replacement too.
        f.controller().hooks().replaceMedia = [&](const SceneElement &element, const ScreenContent &content) {
            replaced.append({element.id, content});
        };
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("second.png"), pngBytes(50, 30)), media));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced.first().first, media.id);
        QCOMPARE(replaced.first().second.originalName, std::optional<QString>(QStringLiteral("second.png")));
        QCOMPARE(replaced.first().second.width, std::optional<qint64>(50));

        // A video replacement keeps the overlay's title and the playhead.
        f.controller().setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        const double playhead = f.project().globalTime();
        importFile(f.controller(), f.writeClip(QStringLiteral("third.mov")), media);
        // Exactly one job is expected, since the two pictures imported earlier needed no
        // extraction.
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));
        f.rig->extractions.finishNext(frameSet(QStringLiteral("third"), 60));
        QCOMPARE(replaced.size(), 2);
        QCOMPARE(replaced.last().second.framesKey, std::optional<QString>(QStringLiteral("third")));
        QCOMPARE(f.project().globalTime(), playhead);
        // A replacement must not open a scene of its own for the video.
        QCOMPARE(f.project().scenes().size(), 1);
    }

    // The element being replaced is deleted while its new video is processed: the
    // replacement reports that it did not happen.
    void replacedElementDeletedDuringExtraction()
    {
        ImportFixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("first.png"), pngBytes(40, 30))));
        const SceneElement media = *onlyMedia(*f.project().selectedScene());
        int replacements = 0;
        f.controller().hooks().replaceMedia = [&](const SceneElement &, const ScreenContent &) { ++replacements; };
        std::optional<std::optional<ScreenContent>> reported;
        importFile(f.controller(), f.writeClip(QStringLiteral("late.mov")), media,
                   [&](std::optional<ScreenContent> content) { reported = content; });
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        // The order matters: the element goes after the job has started and before it finishes, so
        // only a check made at completion can notice that the target is missing.
        f.project().selectedScene()->setElements({});
        f.rig->extractions.finishNext(frameSet(QStringLiteral("late"), 60));
        QVERIFY(reported);
        // The callback still runs, but with no content, so a caller waiting for an answer is not
        // left hanging.
        QCOMPARE(*reported, std::nullopt);
        QCOMPARE(replacements, 0);
    }

    // Expected places are for a 1920 by 1080 canvas with a margin of 54 at the right and bottom.
    void logos_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The width comes down from 4000 to 288 and the height follows at the same 4:1 ratio,
        // giving 72. Then x is 1920 - 288 - 54 = 1578 and y is 1080 - 72 - 54 = 954.
        QTest::newRow("wide logo is limited") << QSize(4000, 1000) << 288.0 << 72.0 << 1578.0 << 954.0;
        // Below the limit nothing is scaled up: x is 1920 - 100 - 54 = 1766 and y is 1080 - 50 -
        // 54 = 976.
        QTest::newRow("small logo keeps its size") << QSize(100, 50) << 100.0 << 50.0 << 1766.0 << 976.0;
    }
    void logos()
    {
        QFETCH(QSize, picture);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, x);
        QFETCH(double, y);
        ImportFixture f;
        // The canvas size has to be set before the logo is added, because its place is worked out
        // from it.
        f.project().setWidth(1920);
        f.project().setHeight(1080);
        replaceLogoImage(f.controller(), std::nullopt,
                         f.write(QStringLiteral("logo.png"), pngBytes(picture.width(), picture.height())));
        const ScenePtr scene = f.project().selectedScene();
        QTRY_COMPARE(scene->elementCount(SceneElement::Kind::logo), 1);
        const SceneElement logo = scene->elements().first();
        QCOMPARE(logo.name, QStringLiteral("Logo 1"));
        QVERIFY(logo.key.startsWith(QLatin1String("pw-logo-")));
        QCOMPARE(logo.logoWidth, std::optional<double>(width));
        QCOMPARE(logo.x, std::optional<double>(x));
        QCOMPARE(logo.y, std::optional<double>(y));
        // The height is checked only through the position: y, the scaled height and the margin
        // must add up to the canvas height, as in 954 + 72 + 54.
        QCOMPARE(y + height + 54.0, 1080.0);
        QCOMPARE(logo.z, std::nullopt);
        QCOMPARE(logo.frame, std::nullopt);
        QStringList names;
        for (const AnimatedProperty &p : logo.animation->properties)
            names << p.name;
        QCOMPARE(names, (QStringList{"opacity", "x", "y", "scale", "rotation"}));
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Logo"));

        // A scene holds one logo; a second is ignored.
        QCoreApplication::processEvents();
        const DocumentState before = f.state();
        replaceLogoImage(f.controller(), std::nullopt, f.write(QStringLiteral("other.png"), pngBytes(10, 10)));
        QCOMPARE(scene->elementCount(SceneElement::Kind::logo), 1);
        QVERIFY(f.state() == before);

        // Replacing the picture keeps size and place.
        replaceLogoImage(f.controller(), logo, f.write(QStringLiteral("new.jpg"), pngBytes(30, 30)));
        QTRY_VERIFY(scene->elements().first().content->src != logo.content->src);
        const SceneElement replaced = scene->elements().first();
        QCOMPARE(replaced.id, logo.id);
        QCOMPARE(replaced.logoWidth, logo.logoWidth);
        QCOMPARE(replaced.x, logo.x);
        QCOMPARE(replaced.y, logo.y);
        QVERIFY(replaced.content->src != logo.content->src);
        QCOMPARE(replaced.content->originalName, std::optional<QString>(QStringLiteral("new.jpg")));
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Replace Image"));
    }

    void animatedLogoIsRefusedAndStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("gif") << animatedGif();
        QByteArray png = pngBytes(8, 8);
        // An acTL chunk is what marks a PNG as animated: a length of 8, the type, two frames, zero
        // plays meaning endless, then four zero bytes in the checksum field.
        QByteArray control = QByteArray::fromHex("00000008") + "acTL" + QByteArray::fromHex("0000000200000000")
                             + QByteArray::fromHex("00000000");
        // The PNG signature takes 8 bytes and the IHDR chunk 25, so cutting at 33 puts acTL right
        // after the header and ahead of the image data, where it has to be.
        QTest::newRow("apng") << png.left(33) + control + png.mid(33);
    }
    void animatedLogoIsRefusedAndStoresNothing()
    {
        QFETCH(QByteArray, bytes);
        ImportFixture f;
        const DocumentState before = f.state();
        // Both rows use the .gif name, so in the apng row the name and the contents disagree and
        // the same refusal is still expected.
        replaceLogoImage(f.controller(), std::nullopt, f.write(QStringLiteral("moving.gif"), bytes));
        // The error marks the end of the attempt. Checking the document before it appears would
        // pass without proving anything.
        QTRY_COMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("That image is animated. Logos must be a single still frame."));
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
    }

    void chosenFilesBecomeAssetsOnly()
    {
        ImportFixture f;
        const QByteArray clip = pngBytes(12, 12);
        // The contents are not a movie, so the type can only come from the extension, which must
        // also match in upper case and be stored as "mov".
        const QString upper = f.write(QStringLiteral("MOVIE.MOV"), "not looked at");
        const QString a = f.write(QStringLiteral("same.png"), clip);
        // 3 << 20 is 3,145,728 bytes, large enough that the stored asset is expected to stay on
        // disk.
        const QString big = f.write(QStringLiteral("big.wav"), QByteArray(3 << 20, 'w'));
        const QString missing = f.files.filePath(QStringLiteral("missing.mp3"));
        const DocumentState before = f.state();
        const QJsonObject scenesBefore = json::toJson(ProjectDocument::sceneEntry(*f.project().selectedScene())).toObject();

        // Five paths with one missing give four assets and four document changes. The same picture
        // listed twice is stored twice under different names, and the missing file in the middle
        // does not stop those after it.
        importFiles(f.controller(), {upper, a, missing, a, big});

        QCOMPARE(f.document->changeCount(), before.changeCount + 4);
        const QList<ProjectManifest::AssetEntry> entries = f.document->assetEntries().mid(before.entries.size());
        QCOMPARE(entries.size(), 4);
        QCOMPARE(kAssetName.match(entries.at(0).filename).captured(1), QStringLiteral("mov"));
        QCOMPARE(entries.at(0).originalName, QStringLiteral("MOVIE.MOV"));
        QCOMPARE(entries.at(0).mediaType, QStringLiteral("video/quicktime"));
        QVERIFY(entries.at(1).filename != entries.at(2).filename);
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + entries.at(1).filename), clip);
        QCOMPARE(f.assetBytes(QStringLiteral("plinkwave-asset://") + entries.at(2).filename), clip);
        QCOMPARE(entries.at(3).mediaType, QStringLiteral("audio/wav"));
        QVERIFY2(f.document->assets().value(entries.at(3).filename).isFileBacked(),
                 "a large file is read from disk when needed, not held in memory");
        QCOMPARE(f.controller().mediaImportError(), std::optional<QString>("Couldn't read \u201Cmissing.mp3\u201D."));

        // No scene, element or undo step.
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(json::toJson(ProjectDocument::sceneEntry(*f.project().selectedScene())).toObject(), scenesBefore);
        // The document has changed, yet there is nothing to undo: storing files for the organizer
        // is not an undoable step.
        QCOMPARE(f.undo.undoCount(), 0);

        // Several unreadable files are all named.
        importFiles(f.controller(), {missing, f.files.filePath(QStringLiteral("b.png")),
                                     f.files.filePath(QStringLiteral("c.png"))});
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("Couldn't read \u201Cmissing.mp3\u201D, \u201Cb.png\u201D and \u201Cc.png\u201D."));

        // After the window's document is gone nothing changes.
        const DocumentState after = f.state();
        // Only the controller lets go of the document. The fixture still holds it, so its state
        // can be compared afterwards.
        f.controller().setDocument(nullptr);
        importFiles(f.controller(), {a});
        QVERIFY(f.state() == after);
    }
};

// The moc include has to follow because a class with Q_OBJECT declared in a .cpp file needs its
// generated code compiled in the same unit.
KINORA_TEST_MAIN(TestMoreMediaImport)
#include "tst_media_import_more.moc"
