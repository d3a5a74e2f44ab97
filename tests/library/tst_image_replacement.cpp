// Swapping an image asset's file: everything that showed the old picture shows the new one
// as one undoable step, the manifest lists the new file instead of the old, a save and a
// re-open keep it, and refused files change nothing.
#include "controller/EditFixture.h"

#include "controller/MediaImport.h"
#include "editing/WorldPlane.h"
#include "library/AssetQueries.h"
#include "library/ImageReplacement.h"
#include "model/FrameCatalog.h"
#include "model/JsonCoding.h"
#include "support/TestPictures.h"

#include "controller/PictureDecode.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImage>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// The manifest entry, the element and background URLs and the organizer item share this one name.
// It is also what the tests look for afterwards, so changing it in one place only would leave the
// replacement with nothing to match.
const QString kOld = QStringLiteral("0A0A0A0A-0000-0000-0000-000000000001.png");

// The original name is fixed, so a caller that expects another one must set it afterwards, as the
// expected content in replacesEverythingShowingTheAsset() does. The size is taken as given and is
// not read from a file.
ScreenContent picture(const QString &file, int width, int height)
{
    ScreenContent c;
    c.type = ScreenContent::Kind::image;
    c.src = assetUrl(file);
    c.width = width;
    c.height = height;
    c.originalName = QStringLiteral("Old.png");
    return c;
}

// Serves both to build the rig and to work out the expected framing, so both sides solve from an
// equal spec, preset ID included. The lookup is dereferenced directly, so the preset must exist
// under this name.
FramingSpec centered()
{
    FramingSpec spec = PlacementPreset::preset(QStringLiteral("centered"))->spec;
    spec.presetID = QStringLiteral("centered");
    return spec;
}

// A document whose first scene shows the old picture as a media element laid out by a spec,
// as two slices of one clip without a spec, as a media element without framing and as a
// logo, beside a text and an unrelated picture; the second scene has it as background.
struct Rig
{
    EditFixture f;
    QTemporaryDir files;
    // Scenes are given copies of the elements, so the tests keep these IDs and look the current
    // element up through element().
    QUuid specMedia, slice1, slice2, plainMedia, logo, other;

    // QVERIFY can stand in a constructor because on failure it leaves through a plain return,
    // which a constructor allows.
    Rig()
    {
        f.scenes({QStringLiteral("One"), QStringLiteral("Two")}, {3.0, 4.0});
        ProjectManifest::AssetEntry entry;
        entry.filename = kOld;
        entry.originalName = QStringLiteral("Old.png");
        entry.mediaType = QStringLiteral("image/png");
        // The real picture has the same 160 by 90 size that the elements and the background record
        // below.
        QVERIFY(f.document->addAsset(entry, AssetBytes(pngBytes(160, 90))));

        const ScreenContent old = picture(kOld, 160, 90);
        const auto flat = FrameCatalog::descriptor(QStringLiteral("flat"));
        QList<SceneElement> elements;
        SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
        media.content = old;
        media.frame = flat;
        // Framings that no solver gives, so that a new solve shows.
        media.framing = FramingState{9.0, 2.0, 0.5, centered()};
        // Off zero on purpose: a replacement that reset the position while solving the framing
        // again would be caught.
        media.x = 0.12;
        media.y = -0.03;
        specMedia = media.id;
        elements << media;
        const QUuid group = QUuid::createUuid();
        // The pieces split one clip without a gap: i = 0 runs from 0 to 1.5 with source offset 0,
        // i = 1 from 1.5 to 3.0 with source offset 1.5. The tests look at the second, whose start
        // and offset are not zero and so would show a reset.
        for (int i = 0; i < 2; ++i) {
            SceneElement piece = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-s%1").arg(i));
            piece.content = old;
            piece.frame = flat;
            // The last member, the spec, is empty, so a new solve has to fall back to the default
            // layout instead of the one used for specMedia.
            piece.framing = FramingState{7.0, std::nullopt, 0.25, std::nullopt};
            piece.sliceGroupID = group;
            piece.startTime = i * 1.5;
            piece.endTime = i * 1.5 + 1.5;
            piece.sourceOffset = i * 1.5;
            piece.playbackSpeed = 1.25;
            (i == 0 ? slice1 : slice2) = piece.id;
            elements << piece;
        }
        // It gets no framing at all, and the replacement must not give it one: only media that
        // already had a framing are solved again.
        SceneElement plain = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-2"));
        plain.content = old;
        plainMedia = plain.id;
        elements << plain;
        SceneElement badge = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        badge.content = old;
        badge.framing = media.framing; // a logo's framing is never solved again
        logo = badge.id;
        elements << badge;
        // The control: its source is another file, so it must come through a replacement equal in
        // every field. The rig adds no manifest entry or bytes for other.png, which is why a check
        // of stored files has to leave this element out.
        SceneElement unrelated = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-3"));
        unrelated.content = picture(QStringLiteral("other.png"), 10, 10);
        other = unrelated.id;
        elements << unrelated << makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        f.project().scenes().at(0)->setElements(elements);

        // The name differs from the asset's own, so the test can see it being overwritten, while
        // the fit and the opacity belong to the scene and must survive.
        SceneBackgroundImage background;
        background.src = assetUrl(kOld);
        background.originalName = QStringLiteral("Renamed backdrop");
        background.width = 160;
        background.height = 90;
        background.fit = SceneBackgroundImage::Fit::contain;
        background.opacity = 0.5;
        f.project().scenes().at(1)->setBackgroundImage(background);
    }

