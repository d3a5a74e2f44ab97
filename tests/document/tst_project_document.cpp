/*
 * Builds small project packages on disk, opens them through ProjectDocument, and checks what the
 * document holds, what it tells the user and what it writes back. A typical test goes from JSON
 * helpers to a folder with a project.json and an assets folder, then through an opening, an edit
 * and a save, and ends by reading the written files directly. Packages share one temporary folder,
 * so a test uses a file name of its own or clears what an earlier row left. The set-up slot must
 * run first, because it moves settings and analytics away from the user's own. The later tests
 * lock files or folders and compare their bytes once the lock has ended.
 */
#include "document/ProjectDocument.h"
#include "document/OutOfRangeRepairs.h"

#include "PackageTestSupport.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/LocalEndpoint.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"
#include "CollidingSceneIds.h"
#include "support/CpuClock.h"
#include "support/UnreadableFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

using namespace kinora;
using namespace kinora::test;

namespace {

// The fixture's first scene has this id too, and opensTheFixture relies on that. The second id
// differs in the first digit alone. Tests compare ids as parsed QUuid values, so upper or lower
// case in the text makes no difference.
const QString kScene1 = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kScene2 = QStringLiteral("7F9619FF-8B86-D011-B42D-00C04FC964FF");
// Elements and asset records refer to a file of the package by this prefix followed by the bare
// file name, as in kAsset + "A.mov".
const QString kAsset = QStringLiteral("plinkwave-asset://");

// The number fills the last two digits of the id, padded with a zero: 1 gives an id ending in
// FF01. Numbers from 0 to 99 keep the last group at twelve digits; 100 would make thirteen, which
// is not a UUID. Elements of one scene need different numbers to get different ids.
QJsonObject element(int n, const QString &kind = QStringLiteral("media"))
{
    return QJsonObject{{"id", QStringLiteral("00000001-AAAA-4BBB-8CCC-DDDDEEEEFF%1").arg(n, 2, 10, QChar(u'0'))},
                       {"kind", kind},
                       {"key", QStringLiteral("pw-%1-%2").arg(kind).arg(n)},
                       {"name", QStringLiteral("Element %1").arg(n)},
                       {"isAuthored", false}};
}

// Starts from a plain media element and adds video content. Without a cursor the cursorSrc key is
// left out altogether rather than written as null or empty, which is the case
// cursorReferenceRepair needs for a recording that refers to no track.
QJsonObject recording(int n, const QString &media, const std::optional<QString> &cursor)
{
    QJsonObject content{{"type", "video"}, {"src", kAsset + media}};
    if (cursor)
        content.insert("cursorSrc", kAsset + *cursor);
    QJsonObject result = element(n);
    result.insert("content", content);
    return result;
}

// Takes the manifest by value, so the caller's object stays as it was and one base manifest can
// serve several packages. Any scenes it already had are replaced, not added to.
QJsonObject withScenes(QJsonObject manifest, const QJsonArray &scenes)
{
    manifest.insert("scenes", scenes);
    return manifest;
}

// Keeps the order of the document's list, so comparing the result also checks that opening did not
// reorder the records.
QStringList entryNames(const ProjectDocument &document)
{
    QStringList names;
    for (const ProjectManifest::AssetEntry &entry : document.assetEntries())
        names.append(entry.filename);
    return names;
}

// A package at `path` (made anew) of one scene showing the recording b.mp4 ("Recording.mp4",
// its frames "b-frames") beside the pictures a.png and c.png, holding `files`.
bool makeRecordingPackage(const QString &path, const QMap<QString, QByteArray> &files)
{
    // The original name differs from the file name so that a test can tell which of the two a
    // message uses: the notes are expected to say Recording.mp4, not b.mp4.
    QJsonObject entry = assetJson("b.mp4", "video/mp4");
    entry.insert("originalName", "Recording.mp4");
    QJsonObject shown = recording(1, "b.mp4", std::nullopt);
    QJsonObject content = shown.value("content").toObject();
    // This key and the count of 30 are the pair recordingFramesKept answers to. Change one place
    // without the other and the tests with kept frames would behave as if none were kept.
    content.insert("framesKey", "b-frames");
    content.insert("frameCount", 30);
    // The content object above is a copy, as QJsonObject has value semantics, so the added keys
    // reach the element only by putting the copy back.
    shown.insert("content", content);
    const QJsonObject scene = sceneJson(kScene1, "A", 2, QJsonArray{shown});
    const QJsonArray entries{assetJson("a.png", "image/png"), entry, assetJson("c.png", "image/png")};
    // The old folder goes first so that files a previous row left there can't pass for files of
    // this package. If the removal fails, the package is not made and the caller's QVERIFY reports
    // it.
    return QDir(path).removeRecursively()
           && makePackage(path, withAssets(withScenes(minimalManifest(), QJsonArray{scene}), entries), files);
}

// The frame sets this computer keeps: the recording's of makeRecordingPackage, or none.
KeptFrames recordingFramesKept(bool kept)
{
    // The flag is captured by value because the returned function outlives this call. It says yes
    // to the recording's exact key and frame count, so a lookup with a wrong key or count shows up
    // as frames that are not kept.
    return [kept](const QString &key, qint64 count) { return kept && key == QStringLiteral("b-frames") && count == 30; };
}

// What opening said, note by note, as the user reads it.
QStringList noteTexts(const ProjectDocument &document)
{
    QStringList texts;
    for (const OpenNote &note : document.openNotes())
        texts.append(note.text());
    return texts;
}

// Gives the first record with that file name, or null when there is none. Callers read a field
// from the result at once, before anything changes the document's list.
const ProjectManifest::AssetEntry *entryNamed(const ProjectDocument &document, const QString &name)
{
    for (const ProjectManifest::AssetEntry &entry : document.assetEntries()) {
        if (entry.filename == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending then runs once for each row. A
// failed QVERIFY or QCOMPARE leaves the function it stands in, so later steps of a slot can count
// on earlier checks.
class TestProjectDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newDocument();
    void opensTheFixture();
    void fixtureRoundTrip();
    void notAPackage_data();
    void notAPackage();
    void damagedManifestIsNamed();
    void missingAssetsFolder();
    void linksInsideThePackageAreNotFollowed();
    void newerFormatVersion_data();
    void newerFormatVersion();
    void writtenFormatVersion();
    void unknownCameraPresetIsCleared();
    void firstSceneIsSelected();
    void cursorReferenceRepair();
    void mediaTypeRepair_data();
    void mediaTypeRepair();
    void orphanedCursorSidecarsAreDropped();
    void onlyCursorSidecarsArePruned();
    void emptySegmentListsLeaveNoTrace();
    void removeAssetEntries();
    void refusedManifestNames_data();
    void refusedManifestNames();
    void addAssetIsOneChange();
    void refusedNamesChangeNothing();
    void sceneConversionRoundTrips();
    void nonFiniteNumbersSaveAsFiniteStandIns();
    void sceneDurationsAreBoundedWhenRead_data();
    void sceneDurationsAreBoundedWhenRead();
    void outOfRangeValuesAreRepairedAndSaid_data();
    void outOfRangeValuesAreRepairedAndSaid();
    void linkedAssetsFolderIsSaid();
    void missingMediaFilesAreSaid_data();
    void missingMediaFilesAreSaid();
    void unreadableMediaFilesAreSaidAndKept_data();
    void unreadableMediaFilesAreSaidAndKept();
    void anotherUsersUnreadableFileStopsASaveThatCantKeepIt();
    void saveAsKeepsUnreadableMediaFiles_data();
    void saveAsKeepsUnreadableMediaFiles();
    void unreadableAssetsFolderIsSaidAndItsFilesKept_data();
    void unreadableAssetsFolderIsSaidAndItsFilesKept();
    void repeatedSceneIdsAreFoundInTimeProportionalToTheScenes();

private:
    QString packagePath(const QString &name) const { return m_dir.filePath(name); }
    // The default is an empty function, for tests in which frames kept on this computer play no
    // part.
    std::unique_ptr<ProjectDocument> openOrFail(const QString &path, const KeptFrames &keptFrames = {});

    // Holds the packages of all tests as well as the files placed outside them, such as link
    // targets. QTemporaryDir deletes the folder with its content when the test object goes away.
    QTemporaryDir m_dir;
    // Apart from m_dir, so settings files don't turn up among the packages when a test lists that
    // folder.
    QTemporaryDir m_settingsDir;
    // Null until initTestCase sets it. newDocument reads the request bodies it has collected.
    LocalEndpoint *m_endpoint = nullptr;
};

// Qt Test calls this slot once before the tests. If a check fails here the tests are not run, so
// they need not ask again whether the temporary folder exists.
void TestProjectDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // In test mode QStandardPaths gives locations apart from the user's real ones, so whatever the
    // program stores by itself does not mix with their data.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_project_document"));
    // QSettings builds its file path from the organization and application names and this folder,
    // and the path has to be set before a settings object is created. That is why it stands ahead
    // of anything that opens a document.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    m_endpoint = LocalEndpoint::receivingAnalytics(this);
}

// Logs the reason and returns null on failure. QVERIFY can't be used in here, as it expands to a
// plain return and this function returns a value; callers therefore check the pointer themselves
// before they use it.
std::unique_ptr<ProjectDocument> TestProjectDocument::openOrFail(const QString &path, const KeptFrames &keptFrames)
{
    // The kept-frames function goes along with the opening itself, because the notes about missing
    // or unreadable media are worded during it.
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path, keptFrames);
    if (!opened) {
        qWarning().noquote() << "open failed:" << opened.error().message;
        return nullptr;
    }
    // The document is held by a unique_ptr, which can't be copied, so the result is turned into an
    // rvalue to let the pointer be moved out.
    return std::move(opened).value();
}

// Checks the starting values of a new project, the analytics event it sends and the package its
// first save makes.
void TestProjectDocument::newDocument()
{
    // Emptied before the document is made, so the count further down covers the events of this
    // document.
    m_endpoint->bodies.clear();
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    Project *project = document->project();
    QCOMPARE(project->name(), QStringLiteral("Untitled"));
    QCOMPARE(project->fps(), 60);
    QCOMPARE(project->width(), 1920);
    QCOMPARE(project->height(), 1080);
    QCOMPARE(project->scenes().size(), 1);
    const ScenePtr scene = project->scenes().first();
    QCOMPARE(scene->label(), QStringLiteral("Scene 1"));
    QCOMPARE(scene->duration(), 3.0);
    QCOMPARE(scene->backgroundColor(), std::optional<QString>(QStringLiteral("#F9D54B")));
    QCOMPARE(project->selectedSceneID(), std::optional<QUuid>(scene->id()));
    // Adding the first scene and selecting it are part of making the document and don't count as
    // changes, so a new project is not taken for an edited one.
    QCOMPARE(document->changeCount(), 0);
    QVERIFY(document->assets().isEmpty());
    QVERIFY(document->assetEntries().isEmpty());
    QVERIFY(!document->openedNewerFormatVersion());

    // Exactly one "document_created" reaches the endpoint, counted once every event the
    // document sent has been delivered.
    QTRY_VERIFY(!m_endpoint->bodies.isEmpty());
    // The first body may arrive while other events still wait to be sent. Counting only after the
    // queue is empty means a second document_created would be noticed instead of arriving too
    // late. QTRY_COMPARE keeps the event loop running while it waits.
    QTRY_COMPARE(kinora::analytics::AnalyticsClient::shared().pendingCount(), 0);
    int created = 0;
    // One request body can carry several events, so occurrences are added up within the bodies
    // instead of counting the bodies.
    for (const QByteArray &body : std::as_const(m_endpoint->bodies))
        created += body.count("\"document_created\"");
    QCOMPARE(created, 1);

    // A new project saves as a package with an empty "assets" and "libraries".
    const QString path = packagePath("new.kinora");
    QVERIFY(document->save(path));
    QCOMPARE(entriesOf(path), (QStringList{"assets", "libraries", "project.json"}));
    QVERIFY(entriesOf(path + "/assets").isEmpty());
    QVERIFY(entriesOf(path + "/libraries").isEmpty());
    // A new project has no element with a source offset, so the lower version is enough;
    // writtenFormatVersion shows what raises it to 2.
    QCOMPARE(manifestOf(path).value("formatVersion").toInt(), 1);
}

// Compares the opened document with known values of the fixture package. The fixture is opened
// where it lies and not saved, so it stays unchanged for the other tests that use it.
void TestProjectDocument::opensTheFixture()
{
    std::unique_ptr<ProjectDocument> document = openOrFail(fixturePackage());
    QVERIFY(document);
    Project *project = document->project();
    QCOMPARE(project->name(), QStringLiteral("Fixture Project"));
    QCOMPARE(project->fps(), 30);
    QCOMPARE(project->width(), 1280);
    QCOMPARE(project->height(), 720);
    QVERIFY(project->musicTrack());
    QCOMPARE(project->musicTrack()->assetFilename, QStringLiteral("theme.m4a"));
    QCOMPARE(project->musicTrack()->volume, 0.8);
    QCOMPARE(project->scenes().size(), 2);
    // The first scene gets selected on opening, and the playhead starts at zero.
    QCOMPARE(project->selectedSceneID(), std::optional<QUuid>(QUuid::fromString(kScene1)));
    QCOMPARE(project->globalTime(), 0.0);

    const ScenePtr intro = project->scenes().first();
    QCOMPARE(intro->label(), QStringLiteral("Intro"));
    QCOMPARE(intro->duration(), 3.5);
    QCOMPARE(intro->compositionID(), std::optional<QString>(QStringLiteral("intro")));
    QCOMPARE(intro->cameraPreset(), std::optional<QString>(QStringLiteral("slow-push")));
    QVERIFY(intro->cameraAnimation());
    QVERIFY(intro->camera());
    QVERIFY(intro->lighting());
    QVERIFY(intro->backgroundDynamic());
    QCOMPARE(intro->backgroundImage()->fit, SceneBackgroundImage::Fit::contain);
    QCOMPARE(intro->postProcessing()->value("bloom").parameters.value("intensity"), 0.6);
    QCOMPARE(intro->zoomSegments().size(), 1);
    QCOMPARE(intro->calloutSegments().size(), 1);
    QCOMPARE(intro->elements().size(), 3);
    QCOMPARE(intro->elements().first().sourceOffset, std::optional<double>(0.75));
    // Opening fills in the scene's data but does not mark the scene as loaded.
    QVERIFY(!intro->isLoaded());
    // The second scene has no zoom segments, which reads as an empty list and not as an error.
    QVERIFY(project->scenes().at(1)->zoomSegments().isEmpty());

    // Nine records in the order of the manifest, among them the recording's cursor track and its
    // two cursor images.
    QCOMPARE(entryNames(*document), (QStringList{"REC-1.mov", "REC-1.cursor.json", "REC-1.cursor-1.png",
                                                 "REC-1.cursor-2.png", "logo.png", "backdrop.jpg", "theme.m4a",
                                                 "Title.woff2", "phone.glb"}));
    // Compared as a moment in UTC, so the time zone of the computer that runs the test does not
    // change the outcome.
    QCOMPARE(entryNamed(*document, "REC-1.mov")->addedAt,
             std::optional<QDateTime>(QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc())));
    QCOMPARE(entryNamed(*document, "phone.glb")->mediaType, QStringLiteral("application/octet-stream"));
    // Every file of "assets" is loaded, the one without a record too.
    QCOMPARE(document->assets().size(), 10);
    // The ten files are the nine recorded ones and this one, which no record names. It has to be
    // in memory or on disk for a save to carry it along, as fixtureRoundTrip expects.
    QVERIFY(document->assets().contains("stray.png"));
    QCOMPARE(contentOf(document->assets().value("REC-1.mov")), readBytes(fixturePackage() + "/assets/REC-1.mov"));
    // Whatever opening adjusts in memory does not count as an edit by the user.
    QCOMPARE(document->changeCount(), 0);
    QVERIFY(!document->openedNewerFormatVersion());
}

