/*
 * Runs the music commands against a real ProjectDocument, a ControllerRig built around its project
 * and an UndoManager, and compares the track, the messages and the undo steps they leave. The
 * audio is synthesised into a temporary folder, then either imported by path or put into the
 * document as an asset and passed to addMusic. The three objects are built afresh around every
 * data row with two scenes of 3 s and 5 s, so expected lengths start from an 8 s project. Undo
 * steps are separated by explicit groups or by letting the event loop run, and a check that counts
 * or undoes steps depends on that separation.
 */
#include "controller/ControllerRig.h"
#include "library/FakeMusicPlayer.h"
#include "library/ToneFile.h"
#include "MovieProbe.h"
#include "support/FileBytes.h"

#include "controller/Playhead.h"
#include "controller/SceneEdits.h"
#include "controller/UndoManager.h"
#include "library/MusicCommands.h"
#include "library/MusicSession.h"
#include "document/MimeTypes.h"
#include "media/VideoWriter.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"
#include <QThreadPool>

#include <cmath>
#include <cstdint>

using namespace kinora;
using namespace kinora::library;
using kinora::testing::ControllerRig;
using kinora::testing::ToneFormat;

namespace {

using FakePlayer = kinora::testing::FakeMusicPlayer;

// 440 Hz at half scale.
double tone(double t)
{
    return 0.5 * std::sin(2 * M_PI * 440 * t);
}

// Picks the command that editsUndoAndRedo calls, and with it the meaning of the columns a and b:
// volume takes a as the level, fade takes a as the fade-in and b as the fade-out, trim takes a as
// the new start in the file, and rename uses neither.
enum class Edit { volume, fade, trim, rename };

// White noise at most of full scale, the same on every run: what an encoder spends most on.
double noise(double t)
{
    // The sample's index is recovered from its time by rounding, so a small floating-point error
    // in t still gives the same sample. The arithmetic is unsigned 32-bit and wraps by definition,
    // which keeps the noise the same from run to run.
    auto n = std::uint32_t(std::llround(t * 44100)) * 2654435761u;
    n ^= n >> 15;
    n *= 2246822519u;
    n ^= n >> 13;
    // The low 16 bits become a value from -1 to just under 1 before scaling: 0 gives -0.8, 32768
    // gives 0, and 65535 gives just under 0.8.
    return 0.8 * (double(n & 0xFFFF) / 32768.0 - 1);
}

// What a song plays: a steady tone, or 2 s of noise before or after a soft tone.
enum class Song { steady, busyStart, quietStart };

// The returned function takes seconds and can be called for any length, but the changes of level
// are placed for the 5 s files of writeCut: quietStart turns to noise at 3 s, which leaves 2 s of
// noise up to the end. The soft parts peak at 0.05 * 0.5 = 0.025.
std::function<double(double)> soundOf(Song song)
{
    switch (song) {
    case Song::steady: return tone;
    case Song::busyStart: return [](double t) { return t < 2 ? noise(t) : 0.05 * tone(t); };
    case Song::quietStart: return [](double t) { return t < 3 ? 0.05 * tone(t) : noise(t); };
    }
    // Reached only with a value outside the enumerators, since each of the three cases returns; it
    // gives the function a result on every path.
    return tone;
}

// How a file becomes the music: through the open panel (the inspector's Replace…), or as an
// asset of the document (the organizer's menu, a drop on the music lane, a catalogue track).
enum class Way { import, asset };

// What follows music that was said to have ended early.
enum class Then { importWhole, addWholeAsset, remove, undoTheAdd, changeTheVolume };

} // namespace

// The enums travel through data columns as QVariants, which needs these declarations. They stand
// outside the unnamed namespace because the macro specialises a Qt template and must be used at
// global scope.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Song)
Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Then)

class TestMusicCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the tests, and init and cleanup around every test
    // function and every row of its data. A slot whose name ends in _data fills the table for the
    // slot of the same name and is not a test itself.
    void initTestCase();
    void init();
    void cleanup();

    void addMusicSelectsAndUndoes();
    void addOverExistingReplaces();
    void addRefusesWhatIsNotPlayableAudio_data();
    void addRefusesWhatIsNotPlayableAudio();
    void editsUndoAndRedo_data();
    void editsUndoAndRedo();
    void equalTrackRegistersNothing();
    void withoutUndoManagerDocumentCountsEdit();
    void removingSelectedMusicClearsSelection();
    void removeMusicIsOneNamedStep();
    void adjustmentPreviewHasNoUndo();
    void sceneEditsExtendTheMusic_data();
    void sceneEditsExtendTheMusic();
    void musicEndsWithTheProjectAfterALongScene();

    void importCopiesAndAddsMusic();
    void importRefusals_data();
    void importRefusals();
    void importOfCorruptFileStoresNothing();
    void importOfFileCutShortIsToldAndKeepsWhatDecodes_data();
    void importOfFileCutShortIsToldAndKeepsWhatDecodes();
    void wavCutAtAnyByteIsToldAndKeepsWhatDecodes_data();
    void wavCutAtAnyByteIsToldAndKeepsWhatDecodes();
    void damageInTheMiddleIsSaidOnceTheWaveformReadsIt_data();
    void damageInTheMiddleIsSaidOnceTheWaveformReadsIt();
    void aMessageAboutTheMusicGoesWithIt_data();
    void aMessageAboutTheMusicGoesWithIt();
    void cancelledImportKeepsMessage();

    void peaksFollowTheMusic();
    void playerFollowsPlayheadAndPlayback();
    void exportHandOff();

private:
    // Writes into the shared temporary folder and returns the full path. Tests reuse names such as
    // Whole.wav, so a path is good only until the next write under the same name.
    QString writeFile(const QString &name, ToneFormat format, double seconds, Song song = Song::steady);
    // A 5 s song of which only the first `keptPart` of its bytes is left.
    QString writeCut(const QString &name, ToneFormat format, double keptPart, Song song = Song::steady);
    QByteArray read(const QString &path);
    // Puts bytes into the document as an asset with an entry; returns its candidate.
    MusicCandidate addAsset(const QString &filename, const QByteArray &bytes, const QString &mediaType);
    // Replaces the project's scenes with two of the given lengths in seconds.
    void scenes(double a, double b);

    Project &project() { return *m_document->project(); }
    ProjectController &controller() { return *m_rig->controller; }

    // Lives as long as the test object, so files written by one test are still there for the next;
    // the folder goes when the object is destroyed.
    QTemporaryDir m_dir;
    // Encoded once in initTestCase and only read afterwards. The WAV, at 30 s, is longer than the
    // 8 s project and the MP3, at 3 s, is shorter, so between them they show a track limited by
    // the project and one limited by its file.
    QByteArray m_wav30;
    QByteArray m_mp3;
    // Owns the project that the controller works on, so it has to outlive the rig.
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<ControllerRig> m_rig;
    // The controller is handed this as a plain pointer, so it too must live until the rig is gone.
    std::unique_ptr<UndoManager> m_undo;
};