    ProjectController &controller() { return f.controller(); }
    // Built by hand to agree with the manifest entry added in the constructor. It goes on naming
    // the old file after a replacement, since nothing here is read from the document.
    OrganizerItem item() const
    {
        OrganizerItem i;
        i.filename = kOld;
        i.originalName = QStringLiteral("Old.png");
        i.mediaType = QStringLiteral("image/png");
        i.kind = OrganizerItem::Kind::image;
        return i;
    }
    // A failed write only warns and the path is still returned, so the failure then shows in the
    // test that reads the file. The extension in the name matters, because the stored name and the
    // media type follow from it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning() << "cannot write" << path;
        return path;
    }
    // Searches the first scene only. It hands out a reference, so a test that compares across a
    // replacement must copy the element first, as specBefore does. An unknown ID ends the whole
    // run through qFatal, which is why no return follows the loop.
    const SceneElement &element(const QUuid &id) const
    {
        for (const SceneElement &e : f.document->project()->scenes().at(0)->elements())
            if (e.id == id)
                return e;
        qFatal("no such element");
    }

    // Everything a replacement may touch, as comparable JSON.
    QJsonObject state()
    {
        // The manifest entries join the fixture's own state under a separate key, so one
        // comparison shows whether an undo restored the records together with the scenes.
        QJsonObject s = f.state();
        s.insert(QStringLiteral("entries"), json::toJson(f.document->assetEntries()));
        return s;
    }
};

// Gives null when no record has the name, which the tests use to prove that a record is gone. The
// pointer leads into the document's own list, so look it up again after an edit instead of keeping
// it.
const ProjectManifest::AssetEntry *entryNamed(const ProjectDocument &document, const QString &name)
{
    for (const auto &e : document.assetEntries())
        if (e.filename == name)
            return &e;
    return nullptr;
}

QString fileOf(const std::optional<QString> &url)
{
    return url.value_or(QString()).mid(QStringLiteral("plinkwave-asset://").size());
}

// Replaces the asset's file and waits until the picture, read in the background, is in (or
// refused); false when that did not happen in time.
[[nodiscard]] bool replaceAndSettle(ProjectController &controller, const OrganizerItem &item, const QString &path)
{
    replaceImageFile(controller, item, path);
    // The picture is read under a future watcher that is a child of the controller, so the work is
    // over once no such child is left. A refusal that starts no watcher passes at once, while a
    // watcher of any other task would prolong the wait. The limit is in milliseconds.
    return QTest::qWaitFor([&controller] { return controller.findChildren<QFutureWatcherBase *>().isEmpty(); },
                           30000);
}

} // namespace