// Opens a copy of the fixture, saves it over itself and opens it again. The second document must
// match the first in manifest, records, file contents, selection, music and scenes.
void TestProjectDocument::fixtureRoundTrip()
{
    const QString path = packagePath("roundtrip.kinora");
    // Works on a copy because the save replaces the package in place, and the fixture must stay as
    // it is for other tests and as the reference to compare with.
    QVERIFY(copyFolder(fixturePackage(), path));
    std::unique_ptr<ProjectDocument> first = openOrFail(path);
    QVERIFY(first);
    // Taken before the save, so it shows what was opened, and a save that altered the document or
    // lost something on the way would differ from it.
    const ProjectDocument::Snapshot before = first->snapshot();
    QVERIFY(first->save(path));

    // The layout: only what a package holds; the file no record names is the user's, kept where
    // it was, byte for byte.
    QCOMPARE(entriesOf(path), (QStringList{"assets", "libraries", "project.json"}));
    QVERIFY(entriesOf(path + "/libraries").isEmpty());
    const QStringList expectedFiles = entriesOf(fixturePackage() + "/assets");
    QVERIFY(expectedFiles.contains("stray.png"));
    QCOMPARE(entriesOf(path + "/assets"), expectedFiles);
    QCOMPARE(readBytes(path + "/assets/stray.png"), readBytes(fixturePackage() + "/assets/stray.png"));
    const QJsonObject written = manifestOf(path);
    // The external list is written even when it is empty, as an empty array rather than a missing
    // key.
    QCOMPARE(written.value("dependencies").toObject().value("external").toArray(), QJsonArray{});
    // The writer puts out the keys it knows. A top-level key it does not know is dropped, not
    // copied through.
    QVERIFY(!written.contains("unlistedTopLevelKey"));
    // The fixture's first element has a source offset of 0.75, and an offset is what makes a
    // package need version 2.
    QCOMPARE(written.value("formatVersion").toInt(), 2);

    std::unique_ptr<ProjectDocument> second = openOrFail(path);
    QVERIFY(second);
    // The manifest bytes are compared, not just the values, so the order and formatting of what is
    // written must also come out the same from one opening to the next.
    QCOMPARE(second->snapshot().manifestData, before.manifestData);
    QCOMPARE(second->assetEntries(), first->assetEntries());
    for (const QString &name : expectedFiles)
        QCOMPARE(contentOf(second->assets().value(name)), readBytes(fixturePackage() + "/assets/" + name));
    QCOMPARE(second->project()->selectedSceneID(), first->project()->selectedSceneID());
    QCOMPARE(second->project()->musicTrack(), first->project()->musicTrack());
    // The fixture has two scenes. They are compared through their manifest form, which covers the
    // stored fields of a scene in one comparison and gives a readable difference when it fails.
    for (int i = 0; i < 2; ++i) {
        const VideoScene &a = *first->project()->scenes().at(i);
        const VideoScene &b = *second->project()->scenes().at(i);
        QCOMPARE(json::toJsonObject(ProjectDocument::sceneEntry(b)), json::toJsonObject(ProjectDocument::sceneEntry(a)));
    }
}

// Lists paths that must not open and the kind of error for each. A path that exists without a
// regular project.json is a corrupt file, a path with nothing there is a failed read, and a
// manifest above the size limit is an unreadable manifest. The kind travels through the table as
// an int.
void TestProjectDocument::notAPackage_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("kind");

    QTest::newRow("plain file") << "file" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("empty folder") << "empty" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("assets but no manifest") << "assets-only" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("manifest is a folder") << "manifest-folder" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("manifest is a link") << "manifest-link" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("manifest is a pipe") << "manifest-fifo" << int(DocumentError::Kind::corruptFile);
    QTest::newRow("nothing there") << "missing" << int(DocumentError::Kind::readFailed);
    QTest::newRow("oversized manifest") << "huge" << int(DocumentError::Kind::unreadableManifest);
}