void TestMusicCommands::initTestCase()
{
    // Cut, damaged and non-audio files are fed to FFmpeg on purpose, and its own log would bury
    // the test output.
    media::setLogLevel(AV_LOG_QUIET);
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(files::ensurePrivateFolder(runtime).ok());
    // Set before any test runs, so whatever this process looks up under the variable lands in the
    // temporary folder and not in the user's session folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_wav30 = read(writeFile(QStringLiteral("long.wav"), ToneFormat::wav, 30));
    m_mp3 = read(writeFile(QStringLiteral("short.mp3"), ToneFormat::mp3, 3));
}

void TestMusicCommands::init()
{
    // The document comes first because the rig is built around its project. The scenes are written
    // straight to the project, not through a command, and a test such as removeMusicIsOneNamedStep
    // relies on the undo stack being empty after this.
    m_document = ProjectDocument::createNew();
    m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
    m_undo = std::make_unique<UndoManager>();
    controller().setUndoManager(m_undo.get());
    scenes(3, 5);
}

void TestMusicCommands::cleanup()
{
    // The rig goes first because its controller was given pointers to the other two; resetting
    // either of them earlier would leave it with a dangling pointer while it is torn down.
    m_rig.reset();
    m_undo.reset();
    m_document.reset();
}

QString TestMusicCommands::writeFile(const QString &name, ToneFormat format, double seconds, Song song)
{
    const QString path = m_dir.filePath(name);
    const QString error = testing::writeTone(path, format, seconds, soundOf(song));
    // QVERIFY returns without a value on failure, so it cannot be used in a function that returns
    // one. The helpers stop the whole run instead, since no test means anything without its file.
    if (!error.isEmpty())
        qFatal("cannot write %s: %s", qPrintable(name), qPrintable(error));
    return path;
}

QString TestMusicCommands::writeCut(const QString &name, ToneFormat format, double keptPart, Song song)
{
    const QString path = writeFile(name, format, 5, song);
    QFile file(path);
    // ReadWrite matters: opening a QFile with WriteOnly alone would empty it before its size is
    // read. The new size is rounded down to whole bytes, so 100,000 bytes at a third leave 33,333,
    // and a part of 1.0 leaves the file as it was.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(qint64(file.size() * keptPart)))
        qFatal("cannot cut %s", qPrintable(name));
    return path;
}

QByteArray TestMusicCommands::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

MusicCandidate TestMusicCommands::addAsset(const QString &filename, const QByteArray &bytes, const QString &mediaType)
{
    ProjectDocument::AssetEntry entry;
    entry.filename = filename;
    entry.originalName = QStringLiteral("Original ") + filename;
    entry.mediaType = mediaType;
    // Null bytes skip the storing but not the entry below, which gives a document that lists an
    // asset it has no data for. The test is isNull, so an empty but non-null array would still be
    // stored.
    if (!bytes.isNull() && !m_document->setAsset(filename, AssetBytes(bytes)))
        qFatal("cannot store an asset");
    if (!m_document->appendAssetEntry(entry))
        qFatal("cannot store an asset entry");
    // Looked up only after the entry is in place, and dereferenced directly, so the filename has
    // to be one for which the document yields a candidate.
    return *musicCandidate(*m_document, filename);
}

void TestMusicCommands::scenes(double a, double b)
{
    project().setScenes({});
    // The scenes just dropped may include the selected one, so the selection is cleared with them.
    project().setSelectedSceneID(std::nullopt);
    project().addScene(QStringLiteral("A"), a);
    project().addScene(QStringLiteral("B"), b);
}

void TestMusicCommands::addMusicSelectsAndUndoes()
{
    // An element is selected beforehand so that the checks below show the selection moving from it
    // to the music, not merely the music being selected from nothing.
    controller().setSelection(SelectedItem::element(QUuid::createUuid()));
    const MusicCandidate item = addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"));
    QVERIFY(addMusic(controller(), item));
    const auto track = project().musicTrack();
    QVERIFY(track);
    QCOMPARE(track->assetFilename, QStringLiteral("M.wav"));
    QCOMPARE(track->originalName, QStringLiteral("Original M.wav"));
    // The length comes from reading the file, so it is compared within 10 ms; the track's own
    // duration is the shorter of file and project, min(30, 8) = 8, and is compared exactly.
    QVERIFY(std::abs(track->sourceDuration - 30) < 0.01);
    QCOMPARE(track->duration, 8.0); // the project's length
    QVERIFY(controller().isMusicTrackSelected());
    QVERIFY(!controller().selectedElementID());
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Add Music"));

    QVERIFY(m_undo->undo());
    QVERIFY(!project().musicTrack());
    // Undo must drop the selection along with the track, or the controller would have music
    // selected where there is none.
    QVERIFY(!controller().isMusicTrackSelected());
    QVERIFY(m_undo->redo());
    QCOMPARE(project().musicTrack(), track);
}

void TestMusicCommands::sceneEditsExtendTheMusic_data()
{
    QTest::addColumn<int>("edit"); // 0 add a scene, 1 duplicate the second, 2 lengthen the first
    // Starting from scenes of 3 s and 5 s, adding one brings 3 s more (11), duplicating the second
    // brings another 5 s (13), and lengthening the first to 4.5 s gives 4.5 + 5 = 9.5. The music's
    // duration is expected to match in all three rows, since its 30 s file is long enough.
    QTest::addColumn<double>("length");
    QTest::addColumn<QString>("action"); // the step is named for the scene edit, not the music
    QTest::newRow("add") << 0 << 11.0 << "Add Scene";
    QTest::newRow("duplicate") << 1 << 13.0 << "Duplicate Scene";
    QTest::newRow("lengthen") << 2 << 9.5 << "Change Scene Duration";
}

// Music that ran to the end of the project follows it when a scene edit lengthens the
// project, through the window's music edit: one undo takes back the edit and the music.
void TestMusicCommands::sceneEditsExtendTheMusic()
{
    QFETCH(int, edit);
    QFETCH(double, length);
    QFETCH(QString, action);
    // The result is not used; the call is made so that the controller's session exists before the
    // scene edits that should carry the music along.
    MusicSession::of(controller());
    // The add gets a group of its own, so the single undo further down takes back the scene edit
    // and the music's new length but leaves the music in place.
    m_undo->beginGroup();
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    m_undo->endGroup();
    const MusicTrack before = *project().musicTrack();
    QCOMPARE(before.duration, 8.0);

    m_undo->beginGroup();
    switch (edit) {
    case 0: addScene(controller()); break;
    case 1: duplicateScene(controller(), project().scenes().at(1)); break;
    default: setSceneDuration(controller(), project().scenes().at(0), 4.5, SceneRefresh::none); break;
    }
    // The group is closed before the step's name is read and before undo. The music's change of
    // length belongs to the same group, and the name must still be the scene edit's.
    m_undo->endGroup();
    QCOMPARE(project().totalDuration(), length);
    QCOMPARE(project().musicTrack()->duration, length);
    QCOMPARE(m_undo->undoActionName(), action);

    QVERIFY(m_undo->undo());
    QCOMPARE(project().totalDuration(), 8.0);
    // The whole track is compared, not just its duration, so undo may not leave any other field
    // changed.
    QCOMPARE(project().musicTrack(), std::optional(before));
    QCOMPARE(m_undo->redoActionName(), action);
    QVERIFY(m_undo->redo());
    QCOMPARE(project().totalDuration(), length);
    QCOMPARE(project().musicTrack()->duration, length);
    QCOMPARE(m_undo->undoActionName(), action);
}

