// Pasting files and image data from the real clipboard into a real document as media or as a
// logo: what is read, named and added, what is refused, and when the usage event is sent.
#include "AssetFixture.h"

#include "editing/ElementClipboard.h"
#include "library/AssetDeletion.h"
#include "controller/MediaImport.h"
#include "library/MediaPaste.h"
#include "platform/ClipMaker.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/LocalEndpoint.h"
#include "platform/analytics/UsageAnalytics.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUrl>
#include <QtEndian>

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

// Rows of the tables below carry PasteTarget values, and QTest keeps column values as metatypes.
// The macro has to stand outside every namespace, hence the full name here, before the using
// directives' short form could matter.
Q_DECLARE_METATYPE(kinora::library::PasteTarget)

namespace {

// Upper limit in milliseconds for the waits that poll: they return as soon as their condition
// holds, so a passing run does not spend this time.
constexpr int kWait = 60000;
// Checks the shape of a generated name, not its value, because the time of the paste is not known
// beforehand. The anchors make the whole name match: "Pasted Image 2025-03-04 at 14.05.09.png"
// does, the same name with a suffix does not.
const QRegularExpression kPastedName(
    QStringLiteral("^Pasted Image \\d{4}-\\d{2}-\\d{2} at \\d{2}\\.\\d{2}\\.\\d{2}\\.png$"));

// Bitwise CRC-32 as PNG chunks use it: start with all ones, shift right, complement at the end. In
// the inner loop, 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is applied only for a set bit, without a branch. No bytes at all give ~0xffffffff =
// 0.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG announcing two animation frames (APNG), as animated screenshots tools write.
QByteArray animatedPng()
{
    // Starts from a real still picture, so the result decodes as an ordinary 4 x 4 PNG and differs
    // from a still one only by the extra chunk.
    const QByteArray png = encodedPicture(4, 4, "png");
    QByteArray body("acTL");
    // Two big-endian 32-bit numbers: 2 frames, then 0 plays, which in APNG means looping without
    // end.
    body.append(QByteArray::fromHex("0000000200000000"));
    QByteArray chunk(4, '\0');
    // A PNG chunk's length counts its data alone, here 8 bytes. The type, the length field itself
    // and the checksum are left out, so the whole chunk is 4 + 4 + 8 + 4 = 20 bytes long.
    qToBigEndian<quint32>(8, chunk.data());
    chunk.append(body);
    QByteArray crc(4, '\0');
    // The checksum covers the type and the data but not the length, which is why those two were
    // gathered in body first. A wrong value here would make the chunk corrupt.
    qToBigEndian<quint32>(crc32(body), crc.data());
    chunk.append(crc);
    // The position is fixed because IHDR must come first and has 13 data bytes: 33 bytes in. APNG
    // wants the animation chunk before the first image data, and this spot meets that whatever
    // chunks the encoder wrote next.
    const qsizetype afterHeader = 8 + 25; // signature, then IHDR (4 + 4 + 13 + 4)
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// The clipboard takes ownership of the data, so callers must finish filling it before this call
// and must neither delete it nor put it there twice.
void putOnClipboard(QMimeData *data)
{
    QGuiApplication::clipboard()->setMimeData(data);
}

QMimeData *withData(const QString &type, const QByteArray &bytes)
{
    auto *data = new QMimeData;
    data->setData(type, bytes);
    return data;
}

// Builds what a file manager offers for copied files. Strings starting with "http" stay remote
// addresses; the rest become file URLs, so a path should be absolute. The caller owns the result
// until it reaches the clipboard.
QMimeData *withFiles(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << (path.startsWith(QLatin1String("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Null means none or more than one, so a non-null result proves there is exactly one element of
// that kind. The pointer refers to an element in the scene's list: fetch it again after the scene
// has changed.
const SceneElement *only(const VideoScene &scene, SceneElement::Kind kind)
{
    const SceneElement *found = nullptr;
    for (const SceneElement &element : scene.elements()) {
        if (element.kind != kind)
            continue;
        if (found)
            return nullptr;
        found = &element;
    }
    return found;
}

// Snapshot by value, taken before a paste and compared afterwards to show that a refusal left the
// document alone. The defaulted comparison covers each field, so a field added here is checked by
// the existing comparisons too.
struct DocumentState
{
    QList<ProjectDocument::AssetEntry> entries;
    int changeCount = 0;
    int scenes = 0;
    int elements = 0;
    friend bool operator==(const DocumentState &, const DocumentState &) = default;
};

DocumentState stateOf(AssetFixture &f)
{
    int elements = 0;
    // Elements are summed over all scenes: scenes with 1 and 2 elements give 3. The sum shows
    // additions and removals in any scene, but not a move from one scene to another.
    for (const ScenePtr &scene : f.project().scenes())
        elements += int(scene->elements().size());
    return {f.document->assetEntries(), f.document->changeCount(), int(f.project().scenes().size()), elements};
}

QByteArray assetBytes(const ProjectDocument &document, const ScreenContent &content)
{
    const QString name = content.src.value_or(QString()).mid(QStringLiteral("plinkwave-asset://").size());
    const auto found = document.assets().find(name);
    return found == document.assets().end() ? QByteArray() : found->readAll().valueOr(QByteArray());
}

// Pasted pictures are read in the background: waits until the controller runs no such work
// and what it answered has landed.
[[nodiscard]] bool pastedPicturesSettled(ProjectController &controller)
{
    // Work in progress is recognised by future watchers among the controller's children, at any
    // depth; a watcher that lived elsewhere, or stayed after its work, would break this. qWaitFor
    // runs the event loop, which lets results reach the controller. Call it after the paste has
    // started, since with no watcher it returns at once.
    return QTest::qWaitFor([&controller] { return controller.findChildren<QFutureWatcherBase *>().isEmpty(); },
                           30000);
}

} // namespace

// QTest calls the private slots in the order declared, and a slot ending in _data fills the table
// for the test of the same name. Documents are made afresh in each test, but the system clipboard,
// the two directories and the analytics endpoint are shared by the whole run, so events are
// compared with a starting count and not with fixed totals.
class MediaPasteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void imageDataBecomesMedia_data();
    void imageDataBecomesMedia();
    void mediaGoesToANewSceneWhenTheSelectedOneHasSome();
    void aPastedPictureInANewSceneTakesThePlayhead_data();
    void aPastedPictureInANewSceneTakesThePlayhead();
    void fileIsTakenOverItsIcon();
    void whatCanBePasted_data();
    void whatCanBePasted();
    void logos_data();
    void logos();
    void refusedWhileTheWindowTakesNoMedia_data();
    void refusedWhileTheWindowTakesNoMedia();
    void usageEventFollowsTheOutcome();
    void pastedDataIsCheckedAsAFile_data();
    void pastedDataIsCheckedAsAFile();
    void pastedMovieIsImportedAndCounted();
    void pastedNameFormat();
    void copiedElements_data();
    void copiedElements();

private:
    int mediaAddedAfterMarker();
    QString write(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    LocalEndpoint *m_endpoint = nullptr;
    // Markers sent during the whole run. It is not reset between tests because the endpoint's list
    // of received markers keeps growing as well, and the two numbers are compared.
    int m_markers = 0;
};

// Sets process-wide state once, before any test makes a document: test mode makes QStandardPaths
// answer with test locations instead of the user's own. A failed QVERIFY here makes QTest skip the
// tests.
void MediaPasteTest::initTestCase()
{
    QVERIFY(m_home.isValid() && m_files.isValid());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    m_endpoint = LocalEndpoint::receivingAnalytics(this);
}

void MediaPasteTest::init()
{
    // Runs before every test function and every table row. The clipboard outlives a test, so
    // without this a row could paste what the one before it had left.
    QGuiApplication::clipboard()->clear();
}

// Events go out in order: once a marker sent now has arrived, everything sent before has too.
int MediaPasteTest::mediaAddedAfterMarker()
{
    const QString marker = QStringLiteral("paste_test_marker");
    analytics::trackEvent(marker);
    // Counted before waiting, so the third call waits for three markers in all. The result is a
    // total since the run began: callers keep an early value and compare later ones with it. A
    // timeout only warns, and the count reached so far is returned.
    ++m_markers;
    if (!QTest::qWaitFor([&] { return m_endpoint->eventsNamed(marker).size() == m_markers; }, kWait))
        qWarning("the marker event did not arrive");
    return int(m_endpoint->eventsNamed(QStringLiteral("media_added")).size());
}

QString MediaPasteTest::write(const QString &name, const QByteArray &bytes)
{
    // The directory is shared by all tests, and opening for writing empties an existing file, so a
    // name used twice holds the latest bytes. The file is closed, and its buffer flushed, when the
    // function returns and before a caller uses the path. Failure ends the program, as QVERIFY
    // does not fit a function that returns a value.
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return path;
}

void MediaPasteTest::imageDataBecomesMedia_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG screenshot") << "image/png" << encodedPicture(120, 80, "png") << QSize(120, 80);
    QTest::newRow("TIFF only, stored as PNG") << "image/tiff" << encodedPicture(120, 80, "tiff") << QSize(120, 80);
    QTest::newRow("JPEG only, stored as PNG") << "image/jpeg" << encodedPicture(120, 80, "jpeg") << QSize(120, 80);
    // As media an animated PNG is accepted and its bytes are kept; the logo table below expects
    // the same bytes to be refused.
    QTest::newRow("animated PNG") << "image/png" << animatedPng() << QSize(4, 4);
}

void MediaPasteTest::imageDataBecomesMedia()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    AssetFixture f;
    // Held from before the paste, so the check below proves that the empty selected scene was
    // filled and not replaced.
    const ScenePtr scene = f.project().selectedScene();
    putOnClipboard(withData(type, bytes));
    // The clipboard's bytes go to the import as they came: no picture is decoded on the GUI
    // thread, whatever its format.
    const std::optional<PastePayload> read = readPastePayload(PasteTarget::media);
    // The payload must carry the very bytes put on the clipboard, also for TIFF and JPEG, which
    // shows that conversion to PNG has not happened at this stage.
    QVERIFY(read && std::holds_alternative<PastedImageData>(*read));
    QCOMPARE(std::get<PastedImageData>(*read).bytes, bytes);

    // "started" says only that the paste was taken on. The scene and the assets may be looked at
    // after the background work has settled.
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(f.project().scenes().size(), 1);
    const SceneElement *media = only(*scene, SceneElement::Kind::media);
    QVERIFY(media);
    QVERIFY(media->content);
    QVERIFY2(kPastedName.match(media->content->originalName.value_or(QString())).hasMatch(),
             qPrintable(media->content->originalName.value_or(QString())));
    QVERIFY(media->content->src->endsWith(QLatin1String(".png")));
    const QByteArray stored = assetBytes(*f.document, *media->content);
    // Every format must end up as PNG. The hex escape stops after 89 because P is not a hex digit;
    // a letter from A to F in its place would be swallowed by it.
    QVERIFY(stored.startsWith("\x89PNG"));
    // Data that is PNG already is stored byte for byte, so the animation chunk survives. TIFF and
    // JPEG are encoded anew, which leaves only signature and size to compare.
    if (type == QLatin1String("image/png"))
        QCOMPARE(stored, bytes);
    QCOMPARE(QImage::fromData(stored, "png").size(), size);
    QCOMPARE(media->content->width, std::optional<qint64>(size.width()));
    const auto &entry = f.document->assetEntries().last();
    QCOMPARE(entry.originalName, *media->content->originalName);
    QCOMPARE(entry.mediaType, QStringLiteral("image/png"));

    // One undoable step.
    QTRY_COMPARE_WITH_TIMEOUT(f.undo->undoCount(), 1, kWait);
    QCOMPARE(f.undo->undoActionName(), QStringLiteral("Add Media"));
    QVERIFY(f.undo->undo());
    QVERIFY(!only(*scene, SceneElement::Kind::media));
}

void MediaPasteTest::mediaGoesToANewSceneWhenTheSelectedOneHasSome()
{
    // The selected scene is given a picture first, so the paste cannot go there. It must add a
    // second scene, select it, and leave the first with its single element.
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"), encodedPicture(10, 10, "png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    putOnClipboard(withData(QStringLiteral("image/png"), encodedPicture(20, 20, "png")));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(f.project().scenes().size(), 2);
    QCOMPARE(f.project().selectedScene(), f.scene(1));
    QVERIFY(only(*f.scene(1), SceneElement::Kind::media));
    QCOMPARE(f.scene(0)->elements().size(), 1);
}

void MediaPasteTest::aPastedPictureInANewSceneTakesThePlayhead_data()
{
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<bool>("playing");
    QTest::newRow("image data") << false << false;
    QTest::newRow("picture file") << true << false;
    QTest::newRow("image data while playing") << false << true;
}

void MediaPasteTest::aPastedPictureInANewSceneTakesThePlayhead()
{
    QFETCH(bool, asFile);
    QFETCH(bool, playing);
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"), encodedPicture(10, 10, "png"));
    f.show(f.scene(0), QStringLiteral("A.png"));
    // A position that differs from the expected one, so that a playhead nobody moved is told apart
    // from one that was placed.
    f.project().setGlobalTime(1.0);
    if (playing)
        f.project().setPlaybackState(Project::PlaybackState::playing);
    const QByteArray picture = encodedPicture(20, 20, "png");
    putOnClipboard(asFile ? withFiles({write(QStringLiteral("Pasted.png"), picture)})
                          : withData(QStringLiteral("image/png"), picture));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(f.project().scenes().size(), 2);
    // As for a new take: the playhead goes half a frame into the new scene, where the user
    // sees what was pasted; during playback it is left alone.
    const double intoNewScene = f.scene(0)->duration() + 0.5 / f.project().fps();
    // With a first scene of 2 s at 60 frames per second the expected time is 2 + 0.5 / 60, about
    // 2.0083 s. QCOMPARE allows for rounding between doubles. The new scene is selected in both
    // cases, even when playback keeps the playhead where it was.
    QCOMPARE(f.project().globalTime(), playing ? 1.0 : intoNewScene);
    QCOMPARE(f.project().selectedScene(), f.scene(1));
}

void MediaPasteTest::fileIsTakenOverItsIcon()
{
    AssetFixture f;
    const QString path = write(QStringLiteral("Diagram.png"), encodedPicture(64, 48, "png"));
    QMimeData *data = withFiles({path});
    data->setData(QStringLiteral("image/png"), encodedPicture(16, 16, "png")); // the file manager's icon
    putOnClipboard(data);
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    const SceneElement *media = only(*f.scene(0), SceneElement::Kind::media);
    QVERIFY(media);
    QCOMPARE(media->content->originalName, std::optional<QString>(QStringLiteral("Diagram.png")));
    // The two pictures differ in width, 64 for the file and 16 for the icon, so this tells which
    // of them was read even if the name were right.
    QCOMPARE(media->content->width, std::optional<qint64>(64));
}

void MediaPasteTest::whatCanBePasted_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("type");
    QTest::addColumn<PasteTarget>("target");
    QTest::addColumn<bool>("can");
    QTest::addColumn<QString>("payload"); // "file", "data" or "" (nothing)
    QTest::newRow("PNG file as media") << QStringList{"a.png"} << "" << PasteTarget::media << true << "file";
    QTest::newRow("movie file as media") << QStringList{"a.mov"} << "" << PasteTarget::media << true << "file";
    QTest::newRow("GIF file as media") << QStringList{"a.gif"} << "" << PasteTarget::media << true << "file";
    // The same file is accepted as media above: what can be pasted depends on the target, and a
    // logo may not be a GIF.
    QTest::newRow("GIF file as logo") << QStringList{"a.gif"} << "" << PasteTarget::logo << false << "";
    QTest::newRow("JPEG file as logo") << QStringList{"a.jpg"} << "" << PasteTarget::logo << true << "file";
    QTest::newRow("text file") << QStringList{"notes.txt"} << "" << PasteTarget::media << false << "";
    QTest::newRow("web address") << QStringList{"https://example.com/a.png"} << "" << PasteTarget::media << false
                                 << "";
    // Files that do not fit are passed over rather than ending the search, so b.png is found
    // behind notes.txt.
    QTest::newRow("second file taken") << QStringList{"notes.txt", "b.png"} << "" << PasteTarget::media << true
                                       << "file";
    QTest::newRow("PNG data as logo") << QStringList{} << "image/png" << PasteTarget::logo << true << "data";
    // When none of the files fits the target, the image data on the same clipboard is used
    // instead.
    QTest::newRow("GIF file as logo, PNG data beside it")
        << QStringList{"a.gif"} << "image/png" << PasteTarget::logo << true << "data";
    // Read and refused (with the file import's message) off the GUI thread, not here.
    QTest::newRow("TIFF that does not convert") << QStringList{} << "image/tiff" << PasteTarget::media << true << "data";
    QTest::newRow("plain text") << QStringList{} << "text/plain" << PasteTarget::media << false << "";
    QTest::newRow("nothing") << QStringList{} << "" << PasteTarget::media << false << "";
}

void MediaPasteTest::whatCanBePasted()
{
    QFETCH(QStringList, files);
    QFETCH(QString, type);
    QFETCH(PasteTarget, target);
    QFETCH(bool, can);
    QFETCH(QString, payload);
    QStringList paths;
    // The files hold text such as "content of a.png" and no picture, yet are expected to be
    // pasteable: at this stage a file is judged without decoding it.
    for (const QString &file : files)
        paths << (file.startsWith(QLatin1String("http")) ? file : write(file, QByteArray("content of ") + file.toUtf8()));
    auto *data = withFiles(paths);
    if (!type.isEmpty())
        data->setData(type, type == QLatin1String("image/png") ? encodedPicture(8, 8, "png") : QByteArray("not a picture"));
    putOnClipboard(data);

    // canPaste and readPastePayload have to agree: in each row "can" is true exactly when a
    // payload is named. A new row must keep to that.
    QCOMPARE(canPaste(target), can);
    const std::optional<PastePayload> read = readPastePayload(target);
    const QString kind = !read ? QString() : std::holds_alternative<PastedFile>(*read) ? QStringLiteral("file")
                                                                                        : QStringLiteral("data");
    QCOMPARE(kind, payload);
    // In the rows that yield a file, the suitable one is the last in the list. A row with a
    // suitable file followed by another would need its own expected path.
    if (read && std::holds_alternative<PastedFile>(*read))
        QCOMPARE(std::get<PastedFile>(*read).path, paths.last());
}

void MediaPasteTest::logos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("sceneHasLogo");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("message");
    const QByteArray png = encodedPicture(300, 100, "png");
    QTest::newRow("PNG data") << "" << "image/png" << png << false << true << "";
    QTest::newRow("JPEG file") << "Brand.jpg" << "" << encodedPicture(300, 100, "jpeg") << false << true << "";
    QTest::newRow("GIF file alone") << "Brand.gif" << "" << encodedPicture(300, 100, "gif") << false << false << "";
    QTest::newRow("scene has a logo") << "" << "image/png" << png << true << false << "";
    // Animation shows only once the bytes are examined, so this row starts and fails later with a
    // message, while the two rows before it are turned down at once and silently.
    QTest::newRow("animated PNG data")
        << "" << "image/png" << animatedPng() << false << false
        << "That image is animated. Logos must be a single still frame.";
}

void MediaPasteTest::logos()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, sceneHasLogo);
    QFETCH(bool, added);
    QFETCH(QString, message);
    AssetFixture f;
    if (sceneHasLogo) {
        f.asset(QStringLiteral("L.png"), QStringLiteral("image/png"), encodedPicture(10, 10, "png"));
        f.show(f.scene(0), QStringLiteral("L.png"), SceneElement::Kind::logo);
    }
    putOnClipboard(file.isEmpty() ? withData(type, bytes) : withFiles({write(file, bytes)}));
    // Taken after the fixture's own assets and elements are in place; otherwise the setup would
    // count as a change made by the paste.
    const DocumentState before = stateOf(f);

    const PasteOutcome outcome = pasteAsLogo(f.controller());
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(f.controller().mediaImportError().value_or(QString()), message);
    if (!added) {
        // An expected message tells the two failures apart. Without one the paste was refused
        // before any work began; with one it started and the import then turned the picture down.
        // Both must leave the document as it was.
        QCOMPARE(outcome, message.isEmpty() ? PasteOutcome::refused : PasteOutcome::started);
        QCOMPARE(stateOf(f), before);
        return;
    }
    QCOMPARE(outcome, PasteOutcome::started);
    const SceneElement *logo = only(*f.scene(0), SceneElement::Kind::logo);
    QVERIFY(logo);
    QCOMPARE(logo->content->width, std::optional<qint64>(300));
    const QString name = logo->content->originalName.value_or(QString());
    // A logo from raw data gets a generated name, one from a file keeps the file's name.
    if (file.isEmpty())
        QVERIFY2(kPastedName.match(name).hasMatch(), qPrintable(name));
    else
        QCOMPARE(name, file);
    QTRY_COMPARE_WITH_TIMEOUT(f.undo->undoCount(), 1, kWait);
    QCOMPARE(f.undo->undoActionName(), QStringLiteral("Add Logo"));
}