// Each test builds its own Rig, so no document, undo history or temporary folder carries over from
// one to the next.
class ImageReplacementTest : public QObject
{
    Q_OBJECT

private slots:
    void replacesEverythingShowingTheAsset()
    {
        Rig r;
        // The new picture is upright where the old one was wide (90 by 160 against 160 by 90), so
        // the framing has to change with it. The capital extension shows whether the stored name
        // is lower-cased.
        const QString path = r.write(QStringLiteral("New Shot.PNG"), pngBytes(90, 160, Qt::blue));
        // Both caches are filled for the old name first; without that, the later checks that the
        // name is gone would pass even if nothing had been evicted.
        r.controller().organizerHashCache().insert(kOld, QStringLiteral("oldhash"));
        r.controller().organizerThumbCache().insert(kOld, QImage(4, 4, QImage::Format_RGB32));
        QSignalSpy evicted(&r.controller(), &ProjectController::organizerCachesEvicted);
        const QJsonObject before = r.state();
        // These are copies, not references, because the replacement changes the scene's elements
        // that element() refers to.
        const SceneElement specBefore = r.element(r.specMedia);
        const SceneElement sliceBefore = r.element(r.slice2);
        const SceneElement logoBefore = r.element(r.logo);
        const SceneElement otherBefore = r.element(r.other);
        const int changes = r.f.document->changeCount();
        const int steps = r.f.undo.undoCount();

        // The wait inside runs the event loop. An outer group held open across it gathers what the
        // replacement registers into one step that ends exactly at endGroup(), so the undo count
        // can be checked without waiting for the event to close.
        r.f.undo.beginGroup();
        QVERIFY(replaceAndSettle(r.controller(), r.item(), path));
        r.f.undo.endGroup();

        QCOMPARE(r.controller().mediaImportError(), std::nullopt);
        const SceneElement &spec = r.element(r.specMedia);
        const QString newName = fileOf(spec.content->src);
        // The stored name is a new upper-case UUID in the usual 8-4-4-4-12 grouping, followed by
        // the extension in lower case: "New Shot.PNG" ends in ".png".
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$"))
                     .match(newName)
                     .hasMatch(),
                 qPrintable(newName));

        // The manifest lists the new file (named as on disk, typed by its lower-cased
        // extension) instead of the old one, whose bytes stay in memory.
        const auto *entry = entryNamed(*r.f.document, newName);
        QVERIFY(entry);
        QCOMPARE(entry->originalName, QStringLiteral("New Shot.PNG"));
        QCOMPARE(entry->mediaType, QStringLiteral("image/png"));
        QCOMPARE(entry->cursorSrc, std::nullopt);
        QCOMPARE(entry->origin, std::nullopt);
        QVERIFY(entry->addedAt);
        QVERIFY(!entryNamed(*r.f.document, kOld));
        // Undo only puts the record back, so the old bytes have to stay in the document for the
        // restored record to have a file.
        QVERIFY(r.f.document->assets().contains(kOld));
        // Compares bytes, not pixels: a picture this small is stored exactly as it was on disk.
        QCOMPARE(r.f.document->assets().value(newName).readAll().valueOr(QByteArray()), pngBytes(90, 160, Qt::blue));
        QVERIFY(r.f.document->changeCount() > changes);

        // Every element showing the old picture shows the new one at its size; media with a
        // framing are laid out again (with their spec when they had one), nothing moves.
        const ScreenContent expected = [&] {
            ScreenContent c = picture(newName, 90, 160);
            c.originalName = QStringLiteral("New Shot.PNG");
            return c;
        }();
        // The solver depends on the project's output size as well as on the content, so the
        // expected framings have to be worked out for the same size.
        const editing::OutputSize output{r.f.project().width(), r.f.project().height()};
        for (const QUuid &id : {r.specMedia, r.slice1, r.slice2, r.plainMedia, r.logo})
            QCOMPARE(r.element(id).content, std::optional<ScreenContent>(expected));
        // The expected value comes from the solver with the spec the element had, so a replacement
        // that fell back to the default layout would fail here unless both gave the same result.
        QCOMPARE(spec.framing,
                 std::optional(editing::elementPlaneGeometry(expected, spec.frame, centered(), std::nullopt, output)
                                   .framing));
        // Guards the comparison above: it shows that the framing was really solved again and that
        // the rig's made-up numbers did not happen to be the answer.
        QVERIFY(spec.framing != specBefore.framing);
        QCOMPARE(spec.x, specBefore.x);
        QCOMPARE(spec.y, specBefore.y);
        const SceneElement &slice = r.element(r.slice2);
        // The slice had a framing but no spec, so the default solver gives the expected value. The
        // checks below make sure that its place in the cut clip is untouched.
        QCOMPARE(slice.framing, std::optional(editing::defaultElementPlaneGeometry(expected, slice.frame,
                                                                                   std::nullopt, output)));
        QCOMPARE(slice.sliceGroupID, sliceBefore.sliceGroupID);
        QCOMPARE(slice.startTime, sliceBefore.startTime);
        QCOMPARE(slice.endTime, sliceBefore.endTime);
        QCOMPARE(slice.sourceOffset, sliceBefore.sourceOffset);
        QCOMPARE(slice.playbackSpeed, sliceBefore.playbackSpeed);
        QCOMPARE(r.element(r.plainMedia).framing, std::nullopt);
        // The logo takes the new content but keeps its stored framing, even though that framing
        // carries a spec.
        QCOMPARE(r.element(r.logo).framing, logoBefore.framing);
        QCOMPARE(r.element(r.other), otherBefore);