// A scene made very long and then short again: the music fitted to the end followed the long
// project as far as its file goes and comes back with the project's end; undo and redo keep
// it with the scene.
void TestMusicCommands::musicEndsWithTheProjectAfterALongScene()
{
    MusicSession::of(controller());
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    QCOMPARE(project().musicTrack()->duration, 8.0);
    const ScenePtr first = project().scenes().at(0);
    m_undo->beginGroup();
    setSceneDuration(controller(), first, 600, SceneRefresh::none);
    m_undo->endGroup();
    // The file's length as read is used in place of a literal 30, because the duration is compared
    // with it exactly. The project is now 600 + 5 = 605 s, so the file is what limits the music.
    const double fileLength = project().musicTrack()->sourceDuration;
    QCOMPARE(project().musicTrack()->duration, fileLength);
    m_undo->beginGroup();
    // The music ended at about 30 s in a 605 s project, so it no longer reached the project's end
    // when this edit came. It must still shrink to 3 + 5 = 8 s, which means that being fitted to
    // the end has to outlast the time when the file was too short for it.
    setSceneDuration(controller(), first, 3, SceneRefresh::none);
    m_undo->endGroup();
    QCOMPARE(project().totalDuration(), 8.0);
    QCOMPARE(project().musicTrack()->duration, 8.0);
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Change Scene Duration"));

    QVERIFY(m_undo->undo());
    QCOMPARE(first->duration(), 600.0);
    // Undo has to restore the capped length together with the 600 s scene, and redo the 8 s with
    // the 3 s scene; neither may be left to be worked out from the track's current end.
    QCOMPARE(project().musicTrack()->duration, fileLength);
    QVERIFY(m_undo->redo());
    QCOMPARE(first->duration(), 3.0);
    QCOMPARE(project().musicTrack()->duration, 8.0);
}

void TestMusicCommands::addOverExistingReplaces()
{
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    setMusicVolume(controller(), 0.3);
    setMusicFade(controller(), 1, 1);
    // Running the event loop ends the step that holds the first add and its edits. Without it the
    // replacement could join them, and the undo below would take back more than the replacement.
    QCoreApplication::processEvents();
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("N.mp3"), m_mp3, QStringLiteral("audio/mpeg"))));
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Replace Music"));
    const MusicTrack track = *project().musicTrack();
    QCOMPARE(track.assetFilename, QStringLiteral("N.mp3"));
    // Volume and fades were changed on the old track, so these values show that a replacement
    // starts from defaults and inherits no adjustments.
    QCOMPARE(track.volume, 1.0);
    QCOMPARE(track.fadeIn, 0.0);
    QCOMPARE(track.fadeOut, 0.0);
    // min(3, 8) is the 3 s file; the wider margin than for the WAV leaves room for the padding an
    // MP3 encoder adds.
    QVERIFY(std::abs(track.duration - 3) < 0.06); // the file is shorter than the project
    QVERIFY(m_undo->undo());
    QCOMPARE(project().musicTrack()->assetFilename, QStringLiteral("M.wav"));
    // The old track comes back with its adjusted volume, not as it was when first added.
    QCOMPARE(project().musicTrack()->volume, 0.3);
}

void TestMusicCommands::addRefusesWhatIsNotPlayableAudio_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QByteArray>("bytes"); // null: no bytes in the document
    QTest::addColumn<QString>("said");     // as the open panel's import says it
    // The rows fail for different reasons. The first two have a media type outside the accepted
    // ones, the third has an accepted type but only an entry without data, and the last has an
    // accepted type and 520 bytes of text that do not decode. The message tells the three reasons
    // apart.
    QTest::newRow("ogg") << QStringLiteral("audio/ogg") << QByteArray("OggS")
                         << QStringLiteral("\u201COriginal X.bin\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.");
    QTest::newRow("video") << QStringLiteral("video/mp4") << QByteArray("....")
                           << QStringLiteral("\u201COriginal X.bin\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.");
    QTest::newRow("bytes missing") << QStringLiteral("audio/mpeg") << QByteArray()
                                   << QStringLiteral("Couldn\u2019t read \u201COriginal X.bin\u201D.");
    QTest::newRow("not audio inside") << QStringLiteral("audio/mpeg") << QByteArray("no sound here").repeated(40)
                                      << QStringLiteral("\u201COriginal X.bin\u201D can\u2019t be played. The file may be damaged.");
}

// A refusal is said, whichever way the file was to become the music.
void TestMusicCommands::addRefusesWhatIsNotPlayableAudio()
{
    QFETCH(QString, mediaType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    const MusicCandidate item = addAsset(QStringLiteral("X.bin"), bytes, mediaType);
    QVERIFY(!addMusic(controller(), item));
    QVERIFY(!project().musicTrack());
    QVERIFY(!controller().isMusicTrackSelected());
    // A refusal of an asset is reported through mediaImportError, whereas importMusicFile reports
    // its refusals through musicImportError.
    QCOMPARE(controller().mediaImportError(), std::optional<QString>(said));
    // Gives a step that was opened by mistake the chance to close, so that canUndo would see it.
    QCoreApplication::processEvents();
    QVERIFY(!m_undo->canUndo());
}

void TestMusicCommands::editsUndoAndRedo_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("action");
    QTest::addColumn<MusicTrack>("expected");

    // The track under edit: 8 s of a 30 s file from 2 s, fades 1 and 2.
    MusicTrack base;
    base.assetFilename = QStringLiteral("M.wav");
    base.originalName = QStringLiteral("Song");
    base.sourceDuration = 30;
    // In the file the track runs from 2 s to 2 + 8 = 10 s. The trim rows below are worked out from
    // that end.
    base.sourceStart = 2;
    base.duration = 8;
    base.fadeIn = 1;
    base.fadeOut = 2;

    MusicTrack e;
    // Copied before base gets its volume of 0.5, so the order of these lines matters: the rows
    // after this one copy a base at 0.5, which is also the volume the test starts from.
    MusicTrack louder = base;
    louder.volume = 1.0;
    base.volume = 0.5;
    // A volume is clamped to the range 0 to 1: 1.7 becomes 1.0 here, and -0.2 becomes 0 in the
    // next row.
    QTest::newRow("volume above 1") << Edit::volume << 1.7 << 0.0 << "Change Music Volume" << louder;
    e = base;
    e.volume = 0;
    QTest::newRow("volume below 0") << Edit::volume << -0.2 << 0.0 << "Change Music Volume" << e;
    e = base;
    // Fades of 3 and 6 come to 9 s in an 8 s track. The fade-out is kept at 6 and the fade-in gets
    // what is left, 8 - 6 = 2.
    e.fadeIn = 2;
    e.fadeOut = 6;
    QTest::newRow("fades too long") << Edit::fade << 3.0 << 6.0 << "Change Music Fade" << e;
    e = base;
    e.sourceStart = 5;
    e.duration = 5; // the end stays at 10 s
    QTest::newRow("head trim later") << Edit::trim << 5.0 << 0.0 << "Trim Music" << e;
    e = base;
    // A start at 9.5 would leave 0.5 s before the fixed end at 10. The track may not be shorter
    // than 1 s, so the start is held at 9. The fade-out of 2 is then cut to the 1 s there is, and
    // the fade-in is left with 1 - 1 = 0.
    e.sourceStart = 9;
    e.duration = 1;
    e.fadeOut = 1;
    e.fadeIn = 0;
    QTest::newRow("head trim near the end") << Edit::trim << 9.5 << 0.0 << "Trim Music" << e;
    e = base;
    // The test passes the name with spaces around it, so this also expects them to be trimmed.
    e.originalName = QStringLiteral("Intro");
    QTest::newRow("rename") << Edit::rename << 0.0 << 0.0 << "Rename Music" << e;
}

