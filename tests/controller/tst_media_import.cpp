// Media entering a project: stills and the kinds and refusals decided by content, with the
// assets they store, the elements and scenes they add and their undo. Videos are in
// tst_media_import_video, recordings, replacements, logos and chosen files in
// tst_media_import_more.
#include "MediaImportFixture.h"
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;
using namespace kinora::testing::media_import;

// Each test makes its own project through ImportFixture and reads back the model, the stored
// assets, the undo stack and the import error. Pictures go through in one step. Videos stop at a
// frame extraction job that the test finishes by hand, so a test that imports one has to call
// finishNext() before it can see the element.
class TestMediaImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Shared by all the tests here, so events from earlier ones are still in it. Compare with a
    // count taken beforehand, not with a fixed number.
    LocalEndpoint *m_endpoint = nullptr;

private slots:
    void initTestCase()
    {
        // Runs before any fixture exists. If it fails, Qt Test skips all the tests, so none of
        // them runs in an environment that was not prepared.
        QVERIFY(prepareImportEnvironment(m_home));
        m_endpoint = LocalEndpoint::receivingAnalytics(this);
    }

    void stillIntoEmptyScene()
    {
        ImportFixture f;
        const QString path = f.write(QStringLiteral("Photo.PNG"), pngBytes(160, 90));
        const DocumentState before = f.state();
        // Held from before the import, so the checks show that the picture went into this empty
        // scene and that it was not replaced by another.
        const ScenePtr scene = f.project().selectedScene();
        const double globalTime = f.project().globalTime();

        QVERIFY(importAndWait(f.controller(), path));

        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(scene->duration(), 3.0);
        const SceneElement *media = onlyMedia(*scene);
        QVERIFY(media);
        QVERIFY(media->key.startsWith(QLatin1String("pw-media-")));
        // The prefix "pw-media-" is 9 characters long and 8 more follow it.
        QCOMPARE(media->key.size(), 9 + 8);
        // The element keeps the file's name as it was written, capitals included. Only the stored
        // asset's extension is put in lower case.
        QCOMPARE(media->name, QStringLiteral("Photo.PNG"));
        QCOMPARE(media->isAuthored, false);
        QCOMPARE(media->z, std::optional<double>(0));
        QVERIFY(media->content);
        QCOMPARE(media->content->type, ScreenContent::Kind::image);
        QCOMPARE(media->content->width, std::optional<qint64>(160));
        QCOMPARE(media->content->height, std::optional<qint64>(90));
        QCOMPARE(media->content->originalName, std::optional<QString>(QStringLiteral("Photo.PNG")));
        // A still has no extracted frames, so there is no key to find them by.
        QCOMPARE(media->content->framesKey, std::nullopt);
        QVERIFY(media->frame);
        QCOMPARE(media->frame->catalogID, std::optional<QString>(QStringLiteral("flat")));
        QCOMPARE(media->frame->cornerRadius, std::optional<double>(0.1));
        QVERIFY(media->framing);
        QCOMPARE(media->framing->spec->presetID, std::optional<QString>(QStringLiteral("centered")));

        // The transform properties sit where the element does.
        QVERIFY(media->animation);
        QStringList names;
        for (const AnimatedProperty &p : media->animation->properties) {
            names << p.name;
            QVERIFY(p.keyframes.isEmpty());
        }
        // The order is part of the check, and the lines below pick entries by position: 0 and 1
        // are the x and y positions and 6 is scale.x.
        QCOMPARE(names, (QStringList{"position.x", "position.y", "position.z", "rotation.x", "rotation.y",
                                     "rotation.z", "scale.x", "scale.y", "scale.z"}));
        // The defaults repeat the element's own position. With other values the element would jump
        // as soon as its animation were applied.
        QCOMPARE(media->animation->properties.at(0).defaultValue, *media->x);
        QCOMPARE(media->animation->properties.at(1).defaultValue, *media->y);
        QCOMPARE(media->animation->properties.at(6).defaultValue, 1.0);

        // One asset, named by a new UUID and the lower-cased extension.
        const QString file = fileOf(*media->content->src);
        const auto match = kAssetName.match(file);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        QCOMPARE(match.captured(1), QStringLiteral("png"));
        // Exactly one entry more than before: the picture is stored once and nothing else is
        // stored beside it.
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);
        const auto *entry = f.entry(file);
        QVERIFY(entry);
        QCOMPARE(entry->originalName, QStringLiteral("Photo.PNG"));
        QCOMPARE(entry->mediaType, QStringLiteral("image/png"));
        QCOMPARE(entry->cursorSrc, std::nullopt);
        QCOMPARE(entry->origin, std::nullopt);
        QVERIFY(entry->addedAt);
        // The stored bytes are the file's own, not a newly encoded picture.
        QCOMPARE(f.assetBytes(*media->content->src), pngBytes(160, 90));
        QCOMPARE(f.project().globalTime(), globalTime);

        // Undo takes the element away and keeps the stored picture; redo brings it back.
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        QVERIFY(f.undo.undo());
        QVERIFY(scene->elements().isEmpty());
        // Undo covers the scene and not the asset store. The redo below relies on this, as the
        // element it brings back refers to the same stored file.
        QVERIFY(f.document->assets().contains(file));
        QVERIFY(f.undo.redo());
        QVERIFY(onlyMedia(*scene));
    }

    void stillsBesideMediaMakeANewScene()
    {
        ImportFixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("a.png"), pngBytes(40, 30))));
        // Gives events of the first import a chance to go out before they are counted.
        QCoreApplication::processEvents();
        // The first import filled the empty scene, but the endpoint may hold such events from
        // other tests, so the count is taken here and the check below asks for one more.
        const int before = int(m_endpoint->eventsNamed(QStringLiteral("scene_added")).size());

        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("b.gif"), animatedGif())));

        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        QCOMPARE(f.project().scenes().size(), 2);
        const ScenePtr added = f.project().scenes().last();
        QCOMPARE(added->label(), QStringLiteral("Scene 2"));
        QCOMPARE(added->duration(), 3.0);
        QCOMPARE(f.project().selectedScene(), added);
        const SceneElement *gif = onlyMedia(*added);
        QVERIFY2(gif, "an animated GIF is accepted as media, as a still");
        QCOMPARE(gif->content->type, ScreenContent::Kind::image);

        // The event travels to the endpoint through the event loop, so it may arrive after the
        // import has ended.
        QTRY_COMPARE(int(m_endpoint->eventsNamed(QStringLiteral("scene_added")).size()), before + 1);
        const QJsonObject properties = m_endpoint->eventsNamed(QStringLiteral("scene_added")).last();
        QCOMPARE(properties.value(QStringLiteral("method")).toString(), QStringLiteral("media"));
        QCOMPARE(properties.value(QStringLiteral("distribution")).toString(), QStringLiteral("direct"));

        // One step takes the scene away again.
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Add Media"));
        // Adding the scene and putting the picture into it share one step. With two steps, the
        // first undo would leave an empty second scene behind.
        QVERIFY(f.undo.undo());
        QCOMPARE(f.project().scenes().size(), 1);
    }

    void pictureOfADeviceScreenGoesIntoTheDevice()
    {
        ImportFixture f;
        // Looks up the device by its screen's proportions, 1320 / 2868 = 0.4603. The picture
        // below, 132 x 287, has 0.4599, so it is close to but not exactly the same shape.
        const auto phone = FrameCatalog::deviceEntry(1320.0 / 2868.0, 0.02);
        QVERIFY(phone);
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("screen.png"), pngBytes(132, 287))));
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        QCOMPARE(media->frame->catalogID, std::optional<QString>(phone->id));
        // The radius comes from the device's own frame and not from the 0.1 that a picture in the
        // "flat" frame is given.
        QCOMPARE(media->frame->cornerRadius, FrameCatalog::descriptor(phone->id)->cornerRadius);
    }

    // What is stored says what the file holds: its extension and media type come from the
    // content when the name says something else; a name that agrees is kept.
    void storedTypeFollowsTheContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<int>("kind");
        const QByteArray png = pngBytes(20, 10);
        const QByteArray jpeg = encodedImage(QImage(20, 10, QImage::Format_RGB32), "jpeg");
        // Neither the name nor its capitals say what this is, so both the extension and the media
        // type have to come from the PNG content.
        QTest::newRow("picture named .DAT") << "pasted.DAT" << png << "png" << "image/png" << int(ScreenContent::Kind::image);
        QTest::newRow("picture named .mov") << "still.mov" << png << "png" << "image/png" << int(ScreenContent::Kind::image);
        // "jpeg" is a correct extension for this content and is kept. The next row shows that
        // "jpg" is used when the name's extension has to be replaced.
        QTest::newRow("JPEG named .jpeg") << "photo.jpeg" << jpeg << "jpeg" << "image/jpeg" << int(ScreenContent::Kind::image);
        QTest::newRow("JPEG named .png") << "photo.png" << jpeg << "jpg" << "image/jpeg" << int(ScreenContent::Kind::image);
        ClipRecipe mp4;
        mp4.container = QStringLiteral("mp4");
        QTest::newRow("MP4 named .png") << "movie.png" << makeClip(mp4) << "mp4" << "video/mp4" << int(ScreenContent::Kind::video);
        // A default recipe makes a QuickTime movie, which is why the MP4 row has to set its
        // container.
        QTest::newRow("MOV named .png") << "movie.png" << makeClip(ClipRecipe{}) << "mov" << "video/quicktime" << int(ScreenContent::Kind::video);
        QTest::newRow("MOV named .mov") << "movie.mov" << makeClip(ClipRecipe{}) << "mov" << "video/quicktime" << int(ScreenContent::Kind::video);
    }
    void storedTypeFollowsTheContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QFETCH(QString, mediaType);
        QFETCH(int, kind);
        ImportFixture f;
        // The flag is shared with the callback because a failed wait returns from the test while
        // the import may still be running. A reference to a local variable could then be written
        // to after its time.
        auto ended = std::make_shared<bool>(false);
        importFile(f.controller(), f.write(name, bytes), std::nullopt,
                   [ended](const std::optional<ScreenContent> &) { *ended = true; });
        // A video's import waits for its frames, and the extractor of the fixture delivers them
        // when told to. Without finishNext() the callback would not run and the wait below would
        // time out.
        if (kind == int(ScreenContent::Kind::video)) {
            QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
            f.rig->extractions.finishNext(frameSet(QStringLiteral("moviekey"), 6));
        }
        QTRY_VERIFY_WITH_TIMEOUT(*ended, 30000);
        QCOMPARE(f.controller().mediaImportError(), std::nullopt);
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        QCOMPARE(int(media->content->type), kind);
        const QString file = fileOf(*media->content->src);
        QCOMPARE(kAssetName.match(file).captured(1), extension);
        QCOMPARE(f.entry(file)->mediaType, mediaType);
        // The original name is recorded as it was, even where the stored extension was corrected.
        QCOMPARE(f.entry(file)->originalName, name);
        QCOMPARE(f.assetBytes(*media->content->src), bytes);
    }

    void refusalsStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("video");
        const QByteArray text = QByteArray("plain text, not media\n").repeated(40);
        // What a file holds decides, not its name.
        QTest::newRow("text named .mp4") << "notes.mp4" << text
                                         << "\u201Cnotes.mp4\u201D isn't a picture or a video that can be imported."
                                         << true;
        ClipRecipe recipe;
        recipe.frames = 30;
        const QByteArray clip = makeClip(recipe);
        // The beginning still identifies it as a movie, so it gets past the check of the kind and
        // fails later, in processing. That is why its message differs from the one for plain text.
        QTest::newRow("truncated movie") << "cut.mov" << clip.left(clip.size() / 2)
                                         << "Couldn't process the video \u201Ccut.mov\u201D. It may use an "
                                            "unsupported format."
                                         << true;
        QTest::newRow("text named .png") << "notes.png" << text
                                         << "\u201Cnotes.png\u201D isn't a picture or a video that can be imported."
                                         << false;
        QTest::newRow("unknown type") << "notes.txt" << text
                                      << "\u201Cnotes.txt\u201D isn't a picture or a video that can be imported."
                                      << false;
        const QByteArray png = pngBytes(64, 48);
        QTest::newRow("truncated picture") << "half.png" << png.left(png.size() / 2)
                                           << "\u201Chalf.png\u201D isn't a picture or a video that can be imported."
                                           << false;
        QTest::newRow("picture too large")
            << "wide.png" << pngBytes(16385, 2)
            << "The picture \u201Cwide.png\u201D is too large to import: 16385 \u00D7 2 pixels, at most 16384 on a side."
            << false;
    }
    void refusalsStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(bool, video);
        ImportFixture f;
        const QString path = f.write(name, bytes);
        const DocumentState before = f.state();
        // Counts changes of the extracting flag. Looking at the flag at the end would miss it
        // being switched on and off again in between.
        QSignalSpy extracting(&f.controller(), &ProjectController::isExtractingMediaChanged);

        importFile(f.controller(), path);

        QTRY_COMPARE_WITH_TIMEOUT(f.controller().mediaImportError(), std::optional<QString>(message), 30000);
        // The whole document state is compared, so an asset stored before the refusal and left
        // behind would show.
        QVERIFY(f.state() == before);
        QVERIFY(f.project().selectedScene()->elements().isEmpty());
        QCOMPARE(f.project().scenes().size(), 1);
        QCOMPARE(f.undo.undoCount(), 0);
        QVERIFY(f.rig->extractions.jobs.empty());
        QCOMPARE(extracting.count(), 0);
        Q_UNUSED(video);
    }

    // The kind comes from the file's first bytes: a picture named as a movie is imported as a
    // picture, a movie named as a picture as a movie.
    void contentDecidesTheKind()
    {
        ImportFixture f;
        QVERIFY(importAndWait(f.controller(), f.write(QStringLiteral("still.mov"), pngBytes(40, 30))));
        const SceneElement *picture = onlyMedia(*f.project().selectedScene());
        QVERIFY(picture);
        QCOMPARE(picture->content->type, ScreenContent::Kind::image);
        QCOMPARE(picture->content->width, std::optional<qint64>(40));
        // A picture must not start an extraction, whatever its name says.
        QVERIFY(f.rig->extractions.jobs.empty());

        // A second fixture, so the movie also meets an empty project and lands in its first scene
        // instead of a new one.
        ImportFixture g;
        importFile(g.controller(), g.write(QStringLiteral("movie.png"), makeClip(ClipRecipe{})));
        QTRY_COMPARE_WITH_TIMEOUT(g.rig->extractions.jobs.size(), size_t(1), 30000);
        g.rig->extractions.finishNext(frameSet(QStringLiteral("moviekey"), 6));
        // Read with no wait in between: finishing the job also completes the import and adds the
        // element.
        const SceneElement *movie = onlyMedia(*g.project().selectedScene());
        QVERIFY(movie);
        QCOMPARE(movie->content->type, ScreenContent::Kind::video);
        QCOMPARE(g.controller().mediaImportError(), std::nullopt);
    }

    // A large file that is no media is refused from its first bytes, without being read
    // whole: the bytes the process reads meanwhile are counted, as no clock on a busy machine
    // could tell.
    void largeNonMediaIsRefusedAtOnce()
    {
        ImportFixture f;
        const QString path = f.files.filePath(QStringLiteral("disk.iso"));
        // The file is extended without writing its contents, so it takes hardly any disk space
        // while its size reads as 1 GiB.
        const qint64 size = qint64(1) << 30;   // 1 GiB, sparse
        {
            // The inner block closes the file, and so writes out its first 16 * 64 = 1024 bytes,
            // before the import opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray("not media at all").repeated(64)) > 0);
            QVERIFY(file.resize(size));
        }
        // What every thread of the process has read through read() and its kin so far.
        const auto bytesRead = [] {
            // Linux keeps these counters for each process. rchar counts bytes passed to read calls
            // even when they come from the cache, so the result does not depend on what the disk
            // had to do.
            QFile io(QStringLiteral("/proc/self/io"));
            if (!io.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray &line : io.readAll().split('\n')) {
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            }
            return qint64(-1);
        };
        const DocumentState before = f.state();
        const qint64 readBefore = bytesRead();
        // The counter gives -1 where it cannot be read. The test then fails here instead of
        // comparing numbers that mean nothing.
        QVERIFY(readBefore >= 0);
        importFile(f.controller(), path);
        const qint64 read = bytesRead() - readBefore;
        // There is no wait: the refusal has to be in place when importFile() returns, which also
        // means that all its reading is in the count above.
        QCOMPARE(f.controller().mediaImportError(),
                 std::optional<QString>("\u201Cdisk.iso\u201D isn't a picture or a video that can be imported."));
        QVERIFY(f.state() == before);
        // Less than a quarter of the file, 256 MiB, may be read. The bound is loose because the
        // counter covers every thread, but reading the file whole goes well past it. Shifting by
        // 20 bits turns bytes into MiB for the message.
        QVERIFY2(read * 4 < size, qPrintable(QStringLiteral("the import read %1 MiB of the 1024 MiB file").arg(read >> 20)));
    }

    // A movie whose frames run out well before the length its header gives is imported with
    // the frames there are, and the user is told it ended early.
    void videoCutShortIsReported_data()
    {
        QTest::addColumn<int>("decodedFrames");
        QTest::addColumn<bool>("told");
        QTest::newRow("35 of 240 frames") << 35 << true;
        QTest::newRow("all frames") << 240 << false;
        // A single missing frame is within what the import puts up with, so the user is not told
        // about it.
        QTest::newRow("one frame short") << 239 << false;
    }
    void videoCutShortIsReported()
    {
        QFETCH(int, decodedFrames);
        QFETCH(bool, told);
        ImportFixture f;
        importFile(f.controller(), f.writeClip(QStringLiteral("Cut.mov"), 240)); // 4 s at 60 fps
        QTRY_COMPARE_WITH_TIMEOUT(f.rig->extractions.jobs.size(), size_t(1), 30000);
        f.rig->extractions.finishNext(frameSet(QStringLiteral("cutkey"), decodedFrames));
        const SceneElement *media = onlyMedia(*f.project().selectedScene());
        QVERIFY(media);
        // The element records the frames that were delivered and not the 240 that the header
        // promises, so playback does not ask for frames that are not there.
        QCOMPARE(media->content->frameCount, std::optional<qint64>(decodedFrames));
        // The notice uses the same property as refusals do, though the media was added. A message
        // there does not by itself mean that the import failed.
        const QString message = f.controller().mediaImportError().value_or(QString());
        QCOMPARE(message.contains(QStringLiteral("\u201CCut.mov\u201D ended early")), told);
        if (told)
            QVERIFY2(message.contains(QStringLiteral("0.6 s of its 4.0 s")), qPrintable(message));
    }

    // A file whose name is not valid UTF-8 reaches the import (from a dropped or pasted
    // address) under a name with the bad bytes replaced, which no file has: the user is told
    // what is wrong with the name, not that the file is unreadable.
    void nameThatIsNotUtf8()
    {
        ImportFixture f;
        // The bytes FE and FF do not occur in valid UTF-8. One name ends like a picture and the
        // other like a movie, and both must give the same message.
        for (const QByteArray &raw : {QByteArray("bad\xff.png"), QByteArray("clip\xfe\xff.mov")}) {
            const QByteArray native = QFile::encodeName(f.files.path()) + '/' + raw;
            // The file is made with the system call because a QString cannot carry these bytes,
            // and QFile would create a file of a different name.
            const int fd = ::open(native.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
            // The temporary folder cannot name this file to remove it: it goes here.
            const auto removeRaw = qScopeGuard([native] { ::unlink(native.constData()); });
            // Percent encoding takes the raw bytes through the URL, with "/" left as it is so that
            // the folders stay separate. Turning the URL into a local path then puts replacement
            // characters where the bad bytes were.
            const QString path = QUrl::fromEncoded("file://" + native.toPercentEncoding("/")).toLocalFile();
            const QString name = QFileInfo(path).fileName();
            QVERIFY(name.contains(QChar::ReplacementCharacter));
            importFile(f.controller(), path);
            QCOMPARE(f.controller().mediaImportError().value_or(QString()),
                     QStringLiteral("\u201C%1\u201D can't be opened because its name is not valid UTF-8 text. "
                                    "Rename the file, then import it again.")
                         .arg(name));
        }
        // Lets any work still queued run, so that an asset stored late would be seen by the checks
        // below.
        QCoreApplication::processEvents();
        QVERIFY(f.document->assetEntries().isEmpty());
        QVERIFY(!f.controller().isExtractingMedia());
    }

    void unreadableFiles()
    {
        ImportFixture f;
        // With no content to look at, the name decides the wording: this one is reported as an
        // image and the next as a video.
        importFile(f.controller(), f.files.filePath(QStringLiteral("gone.png")));
        QCOMPARE(f.controller().mediaImportError().value_or(QStringLiteral("(none)")),
                 QStringLiteral("Couldn't read the image \u201Cgone.png\u201D."));
        importFile(f.controller(), f.files.filePath(QStringLiteral("gone.mov")));
        // The video's failure may be reported later, so this waits. The picture's error is still
        // set from before, and comparing with the full message keeps it from being taken for this
        // one.
        QTRY_COMPARE(f.controller().mediaImportError(),
                     std::optional<QString>("Couldn't read the video \u201Cgone.mov\u201D."));
        QCOMPARE(f.controller().isExtractingMedia(), false);
        QVERIFY(f.document->assetEntries().isEmpty());
    }
};

KINORA_TEST_MAIN(TestMediaImport)
#include "tst_media_import.moc"
