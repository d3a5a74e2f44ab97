// The music lane under the scene tiles, driven as a user drives it: offscreen, on a real
// controller over a fake page, with real audio in the document. The clip's place and width,
// the two handles, renaming, the context menu's "Delete", organizer drops and drags that
// never see their release.
#include "controller/EditFixture.h"
#include "library/FakeMusicPlayer.h"
#include "library/ToneFile.h"
#include "support/DragEvents.h"

#include "document/FavoritesStore.h"
#include "library/AssetQueries.h"
#include "library/MusicCommands.h"
#include "library/MusicSession.h"
#include "library/OrganizerDrag.h"
#include "platform/ui/Haptics.h"
#include "strip/MusicLaneView.h"
#include "strip/SceneLaneArea.h"
#include "strip/SceneStripView.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"

#include <cmath>

using namespace kinora;
using namespace kinora::library;
using namespace kinora::strip;
using namespace kinora::testing;

namespace {

// A 440 Hz sine between -0.5 and 0.5, with `t` in seconds; initTestCase() hands it to writeTone().
double musicLaneTone(double t)
{
    return 0.5 * std::sin(2 * M_PI * 440 * t);
}

// How a rename ends. `blank` presses Return just as `returnKey` does and differs only in the typed
// text, three spaces.
enum class RenameEnd { returnKey, focusLoss, escape, blank };
// What the lane meets in place of the button's release while a handle is being dragged.
enum class LostRelease { moveWithButtonUp, windowDeactivated, laneHidden };
// What is dragged onto the lane: assets of the document, a favourite kept outside it, and
// catalogue tracks known by name alone.
enum class MusicPayload { wavAsset, oggAsset, pictureAsset, brokenAudioAsset, wavFavorite, oggTrack, unknownTrack };

} // namespace

// QFETCH and addColumn() carry the enums in a QVariant, which needs these declarations; the macro
// has to stand outside every namespace.
Q_DECLARE_METATYPE(RenameEnd)
Q_DECLARE_METATYPE(LostRelease)
Q_DECLARE_METATYPE(MusicPayload)

class MusicLaneTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The 30 s WAV file's bytes, read once in initTestCase() and only read after that. Some tests
    // store them under another media type on purpose.
    QByteArray m_wav30;
    // New for each test, so undo steps, music and selection do not carry over. The strip refers to
    // its controller and must be gone before it.
    std::unique_ptr<EditFixture> m_fixture;
    std::unique_ptr<SceneStripView> m_strip;
    OrganizerDragSlot m_slot;
    const QUuid m_window = QUuid::createUuid();
    std::unique_ptr<FavoritesStore> m_favorites;
    // Counts through the whole run and is not reset between tests; compare with a count taken
    // beforehand.
    ui::CountingHapticPerformer m_haptics;
    // Raised by the callback given to the strip each time the lane asks for the music bucket;
    // init() sets it back to 0.
    int m_bucketOpened = 0;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    UndoManager &undo() { return m_fixture->undo; }
    // Usable only after showStrip(), which creates the strip; init() leaves it null.
    MusicLaneView *lane() { return m_strip->musicLane(); }

    // Scenes of the given lengths, the strip shown 1000 px wide.
    void showStrip(const QList<double> &durations)
    {
        // One letter for each length: {10, 10} gives scenes "A" and "B" and a project of 20 s.
        QStringList labels;
        for (qsizetype i = 0; i < durations.size(); ++i)
            labels << QString(QChar(char16_t(u'A' + i)));
        m_fixture->scenes(labels, durations);
        // Set before any music is added, so the session gets fake players and not real ones.
        MusicSession::of(controller()).setPlayerFactory(
            [](const AssetBytes &) { return std::make_unique<FakeMusicPlayer>(); });
        m_strip = std::make_unique<SceneStripView>(controller(), [this] { ++m_bucketOpened; });
        // The strip is handed plain pointers to the slot, the favourites and the haptics, so these
        // must outlive it. Drags are delivered to the lane as events, so no `execDrag` is given.
        m_strip->setDragServices(
            {.slot = &m_slot, .window = m_window, .favorites = m_favorites.get(), .haptics = &m_haptics, .execDrag = {}});
        m_strip->resize(1000, m_strip->sizeHint().height());
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }

    // Stores the bytes and lists the entry, then returns the filename so that the call can be
    // nested in a lookup. The media type is recorded as given, whatever the bytes hold. The
    // original name becomes "Song M.wav" for "M.wav", which rename() expects to find. A failure
    // ends the program, since no test could go on without its asset.
    QString storeAsset(const QString &filename, const QByteArray &bytes, const QString &mediaType)
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        entry.originalName = QStringLiteral("Song ") + filename;
        entry.mediaType = mediaType;
        if (!m_fixture->document->setAsset(filename, AssetBytes(bytes)) || !m_fixture->document->appendAssetEntry(entry))
            qFatal("cannot store an asset");
        return filename;
    }

    // The 30 s song as the music, then the given fields of the track.
    void addSong(double sourceStart, double duration, double fadeIn = 0, double fadeOut = 0)
    {
        const QString name = storeAsset(QStringLiteral("M.wav"), m_wav30, QStringLiteral("audio/wav"));
        // The music is first added the way the application adds it and then changed on a copy,
        // which is registered as a step of its own. The undo stack is therefore not empty
        // afterwards: tests must take their count after this call.
        QVERIFY(addMusic(controller(), *musicCandidate(*m_fixture->document, name)));
        MusicTrack track = *project().musicTrack();
        track.sourceStart = sourceStart;
        track.duration = duration;
        track.fadeIn = fadeIn;
        track.fadeOut = fadeOut;
        QVERIFY(registerMusicUndo(controller(), track, QStringLiteral("Setup")));
        // The tests begin with the music unselected, and with queued work done before they read
        // the undo count.
        controller().setSelection({});
        QCoreApplication::processEvents();
    }

    // The pointer over the clip, which shows the handles.
    void hoverClip()
    {
        // No button is held, so this is a hover and not a drag. Without it the handle rectangles
        // are empty and a press at their centre would miss.
        sendMouse(lane(), QEvent::MouseMove, lane()->clipRect().center(), Qt::NoButton);
        QVERIFY(lane()->isHovered());
    }

    // Where a time of the project lies in the lane: on a lane 1000 px wide and a project of 20 s,
    // 3 s is at x = 150. The scale is the project's length, not the song's, so there must be
    // scenes.
    double xForSeconds(double seconds) { return lane()->width() * seconds / project().totalDuration(); }