void TestMusicCommands::editsUndoAndRedo()
{
    QFETCH(Edit, edit);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, action);
    QFETCH(MusicTrack, expected);

    addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"));
    // The starting track is the expected one with the fields that the rows vary set back to their
    // base values. A new row that varies another field needs that field set back here too, or the
    // track would start out already holding the result.
    MusicTrack before = expected;
    before.volume = 0.5;
    before.sourceStart = 2;
    before.duration = 8;
    before.fadeIn = 1;
    before.fadeOut = 2;
    before.originalName = QStringLiteral("Song");
    // registerMusicUndo sets the given track as it is, which makes it a way to reach an exact
    // starting state without going through the commands under test.
    registerMusicUndo(controller(), before, QStringLiteral("Set Up"));
    QCOMPARE(*project().musicTrack(), before);
    // Stands in for a drag in progress, so that the commit has a preview to end.
    controller().setMusicAdjustmentPreview(before);
    QCoreApplication::processEvents(); // each edit is its own user event

    switch (edit) {
    case Edit::volume: setMusicVolume(controller(), a); break;
    case Edit::fade: setMusicFade(controller(), a, b); break;
    case Edit::trim: trimMusic(controller(), a); break;
    case Edit::rename: renameMusic(controller(), QStringLiteral("  Intro ")); break;
    }
    QCOMPARE(*project().musicTrack(), expected);
    QCOMPARE(m_undo->undoActionName(), action);
    if (edit != Edit::rename)
        QVERIFY(!controller().musicAdjustmentPreview()); // the commit ends a dragged preview
    // Closes the edit's step before it is undone, as the one above closed the set-up.
    QCoreApplication::processEvents();

    QVERIFY(m_undo->undo());
    QCOMPARE(*project().musicTrack(), before);
    QCOMPARE(m_undo->redoActionName(), action);
    QVERIFY(m_undo->redo());
    QCOMPARE(*project().musicTrack(), expected);
}

void TestMusicCommands::equalTrackRegistersNothing()
{
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    QCoreApplication::processEvents();
    // Counted once the add's step is closed, so the count is settled before the edits that should
    // leave nothing.
    const int steps = m_undo->undoCount();
    // Three edits that change nothing: the track the project already has, a name that is empty
    // once trimmed, and the name it already bears. A step for one of them would give the user an
    // undo with no visible effect.
    registerMusicUndo(controller(), project().musicTrack(), QStringLiteral("Nothing"));
    renameMusic(controller(), QStringLiteral("   "));
    renameMusic(controller(), project().musicTrack()->originalName);
    QCoreApplication::processEvents();
    QCOMPARE(m_undo->undoCount(), steps);
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Add Music"));
}

void TestMusicCommands::withoutUndoManagerDocumentCountsEdit()
{
    controller().setUndoManager(nullptr);
    addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"));
    // Read after the asset is stored, so that a change counted for the asset itself cannot be
    // taken for the music edit's.
    const int before = m_document->changeCount();
    MusicTrack t = newMusicTrack(QStringLiteral("M.wav"), QStringLiteral("M"), 30, 8);
    registerMusicUndo(controller(), t, QStringLiteral("Add Music"));
    // With no undo manager to record the edit, it still has to raise the document's change count,
    // by exactly one, and still has to be applied.
    QCOMPARE(m_document->changeCount(), before + 1);
    QCOMPARE(project().musicTrack(), std::optional<MusicTrack>(t));
}

void TestMusicCommands::removingSelectedMusicClearsSelection()
{
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    QVERIFY(controller().isMusicTrackSelected());
    // An empty track is how removal is expressed to registerMusicUndo; the selection has to go
    // with it, as it would otherwise name music that no longer exists.
    registerMusicUndo(controller(), std::nullopt, QStringLiteral("Remove Music"));
    QVERIFY(!project().musicTrack());
    QVERIFY(!controller().isMusicTrackSelected());
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Remove Music"));
}

void TestMusicCommands::removeMusicIsOneNamedStep()
{
    // Without music there is nothing to remove and no step.
    removeMusic(controller());
    // Also shows that init leaves the undo stack empty.
    QVERIFY(!m_undo->canUndo());

    m_undo->beginGroup();
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    m_undo->endGroup();
    const std::optional<MusicTrack> added = project().musicTrack();
    QVERIFY(added);
    const int steps = m_undo->undoCount();

    // A group separate from the add's, so removal is expected to bring exactly one more step and
    // its undo to bring back the very track that was added.
    m_undo->beginGroup();
    removeMusic(controller());
    m_undo->endGroup();
    QVERIFY(!project().musicTrack());
    QCOMPARE(m_undo->undoCount(), steps + 1);
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Remove Music"));
    QVERIFY(m_undo->undo());
    QCOMPARE(project().musicTrack(), added);
    QCOMPARE(m_undo->redoActionName(), QStringLiteral("Remove Music"));
    QVERIFY(m_undo->redo());
    QVERIFY(!project().musicTrack());
}