// Builds the layout named by the row and expects opening to fail with the row's kind and a message
// that names the package. The missing row matches none of the branches, so its path is never
// created.
void TestProjectDocument::notAPackage()
{
    QFETCH(QString, layout);
    QFETCH(int, kind);
    const QString path = packagePath("bad-" + layout + ".kinora");
    // The manifest content is valid, so in the rows that use it the refusal can come only from
    // where the manifest is or what sort of file it is.
    const QByteArray validManifest = QJsonDocument(minimalManifest()).toJson();
    if (layout == "file") {
        // The package path itself is a file that holds a valid manifest. It is still refused, as a
        // package has to be a folder.
        QVERIFY(writeBytes(path, validManifest));
    } else if (layout == "empty") {
        QVERIFY(QDir().mkpath(path));
    } else if (layout == "assets-only") {
        QVERIFY(writeBytes(path + "/assets/a.png", "png"));
    } else if (layout == "manifest-folder") {
        QVERIFY(QDir().mkpath(path + "/project.json"));
    } else if (layout == "manifest-link") {
        QVERIFY(writeBytes(packagePath("outside.json"), validManifest));
        QVERIFY(QDir().mkpath(path));
        // The link leads to a valid manifest outside the package. Following it would open the
        // project, so the expected failure shows that the link itself is refused.
        QVERIFY(QFile::link(packagePath("outside.json"), path + "/project.json"));
    } else if (layout == "manifest-fifo") {
        QVERIFY(QDir().mkpath(path));
        // Opening a pipe for reading normally waits until someone writes to it. The reader must
        // look at the type of the file before it opens it, or this row would hang instead of
        // failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path + "/project.json").constData(), 0600), 0);
    } else if (layout == "huge") {
        QVERIFY(QDir().mkpath(path));
        QFile file(path + "/project.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte above the limit is the smallest size that has to be refused.
        QVERIFY(file.resize(ProjectManifest::kMaxManifestBytes + 1)); // sparse: costs no disk
    }

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path);
    QVERIFY(!opened);
    QCOMPARE(int(opened.error().kind), kind);
    QVERIFY(!opened.error().message.isEmpty());
    // The user sees this message, so it must say which package failed, for example
    // bad-empty.kinora.
    QVERIFY2(opened.error().message.contains(QFileInfo(path).fileName()), qPrintable(opened.error().message));
}

// A manifest that can't be used must be reported with the place and the value at fault. Two ways
// are tried in the same package: a wrong value in valid JSON, and text that is not JSON.
void TestProjectDocument::damagedManifestIsNamed()
{
    const QString path = packagePath("damaged.kinora");
    // The kind "sphere" is not one the decoder knows. The expected text gives the path to it with
    // indexes from zero: first scene, first element, field kind.
    QJsonObject manifest = withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2, QJsonArray{element(1, "sphere")})});
    QVERIFY(makePackage(path, manifest));
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(path);
    QVERIFY(!opened);
    QCOMPARE(opened.error().kind, DocumentError::Kind::unreadableManifest);
    QVERIFY2(opened.error().message.contains("scenes[0].elements[0].kind: unknown value \"sphere\""),
             qPrintable(opened.error().message));

    // Cuts a valid manifest after 50 bytes, in the middle of the object, as an interrupted write
    // might leave it.
    QVERIFY(writeBytes(path + "/project.json", QJsonDocument(minimalManifest()).toJson().left(50)));
    opened = ProjectDocument::open(path);
    QVERIFY(!opened);
    QVERIFY2(opened.error().message.contains("not valid JSON"), qPrintable(opened.error().message));
}

// A package without its assets folder still opens. The record stays in the list although there are
// no bytes for it, and saving to a new place keeps that record.
void TestProjectDocument::missingAssetsFolder()
{
    const QString path = packagePath("no-assets.kinora");
    QVERIFY(makePackage(path, withAssets(minimalManifest(), QJsonArray{assetJson("a.png", "image/png")})));
    QVERIFY(QDir(path + "/assets").removeRecursively());
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->assets().isEmpty());
    QCOMPARE(entryNames(*document), QStringList{"a.png"});

    // A kept record without bytes is listed in the manifest without a file.
    const QString saved = packagePath("no-assets-saved.kinora");
    // Saved under another name, where no older package could supply the file: the manifest lists
    // one asset and the folder is empty.
    QVERIFY(document->save(saved));
    QCOMPARE(manifestOf(saved).value("dependencies").toObject().value("assets").toArray().size(), 1);
    QVERIFY(entriesOf(saved + "/assets").isEmpty());
}

// Checks a link to a file inside assets, then an assets folder that is itself a link. In both
// cases nothing from outside the package may end up in the document, where the next save would
// copy it in.
void TestProjectDocument::linksInsideThePackageAreNotFollowed()
{
    const QString secret = packagePath("secret.txt");
    QVERIFY(writeBytes(secret, "outside the package"));
    QVERIFY(QDir().mkpath(packagePath("outside-folder")));
    QVERIFY(writeBytes(packagePath("outside-folder/b.png"), "outside"));

    const QString path = packagePath("links.kinora");
    QVERIFY(makePackage(path, minimalManifest(), {{"a.png", "inside"}}));
    QVERIFY(QFile::link(secret, path + "/assets/secret.txt"));
    // A subfolder is passed over as well, so a.png, the one regular file directly inside assets,
    // is what gets loaded.
    QVERIFY(QDir().mkpath(path + "/assets/sub"));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QCOMPARE(document->assets().keys(), QStringList{"a.png"});

    // An "assets" that is a link to a folder elsewhere is not the package's folder.
    QVERIFY(QDir(path + "/assets").removeRecursively());
    // The folder behind the link holds a readable b.png, so an empty asset list can only mean that
    // the link was not followed.
    QVERIFY(QFile::link(packagePath("outside-folder"), path + "/assets"));
    document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->assets().isEmpty());
}

// The second column is the version the document should remember as newer than its own. Versions 1
// and 2 are known, so 3 is the first to be remembered; 0 and negative numbers are not newer.
void TestProjectDocument::newerFormatVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("remembered"); // 0: none

    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("negative") << -2 << 0;
}

// A newer version does not stop the opening: the scene is read and the document remembers the
// number found.
void TestProjectDocument::newerFormatVersion()
{
    QFETCH(int, version);
    QFETCH(int, remembered);
    QJsonObject manifest = withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2)});
    manifest.insert("formatVersion", version);
    const QString path = packagePath(QStringLiteral("version-%1.kinora").arg(version));
    QVERIFY(makePackage(path, manifest));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    // No remembered version becomes 0 here, to match the table. The row with version 0 therefore
    // expects the same outcome as rows 1 and 2.
    QCOMPARE(document->openedNewerFormatVersion().value_or(0), qint64(remembered));
    QCOMPARE(document->project()->scenes().size(), 1);

    // Saved again, the package carries the version its content needs.
    QVERIFY(document->save(path));
    // The version is worked out from the content and not copied from the opened file: the row that
    // opened as 7 is written as 1, since its scene uses nothing from a later version.
    QCOMPARE(manifestOf(path).value("formatVersion").toInt(), 1);
}

// Follows one package up to version 2 and back to 1, as an element has a source offset and then
// loses it.
void TestProjectDocument::writtenFormatVersion()
{
    QJsonObject offsetElement = element(1);
    // An offset of 0 on purpose: what counts is that the field is there, not that it moves
    // anything. A check for a nonzero value would wrongly write version 1.
    offsetElement.insert("sourceOffset", 0);
    const QString path = packagePath("offset.kinora");
    QVERIFY(makePackage(path, withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2, QJsonArray{offsetElement})})));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->save(path));
    QCOMPARE(manifestOf(path).value("formatVersion").toInt(), 2);

    // Takes the offset away altogether rather than setting it to a number, so the next save finds
    // nothing that needs version 2.
    document->project()->scenes().first()->updateElements([](QList<SceneElement> &elements) {
        elements.first().sourceOffset.reset();
    });
    QVERIFY(document->save(path));
    QCOMPARE(manifestOf(path).value("formatVersion").toInt(), 1);
}

// Two scenes differ in whether their camera preset is known. The unknown one loses its preset
// together with the animation that came with it, and the known one keeps both.
void TestProjectDocument::unknownCameraPresetIsCleared()
{
    // An animation without properties is still an animation. It has to read as a default
    // AnimationProps, which is different from having none, as the last comparison of this test
    // checks.
    const QJsonObject animation{{"properties", QJsonArray{}}};
    QJsonObject unknown = sceneJson(kScene1, "Unknown", 2);
    unknown.insert("cameraPreset", "warp-speed");
    unknown.insert("cameraAnimation", animation);
    QJsonObject known = sceneJson(kScene2, "Known", 2);
    known.insert("cameraPreset", "orbit-drift");
    known.insert("cameraAnimation", animation);
    const QString path = packagePath("presets.kinora");
    QVERIFY(makePackage(path, withScenes(minimalManifest(), QJsonArray{unknown, known})));

    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    const ScenePtr first = document->project()->scenes().at(0);
    const ScenePtr second = document->project()->scenes().at(1);
    QVERIFY(!first->cameraPreset());
    QVERIFY(!first->cameraAnimation());
    QCOMPARE(second->cameraPreset(), std::optional<QString>(QStringLiteral("orbit-drift")));
    QCOMPARE(second->cameraAnimation(), std::optional<AnimationProps>(AnimationProps{}));
}

// Opening selects the scene that stands first in the file and leaves playback stopped.
void TestProjectDocument::firstSceneIsSelected()
{
    const QString two = packagePath("two-scenes.kinora");
    // The scene with the higher id is put first, so picking the lowest id instead of the first
    // position would fail here.
    QVERIFY(makePackage(two, withScenes(minimalManifest(), QJsonArray{sceneJson(kScene2, "B", 1), sceneJson(kScene1, "A", 1)})));
    std::unique_ptr<ProjectDocument> document = openOrFail(two);
    QVERIFY(document);
    QCOMPARE(document->project()->selectedSceneID(), std::optional<QUuid>(QUuid::fromString(kScene2)));
    QCOMPARE(document->project()->playbackState(), Project::PlaybackState::stopped);

    const QString none = packagePath("no-scenes.kinora");
    QVERIFY(makePackage(none, minimalManifest()));
    document = openOrFail(none);
    QVERIFY(document);
    // A package without scenes gets an empty first scene, which is selected.
    QCOMPARE(document->project()->scenes().size(), 1);
    QCOMPARE(document->project()->selectedSceneID(), std::optional<QUuid>(document->project()->scenes().first()->id()));
}