void MediaPasteTest::refusedWhileTheWindowTakesNoMedia_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("exporting") << "exporting";
    QTest::newRow("export notice showing") << "completed";
    QTest::newRow("extracting media") << "extracting";
}

void MediaPasteTest::refusedWhileTheWindowTakesNoMedia()
{
    QFETCH(QString, state);
    AssetFixture f;
    if (state == QLatin1String("exporting"))
        f.controller().setIsExporting(true);
    else if (state == QLatin1String("completed"))
        f.controller().setExportCompleted(true);
    else
        f.controller().setIsExtractingMedia(true);
    // The same kind of data pastes without trouble in the other tests, so a refusal here can only
    // come from the state set above. Both ways of pasting must respect it.
    putOnClipboard(withData(QStringLiteral("image/png"), encodedPicture(30, 30, "png")));
    const DocumentState before = stateOf(f);
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::refused);
    QCOMPARE(pasteAsLogo(f.controller()), PasteOutcome::refused);
    QCOMPARE(stateOf(f), before);
}

void MediaPasteTest::usageEventFollowsTheOutcome()
{
    AssetFixture f;
    const int start = mediaAddedAfterMarker();

    // A file that claims to be a picture but is none: the import fails, nothing is counted.
    putOnClipboard(withFiles({write(QStringLiteral("broken.png"), QByteArray("no picture here"))}));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    // Read without waiting, so the test also demands that an unreadable picture file is reported
    // by the time pasteMedia returns.
    QVERIFY(f.controller().mediaImportError().has_value());
    // The marker makes absence provable: an event sent by the failed paste would have arrived
    // before it and raised the count.
    QCOMPARE(mediaAddedAfterMarker(), start);

    // Nothing to paste: refused, not counted.
    QGuiApplication::clipboard()->clear();
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::refused);
    QCOMPARE(mediaAddedAfterMarker(), start);

    putOnClipboard(withData(QStringLiteral("image/png"), encodedPicture(30, 30, "png")));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(mediaAddedAfterMarker(), start + 1);
    const QJsonObject properties = m_endpoint->eventsNamed(QStringLiteral("media_added")).last();
    QCOMPARE(properties.value(QStringLiteral("source")).toString(), QStringLiteral("paste"));

    // A logo paste is not counted.
    putOnClipboard(withData(QStringLiteral("image/png"), encodedPicture(30, 30, "png")));
    QCOMPARE(pasteAsLogo(f.controller()), PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(mediaAddedAfterMarker(), start + 1);
}