void TestMusicCommands::adjustmentPreviewHasNoUndo()
{
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    QCoreApplication::processEvents();
    const int steps = m_undo->undoCount();
    const MusicTrack committed = *project().musicTrack();
    MusicAdjustment tail;
    // Below the shortest track of 1 s, so the preview is expected to show 1.0, the same limit that
    // a head trim meets.
    tail.duration = 0.2;
    previewMusicAdjustment(controller(), tail);
    QCOMPARE(controller().musicAdjustmentPreview()->duration, 1.0);
    MusicAdjustment quieter;
    // Leaves the duration unset. A preview starts from the preview already shown and not from the
    // committed track, or the 1.0 s would jump back to 8.
    quieter.volume = 0.4;
    previewMusicAdjustment(controller(), quieter); // builds on the dragged duration
    QCOMPARE(controller().musicAdjustmentPreview()->duration, 1.0);
    QCOMPARE(controller().musicAdjustmentPreview()->volume, 0.4);
    QCOMPARE(*project().musicTrack(), committed);
    QCoreApplication::processEvents();
    QCOMPARE(m_undo->undoCount(), steps);
    // Committing the volume ends the preview, and only the volume is committed: the dragged
    // duration of 1 s is dropped and the track keeps the length it had.
    setMusicVolume(controller(), 0.4);
    QVERIFY(!controller().musicAdjustmentPreview());
    QCOMPARE(project().musicTrack()->duration, committed.duration);
}

void TestMusicCommands::importCopiesAndAddsMusic()
{
    // A message left from before must be cleared by an import that succeeds.
    controller().setMusicImportError(QStringLiteral("an earlier failure"));
    // The upper-case extension is deliberate: it is kept as written in the stored filename, while
    // the media type is still recognised as audio/wav.
    const QString path = writeFile(QStringLiteral("Theme.WAV"), ToneFormat::wav, 4);
    const int assetsBefore = int(m_document->assets().size());
    importMusicFile(controller(), path);
    QVERIFY(!controller().musicImportError());
    QCOMPARE(int(m_document->assets().size()), assetsBefore + 1);
    const auto track = project().musicTrack();
    QVERIFY(track);
    // The stored name is a new upper-case UUID with the file's extension, so two files of the same
    // name do not collide in the document; the name the user knows is kept separately as
    // originalName.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.WAV$")).match(track->assetFilename).hasMatch(),
             qPrintable(track->assetFilename));
    const ProjectDocument::AssetEntry entry = m_document->assetEntries().last();
    QCOMPARE(entry.filename, track->assetFilename);
    QCOMPARE(entry.originalName, QStringLiteral("Theme.WAV"));
    QCOMPARE(entry.mediaType, QStringLiteral("audio/wav"));
    QVERIFY(entry.addedAt);
    QVERIFY(!entry.origin && !entry.cursorSrc);
    // The document holds the file's bytes unchanged, with no re-encoding on import.
    QCOMPARE(m_document->assets().value(track->assetFilename).readAll().value(), read(path));
    QCOMPARE(track->originalName, QStringLiteral("Theme.WAV"));
    QVERIFY(controller().isMusicTrackSelected());
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Add Music"));

    // A second import replaces the music.
    importMusicFile(controller(), writeFile(QStringLiteral("Other.mp3"), ToneFormat::mp3, 2));
    QCOMPARE(m_undo->undoActionName(), QStringLiteral("Replace Music"));
    QCOMPARE(project().musicTrack()->originalName, QStringLiteral("Other.mp3"));
}

void TestMusicCommands::importRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("message");
    // The files that exist are filled by the test with the bytes of a playable MP3, so the first
    // three rows are refused for their names alone.
    QTest::newRow("ogg") << "Song.ogg" << true << "\u201CSong.ogg\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.";
    QTest::newRow("no extension") << "Song" << true << "\u201CSong\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.";
    QTest::newRow("a picture") << "Song.png" << true << "\u201CSong.png\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC.";
    QTest::newRow("missing file") << "Gone.mp3" << false << "Couldn\u2019t read \u201CGone.mp3\u201D.";
}

void TestMusicCommands::importRefusals()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("refused/") + name);
    // A folder of its own, so that Gone.mp3 cannot be found because another test wrote a file of
    // that name. Making a folder that already exists does no harm when the rows repeat this.
    QDir().mkpath(m_dir.filePath(QStringLiteral("refused")));
    if (exists) {
        // Declared inside the block so that it is closed, and its bytes flushed, before the import
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_mp3);
    }
    const int assets = int(m_document->assets().size());
    const int entries = int(m_document->assetEntries().size());
    importMusicFile(controller(), path);
    QCOMPARE(controller().musicImportError(), std::optional<QString>(message));
    QCOMPARE(int(m_document->assets().size()), assets);
    QCOMPARE(int(m_document->assetEntries().size()), entries);
    QVERIFY(!project().musicTrack());
}