// Media records that lack a cursor reference get it from the elements showing that recording.
// A.mov is shown twice, with A-old and then A as its track; B.mov has a reference of its own that
// differs from the element's; C.mov has none on either side.
void TestProjectDocument::cursorReferenceRepair()
{
    QJsonObject haveOwn = assetJson("B.mov", "video/quicktime");
    haveOwn.insert("cursorSrc", kAsset + "B-own.cursor.json");
    const QJsonObject manifest = withAssets(
        withScenes(minimalManifest(),
                   QJsonArray{sceneJson(kScene1, "A", 2,
                                        QJsonArray{recording(1, "A.mov", QString("A-old.cursor.json")),
                                                   recording(2, "A.mov", QString("A.cursor.json")),
                                                   recording(3, "B.mov", QString("B.cursor.json")),
                                                   recording(4, "C.mov", std::nullopt)})}),
        QJsonArray{assetJson("A.mov", "video/quicktime"), haveOwn, assetJson("C.mov", "video/quicktime")});
    const QString path = packagePath("cursor-repair.kinora");
    QVERIFY(makePackage(path, manifest));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    // The later element wins; an entry with its own reference keeps it; no reference, no repair.
    QCOMPARE(entryNamed(*document, "A.mov")->cursorSrc, std::optional<QString>(kAsset + "A.cursor.json"));
    QCOMPARE(entryNamed(*document, "B.mov")->cursorSrc, std::optional<QString>(kAsset + "B-own.cursor.json"));
    QVERIFY(!entryNamed(*document, "C.mov")->cursorSrc);
    // Repaired only in memory until the next save.
    QVERIFY(!manifestOf(path).value("dependencies").toObject().value("assets").toArray().at(0).toObject().contains("cursorSrc"));
}

// The repair applies when the stored type is exactly application/octet-stream and the extension is
// known. The extension is compared without regard to case, so clip.MOV becomes video/quicktime,
// while the type is compared with regard to it, so Application/Octet-Stream stays.
void TestProjectDocument::mediaTypeRepair_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened");

    QTest::newRow("upper-case known extension") << "clip.MOV" << "application/octet-stream" << "video/quicktime";
    QTest::newRow("known extension") << "song.flac" << "application/octet-stream" << "audio/flac";
    QTest::newRow("unknown extension") << "notes.txt" << "application/octet-stream" << "application/octet-stream";
    QTest::newRow("no extension") << "README" << "application/octet-stream" << "application/octet-stream";
    // The stored type contradicts the extension and is kept all the same: a specific type is taken
    // at its word.
    QTest::newRow("typed entry kept") << "x.png" << "image/jpeg" << "image/jpeg";
    QTest::newRow("only exact generic type") << "y.png" << "Application/Octet-Stream" << "Application/Octet-Stream";
}

void TestProjectDocument::mediaTypeRepair()
{
    QFETCH(QString, filename);
    QFETCH(QString, stored);
    QFETCH(QString, opened);
    // The file name's hash goes into the package name, which gives each row a folder of its own
    // without putting the tested name into the path.
    const QString path = packagePath("types-" + QString::number(qHash(filename)) + ".kinora");
    QVERIFY(makePackage(path, withAssets(minimalManifest(), QJsonArray{assetJson(filename, stored)})));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QCOMPARE(document->assetEntries().first().mediaType, opened);
}

// A cursor track and its images are saved only while something refers to the track. K's are in use
// at first and L's are not; later both references to K's are taken away.
void TestProjectDocument::orphanedCursorSidecarsAreDropped()
{
    const QJsonObject manifest = withAssets(
        withScenes(minimalManifest(),
                   QJsonArray{sceneJson(kScene1, "A", 2, QJsonArray{recording(1, "K.mov", QString("K.cursor.json"))})}),
        QJsonArray{assetJson("K.mov", "video/quicktime"), assetJson("K.cursor.json", "application/json"),
                   assetJson("K.cursor-1.png", "image/png"), assetJson("L.cursor.json", "application/json"),
                   assetJson("notes.png", "image/png")});
    const QString path = packagePath("sidecars.kinora");
    QVERIFY(makePackage(path, manifest,
                        {{"K.mov", "movie"}, {"K.cursor.json", "{}"}, {"K.cursor-1.png", "png"},
                         {"L.cursor.json", "{}"}, {"notes.png", "png"}}));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->save(path));
    // L's track is referred to by nothing.
    QCOMPARE(entriesOf(path + "/assets"), (QStringList{"K.cursor-1.png", "K.cursor.json", "K.mov", "notes.png"}));

    // The media entry got K's reference at open; with the element and that entry gone, K's
    // sidecars go too.
    document->project()->scenes().first()->setElements({});
    // Both steps are needed: while either the element or the media record still refers to the
    // track, K's sidecars count as used.
    document->removeAssetEntries({"K.mov"});
    const int entriesBefore = document->assetEntries().size();
    QVERIFY(document->save(path));
    // Pruning happens in what is written, not in the open document, so its list keeps records that
    // the saved manifest no longer has. An edit that brings the recording back would still find
    // them.
    QCOMPARE(document->assetEntries().size(), entriesBefore); // the snapshot changed nothing
    QCOMPARE(entriesOf(path + "/assets"), QStringList{"notes.png"});
    QJsonArray written = manifestOf(path).value("dependencies").toObject().value("assets").toArray();
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().toObject().value("filename").toString(), QStringLiteral("notes.png"));
}

// Only names of the sidecar forms are pruned, and never a file the project uses itself.
void TestProjectDocument::onlyCursorSidecarsArePruned()
{
    // Sets up names that resemble sidecars next to real ones, and has two of the lookalikes used
    // by the project: one as the scene's background and one as an element's picture.
    QJsonObject scene = sceneJson(kScene1, "A", 2);
    scene.insert("backgroundImage", QJsonObject{{"src", kAsset + "pointer.cursor-study.png"}, {"fit", "cover"}});
    QJsonObject logo = element(2, "logo");
    // The name has the exact form of a cursor track, but the element shows it as its content.
    // Being used directly must win over what the name looks like.
    logo.insert("content", QJsonObject{{"type", "image"}, {"src", kAsset + "brand.cursor.json"}});
    scene.insert("elements", QJsonArray{logo});
    const QStringList names{"pointer.cursor-study.png", "notes.cursor.txt", "brand.cursor.json", "M.cursor-2.png",
                            "M.cursor.json", "my.cursor.cursor-1.png"};
    QJsonArray assets;
    QMap<QString, QByteArray> files;
    for (const QString &name : names) {
        assets.append(assetJson(name, "application/octet-stream"));
        // Each file holds its own name as its content, so a mix-up of files while saving would
        // show in the bytes.
        files.insert(name, name.toUtf8());
    }
    const QString path = packagePath("lookalikes.kinora");
    QVERIFY(makePackage(path, withAssets(withScenes(minimalManifest(), QJsonArray{scene}), assets), files));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->save(path));
    // Kept: the scene's picture, a name that is no sidecar form, a file an element shows.
    // Dropped: the track and image of recording M and an image of "my.cursor", none referred to.
    QCOMPARE(entriesOf(path + "/assets"), (QStringList{"brand.cursor.json", "notes.cursor.txt", "pointer.cursor-study.png"}));
    QCOMPARE(readBytes(path + "/assets/pointer.cursor-study.png"), QByteArray("pointer.cursor-study.png"));

    // A recording whose own name holds ".cursor" keeps the images of its track.
    QVERIFY(document->appendAssetEntry({"my.cursor.mov", "my.cursor.mov", "video/quicktime",
                                        kAsset + "my.cursor.cursor.json", {}, {}}));
    QVERIFY(document->appendAssetEntry({"my.cursor.cursor-1.png", "x", "image/png", {}, {}, {}}));
    QVERIFY(document->setAsset("my.cursor.cursor-1.png", QByteArray("png")));
    QVERIFY(document->save(path));
    QVERIFY(entriesOf(path + "/assets").contains("my.cursor.cursor-1.png"));
}

// Lists that were set but are empty are written as if they had not been set, while an empty
// element list is still written as an array. After reopening, both segment lists read as empty
// again.
void TestProjectDocument::emptySegmentListsLeaveNoTrace()
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    const ScenePtr scene = document->project()->scenes().first();
    scene->setZoomSegments({});
    scene->setCalloutSegments({});
    const QString path = packagePath("segments.kinora");
    QVERIFY(document->save(path));
    const QJsonObject written = manifestOf(path).value("scenes").toArray().first().toObject();
    QVERIFY(!written.contains("zoomSegments"));
    QVERIFY(!written.contains("calloutSegments"));
    QVERIFY(written.value("elements").isArray());
    std::unique_ptr<ProjectDocument> reopened = openOrFail(path);
    QVERIFY(reopened);
    QVERIFY(reopened->project()->scenes().first()->zoomSegments().isEmpty());
    QVERIFY(reopened->project()->scenes().first()->calloutSegments().isEmpty());
}