void MediaPasteTest::pastedDataIsCheckedAsAFile_data()
{
    QTest::addColumn<PasteTarget>("target");
    QTest::addColumn<QByteArray>("bytes");
    // Begins with the full PNG signature, so a look at the first bytes takes it for a PNG and only
    // decoding shows that it is none. It holds no zero byte, which would end the array early.
    const QByteArray garbage("\x89PNG\r\n\x1a\n this is no picture");
    // A sound PNG, one pixel high, so that its width and not its data is the reason for refusal.
    const QByteArray tooWide = encodedPicture(16385, 1, "png");
    QTest::newRow("garbage as media") << PasteTarget::media << garbage;
    QTest::newRow("too wide as media") << PasteTarget::media << tooWide;
    QTest::newRow("garbage as logo") << PasteTarget::logo << garbage;
    QTest::newRow("too wide as logo") << PasteTarget::logo << tooWide;
}

// Image data from the clipboard is decoded and measured as a chosen file is: what a file
// import refuses, a paste refuses with the same message, storing and counting nothing.
void MediaPasteTest::pastedDataIsCheckedAsAFile()
{
    QFETCH(PasteTarget, target);
    QFETCH(QByteArray, bytes);
    const QString file = QStringLiteral("Same.png");
    QString fileMessage;
    {
        // The expected message is taken from a real file import at run time, so a change of
        // wording needs no change here. The fixture lives in its own block and is gone before the
        // paste is tried in a fresh document.
        AssetFixture reference;
        const QString path = write(file, bytes);
        // Tells three states apart: the outer optional is empty until the callback has run, the
        // inner one is empty when the import ended without content. The pointer is shared with the
        // callback, which may still run after a failed wait has left this block.
        auto result = std::make_shared<std::optional<std::optional<ScreenContent>>>();
        const auto keep = [result](const std::optional<ScreenContent> &content) { *result = content; };
        if (target == PasteTarget::media)
            importImage(reference.controller(), path, keep);
        else
            importLogo(reference.controller(), path, keep);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), kWait);
        QVERIFY(!**result);
        fileMessage = reference.controller().mediaImportError().value_or(QString());
        QVERIFY(!fileMessage.isEmpty());
    }

    AssetFixture f;
    const int counted = mediaAddedAfterMarker();
    putOnClipboard(withData(QStringLiteral("image/png"), bytes));
    const DocumentState before = stateOf(f);
    QCOMPARE(target == PasteTarget::media ? pasteMedia(f.controller()) : pasteAsLogo(f.controller()),
             PasteOutcome::started);
    QVERIFY(pastedPicturesSettled(f.controller()));
    QCOMPARE(stateOf(f), before);
    QCOMPARE(f.undo->undoCount(), 0);
    const QString message = f.controller().mediaImportError().value_or(QString());
    // The name stands in quotation marks within the message. Excluding the closing mark keeps the
    // match from running on into the rest of the text.
    const QRegularExpression pastedName(QStringLiteral("Pasted Image [^\u201D]*\\.png"));
    const QRegularExpressionMatch named = pastedName.match(message);
    QVERIFY2(named.hasMatch(), qPrintable(message));
    // The two messages can differ only in the name, since a pasted one contains the current time.
    // Putting Same.png in its place makes them comparable word for word.
    QCOMPARE(QString(message).replace(named.captured(0), file), fileMessage);
    QCOMPARE(mediaAddedAfterMarker(), counted);
}