// A file with an audio name that does not play is refused whole: neither its bytes nor a record
// of it stay in the document, so a save leaves it out, and the document is not changed.
void TestMusicCommands::importOfCorruptFileStoresNothing()
{
    // Music is already in place, so the test can also show that a failed import leaves the current
    // music alone.
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    const auto before = project().musicTrack();
    QCoreApplication::processEvents();
    const int steps = m_undo->undoCount();
    const QString path = m_dir.filePath(QStringLiteral("Broken.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("this is not audio").repeated(100));
    // Flushes the text to disk; the import opens the file by its path and would otherwise not be
    // sure to find the bytes.
    file.close();
    // Assets, entries and the change count are taken together, because a leftover in only one of
    // them would still end up in a save or mark the document as changed.
    const QStringList assets = m_document->assets().keys();
    const QList<ProjectDocument::AssetEntry> entries = m_document->assetEntries();
    const int changes = m_document->changeCount();
    importMusicFile(controller(), path);
    QCOMPARE(controller().musicImportError(),
             std::optional<QString>(QStringLiteral("\u201CBroken.mp3\u201D can\u2019t be played. The file may be damaged.")));
    QCOMPARE(project().musicTrack(), before);
    QCOMPARE(m_document->assets().keys(), assets);
    QCOMPARE(m_document->assetEntries(), entries);
    QCOMPARE(m_document->changeCount(), changes);
    QCoreApplication::processEvents();
    QCOMPARE(m_undo->undoCount(), steps);
}

void TestMusicCommands::importOfFileCutShortIsToldAndKeepsWhatDecodes_data()
{
    QTest::addColumn<QString>("name");
    // ToneFormat is passed as an int and cast back in the test, unlike Song and Way, which are
    // declared as metatypes above.
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("keptPart"); // of the file's bytes, from its start
    QTest::addColumn<Song>("song");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("cutShort");
    const Song steady = Song::steady;
    QTest::newRow("m4a whole") << QStringLiteral("Whole.m4a") << int(ToneFormat::m4a) << 1.0 << steady << Way::import << false;
    QTest::newRow("m4a, its first third") << QStringLiteral("Cut.m4a") << int(ToneFormat::m4a) << 1.0 / 3 << steady
                                          << Way::import << true;
    QTest::newRow("mp3 whole") << QStringLiteral("Whole.mp3") << int(ToneFormat::mp3) << 1.0 << steady << Way::import << false;
    QTest::newRow("mp3, its first third") << QStringLiteral("Cut.mp3") << int(ToneFormat::mp3) << 1.0 / 3 << steady
                                          << Way::import << true;
    // Every way a file becomes the music says it alike.
    QTest::newRow("m4a, its first third, an asset") << QStringLiteral("Cut.m4a") << int(ToneFormat::m4a) << 1.0 / 3
                                                    << steady << Way::asset << true;
    QTest::newRow("mp3, its first third, an asset") << QStringLiteral("Cut.mp3") << int(ToneFormat::mp3) << 1.0 / 3
                                                    << steady << Way::asset << true;
    QTest::newRow("m4a whole, an asset") << QStringLiteral("Whole.m4a") << int(ToneFormat::m4a) << 1.0 << steady
                                         << Way::asset << false;
    // A WAV's header states its length, which FFmpeg leaves aside once the data runs past the end.
    const int wav = int(ToneFormat::wav);
    QTest::newRow("wav whole") << QStringLiteral("Whole.wav") << wav << 1.0 << steady << Way::import << false;
    QTest::newRow("wav, its first third") << QStringLiteral("Cut.wav") << wav << 1.0 / 3 << steady << Way::import << true;
    QTest::newRow("wav whole, an asset") << QStringLiteral("Whole.wav") << wav << 1.0 << steady << Way::asset << false;
    QTest::newRow("wav, its first third, an asset") << QStringLiteral("Cut.wav") << wav << 1.0 / 3 << steady
                                                    << Way::asset << true;
    // Without a header of its length a variable-bitrate MP3's length is guessed from its first
    // frames: far too short after a busy start, far too long after a quiet one. Neither is cut.
    const int vbr = int(ToneFormat::vbrMp3);
    QTest::newRow("vbr mp3 without its length, busy start")
        << QStringLiteral("Busy.mp3") << vbr << 1.0 << Song::busyStart << Way::import << false;
    QTest::newRow("vbr mp3 without its length, quiet start")
        << QStringLiteral("Quiet.mp3") << vbr << 1.0 << Song::quietStart << Way::import << false;
    QTest::newRow("vbr mp3 without its length, busy start, an asset")
        << QStringLiteral("Busy.mp3") << vbr << 1.0 << Song::busyStart << Way::asset << false;
    QTest::newRow("vbr mp3 without its length, quiet start, an asset")
        << QStringLiteral("Quiet.mp3") << vbr << 1.0 << Song::quietStart << Way::asset << false;
}

void TestMusicCommands::importOfFileCutShortIsToldAndKeepsWhatDecodes()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(double, keptPart);
    QFETCH(Song, song);
    QFETCH(Way, way);
    QFETCH(bool, cutShort);
    const QString path = writeCut(name, ToneFormat(format), keptPart, song);

    // An import reads the path itself, while an asset is added from its bytes with a media type
    // derived from the lower-cased extension. From here on both ways are held to the same
    // expectations.
    if (way == Way::import)
        importMusicFile(controller(), path);
    else
        QVERIFY(addMusic(controller(), addAsset(name, read(path), mimeTypeForPathExtension(pathExtension(name).toLower()))));
    const auto track = project().musicTrack();
    QVERIFY(track);
    if (!cutShort) {
        // All of it, as far as it decodes (an MP3 without a header of its length keeps the
        // encoder's few milliseconds of delay).
        QVERIFY2(qAbs(track->sourceDuration - 5) < 0.1, qPrintable(QString::number(track->sourceDuration)));
        // A whole file must bring no message, even where its length could only be guessed; the
        // early return keeps it from the checks meant for cut files.
        QCOMPARE(controller().musicImportError(), std::nullopt);
        return;
    }
    // A third of the bytes holds about a third of the sound, whatever the header says.
    QVERIFY2(track->sourceDuration > 1.0 && track->sourceDuration < 2.5, qPrintable(QString::number(track->sourceDuration)));
    QVERIFY(track->duration <= track->sourceDuration);
    const QString decoded = QString::number(track->sourceDuration, 'f', 1);
    QCOMPARE(controller().musicImportError(),
             std::optional<QString>(QStringLiteral("The music \u201C%1\u201D ended early: only %2 s of its 5.0 s could be "
                                                   "read, and only that much was imported.")
                                        .arg(track->originalName, decoded)));
}

void TestMusicCommands::wavCutAtAnyByteIsToldAndKeepsWhatDecodes_data()
{
    QTest::addColumn<kinora::testing::CutWav>("wav");
    // One row for each WAV the support code offers, so a case added there is tested here without
    // further change.
    for (const kinora::testing::CutWav &wav : kinora::testing::cutWavs())
        QTest::newRow(qPrintable(wav.name)) << wav;
}

// Every way a file becomes the music keeps what a WAV cut within a sample frame holds, and
// says it ended early, as it does for a cut on a frame's boundary.
void TestMusicCommands::wavCutAtAnyByteIsToldAndKeepsWhatDecodes()
{
    QFETCH(testing::CutWav, wav);
    const QString path = m_dir.filePath(QStringLiteral("cut.wav"));
    const QString written = testing::writeCutWav(path, wav, tone);
    QVERIFY2(written.isEmpty(), qPrintable(written));
    const double kept = wav.keptSeconds();

    // Both ways run in one row, so the second replaces the first one's music. Its own name in the
    // message shows that the text was set anew and not left from the first.
    for (const Way way : {Way::import, Way::asset}) {
        if (way == Way::import)
            importMusicFile(controller(), path);
        else
            QVERIFY(addMusic(controller(), addAsset(QStringLiteral("Asset.wav"), read(path), QStringLiteral("audio/wav"))));
        const auto track = project().musicTrack();
        // On failure this prints whichever of the two error channels holds a message, since an
        // import and an asset report a refusal through different ones.
        QVERIFY2(track, qPrintable(controller().musicImportError().value_or(
                            controller().mediaImportError().value_or(QStringLiteral("no music")))));
        // A margin of 2 ms demands that what the cut file holds is kept nearly to the end, not
        // just roughly.
        QVERIFY2(qAbs(track->sourceDuration - kept) < 0.002,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(track->sourceDuration).arg(kept)));
        QCOMPARE(controller().musicImportError(),
                 std::optional<QString>(QStringLiteral("The music \u201C%1\u201D ended early: only %2 s of its 2.0 s "
                                                       "could be read, and only that much was imported.")
                                            .arg(track->originalName, QString::number(kept, 'f', 1))));
    }
}

void TestMusicCommands::aMessageAboutTheMusicGoesWithIt_data()
{
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("said");
    QTest::newRow("replaced through the open panel by a whole file") << Then::importWhole << false;
    QTest::newRow("replaced by a whole asset") << Then::addWholeAsset << false;
    QTest::newRow("removed") << Then::remove << false;
    QTest::newRow("its adding undone") << Then::undoTheAdd << false;
    QTest::newRow("still the music, its volume changed") << Then::changeTheVolume << true;
}

