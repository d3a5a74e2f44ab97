/*
 * Plays previews of organizer sounds through a real audio output and checks when they start and
 * stop. A press or toggle() hands over a key and bytes, the reading goes on in a thread pool, and
 * playingKey() names the sound once it plays; the row buttons show that same state. initTestCase()
 * makes the two tones the other tests share, so it has to pass first. Two tests go through
 * OrganizerAudioPreview::shared(), which outlives them, and must leave it silent; the others build
 * a preview of their own.
 */
#include "OrganizerRig.h"

#include "library/AssetDeletion.h"
#include "library/DecodedMusicPlayer.h"
#include "library/ToneFile.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerHooks.h"
#include "platform/AudioOutput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Milliseconds. It is the ceiling of a wait, not its length, and half of the long tone's 30 s, so
// that tone cannot run out within one wait.
constexpr int kSoundWait = 15000;

// Goes through a file so that the tests hold a complete WAV in memory. Failures end in qFatal
// because QVERIFY returns without a value, which a function returning QByteArray cannot do.
QByteArray toneBytes(const QString &folder, const QString &name, double seconds)
{
    const QString path = folder + QLatin1Char('/') + name;
    // The wave is 0.3 * sin(2600 t), about 414 Hz (2600 / 2 pi). An empty answer from writeTone
    // means success; anything else is fatal.
    if (!testing::writeTone(path, testing::ToneFormat::wav, seconds, [](double t) { return 0.3 * std::sin(t * 2600); })
             .isEmpty())
        qFatal("cannot write a tone");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read a tone");
    return file.readAll();
}

// A row's button, pressed as a user does.
void press(OrganizerAudioPreviewButton *button)
{
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Holds a pool's one thread until released, so that the reads started meanwhile wait.
class ReaderGate
{
public:
    // Leaves the pool one thread and blocks it: the semaphore starts at zero, so acquire() waits
    // for release(), and reads started after this stay in the queue.
    explicit ReaderGate(QThreadPool &pool)
    {
        pool.setMaxThreadCount(1);
        pool.start([this] { m_open.acquire(); });
    }
    // Also opens the gate when a failed check leaves the test early. Declare a gate after its
    // pool, so that it is destroyed first: QThreadPool's destructor waits for running tasks and
    // would wait forever on a closed gate.
    ~ReaderGate() { release(); }
    void release()
    {
        if (!m_released)
            m_open.release();
        m_released = true;
    }

private:
    QSemaphore m_open;
    bool m_released = false;
};

enum class WhileReading { otherRowPressed, sameRowPressed, assetDeleted, listHidden };

// Which rows the preview is pressed in.
enum class PreviewRowKind { asset, favorite, catalog };

} // namespace

Q_DECLARE_METATYPE(WhileReading)
Q_DECLARE_METATYPE(PreviewRowKind)

class TestOrganizerAudioPreview : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs it before the other slots and skips them if it fails. A slot ending in _data is
    // no test itself: it fills the table for its namesake, which runs once per row.
    void initTestCase();
    void oneSoundAtATime();
    void theEndGivesTheButtonBack();
    void anOldPlayersEndChangesNothing();
    void missingBytesStopTheOtherPreview();
    void whatHappensWhileTheBytesAreRead_data();
    void whatHappensWhileTheBytesAreRead();
    void everyKindOfRowPlays_data();
    void everyKindOfRowPlays();
    void deletingThePreviewedAssetStopsIt();
    void closingTheListStopsItsPreview_data();
    void closingTheListStopsItsPreview();
    void onlyPlayableTypesHaveAButton_data();
    void onlyPlayableTypesHaveAButton();

private:
    QTemporaryDir m_files;
    QByteArray m_long;
    QByteArray m_short;
};

void TestOrganizerAudioPreview::initTestCase()
{
    QVERIFY(m_files.isValid());
    // Without an output nothing would play and the waits for a sound would each run to their
    // limit; this fails at once and says why.
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "the test's sound server has no output");
    m_long = toneBytes(m_files.path(), QStringLiteral("long.wav"), 30);
    m_short = toneBytes(m_files.path(), QStringLiteral("short.wav"), 0.6);
}