void MediaPasteTest::pastedMovieIsImportedAndCounted()
{
    AssetFixture f;
    const int start = mediaAddedAfterMarker();
    ClipRecipe recipe;
    recipe.frames = 3;
    const QString path = m_files.filePath(QStringLiteral("Take.mov"));
    // An empty string means the clip was written; on failure QCOMPARE prints the text that came
    // back.
    QCOMPARE(writeClip(path, recipe), QString());
    putOnClipboard(withFiles({path}));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    // The paste only queues an extraction, and the rig holds it there until the test completes it.
    // That makes the state in between observable.
    QTRY_COMPARE_WITH_TIMEOUT(int(f.rig->extractions.jobs.size()), 1, kWait);
    // Still extracting: nothing added, nothing counted.
    QCOMPARE(mediaAddedAfterMarker(), start);
    // Completing the queued job is what adds the element and sends the event. The element is
    // looked up right after, so it must be in the scene when this call returns.
    f.rig->extractions.finishNext(FrameSetInfo{QStringLiteral("k_60fps_1750_c3"), 3, 60, 64, 36});
    const SceneElement *media = only(*f.scene(0), SceneElement::Kind::media);
    QVERIFY(media);
    QCOMPARE(media->content->type, ScreenContent::Kind::video);
    QCOMPARE(mediaAddedAfterMarker(), start + 1);

    // An empty movie cannot be opened: refused by the import, and not counted.
    putOnClipboard(withFiles({write(QStringLiteral("Empty.mov"), QByteArray())}));
    QCOMPARE(pasteMedia(f.controller()), PasteOutcome::started);
    QTRY_VERIFY_WITH_TIMEOUT(f.controller().mediaImportError().has_value(), kWait);
    QCOMPARE(mediaAddedAfterMarker(), start + 1);
    QCOMPARE(f.project().scenes().size(), 1);
}