        const auto background = r.f.project().scenes().at(1)->backgroundImage();
        QVERIFY(background);
        QCOMPARE(background->src, assetUrl(newName));
        QCOMPARE(background->originalName, std::optional<QString>(QStringLiteral("New Shot.PNG")));
        QCOMPARE(background->width, std::optional<qint64>(90));
        QCOMPARE(background->height, std::optional<qint64>(160));
        QCOMPARE(background->fit, SceneBackgroundImage::Fit::contain);
        QCOMPARE(background->opacity, std::optional<double>(0.5));

        // The organizer hears that both names must be drawn again.
        QVERIFY(!r.controller().organizerHashCache().contains(kOld));
        QVERIFY(!r.controller().organizerThumbCache().contains(kOld));
        // Exactly one signal with both names, the old one first. The undo and the redo below add
        // one each, which brings the count to 2 and then 3.
        QCOMPARE(evicted.size(), 1);
        QCOMPARE(evicted.at(0).at(0).toStringList(), (QStringList{kOld, newName}));

        // One step; undo gives back the old records, elements and background exactly, redo
        // the replaced state; each evicts both names again and rebuilds the preview.
        const QJsonObject after = r.state();
        QCOMPARE(r.f.undo.undoCount(), steps + 1);
        QCOMPARE(r.f.undo.undoActionName(), QStringLiteral("Replace Image"));
        // Rebuilds still pending from the replacement must finish before the loads are counted;
        // otherwise one of them could raise the count and pass for the rebuild that the undo has
        // to cause.
        r.f.settleRebuilds();
        const int loads = r.f.rig->loadCount();
        QVERIFY(r.f.undo.undo());
        QCOMPARE(r.state(), before);
        QVERIFY(entryNamed(*r.f.document, kOld));
        QVERIFY(!entryNamed(*r.f.document, newName));
        QCOMPARE(evicted.size(), 2);
        QCOMPARE(evicted.at(1).at(0).toStringList(), (QStringList{kOld, newName}));
        QTRY_VERIFY(r.f.rig->loadCount() > loads);
        r.f.settleRebuilds();
        QCOMPARE(r.f.undo.redoActionName(), QStringLiteral("Replace Image"));
        QVERIFY(r.f.undo.redo());
        QCOMPARE(r.state(), after);
        QCOMPARE(evicted.size(), 3);
        QCOMPARE(r.f.undo.undoActionName(), QStringLiteral("Replace Image"));
    }

    void keepsThroughSaveAndReopen()
    {
        Rig r;
        QTemporaryDir packages;
        // A JPEG replaces a PNG here, so the stored extension and the media type must both follow
        // the new file and not the old record.
        const QByteArray jpeg = encodedPicture(30, 20, "jpeg", Qt::green);
        const QString path = r.write(QStringLiteral("new.jpg"), jpeg);
        QVERIFY(replaceAndSettle(r.controller(), r.item(), path));
        const QString newName = fileOf(r.element(r.specMedia).content->src);
        QVERIFY2(newName.endsWith(QLatin1String(".jpg")), qPrintable(newName));

        const QString saved = packages.filePath(QStringLiteral("replaced.kinora"));
        QVERIFY(r.f.document->save(saved));
        auto reopened = ProjectDocument::open(saved);
        QVERIFY(reopened);
        const ProjectDocument &doc = **reopened;
        QVERIFY(entryNamed(doc, newName));
        QCOMPARE(entryNamed(doc, newName)->mediaType, QStringLiteral("image/jpeg"));
        // Memory and package differ: the open document keeps the old bytes for undo, but a save
        // leaves out the file that the manifest no longer lists.
        QVERIFY2(!doc.assets().contains(kOld), "the old file left the package with its record");
        QCOMPARE(doc.assets().value(newName).readAll().valueOr(QByteArray()), jpeg);
        const ScenePtr first = doc.project()->scenes().at(0);
        int showing = 0;
        for (const SceneElement &e : first->elements())
            showing += e.content && e.content->src == assetUrl(newName);
        // The five are the media with a spec, the two slices, the media without framing and the
        // logo. The text and the unrelated picture must not count.
        QCOMPARE(showing, 5);
        QCOMPARE(doc.project()->scenes().at(1)->backgroundImage()->src, assetUrl(newName));

        // Undone and saved again, the old picture is back in the package.
        QVERIFY(r.f.undo.undo());
        const QString undone = packages.filePath(QStringLiteral("undone.kinora"));
        QVERIFY(r.f.document->save(undone));
        auto again = ProjectDocument::open(undone);
        QVERIFY(again);
        // The first save wrote no old file, so these bytes can only come from what the document
        // kept in memory after the replacement.
        QCOMPARE((*again)->assets().value(kOld).readAll().valueOr(QByteArray()), pngBytes(160, 90));
        QVERIFY(!(*again)->assets().contains(newName));
        QCOMPARE((*again)->project()->scenes().at(1)->backgroundImage()->src, assetUrl(kOld));
    }

    // Assets imported around the replacement, whose records have no undo step of their own,
    // stay listed through its undo and redo, so a save keeps the bytes every element shows.
    void undoKeepsAssetsImportedAround()
    {
        Rig r;
        ProjectController &c = r.controller();
        const ScenePtr second = r.f.project().scenes().at(1);
        const auto importShown = [&](const QString &name, QColor colour) {
            // The outer optional tells whether the callback has run, the inner one whether the
            // import gave a picture. It is shared with the callback, so a late answer still has
            // somewhere to write after a wait that timed out.
            auto result = std::make_shared<std::optional<std::optional<ScreenContent>>>();
            importImage(c, r.write(name, pngBytes(24, 16, colour)),
                        [result](const std::optional<ScreenContent> &content) { *result = content; });
            QTRY_VERIFY(result->has_value());
            const std::optional<ScreenContent> content = **result;
            QVERIFY(content);
            addMediaElement(c, *content, second);
            QCoreApplication::processEvents(); // the event ends: one step per action
        };
        importShown(QStringLiteral("before.png"), Qt::blue);
        // The replacement sits between two imports, so its undo has to cope with a record added
        // before it and with one added after it.
        QVERIFY(replaceAndSettle(c, r.item(), r.write(QStringLiteral("new.png"), pngBytes(30, 20, Qt::green))));
        QCoreApplication::processEvents();
        importShown(QStringLiteral("after.png"), Qt::yellow);
        // A replacement takes one record out and puts one in, while each import adds one. The
        // count must therefore stay at this value through the undos and redos below, as undoing
        // "Add Media" removes the element but not the record.
        const int listed = int(r.f.document->assetEntries().size());

        QVERIFY(r.f.undo.undo());
        // The steps come off in reverse: first the element of after.png, then the replacement
        // itself. Checking the name each time shows that the imports and the replacement were not
        // merged into one step.
        QCOMPARE(r.f.undo.redoActionName(), QStringLiteral("Add Media"));
        QVERIFY(r.f.undo.undo());
        QCOMPARE(r.f.undo.redoActionName(), QStringLiteral("Replace Image"));
        QVERIFY2(entryNamed(*r.f.document, kOld), "the undo did not bring the old record back");
        QCOMPARE(r.f.document->assetEntries().size(), listed);
        // Two redos for the two undos: the replacement first, then the element of after.png.
        QVERIFY(r.f.undo.redo());
        QVERIFY(r.f.undo.redo());
        QCOMPARE(r.f.document->assetEntries().size(), listed);
        QVERIFY(!entryNamed(*r.f.document, kOld));

        QTemporaryDir packages;
        const QString saved = packages.filePath(QStringLiteral("around.kinora"));
        QVERIFY(r.f.document->save(saved));
        auto reopened = ProjectDocument::open(saved);
        QVERIFY(reopened);
        int shown = 0;
        for (const ScenePtr &scene : (*reopened)->project()->scenes()) {
            for (const SceneElement &e : scene->elements()) {
                // Text has no content, and the unrelated picture was never given a stored file, so
                // neither can be asked for one.
                if (!e.content || !e.content->src || e.id == r.other)
                    continue;
                ++shown;
                const QString file = fileOf(e.content->src);
                QVERIFY2((*reopened)->assets().contains(file), qPrintable(e.name + " lost its file " + file));
                QVERIFY2(entryNamed(**reopened, file), qPrintable(e.name + " lost its record " + file));
            }
        }
        QCOMPARE(shown, 7); // five showing the replaced picture, the two imported
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("file");    // empty: a path that does not exist
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("logoShowsIt");
        QTest::addColumn<bool>("documentGone");
        QTest::addColumn<QString>("message");

        // One message covers a missing file, a folder, bytes that are no picture and a controller
        // without a document.
        const QString unreadable = QStringLiteral("Couldn't read that image.");
        const QString animated = QStringLiteral("That image is animated. Logos must be a single still frame.");
        QTest::newRow("missing file") << QString() << QByteArray() << false << false << unreadable;
        QTest::newRow("folder") << QStringLiteral("dir") << QByteArray() << false << false << unreadable;
        QTest::newRow("not a picture") << QStringLiteral("notes.png") << QByteArrayLiteral("hello") << false
                                       << false << unreadable;
        // The animated picture itself can be read. The logo still showing the asset is what gets
        // it refused, and animatedPictureReplacesMediaOnly() covers the same file with that logo
        // removed.
        QTest::newRow("animated, shown by a logo")
            << QStringLiteral("spin.gif") << animatedGif() << true << false << animated;
        // The file is a good picture, so the refusal can only come from the controller having no
        // document.
        QTest::newRow("document gone") << QStringLiteral("fine.png") << pngBytes(8, 8) << false << true << unreadable;
    }

    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, logoShowsIt);
        QFETCH(bool, documentGone);
        QFETCH(QString, message);

        Rig r;
        // Without the logo the rule about still frames cannot apply, so each of these rows has to
        // fail for its own reason.
        if (!logoShowsIt)
            r.f.project().scenes().at(0)->updateElements([&](QList<SceneElement> &list) {
                list.removeIf([&](const SceneElement &e) { return e.id == r.logo; });
            });
        // The path for rows with an empty file name; nothing is ever written there. The other rows
        // replace it below.
        QString path = r.files.filePath(QStringLiteral("absent.png"));
        // The folder is called dir.png, so its name looks like a picture's and the refusal has to
        // come from trying to read it.
        if (file == QLatin1String("dir"))
            QVERIFY(QDir(r.files.path()).mkpath(path = r.files.filePath(QStringLiteral("dir.png"))));
        else if (!file.isEmpty())
            path = r.write(file, bytes);
        // Only the controller lets go of the document. The fixture still holds it, so the
        // comparisons below can show that it did not change.
        if (documentGone)
            r.controller().setDocument(nullptr);
        // An error is already set, so the test shows that a refusal writes its own message over an
        // earlier one.
        r.controller().setMediaImportError(QStringLiteral("earlier"));
        // The baseline is taken after the logo's removal and the detaching above, so that only the
        // refused replacement can make a difference.
        const QJsonObject before = r.state();
        const int changes = r.f.document->changeCount();
        const int steps = r.f.undo.undoCount();
        // The stored files are counted separately from the records: a refused picture must not
        // leave its bytes behind without an entry.
        const int assets = int(r.f.document->assets().size());

        QVERIFY(replaceAndSettle(r.controller(), r.item(), path));

        QCOMPARE(r.controller().mediaImportError(), std::optional<QString>(message));
        QCOMPARE(r.state(), before);
        QCOMPARE(r.f.document->changeCount(), changes);
        QCOMPARE(int(r.f.document->assets().size()), assets);
        QCOMPARE(r.f.undo.undoCount(), steps);
    }

    void animatedPictureReplacesMediaOnly()
    {
        Rig r;
        // With the logo still there, the animated file would be refused, as a row of
        // refusals_data() shows.
        r.f.project().scenes().at(0)->updateElements([&](QList<SceneElement> &list) {
            list.removeIf([&](const SceneElement &e) { return e.id == r.logo; });
        });
        QVERIFY(replaceAndSettle(r.controller(), r.item(), r.write(QStringLiteral("spin.gif"), animatedGif())));
        QCOMPARE(r.controller().mediaImportError(), std::nullopt);
        const SceneElement &media = r.element(r.specMedia);
        QVERIFY(media.content->src->endsWith(QLatin1String(".gif")));
        QCOMPARE(entryNamed(*r.f.document, fileOf(media.content->src))->mediaType, QStringLiteral("image/gif"));
    }

    void undoSkipsADeletedScene()
    {
        Rig r;
        // Kept from before the replacement, to compare with what the undo restores in the scene
        // that is left.
        const auto background = r.f.project().scenes().at(1)->backgroundImage();
        QVERIFY(replaceAndSettle(r.controller(), r.item(), r.write(QStringLiteral("n.png"), pngBytes(12, 12))));
        const QString newName = fileOf(r.element(r.specMedia).content->src);
        // The first scene goes away outside the undo history.
        r.f.project().setScenes({r.f.project().scenes().at(1)});
        // The step also holds changes to elements of the scene that is gone. The undo has to pass
        // over them, must not bring that scene back, and must still restore the other scene's
        // background and the records.
        QVERIFY(r.f.undo.undo());
        QCOMPARE(r.f.project().scenes().size(), 1);
        QVERIFY(background);
        QCOMPARE(r.f.project().scenes().at(0)->backgroundImage(), background);
        QVERIFY(entryNamed(*r.f.document, kOld));
        QVERIFY(!entryNamed(*r.f.document, newName));
    }

    // The new file is read as every picture is: fitted to the size the project uses it at.
    void aLargeReplacementIsFittedToItsUse()
    {
        Rig r;
        const int side = pictureUseSide(r.f.project().width(), r.f.project().height());
        // Twice the longest side the project can use, so both sides are halved: side * 2 by 100
        // becomes side by 50.
        QVERIFY(replaceAndSettle(r.controller(), r.item(), r.write(QStringLiteral("wide.png"), pngBytes(side * 2, 100))));
        QCOMPARE(r.controller().mediaImportError(), std::nullopt);
        const SceneElement &media = r.element(r.specMedia);
        QCOMPARE(media.content->width, std::optional<qint64>(side));
        QCOMPARE(media.content->height, std::optional<qint64>(50));
        // Decoding the stored bytes shows that the file itself was made smaller, not just the size
        // written in the element.
        const QByteArray stored = r.f.document->assets().value(fileOf(media.content->src)).readAll().valueOr(QByteArray());
        QCOMPARE(QImage::fromData(stored).size(), QSize(side, 50));
    }

    void withoutUndoManagerStillReplaces()
    {
        Rig r;
        // With no undo manager the replacement must still change the elements, and the fixture's
        // own history must stay empty.
        r.controller().setUndoManager(nullptr);
        QVERIFY(replaceAndSettle(r.controller(), r.item(), r.write(QStringLiteral("n.png"), pngBytes(12, 12))));
        QCOMPARE(r.controller().mediaImportError(), std::nullopt);
        QVERIFY(r.element(r.logo).content->src != assetUrl(kOld));
        QCOMPARE(r.f.undo.undoCount(), 0);
    }

    void logoUseIsFound()
    {
        Rig r;
        QVERIFY(isAssetUsedAsLogo(r.controller(), r.item()));
        OrganizerItem other = r.item();
        // This picture is shown by a media element only, so the answer must depend on the kind of
        // the element and not just on the file being in use.
        other.filename = QStringLiteral("other.png");
        QVERIFY2(!isAssetUsedAsLogo(r.controller(), other), "a media element is no logo");
    }
};

KINORA_TEST_GUILESS_MAIN(ImageReplacementTest)
#include "tst_image_replacement.moc"
