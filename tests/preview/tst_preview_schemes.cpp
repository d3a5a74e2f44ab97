// The three URL schemes of the preview, over temporary folders: where each name is looked
// up, what is refused, and the types and failures of the answers.
#include "platform/AppPaths.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/BundledLibsSchemeHandler.h"
#include "preview/MimeTypes.h"
#include "preview/PageModules.h"
#include "preview/SceneSchemeHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

using namespace kinora::preview;

// Checks the handlers behind the three URL schemes by calling serve on them directly, with no web
// engine in between. Asset requests pass a check of the name, then the document's provider, then
// the resources and the frame cache folders, where FolderNameIndex finds names ignoring case.
// Library requests are mapped through a fixed table to embedded modules or installed files, and
// the project scheme answers with one stored page. The fixture's folders are made once and shared,
// while each test builds its own handler. Some state belongs to the whole process and has to be
// restored or measured as a difference: the resources folder, the shared index and one environment
// variable.
Q_DECLARE_METATYPE(kinora::preview::SchemeFailure)

namespace {

// Creates the folders on the way and replaces what the file held before, which the tests on
// caching rely on. The file is closed on return, so the bytes can be read at once. A failed
// QVERIFY leaves just this helper: the test is marked as failed, but its caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class PreviewSchemesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Both lie under the temporary root and are removed with it. The frame folder is nested one
    // level deeper, so that a path leading out of it still ends inside the root.
    QString m_resources;
    QString m_frames;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_resources = m_root.filePath(QStringLiteral("resources"));
        m_frames = m_root.filePath(QStringLiteral("cache/ScreenFrames"));
        writeFile(m_resources + QStringLiteral("/iPhone17ProMax-optimized.glb"), "model");
        // The provider in assetLookup also knows this name, with other bytes, so the body tells
        // which source answered.
        writeFile(m_resources + QStringLiteral("/shared.png"), "resource-png");
        writeFile(m_resources + QStringLiteral("/CLIP.MP4"), "mp4");
        writeFile(m_resources + QStringLiteral("/README"), "plain");
        // One frame name in capitals and one in small letters: the requests use the other case or
        // the same, and both have to be found.
        writeFile(m_frames + QStringLiteral("/ABC_000001.jpg"), "frame-1");
        writeFile(m_frames + QStringLiteral("/abc_times.json"), "{}");
        // Lies one level above the frame folder, where a request with a parent step would arrive
        // if it were followed.
        writeFile(m_root.filePath(QStringLiteral("cache/outside.txt")), "secret");
        // Set for the whole process, since the handlers take the folder from the paths module and
        // not as an argument; cleanupTestCase puts it back.
        kinora::paths::setResourcesDir(m_resources);
    }

    void cleanupTestCase() { kinora::paths::setResourcesDir({}); }

    // ---- plinkwave-asset ----

    void assetLookup_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("mime");
        QTest::newRow("document before resource") << "plinkwave-asset://shared.png" << QByteArray("document-png") << QByteArray("image/png");
        QTest::newRow("document only") << "plinkwave-asset://clip.webm" << QByteArray("document-webm") << QByteArray("video/webm");
        QTest::newRow("resource") << "plinkwave-asset://iPhone17ProMax-optimized.glb" << QByteArray("model") << QByteArray("model/gltf-binary");
        // The web engine lower-cases hosts; the name is still found.
        QTest::newRow("resource, lower-cased host") << "plinkwave-asset://iphone17promax-optimized.glb" << QByteArray("model") << QByteArray("model/gltf-binary");
        QTest::newRow("upper-case extension") << "plinkwave-asset://CLIP.MP4" << QByteArray("mp4") << QByteArray("video/mp4");
        // A name with no extension gets the general binary type and is still served.
        QTest::newRow("no extension") << "plinkwave-asset://README" << QByteArray("plain") << QByteArray("application/octet-stream");
        QTest::newRow("frame cache") << "plinkwave-asset://abc_000001.jpg" << QByteArray("frame-1") << QByteArray("image/jpeg");
        QTest::newRow("frame times") << "plinkwave-asset://abc_times.json" << QByteArray("{}") << QByteArray("application/json");
        // With an empty host the name is taken from the path, and a slash at its end doesn't count
        // as a second component.
        QTest::newRow("name in the path") << "plinkwave-asset:///shared.png/" << QByteArray("document-png") << QByteArray("image/png");
    }

    void assetLookup()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, mime);
        AssetSchemeHandler handler;
        handler.setFrameCacheDir(m_frames);
        // Counts the questions put to the provider: the rows served from the resources or the
        // frame folder must have asked it once too, as the open document takes precedence over
        // both.
        QStringList asked;
        handler.setProvider([&asked](const QString &name) -> std::optional<QByteArray> {
            asked << name;
            if (name == QLatin1String("shared.png"))
                return QByteArray("document-png");
            if (name == QLatin1String("clip.webm"))
                return QByteArray("document-webm");
            return std::nullopt;
        });
        const SchemeReply reply = handler.serve(QUrl(url));
        QVERIFY(reply.ok());
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.mimeType, mime);
        QCOMPARE(asked.size(), 1); // the provider is always asked first
    }

    void assetFrameWithoutProvider()
    {
        AssetSchemeHandler handler;
        handler.setFrameCacheDir(m_frames);
        // A handler without a provider must skip that step and not call an empty function; the
        // folders are searched as usual.
        QVERIFY(!handler.hasProvider());
        const SchemeReply reply = handler.serve(QUrl(QStringLiteral("plinkwave-asset://ABC_000001.jpg")));
        QVERIFY(reply.ok());
        QCOMPARE(reply.body, QByteArray("frame-1"));
    }

    // Two kinds of bad request are told apart: a URL with no name in it is badUrl, while one whose
    // name isn't a plain file name is refused. A plain name that is found in none of the places is
    // fileDoesNotExist.
    void assetFailures_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<SchemeFailure>("failure");
        QTest::newRow("no URL") << QUrl() << SchemeFailure::badUrl;
        QTest::newRow("no name") << QUrl(QStringLiteral("plinkwave-asset:///")) << SchemeFailure::badUrl;
        QTest::newRow("nowhere") << QUrl(QStringLiteral("plinkwave-asset://missing.png")) << SchemeFailure::fileDoesNotExist;
        QTest::newRow("two components") << QUrl(QStringLiteral("plinkwave-asset:///a/b.jpg")) << SchemeFailure::refused;
        QTest::newRow("parent") << QUrl(QStringLiteral("plinkwave-asset:///../outside.txt")) << SchemeFailure::refused;
        // The check has to look at the decoded name: %2E%2E%2F is no different from ../ once the
        // path is opened. Testing the URL's raw text would let this row and the next one through.
        QTest::newRow("encoded parent") << QUrl(QStringLiteral("plinkwave-asset:///%2E%2E%2Foutside.txt")) << SchemeFailure::refused;
        QTest::newRow("encoded slash") << QUrl(QStringLiteral("plinkwave-asset:///ScreenFrames%2F..%2Foutside.txt")) << SchemeFailure::refused;
        QTest::newRow("dot dot alone") << QUrl(QStringLiteral("plinkwave-asset:///..")) << SchemeFailure::refused;
        // Two dots are refused wherever they stand in a name, even where they wouldn't lead to
        // another folder.
        QTest::newRow("dot dot inside") << QUrl(QStringLiteral("plinkwave-asset:///a..b.png")) << SchemeFailure::refused;
        QTest::newRow("dot") << QUrl(QStringLiteral("plinkwave-asset:///.")) << SchemeFailure::refused;
        // Decoded, %00 is a NUL, at which the system's file functions stop reading: the name would
        // be opened as shared.png although it ends in .txt.
        QTest::newRow("nul") << QUrl(QStringLiteral("plinkwave-asset:///shared.png%00.txt")) << SchemeFailure::refused;
        QTest::newRow("absolute") << QUrl(QStringLiteral("plinkwave-asset:////etc/passwd")) << SchemeFailure::refused;
    }

    void assetFailures()
    {
        QFETCH(QUrl, url);
        QFETCH(SchemeFailure, failure);
        AssetSchemeHandler handler;
        handler.setFrameCacheDir(m_frames);
        bool providerAsked = false;
        handler.setProvider([&providerAsked](const QString &) -> std::optional<QByteArray> {
            providerAsked = true;
            return std::nullopt;
        });
        const SchemeReply reply = handler.serve(url);
        QCOMPARE(reply.failure, failure);
        QVERIFY(reply.body.isEmpty());
        // Names that are turned down must be so before the provider is asked, so a provider never
        // has to check them itself.
        if (failure != SchemeFailure::fileDoesNotExist)
            QVERIFY(!providerAsked);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("file") << "clip.mp4" << true;
        QTest::newRow("uuid") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.mov" << true;
        // More than one dot is fine as long as no two of them are neighbours.
        QTest::newRow("cursor image") << "key.cursor-arrow.png" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("parent") << ".." << false;
        // The NUL is added as a QChar, because a plain C string literal would end there and the
        // row would test the name "a".
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << false;
    }

    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(AssetSchemeHandler::isPlainFileName(name), plain);
    }

    void providerReplaced()
    {
        AssetSchemeHandler handler;
        handler.setFrameCacheDir(m_frames);
        handler.setProvider([](const QString &) { return std::optional<QByteArray>("first"); });
        handler.setProvider([](const QString &) { return std::optional<QByteArray>("second"); });
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-asset://x.png"))).body, QByteArray("second"));
        // An empty provider takes the old one away. The name then exists nowhere, so the answer
        // turns from the second provider's bytes into fileDoesNotExist.
        handler.setProvider({});
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-asset://x.png"))).failure, SchemeFailure::fileDoesNotExist);
    }

    void missingNamesCostNoScan()
    {
        // A large frame cache folder, unchanged for a while: a name that is not there, asked
        // for again and again, reads the folder once; a new file or a renamed one is seen.
        QTemporaryDir frames;
        for (int i = 1; i <= 3000; ++i)
            writeFile(frames.filePath(QStringLiteral("key_%1.jpg").arg(i, 6, 10, QLatin1Char('0'))), "j");
        writeFile(frames.filePath(QStringLiteral("Key_Times.JSON")), "{}");
        // The folder's last change an hour ago.
        const auto age = [&frames] {
            // UTIME_OMIT leaves the access time as it is, and the change time goes back 3600
            // seconds. It must be done after the files are written, because adding or renaming a
            // file sets the folder's change time to now.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(frames.path()).constData(), times, 0), 0);
        };
        age();
        AssetSchemeHandler handler;
        handler.setFrameCacheDir(frames.path());
        FolderNameIndex &index = FolderNameIndex::shared();
        // The index is shared by the whole process, so its count is compared with its value before
        // the lookups and not with zero.
        const quint64 before = index.scanCount(frames.path());
        for (int i = 0; i < 50; ++i)
            QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-asset://pruned_000001.jpg"))).failure,
                     SchemeFailure::fileDoesNotExist);
        // Fifty misses cost one reading: the first fills the index, and the other 49 are answered
        // from it. Without that, each missing frame would list all 3001 files again.
        QCOMPARE(index.scanCount(frames.path()), before + 1);
        // Found ignoring case, from the same reading.
        QVERIFY(handler.serve(QUrl(QStringLiteral("plinkwave-asset://key_times.json"))).ok());
        QCOMPARE(index.scanCount(frames.path()), before + 1);

        // The folder changes: the index follows.
        writeFile(frames.filePath(QStringLiteral("Later_000001.JPG")), "k");
        // Asked for right after the write, in another case: the index has to take in changes that
        // are pending before it answers, not at some later turn of the event loop.
        QVERIFY(handler.serve(QUrl(QStringLiteral("plinkwave-asset://later_000001.jpg"))).ok());
        QVERIFY(QFile::rename(frames.filePath(QStringLiteral("Key_Times.JSON")), frames.filePath(QStringLiteral("gone.json"))));
        QVERIFY(!handler.serve(QUrl(QStringLiteral("plinkwave-asset://key_times.json"))).ok());
        age();
        // Taken after the changes and after the folder's time was set back, so the comparison
        // below covers the twenty misses in between; neither they nor the new time may cause a
        // reading.
        const quint64 settled = index.scanCount(frames.path());
        for (int i = 0; i < 20; ++i)
            QVERIFY(!handler.serve(QUrl(QStringLiteral("plinkwave-asset://pruned_000002.jpg"))).ok());
        // The changes came as notices: the folder was not read again for them.
        QVERIFY(index.followsChanges(frames.path()));
        QCOMPARE(index.scanCount(frames.path()), settled);
    }

    void folderIndexFollowsEachChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("newFound");
        QTest::addColumn<bool>("oldFound");
        // The number of times the folder is read in all, the first reading included. A change
        // within the folder costs none, so it stays at 1; a folder that was replaced is a new one
        // with unknown contents and has to be read once more.
        QTest::addColumn<int>("scans");
        // A frame written in place or under a hidden name and renamed, as extraction does; a
        // set pruned; the folder removed or moved away and made again (read once more).
        QTest::newRow("written in place") << "write" << true << true << 1;
        QTest::newRow("renamed into place") << "rename in" << true << true << 1;
        QTest::newRow("removed") << "remove" << false << false << 1;
        QTest::newRow("renamed away") << "rename away" << false << false << 1;
        QTest::newRow("folder removed and made again") << "replace folder" << true << false << 2;
        QTest::newRow("folder moved away, another made") << "move folder" << true << false << 2;
    }

    void folderIndexFollowsEachChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, newFound);
        QFETCH(bool, oldFound);
        QFETCH(int, scans);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("frames"));
        const QString oldName = QStringLiteral("Old_000001.JPG");
        const QString newName = QStringLiteral("New_000001.JPG");
        writeFile(folder + QLatin1Char('/') + oldName, "o");
        // An index of the test's own, so its count starts at zero and the expected numbers are
        // absolute.
        FolderNameIndex index;
        // find takes a name in any case and answers with the name as it is on the disk, which is
        // what a file system that tells cases apart needs to open it.
        QCOMPARE(index.find(folder, QStringLiteral("old_000001.jpg")), std::optional<QString>(oldName));
        QVERIFY(index.followsChanges(folder));
        // The miss is asked for before the change on purpose: an index that remembered it would
        // fail to find the new file later.
        QVERIFY(!index.find(folder, QStringLiteral("new_000001.jpg")));

        const QString hidden = folder + QStringLiteral("/.New_000001.JPG.tmp");
        if (change == QLatin1String("write")) {
            writeFile(folder + QLatin1Char('/') + newName, "n");
        } else if (change == QLatin1String("rename in")) {
            writeFile(hidden, "n");
            QVERIFY(QFile::rename(hidden, folder + QLatin1Char('/') + newName));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(folder + QLatin1Char('/') + oldName));
        } else if (change == QLatin1String("rename away")) {
            QVERIFY(QFile::rename(folder + QLatin1Char('/') + oldName, folder + QStringLiteral("/Gone_000001.JPG")));
            // A rename is two changes for the index: the old name goes and the new one comes. Both
            // are checked, this one here and the old one after the branches.
            QCOMPARE(index.find(folder, QStringLiteral("gone_000001.jpg")), std::optional<QString>("Gone_000001.JPG"));
        } else if (change == QLatin1String("replace folder")) {
            QVERIFY(QDir(folder).removeRecursively());
            writeFile(folder + QLatin1Char('/') + newName, "n");
        } else if (change == QLatin1String("move folder")) {
            // The moved folder still exists and still holds the old frame, so the index must go by
            // what now stands at the path and not follow the folder to its new place.
            QVERIFY(QDir().rename(folder, root.filePath(QStringLiteral("moved"))));
            writeFile(folder + QLatin1Char('/') + newName, "n");
        }
        QCOMPARE(bool(index.find(folder, QStringLiteral("new_000001.jpg"))), newFound);
        QCOMPARE(bool(index.find(folder, QStringLiteral("old_000001.jpg"))), oldFound);
        // The temporary name must not be found either: after a rename its entry has to be gone, or
        // a lookup would lead to a file that no longer exists.
        QVERIFY(!index.find(folder, QStringLiteral(".new_000001.jpg.tmp")));
        QCOMPARE(index.scanCount(folder), quint64(scans));
        // Also after the folder was replaced: the second reading has to set up the watch anew,
        // since the first one belonged to the old folder.
        QVERIFY(index.followsChanges(folder));
    }

    void folderIndexWhileAnExtractionFillsTheFolder()
    {
        // A large folder that gains a frame every millisecond (written under a hidden name and
        // renamed, as extraction writes them) while names are asked for: missing names never
        // read the folder again, and every frame written before a lookup is found by it.
        QTemporaryDir frames;
        for (int i = 1; i <= 3000; ++i)
            writeFile(frames.filePath(QStringLiteral("old_%1.jpg").arg(i, 6, 10, QLatin1Char('0'))), "j");
        FolderNameIndex index;
        // This miss makes the one reading the test allows, and starts the watch before the writer
        // begins, so later frames can be learnt from notices alone.
        QVERIFY(!index.find(frames.path(), QStringLiteral("missing.jpg")));
        QVERIFY(index.followsChanges(frames.path()));
        constexpr int kFrames = 400;
        const auto frameName = [](int i) { return QStringLiteral("Key_%1.JPG").arg(i, 6, 10, QLatin1Char('0')); };
        std::atomic_int written{0};
        std::atomic_bool finished{false};
        std::thread writer([&] {
            for (int i = 1; i <= kFrames; ++i) {
                const QString hidden = frames.filePath(QLatin1Char('.') + frameName(i) + QStringLiteral(".tmp"));
                QFile file(hidden);
                // A failure just ends the loop, and finished is set even then, so the main thread
                // can't wait forever; the check that all 400 frames were written reports it
                // afterwards.
                if (!file.open(QIODevice::WriteOnly) || file.write("j") != 1)
                    break;
                file.close();
                if (!QFile::rename(hidden, frames.filePath(frameName(i))))
                    break;
                // Stored after the rename, so a number read from it stands for a frame that
                // already has its final name.
                written.store(i);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            finished.store(true);
        });
        // The checks below return from the function when they fail, and destroying a thread that
        // was not joined ends the program. The guard comes after the variables the thread uses, so
        // it joins before they are destroyed.
        auto joinWriter = qScopeGuard([&] { writer.join(); });
        int lookups = 0;
        while (!finished.load()) {
            // Read before the lookups: frame number done was in place by then, so not finding it
            // is an error and not a matter of timing.
            const int done = written.load();
            // Number 401 is never written, so this is a true miss while the folder is changing,
            // the case in which a careless index would read all 3000 files again.
            QVERIFY(!index.find(frames.path(), frameName(kFrames + 1).toLower()));
            if (done > 0)
                QCOMPARE(index.find(frames.path(), frameName(done).toLower()), std::optional<QString>(frameName(done)));
            ++lookups;
        }
        QCOMPARE(written.load(), kFrames);
        // The loop may end before it has asked for the last frame, so that one is looked up once
        // more here.
        QCOMPARE(index.find(frames.path(), frameName(kFrames).toLower()), std::optional<QString>(frameName(kFrames)));
        QCOMPARE(index.scanCount(frames.path()), quint64(1));
        qInfo("%d lookups while %d frames were written", lookups, kFrames);
    }

    void frameCacheFolder()
    {
        QVERIFY(AssetSchemeHandler::defaultFrameCacheDir().endsWith(QStringLiteral("/com.plinkwave.kinora/ScreenFrames")));
        // A new handler uses the default folder until setFrameCacheDir gives it another, which is
        // why the tests above set one before they serve.
        QCOMPARE(AssetSchemeHandler().frameCacheDir(), AssetSchemeHandler::defaultFrameCacheDir());
    }

    // Extensions are compared ignoring case, an unknown one gives the general binary type, and a
    // file name is judged by what follows its last dot: a.b.WOFF2 is a font.
    void mimeTable()
    {
        QCOMPARE(mimeTypeForExtension(u"HEIC"), QByteArray("image/heic"));
        QCOMPARE(mimeTypeForExtension(u"m4a"), QByteArray("audio/mp4"));
        QCOMPARE(mimeTypeForExtension(u"gltf"), QByteArray("model/gltf+json"));
        QCOMPARE(mimeTypeForExtension(u"exe"), QByteArray("application/octet-stream"));
        QCOMPARE(mimeTypeForFileName(u"a.b.WOFF2"), QByteArray("font/woff2"));
    }

    void providerNameMatching()
    {
        const QMap<QString, QByteArray> assets{{QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.mov"), "movie"},
                                               {QStringLiteral("logo.png"), "lower"},
                                               {QStringLiteral("Logo.png"), "upper"}};
        // A URL's host arrives in small letters while the document's asset names may hold
        // capitals, as here, so an exact lookup alone would miss it.
        QCOMPARE(findAssetIgnoringCase(assets, QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f.mov")).value(),
                 QByteArray("movie"));
        // Two names may differ in case alone. The exact one is then preferred, and the search
        // ignoring case is the fallback.
        QCOMPARE(findAssetIgnoringCase(assets, QStringLiteral("Logo.png")).value(), QByteArray("upper")); // exact first
        // The result is an iterator into the map, with constEnd for a miss, so the map has to
        // outlive it and a caller must compare before using the value.
        QVERIFY(findAssetIgnoringCase(assets, QStringLiteral("logo.jpg")) == assets.constEnd());
    }

    // ---- plinkwave-lib ----

    void libraryNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("host") << "plinkwave-lib://three.webgpu.js" << "three.webgpu.js";
        // A script loaded from a host resolves ./three.core.js against that host, so the importing
        // script's name stays in front. The last part of the path is therefore the file wanted,
        // and the host counts only if the path names nothing.
        QTest::newRow("relative import of the build") << "plinkwave-lib://three.webgpu.js/three.core.js" << "three.core.js";
        QTest::newRow("module import") << "plinkwave-lib://plinkwave-postfx.js/plinkwave-callout.js" << "plinkwave-callout.js";
        // The table gives the name its capitals back: gltfloader.js becomes GLTFLoader.js, the
        // spelling the installed file has.
        QTest::newRow("lower-cased host") << "plinkwave-lib://gltfloader.js/" << "GLTFLoader.js";
        // Folders in the path are dropped, so the table needs one row for each file name and no
        // two libraries may share one.
        QTest::newRow("add-on relative import") << "plinkwave-lib://gltfloader.js/utils/SkeletonUtils.js" << "SkeletonUtils.js";
        // A name that is not in the table passes through unchanged; refusing it is left to serve.
        QTest::newRow("unknown") << "plinkwave-lib://nothing.js" << "nothing.js";
    }

    void libraryNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        QCOMPARE(BundledLibsSchemeHandler::requestedFileName(QUrl(url)), fileName);
    }

    void libraryFromInstalledPackages()
    {
        // Every row of the table is served from the installed packages, our store or a
        // stand-in; the anamorphic add-on, which this version of three.js no longer ships,
        // comes from our own stand-in.
        BundledLibsSchemeHandler handler;
        QStringList lines;
        handler.setPrinter([&lines](const QString &line) { lines << line; });
        // A row added to the table or taken out changes this number and the one in
        // libraryFailures, which counts the names in a console line.
        QCOMPARE(libraryTable().size(), 30);
        for (const LibraryEntry &entry : libraryTable()) {
            const SchemeReply reply = handler.serve(QUrl(QStringLiteral("plinkwave-lib://") + entry.fileName));
            QVERIFY2(reply.ok(), qPrintable(entry.fileName));
            // This test carries a stand-in for the bloom node, which wins over the package's.
            QCOMPARE(reply.body.contains("export const standIn = true;"), entry.fileName == QLatin1String("BloomNode.js"));
            QCOMPARE(reply.mimeType, QByteArray("application/javascript; charset=utf-8"));
            QVERIFY(!reply.body.isEmpty());
            // The console line gives the type without its charset, while the reply's type has it.
            QCOMPARE(lines.last(), QStringLiteral("[BundledLibs] serving %1 (%2 bytes, application/javascript)")
                                       .arg(entry.fileName)
                                       .arg(reply.body.size()));
        }
    }

    void libraryFilesAreReadOnce()
    {
        QTemporaryDir libs;
        const QString path = libs.filePath(QStringLiteral("three/build/three.core.js"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, "export const first = 1;");
        BundledLibsSchemeHandler handler;
        // Points the handler at the test's folder, so the installed packages play no part and the
        // file can be changed between two requests.
        handler.setLibrariesDir(libs.path());
        QStringList lines;
        handler.setPrinter([&lines](const QString &line) { lines << line; });
        const QUrl url(QStringLiteral("plinkwave-lib://three.core.js"));
        QCOMPARE(handler.serve(url).body, QByteArray("export const first = 1;"));
        // A later page gets the bytes from memory, with the same console lines.
        writeFile(path, "export const second = 2;");
        // Kept and then cleared, so that the lines of the second request can be compared as a
        // whole. The byte count in them must still be 23, that of the first text; the file on the
        // disk now has 24.
        const QStringList firstLines = lines;
        lines.clear();
        const SchemeReply again = handler.serve(url);
        QVERIFY(again.ok());
        QCOMPARE(again.body, QByteArray("export const first = 1;"));
        QCOMPARE(again.mimeType, QByteArray("application/javascript; charset=utf-8"));
        QCOMPARE(lines, firstLines);
        // Failures are not remembered: a file that appears is served on the next request.
        const QUrl gltf(QStringLiteral("plinkwave-lib://GLTFLoader.js"));
        // Asked for before it exists, and again after it was written: had the failure been stored
        // like a success, the second request would fail as well.
        QCOMPARE(handler.serve(gltf).failure, SchemeFailure::fileDoesNotExist);
        const QString loader = libs.filePath(QStringLiteral("three/examples/jsm/loaders/GLTFLoader.js"));
        QVERIFY(QDir().mkpath(QFileInfo(loader).path()));
        writeFile(loader, "export class GLTFLoader {}");
        QCOMPARE(handler.serve(gltf).body, QByteArray("export class GLTFLoader {}"));
    }

    void minifiedCopiesAreServedWhereTheyExist()
    {
        QTemporaryDir libs, minified;
        // Both files get the same readable text, but just one of them gets a minified copy, so the
        // two requests below show each side of the choice.
        for (const QString &name : {QStringLiteral("three.core.js"), QStringLiteral("three.webgpu.js")}) {
            const QString path = libs.filePath(QStringLiteral("three/build/") + name);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            writeFile(path, "export const readable = true;  // with comments");
        }
        const QString copy = minified.filePath(QStringLiteral("three/build/three.core.js"));
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        writeFile(copy, "export const readable=!1;");

        BundledLibsSchemeHandler handler;
        // Has to come before setMinifiedLibrariesDir: changing the libraries folder drops the
        // folder of copies, which otherwise might belong to other versions of the files.
        handler.setLibrariesDir(libs.path());
        handler.setPrinter([](const QString &) {});
        // Another libraries folder drops the build's copies: its own files are served.
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://three.core.js"))).body,
                 QByteArray("export const readable = true;  // with comments"));
        // The same name was served a moment ago and is held in memory, so setting this folder must
        // also drop what was remembered, or the readable text would come back.
        handler.setMinifiedLibrariesDir(minified.path());
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://three.core.js"))).body, QByteArray("export const readable=!1;"));
        // A library without a copy comes from the installed folder.
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://three.webgpu.js"))).body,
                 QByteArray("export const readable = true;  // with comments"));
        // Without the folder (the readable switch), the readable file again.
        handler.setMinifiedLibrariesDir(QString());
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://three.core.js"))).body,
                 QByteArray("export const readable = true;  // with comments"));
    }

    void buildsMinifiedCopiesOfThreeUnlessReadableIsAsked()
    {
        // The copies are made when the application is built and need a tool that may be absent, so
        // their absence is a skip and not a failure.
        if (kinora::paths::minifiedPageLibrariesDir().isEmpty())
            QSKIP("this build made no minified copies (no esbuild when it was configured)");
        QFile readableFile(kinora::paths::pageLibrariesDir() + QStringLiteral("/three/build/three.core.js"));
        QVERIFY(readableFile.open(QIODevice::ReadOnly));
        const QByteArray readable = readableFile.readAll();
        const QUrl url(QStringLiteral("plinkwave-lib://three.core.js"));
        {
            BundledLibsSchemeHandler handler;
            handler.setPrinter([](const QString &) {});
            const QByteArray served = handler.serve(url).body;
            // Less than half the size shows that a minified text was served without depending on
            // the exact output of the tool.
            QVERIFY2(served.size() > 0 && served.size() < readable.size() / 2, qPrintable(QString::number(served.size())));
            // The same library: its licence and the revision it declares are kept.
            const qsizetype at = readable.indexOf("REVISION = '");
            QVERIFY(at >= 0);
            // The text searched for is 12 characters long, so the value starts at at + 12 and runs
            // up to the next quote. From REVISION = 'abc' this takes the three characters abc.
            const QByteArray revision = readable.mid(at + 12, readable.indexOf('\'', at + 12) - at - 12);
            QVERIFY(!revision.isEmpty());
            // Minifying may shorten the constant's name and change the quotes, so just the value
            // after an equals sign is looked for, in either kind of quote.
            QVERIFY2(served.contains("=\"" + revision + '"') || served.contains("='" + revision + '\''), served.left(300).constData());
            QVERIFY(served.contains("SPDX-License-Identifier: MIT"));
        }
        // The switch is set before the second handler is made. The guard takes it away again even
        // if the comparison fails, since it would otherwise hold for every later test in this
        // process.
        qputenv("KINORA_READABLE_PAGE_LIBRARIES", "1");
        const auto restore = qScopeGuard([] { qunsetenv("KINORA_READABLE_PAGE_LIBRARIES"); });
        BundledLibsSchemeHandler handler;
        handler.setPrinter([](const QString &) {});
        QCOMPARE(handler.serve(url).body, readable);
    }

    void libraryModulesFromStore()
    {
        QTemporaryDir libs;
        // A file of the same name in the libraries folder must not win: the application's own
        // modules come from the embedded store, whatever the folder holds.
        writeFile(libs.filePath(QStringLiteral("plinkwave-elements.js")), "not this one");
        BundledLibsSchemeHandler handler;
        handler.setLibrariesDir(libs.path());
        handler.setPrinter([](const QString &) {});
        const SchemeReply reply = handler.serve(QUrl(QStringLiteral("plinkwave-lib://plinkwave-elements.js")));
        QVERIFY(reply.ok());
        QCOMPARE(reply.body, pageModuleData(PageModule::elements).value());
    }

    void libraryFailures()
    {
        QTemporaryDir libs;
        // The folder stays empty, so even a name that is in the table has no file behind it; the
        // last case below depends on that.
        BundledLibsSchemeHandler handler;
        handler.setLibrariesDir(libs.path());
        QStringList lines;
        handler.setPrinter([&lines](const QString &line) { lines << line; });

        QCOMPARE(handler.serve(QUrl()).failure, SchemeFailure::badUrl);
        QCOMPARE(lines.last(), QStringLiteral("[BundledLibs] bad URL in scheme task"));

        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib:///"))).failure, SchemeFailure::badUrl);
        QCOMPARE(lines.last(), QStringLiteral("[BundledLibs] empty filename from URL: plinkwave-lib:///"));

        // The runtime module is injected, never served.
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://plinkwave-runtime.js"))).failure,
                 SchemeFailure::fileDoesNotExist);
        // A request that gets as far as a name prints two lines, first the name that was read from
        // the URL and then the outcome, so the request is the last but one.
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("[BundledLibs] request: plinkwave-lib://plinkwave-runtime.js → filename: 'plinkwave-runtime.js'"));
        QVERIFY(lines.last().startsWith(QStringLiteral(
            "[BundledLibs] unknown lib: 'plinkwave-runtime.js' (known: [\"AnamorphicNode.js\", \"BloomNode.js\", ")));
        QVERIFY(lines.last().endsWith(QStringLiteral("\"three.core.js\", \"three.tsl.js\", \"three.webgpu.js\"])")));
        // The known names stand in double quotes and the requested one in single quotes, so
        // counting .js" finds the 30 rows of the table and not the name asked for.
        QCOMPARE(lines.last().count(QLatin1String(".js\"")), 30);

        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-lib://three.core.js"))).failure,
                 SchemeFailure::fileDoesNotExist);
        // In the table but not on the disk: the failure is the same as for an unknown name, and
        // just the console line tells the two apart.
        QCOMPARE(lines.last(), QStringLiteral("[BundledLibs] resource not in bundle: three.core.js"));
    }

    void pageModules()
    {
        for (const PageModule module : {PageModule::runtime, PageModule::elements, PageModule::postfx, PageModule::callout}) {
            const auto bytes = pageModuleData(module);
            QVERIFY(bytes && !bytes->isEmpty());
            // The same bytes must come back by module and by file name. Names are matched exactly
            // here, with case and extension, unlike the assets' names.
            QCOMPARE(pageModuleData(pageModuleFileName(module)), bytes);
        }
        QVERIFY(!pageModuleData(QStringLiteral("PLINKWAVE-RUNTIME.JS")));
        QVERIFY(!pageModuleData(QStringLiteral("plinkwave-runtime")));
    }

    // The list of page modules is the one the modules' own imports make: each entry's chain of
    // relative imports reaches exactly the modules listed under it, and every script embedded
    // under page/ is either listed or injected.
    void pageModuleListFollowsTheImports()
    {
        // Matches both forms of a relative import, with and without names, and captures what
        // follows ./ up to the quote. It expects single quotes, so a module that used double ones
        // would be missing from the chain.
        static const QRegularExpression relativeImport(QStringLiteral(R"((?:from|import)\s*'\./([^']+)')"));
        // Maps each module to the entry it is listed under; an entry itself has an empty string.
        // The map built below from the imports has the same form, so the two can be compared in
        // one step.
        QMap<QString, QString> listed;
        QStringList entries;
        for (const PageModuleFile &module : pageModuleFiles()) {
            QVERIFY2(!listed.contains(module.fileName), qPrintable(module.fileName));
            listed.insert(module.fileName, module.entry);
            if (module.entry.isEmpty())
                entries << module.fileName;
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("plinkwave-postfx.js"), QStringLiteral("plinkwave-elements.js")}));

        QMap<QString, QString> reached;
        for (const QString &entry : std::as_const(entries)) {
            reached.insert(entry, QString());
            QStringList queue{entry};
            // Walks the imports breadth first. A module is queued the first time it is met, so a
            // shared import or a circle ends the walk and doesn't repeat it, and a module that
            // both entries reach counts under the first, plinkwave-postfx.js.
            while (!queue.isEmpty()) {
                const QString file = queue.takeFirst();
                const std::optional<QByteArray> text = pageModuleData(file);
                QVERIFY2(text, qPrintable(file));
                for (auto it = relativeImport.globalMatch(QString::fromUtf8(*text)); it.hasNext();) {
                    const QString imported = it.next().captured(1);
                    if (!reached.contains(imported)) {
                        reached.insert(imported, entry);
                        queue << imported;
                    }
                }
            }
        }
        QCOMPARE(reached, listed);

        const QStringList embedded = QDir(QStringLiteral(":/kinora/page")).entryList({QStringLiteral("*.js")}, QDir::Files);
        QStringList expected = listed.keys();
        // These two are embedded but injected into the page and not imported, so they are in no
        // chain and not in the list. A new script under page/ has to be added to the list or here.
        expected << QStringLiteral("plinkwave-picking.js") << QStringLiteral("plinkwave-runtime.js");
        expected.sort();
        QCOMPARE(embedded, expected);
        for (const PageModuleFile &module : pageModuleFiles()) {
            // Each listed module also needs a row in the library table, or its import would be
            // refused as unknown. The empty installed path marks it as coming from the embedded
            // store.
            const LibraryEntry *row = findLibrary(module.fileName);
            QVERIFY2(row && row->installedPath.isEmpty(), qPrintable(module.fileName));
        }
    }

    // ---- plinkwave-project ----

    void projectPage()
    {
        SceneSchemeHandler handler;
        QStringList lines;
        handler.setPrinter([&lines](const QString &line) { lines << line; });
        // Before a page is set the scheme answers unavailable, not an empty document. A URL that
        // can't be used is still badUrl in that state, so the URL is judged first.
        QCOMPARE(handler.serve(QUrl(QStringLiteral("plinkwave-project://project"))).failure, SchemeFailure::unavailable);
        QCOMPARE(lines, QStringList{QStringLiteral("[SceneScheme] no merged HTML available")});
        QCOMPARE(handler.serve(QUrl()).failure, SchemeFailure::badUrl);

        handler.setMergedHtml("<!DOCTYPE html>");
        // Host, path and query make no difference: the handler holds one page and answers each
        // valid URL with it.
        for (const char *url : {"plinkwave-project://project", "plinkwave-project://other/path?x=1"}) {
            const SchemeReply reply = handler.serve(QUrl(QString::fromLatin1(url)));
            QVERIFY(reply.ok());
            QCOMPARE(reply.mimeType, QByteArray("text/html; charset=utf-8"));
            QCOMPARE(reply.body, QByteArray("<!DOCTYPE html>"));
        }
    }
};

// The handlers are plain objects called directly, so no window or display is needed.
KINORA_TEST_GUILESS_MAIN(PreviewSchemesTest)
#include "tst_preview_schemes.moc"