void MediaPasteTest::pastedNameFormat()
{
    // The default locale belongs to the whole process. It is fixed for the comparison and set back
    // to the system's at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // One-digit parts are padded with zeros and hours run to 23: the 4th of March at 14:05:09
    // becomes 2025-03-04 at 14.05.09.
    QCOMPARE(pastedImageFileName(QDateTime(QDate(2025, 3, 4), QTime(14, 5, 9))),
             QStringLiteral("Pasted Image 2025-03-04 at 14.05.09.png"));
    QCOMPARE(pastedImageFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
             QStringLiteral("Pasted Image 2026-12-31 at 23.59.59.png"));
    QLocale::setDefault(QLocale::system());
}

void MediaPasteTest::copiedElements_data()
{
    // What was copied, and what happened on the clipboard and in the document since.
    QTest::addColumn<QString>("copied");  // "text", "media" or "nothing"
    QTest::addColumn<QString>("since");   // see below
    QTest::addColumn<QString>("outcome"); // "element", "image", "refused" or "message"
    QTest::newRow("text") << "text" << "" << "element";
    QTest::newRow("media into a scene without any") << "media" << "" << "element";
    QTest::newRow("media after its asset was deleted") << "media" << "asset deleted" << "element";
    QTest::newRow("media into a scene that has some") << "media" << "scene has media" << "refused";
    QTest::newRow("media whose file was never there") << "media" << "no file" << "message";
    QTest::newRow("picture copied since") << "text" << "picture copied" << "image";
    QTest::newRow("another instance's copy") << "nothing" << "other instance" << "refused";
    QTest::newRow("while exporting") << "text" << "exporting" << "refused";
    QTest::newRow("while extracting media") << "media" << "extracting" << "refused";
}

