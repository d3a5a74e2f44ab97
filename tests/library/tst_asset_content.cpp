// The content library assets show as media or logos: pictures at once, videos through one
// frame extraction per asset however often they are asked for, with the window's processing
// overlay counted per extraction; refusals of assets that are gone or cannot be used.
#include "controller/ControllerRig.h"
#include "library/HeldExtractions.h"

#include "controller/UndoManager.h"
#include "library/AssetContent.h"
#include "library/AssetQueries.h"
#include "media/FrameSelection.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/ClipMaker.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// A document and its controller over extractions that the test ends by hand. The order of the
// members matters: the callbacks given to the rig point into `extractions`, and the rig refers to
// the document's project, so both are built before it and outlive it. For the same reason a
// Fixture must stay where it was built.
struct Fixture
{
    HeldExtractions extractions;
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    std::unique_ptr<ControllerRig> rig =
        std::make_unique<ControllerRig>(*document->project(), document.get(), extractions.sets());

    ~Fixture() { rig.reset(); }
    ProjectController &controller() { return *rig->controller; }

    // Stores the entry together with its bytes and answers the item the library lists for it. The
    // "Shown " prefix makes the display name differ from the filename, so the tests can tell which
    // of the two a message or content uses.
    OrganizerItem add(const QString &filename, const QString &mediaType, const QByteArray &bytes,
                      const std::optional<QString> &cursorSrc = std::nullopt)
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        entry.originalName = QStringLiteral("Shown ") + filename;
        entry.mediaType = mediaType;
        entry.cursorSrc = cursorSrc;
        if (!document->addAsset(entry, AssetBytes(bytes)))
            qFatal("cannot store an asset");
        return *organizerItem(*document, filename);
    }
    // The cursor track's URL is what sets a recording apart from a plain video here. The track
    // itself is not stored.
    OrganizerItem recording()
    {
        return add(QStringLiteral("R.mov"), QStringLiteral("video/quicktime"), "recorded",
                   assetUrl(QStringLiteral("R.cursor.json")));
    }

    // Asks for the item's content; the answers land in the returned list.
    std::shared_ptr<QList<std::optional<ScreenContent>>> ask(const OrganizerItem &item)
    {
        // An empty list means no answer yet, while one nullopt means the request was answered with
        // nothing. The callback shares ownership of the list, so a late answer still has a place
        // to land.
        auto answers = std::make_shared<QList<std::optional<ScreenContent>>>();
        screenContent(controller(), item, [answers](std::optional<ScreenContent> content) { answers->append(content); });
        return answers;
    }
};

// What a successful extraction reports: 90 frames at 30 fps, thus 3 s, of 1280 x 720 pixels. None
// of these match what the requests ask for, so content that holds them must have taken them from
// the result.
FrameSetInfo frameSet(const QString &key = QStringLiteral("key-1"))
{
    return FrameSetInfo{key, 90, 30, 1280, 720};
}

} // namespace