void TestOrganizerAudioPreview::oneSoundAtATime()
{
    OrganizerRig rig;
    OrganizerAudioPreview preview;
    rig.env.audioPreview = &preview;
    rig.assets.asset(QStringLiteral("a.wav"), QStringLiteral("audio/wav"), m_long);
    rig.assets.asset(QStringLiteral("b.wav"), QStringLiteral("audio/wav"), m_long);
    OrganizerItemRow a(rig.item(QStringLiteral("a.wav")), rig.env);
    OrganizerItemRow b(rig.item(QStringLiteral("b.wav")), rig.env);
    // The same asset in a second place shows the same state.
    OrganizerItemRow aAgain(rig.item(QStringLiteral("a.wav")), rig.env);
    for (QWidget *row : {static_cast<QWidget *>(&a), static_cast<QWidget *>(&b), static_cast<QWidget *>(&aAgain)})
        row->show();

    press(a.previewButton());
    QTRY_VERIFY_WITH_TIMEOUT(a.previewButton()->isPlaying(), kSoundWait);
    // Never pressed itself: both rows stand for the file name a.wav, and the playing key is that
    // name.
    QVERIFY(aAgain.previewButton()->isPlaying());
    QCOMPARE(a.previewButton()->toolTip(), QStringLiteral("Pause"));
    QCOMPARE(a.previewButton()->accessibleName(), QStringLiteral("Pause preview"));
    // The null sink takes the sound.
    QTRY_VERIFY_WITH_TIMEOUT(preview.player()->decodedSecondsPlayed() > 0.1, kSoundWait);

    press(b.previewButton());
    // Checked without waiting: the old sound stops in the press itself, not when the new one is
    // ready.
    QVERIFY(!a.previewButton()->isPlaying());
    QCOMPARE(a.previewButton()->toolTip(), QStringLiteral("Preview"));
    QTRY_VERIFY_WITH_TIMEOUT(b.previewButton()->isPlaying(), kSoundWait);
    QCOMPARE(preview.playingKey(), std::optional<QString>(QStringLiteral("b.wav")));

    // The same row again stops it.
    press(b.previewButton());
    QVERIFY(!b.previewButton()->isPlaying());
    QVERIFY(!preview.playingKey());
    QVERIFY(!preview.player());
}

void TestOrganizerAudioPreview::theEndGivesTheButtonBack()
{
    OrganizerRig rig;
    OrganizerAudioPreview preview;
    rig.env.audioPreview = &preview;
    rig.assets.asset(QStringLiteral("short.wav"), QStringLiteral("audio/wav"), m_short);
    OrganizerItemRow row(rig.item(QStringLiteral("short.wav")), rig.env);
    row.show();
    // The button shows "Pause" for at most the 0.6 s of the sound: every state it takes is
    // recorded, as a loaded machine may show both within one look at the button.
    QStringList shown;
    // The button must already show its new state when this slot reads it. Qt calls a signal's
    // slots in the order of connection, so whatever the row connected in its constructor has run
    // by then.
    connect(&preview, &OrganizerAudioPreview::playingKeyChanged, this,
            [&shown, &row] { shown << row.previewButton()->toolTip(); });
    press(row.previewButton());
    // Two changes are due: the start, recorded as Pause, and the sound running out, recorded as
    // Preview.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, kSoundWait);
    QCOMPARE(shown, (QStringList{QStringLiteral("Pause"), QStringLiteral("Preview")}));
    QVERIFY(!row.previewButton()->isPlaying());
    QVERIFY(!preview.playingKey());
    QCOMPARE(row.previewButton()->toolTip(), QStringLiteral("Preview"));
}

void TestOrganizerAudioPreview::anOldPlayersEndChangesNothing()
{
    OrganizerAudioPreview preview;
    // The short sound plays before the long one replaces it.
    preview.toggle(QStringLiteral("short"), AssetBytes(m_short));
    QTRY_COMPARE_WITH_TIMEOUT(preview.playingKey(), std::optional<QString>(QStringLiteral("short")), kSoundWait);
    preview.toggle(QStringLiteral("long"), AssetBytes(m_long));
    QTRY_COMPARE_WITH_TIMEOUT(preview.playingKey(), std::optional<QString>(QStringLiteral("long")), kSoundWait);
    // Well past where the short sound would have ended, the long one still plays.
    QTRY_VERIFY_WITH_TIMEOUT(preview.player()->currentTime() > 1.2, kSoundWait);
    // The time just reached, 1.2 s, is twice the short sound's 0.6 s, so an end notice from the
    // replaced player would have cleared the key by now.
    QCOMPARE(preview.playingKey(), std::optional<QString>(QStringLiteral("long")));
    preview.stopAll();
}