// Records and bytes are kept apart in the document. The test removes one without the other, in
// both directions, and follows the change count and what a save then writes.
void TestProjectDocument::removeAssetEntries()
{
    const QString path = packagePath("remove.kinora");
    QVERIFY(makePackage(path,
                        withAssets(minimalManifest(), QJsonArray{assetJson("a.png", "image/png"),
                                                                 assetJson("b.png", "image/png"),
                                                                 assetJson("c.png", "image/png")}),
                        {{"a.png", "a"}, {"b.png", "b"}, {"c.png", "c"}}));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QSignalSpy changes(document.get(), &ProjectDocument::changeCountChanged);

    document->removeAssetEntries({"nothing.png"});
    // The call counts as a change even though no record had that name.
    QCOMPARE(document->changeCount(), 1);
    document->removeAssetEntries({"b.png"});
    QCOMPARE(document->changeCount(), 2);
    // One signal for each of the two changes, which also shows that the opening itself was not
    // reported to the spy.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(entryNames(*document), (QStringList{"a.png", "c.png"}));
    // A file whose record is removed by an edit is left out of the save, unlike stray.png in the
    // fixture, which had no record to begin with and is kept as the user's own.
    QVERIFY(document->assets().contains("b.png")); // the bytes stay in memory...
    QVERIFY(document->save(path));
    QCOMPARE(entriesOf(path + "/assets"), (QStringList{"a.png", "c.png"})); // ...but are not saved

    QVERIFY(document->setAsset("d.png", QByteArray("d")));
    QVERIFY(document->appendAssetEntry({"d.png", "D.png", "image/png", {}, {}, {}}));
    document->removeAssets({"a.png"});
    // Three more changes on top of the two: setting bytes, adding a record and removing bytes each
    // count once.
    QCOMPARE(document->changeCount(), 5);
    QVERIFY(document->save(path));
    // A record without its bytes keeps the file the package holds: the save carries it over.
    QCOMPARE(entriesOf(path + "/assets"), (QStringList{"a.png", "c.png", "d.png"}));
    // The document no longer has the bytes of a.png, so the content on disk must come from the
    // package being replaced. Saving has to get that file across before the old package is gone.
    QCOMPARE(readBytes(path + "/assets/a.png"), QByteArray("a"));
}

// Names that are not plain file names: they go up a folder, start at the root, go into a
// subfolder, stand for the parent folder or are empty. The absolute one points straight at the
// file the test puts there.
void TestProjectDocument::refusedManifestNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../victim.png";
    QTest::newRow("absolute") << QString(m_dir.path() + "/victim.png");
    QTest::newRow("subfolder") << "sub/victim.png";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("empty") << "";
}

// Names from the manifest never lead the reader or writer outside the package.
void TestProjectDocument::refusedManifestNames()
{
    QFETCH(QString, name);
    const QString victim = m_dir.filePath("victim.png");
    QVERIFY(writeBytes(victim, "not part of any package"));
    const QString path = packagePath("names.kinora");
    // The rows share one package name, so the package of the row before is removed first.
    QDir(path).removeRecursively();
    QVERIFY(makePackage(path,
                        withAssets(minimalManifest(), QJsonArray{assetJson(name, "image/png"), assetJson("ok.png", "image/png")}),
                        {{"ok.png", "ok"}}));

    // Besides hiding the expected warning, this makes the test fail if the warning does not come.
    // It has to be set before the opening that gives it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("asset record kept without a file, its file name was refused"));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    // The record stays as it was read; no file is read for it.
    QCOMPARE(entryNames(*document), (QStringList{name, "ok.png"}));
    QVERIFY(!document->assets().contains(name));

    // Saving without an edit writes it back verbatim, still without touching any file for it.
    QVERIFY(document->save(path));
    QCOMPARE(entriesOf(path + "/assets"), QStringList{"ok.png"});
    // The file outside still has its first content after both an opening and a save, so it was
    // neither replaced nor emptied.
    QCOMPARE(readBytes(victim), QByteArray("not part of any package"));
    const QJsonArray written = manifestOf(path).value("dependencies").toObject().value("assets").toArray();
    QCOMPARE(written.size(), 2);
    // The whole record is compared with what the test wrote, so the refused name is neither
    // cleaned up nor dropped and no other field changes.
    QCOMPARE(written.at(0).toObject(), assetJson(name, "image/png"));

    // The kept record does not stand in the way of editing the list; a new such name is refused.
    QList<ProjectManifest::AssetEntry> entries = document->assetEntries();
    entries.append({"new.png", "new.png", "image/png", {}, {}, {}});
    // The list still contains the refused name, but as a record that was there from the opening,
    // so it is let through. Otherwise a package like this could no longer be edited.
    QVERIFY(document->setAssetEntries(entries));
    entries.append({"../new.png", "x", "image/png", {}, {}, {}});
    QVERIFY(!document->setAssetEntries(entries));
    // Two records from the file and new.png. The second call refused the list as a whole and left
    // the earlier one in place.
    QCOMPARE(document->assetEntries().size(), 3);
}

// Adding a record with its bytes in one call counts once, where setAsset and appendAssetEntry used
// one after the other count twice, as removeAssetEntries shows.
void TestProjectDocument::addAssetIsOneChange()
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    QVERIFY(document->addAsset({"a.png", "A.png", "image/png", {}, {}, {}}, QByteArray("png bytes")));
    QVERIFY(document->addAsset({"b.mov", "B.mov", "video/quicktime", {}, {}, {}}, QByteArray("mov bytes")));
    QCOMPARE(document->changeCount(), 2);
    QCOMPARE(document->assetEntries().size(), 2);
    QCOMPARE(document->assetEntries().at(1).originalName, QStringLiteral("B.mov"));
    // Reading the bytes can fail, since the content may have to come from a file, so an empty
    // array takes its place in the comparison if it does.
    QCOMPARE(document->assets().value("a.png").readAll().valueOr(QByteArray()), QByteArray("png bytes"));
}

// A refused name leaves the document as it was, through each of four ways of adding it: bytes
// alone, a record alone, both together and a whole new list.
void TestProjectDocument::refusedNamesChangeNothing()
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    for (const QString &name : {QStringLiteral("../x.png"), QStringLiteral("a/b.png"), QString(), QStringLiteral("..")}) {
        Status<DocumentError> set = document->setAsset(name, QByteArray("x"));
        QVERIFY(!set);
        QCOMPARE(set.error().kind, DocumentError::Kind::refusedName);
        QVERIFY(!document->appendAssetEntry({name, "x", "image/png", {}, {}, {}}));
        QVERIFY(!document->addAsset({name, "x", "image/png", {}, {}, {}}, QByteArray("x")));
        // The first record is fine and the second is not. Nothing of the list may be taken over,
        // and the checks after the loop would find fine.png if it had been.
        QVERIFY(!document->setAssetEntries({{"fine.png", "x", "image/png", {}, {}, {}}, {name, "x", "image/png", {}, {}, {}}}));
    }
    QCOMPARE(document->changeCount(), 0);
    QVERIFY(document->assets().isEmpty());
    QVERIFY(document->assetEntries().isEmpty());

    // The writer refuses such a name on its own too, before it writes anything.
    const QString path = packagePath("refused-write.kinora");
    ProjectDocument::Snapshot snapshot = document->snapshot();
    // Puts the name straight into the snapshot, past the checks of the document's own methods, so
    // that the writer's check is the one being tested.
    snapshot.assets.insert("../escape.png", QByteArray("x"));
    Status<DocumentError> written = ProjectDocument::write(snapshot, path);
    QVERIFY(!written);
    QCOMPARE(written.error().kind, DocumentError::Kind::refusedName);
    // Not even an empty package folder is left, so the names are checked before the first folder
    // is made.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("escape.png")));
}

// Turns each scene of the fixture into a VideoScene and back without a document in between. A
// field that one direction knows and the other forgets shows up as a difference in the JSON.
void TestProjectDocument::sceneConversionRoundTrips()
{
    Result<ProjectManifest, QString> manifest = ProjectManifest::decode(readBytes(fixturePackage() + "/project.json"));
    QVERIFY(manifest);
    for (const ProjectManifest::SceneEntry &entry : manifest->scenes) {
        const ScenePtr scene = ProjectDocument::videoScene(entry);
        QCOMPARE(json::toJsonObject(ProjectDocument::sceneEntry(*scene)), json::toJsonObject(entry));
    }
}

// The project stays savable with a number that is not finite: the file gets a finite stand-in
// and opens again.
void TestProjectDocument::nonFiniteNumbersSaveAsFiniteStandIns()
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    // JSON has no way to write NaN or infinity, so saving either number as it is would not give a
    // number that can be read again. The setters take them as they are; the replacement happens on
    // saving.
    document->project()->scenes().first()->setDuration(std::numeric_limits<double>::quiet_NaN());
    document->project()->addScene("Endless", std::numeric_limits<double>::infinity());
    const QString path = packagePath("non-finite.kinora");
    QVERIFY(document->save(path));
    std::unique_ptr<ProjectDocument> reopened = openOrFail(path);
    QVERIFY(reopened);
    // The stand-ins are out of a scene's limits, and read back within them.
    QCOMPARE(manifestOf(path).value("scenes").toArray().at(1).toObject().value("duration").toDouble(),
             std::numeric_limits<double>::max());
    // What was written for NaN reads back as the shortest length, so the scene stays usable
    // instead of having an undefined length.
    QCOMPARE(reopened->project()->scenes().at(0)->duration(), kShortestSceneDuration);
    QCOMPARE(reopened->project()->scenes().at(1)->duration(), kLongestSceneDuration);
}

// A length out of a scene's limits in a file is brought within them as it is read: the
// editing that follows (the camera samples the whole scene) counts on it.
void TestProjectDocument::sceneDurationsAreBoundedWhenRead_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("read");
    QTest::newRow("within") << 12.5 << 12.5;
    QTest::newRow("the longest") << 600.0 << 600.0;
    QTest::newRow("a billion seconds") << 1e9 << kLongestSceneDuration;
    QTest::newRow("the largest number") << std::numeric_limits<double>::max() << kLongestSceneDuration;
    QTest::newRow("too short") << 0.01 << kShortestSceneDuration;
    QTest::newRow("zero") << 0.0 << kShortestSceneDuration;
    QTest::newRow("negative") << -5.0 << kShortestSceneDuration;
}

