// The music clip's rules: the two handles' values, snaps and haptic cues, where the clip
// stands in the lane, its duration text, which organizer items may become the music, and the
// waveform drawn on an image from a fixture of peaks.
#include "library/LibraryMetaTypes.h"
#include "library/MusicDrops.h"
#include "strip/MusicHandles.h"
#include "strip/MusicLaneRules.h"
#include "strip/MusicWave.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::strip;

namespace {

using MusicSnaps = QList<std::optional<MusicSnap>>;
// Typed as an optional so that it fits a MusicSnaps list and the snap field of a
// MusicResizePreview; the empty value means the handle is held by no snap point.
constexpr std::optional<MusicSnap> kNoSnap;
constexpr std::optional<MusicSnap> kSongSnap = MusicSnap::song;
constexpr std::optional<MusicSnap> kProjectSnap = MusicSnap::project;
constexpr std::optional<MusicSnap> kStartSnap = MusicSnap::start;

// All three values are seconds. sourceStart is an offset into the file, so sourceStart + duration
// is the point in the song where the clip ends, and sourceDuration - sourceStart is the song left
// for the tail handle: 10 s from 2 s leaves 8 s. Every other field, volume among them, keeps its
// default.
MusicTrack musicSong(double sourceDuration, double sourceStart, double duration)
{
    MusicTrack track;
    track.assetFilename = QStringLiteral("S.mp3");
    track.originalName = QStringLiteral("Song.mp3");
    track.sourceDuration = sourceDuration;
    track.sourceStart = sourceStart;
    track.duration = duration;
    return track;
}

// The pixels of column x that are not transparent.
int waveInkInColumn(const QImage &image, int x)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// Stops at the first pixel with any alpha, so a single faint antialiased pixel is enough to make
// the image count as drawn.
bool waveIsBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return false;
        }
    }
    return true;
}

// Every layer fully opaque, so that what is drawn can be counted.
MusicWaveLook opaqueWaveLook()
{
    MusicWaveLook look;
    look.color = Qt::black;
    look.resting = look.adjustingWave = look.hairline = look.silhouette = 1;
    // Square corners, because the tests count whole columns right at the left edge of the image.
    look.cornerRadius = 0;
    return look;
}

// Paints the wave over the full area of a new image and returns it. The tests pass 0 for adjusting
// to get the resting look and 1 for the look during an adjustment.
QImage drawMusicWave(const MusicWaveInput &input, QSize size, double adjusting)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds uninitialised pixels, and the tests read alpha as ink, so
    // the image has to be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintMusicWave(painter, QRectF(QPointF(), size), input, opaqueWaveLook(), adjusting);
    return image;
}

} // namespace

// QTest keeps the cells of a data table by metatype, so column types of our own need this
// declaration. The macro specialises a Qt template and therefore has to stand outside the
// namespaces.
Q_DECLARE_METATYPE(MusicSnaps)
Q_DECLARE_METATYPE(std::optional<MusicResizePreview>)

class MusicLaneRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one drag: xs are the successive pointer positions in the lane, and durations and
    // snaps hold one expected entry per position. ticks is the haptic count for the whole drag. On
    // 1000 px for 20 s a pixel is 0.02 s, so x = 300 asks for 6 s and x = 398 for 7.96 s, which
    // snaps to the 8 s of song left.
    void tailDrag_data()
    {
        QTest::addColumn<MusicTrack>("track");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<MusicSnaps>("snaps");
        QTest::addColumn<int>("ticks");
        // Song of 10 s from 2 s in a 20 s project on 1000 px: 8 s of song are left.
        QTest::newRow("song end snaps once and holds past it")
            << musicSong(10, 2, 6) << 20.0 << 1000.0 << QList<double>{300, 398, 420, 600}
            << QList<double>{6, 8, 8, 8} << MusicSnaps{kNoSnap, kSongSnap, kSongSnap, kSongSnap} << 1;
        // The tick belongs to entering a snap, not to the snap point: 7.96 s ticks, 6 s lets go,
        // and 7.96 s ticks a second time.
        QTest::newRow("leaving the snap and coming back ticks again")
            << musicSong(10, 2, 6) << 20.0 << 1000.0 << QList<double>{398, 300, 398}
            << QList<double>{8, 6, 8} << MusicSnaps{kSongSnap, kNoSnap, kSongSnap} << 2;
        // The project's 5 s come before the 8 s of song left, so they are the limit here: 995 px
        // is 4.975 s and snaps, while 1200 px would be 6 s and is held at 5 s.
        QTest::newRow("project end in a shorter project, also past the lane")
            << musicSong(10, 2, 3) << 5.0 << 1000.0 << QList<double>{500, 995, 1200}
            << QList<double>{2.5, 5, 5} << MusicSnaps{kNoSnap, kProjectSnap, kProjectSnap} << 1;
        // 9.5 s of song in a 10 s project on 200 px: 0.4 s tolerance; 9.75 s is 0.25 s from both.
        QTest::newRow("a tie goes to the song")
            << musicSong(11.5, 2, 5) << 10.0 << 200.0 << QList<double>{195} << QList<double>{9.5} << MusicSnaps{kSongSnap} << 1;
        // x = 199 is 9.95 s, which is 0.05 s from the project's end but 0.45 s from the song's.
        // The nearer point names the snap, yet the duration still cannot exceed the 9.5 s of song
        // left.
        QTest::newRow("rest shorter than the project, nearer its end: project, clamped to the song")
            << musicSong(11.5, 2, 5) << 10.0 << 200.0 << QList<double>{199} << QList<double>{9.5} << MusicSnaps{kProjectSnap} << 1;
        // 15 px is 0.3 s; the duration is raised to the 1 s minimum, and reaching that minimum is
        // neither a snap nor a tick.
        QTest::newRow("0.3 s gives 1 s")
            << musicSong(30, 0, 5) << 20.0 << 1000.0 << QList<double>{15} << QList<double>{1} << MusicSnaps{kNoSnap} << 0;
        // 10 s on 10,000 px: eight pixels are 0.008 s, so the tolerance is 0.05 s.
        QTest::newRow("a wide lane snaps within 0.05 s")
            << musicSong(30, 0, 5) << 10.0 << 10000.0 << QList<double>{9940, 9960}
            << QList<double>{9.9, 10} << MusicSnaps{kNoSnap, kProjectSnap} << 1;
        // The 1 s minimum gives way to the project's length: the full 100 px stand for 0.25 s, and
        // that is the duration expected.
        QTest::newRow("a project under 0.25 s counts as 0.25 s")
            << musicSong(30, 0, 0.25) << 0.1 << 100.0 << QList<double>{100} << QList<double>{0.25} << MusicSnaps{kProjectSnap} << 1;
        // x = 10 asks for 0.2 s, but only 10 - 9.5 = 0.5 s of song remain. The 1 s minimum cannot
        // be met, so the clip takes that rest and counts as snapped to the song.
        QTest::newRow("less than 1 s of song left")
            << musicSong(10, 9.5, 0.5) << 20.0 << 1000.0 << QList<double>{10} << QList<double>{0.5} << MusicSnaps{kSongSnap} << 1;
    }

    // Runs once per row. QFETCH finds a column by name and type, so both must match the addColumn
    // calls.
    void tailDrag()
    {
        QFETCH(MusicTrack, track);
        QFETCH(double, total);
        QFETCH(double, width);
        QFETCH(QList<double>, xs);
        QFETCH(QList<double>, durations);
        QFETCH(MusicSnaps, snaps);
        QFETCH(int, ticks);
        ui::CountingHapticPerformer haptics;
        // One drag object takes all the positions of a row, because whether a move ticks depends
        // on the snap that the move before it left behind.
        MusicTailDrag drag({track, width, total}, haptics);
        for (qsizetype i = 0; i < xs.size(); ++i) {
            const std::optional<MusicResizePreview> preview = drag.move(xs.at(i));
            QVERIFY(preview);
            // Durations come from pixel arithmetic in doubles, so they are compared with a
            // tolerance instead of for equality.
            QVERIFY2(qAbs(preview->duration - durations.at(i)) < 1e-9,
                     qPrintable(QStringLiteral("step %1: %2").arg(i).arg(preview->duration)));
            QCOMPARE(preview->snap, snaps.at(i));
            // The tail handle changes only the duration; the clip keeps starting at the same point
            // of the song.
            QCOMPARE(preview->sourceStart, track.sourceStart);
        }
        QCOMPARE(haptics.alignmentCount(), ticks);
        // finish() hands back the duration of the last preview, snapped and clamped, not one
        // worked out from the raw pointer position.
        const std::optional<double> committed = drag.finish();
        QVERIFY(committed);
        QVERIFY(qAbs(*committed - durations.last()) < 1e-9);
    }

    // Unlike the tail's xs, dxs are distances from where the press began, negative to the left.
    // starts holds the expected sourceStart after each move. Since the end point in the song stays
    // put, moving the start also sets the duration.
    void headDrag_data()
    {
        QTest::addColumn<MusicTrack>("track");
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<double>>("dxs");
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<MusicSnaps>("snaps");
        QTest::addColumn<int>("ticks");
        // 1000 px lanes; a 20 s project makes 0.02 s a pixel.
        QTest::newRow("hold within 0.05 s, also a press without a move")
            << musicSong(30, 5, 10) << 20.0 << QList<double>{0, 2, -2} << QList<double>{5, 5, 5}
            << MusicSnaps{kNoSnap, kNoSnap, kNoSnap} << 0;
        // The clip ends at 15 s in the song, which fits the 20 s project, so the start may go down
        // to 0. -245 px is -4.9 s, leaving 0.1 s, and snaps to 0; -300 px would give -1 s and is
        // held at 0, still in the same snap and without a second tick.
        QTest::newRow("start snap with lo at 0, then step to 0")
            << musicSong(30, 5, 10) << 20.0 << QList<double>{-100, -245, -300} << QList<double>{3, 0, 0}
            << MusicSnaps{kNoSnap, kStartSnap, kStartSnap} << 1;
        // End at 20 s in a 15 s project: the start may not go below 5 s.
        QTest::newRow("stops at lo without a snap")
            << musicSong(30, 10, 10) << 15.0 << QList<double>{-100, -1000} << QList<double>{8.5, 5}
            << MusicSnaps{kNoSnap, kNoSnap} << 0;
        // -2 px is -0.04 s and is held, -5 px is -0.1 s and shows the start snap, -10 px is -0.2 s
        // and shows none. The start is 0 throughout, so here the snap cannot be told from the
        // value, unlike in the row that begins at 5 s.
        QTest::newRow("music already at 0: hold, snap, step")
            << musicSong(30, 0, 10) << 20.0 << QList<double>{-2, -5, -10} << QList<double>{0, 0, 0}
            << MusicSnaps{kNoSnap, kStartSnap, kNoSnap} << 1;
        // 200 px is 4 s, so the start goes from 5 s to 9 s. 1000 px would give 25 s, but the end
        // stays at 15 s and the start stops at 14 s.
        QTest::newRow("dragged right stops where 1 s remains")
            << musicSong(30, 5, 10) << 20.0 << QList<double>{200, 1000} << QList<double>{9, 14} << MusicSnaps{kNoSnap, kNoSnap}
            << 0;
        // The end lies at 6 s and the clip may last 0.25 s at most, so the lowest start is 5.75 s.
        // That is above the 5 s the clip had, so even a drag to the left moves the start to the
        // right.
        QTest::newRow("a project under 0.25 s counts as 0.25 s")
            << musicSong(30, 5, 1) << 0.1 << QList<double>{-1000} << QList<double>{5.75} << MusicSnaps{kNoSnap} << 0;
    }

    void headDrag()
    {
        QFETCH(MusicTrack, track);
        QFETCH(double, total);
        QFETCH(QList<double>, dxs);
        QFETCH(QList<double>, starts);
        QFETCH(MusicSnaps, snaps);
        QFETCH(int, ticks);
        ui::CountingHapticPerformer haptics;
        MusicHeadDrag drag({track, 1000, total}, haptics);
        // Taken from the committed track before the first move, so each preview is held against
        // the original end and not against the preview before it.
        const double end = track.sourceStart + track.duration;
        for (qsizetype i = 0; i < dxs.size(); ++i) {
            const std::optional<MusicResizePreview> preview = drag.move(dxs.at(i));
            QVERIFY(preview);
            QVERIFY2(qAbs(preview->sourceStart - starts.at(i)) < 1e-9,
                     qPrintable(QStringLiteral("step %1: %2").arg(i).arg(preview->sourceStart)));
            QCOMPARE(preview->snap, snaps.at(i));
            // The end point in the song never moves.
            QVERIFY(qAbs(preview->sourceStart + preview->duration - end) < 1e-9);
        }
        QCOMPARE(haptics.alignmentCount(), ticks);
        // The head commits a source start where the tail commits a duration. No expected start is
        // negative, so the -1 standing in for an empty result makes the check fail.
        QVERIFY(qAbs(drag.finish().value_or(-1) - starts.last()) < 1e-9);
    }

    // A lane of 2 px yields no preview, so move() returns nothing and the release has nothing to
    // commit.
    void dragsWithoutPreviewCommitNothing()
    {
        ui::CountingHapticPerformer haptics;
        MusicTailDrag tail({musicSong(30, 0, 5), 2, 20}, haptics);
        QVERIFY(!tail.move(1));
        QVERIFY(!tail.finish());
        MusicHeadDrag head({musicSong(30, 5, 5), 2, 20}, haptics);
        QVERIFY(!head.move(-1));
        QVERIFY(!head.finish());
        // A finished drag starts over: a second release commits nothing.
        MusicTailDrag again({musicSong(30, 0, 5), 1000, 20}, haptics);
        // 500 px of 1000 in a 20 s project is 10 s, well inside the 30 s song, so this drag has a
        // preview for the first finish() to commit.
        QVERIFY(again.move(500));
        QVERIFY(again.finish());
        QVERIFY(!again.finish());
    }

    // The lane is 1000 px wide in each row, so x and width follow from seconds / total * 1000: 8 s
    // of 20 s make 400 px.
    void clipLayout_data()
    {
        QTest::addColumn<MusicTrack>("track");
        QTest::addColumn<std::optional<MusicResizePreview>>("preview");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        const std::optional<MusicResizePreview> none;
        QTest::newRow("song shorter than the project") << musicSong(30, 2, 8) << none << 20.0 << 0.0 << 400.0;
        // By scale 0.5 s would be 25 px; the layout widens the clip to 44 px.
        QTest::newRow("a short song keeps 44 px") << musicSong(30, 0, 0.5) << none << 20.0 << 0.0 << 44.0;
        QTest::newRow("a shorter project cuts the clip") << musicSong(30, 0, 10) << none << 5.0 << 0.0 << 1000.0;
        QTest::newRow("no scenes: the clip fills the lane") << musicSong(30, 0, 10) << none << 0.0 << 0.0 << 1000.0;
        QTest::newRow("tail preview")
            << musicSong(30, 2, 8) << std::optional(MusicResizePreview{2, 5, kNoSnap}) << 20.0 << 0.0 << 250.0;
        // The preview starts 2 s later than the track, which moves the clip by 100 px, and its 6 s
        // take 300 px, so the right edge stays at 400 px.
        QTest::newRow("head dragged right shifts the leading edge")
            << musicSong(30, 2, 8) << std::optional(MusicResizePreview{4, 6, kNoSnap}) << 20.0 << 100.0 << 300.0;
        // Starting 1 s earlier would put x at -50 px. The clip stays at 0 instead and shows the
        // longer 9 s as 450 px.
        QTest::newRow("head dragged left stays at the start and grows")
            << musicSong(30, 2, 8) << std::optional(MusicResizePreview{1, 9, kNoSnap}) << 20.0 << 0.0 << 450.0;
        // The start moves by 10 s of 15 s, which leaves room for 5 s of the 10 s clip.
        QTest::newRow("a shifted clip is cut at the project's end")
            << musicSong(30, 0, 20) << std::optional(MusicResizePreview{10, 10, kNoSnap}) << 15.0 << 10000.0 / 15
            << 5000.0 / 15;
    }

    void clipLayout()
    {
        QFETCH(MusicTrack, track);
        QFETCH(std::optional<MusicResizePreview>, preview);
        QFETCH(double, total);
        QFETCH(double, x);
        QFETCH(double, width);
        const MusicClipLayout layout = MusicClipLayout::of(track, preview, total, 1000);
        QVERIFY2(qAbs(layout.x - x) < 1e-9, qPrintable(QString::number(layout.x)));
        QVERIFY2(qAbs(layout.width - width) < 1e-9, qPrintable(QString::number(layout.width)));
    }

    void durationText_data()
    {
        QTest::addColumn<std::optional<MusicResizePreview>>("preview");
        QTest::addColumn<QString>("text");
        QTest::newRow("committed") << std::optional<MusicResizePreview>() << QStringLiteral("12.5s");
        QTest::newRow("song") << std::optional(MusicResizePreview{0, 8.5, kSongSnap}) << QStringLiteral("8.5s  = song");
        QTest::newRow("project") << std::optional(MusicResizePreview{0, 5, kProjectSnap})
                                 << QStringLiteral("5s  = project");
        QTest::newRow("start") << std::optional(MusicResizePreview{0, 2, kStartSnap}) << QStringLiteral("2s  = start");
        QTest::newRow("no snap") << std::optional(MusicResizePreview{0, 3.25, kNoSnap}) << QStringLiteral("3.25s");
    }

    void durationText()
    {
        QFETCH(std::optional<MusicResizePreview>, preview);
        QFETCH(QString, text);
        // 12.5 is the committed duration and shows only when there is no preview. Trailing zeros
        // are dropped, and a snap adds its name after two spaces and an equals sign.
        QCOMPARE(musicDurationText(12.5, preview), text);
    }

    // The three helpers wrap the three kinds of payload. An organizer asset is judged by both its
    // kind and its media type, a favourite by its media type, and a catalog track, which gets only
    // a filename here, by its extension.
    void whatMayBecomeMusic_data()
    {
        using library::OrganizerItem;
        QTest::addColumn<library::OrganizerDragPayload>("payload");
        QTest::addColumn<bool>("accepted");
        const auto asset = [](OrganizerItem::Kind kind, const QString &type) {
            OrganizerItem item;
            item.filename = QStringLiteral("A");
            item.kind = kind;
            item.mediaType = type;
            return library::OrganizerDragPayload(item);
        };
        const auto favorite = [](const QString &type) {
            FavoriteItem item;
            item.mediaType = type;
            return library::OrganizerDragPayload(item);
        };
        const auto track = [](const QString &filename) {
            MediaCatalog::Track item;
            item.filename = filename;
            return library::OrganizerDragPayload(item);
        };
        QTest::newRow("audio asset") << asset(OrganizerItem::Kind::audio, QStringLiteral("audio/mpeg")) << true;
        QTest::newRow("ogg asset") << asset(OrganizerItem::Kind::audio, QStringLiteral("audio/ogg")) << false;
        QTest::newRow("image asset") << asset(OrganizerItem::Kind::image, QStringLiteral("image/png")) << false;
        QTest::newRow("video asset") << asset(OrganizerItem::Kind::video, QStringLiteral("video/mp4")) << false;
        // An accepted media type is not enough for an asset; its kind has to be audio as well.
        QTest::newRow("audio type on another kind") << asset(OrganizerItem::Kind::other, QStringLiteral("audio/mpeg"))
                                                    << false;
        QTest::newRow("audio favourite") << favorite(QStringLiteral("audio/mp4")) << true;
        QTest::newRow("ogg favourite") << favorite(QStringLiteral("audio/ogg")) << false;
        QTest::newRow("video favourite") << favorite(QStringLiteral("video/mp4")) << false;
        QTest::newRow("mp3 track") << track(QStringLiteral("Dawn.mp3")) << true;
        QTest::newRow("wav track") << track(QStringLiteral("Dawn.wav")) << true;
        QTest::newRow("ogg track") << track(QStringLiteral("Dawn.ogg")) << false;
        // The extension is matched with its case, so "MP3" is refused where "mp3" is accepted.
        QTest::newRow("extension spelled in capitals") << track(QStringLiteral("Dawn.MP3")) << false;
        QTest::newRow("extension not in the table") << track(QStringLiteral("Dawn.xyz")) << false;
        QTest::newRow("no extension") << track(QStringLiteral("Dawn")) << false;
    }

    void whatMayBecomeMusic()
    {
        QFETCH(library::OrganizerDragPayload, payload);
        QFETCH(bool, accepted);
        QCOMPARE(library::canBecomeMusic(payload), accepted);
    }

    // Ten peaks over a 10 s file, one a second; 200 px show the whole file, 20 px a second.
    void waveBars()
    {
        const QList<float> peaks{1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0.75};
        // The last three values are the first source second shown, the seconds shown and the
        // pixels per second. The optional track before them is the one being adjusted, empty here.
        MusicWaveInput input{&peaks, musicSong(10, 0, 10), std::nullopt, 0, 10, 20};
        // 201 px wide, so that column 200, where the bar at exactly 10 s would stand, exists too.
        const QImage image = drawMusicWave(input, QSize(201, 28), 0);
        // h = 28: the middle at 14, a peak of 1 reaches 2 px from the edges.
        QCOMPARE(waveInkInColumn(image, 0), 24);  // peak 1: rows 2...25
        QCOMPARE(qAlpha(image.pixel(0, 1)), 0);
        QVERIFY(qAlpha(image.pixel(0, 2)) > 0);
        QVERIFY(qAlpha(image.pixel(0, 25)) > 0);
        QCOMPARE(qAlpha(image.pixel(0, 26)), 0);
        // A peak of 0.5 reaches half of the 12 px available on each side of the middle: 14 - 6 = 8
        // is the first row and 14 + 6 - 1 = 19 the last.
        QCOMPARE(waveInkInColumn(image, 50), 12); // 2.5 s, peak 0.5: rows 8...19
        // Silence still shows a bar of one pixel.
        QCOMPARE(waveInkInColumn(image, 30), 1);
        // Bars stand every 2 px, 1 px wide.
        QCOMPARE(waveInkInColumn(image, 1), 0);
        QCOMPARE(waveInkInColumn(image, 51), 0);
        QCOMPARE(waveInkInColumn(image, 190), 18); // the last peak, 0.75: rows 5...22
    }

    void sourceTimesPastTheFileUseTheLastPeak()
    {
        const QList<float> peaks{1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0.75};
        // Shown from 8 s for 10 s: from 10 s on the file has ended.
        MusicWaveInput input{&peaks, musicSong(10, 8, 10), std::nullopt, 8, 10, 20};
        const QImage image = drawMusicWave(input, QSize(201, 28), 0);
        // Column 0 is second 8, whose peak is 0, so one pixel shows. Column 50 is second 10.5 and
        // column 200 second 18, both past the ten peaks, so both use the last one: 0.75 * 12 * 2 =
        // 18 rows.
        QCOMPARE(waveInkInColumn(image, 0), 1);
        QCOMPARE(waveInkInColumn(image, 50), 18);
        QCOMPARE(waveInkInColumn(image, 200), 18);
    }

    void adjustingShowsTheEnvelope()
    {
        const QList<float> peaks(10, 1.0f);
        MusicTrack silent = musicSong(10, 0, 10);
        silent.volume = 0;
        MusicWaveInput input{&peaks, musicSong(10, 0, 10), silent, 0, 10, 20};
        // At rest volume changes nothing; while adjusting, the bars fall to one pixel and the
        // outline to half a pixel from the middle.
        QCOMPARE(waveInkInColumn(drawMusicWave(input, QSize(201, 28), 0), 100), 24);
        const QImage adjusting = drawMusicWave(input, QSize(201, 28), 1);
        // Up to two rows may carry ink, because the thin outline around the middle can touch the
        // row next to the bar's single pixel.
        QVERIFY(waveInkInColumn(adjusting, 100) <= 2);
        QVERIFY(waveInkInColumn(adjusting, 100) >= 1);
    }

    void silhouetteOnlyWithoutPeaks()
    {
        const QList<float> peaks(10, 1.0f);
        MusicWaveInput withPeaks{&peaks, musicSong(10, 0, 10), musicSong(10, 0, 10), 0, 10, 20};
        MusicWaveInput without{nullptr, musicSong(10, 0, 10), musicSong(10, 0, 10), 0, 10, 20};
        // Without peaks: nothing at rest, the filled envelope while adjusting, between bars too.
        QVERIFY(waveIsBlank(drawMusicWave(without, QSize(201, 28), 0)));
        const QImage silhouette = drawMusicWave(without, QSize(201, 28), 1);
        // Column 101 is odd and so lies between two bars. Ink at the middle and at row 5, near the
        // top, shows that the envelope is filled and not merely outlined.
        QVERIFY(qAlpha(silhouette.pixel(101, 14)) > 0);
        QVERIFY(qAlpha(silhouette.pixel(101, 5)) > 0);
        // With peaks the space between two bars stays empty inside the outline.
        const QImage bars = drawMusicWave(withPeaks, QSize(201, 28), 1);
        QCOMPARE(qAlpha(bars.pixel(101, 14)), 0);
        QVERIFY(qAlpha(bars.pixel(100, 14)) > 0);
    }

    // The first two rows each miss in one dimension only, and 5 x 7 px is one pixel above both, so
    // the table pins the smallest size that still draws.
    void tooSmallDrawsNothing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("blank");
        QTest::newRow("4 px wide") << QSize(4, 28) << true;
        QTest::newRow("6 px high") << QSize(200, 6) << true;
        QTest::newRow("5 x 7 px") << QSize(5, 7) << false;
    }

    void tooSmallDrawsNothing()
    {
        QFETCH(QSize, size);
        QFETCH(bool, blank);
        const QList<float> peaks(10, 1.0f);
        for (const double adjusting : {0.0, 1.0}) {
            MusicWaveInput input{&peaks, musicSong(10, 0, 10), musicSong(10, 0, 10), 0, 10, 20};
            QCOMPARE(waveIsBlank(drawMusicWave(input, size, adjusting)), blank);
            input.peaks = nullptr;
            // Without peaks the resting wave is blank at any size, so only the adjusting pass can
            // draw, and only when the size allows it.
            QCOMPARE(waveIsBlank(drawMusicWave(input, size, adjusting)), blank || adjusting == 0);
        }
        // The bar list has to agree with the painting: empty for a size that draws nothing, filled
        // for one that does.
        QVERIFY(musicPeakBars(peaks, MusicWaveInput{&peaks, musicSong(10, 0, 10), std::nullopt, 0, 10, 20}, nullptr, size)
                    .isEmpty()
                == blank);
    }
};

// Provides the program's main function for the test class. The moc include after it is needed
// because a class with Q_OBJECT is defined in a .cpp file, and its meta-object code must see the
// whole class.
KINORA_TEST_MAIN(MusicLaneRulesTest)
#include "tst_music_lane_rules.moc"