// "Ended early" is said of one file: once the music is another file, or none, it goes.
void TestMusicCommands::aMessageAboutTheMusicGoesWithIt()
{
    QFETCH(Then, then);
    QFETCH(bool, said);
    // The import is a step of its own, so that undoing it takes back the import alone, and a later
    // change is not merged with it.
    m_undo->beginGroup();
    importMusicFile(controller(), writeCut(QStringLiteral("Short.m4a"), ToneFormat::m4a, 1.0 / 3));
    m_undo->endGroup();
    QVERIFY(controller().musicImportError());
    const std::optional<QString> message = controller().musicImportError();
    QVERIFY2(message->contains(QStringLiteral("\u201CShort.m4a\u201D ended early")), qPrintable(*message));

    // For undoTheAdd this group stays empty. The test relies on an empty group leaving no step,
    // because the one undo further down has to reach the import.
    m_undo->beginGroup();
    switch (then) {
    case Then::importWhole: importMusicFile(controller(), writeFile(QStringLiteral("Whole.wav"), ToneFormat::wav, 4)); break;
    case Then::addWholeAsset:
        QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
        break;
    case Then::remove: removeMusic(controller()); break;
    case Then::undoTheAdd: break;
    case Then::changeTheVolume: setMusicVolume(controller(), 0.5); break;
    }
    m_undo->endGroup();
    // Undo waits until the group is closed; inside an open group it could not act on the finished
    // import.
    if (then == Then::undoTheAdd) {
        QVERIFY(m_undo->undo());
        QVERIFY(!project().musicTrack());
    }
    // The text is compared with the one saved earlier, so a message that stays must also stay
    // unchanged.
    QCOMPARE(controller().musicImportError(), said ? message : std::nullopt);
}

void TestMusicCommands::cancelledImportKeepsMessage()
{
    controller().setMusicImportError(QStringLiteral("earlier"));
    // An empty path stands for an open panel that was closed without a choice. It has to return
    // before the earlier message is cleared, which an import that goes ahead does.
    importMusicFile(controller(), std::nullopt);
    QCOMPARE(controller().musicImportError(), std::optional<QString>(QStringLiteral("earlier")));
    QVERIFY(!project().musicTrack());
}

void TestMusicCommands::damageInTheMiddleIsSaidOnceTheWaveformReadsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("damagedAt"); // where in the file 3,000 bytes are overwritten; none below 0
    QTest::addColumn<QString>("said");     // the end of what the row says after where the damage is
    QTest::addColumn<QSize>("cover");      // the cover picture the file carries; none when empty
    const QString silent = QStringLiteral(" s: what can\u2019t be read there plays as silence.");
    QTest::newRow("damaged half way") << QStringLiteral("Song.flac") << 0.5 << silent << QSize();
    QTest::newRow("whole") << QStringLiteral("Song.flac") << -1.0 << QString() << QSize();
    // A variable-rate MP3 states no time after damage: where what follows plays is estimated.
    QTest::newRow("variable-rate MP3 damaged half way")
        << QStringLiteral("Song.mp3") << 0.5 << QStringLiteral(" s: the time of what plays after it is estimated.") << QSize();
    // A cover picture is no part of the sound.
    QTest::newRow("variable-rate MP3 with a cover picture") << QStringLiteral("Song.mp3") << -1.0 << QString() << QSize(64, 64);
}

// Damage in the middle of the music, which the import reads past, is said in the music's red
// row once its waveform has read the whole file.
void TestMusicCommands::damageInTheMiddleIsSaidOnceTheWaveformReadsIt()
{
    // The damage is laid over the encoded bytes, not the sound, so the file keeps its size and its
    // start and the import accepts it. Only the full read for the waveform comes upon the damage.
    QFETCH(QString, name);
    QFETCH(double, damagedAt);
    QFETCH(QString, said);
    QFETCH(QSize, cover);
    const QString path = m_dir.filePath(name);
    const bool mp3 = name.endsWith(QLatin1String(".mp3"));
    const testing::AudioEncoding encoding{mp3 ? QStringLiteral("libmp3lame") : QStringLiteral("flac"),
                                          mp3 ? QStringLiteral("mp3") : QStringLiteral("flac"), 0, mp3 ? 2 : -1, {}, cover};
    QCOMPARE(testing::writeEncodedAudio(path, encoding, 44100, 2, 4.0, [](double t, int) { return tone(t); }), QString());
    const QByteArray whole = testing::readFile(path);
    // A place below 0 means the file is used whole; 0.5 overwrites 3,000 bytes from about the
    // middle.
    const QByteArray bytes = damagedAt < 0 ? whole : testing::overwrittenBytes(whole, damagedAt, 3000);
    QVERIFY(addMusic(controller(), addAsset(name, bytes, mimeTypeForPathExtension(pathExtension(name)))));
    // Nothing is said at this point, which shows that any message found later comes from the
    // waveform's reading.
    QVERIFY(!controller().musicImportError());
    loadMusicPeaks(controller());
    // The peaks are computed in the background, so the event loop is run until they arrive or 20 s
    // pass. The message is read straight afterwards, so it has to be set no later than the peaks.
    QTRY_VERIFY_WITH_TIMEOUT(controller().musicPeaks().has_value(), 20000);
    const QString message = controller().musicImportError().value_or(QString());
    if (said.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    // The time of the damage is matched only by its shape, digits with one decimal, because the
    // place depends on how the encoder spread its bytes. What follows it is captured and compared
    // exactly. The name is escaped so that its dot matches only a dot.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^The music \u201COriginal %1\u201D is damaged at \\d+\\.\\d(.*)$")
                               .arg(QRegularExpression::escape(name)))
            .match(message);
    QVERIFY2(match.hasMatch(), qPrintable(message));
    QCOMPARE(match.captured(1), said);
}