void TestProjectDocument::sceneDurationsAreBoundedWhenRead()
{
    QFETCH(double, stored);
    QFETCH(double, read);
    const QString path = packagePath("bounded.kinora");
    QJsonObject scene = sceneJson(kScene1, "Crafted", 2);
    // Replaces the length of 2 that sceneJson put in, because insert overwrites an existing key.
    scene.insert("duration", stored);
    QVERIFY(makePackage(path, withScenes(minimalManifest(), QJsonArray{scene})));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QCOMPARE(document->project()->scenes().at(0)->duration(), read);
}

// A value the program cannot work with is brought to one it can as the package opens, and
// the document says which and to what; every scene stays, and values in range open as read.
void TestProjectDocument::outOfRangeValuesAreRepairedAndSaid_data()
{
    QTest::addColumn<QJsonObject>("manifest");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QStringList>("labels"); // the scenes as opened
    QTest::addColumn<QStringList>("said");   // a text each note holds, in order

    const QJsonObject two = withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2), sceneJson(kScene2, "B", 3)});
    // Changes a copy and returns it, so calls can be nested to change several values at once while
    // the manifest they start from stays whole for the next row.
    const auto with = [](QJsonObject manifest, const char *key, const QJsonValue &value) {
        manifest.insert(QLatin1String(key), value);
        return manifest;
    };

    QTest::newRow("in range") << two << QSize(1920, 1080) << 60 << QStringList{"A", "B"} << QStringList{};
    // The two ends of the allowed range, 16384 and 1, in one row. Neither is changed and nothing
    // is said.
    QTest::newRow("the largest side") << with(with(two, "width", 16384), "height", 1) << QSize(16384, 1) << 60
                                      << QStringList{"A", "B"} << QStringList{};
    // Version 0 opens without a note, whereas a version below zero gets one further down.
    QTest::newRow("format version 0") << with(two, "formatVersion", 0) << QSize(1920, 1080) << 60
                                      << QStringList{"A", "B"} << QStringList{};
    // Too small and too large are treated differently. A side below 1 tells nothing about the size
    // that was meant, so it becomes the usual 1920 or 1080; a side above the limit becomes the
    // limit, so 100000 turns into 16384.
    QTest::newRow("width -1") << with(two, "width", -1) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                              << QStringList{"width -1 is out of range (1 to 16384 pixels): it is now 1920"};
    // The value is stored as a floating-point number, and the note has to write it out in full,
    // without an exponent.
    QTest::newRow("width -1e9") << with(two, "width", -1e9) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                                << QStringList{"width -1000000000 is out of range"};
    QTest::newRow("height 0") << with(two, "height", 0) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                              << QStringList{"height 0 is out of range (1 to 16384 pixels): it is now 1080"};
    QTest::newRow("width 100000") << with(two, "width", 100000) << QSize(16384, 1080) << 60 << QStringList{"A", "B"}
                                  << QStringList{"width 100000 is out of range (1 to 16384 pixels): it is now 16384"};
    // Here both directions end at the same number, as 60 is the highest rate allowed and also the
    // rate a rate that is too low is replaced with.
    QTest::newRow("fps 0") << with(two, "fps", 0) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                           << QStringList{"frame rate 0 is out of range (1 to 60 frames a second): it is now 60 fps"};
    // Above the highest rate Project Settings offers.
    QTest::newRow("fps 61") << with(two, "fps", 61) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                            << QStringList{"frame rate 61 is out of range (1 to 60 frames a second): it is now 60 fps"};
    QTest::newRow("fps 1e5") << with(two, "fps", 1e5) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                             << QStringList{"frame rate 100000 is out of range"};
    QTest::newRow("fps 1e6") << with(two, "fps", 1e6) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                             << QStringList{"frame rate 1000000 is out of range"};
    QTest::newRow("fps 1e9") << with(two, "fps", 1e9) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
                             << QStringList{"frame rate 1000000000 is out of range (1 to 60 frames a second): it is "
                                            "now 60 fps"};
    QTest::newRow("no scenes") << minimalManifest() << QSize(1920, 1080) << 60 << QStringList{"Scene 1"}
                               << QStringList{"no scenes: an empty scene “Scene 1” was added"};
    // Both scenes carry the first id. The later one gets a new id and the earlier one keeps its
    // own, so things that refer to that id still find the first scene.
    QTest::newRow("two scenes with one id")
        << withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2), sceneJson(kScene1, "B", 3)})
        << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
        << QStringList{"scene “B” had the id of an earlier scene: it was given a new one"};
    QTest::newRow("format version below zero")
        << with(two, "formatVersion", -1) << QSize(1920, 1080) << 60 << QStringList{"A", "B"}
        << QStringList{"format version -1 is not one Plinkwave Kinora writes"};
    QJsonObject negative = sceneJson(kScene2, "B", 3);
    // Stored as -5 seconds, raised to the shortest length of 0.1 on reading, and the note gives
    // both numbers.
    negative.insert("duration", -5);
    QTest::newRow("a negative length")
        << withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2), negative}) << QSize(1920, 1080) << 60
        << QStringList{"A", "B"} << QStringList{"scene “B” lasted -5 s, out of range (0.1 to 600 s): it now lasts 0.1 s"};
    // Three repairs in one file give three notes in a fixed order: width, height, frame rate.
    QTest::newRow("several at once")
        << with(with(with(two, "width", -1), "height", 0), "fps", 0) << QSize(1920, 1080) << 60
        << QStringList{"A", "B"} << QStringList{"width -1", "height 0", "frame rate 0"};
}

void TestProjectDocument::outOfRangeValuesAreRepairedAndSaid()
{
    QFETCH(QJsonObject, manifest);
    QFETCH(QSize, size);
    QFETCH(int, fps);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, said);
    const QString path = packagePath("out-of-range.kinora");
    QVERIFY(makePackage(path, manifest));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);

    const Project &project = *document->project();
    QCOMPARE(QSize(project.width(), project.height()), size);
    QCOMPARE(project.fps(), fps);
    QStringList opened;
    // Equal ids fall together in a set, so a set as large as the list of labels proves that the
    // scenes' ids all differ.
    QSet<QUuid> ids;
    for (const ScenePtr &scene : project.scenes()) {
        opened.append(scene->label());
        ids.insert(scene->id());
    }
    QCOMPARE(opened, labels);
    QCOMPARE(ids.size(), labels.size());

    const QStringList notes = noteTexts(*document);
    // The number of notes is checked first: it catches a note too many, and it keeps the index in
    // the loop below within both lists.
    QCOMPARE(notes.size(), said.size());
    for (qsizetype i = 0; i < said.size(); ++i)
        QVERIFY2(notes.at(i).contains(said.at(i)), qPrintable(notes.at(i)));

    // Saved and opened again, the package holds the repaired values and says nothing more.
    QVERIFY(document->save(path));
    document = openOrFail(path);
    QVERIFY(document);
    QCOMPARE(QSize(document->project()->width(), document->project()->height()), size);
    QCOMPARE(document->project()->fps(), fps);
    QCOMPARE(document->project()->scenes().size(), labels.size());
    // Without notes on the second opening, the repaired values really are in the file, and a
    // repaired project does not trouble the user again.
    QCOMPARE(noteTexts(*document), QStringList{});
}

// An "assets" that is a link is not followed, and the document says which media it left out.
void TestProjectDocument::linkedAssetsFolderIsSaid()
{
    QVERIFY(QDir().mkpath(packagePath("elsewhere")));
    // The file behind the link has the name of a recorded one. If the link were followed, a.png
    // would seem to be present, with the wrong bytes.
    QVERIFY(writeBytes(packagePath("elsewhere/a.png"), "outside"));
    QJsonObject entry = assetJson("a.png", "image/png");
    entry.insert("originalName", "Logo.png");
    const QString path = packagePath("linked-assets.kinora");
    QVERIFY(makePackage(path, withAssets(withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2)}),
                                         QJsonArray{entry, assetJson("b.mp4", "video/mp4")}),
                        {{"a.png", "png"}, {"b.mp4", "mp4"}}));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    // The same package with a real folder opens without a note, so the note that follows comes
    // from the link alone.
    QCOMPARE(noteTexts(*document), QStringList{});

    QVERIFY(QDir(path + "/assets").removeRecursively());
    QVERIFY(QFile::link(packagePath("elsewhere"), path + "/assets"));
    document = openOrFail(path);
    QVERIFY(document);
    QVERIFY(document->assets().isEmpty());
    QCOMPARE(noteTexts(*document).size(), 1);
    const QString note = noteTexts(*document).first();
    // Logo.png is the record's original name; its file is a.png. The media are named in the order
    // of the records.
    QVERIFY2(note.contains("“assets” folder is a link") && note.contains("left out: Logo.png, b.mp4"), qPrintable(note));
}

// Media whose files are gone from "assets" or hold nothing stay listed, and the document names
// them; the files it holds are saved as they were.
void TestProjectDocument::missingMediaFilesAreSaid_data()
{
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("named"); // how the note ends
    QTest::addColumn<bool>("framesKept"); // the recording's frames are kept on this computer
    QTest::newRow("deleted files") << QStringList{"b.mp4", "c.png"} << QStringList{} << ": Recording.mp4, c.png."
                                   << false;
    QTest::newRow("an emptied file") << QStringList{} << QStringList{"b.mp4"} << ": Recording.mp4." << false;
    QTest::newRow("all emptied") << QStringList{} << QStringList{"a.png", "b.mp4", "c.png"}
                                 << ": a.png, Recording.mp4, c.png." << false;
    // The preview draws the recording from its kept frames, and the note says so.
    QTest::newRow("a deleted recording, its frames kept") << QStringList{"b.mp4"} << QStringList{}
                                                          << ": Recording.mp4." << true;
    QTest::newRow("an emptied recording, its frames kept") << QStringList{} << QStringList{"b.mp4"}
                                                           << ": Recording.mp4." << true;
}