void TestOrganizerAudioPreview::missingBytesStopTheOtherPreview()
{
    // Three ways to have nothing to play: no bytes, bytes that are no sound, and a file that is
    // not there. Before each, "one" is toggled anew; that starts it because the round before left
    // nothing playing.
    OrganizerAudioPreview preview;
    preview.toggle(QStringLiteral("one"), AssetBytes(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    preview.toggle(QStringLiteral("gone"), std::nullopt);
    QVERIFY(!preview.playingKey());
    QVERIFY(!preview.player());
    // Bytes that hold no sound: the same.
    preview.toggle(QStringLiteral("one"), AssetBytes(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    // 13 characters repeated 50 times: 650 bytes without a WAV header. "one" must stop at once, so
    // that is checked before the wait for the reading to end.
    preview.toggle(QStringLiteral("noise"), AssetBytes(QByteArray("no sound here").repeated(50)));
    QVERIFY(!preview.playingKey());
    QTRY_VERIFY(!preview.isReading());
    QVERIFY(!preview.playingKey());
    QVERIFY(!preview.player());
    // A file that cannot be read: the same, and a second press of that row starts nothing.
    preview.toggle(QStringLiteral("one"), AssetBytes(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    preview.toggle(QStringLiteral("unreadable"), PreviewBytes::ofFile(m_files.filePath(QStringLiteral("none.wav"))));
    QVERIFY(!preview.playingKey());
    QTRY_VERIFY(!preview.isReading());
    QVERIFY(!preview.playingKey());
    QVERIFY(!preview.player());
}

void TestOrganizerAudioPreview::whatHappensWhileTheBytesAreRead_data()
{
    // The keys that start to play, in order: b.wav alone when the other row is pressed, none in
    // the other three cases. Since each event overtakes the read of a.wav, that key is never
    // listed.
    QTest::addColumn<WhileReading>("event");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("another row pressed") << WhileReading::otherRowPressed << QStringList{QStringLiteral("b.wav")};
    QTest::newRow("the same row pressed again") << WhileReading::sameRowPressed << QStringList{};
    QTest::newRow("the asset deleted") << WhileReading::assetDeleted << QStringList{};
    QTest::newRow("the list hidden") << WhileReading::listHidden << QStringList{};
}

// A press returns before the bytes are read; whatever happens meanwhile, the read that ends
// late never plays.
void TestOrganizerAudioPreview::whatHappensWhileTheBytesAreRead()
{
    QFETCH(WhileReading, event);
    QFETCH(QStringList, heard);
    OrganizerRig rig;
    QThreadPool readers;
    OrganizerAudioPreview preview(readers);
    rig.env.audioPreview = &preview;
    rig.assets.controller().hooks().forgetOrganizerAsset = [&preview](const QString &filename) {
        preview.stop(filename);
    };
    // The hook refers to preview, which is destroyed before rig. The guard, declared after both,
    // clears the hook while preview still exists, even when a failed check returns early.
    const auto unhook = qScopeGuard([&rig] { rig.assets.controller().hooks().forgetOrganizerAsset = {}; });
    rig.assets.asset(QStringLiteral("a.wav"), QStringLiteral("audio/wav"), m_long);
    rig.assets.asset(QStringLiteral("b.wav"), QStringLiteral("audio/wav"), m_long);
    OrganizerItemRow a(rig.item(QStringLiteral("a.wav")), rig.env);
    OrganizerItemRow b(rig.item(QStringLiteral("b.wav")), rig.env);
    a.show();
    b.show();
    // The list that holds them.
    FloatingOrganizerCard card(library::OrganizerBucket::audio,
                               {rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    card.environment().audioPreview = &preview;
    card.show();
    QStringList keys;
    // Keeps the keys that begin to play and leaves out changes to no key, so even a sound that
    // played for a moment is found at the end.
    connect(&preview, &OrganizerAudioPreview::playingKeyChanged, this, [&] {
        if (const std::optional<QString> key = preview.playingKey())
            keys << *key;
    });

    ReaderGate gate(readers);
    press(a.previewButton());
    QVERIFY(preview.isReading());
    QVERIFY(!preview.playingKey());
    QCOMPARE(a.previewButton()->toolTip(), QStringLiteral("Preview"));
    switch (event) {
    case WhileReading::otherRowPressed:
        press(b.previewButton());
        // Still reading, but now for b: its request has taken the place of a's, whose task may
        // stay queued until the gate opens.
        QVERIFY(preview.isReading());
        break;
    case WhileReading::sameRowPressed:
        press(a.previewButton());
        QVERIFY(!preview.isReading());
        break;
    case WhileReading::assetDeleted:
        QVERIFY(library::deleteAsset(rig.assets.controller(), rig.item(QStringLiteral("a.wav"))));
        QVERIFY(!preview.isReading());
        break;
    case WhileReading::listHidden:
        // The rows a and b have no parent and stay visible; it is the card that gives up the read
        // as it hides.
        card.hide();
        QVERIFY(!preview.isReading());
        break;
    }
    gate.release();
    // Every read has answered once the pool is idle and the answers posted to this thread
    // are delivered.
    QVERIFY(readers.waitForDone(kSoundWait));
    QCoreApplication::processEvents();
    QVERIFY(!preview.isReading());
    if (heard.isEmpty()) {
        QVERIFY(!preview.player());
        QVERIFY(!preview.playingKey());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(preview.playingKey(), std::optional<QString>(heard.last()), kSoundWait);
        QVERIFY(b.previewButton()->isPlaying());
        QVERIFY(!a.previewButton()->isPlaying());
    }
    // The whole history must match, {b.wav} or nothing. A late a.wav would show up here even if
    // another sound had replaced it at once.
    QCOMPARE(keys, heard);
    preview.stopAll();
}

void TestOrganizerAudioPreview::everyKindOfRowPlays_data()
{
    QTest::addColumn<PreviewRowKind>("kind");
    QTest::addColumn<bool>("fileMissing");
    QTest::newRow("asset") << PreviewRowKind::asset << false;
    QTest::newRow("favourite") << PreviewRowKind::favorite << false;
    QTest::newRow("favourite without its file") << PreviewRowKind::favorite << true;
    QTest::newRow("catalogue track") << PreviewRowKind::catalog << false;
}

// Each row's button plays its own bytes through the sink; a row whose file is gone stops
// the other preview and plays nothing.
void TestOrganizerAudioPreview::everyKindOfRowPlays()
{
    QFETCH(PreviewRowKind, kind);
    QFETCH(bool, fileMissing);
    OrganizerRig rig;
    OrganizerAudioPreview preview;
    rig.env.audioPreview = &preview;
    std::unique_ptr<QWidget> row;
    OrganizerAudioPreviewButton *button = nullptr;
    QString key;
    switch (kind) {
    case PreviewRowKind::asset: {
        rig.assets.asset(QStringLiteral("a.wav"), QStringLiteral("audio/wav"), m_long);
        auto *asset = new OrganizerItemRow(rig.item(QStringLiteral("a.wav")), rig.env);
        row.reset(asset);
        button = asset->previewButton();
        key = QStringLiteral("a.wav");
        break;
    }
    case PreviewRowKind::favorite: {
        const FavoriteItem item = rig.favorite(QStringLiteral("Tone.wav"), QStringLiteral("audio/wav"), m_long);
        if (fileMissing)
            QVERIFY(QFile::remove(rig.favoritePath(item)));
        auto *favorite = new FavoriteItemRow(item, false, rig.env);
        row.reset(favorite);
        button = favorite->previewButton();
        // A favourite's key comes from its id, not its file name: upper case and without braces,
        // so {0a1b...} gives favorite-0A1B...
        key = QStringLiteral("favorite-") + item.id.toString(QUuid::WithoutBraces).toUpper();
        break;
    }
    case PreviewRowKind::catalog: {
        const MediaCatalog::Track track = MediaCatalog::shared().music.first();
        auto *catalog = new CatalogMusicRow(track, rig.env);
        row.reset(catalog);
        button = catalog->previewButton();
        key = catalogPreviewKey(track);
        break;
    }
    }
    // No layout sizes a row that stands alone. The height is at least 48: a row of 30 becomes 48,
    // one of 60 stays.
    row->resize(320, std::max(row->height(), 48));
    row->show();
    // The catalogue row shows its button under the pointer.
    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    // Sent by hand, as no real pointer moves here, and to all kinds alike; press() fails on a
    // button that is not visible.
    QApplication::sendEvent(row.get(), &enter);

    preview.toggle(QStringLiteral("other"), AssetBytes(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    press(button);
    QVERIFY(!preview.playingKey());
    if (fileMissing) {
        QTRY_VERIFY(!preview.isReading());
        QVERIFY(!preview.player());
        QVERIFY(!button->isPlaying());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(preview.playingKey(), std::optional<QString>(key), kSoundWait);
        QVERIFY(button->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(preview.player()->decodedSecondsPlayed() > 0.1, kSoundWait);
    }
    preview.stopAll();
}

void TestOrganizerAudioPreview::deletingThePreviewedAssetStopsIt()
{
    OrganizerRig rig;
    installOrganizerHooks(rig.assets.controller());
    // installOrganizerHooks() ties deletions to the shared preview, so a preview local to the test
    // would not be stopped.
    OrganizerAudioPreview &preview = OrganizerAudioPreview::shared();
    rig.assets.asset(QStringLiteral("a.wav"), QStringLiteral("audio/wav"), m_long);
    rig.assets.asset(QStringLiteral("b.wav"), QStringLiteral("audio/wav"), m_long);
    preview.toggle(QStringLiteral("a.wav"), library::assetBytes(rig.assets.controller(), QStringLiteral("a.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    // Another asset goes: the preview plays on.
    QVERIFY(library::deleteAsset(rig.assets.controller(), rig.item(QStringLiteral("b.wav"))));
    QCOMPARE(preview.playingKey(), std::optional<QString>(QStringLiteral("a.wav")));
    QVERIFY(library::deleteAsset(rig.assets.controller(), rig.item(QStringLiteral("a.wav"))));
    QVERIFY(!preview.playingKey());
    QVERIFY(!preview.player());
}

void TestOrganizerAudioPreview::closingTheListStopsItsPreview_data()
{
    QTest::addColumn<library::OrganizerBucket>("bucket");
    QTest::addColumn<bool>("stops");
    QTest::newRow("Audio") << library::OrganizerBucket::audio << true;
    QTest::newRow("Favorites") << library::OrganizerBucket::favorites << true;
    QTest::newRow("Images") << library::OrganizerBucket::images << false;
}

void TestOrganizerAudioPreview::closingTheListStopsItsPreview()
{
    QFETCH(library::OrganizerBucket, bucket);
    QFETCH(bool, stops);
    OrganizerRig rig;
    OrganizerAudioPreview &preview = OrganizerAudioPreview::shared();
    // On the heap, so that the test can delete it midway. It is given no preview and works with
    // the shared one.
    auto *card = new FloatingOrganizerCard(bucket, {rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    card->show();
    // No row has the key "held": closing the list stops whatever is playing, not just a sound of
    // its rows.
    preview.toggle(QStringLiteral("held"), AssetBytes(m_long));
    QTRY_VERIFY_WITH_TIMEOUT(preview.playingKey(), kSoundWait);
    delete card;
    // For Images the key is still there, so !playingKey() is false, as is stops; for Audio and
    // Favorites both are true.
    QCOMPARE(!preview.playingKey(), stops);
    preview.stopAll();
}

void TestOrganizerAudioPreview::onlyPlayableTypesHaveAButton_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("button");
    QTest::newRow("audio/mpeg") << "audio/mpeg" << true;
    QTest::newRow("audio/wav") << "audio/wav" << true;
    QTest::newRow("audio/ogg") << "audio/ogg" << false;
    QTest::newRow("image/png") << "image/png" << false;
    QTest::newRow("video/mp4") << "video/mp4" << false;
}

void TestOrganizerAudioPreview::onlyPlayableTypesHaveAButton()
{
    QFETCH(QString, mediaType);
    QFETCH(bool, button);
    OrganizerRig rig;
    OrganizerAudioPreview preview;
    rig.env.audioPreview = &preview;
    // The name has no extension and no bytes are given, so the media type has to decide.
    rig.assets.asset(QStringLiteral("file"), mediaType);
    OrganizerItemRow row(rig.item(QStringLiteral("file")), rig.env);
    const FavoriteItem favorite = rig.favorite(QStringLiteral("Fav"), mediaType, QByteArray("bytes"));
    FavoriteItemRow favoriteRow(favorite, false, rig.env);
    row.show();
    favoriteRow.show();
    // isVisible() is false for a child of a hidden widget, so without the show() calls above the
    // false cases would pass for the wrong reason.
    QCOMPARE(row.previewButton()->isVisible(), button);
    QCOMPARE(favoriteRow.previewButton()->isVisible(), button);
}

namespace {

// Ends like the application: the test itself plays through Qt Multimedia.
int runOrganizerAudioPreview(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        // The block destroys the test, and with it the folder of m_files, before
        // audio::endProcess() takes the status; no return follows that call.
        TestOrganizerAudioPreview test;
        status = QTest::qExec(&test, argc, argv);
    }
    audio::endProcess(status);
}

} // namespace
KINORA_TEST_ENTRY(runOrganizerAudioPreview)
#include "tst_organizer_audio_preview.moc"