void TestMusicCommands::peaksFollowTheMusic()
{
    // Counts the signals, so that a repeated load can be shown to announce nothing new.
    QSignalSpy peaks(&controller(), &ProjectController::musicPeaksChanged);
    loadMusicPeaks(controller()); // no music: idle
    QVERIFY(!controller().musicPeaksFilename());
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    loadMusicPeaks(controller());
    // The filename is set as soon as the load starts, before there are any peaks; it tells which
    // asset the pending work is for.
    QCOMPARE(controller().musicPeaksFilename(), std::optional<QString>(QStringLiteral("M.wav")));
    // Replaced while computing: only the new file's peaks arrive.
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("N.mp3"), m_mp3, QStringLiteral("audio/mpeg"))));
    loadMusicPeaks(controller());
    QCOMPARE(controller().musicPeaksFilename(), std::optional<QString>(QStringLiteral("N.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(controller().musicPeaks().has_value(), 20000);
    // There are 100 peaks for a second of sound, rounded down: a file read as 3.02 s long gives
    // 302. The peaks of the 30 s WAV would be about 3,000, so the size alone tells which file they
    // came from.
    const int count = int(std::trunc(project().musicTrack()->sourceDuration * 100));
    QCOMPARE(controller().musicPeaks()->size(), count);
    // Waits for the work on the replaced file too and then delivers what it posted. A late result
    // that was not discarded would overwrite the peaks here and change their count.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(controller().musicPeaks()->size(), count);

    // The same asset again keeps them; removing the music clears them.
    const int changes = int(peaks.count());
    loadMusicPeaks(controller());
    QCOMPARE(int(peaks.count()), changes);
    registerMusicUndo(controller(), std::nullopt, QStringLiteral("Remove Music"));
    // Loading with no music is what clears the peaks and their filename, so the same call serves
    // for both starting and dropping them.
    loadMusicPeaks(controller());
    QVERIFY(!controller().musicPeaks());
    QVERIFY(!controller().musicPeaksFilename());
}

void TestMusicCommands::playerFollowsPlayheadAndPlayback()
{
    // Borrowed pointers: the players belong to the controller once the factory returns them. After
    // the music is replaced the first one may be gone, so only the size of the list is used from
    // there on.
    QList<FakePlayer *> made;
    MusicSession::of(controller()).setPlayerFactory([&made](const AssetBytes &) {
        auto p = std::make_unique<FakePlayer>();
        made << p.get();
        return p;
    });
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"))));
    MusicTrack later = *project().musicTrack();
    // A start other than 0 makes file time differ from project time, so a player that ignored the
    // trim would be caught.
    later.sourceStart = 5;
    registerMusicUndo(controller(), later, QStringLiteral("Trim Music"));
    QCOMPARE(made.size(), 0); // stopped: no player yet

    // Starting playback is what makes the player; the edits made while stopped have left the
    // factory uncalled.
    project().setPlaybackState(Project::PlaybackState::playing);
    QCOMPARE(made.size(), 1);
    project().setGlobalTime(0);
    seek(controller(), 3.0);
    QVERIFY(made[0]->playing);
    // The place in the file is the track's start plus the playhead: 5 + 3 = 8.
    QCOMPARE(made[0]->time, 8.0);
    QCOMPARE(controller().musicPlayerFilename(), std::optional<QString>(QStringLiteral("M.wav")));
    QCOMPARE(controller().musicPlayer().get(), static_cast<MusicPlayer *>(made[0]));

    // Drift past the limit after a jump of the playhead.
    made[0]->time = 8.05;
    // The playhead still asks for 8.0 and the player is at 8.05. So small a drift is left alone,
    // since a jump for it would be heard. At 6 s the target is 5 + 6 = 11, nearly 3 s away, and
    // the player is moved.
    seek(controller(), 3.0);
    QCOMPARE(made[0]->time, 8.05);
    seek(controller(), 6.0);
    QCOMPARE(made[0]->time, 11.0);

    project().setPlaybackState(Project::PlaybackState::stopped);
    QVERIFY(!made[0]->playing);

    // Replacing the music drops the player; the next sync while playing makes a new one.
    QVERIFY(addMusic(controller(), addAsset(QStringLiteral("N.mp3"), m_mp3, QStringLiteral("audio/mpeg"))));
    // A player holds one file's sound, so it must not survive a change of asset; none is made in
    // its place while playback is stopped.
    QVERIFY(!controller().musicPlayer());
    project().setPlaybackState(Project::PlaybackState::playing);
    QCOMPARE(made.size(), 2);
    QCOMPARE(controller().musicPlayerFilename(), std::optional<QString>(QStringLiteral("N.mp3")));
}

void TestMusicCommands::exportHandOff()
{
    QVERIFY(!musicTimeline(controller()));
    // The stored name has no extension on purpose, so that the name of the handed-over file can be
    // checked for having none either.
    addAsset(QStringLiteral("M"), m_wav30, QStringLiteral("audio/wav"));
    MusicTrack track = newMusicTrack(QStringLiteral("M"), QStringLiteral("M"), 30, 8);
    track.sourceStart = 1;
    registerMusicUndo(controller(), track, QStringLiteral("Add Music"));
    // The preview differs from the committed track in volume, so the comparison below would fail
    // if an export picked up a drag in progress.
    controller().setMusicAdjustmentPreview(withVolume(track, 0.1));
    QCOMPARE(musicTimeline(controller()), std::optional<MusicTrack>(track)); // never the preview

    const QString movie = m_dir.filePath(QStringLiteral("out.mov"));
    media::VideoWriter writer({movie, 32, 32, 10, media::VideoFormat::proRes4444, true});
    // The writer is started before the hand-off, because the music is prepared against a running
    // one.
    QVERIFY(writer.start().ok());
    auto handed = prepareMusicForExport(controller(), writer);
    QVERIFY2(handed.ok(), qPrintable(handed.ok() ? QString() : handed.error()));
    QVERIFY(handed->has_value());
    // Two layers are unwrapped: the result, which may be an error, and the optional inside it,
    // which may hold no music. Both were checked just above.
    const QFileInfo file(**handed);
    QVERIFY2(QRegularExpression(QStringLiteral("^pw-music-[0-9A-F-]{36}$")).match(file.fileName()).hasMatch(),
             qPrintable(file.fileName())); // an asset without extension gives none
    QCOMPARE(read(file.filePath()), m_wav30);
    // The user's music is written out to a temporary file for the export, so neither the group nor
    // others may read it.
    QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // After a successful hand-off the file is the caller's to delete. It has to go here as well
    // because the search for leftovers below expects to find none at all.
    QFile::remove(file.filePath());
    writer.cancel();

    // Music the writer cannot read: an error, and the file is gone.
    addAsset(QStringLiteral("bad.mp3"), QByteArray("not audio").repeated(50), QStringLiteral("audio/mpeg"));
    // The track claims 30 s, but the asset holds only text. registerMusicUndo does not check the
    // sound, so the failure first shows when the export hands the file to the writer.
    MusicTrack bad = newMusicTrack(QStringLiteral("bad.mp3"), QStringLiteral("bad"), 30, 8);
    registerMusicUndo(controller(), bad, QStringLiteral("Replace Music"));
    media::VideoWriter second({m_dir.filePath(QStringLiteral("out2.mov")), 32, 32, 10,
                                   media::VideoFormat::proRes4444, true});
    QVERIFY(second.start().ok());
    auto refused = prepareMusicForExport(controller(), second);
    QVERIFY(!refused.ok());
    const QString tempDir = *files::privateTempDir();
    QCOMPARE(QDir(tempDir).entryList({QStringLiteral("pw-music-*")}, QDir::Files), QStringList());
    second.cancel();

    // Too short to export, or bytes gone: nothing.
    MusicTrack tiny = track;
    // A track of 0.05 s is treated as no music at all for an export, not as an error.
    tiny.duration = 0.05;
    registerMusicUndo(controller(), tiny, QStringLiteral("Trim Music"));
    QVERIFY(!musicTimeline(controller()));
    // The full-length track is put back first, so that the missing bytes are the only reason left
    // for there being nothing to export.
    registerMusicUndo(controller(), track, QStringLiteral("Trim Music"));
    m_document->removeAssets({QStringLiteral("M")});
    QVERIFY(!musicTimeline(controller()));
}

// Supplies the program's main function. The class with Q_OBJECT is declared in a source file, so
// the generated moc code has to be included after it, or its meta-object would be undefined when
// linking.
KINORA_TEST_MAIN(TestMusicCommands)
#include "tst_music_commands.moc"