// Damages a good package as the row says, then opens and saves it twice and checks the note and
// the files both times.
void TestProjectDocument::missingMediaFilesAreSaid()
{
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, emptied);
    QFETCH(QString, named);
    QFETCH(bool, framesKept);
    const QString path = packagePath("missing-media.kinora");
    const KeptFrames keptFrames = recordingFramesKept(framesKept);
    const QMap<QString, QByteArray> files{{"a.png", "png"}, {"b.mp4", "mp4"}, {"c.png", "png"}};
    QVERIFY(makeRecordingPackage(path, files));
    std::unique_ptr<ProjectDocument> document = openOrFail(path);
    QVERIFY(document);
    QCOMPARE(noteTexts(*document), QStringList{});

    for (const QString &name : deleted)
        QVERIFY(QFile::remove(path + "/assets/" + name));
    for (const QString &name : emptied)
        QVERIFY(QFile::resize(path + "/assets/" + name, 0));
    // The second round opens what the first one saved. A save that dropped a record, or made a new
    // file for a missing medium, would change the note or the file list there.
    for (int opening = 0; opening < 2; ++opening) {
        document = openOrFail(path, keptFrames);
        QVERIFY(document);
        QCOMPARE(entryNames(*document), (QStringList{"a.png", "b.mp4", "c.png"}));
        QCOMPARE(document->project()->scenes().at(0)->elements().size(), 1);
        QCOMPARE(noteTexts(*document).size(), 1);
        const QString note = noteTexts(*document).first();
        QVERIFY2(note.contains("missing") && note.endsWith(named), qPrintable(note));
        // The two wordings exclude each other: media show empty, or they show frames kept on this
        // computer. Each check compares a yes or no with the flag, so both wordings are tested for
        // either value.
        QVERIFY2(note.contains("show empty") != framesKept, qPrintable(note));
        QVERIFY2(note.contains("they show frames kept on this computer") == framesKept, qPrintable(note));

        // Saved, the package keeps every file it held, the emptied ones too, as they were.
        QVERIFY(document->save(path));
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            const QString stored = path + "/assets/" + file.key();
            // A deleted file must not come back and the others must not disappear. An emptied file
            // is expected to stay empty, even though its record still stands.
            QCOMPARE(QFileInfo::exists(stored), !deleted.contains(file.key()));
            if (!deleted.contains(file.key()))
                QCOMPARE(readBytes(stored), emptied.contains(file.key()) ? QByteArray() : file.value());
        }
    }
}

void TestProjectDocument::unreadableMediaFilesAreSaidAndKept_data()
{
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<QString>("named"); // how the note ends
    QTest::addColumn<bool>("framesKept"); // the recording's frames are kept on this computer
    // One row uses a small picture, the others a recording of 2 MiB, so that both ways of treating
    // a file's bytes, held in memory or read from the file later, meet a file that can't be read.
    QTest::newRow("a picture") << QStringLiteral("c.png") << QStringLiteral(": c.png.") << false;
    // Large enough to be read from its file when needed rather than held.
    QTest::newRow("a large recording") << QStringLiteral("b.mp4") << QStringLiteral(": Recording.mp4.") << false;
    QTest::newRow("a large recording, its frames kept") << QStringLiteral("b.mp4") << QStringLiteral(": Recording.mp4.")
                                                        << true;
}

// A file of the package that can't be read is said to be so, not to be missing, and every
// save keeps it as it was.
void TestProjectDocument::unreadableMediaFilesAreSaidAndKept()
{
    QFETCH(QString, unreadable);
    QFETCH(QString, named);
    QFETCH(bool, framesKept);
    const QString path = packagePath("unreadable-media.kinora");
    const KeptFrames keptFrames = recordingFramesKept(framesKept);
    const QMap<QString, QByteArray> files{
        {"a.png", "png"}, {"b.mp4", QByteArray(2 * 1024 * 1024, 'm')}, {"c.png", "png"}};
    QVERIFY(makeRecordingPackage(path, files));
    const QString file = path + "/assets/" + unreadable;
    {
        // The file stays unreadable until the end of this block. The comparisons of its bytes
        // stand after the block, where it can be read again.
        const testing::UnreadableFile locked(file);
        // Checked first because the rest would prove nothing with a file that can still be read.
        QVERIFY(locked.holds());
        for (int opening = 0; opening < 2; ++opening) {
            std::unique_ptr<ProjectDocument> document = openOrFail(path, keptFrames);
            QVERIFY(document);
            QCOMPARE(entryNames(*document), (QStringList{"a.png", "b.mp4", "c.png"}));
            // The record stays listed, yet the document has no file it can use for it. Code that
            // wants the bytes must ask this and not rely on the record.
            QVERIFY(!document->holdsFileOf(unreadable));
            const QStringList notes = noteTexts(*document);
            QCOMPARE(notes.size(), 1);
            const QString &note = notes.first();
            QVERIFY2(note.contains("can't be read") && !note.contains("missing") && note.endsWith(named), qPrintable(note));
            QVERIFY2(note.contains("show empty") != framesKept, qPrintable(note));
            QVERIFY2(note.contains("they show frames kept on this computer") == framesKept, qPrintable(note));
            // Sets 24 in the first round and 25 in the second, so each save has a real change to
            // write and the value read after the block shows that the last one arrived.
            document->project()->setFps(24 + opening);
            QVERIFY(document->save(path));
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        }
    }
    QCOMPARE(manifestOf(path).value("fps").toInt(), 25);
    for (auto kept = files.cbegin(); kept != files.cend(); ++kept)
        QCOMPARE(readBytes(path + "/assets/" + kept.key()), kept.value());
}

// Another user's file that this user can't read can't be linked into a new package either
// where the system protects hard links: the save then fails, naming it, and leaves the package
// as it was.
void TestProjectDocument::anotherUsersUnreadableFileStopsASaveThatCantKeepIt()
{
    const QString path = packagePath("another-users-media.kinora");
    QVERIFY(QDir(path).removeRecursively());
    const QJsonArray entries{assetJson("a.png", "image/png"), assetJson("c.png", "image/png")};
    const QMap<QString, QByteArray> files{{"a.png", "png"}, {"c.png", "theirs"}};
    QVERIFY(makePackage(path, withAssets(withScenes(minimalManifest(), QJsonArray{sceneJson(kScene1, "A", 2)}), entries),
                        files));
    const int fps = manifestOf(path).value("fps").toInt();
    // Linux reports here whether hard links to other users' files are restricted; 1 means they
    // are. The setting belongs to the computer, so the test reads it and expects the outcome that
    // goes with it instead of demanding one.
    const bool linksProtected = readBytes("/proc/sys/fs/protected_hardlinks").trimmed() == "1";
    const QString file = path + "/assets/c.png";
    {
        const testing::UnreadableFile theirs(file, testing::UnreadableFile::Owner::anotherUser);
        // Without the right to change a file's owner the case can't be set up, so it is skipped
        // rather than counted as failed.
        if (!theirs.ownedByAnotherUser())
            QSKIP("only root gives a file to another user");
        QVERIFY(theirs.holds());
        std::unique_ptr<ProjectDocument> document = openOrFail(path);
        QVERIFY(document);
        QCOMPARE(noteTexts(*document), QStringList{"The files of these media in the package's “assets” folder can't "
                                                   "be read, so they show empty; they stay in the package as they "
                                                   "are: c.png."});
        // Makes the edit visible in the manifest: the frame rate read at the end tells whether the
        // old package is still there or the new one has taken its place.
        document->project()->setFps(fps + 1);
        const Status<DocumentError> saved = document->save(path);
        // Where links are restricted the save must fail, as it can neither copy nor link the file.
        // Elsewhere it must succeed by linking it, without having read a byte.
        QCOMPARE(saved.ok(), !linksProtected);
        if (!saved)
            QVERIFY2(saved.error().message.contains("\"c.png\" can't be read"), qPrintable(saved.error().message));
        QVERIFY(QFileInfo(file).isFile());
    }
    QCOMPARE(manifestOf(path).value("fps").toInt(), linksProtected ? fps : fps + 1);
    // Holds in either case: the failed save left both files alone and the successful one brought
    // them along.
    for (auto kept = files.cbegin(); kept != files.cend(); ++kept)
        QCOMPARE(readBytes(path + "/assets/" + kept.key()), kept.value());
}

// Crosses two sizes of file with two reasons for not being readable. The column with the shown
// name differs from the file name for the recording, which is filed as b.mp4 and known to the user
// as Recording.mp4.
void TestProjectDocument::saveAsKeepsUnreadableMediaFiles_data()
{
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<QString>("shown"); // the name the user knows it by
    QTest::addColumn<bool>("anotherUsers");
    QTest::newRow("a picture, mode 000") << QStringLiteral("c.png") << QStringLiteral("c.png") << false;
    QTest::newRow("a large recording, mode 000") << QStringLiteral("b.mp4") << QStringLiteral("Recording.mp4") << false;
    QTest::newRow("another user's picture") << QStringLiteral("c.png") << QStringLiteral("c.png") << true;
    QTest::newRow("another user's large recording") << QStringLiteral("b.mp4") << QStringLiteral("Recording.mp4")
                                                    << true;
}

