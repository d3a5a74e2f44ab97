// Library assets reaching scenes: as a new scene, into the selected scene, in place of its
// media, and organizer drops on scenes, each undone as one step; what is refused (assets gone,
// videos that cannot be processed, favourites a drop cannot use) changes nothing.
#include "controller/ControllerRig.h"
#include "library/HeldExtractions.h"

#include "controller/ElementUndo.h"
#include "controller/UndoManager.h"
#include "document/FavoritesStore.h"
#include "editing/MediaPlacement.h"
#include "library/AssetQueries.h"
#include "library/AssetsIntoScenes.h"
#include "model/JsonCoding.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/LocalEndpoint.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// The set's key is built from the count alone, so equal counts give equal keys. The length in
// seconds is count / fps: 219 frames at 30 make 7.3 s.
FrameSetInfo frames(qint64 count, double fps = 30)
{
    return FrameSetInfo{QStringLiteral("set-%1").arg(count), count, fps, 1280, 720};
}

// One project with a controller, an undo manager, frame extractions that the test finishes by
// hand, and a favourites folder of its own. A test stores assets, takes state() as its starting
// point, runs an operation, finishes any held job and then compares.
struct Fixture
{
    HeldExtractions extractions;
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    std::unique_ptr<ControllerRig> rig =
        std::make_unique<ControllerRig>(*document->project(), document.get(), extractions.sets());
    UndoManager undo;
    QList<QPair<QUuid, ScreenContent>> replaced; // what scene editing was asked to replace
    QTemporaryDir favoritesFolder;
    FavoritesStore store{favoritesFolder.path()};

    Fixture()
    {
        controller().setUndoManager(&undo);
        editing::installMediaPlacement(controller());
        // Scene editing's replacement, as far as these operations see it: one undoable step.
        controller().hooks().replaceMedia = [this](const SceneElement &media, const ScreenContent &content) {
            replaced.append({media.id, content});
            mutateElement(controller(), media.id, QStringLiteral("Replace Media"), PreviewRefresh::scene,
                          [content](SceneElement &e) { e.content = content; });
        };
    }
    // The controller holds a pointer to the undo manager and a hook that captures this fixture.
    // Both the manager and the list are declared after the rig and would be destroyed before it,
    // so the rig has to go first.
    ~Fixture() { rig.reset(); }

    ProjectController &controller() { return *rig->controller; }
    Project &project() { return *document->project(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }

    OrganizerItem asset(const QString &filename, const QString &mediaType, const QByteArray &bytes)
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        // The shown name differs from the file name, so messages that quote it reveal which of the
        // two they use.
        entry.originalName = QStringLiteral("Shown ") + filename;
        entry.mediaType = mediaType;
        if (!document->addAsset(entry, AssetBytes(bytes)))
            qFatal("cannot store an asset");
        // The item is looked up from the document after storing, so it has the same form as one
        // the organizer would hand out.
        return *organizerItem(*document, filename);
    }
    OrganizerItem picture() { return asset(QStringLiteral("P.png"), QStringLiteral("image/png"), pngBytes(160, 90)); }
    OrganizerItem video(const QString &name = QStringLiteral("V.mp4"))
    {
        // The bytes contain the name, so two videos with different names also differ in content.
        return asset(name, QStringLiteral("video/mp4"), "movie " + name.toUtf8());
    }

    // Puts the file straight into the store's directory and builds a matching item by hand. The
    // hash and the byte count are taken from the same bytes, so the item describes the file
    // truthfully.
    FavoriteItem favorite(const QString &filename, const QString &mediaType, const QByteArray &bytes)
    {
        QFile file(QDir(store.directory()).filePath(filename));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a favourite");
        FavoriteItem item;
        item.id = QUuid::createUuid();
        item.filename = filename;
        item.originalName = QStringLiteral("Kept ") + filename;
        item.mediaType = mediaType;
        item.contentHash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        item.byteCount = bytes.size();
        item.addedAt = QDateTime::currentDateTimeUtc();
        return item;
    }