private slots:
    // Writing and reading back the tone happens once for all tests. Its 30 s exceed the 20 s
    // projects below, so there it is the project's end, not the song's, that a lengthening trim
    // meets.
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.wav"));
        const QString error = writeTone(path, ToneFormat::wav, 30, musicLaneTone);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_wav30 = file.readAll();
    }

    // The strip is not made here, because each test chooses its scenes through showStrip().
    void init()
    {
        m_fixture = std::make_unique<EditFixture>();
        m_favorites = std::make_unique<FavoritesStore>(m_dir.filePath(QStringLiteral("favorites")));
        m_bucketOpened = 0;
    }

    // The strip goes first: it refers to the fixture's controller and to the favourites.
    void cleanup()
    {
        m_strip.reset();
        m_fixture.reset();
        m_favorites.reset();
    }

    void clipWidthAndShift_data()
    {
        QTest::addColumn<QList<double>>("scenes");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("left");  // as a share of the lane
        QTest::addColumn<double>("width"); // as a share of the lane; negative: in pixels
        // 5 s of a 20 s project take a quarter of the lane.
        QTest::newRow("shorter than the project") << QList<double>{10, 10} << 5.0 << 0.0 << 0.25;
        QTest::newRow("as long as the project") << QList<double>{10, 10} << 20.0 << 0.0 << 1.0;
        // 1 s of 60 would be under 17 px on a lane of 1000 px, so the minimum width applies. It
        // does not scale with the lane, hence the negative value, which stands for pixels.
        QTest::newRow("a short song keeps 44 px") << QList<double>{30, 30} << 1.0 << 0.0 << -44.0;
    }

    void clipWidthAndShift()
    {
        QFETCH(QList<double>, scenes);
        QFETCH(double, duration);
        QFETCH(double, left);
        QFETCH(double, width);
        showStrip(scenes);
        addSong(0, duration);
        const QRectF clip = lane()->clipRect();
        const double laneWidth = lane()->width();
        QCOMPARE(clip.left(), left * laneWidth);
        // A negative column is turned into pixels (-44 becomes 44); the others are multiplied by
        // the lane's width.
        QCOMPARE(clip.width(), width < 0 ? -width : width * laneWidth);
        // The lane spans the scene lane's width: one time scale for both.
        QCOMPARE(lane()->width(), m_strip->laneArea()->width());
        QCOMPARE(lane()->geometry().left(), m_strip->laneArea()->geometry().left());
    }

    void clicksSelectAndOpenTheBucket()
    {
        // With 5 s of 20 the clip added below covers the lane's first quarter, so the click at x =
        // 600 misses it and the one at x = 100 hits it.
        showStrip({10, 10});
        // The empty lane opens the organizer's music bucket.
        sendMouse(lane(), QEvent::MouseButtonPress, QPointF(500, 14), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(500, 14), Qt::NoButton);
        QCOMPARE(m_bucketOpened, 1);
        addSong(0, 5);
        // Beyond the clip's end nothing happens; on it the music is selected.
        sendMouse(lane(), QEvent::MouseButtonPress, QPointF(600, 14), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(600, 14), Qt::NoButton);
        QVERIFY(!controller().isMusicTrackSelected());
        // Still 1: once there is music, a click on the free part of the lane no longer opens the
        // bucket.
        QCOMPARE(m_bucketOpened, 1);
        sendMouse(lane(), QEvent::MouseButtonPress, QPointF(100, 14), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(100, 14), Qt::NoButton);
        QVERIFY(controller().isMusicTrackSelected());
        QCOMPARE(m_bucketOpened, 1);
    }

    void tailDragIsOneTrimStep()
    {
        showStrip({10, 10});
        // Fades of 2 s and 5 s are chosen so that a trim to 3 s cannot keep both: the fade-out is
        // cut to 3 s and leaves nothing for the fade-in.
        addSong(0, 20, 2, 5);
        QVERIFY(lane()->tailHandleRect().isEmpty());
        hoverClip();
        const QRectF tail = lane()->tailHandleRect();
        QCOMPARE(tail.width(), 12.0);
        QCOMPARE(tail.right(), lane()->clipRect().right());
        // Over a handle the pointer says it resizes sideways.
        sendMouse(lane(), QEvent::MouseMove, tail.center(), Qt::NoButton);
        QCOMPARE(lane()->cursor().shape(), Qt::SplitHCursor);
        // Counted after addSong(), whose own steps must not be mistaken for the drag's.
        const int steps = undo().undoCount();
        sendMouse(lane(), QEvent::MouseButtonPress, tail.center(), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseMove, QPointF(xForSeconds(3), 14), Qt::LeftButton);
        // Previewed live, recorded nowhere.
        QCOMPARE(lane()->resizePreview()->duration, 3.0);
        QCOMPARE(lane()->durationText(), QStringLiteral("3s"));
        // The controller carries the same preview as the lane, while the project's track stays at
        // 20 s until the release.
        QCOMPARE(controller().musicAdjustmentPreview()->duration, 3.0);
        QCOMPARE(project().musicTrack()->duration, 20.0);
        QCOMPARE(lane()->clipRect().width(), xForSeconds(3));
        // The waveform fades to its adjusting picture, and back after the release.
        QTRY_COMPARE(lane()->adjustingAmount(), 1.0);
        // The handles stay while the pointer is away from the clip.
        sendMouse(lane(), QEvent::MouseMove, QPointF(xForSeconds(8), 14), Qt::LeftButton);
        QCOMPARE(lane()->durationText(), QStringLiteral("8s"));
        QVERIFY(!lane()->tailHandleRect().isEmpty());
        // Back to 3 s before letting go, so that the release commits this length and not the 8 s
        // passed on the way.
        sendMouse(lane(), QEvent::MouseMove, QPointF(xForSeconds(3), 14), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(xForSeconds(3), 14), Qt::NoButton);
        QCoreApplication::processEvents();
        // Three moves and a release make one step, which holds the length and both fades; the
        // single undo below therefore brings back the 5 s fade-out together with the 20 s.
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Trim Music"));
        const MusicTrack trimmed = *project().musicTrack();
        QCOMPARE(trimmed.duration, 3.0);
        // The fades fit into the new length, the fade-out first.
        QCOMPARE(trimmed.fadeOut, 3.0);
        QCOMPARE(trimmed.fadeIn, 0.0);
        QVERIFY(!lane()->resizePreview());
        QVERIFY(!controller().musicAdjustmentPreview());
        QTRY_COMPARE(lane()->adjustingAmount(), 0.0);
        QVERIFY(undo().undo());
        QCOMPARE(project().musicTrack()->duration, 20.0);
        QCOMPARE(project().musicTrack()->fadeOut, 5.0);
    }

    void tailSnapsTickOnce()
    {
        showStrip({10, 10});
        addSong(0, 10);
        hoverClip();
        // The performer counts across tests, so the cue is measured from here. The press alone
        // must not add to it.
        const int ticks = m_haptics.alignmentCount();
        sendMouse(lane(), QEvent::MouseButtonPress, lane()->tailHandleRect().center(), Qt::LeftButton);
        QCOMPARE(m_haptics.alignmentCount(), ticks);
        // Up to the project's end, then past the lane's end: one cue.
        sendMouse(lane(), QEvent::MouseMove, QPointF(lane()->width() - 2, 14), Qt::LeftButton);
        // On a lane of 1000 px, 2 px are 0.04 s, so the pointer is at 19.96 s and the length snaps
        // to the project's 20 s.
        QCOMPARE(lane()->durationText(), QStringLiteral("20s  = project"));
        sendMouse(lane(), QEvent::MouseMove, QPointF(lane()->width() + 40, 14), Qt::LeftButton);
        // The length stays at the same snap although the pointer moved on, so no second cue is
        // given.
        QCOMPARE(m_haptics.alignmentCount(), ticks + 1);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(lane()->width() + 40, 14), Qt::NoButton);
        // The release lies 40 px past the lane's end, yet the recorded length stops at the
        // project's.
        QCOMPARE(project().musicTrack()->duration, 20.0);
    }

    void headTrimEndsAtTheProjectStart()
    {
        showStrip({10, 10});
        addSong(0, 20);
        hoverClip();
        const QRectF head = lane()->headHandleRect();
        QCOMPARE(head.left(), lane()->clipRect().left());
        const int steps = undo().undoCount();
        // The moves are given from the press point, so where in the handle it was caught does not
        // count.
        const QPointF press = head.center();
        sendMouse(lane(), QEvent::MouseButtonPress, press, Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseMove, press + QPointF(xForSeconds(5), 0), Qt::LeftButton);
        QCOMPARE(lane()->resizePreview()->sourceStart, 5.0);
        // What the head gives up is added to the start: 0 + 5 = 5 s and 20 - 5 = 15 s. The end in
        // the song stays at 20 s.
        QCOMPARE(lane()->resizePreview()->duration, 15.0);
        QCOMPARE(controller().musicAdjustmentPreview()->sourceStart, 5.0);
        // The leading edge follows; the trailing edge stays.
        QCOMPARE(lane()->clipRect().left(), xForSeconds(5));
        QCOMPARE(lane()->clipRect().right(), xForSeconds(20));
        sendMouse(lane(), QEvent::MouseButtonRelease, press + QPointF(xForSeconds(5), 0), Qt::NoButton);
        QCoreApplication::processEvents();
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Trim Music"));
        // The commit stores the previewed values; only the clip's place differs, for the music
        // plays from the project's start again.
        QCOMPARE(project().musicTrack()->sourceStart, 5.0);
        QCOMPARE(project().musicTrack()->duration, 15.0);
        QVERIFY(!controller().musicAdjustmentPreview());
        // The clip slides back to the project's start.
        QTRY_COMPARE(lane()->clipRect().left(), 0.0);
        QCOMPARE(lane()->clipRect().width(), xForSeconds(15));
    }

    void missingReleaseLeavesNothingLive_data()
    {
        QTest::addColumn<LostRelease>("how");
        QTest::newRow("a move with the button up") << LostRelease::moveWithButtonUp;
        QTest::newRow("the window deactivated") << LostRelease::windowDeactivated;
        QTest::newRow("the lane hidden") << LostRelease::laneHidden;
    }

    void missingReleaseLeavesNothingLive()
    {
        QFETCH(LostRelease, how);
        showStrip({10, 10});
        addSong(0, 20);
        // Both handles in turn on the same strip. An abandoned drag must leave the track as it
        // was, so the second round starts from the same state as the first.
        for (const bool tail : {true, false}) {
            hoverClip();
            const MusicTrack before = *project().musicTrack();
            const int steps = undo().undoCount();
            const QPointF press = tail ? lane()->tailHandleRect().center() : lane()->headHandleRect().center();
            sendMouse(lane(), QEvent::MouseButtonPress, press, Qt::LeftButton);
            // The tail goes 6 s to the left, which shortens the clip. For the head the sign turns:
            // minus -4 s is 4 s to the right, which cuts the beginning.
            sendMouse(lane(), QEvent::MouseMove, press - QPointF(xForSeconds(tail ? 6 : -4), 0), Qt::LeftButton);
            QVERIFY(lane()->resizePreview());
            QVERIFY(controller().musicAdjustmentPreview());
            switch (how) {
            case LostRelease::moveWithButtonUp:
                // A move without a button tells the lane that the release happened where it could
                // not see it.
                sendMouse(lane(), QEvent::MouseMove, press, Qt::NoButton);
                break;
            case LostRelease::windowDeactivated: {
                QEvent deactivate(QEvent::WindowDeactivate);
                QApplication::sendEvent(lane(), &deactivate);
                break;
            }
            case LostRelease::laneHidden:
                // Hiding the strip hides the lane inside it, without an event being sent to the
                // lane by hand.
                m_strip->hide();
                break;
            }
            QVERIFY(!lane()->resizePreview());
            QVERIFY(!controller().musicAdjustmentPreview());
            QCOMPARE(*project().musicTrack(), before);
            // A release that comes after all commits nothing either.
            sendMouse(lane(), QEvent::MouseButtonRelease, press, Qt::NoButton);
            QCoreApplication::processEvents();
            QCOMPARE(undo().undoCount(), steps);
            QCOMPARE(*project().musicTrack(), before);
            // The round for the other handle needs a visible lane to hover and press.
            if (how == LostRelease::laneHidden) {
                m_strip->show();
                QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
            }
        }
    }

    void rename_data()
    {
        QTest::addColumn<RenameEnd>("end");
        QTest::addColumn<QString>("name");
        QTest::newRow("Return saves") << RenameEnd::returnKey << QStringLiteral("Intro");
        QTest::newRow("focus loss saves") << RenameEnd::focusLoss << QStringLiteral("Intro");
        // The column holds the name expected at the end, here the one storeAsset() gave the song.
        QTest::newRow("Escape keeps the old name") << RenameEnd::escape << QStringLiteral("Song M.wav");
        QTest::newRow("spaces only are ignored") << RenameEnd::blank << QStringLiteral("Song M.wav");
    }

    void rename()
    {
        QFETCH(RenameEnd, end);
        QFETCH(QString, name);
        showStrip({10, 10});
        addSong(0, 20);
        // It takes the keyboard focus from the name field, which is how the focus-loss row ends
        // the rename.
        auto *other = new QLineEdit(m_strip.get()); // somewhere else to click
        other->show();
        // Keyboard focus exists only in an active window; without this the wait for the field's
        // focus would run out.
        QVERIFY(kinora::testing::makeActive(*m_strip));
        hoverClip();
        QTest::mouseDClick(lane(), Qt::LeftButton, Qt::NoModifier, lane()->clipRect().center().toPoint());
        QVERIFY(lane()->isRenaming());
        QVERIFY(controller().isMusicTrackSelected());
        // The field is looked at again after the rename, so it has to be hidden then and not
        // deleted.
        QLineEdit *field = lane()->nameField();
        QVERIFY(field->isVisible());
        QCOMPARE(field->text(), QStringLiteral("Song M.wav"));
        QTRY_VERIFY(field->hasFocus());
        // While renaming the handles are hidden.
        QVERIFY(lane()->tailHandleRect().isEmpty());
        const int steps = undo().undoCount();
        field->selectAll();
        QTest::keyClicks(field, end == RenameEnd::blank ? QStringLiteral("   ") : QStringLiteral("Intro"));
        // "Rename…" during the rename keeps what was typed.
        QMenu *menu = lane()->contextMenu(lane());
        // The entry is triggered directly, so no menu pops up. The caller owns the menu and
        // deletes it.
        menu->actions().first()->trigger();
        delete menu;
        QVERIFY(lane()->isRenaming());
        QCOMPARE(field->text(), end == RenameEnd::blank ? QStringLiteral("   ") : QStringLiteral("Intro"));
        switch (end) {
        // Both press Return; whether anything is saved depends on the typed text alone.
        case RenameEnd::returnKey:
        case RenameEnd::blank:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case RenameEnd::focusLoss:
            other->setFocus();
            break;
        case RenameEnd::escape:
            QTest::keyClick(field, Qt::Key_Escape);
            // The focus loss that follows saves nothing.
            other->setFocus();
            break;
        }
        // A focus change may end the rename only later, so the end is waited for.
        QTRY_VERIFY(!lane()->isRenaming());
        QVERIFY(!field->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(project().musicTrack()->originalName, name);
        // The expected name decides whether a step is expected as well: Escape and blank text must
        // leave the undo stack alone, not record a rename to the same name.
        const bool renamed = name == QStringLiteral("Intro");
        QCOMPARE(undo().undoCount(), steps + (renamed ? 1 : 0));
        if (renamed)
            QCOMPARE(undo().undoActionName(), QStringLiteral("Rename Music"));
    }

    void deleteRemovesAndUndoBringsBackUnselected()
    {
        showStrip({10, 10});
        addSong(0, 20);
        // The music is selected first, so that the checks below can tell whether removing clears
        // the selection and whether undo leaves it cleared.
        sendMouse(lane(), QEvent::MouseButtonPress, QPointF(100, 14), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(100, 14), Qt::NoButton);
        QVERIFY(controller().isMusicTrackSelected());
        QMenu *menu = lane()->contextMenu(lane());
        const QList<QAction *> actions = menu->actions();
        // The separator counts as an action too: two entries and the line between them.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Rename…"));
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Delete"));
        QVERIFY(!actions.at(0)->icon().isNull());
        QVERIFY(!actions.at(2)->icon().isNull());
        actions.at(2)->trigger();
        delete menu;
        QCoreApplication::processEvents();
        QVERIFY(!project().musicTrack());
        QVERIFY(!controller().isMusicTrackSelected());
        QCOMPARE(undo().undoActionName(), QStringLiteral("Remove Music"));
        // Without music there is no clip, and its rectangle is empty rather than left at its last
        // place.
        QVERIFY(lane()->clipRect().isEmpty());
        QVERIFY(undo().undo());
        QVERIFY(project().musicTrack());
        QVERIFY(!controller().isMusicTrackSelected());
        QVERIFY(!lane()->clipRect().isEmpty());
    }

    void drops_data()
    {
        // `highlighted` is what the lane answers while the drag is over it, `action` what the drop
        // leads to. They differ in the last row, where the type is accepted but the content cannot
        // be decoded.
        QTest::addColumn<MusicPayload>("payload");
        QTest::addColumn<bool>("withMusic");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<QString>("action"); // the step registered; empty: none
        QTest::newRow("audio asset on the empty lane") << MusicPayload::wavAsset << false << true << "Add Music";
        QTest::newRow("audio asset on the music") << MusicPayload::wavAsset << true << true << "Replace Music";
        QTest::newRow("audio favourite") << MusicPayload::wavFavorite << false << true << "Add Music";
        // The bytes are the same WAV as in the first row, so it is the declared type that gets
        // this one refused.
        QTest::newRow("ogg asset") << MusicPayload::oggAsset << false << false << "";
        QTest::newRow("picture") << MusicPayload::pictureAsset << true << false << "";
        QTest::newRow("ogg catalogue track") << MusicPayload::oggTrack << false << false << "";
        QTest::newRow("track of an unknown type") << MusicPayload::unknownTrack << false << false << "";
        QTest::newRow("audio that does not decode") << MusicPayload::brokenAudioAsset << false << true << "";
    }

    void drops()
    {
        QFETCH(MusicPayload, payload);
        QFETCH(bool, withMusic);
        QFETCH(bool, highlighted);
        QFETCH(QString, action);
        showStrip({10, 10});
        if (withMusic)
            addSong(0, 20);
        // Empty when the lane starts without music; a refused drop must leave exactly this, be it
        // nothing or the song.
        const std::optional<MusicTrack> before = project().musicTrack();
        OrganizerDragPayload dragged;
        switch (payload) {
        case MusicPayload::wavAsset:
            // The inner call stores the asset first, since organizerItem() looks it up in the
            // document.
            dragged = *organizerItem(*m_fixture->document,
                                     storeAsset(QStringLiteral("D.wav"), m_wav30, QStringLiteral("audio/wav")));
            break;
        case MusicPayload::oggAsset:
            dragged = *organizerItem(*m_fixture->document,
                                     storeAsset(QStringLiteral("D.ogg"), m_wav30, QStringLiteral("audio/ogg")));
            break;
        case MusicPayload::pictureAsset:
            dragged = *organizerItem(*m_fixture->document,
                                     storeAsset(QStringLiteral("D.png"), QByteArray(64, 'p'), QStringLiteral("image/png")));
            break;
        case MusicPayload::brokenAudioAsset:
            // Declared as MP3 but filled with 4096 times the letter x: the type passes on
            // entering, and the decoding fails on the drop.
            dragged = *organizerItem(*m_fixture->document,
                                     storeAsset(QStringLiteral("D.mp3"), QByteArray(4096, 'x'), QStringLiteral("audio/mpeg")));
            break;
        case MusicPayload::wavFavorite: {
            // A favourite is a file in the store's folder and an item listing it. The item's hash
            // and size are taken from the same bytes as the file, so the two agree.
            QVERIFY(FavoritesStore::writeFiles(AssetBytes(m_wav30), QStringLiteral("fav.wav"), {},
                                               m_favorites->directory()));
            FavoriteItem favorite;
            favorite.id = QUuid::createUuid();
            favorite.filename = QStringLiteral("fav.wav");
            favorite.originalName = QStringLiteral("Kept.wav");
            favorite.mediaType = QStringLiteral("audio/wav");
            favorite.contentHash = QString::fromLatin1(QCryptographicHash::hash(m_wav30, QCryptographicHash::Sha256).toHex());
            favorite.byteCount = m_wav30.size();
            m_favorites->setItems({favorite});
            dragged = favorite;
            break;
        }
        case MusicPayload::oggTrack:
        case MusicPayload::unknownTrack: {
            MediaCatalog::Track track;
            track.name = QStringLiteral("Dawn");
            // A catalogue track has no bytes here, so its type can be told only from the ending of
            // its name.
            track.filename = payload == MusicPayload::oggTrack ? QStringLiteral("Dawn.ogg") : QStringLiteral("Dawn.xyz");
            dragged = track;
            break;
        }
        }
        // Listens before the drop, so the signal is caught whether it comes at once or later.
        QSignalSpy added(lane(), &MusicLaneView::musicAddedByDrop);
        const int steps = undo().undoCount();
        // Kept in a variable because both events below and the last check use its data.
        const auto drag = m_slot.start(m_window, dragged);
        const QPointF at(300, 14);
        const DragAnswer entered = sendDrag(lane(), QEvent::DragEnter, at, *drag.data);
        QCOMPARE(entered.accepted, highlighted);
        QCOMPARE(lane()->isDropTargeted(), highlighted);
        // Sent even when entering was refused, so the lane has to turn the payload away at the
        // drop as well.
        const DragAnswer dropped = sendDrag(lane(), QEvent::Drop, at, *drag.data);
        QVERIFY(!lane()->isDropTargeted());
        if (action.isEmpty()) {
            QVERIFY(!dropped.accepted);
            QCoreApplication::processEvents();
            QCOMPARE(undo().undoCount(), steps);
            QCOMPARE(project().musicTrack(), before);
            QCOMPARE(added.count(), 0);
            return;
        }
        QVERIFY(dropped.accepted);
        // Accepting the drop only starts the work; the signal tells when the music is in the
        // project, and the checks below need that.
        QTRY_COMPARE(added.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(undo().undoActionName(), action);
        // Only a rise is asked for, not a single step; the name checked above is that of the
        // latest one.
        QVERIFY(undo().undoCount() > steps);
        QVERIFY(project().musicTrack());
        // In the row that replaces, a track was there before, so its presence alone would prove
        // nothing.
        QVERIFY(project().musicTrack() != before);
        QVERIFY(controller().isMusicTrackSelected());
        // The drag is used up.
        QVERIFY(!m_slot.peekAcrossWindows(*drag.data, m_window));
    }

    void dropLookFollowsTheDrag()
    {
        showStrip({10, 10});
        const auto drag = m_slot.start(
            m_window, *organizerItem(*m_fixture->document,
                                     storeAsset(QStringLiteral("D.wav"), m_wav30, QStringLiteral("audio/wav"))));
        QVERIFY(sendDrag(lane(), QEvent::DragEnter, QPointF(10, 14), *drag.data).accepted);
        QVERIFY(lane()->isDropTargeted());
        // The drag leaves without a drop, so the highlight must go and no music may have been
        // added.
        sendDragLeave(lane());
        QVERIFY(!lane()->isDropTargeted());
        QCOMPARE(project().musicTrack(), std::nullopt);
    }
};

KINORA_TEST_MAIN(MusicLaneTest)
#include "tst_music_lane.moc"