// A file of the package that can't be read goes with a Save As into the new package as it is,
// or the Save As fails, naming the medium as the user knows it, and makes no package.
void TestProjectDocument::saveAsKeepsUnreadableMediaFiles()
{
    QFETCH(QString, unreadable);
    QFETCH(QString, shown);
    QFETCH(bool, anotherUsers);
    const QString path = packagePath("save-as-from.kinora");
    const QString copy = packagePath("save-as-to.kinora");
    // Rows share the target's name, so a copy from an earlier row has to go. Otherwise the check
    // that a failed save made no package would find the old one.
    QVERIFY(QDir(copy).removeRecursively());
    const QMap<QString, QByteArray> files{
        {"a.png", "png"}, {"b.mp4", QByteArray(2 * 1024 * 1024, 'm')}, {"c.png", "png"}};
    QVERIFY(makeRecordingPackage(path, files));
    // Listed before the file is locked and compared after the lock has ended, so what the test
    // itself does to the file does not count as a difference.
    const QMap<QString, QByteArray> before = treeListing(path);
    const bool linksProtected = readBytes("/proc/sys/fs/protected_hardlinks").trimmed() == "1";
    // A save to a new place fails in just one combination: the file belongs to another user and
    // the system restricts links to such files. Three of the four rows therefore expect success on
    // any computer.
    const bool kept = !(anotherUsers && linksProtected);
    {
        const testing::UnreadableFile locked(path + "/assets/" + unreadable,
                                             anotherUsers ? testing::UnreadableFile::Owner::anotherUser
                                                          : testing::UnreadableFile::Owner::self);
        if (anotherUsers && !locked.ownedByAnotherUser())
            QSKIP("only root gives a file to another user");
        QVERIFY(locked.holds());
        std::unique_ptr<ProjectDocument> document = openOrFail(path);
        QVERIFY(document);
        document->project()->setFps(25);
        const Status<DocumentError> saved = document->save(copy);
        QCOMPARE(saved.ok(), kept);
        if (!saved) {
            const QString &message = saved.error().message;
            // The user never sees the folder layout, so the message must give the name shown in
            // the program and must not hold a path into assets.
            QVERIFY2(message.contains(QStringLiteral("\"%1\" can't be read").arg(shown))
                         && !message.contains("assets/"),
                     qPrintable(message));
            QVERIFY(!QFileInfo::exists(copy));
        }
    }
    // Saving elsewhere must leave the package it came from exactly as it was, whether the save
    // succeeded or not.
    QCOMPARE(treeListing(path), before);
    if (!kept)
        return;
    std::unique_ptr<ProjectDocument> reopened = openOrFail(copy);
    QVERIFY(reopened);
    // The copy opens without notes once the lock has ended, so the file that could not be read
    // arrived there as a whole and usable file.
    QCOMPARE(noteTexts(*reopened), QStringList{});
    QCOMPARE(reopened->project()->fps(), 25);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        QCOMPARE(readBytes(copy + "/assets/" + file.key()), file.value());
}

// The owner's digit decides these cases: 3 allows writing and entering, 6 allows reading and
// writing, and 0 allows nothing. Listing a folder needs the read right, and reaching a file in it
// needs the right to enter.
void TestProjectDocument::unreadableAssetsFolderIsSaidAndItsFilesKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 0300") << 0300; // entered and written to, not listed
    QTest::newRow("mode 0644") << 0644; // listed, not entered
    QTest::newRow("mode 0600") << 0600;
    QTest::newRow("mode 000") << 0;
}

// A package whose "assets" folder can't be read says so and that its media can't be read, not
// that they are missing; a save over it fails naming a medium it can't keep, or the folder where
// it can't be listed (it may hold files of the user's that nothing names), and leaves nothing.
void TestProjectDocument::unreadableAssetsFolderIsSaidAndItsFilesKept()
{
    QFETCH(int, mode);
    const QString path = packagePath("unreadable-folder.kinora");
    const QMap<QString, QByteArray> files{
        {"a.png", "png"}, {"b.mp4", QByteArray(2 * 1024 * 1024, 'm')}, {"c.png", "png"}};
    QVERIFY(makeRecordingPackage(path, files));
    const int fps = manifestOf(path).value("fps").toInt();
    // The edit below sets 24, so the package must start with another rate, or the rate read at the
    // end could not tell the old manifest from the new.
    QVERIFY(fps != 24);
    // Translates the octal digits into Qt's flags, covering the bits the rows use. For 0644 that
    // gives read and write for the owner and read for the group and for others; for 0300 it gives
    // write and enter for the owner.
    const QFileDevice::Permissions permissions =
        QFileDevice::Permissions::fromInt(((mode & 0400) ? QFileDevice::ReadOwner : 0)
                                          | ((mode & 0200) ? QFileDevice::WriteOwner : 0)
                                          | ((mode & 0100) ? QFileDevice::ExeOwner : 0)
                                          | ((mode & 0040) ? QFileDevice::ReadGroup : 0)
                                          | ((mode & 0004) ? QFileDevice::ReadOther : 0));
    bool saved = false;
    {
        const testing::UnreadableFile locked(path + "/assets", permissions);
        // Its files can't be listed, or not looked at.
        struct stat file{};
        // Confirms that the mode really has an effect here. With 0300 the listing comes back
        // empty; with 0644 the names may be known but looking at a file fails. Either one is
        // enough for the folder to count as unreadable.
        QVERIFY(QDir(path + "/assets").entryList(QDir::Files).isEmpty()
                || ::lstat(QFile::encodeName(path + "/assets/a.png").constData(), &file) != 0);
        std::unique_ptr<ProjectDocument> document = openOrFail(path);
        QVERIFY(document);
        QVERIFY(document->assets().isEmpty());
        // Two notes in a fixed order, the folder first and then the media in it. The word missing
        // must not appear, because the files are still there and would show again once the
        // permissions are put right.
        QCOMPARE(noteTexts(*document),
                 (QStringList{"The package's “assets” folder can't be read, so Plinkwave Kinora can't see the files in "
                              "it.",
                              "The files of these media in the package's “assets” folder can't be read, so they show "
                              "empty; they stay in the package as they are: a.png, Recording.mp4, c.png."}));
        document->project()->setFps(24);
        const Status<DocumentError> written = document->save(path);
        saved = written.ok();
        QVERIFY(!saved);
        // With 0300 the folder can be entered, so files with a known name can be reached and it is
        // the listing that fails. In the other three modes the files can't be reached, and the
        // message names the three media instead.
        QVERIFY2(written.error().message.contains(mode == 0300
                                                      ? "\"assets\" in the package can't be listed"
                                                      : "\"a.png\", \"Recording.mp4\" and \"c.png\" can't be read"),
                 qPrintable(written.error().message));
    }
    // The user gives the folders their permissions back (chmod -R u+rwX).
    for (const QString &name : entriesOf(m_dir.path())) {
        // The working folder of a save lies beside the package, under the package's name with a
        // dot in front and ".saving-" behind. One that is still there gets its rights back, so
        // that the temporary folder can be deleted at the end.
        if (name.startsWith(".unreadable-folder.kinora.saving-"))
            QVERIFY(QFile::setPermissions(packagePath(name + "/assets"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    std::unique_ptr<ProjectDocument> reopened = openOrFail(path);
    QVERIFY(reopened);
    QCOMPARE(noteTexts(*reopened), QStringList{});
    // The save was refused, so the rate is the one from before the edit and the package on disk is
    // the old one, complete with its three files.
    QCOMPARE(reopened->project()->fps(), saved ? 24 : fps);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        QCOMPARE(readBytes(path + "/assets/" + file.key()), file.value());
    // The failed save must clear up after itself: no working folder may stay beside the package,
    // where the user would come across it.
    const QStringList left = entriesOf(m_dir.path()).filter(".unreadable-folder.kinora.saving-");
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

// Ids whose words repeat one counter ("%08X-0000-4000-8000-%012X", as some generators write
// them) all fall alike in Qt's hash of a QUuid; finding repeated ids among them still takes
// time in proportion to the scenes. Judged on this thread's processor time, between sizes fifty
// times apart: in proportion, the larger costs about fifty times the smaller, where comparing the
// ids pairwise costs 2500 times, beyond what a busy machine's caches can make of fifty. How quick
// it is belongs to bench_scene_ids.
void TestProjectDocument::repeatedSceneIdsAreFoundInTimeProportionalToTheScenes()
{
    // Builds a manifest with the given number of scenes whose ids are all different but collide in
    // the hash. It is passed straight to the repair, without a package on disk, so file access
    // does not enter the measured time.
    const auto manifestOf = [](int count) {
        ProjectManifest manifest = ProjectManifest::decode(QJsonDocument(minimalManifest()).toJson()).value();
        appendScenesWithCollidingIds(manifest, count);
        return manifest;
    };
    // The least processor time of a few runs, in nanoseconds, stopping early once a run is within
    // `enough`; -1 when ids that differ were taken for repeated ones.
    const auto cheapest = [](const ProjectManifest &manifest, qint64 enough) {
        // Starts at the largest value, so the first run always takes place whatever limit the
        // caller gave.
        qint64 best = std::numeric_limits<qint64>::max();
        // At most seven runs, of which the quickest counts, since other work on the machine can
        // only make a run slower. With a limit of 0 the loop does not end early, which gives the
        // small size its best possible figure.
        for (int run = 0; run < 7 && best > enough; ++run) {
            // The repair changes the manifest it is given, so each run gets a fresh copy. The
            // copying is done before the clock is read and is not measured.
            ProjectManifest copy = manifest;
            const qint64 start = testing::threadCpuNanos();
            const QStringList notes = repairOutOfRangeValues(copy);
            best = std::min(best, testing::threadCpuNanos() - start);
            // The ids all differ, so a note here means that a collision in the hash was mistaken
            // for equality, and the time would say nothing.
            if (!notes.isEmpty())
                return qint64(-1);
        }
        return best;
    };
    const qint64 some = cheapest(manifestOf(1000), 0);
    QVERIFY2(some > 0, "ids that differ were taken for repeated ones");
    // Ten times the fiftyfold cost that growth in proportion would give, and a fifth of the 2500
    // times that comparing pairs would cost. If 1000 scenes take 1 ms, 50000 may take up to 500
    // ms, where pairwise work would need about 2500 ms.
    const qint64 bound = 500 * some;
    // Passing the bound as the limit ends the measuring with the first run that meets it, so the
    // large size normally needs a single run and gets further tries only on a busy machine.
    const qint64 fiftyTimesAsMany = cheapest(manifestOf(50000), bound);
    QVERIFY2(fiftyTimesAsMany > 0, "ids that differ were taken for repeated ones");
    // Both times are turned from nanoseconds into milliseconds for the message, so a failure shows
    // how far apart they were.
    QVERIFY2(fiftyTimesAsMany < bound,
             qPrintable(QStringLiteral("1000 scenes took %1 ms of processor time, 50000 took %2 ms")
                            .arg(double(some) / 1e6)
                            .arg(double(fiftyTimesAsMany) / 1e6)));
}

// The test class is declared in this source file and not in a header, so the code moc generates
// for Q_OBJECT has to be included here, after the class, or the test would not link.
KINORA_TEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_project_document.moc"