// The tests build their own document and controller, so they share nothing but the temporary home.
// All but the first use held extractions, which lets them look at the controller between a request
// and its answer without waiting on real decoding.
class AssetContentTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // QtTest runs this before the first test, so the data locations that the tests look up are
    // test ones and not the user's own.
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
    }

    // On the real extractor and frame cache: a recording asked for twice while its frames
    // are being made is extracted once, and both get the frames the cache then holds.
    void realRecordingAskedTwiceAtOnce()
    {
        // The callable is copied into the controller's rig, so the count lives behind a shared
        // pointer that the copies have in common.
        auto calls = std::make_shared<int>(0);
        const FrameSets cache = FrameSets::frameCache();
        FrameSets counted = cache;
        // Only this entry is replaced, and it passes its arguments on to the real cache after
        // counting. The other operations stay those of the cache.
        counted.extractReporting = [calls, cache](const AssetBytes &video, double longEdge, double rate,
                                                  QObject *context, ExtractionCancel cancel,
                                                  std::function<void(double)> progress,
                                                  std::function<void(Result<FrameSetInfo, QString>)> done) {
            ++*calls;
            cache.extractReporting(video, longEdge, rate, context, std::move(cancel), std::move(progress),
                                   std::move(done));
        };
        auto document = ProjectDocument::createNew();
        auto rig = std::make_unique<ControllerRig>(*document->project(), document.get(), counted);
        // A tiny clip keeps the real decoding short. Its 12 frames and width of 96 come back in
        // the content below: the long edge of 2500 is a limit and does not enlarge the picture.
        ClipRecipe recipe;
        recipe.frames = 12;
        recipe.width = 96;
        recipe.height = 54;
        const QByteArray clip = makeClip(recipe);
        QVERIFY(!clip.isEmpty());
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("Take.mov");
        entry.originalName = QStringLiteral("Take.mov");
        entry.mediaType = QStringLiteral("video/quicktime");
        entry.cursorSrc = assetUrl(QStringLiteral("Take.cursor.json"));
        QVERIFY(document->addAsset(entry, AssetBytes(clip)));
        const OrganizerItem item = *organizerItem(*document, entry.filename);

        QList<std::optional<ScreenContent>> answers;
        // Both requests are made before the event loop runs again, so the second one meets the
        // first still in progress.
        for (int i = 0; i < 2; ++i)
            screenContent(*rig->controller, item, [&answers](std::optional<ScreenContent> c) { answers.append(c); });
        QVERIFY(rig->controller->isExtractingMedia());
        // Runs the event loop until both answers are in, for at most two minutes.
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 120000);
        QCOMPARE(*calls, 1);
        QVERIFY(answers.at(0));
        QCOMPARE(answers.at(1), answers.at(0));
        const ScreenContent content = *answers.at(0);
        QCOMPARE(content.frameCount, std::optional<qint64>(12));
        QCOMPARE(content.extractLongEdge, std::optional<double>(2500));
        QCOMPARE(content.width, std::optional<qint64>(96));
        // Looks in the cache itself, since a key in the content alone would not prove that the
        // frames were written.
        QVERIFY(media::ScreenFrameExtractor::framesExist(*content.framesKey, *content.frameCount));
        QVERIFY(!rig->controller->isExtractingMedia());
        rig.reset();
    }

    // The answer must be there when the call returns, as no event loop runs in between. The whole
    // content is compared, so fields that belong to videos, such as the frame key, must be unset.
    void pictureAtOnce()
    {
        Fixture f;
        const OrganizerItem item = f.add(QStringLiteral("P.png"), QStringLiteral("image/png"), pngBytes(64, 48));
        QSignalSpy overlay(&f.controller(), &ProjectController::isExtractingMediaChanged);
        const auto answers = f.ask(item);
        QCOMPARE(answers->size(), 1);
        ScreenContent expected;
        expected.type = ScreenContent::Kind::image;
        expected.src = assetUrl(QStringLiteral("P.png"));
        expected.width = 64;
        expected.height = 48;
        expected.originalName = QStringLiteral("Shown P.png");
        QCOMPARE(answers->at(0), std::optional(expected));
        QCOMPARE(overlay.size(), 0);
        QVERIFY(f.extractions.jobs.empty());

        // Bytes that hold no picture give content without a size.
        const OrganizerItem broken = f.add(QStringLiteral("B.png"), QStringLiteral("image/png"), "not a picture");
        const ScreenContent content = imageContent(f.controller(), broken);
        QCOMPARE(content.width, std::nullopt);
        QCOMPARE(content.height, std::nullopt);
        QCOMPARE(content.src, std::optional(assetUrl(QStringLiteral("B.png"))));
    }

    void audioAndOtherFilesGiveNothing_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("audio") << QStringLiteral("audio/mpeg");
        QTest::newRow("other") << QStringLiteral("font/ttf");
    }

    // Such files are answered with nothing, but this is not reported as a failure: the earlier
    // error stays as it was and the overlay does not flicker.
    void audioAndOtherFilesGiveNothing()
    {
        QFETCH(QString, mediaType);
        Fixture f;
        f.controller().setMediaImportError(QStringLiteral("earlier"));
        QSignalSpy overlay(&f.controller(), &ProjectController::isExtractingMediaChanged);
        const auto answers = f.ask(f.add(QStringLiteral("A.bin"), mediaType, "bytes"));
        QCOMPARE(*answers, (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(f.controller().mediaImportError(), std::optional<QString>(QStringLiteral("earlier")));
        QCOMPARE(overlay.size(), 0);
    }

    void videoIsExtractedWithProgress_data()
    {
        QTest::addColumn<bool>("isRecording");
        QTest::newRow("plain video") << false;
        QTest::newRow("screen recording") << true;
    }

    // Follows one extraction from request through progress to content, for both kinds of video.
    // They differ in the long edge asked for, 2500 or 1750, and in the cursor fields.
    void videoIsExtractedWithProgress()
    {
        QFETCH(bool, isRecording);
        Fixture f;
        const OrganizerItem item = isRecording ? f.recording()
                                               : f.add(QStringLiteral("V.mp4"), QStringLiteral("video/mp4"), "movie");
        // Leftovers of some other import. The checks after the request show that a new extraction
        // replaces the title and starts the progress at 0 again.
        f.controller().setMediaProcessingTitle(QStringLiteral("Something else"));
        f.controller().setMediaExtractionProgress(0.7);

        const auto answers = f.ask(item);
        QVERIFY(answers->isEmpty());
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        QCOMPARE(f.extractions.jobs.front().longEdge, isRecording ? 2500.0 : 1750.0);
        // 60 is the rate asked for; the content below carries the 30 that the finished frame set
        // reports.
        QCOMPARE(f.extractions.jobs.front().rate, 60.0);
        QCOMPARE(f.extractions.unreportedCalls, 0);
        // The extraction must be given the bytes stored in the document under the item's filename.
        QCOMPARE(f.extractions.jobs.front().video, document(f, item.filename));
        QVERIFY(f.controller().isExtractingMedia());
        QCOMPARE(f.controller().mediaProcessingTitle(), QStringLiteral("Processing Video"));
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.0);

        f.extractions.jobs.front().progress(0.4);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.4);
        f.extractions.jobs.front().done(frameSet());
        QVERIFY(!f.controller().isExtractingMedia());
        QCOMPARE(answers->size(), 1);
        const std::optional<ScreenContent> content = answers->at(0);
        QVERIFY(content);
        QCOMPARE(content->type, ScreenContent::Kind::video);
        QCOMPARE(content->src, std::optional(assetUrl(item.filename)));
        QCOMPARE(content->framesKey, std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(content->frameCount, std::optional<qint64>(90));
        QCOMPARE(content->extractFps, std::optional<double>(30));
        QCOMPARE(content->width, std::optional<qint64>(1280));
        QCOMPARE(content->height, std::optional<qint64>(720));
        QCOMPARE(content->originalName, std::optional(item.originalName));
        QCOMPARE(content->extractLongEdge, std::optional<double>(isRecording ? 2500.0 : 1750.0));
        QCOMPARE(content->cursorSrc, item.cursorSrc);
        // Only a recording gets cursor settings, and it gets the default ones; a plain video has
        // none.
        QCOMPARE(content->cursor, isRecording ? std::optional(CursorSettings{true, 1.0, 0.65, std::nullopt})
                                              : std::nullopt);
        // 90 frames divided by 30 fps.
        QCOMPARE(content->videoDuration(), std::optional<double>(3.0));
    }

    // A video that an element already shows needs no new extraction while its frames exist and
    // their key ends in the current tag. The answer takes over the element's frames but not its
    // styling.
    void shownVideoReusesItsFrames()
    {
        Fixture f;
        const OrganizerItem item = f.recording();
        const QString kept = QStringLiteral("kept") + media::kFramesKeyTag;
        SceneElement shown = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
        ScreenContent restyled;
        restyled.type = ScreenContent::Kind::video;
        restyled.src = assetUrl(item.filename);
        restyled.framesKey = kept;
        // These values differ from those of frameSet(), so a match shows that they came from the
        // element.
        restyled.frameCount = 12;
        restyled.extractFps = 24;
        restyled.width = 300;
        restyled.height = 600;
        restyled.cursorSrc = item.cursorSrc;
        restyled.cursor = CursorSettings{false, 2.0, 0.1, CursorStyle::touch};
        shown.content = restyled;
        f.document->project()->selectedScene()->setElements({shown});
        QSignalSpy overlay(&f.controller(), &ProjectController::isExtractingMediaChanged);

        const auto answers = f.ask(item);
        QCOMPARE(answers->size(), 1);
        ScreenContent expected = restyled;
        // The element's own cursor choices (hidden, doubled, touch) stay with it. A new use of the
        // asset starts from the defaults.
        expected.cursor = CursorSettings{true, 1.0, 0.65, std::nullopt};
        QCOMPARE(answers->at(0), std::optional(expected));
        QVERIFY(f.extractions.jobs.empty());
        QCOMPARE(overlay.size(), 0);

        // Once the cache has lost those frames, they are made again.
        f.extractions.missing.insert(kept);
        const auto again = f.ask(item);
        QVERIFY(again->isEmpty());
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        f.extractions.jobs.front().done(frameSet(kept));
        QCOMPARE(again->size(), 1);
        QCOMPARE(again->at(0)->framesKey, std::optional<QString>(kept));
    }

    // Frames the cache still holds from before a change of how frames are decoded keep the
    // old colours: a video shown with them is extracted again, not handed on.
    void shownVideoOfEarlierKeyRulesIsExtractedAgain()
    {
        // No key is listed as missing, so the cache claims to hold these frames. Only the old
        // ending of the key can cause the new extraction, and the result then carries the current
        // tag.
        Fixture f;
        const OrganizerItem item = f.recording();
        SceneElement shown = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
        ScreenContent old;
        old.type = ScreenContent::Kind::video;
        old.src = assetUrl(item.filename);
        old.framesKey = QStringLiteral("0123456789abcdef_60fps_2500_c3");
        old.frameCount = 12;
        old.extractFps = 24;
        shown.content = old;
        f.document->project()->selectedScene()->setElements({shown});

        const auto answers = f.ask(item);
        QVERIFY(answers->isEmpty());
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        const QString fresh = QStringLiteral("0123456789abcdef_60fps_2500") + media::kFramesKeyTag;
        f.extractions.jobs.front().done(frameSet(fresh));
        QCOMPARE(answers->size(), 1);
        QCOMPARE(answers->at(0)->framesKey, std::optional<QString>(fresh));
    }

    // A second request for a video in progress joins the running extraction, and ending that one
    // job answers both callers with the same content.
    void sameVideoTwiceAtOnceIsExtractedOnce()
    {
        Fixture f;
        const OrganizerItem item = f.recording();
        const auto first = f.ask(item);
        const auto second = f.ask(item);
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        QVERIFY(f.controller().isExtractingMedia());
        f.extractions.jobs.front().done(frameSet());
        QCOMPARE(first->size(), 1);
        QCOMPARE(second->size(), 1);
        QVERIFY(first->at(0));
        QCOMPARE(second->at(0), first->at(0));
        QVERIFY(!f.controller().isExtractingMedia());

        // A failed extraction fails every waiter, with one message.
        const auto third = f.ask(item);
        const auto fourth = f.ask(item);
        QCOMPARE(f.extractions.jobs.size(), size_t(2));
        QSignalSpy errors(&f.controller(), &ProjectController::mediaImportErrorChanged);
        // The finished first job stays in the list, so the new one is at the back.
        f.extractions.jobs.back().done(Err(QStringLiteral("bad movie")));
        QCOMPARE(*third, (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(*fourth, (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>(QStringLiteral("Couldn't process that video. It may use an unsupported format.")));
        QVERIFY(!f.controller().isExtractingMedia());
    }

    // Progress is the average over the running group, and an ended extraction keeps counting as
    // complete. Two halves give (0.5 + 0.5) / 2 = 0.5; once A ends it is (1 + 0.5) / 2 = 0.75, so
    // the bar does not fall back.
    void overlappingVideosKeepTheOverlayUntilTheLastEnds()
    {
        Fixture f;
        const auto a = f.ask(f.add(QStringLiteral("A.mp4"), QStringLiteral("video/mp4"), "a"));
        const auto b = f.ask(f.add(QStringLiteral("B.mp4"), QStringLiteral("video/mp4"), "b"));
        QCOMPARE(f.extractions.jobs.size(), size_t(2));
        f.extractions.jobs.at(0).progress(0.5);
        f.extractions.jobs.at(1).progress(0.5);
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.5);
        f.extractions.jobs.at(0).done(frameSet(QStringLiteral("a")));
        QVERIFY2(f.controller().isExtractingMedia(), "the other extraction still runs");
        QCOMPARE(f.controller().mediaExtractionProgress(), 0.75);
        QCOMPARE(a->size(), 1);
        QVERIFY(b->isEmpty());
        f.extractions.jobs.at(1).done(frameSet(QStringLiteral("b")));
        QVERIFY(!f.controller().isExtractingMedia());
        QCOMPARE(b->at(0)->framesKey, std::optional<QString>(QStringLiteral("b")));
    }

    void assetsGoneAreRefused_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<bool>("duringExtraction");
        QTest::newRow("picture") << QStringLiteral("image/png") << false;
        QTest::newRow("video") << QStringLiteral("video/mp4") << false;
        QTest::newRow("video deleted while its frames are made") << QStringLiteral("video/mp4") << true;
    }

    // The asset is removed either before the request or between the request and the end of its
    // extraction. In the second case the extraction succeeds and the answer is still a refusal, so
    // the asset has to be looked up again when the frames arrive.
    void assetsGoneAreRefused()
    {
        QFETCH(QString, mediaType);
        QFETCH(bool, duringExtraction);
        Fixture f;
        // The media type alone decides the path taken. PNG bytes serve for the videos too, since a
        // held extraction does not decode them.
        const OrganizerItem item = f.add(QStringLiteral("G.bin"), mediaType, pngBytes(8, 8));
        std::shared_ptr<QList<std::optional<ScreenContent>>> answers;
        if (duringExtraction)
            answers = f.ask(item);
        f.document->removeAssetEntries({item.filename});
        if (duringExtraction)
            f.extractions.jobs.front().done(frameSet());
        else
            answers = f.ask(item);
        QCOMPARE(*answers, (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>(QStringLiteral("\u201CShown G.bin\u201D is no longer in the project.")));
        QVERIFY(!f.controller().isExtractingMedia());
    }

    // An element that still shows the video, with a frame key the cache claims to hold, does not
    // make up for the lost bytes: the request is refused with the same message as for a removed
    // entry.
    void shownVideoWhoseBytesAreLostIsRefused()
    {
        Fixture f;
        const OrganizerItem item = f.add(QStringLiteral("V.mp4"), QStringLiteral("video/mp4"), "movie");
        SceneElement shown = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-a"));
        ScreenContent content;
        content.type = ScreenContent::Kind::video;
        content.src = assetUrl(item.filename);
        content.framesKey = QStringLiteral("k");
        content.frameCount = 3;
        shown.content = content;
        f.document->project()->selectedScene()->setElements({shown});
        f.document->removeAssets({item.filename});
        QCOMPARE(*f.ask(item), (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>(QStringLiteral("\u201CShown V.mp4\u201D is no longer in the project.")));
    }

    // Without a document the requests are answered with nothing and no message is set, unlike for
    // an asset missing from an open document. The items are copies taken earlier, so they stay
    // usable.
    void nothingOnceTheDocumentIsGone()
    {
        Fixture f;
        const OrganizerItem video = f.add(QStringLiteral("V.mp4"), QStringLiteral("video/mp4"), "movie");
        const OrganizerItem picture = f.add(QStringLiteral("P.png"), QStringLiteral("image/png"), pngBytes(4, 4));
        f.controller().setDocument(nullptr);
        QCOMPARE(*f.ask(video), (QList<std::optional<ScreenContent>>{std::nullopt}));
        QCOMPARE(*f.ask(picture), (QList<std::optional<ScreenContent>>{std::nullopt}));
        QVERIFY(f.extractions.jobs.empty());
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QVERIFY(!f.controller().isExtractingMedia());
    }

    void noAnswerOnceTheControllerIsGone()
    {
        Fixture f;
        const auto answers = f.ask(f.recording());
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        // Keeps the callback past the controller's end, the way a late extraction result would
        // arrive.
        auto done = f.extractions.jobs.front().done;
        f.rig.reset();
        // Must do nothing: the controller it would update no longer exists, and the caller must
        // not be answered.
        done(frameSet());
        QVERIFY(answers->isEmpty());
    }

    // Logos are answered directly by the return value instead of through a callback. Each refusal
    // leaves its own message, and the steps run in order on one controller, so each message check
    // also shows that the previous message was replaced or cleared.
    void logos()
    {
        Fixture f;
        const OrganizerItem still = f.add(QStringLiteral("L.png"), QStringLiteral("image/png"), pngBytes(40, 20));
        const OrganizerItem spinning = f.add(QStringLiteral("S.gif"), QStringLiteral("image/gif"), animatedGif());

        // An old message, to show that a logo that works clears it.
        f.controller().setMediaImportError(QStringLiteral("earlier"));
        const std::optional<ScreenContent> logo = logoContentForAsset(f.controller(), still);
        QVERIFY(logo);
        QCOMPARE(*logo, imageContent(f.controller(), still));
        QCOMPARE(logo->width, std::optional<qint64>(40));
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);

        // Only the logo path refuses animation; the same item is accepted as media further down.
        QCOMPARE(logoContentForAsset(f.controller(), spinning), std::nullopt);
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>(QStringLiteral("That image is animated. Logos must be a single still frame.")));
        // The same picture is fine as media.
        const auto asMedia = f.ask(spinning);
        QVERIFY(asMedia->at(0));
        QCOMPARE(asMedia->at(0)->type, ScreenContent::Kind::image);

        f.document->removeAssetEntries({still.filename});
        QCOMPARE(logoContentForAsset(f.controller(), still), std::nullopt);
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>(QStringLiteral("\u201CShown L.png\u201D is no longer in the project.")));

        // With no document there is no content, and the message of the refusal above is gone as
        // well.
        f.controller().setDocument(nullptr);
        QCOMPARE(logoContentForAsset(f.controller(), spinning), std::nullopt);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
    }

private:
    // Reads an asset's stored bytes back, for comparison with those a held job received. Gives an
    // empty array when they cannot be read.
    static QByteArray document(Fixture &f, const QString &filename)
    {
        return f.document->assets().value(filename).readAll().valueOr(QByteArray());
    }
};

KINORA_TEST_GUILESS_MAIN(AssetContentTest)
#include "tst_asset_content.moc"