    // An element of `kind` showing a picture, appended to the scene.
    QUuid show(const ScenePtr &scene, SceneElement::Kind kind, std::optional<QUuid> sliceGroup = std::nullopt)
    {
        SceneElement e = makeElement(kind, QStringLiteral("el-%1").arg(scene->elements().size()));
        ScreenContent c;
        c.src = assetUrl(QStringLiteral("shown.png"));
        e.content = c;
        // Elements that share a slice group are pieces of one sliced element; without a group the
        // element stands alone.
        e.sliceGroupID = sliceGroup;
        scene->updateElements([&e](QList<SceneElement> &list) { list.append(e); });
        return e.id;
    }

    // What an addition may change: the scenes, their contents and the asset records.
    QJsonObject state()
    {
        QJsonArray scenes;
        for (const ScenePtr &scene : project().scenes()) {
            QJsonObject entry = json::toJson(ProjectDocument::sceneEntry(*scene)).toObject();
            // The composition id is left out, so a difference in it alone doesn't make two states
            // unequal.
            entry.remove(QStringLiteral("compositionID"));
            scenes.append(entry);
        }
        // Selection, playhead and the bytes of the assets are not part of the state. Tests that
        // care about those check them separately.
        return {{"scenes", scenes}, {"entries", json::toJson(document->assetEntries())}};
    }

    // The newest step is `action` and takes the project back to `before`; redo to `after`.
    void undoesTo(const QJsonObject &before, const QString &action)
    {
        QCoreApplication::processEvents(); // the event's group closes
        const QJsonObject after = state();
        // Without this check, an operation that changed nothing would pass the comparisons that
        // follow.
        QVERIFY(after != before);
        QCOMPARE(undo.undoActionName(), action);
        QVERIFY(undo.undo());
        // One undo must reach the starting state. If the operation had been split into two steps,
        // the first would still be in place here.
        QCOMPARE(state(), before);
        QVERIFY(undo.redo());
        QCOMPARE(state(), after);
    }

    // Gives null both when no element has the kind and when several have it, so a test that gets a
    // pointer also knows the element wasn't added twice. The pointer leads into the scene's list;
    // fetch it again after a change to the elements.
    const SceneElement *onlyOf(const ScenePtr &scene, SceneElement::Kind kind)
    {
        const SceneElement *found = nullptr;
        for (const SceneElement &e : scene->elements()) {
            if (e.kind != kind)
                continue;
            if (found)
                return nullptr;
            found = &e;
        }
        return found;
    }
};

} // namespace

class AssetsIntoScenesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    LocalEndpoint *m_endpoint = nullptr;

    // Once every event sent so far has reached the endpoint.
    int mediaAddedFromOrganizer() const
    {
        // Events are sent in the background, so the count waits up to 30 seconds for the queue to
        // drain. If that runs out, it warns and counts what has arrived.
        if (!QTest::qWaitFor([] { return analytics::AnalyticsClient::shared().pendingCount() == 0; }, 30000))
            qWarning("usage events still pending");
        const QList<QJsonObject> added = m_endpoint->eventsNamed(QStringLiteral("media_added"));
        // The endpoint collects events over the whole run, so callers take the count before an
        // operation and expect it to grow by one.
        return int(std::count_if(added.cbegin(), added.cend(), [](const QJsonObject &properties) {
            return properties.value(QStringLiteral("source")).toString() == QLatin1String("organizer");
        }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The variable steers code that reads the environment, and test mode steers code that asks
        // QStandardPaths. Both are set before the first test runs, which keeps the user's own data
        // out of it.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        m_endpoint = LocalEndpoint::receivingAnalytics(this);
    }

    // A picture gets 3 s. The 219 frames last 7.3 s and give a scene of 7.5 s, while 21000 frames
    // last 700 s and are cut to 600.
    void asNewScene_data()
    {
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<qint64>("frameCount"); // at 30 frames a second
        QTest::addColumn<double>("length");
        QTest::newRow("picture") << false << qint64(0) << 3.0;
        QTest::newRow("7.3 s video") << true << qint64(219) << 7.5;
        QTest::newRow("video longer than 600 s") << true << qint64(30 * 700) << 600.0;
    }

    // A picture is added during the call itself. A video first starts an extraction, and its scene
    // appears when that job reports its frames.
    void asNewScene()
    {
        QFETCH(bool, isVideo);
        QFETCH(qint64, frameCount);
        QFETCH(double, length);
        Fixture f;
        const OrganizerItem item = isVideo ? f.video() : f.picture();
        // Taken after the asset was stored, so undoing the addition must remove the scene but keep
        // the asset's entry.
        const QJsonObject before = f.state();
        const int reported = mediaAddedFromOrganizer();

        addOrganizerItemAsNewScene(f.controller(), item);
        if (isVideo) {
            // The call has returned, but the job is still held: an early scene would show a video
            // without frames.
            QVERIFY2(f.project().scenes().size() == 1, "no scene before the content is ready");
            QCOMPARE(f.extractions.jobs.size(), size_t(1));
            f.extractions.jobs.front().done(frames(frameCount));
        }

        QCOMPARE(f.project().scenes().size(), 2);
        const ScenePtr added = f.scene(1);
        QCOMPARE(added->label(), QStringLiteral("Scene 2"));
        QCOMPARE(added->duration(), length);
        QCOMPARE(f.project().selectedScene(), added);
        const SceneElement *media = f.onlyOf(added, SceneElement::Kind::media);
        QVERIFY(media);
        // The scene refers to the stored asset by its URL; no second copy of it is made.
        QCOMPARE(media->content->src, std::optional(assetUrl(item.filename)));
        QCOMPARE(media->content->type, isVideo ? ScreenContent::Kind::video : ScreenContent::Kind::image);
        // Half a frame into the new scene (1/120 s at 60 fps).
        QCOMPARE(f.project().globalTime(), 3.0 + 1.0 / 120);
        QTRY_COMPARE(mediaAddedFromOrganizer(), reported + 1);
        f.undoesTo(before, QStringLiteral("Add Media"));
    }

    // Only a video changes the length of an existing scene. An empty scene takes the video's
    // length, 7.3 s giving 7.5. A scene with text only grows: 30 frames are 1 s and leave it at
    // 3.0, while 300 frames are 10 s and stretch it to 10.0.
    void intoCurrentScene_data()
    {
        QTest::addColumn<bool>("sceneHasMedia");
        QTest::addColumn<bool>("sceneHasText");
        QTest::addColumn<qint64>("frameCount"); // 0: a picture
        QTest::addColumn<int>("scenes");
        QTest::addColumn<double>("length");
        QTest::newRow("picture into an empty scene") << false << false << qint64(0) << 1 << 3.0;
        QTest::newRow("video sets an empty scene's length") << false << false << qint64(219) << 1 << 7.5;
        QTest::newRow("short video keeps a scene with text") << false << true << qint64(30) << 1 << 3.0;
        QTest::newRow("long video lengthens a scene with text") << false << true << qint64(300) << 1 << 10.0;
        // Media already in the scene is neither replaced nor joined by a second one; the addition
        // goes into a new scene instead.
        QTest::newRow("a scene showing media gets a new scene") << true << false << qint64(219) << 2 << 7.5;
    }

    void intoCurrentScene()
    {
        QFETCH(bool, sceneHasMedia);
        QFETCH(bool, sceneHasText);
        QFETCH(qint64, frameCount);
        QFETCH(int, scenes);
        QFETCH(double, length);
        Fixture f;
        if (sceneHasMedia)
            f.show(f.scene(0), SceneElement::Kind::media);
        if (sceneHasText)
            f.show(f.scene(0), SceneElement::Kind::text);
        // A frame count of 0 marks a picture, which needs no extraction.
        const OrganizerItem item = frameCount ? f.video() : f.picture();
        const QJsonObject before = f.state();

        addOrganizerItemToCurrentScene(f.controller(), item);
        if (frameCount)
            f.extractions.jobs.front().done(frames(frameCount));

        QCOMPARE(f.project().scenes().size(), scenes);
        // With one scene expected this is the original scene, with two it is the added one, so the
        // same checks serve both cases.
        const ScenePtr target = f.project().scenes().last();
        QCOMPARE(target->duration(), length);
        QCOMPARE(f.project().selectedScene(), target);
        QVERIFY(std::any_of(target->elements().cbegin(), target->elements().cend(), [&](const SceneElement &e) {
            return e.kind == SceneElement::Kind::media && e.content->src == assetUrl(item.filename);
        }));
        // A second scene starts where the first ends, at 3.0 s. The playhead stands half a frame
        // past the start of the target, at 1/120 s or 3.0 + 1/120 s.
        QCOMPARE(f.project().globalTime(), (scenes == 2 ? 3.0 : 0.0) + 1.0 / 120);
        f.undoesTo(before, QStringLiteral("Add Media"));
    }

    // An addition normally moves the playhead to the new media. During playback that would make
    // the running picture jump, so the time has to stay at 1.25.
    void whilePlayingThePlayheadRunsOn()
    {
        Fixture f;
        f.project().setGlobalTime(1.25);
        f.project().setPlaybackState(Project::PlaybackState::playing);
        addOrganizerItemAsNewScene(f.controller(), f.picture());
        QCOMPARE(f.project().scenes().size(), 2);
        QCOMPARE(f.project().globalTime(), 1.25);
        f.project().setPlaybackState(Project::PlaybackState::stopped);
    }

    void replacesTheSelectedScenesMedia()
    {
        Fixture f;
        const QUuid media = f.show(f.scene(0), SceneElement::Kind::media);
        const OrganizerItem item = f.picture();
        const QJsonObject before = f.state();
        const int reported = mediaAddedFromOrganizer();
        // A replacement in the selected scene leaves the playhead alone, unlike an addition.
        const double playhead = f.project().globalTime();

        replaceSelectedSceneMedia(f.controller(), item);

        QCOMPARE(f.replaced.size(), 1);
        // The hook must be given the id of the element already there, with the new content beside
        // it.
        QCOMPARE(f.replaced.at(0).first, media);
        QCOMPARE(f.replaced.at(0).second.src, std::optional(assetUrl(item.filename)));
        // The scene still holds one element: the content was exchanged and no second element was
        // added.
        QCOMPARE(f.scene(0)->elements().size(), 1);
        QCOMPARE(f.project().globalTime(), playhead);
        QTRY_COMPARE(mediaAddedFromOrganizer(), reported + 1);
        f.undoesTo(before, QStringLiteral("Replace Media"));
    }

    // Only a single, unsliced logo can be replaced, and only while the picture's entry still
    // exists. The return value tells whether it happened.
    void replacesTheSelectedScenesLogo_data()
    {
        QTest::addColumn<int>("logos"); // pieces of one logo in the selected scene
        QTest::addColumn<bool>("assetGone");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("a logo, a picture") << 1 << false << true;
        QTest::newRow("no logo") << 0 << false << false;
        QTest::newRow("a logo sliced in two") << 2 << false << false;
        QTest::newRow("a logo, the picture gone") << 1 << true << false;
    }

    void replacesTheSelectedScenesLogo()
    {
        QFETCH(int, logos);
        QFETCH(bool, assetGone);
        QFETCH(bool, replaces);
        Fixture f;
        // Media in the same scene makes sure the operation picks the logo by its kind and doesn't
        // just take the first element.
        f.show(f.scene(0), SceneElement::Kind::media);
        const QUuid group = QUuid::createUuid();
        std::optional<QUuid> logo;
        // Two pieces share one group and count as a sliced logo, while a single one gets no group.
        // The id kept last is used only in the case with one logo.
        for (int i = 0; i < logos; ++i)
            logo = f.show(f.scene(0), SceneElement::Kind::logo, logos > 1 ? std::optional(group) : std::nullopt);
        const OrganizerItem item = f.picture();
        // Removing the entry before the state is taken keeps the removal itself out of the later
        // comparison.
        if (assetGone)
            f.document->removeAssetEntries({item.filename});
        const QJsonObject before = f.state();

        QCOMPARE(replaceSelectedSceneLogo(f.controller(), item), replaces);

        if (!replaces) {
            QCOMPARE(f.state(), before);
            QVERIFY(!f.undo.canUndo());
            return;
        }
        const SceneElement *shown = f.onlyOf(f.scene(0), SceneElement::Kind::logo);
        QVERIFY(shown);
        // The logo keeps its id, so anything that refers to the element still finds it after the
        // replacement.
        QCOMPARE(shown->id, *logo);
        QCOMPARE(shown->content->src, std::optional(assetUrl(item.filename)));
        f.undoesTo(before, QStringLiteral("Replace Image"));
    }

    // With no media there is nothing to replace, and with two pieces there is no single element to
    // take the new content.
    void slicedOrMissingMediaIsNotReplaced_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::newRow("no media") << 0;
        QTest::newRow("a clip sliced in two") << 2;
    }

    void slicedOrMissingMediaIsNotReplaced()
    {
        QFETCH(int, pieces);
        Fixture f;
        const QUuid group = QUuid::createUuid();
        for (int i = 0; i < pieces; ++i)
            f.show(f.scene(0), SceneElement::Kind::media, group);
        const OrganizerItem item = f.video();
        const QJsonObject before = f.state();
        replaceSelectedSceneMedia(f.controller(), item);
        // The scene is checked before the extraction starts, not only when it ends, so no frames
        // are made in vain.
        QVERIFY2(f.extractions.jobs.empty(), "nothing is prepared for a replacement that cannot happen");
        QVERIFY(f.replaced.isEmpty());
        QCOMPARE(f.state(), before);
    }

    // The target is looked up again when the frames are ready. The element was valid when asked
    // for and is removed while the job is held, so the result has to be dropped and not added as
    // new media.
    void mediaGoneWhileItsContentWasMadeIsNotReplaced()
    {
        Fixture f;
        const QUuid media = f.show(f.scene(0), SceneElement::Kind::media);
        replaceSelectedSceneMedia(f.controller(), f.video());
        f.scene(0)->updateElements([&](QList<SceneElement> &list) {
            list.removeIf([&](const SceneElement &e) { return e.id == media; });
        });
        // Finishing the job only after the removal creates the order under test.
        f.extractions.jobs.front().done(frames(30));
        QVERIFY(f.replaced.isEmpty());
        QVERIFY(f.scene(0)->elements().isEmpty());
    }

    // A drop as a logo adds one or replaces the single one present, and a drop as media does the
    // same for media. A video can't be a logo, so that drop only selects the scene. Audio and
    // catalogue tracks aren't shown in scenes and leave even the selection alone.
    void drops_data()
    {
        QTest::addColumn<QString>("what");      // "picture", "video", "audio", "catalog"
        QTest::addColumn<QString>("target");    // "second", "new"
        QTest::addColumn<QString>("secondHas"); // "", "media", "logo"
        QTest::addColumn<bool>("asLogo");
        QTest::addColumn<QString>("outcome");   // "logo added", "logo replaced", "media added", "media replaced",
                                                // "new scene", "selected only", "nothing"

        QTest::newRow("picture as logo, no logo") << "picture" << "second" << "" << true << "logo added";
        QTest::newRow("picture as logo, one logo") << "picture" << "second" << "logo" << true << "logo replaced";
        QTest::newRow("video as logo") << "video" << "second" << "" << true << "selected only";
        QTest::newRow("picture as media, no media") << "picture" << "second" << "" << false << "media added";
        QTest::newRow("video as media, one media") << "video" << "second" << "media" << false << "media replaced";
        QTest::newRow("new-scene target") << "picture" << "new" << "" << false << "new scene";
        QTest::newRow("audio asset") << "audio" << "second" << "" << false << "nothing";
        QTest::newRow("catalogue track") << "catalog" << "second" << "" << false << "nothing";
    }

    void drops()
    {
        QFETCH(QString, what);
        QFETCH(QString, target);
        QFETCH(QString, secondHas);
        QFETCH(bool, asLogo);
        QFETCH(QString, outcome);

        Fixture f;
        // The first scene lasts 3 s, so the second starts at 3.0 on the project's timeline.
        f.project().addScene(QStringLiteral("Scene 2"), 4.0);
        // Selection and playhead start at scene 0 and 1.0 s, both away from the drop's target, so
        // a move made by the drop can be seen.
        f.project().setSelectedSceneID(f.scene(0)->id());
        f.project().setGlobalTime(1.0);
        std::optional<QUuid> existing;
        if (secondHas == QLatin1String("media"))
            existing = f.show(f.scene(1), SceneElement::Kind::media);
        if (secondHas == QLatin1String("logo"))
            existing = f.show(f.scene(1), SceneElement::Kind::logo);
        OrganizerDragPayload payload;
        QString filename;
        // A catalogue track isn't stored in the document, so the file name stays empty. The
        // outcome "nothing" returns before that name is used.
        if (what == QLatin1String("catalog")) {
            MediaCatalog::Track track;
            track.id = QStringLiteral("calm");
            track.name = QStringLiteral("Calm");
            track.filename = QStringLiteral("calm.mp3");
            payload = track;
        } else {
            const OrganizerItem item = what == QLatin1String("picture") ? f.picture()
                                     : what == QLatin1String("video")
                                         ? f.video()
                                         : f.asset(QStringLiteral("A.mp3"), QStringLiteral("audio/mpeg"), "tune");
            filename = item.filename;
            payload = item;
        }
        const QJsonObject before = f.state();
        // No scene id asks for a new scene; an id names the scene that was hit.
        const auto sceneID = target == QLatin1String("new") ? std::nullopt : std::optional(f.scene(1)->id());

        handleAssetDrop(f.controller(), payload, sceneID,
                        asLogo ? AssetDropDestination::logo : AssetDropDestination::media, f.store);
        // Only a video dropped as media leaves a job to finish. Its 60 frames last 2 s, less than
        // the 4 s of the scene.
        if (!f.extractions.jobs.empty())
            f.extractions.jobs.front().done(frames(60));

        const QString url = assetUrl(filename);
        // Here the drop must not even select the scene it landed on, unlike a video dropped as a
        // logo.
        if (outcome == QLatin1String("nothing")) {
            QCOMPARE(f.state(), before);
            QCOMPARE(f.project().selectedScene(), f.scene(0));
            QCOMPARE(f.project().globalTime(), 1.0);
            return;
        }
        if (outcome == QLatin1String("new scene")) {
            QCOMPARE(f.project().scenes().size(), 3);
            QCOMPARE(f.project().selectedScene(), f.scene(2));
            QCOMPARE(f.onlyOf(f.scene(2), SceneElement::Kind::media)->content->src, std::optional(url));
            f.undoesTo(before, QStringLiteral("Add Media"));
            return;
        }
        // A drop on a scene selects it and seeks to its start exactly.
        QCOMPARE(f.project().selectedScene(), f.scene(1));
        const double start = 3.0;
        if (outcome == QLatin1String("selected only")) {
            QCOMPARE(f.project().globalTime(), start);
            // The selection and the playhead have moved, but they aren't part of the state, so it
            // still equals the one before the drop.
            QCOMPARE(f.state(), before);
            return;
        }
        QCOMPARE(f.project().scenes().size(), 2);
        if (outcome == QLatin1String("logo added") || outcome == QLatin1String("logo replaced")) {
            QCOMPARE(f.project().globalTime(), start);
            const SceneElement *logo = f.onlyOf(f.scene(1), SceneElement::Kind::logo);
            QVERIFY(logo);
            QCOMPARE(logo->content->src, std::optional(url));
            // Replacing exchanges the content of the existing element, so its id has to survive.
            // Where a logo was added, there is no earlier id to compare.
            if (existing)
                QCOMPARE(logo->id, *existing);
            f.undoesTo(before, outcome == QLatin1String("logo added") ? QStringLiteral("Add Logo")
                                                                      : QStringLiteral("Replace Image"));
            return;
        }
        const SceneElement *media = f.onlyOf(f.scene(1), SceneElement::Kind::media);
        QVERIFY(media);
        QCOMPARE(media->content->src, std::optional(url));
        if (outcome == QLatin1String("media replaced")) {
            QCOMPARE(f.replaced.size(), 1);
            QCOMPARE(media->id, *existing);
            // A replacement leaves the playhead exactly at the scene's start, whereas added media,
            // in the other branch, moves it on by half a frame.
            QCOMPARE(f.project().globalTime(), start);
            f.undoesTo(before, QStringLiteral("Replace Media"));
        } else {
            QCOMPARE(f.project().globalTime(), start + 1.0 / 120);
            f.undoesTo(before, QStringLiteral("Add Media"));
        }
    }

    // The second drop comes while the first is still being prepared. It joins the running job, and
    // when that job ends each drop adds its own scene.
    void twoDropsOfOneVideoExtractItOnceAndAddTwice()
    {
        Fixture f;
        const OrganizerItem item = f.video();
        handleAssetDrop(f.controller(), item, std::nullopt, AssetDropDestination::media, f.store);
        handleAssetDrop(f.controller(), item, std::nullopt, AssetDropDestination::media, f.store);
        QCOMPARE(f.extractions.jobs.size(), size_t(1));
        // The controller reports work in progress until the shared job is done, not merely until
        // one drop has been served.
        QVERIFY(f.controller().isExtractingMedia());
        f.extractions.jobs.front().done(frames(90));
        QVERIFY(!f.controller().isExtractingMedia());
        QCOMPARE(f.project().scenes().size(), 3);
        // Both scenes use the same set of frames, found by the same key, so the frames aren't kept
        // twice.
        QCOMPARE(f.onlyOf(f.scene(1), SceneElement::Kind::media)->content->framesKey,
                 f.onlyOf(f.scene(2), SceneElement::Kind::media)->content->framesKey);
    }

    void refusedAssetsAddNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        // The message quotes the asset's shown name, "Shown V.mp4", in curly quotes, not the plain
        // file name.
        const QString gone = QStringLiteral("\u201CShown V.mp4\u201D is no longer in the project.");
        QTest::newRow("deleted before") << "deleted before" << gone;
        QTest::newRow("deleted while its frames were made") << "deleted during" << gone;
        QTest::newRow("bytes lost") << "bytes lost" << gone;
        QTest::newRow("extraction fails") << "fails"
                                          << "Couldn't process that video. It may use an unsupported format.";
        QTest::newRow("export started meanwhile")
            << "export" << "The media wasn't added because the project is being exported.";
    }

    // The asset and the controller are checked both at the start and when the frames are ready, so
    // a deletion or an export in between is caught as well. Every refusal leaves a message, no
    // scene, no undo step and no running extraction.
    void refusedAssetsAddNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        Fixture f;
        const OrganizerItem item = f.video();
        if (how == QLatin1String("deleted before"))
            f.document->removeAssetEntries({item.filename});
        // This drops the stored bytes but not the entry: an asset still listed but without content
        // counts as gone too.
        if (how == QLatin1String("bytes lost"))
            f.document->removeAssets({item.filename});
        const QJsonObject before = f.state();
        const int steps = f.undo.undoCount();

        addOrganizerItemAsNewScene(f.controller(), item);
        // Both of these changes happen after the request and before its job is finished, which is
        // the gap this test is about.
        if (how == QLatin1String("deleted during"))
            f.document->removeAssetEntries({item.filename});
        if (how == QLatin1String("export"))
            f.controller().setIsExporting(true);
        // The cases refused at once never start a job, so there may be nothing to finish.
        if (!f.extractions.jobs.empty()) {
            if (how == QLatin1String("fails"))
                f.extractions.jobs.front().done(Err(QStringLiteral("broken")));
            else
                f.extractions.jobs.front().done(frames(30));
        }
        QCOMPARE(f.controller().mediaImportError(), std::optional(message));
        QCOMPARE(f.project().scenes().size(), 1);
        QVERIFY(f.scene(0)->elements().isEmpty());
        QCOMPARE(f.undo.undoCount(), steps);
        QVERIFY(!f.controller().isExtractingMedia());
        f.controller().setIsExporting(false);
    }

    // When the export is already running, the refusal comes first: no frames are extracted, and
    // neither a new scene nor the drop's target changes.
    void refusedWhileExporting()
    {
        Fixture f;
        const OrganizerItem picture = f.picture();
        const auto video = f.video();
        f.controller().setIsExporting(true);
        const QJsonObject before = f.state();
        addOrganizerItemAsNewScene(f.controller(), picture);
        handleAssetDrop(f.controller(), video, f.scene(0)->id(), AssetDropDestination::media, f.store);
        QVERIFY(f.extractions.jobs.empty());
        QCOMPARE(f.project().scenes().size(), 1);
        QVERIFY(f.scene(0)->elements().isEmpty());
        f.controller().setIsExporting(false);
    }

    // A favourite has to be copied into the document before a scene can show it. The copy stays
    // only if something shows it: a video whose frames fail loses its copy again, and audio or a
    // video meant as a logo isn't copied in the first place.
    void favouriteDrops_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<bool>("asLogo");
        QTest::addColumn<bool>("extractionFails");
        QTest::addColumn<bool>("kept"); // the copy stays in the document
        QTest::newRow("picture as media") << "image/png" << false << false << true;
        QTest::newRow("picture as logo") << "image/png" << true << false << true;
        QTest::newRow("video whose frames cannot be made") << "video/mp4" << false << true << false;
        QTest::newRow("audio is not copied") << "audio/mpeg" << false << false << false;
        QTest::newRow("video as logo is not copied") << "video/mp4" << true << false << false;
    }

    void favouriteDrops()
    {
        QFETCH(QString, mediaType);
        QFETCH(bool, asLogo);
        QFETCH(bool, extractionFails);
        QFETCH(bool, kept);
        Fixture f;
        // Pictures need real image bytes, whereas any bytes will do for the other types, because
        // the extraction is played by the test.
        const QByteArray bytes = mediaType.startsWith(QLatin1String("image/")) ? pngBytes(30, 30) : QByteArray("kept bytes");
        // The ending "bin" says nothing about the content, so the kind can't be taken from the
        // file name.
        const FavoriteItem favorite = f.favorite(QStringLiteral("F.bin"), mediaType, bytes);
        const int entries = int(f.document->assetEntries().size());
        const QJsonObject before = f.state();
        const int steps = f.undo.undoCount();

        handleAssetDrop(f.controller(), favorite, f.scene(0)->id(),
                        asLogo ? AssetDropDestination::logo : AssetDropDestination::media, f.store);
        if (mediaType == QLatin1String("video/mp4") && !asLogo) {
            // The copy is made in the background, so the job doesn't exist yet when the drop call
            // returns and has to be waited for.
            QTRY_COMPARE(f.extractions.jobs.size(), size_t(1));
            if (extractionFails)
                f.extractions.jobs.front().done(Err(QStringLiteral("broken")));
        }
        if (kept) {
            QTRY_COMPARE(int(f.document->assetEntries().size()), entries + 1);
            const QString copy = f.document->assetEntries().last().filename;
            QCOMPARE(f.document->assets().value(copy).readAll().valueOr(QByteArray()), bytes);
            const SceneElement *shown = f.onlyOf(f.scene(0), asLogo ? SceneElement::Kind::logo : SceneElement::Kind::media);
            QVERIFY(shown);
            // The element must point to the document's own copy and not to the file in the
            // favourites folder.
            QCOMPARE(shown->content->src, std::optional(assetUrl(copy)));
            // The copy and what shows it are one step, undone and redone together.
            QCoreApplication::processEvents();
            QCOMPARE(f.undo.undoCount(), steps + 1);
            f.undoesTo(before, asLogo ? QStringLiteral("Add Logo") : QStringLiteral("Add Media"));
            // The redo inside undoesTo has brought the entry back. The state doesn't include
            // bytes, so they are read again here, along with the element that shows them.
            QCOMPARE(f.document->assets().value(copy).readAll().valueOr(QByteArray()), bytes);
            QCOMPARE(f.onlyOf(f.scene(0), asLogo ? SceneElement::Kind::logo : SceneElement::Kind::media)->content->src,
                     std::optional(assetUrl(copy)));
            return;
        }
        // Nothing is left behind: no record, no element, no step to undo.
        QCoreApplication::processEvents();
        QCOMPARE(int(f.document->assetEntries().size()), entries);
        QVERIFY(f.scene(0)->elements().isEmpty());
        // Equal states alone could hide an addition that was made and then undone, so the number
        // of undo steps is compared as well.
        QCOMPARE(f.state(), before);
        QCOMPARE(f.undo.undoCount(), steps);
    }
};

KINORA_TEST_GUILESS_MAIN(AssetsIntoScenesTest)
#include "tst_assets_into_scenes.moc"