void MediaPasteTest::copiedElements()
{
    QFETCH(QString, copied);
    QFETCH(QString, since);
    QFETCH(QString, outcome);
    AssetFixture f;
    f.scenes(2);
    // Works on the same system clipboard as the other helpers, so data put there later replaces
    // what this object copied.
    editing::ElementClipboard clipboard(QGuiApplication::clipboard());

    SceneElement element;
    if (copied == QLatin1String("text")) {
        element = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-00000001"));
        element.text = QStringLiteral("Launch day");
    } else if (copied == QLatin1String("media")) {
        const QByteArray png = encodedPicture(40, 30, "png");
        f.asset(QStringLiteral("Shot.png"), QStringLiteral("image/png"), since == QLatin1String("no file") ? QByteArray() : png);
        f.show(f.scene(0), QStringLiteral("Shot.png"));
        // A copy by value, so the original's id and content can still be compared after the asset
        // and its element have been deleted.
        element = f.scene(0)->elements().constFirst();
    }
    if (copied != QLatin1String("nothing"))
        clipboard.copy(element, f.document.get());
    // The copy was taken from the first scene; selecting the second makes the paste's target
    // distinct from its source.
    f.project().setSelectedSceneID(f.scene(1)->id());

    if (since == QLatin1String("asset deleted")) {
        const std::optional<OrganizerItem> item = organizerItem(*f.document, QStringLiteral("Shot.png"));
        QVERIFY(item);
        QVERIFY(deleteAsset(f.controller(), *item));
        f.endEvent();
        // Makes sure the asset has really left the document. If it were still listed, the later
        // check that the paste brings it back would prove nothing.
        QVERIFY(!f.entryNames().contains(QStringLiteral("Shot.png")));
    } else if (since == QLatin1String("scene has media")) {
        f.asset(QStringLiteral("Other.png"), QStringLiteral("image/png"), encodedPicture(10, 10, "png"));
        f.show(f.scene(1), QStringLiteral("Other.png"));
    } else if (since == QLatin1String("picture copied")) {
        putOnClipboard(withData(QStringLiteral("image/png"), encodedPicture(20, 20, "png")));
    } else if (since == QLatin1String("other instance")) {
        // What another running instance's copy leaves: its name and a nonce this one never made.
        auto *data = new QMimeData;
        data->setText(QStringLiteral("Launch day"));
        // The clipboard has the element type and plain text, but this instance copied nothing in
        // this row, so the nonce cannot be one of its own. The paste must be refused and must not
        // fall back to the text.
        data->setData(QString(editing::kElementMimeType), QByteArray("5eed"));
        putOnClipboard(data);
    } else if (since == QLatin1String("exporting")) {
        f.controller().setIsExporting(true);
    } else if (since == QLatin1String("extracting")) {
        f.controller().setIsExtractingMedia(true);
    }
    // Ends the event before undo steps are counted, so that the setup's edits belong to the
    // starting count and not to the paste.
    f.endEvent();
    const int undoSteps = f.undo->undoCount();
    const DocumentState before = stateOf(f);

    const PasteOutcome result = pasteFromClipboard(f.controller(), clipboard);
    QVERIFY(pastedPicturesSettled(f.controller()));
    // The condition covers both comparisons before the question mark. A copied element whose file
    // is missing counts as refused although it leaves a message, unlike a bad picture in the tests
    // above, which starts first.
    QCOMPARE(result, outcome == QLatin1String("element") || outcome == QLatin1String("image") ? PasteOutcome::started
                                                                                           : PasteOutcome::refused);
    QCOMPARE(f.controller().mediaImportError().has_value(), outcome == QLatin1String("message"));
    if (outcome == QLatin1String("refused") || outcome == QLatin1String("message")) {
        QCOMPARE(stateOf(f), before);
        QCOMPARE(f.undo->undoCount(), undoSteps);
        return;
    }

    // No scene is added: the second scene has no media in the rows that get here, so the paste
    // fits into it.
    QCOMPARE(f.project().scenes().size(), 2);
    // Only a pasted text element is text. When a picture was copied after the text, the
    // clipboard's newer content counts and the result is media.
    const SceneElement *pasted = only(*f.scene(1), element.kind == SceneElement::Kind::text && outcome == QLatin1String("element")
                                                       ? SceneElement::Kind::text
                                                       : SceneElement::Kind::media);
    QVERIFY(pasted);
    f.endEvent();
    QCOMPARE(f.undo->undoCount(), undoSteps + 1);
    if (outcome == QLatin1String("image")) {
        QVERIFY(kPastedName.match(pasted->content->originalName.value_or(QString())).hasMatch());
        QCOMPARE(f.undo->undoActionName(), QStringLiteral("Add Media"));
        return;
    }
    // The pasted element needs an identity of its own, since the one it was copied from can still
    // be in the first scene. It is also selected at once.
    QVERIFY(pasted->id != element.id);
    QCOMPARE(f.controller().selectedElementID(), std::optional<QUuid>(pasted->id));
    QCOMPARE(f.undo->undoActionName(), QStringLiteral("Paste ") + element.displayName());
    if (element.kind == SceneElement::Kind::media) {
        // The picture's bytes are in the document again, and a save keeps them.
        QCOMPARE(pasted->content, element.content);
        QVERIFY(f.entryNames().contains(QStringLiteral("Shot.png")));
        QVERIFY(f.document->snapshot().assets.contains(QStringLiteral("Shot.png")));
    }
    // The single step takes back the whole paste: the second scene was empty before it in these
    // rows and must be empty again.
    QVERIFY(f.undo->undo());
    QVERIFY(f.scene(1)->elements().isEmpty());
}

// The generated .moc file is included below because the Q_OBJECT class is defined in a source file
// and not in a header.
KINORA_TEST_MAIN(MediaPasteTest)
#include "tst_media_paste.moc"
