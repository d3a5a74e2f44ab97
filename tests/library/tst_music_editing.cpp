/*
 * Checks the rules for a music track laid under a project: how long a new track is, how volume,
 * fades, trims and names are corrected, and what an import accepts, names or reports. Each editing
 * function is handed a track and its returned value is inspected. Most cases are table rows: Qt
 * Test calls the slot ending in _data first, then runs the matching slot once per row, reading the
 * columns by name. The tests share no mutable state, since track() builds a fresh value for each
 * use.
 */
#include "library/MusicEditing.h"

#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"
#include "library/LibraryMetaTypes.h"

#include <limits>

using namespace kinora;
using namespace kinora::library;

// Needed for a MusicAdjustment to be a test column. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(kinora::library::MusicAdjustment)

namespace {

// Gives every track the name "Song", which the rename rows rely on, and leaves the volume at its
// default. The 60 s source is longer than any stretch the rows build on it, so the file's length
// limits a case only where a row passes its own.
MusicTrack track(double sourceStart, double duration, double sourceDuration = 60, double fadeIn = 0, double fadeOut = 0)
{
    MusicTrack t;
    t.assetFilename = QStringLiteral("A.mp3");
    t.originalName = QStringLiteral("Song");
    t.sourceDuration = sourceDuration;
    t.sourceStart = sourceStart;
    t.duration = duration;
    t.fadeIn = fadeIn;
    t.fadeOut = fadeOut;
    return t;
}

// A QVERIFY that fails here returns from this helper only. The test is still marked as failed, but
// the calling slot carries on, so call this last.
void checkInvariants(const MusicTrack &t)
{
    QVERIFY(t.volume >= 0 && t.volume <= 1);
    QVERIFY(t.fadeIn >= 0 && t.fadeOut >= 0);
    // The small tolerance absorbs rounding when the two fades fill the track exactly.
    QVERIFY(t.fadeIn + t.fadeOut <= t.duration + 1e-12);
}

} // namespace

class TestMusicEditing : public QObject
{
    Q_OBJECT

private slots:
    void newTrack_data();
    void newTrack();
    void volume_data();
    void volume();
    void fades_data();
    void fades();
    void headTrim_data();
    void headTrim();
    void rename_data();
    void rename();
    void adjustment_data();
    void adjustment();
    void acceptedMediaTypes_data();
    void acceptedMediaTypes();
    void importNamesAndMessages();
};

void TestMusicEditing::newTrack_data()
{
    QTest::addColumn<double>("sourceDuration");
    QTest::addColumn<double>("projectLength");
    QTest::addColumn<double>("duration");
    // A new track takes the project's length, but at least 1 s and never more than the file holds.
    // With no scenes, 0 is raised to 1; a 0.4 s file stays at 0.4 because its own length beats the
    // 1 s minimum.
    QTest::newRow("30 s file, 8 s of scenes") << 30.0 << 8.0 << 8.0;
    QTest::newRow("no scenes") << 30.0 << 0.0 << 1.0;
    QTest::newRow("0.4 s file") << 0.4 << 8.0 << 0.4;
    QTest::newRow("0.4 s file, no scenes") << 0.4 << 0.0 << 0.4;
}

void TestMusicEditing::newTrack()
{
    QFETCH(double, sourceDuration);
    QFETCH(double, projectLength);
    QFETCH(double, duration);
    const MusicTrack t = newMusicTrack(QStringLiteral("F.mp3"), QStringLiteral("Theme.mp3"), sourceDuration, projectLength);
    QCOMPARE(t.duration, duration);
    QCOMPARE(t.sourceStart, 0.0);
    QCOMPARE(t.sourceDuration, sourceDuration);
    QCOMPARE(t.volume, 1.0);
    QCOMPARE(t.fadeIn, 0.0);
    QCOMPARE(t.fadeOut, 0.0);
    QCOMPARE(t.assetFilename, QStringLiteral("F.mp3"));
    QCOMPARE(t.originalName, QStringLiteral("Theme.mp3"));
}

void TestMusicEditing::volume_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("stored");
    QTest::newRow("inside") << 0.3 << 0.3;
    QTest::newRow("above") << 1.7 << 1.0;
    QTest::newRow("below") << -0.2 << 0.0;
    // NaN compares false with every number, so it is neither above nor below the range. The
    // expected 1.0 is the volume the track already had.
    QTest::newRow("not a number keeps it") << std::numeric_limits<double>::quiet_NaN() << 1.0;
}

void TestMusicEditing::volume()
{
    QFETCH(double, requested);
    QFETCH(double, stored);
    QCOMPARE(withVolume(track(0, 4), requested).volume, stored);
}

void TestMusicEditing::fades_data()
{
    QTest::addColumn<double>("fadeIn");
    QTest::addColumn<double>("fadeOut");
    QTest::addColumn<double>("storedIn");
    QTest::addColumn<double>("storedOut");
    QTest::newRow("fit") << 1.0 << 2.0 << 1.0 << 2.0;
    // Fade-out wins when both don't fit: it keeps its 3 s and fade-in gets the remaining 4 - 3 =
    // 1. In the next row, 9 is cut to the full 4 s and nothing is left for fade-in.
    QTest::newRow("3 and 3 in 4 s") << 3.0 << 3.0 << 1.0 << 3.0;
    QTest::newRow("-1 and 9") << -1.0 << 9.0 << 0.0 << 4.0;
}

void TestMusicEditing::fades()
{
    QFETCH(double, fadeIn);
    QFETCH(double, fadeOut);
    QFETCH(double, storedIn);
    QFETCH(double, storedOut);
    const MusicTrack t = withFades(track(0, 4), fadeIn, fadeOut);
    QCOMPARE(t.fadeIn, storedIn);
    QCOMPARE(t.fadeOut, storedOut);
    checkInvariants(t);
}

void TestMusicEditing::headTrim_data()
{
    QTest::addColumn<MusicTrack>("before");
    QTest::addColumn<double>("projectLength");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("duration");
    // Moving the head keeps the end in place, so start and duration change together. This track
    // ends at 2 + 8 = 10; a start of -5 becomes 0, giving 10 s.
    QTest::newRow("to before the file") << track(2, 8) << 10.0 << -5.0 << 0.0 << 10.0;
    // At least 1 s must remain, so the start stops at 10 - 1 = 9.
    QTest::newRow("to near the end") << track(2, 8) << 10.0 << 9.5 << 9.0 << 1.0;
    QTest::newRow("inside") << track(2, 8) << 10.0 << 4.0 << 4.0 << 6.0;
    // The end is at 15 and the project allows 3 s, so the start can go back no further than 12.
    QTest::newRow("longer than the project") << track(10, 5) << 3.0 << 0.0 << 12.0 << 3.0;
    // Only 0.6 s lies before the end, less than the usual 1 s minimum, so the whole 0.6 s is used
    // whatever start is asked for.
    QTest::newRow("stretch ends 0.6 s into the file") << track(0.1, 0.5) << 5.0 << 0.4 << 0.0 << 0.6;
    // The result is 0.25 s, longer than the 0.1 s project, so the project's length isn't applied
    // as it stands here. The start follows as 0.6 - 0.25 = 0.35.
    QTest::newRow("stretch ends 0.6 s in, short project") << track(0.1, 0.5) << 0.1 << 0.0 << 0.35 << 0.25;
}

void TestMusicEditing::headTrim()
{
    QFETCH(MusicTrack, before);
    QFETCH(double, projectLength);
    QFETCH(double, requested);
    QFETCH(double, start);
    QFETCH(double, duration);
    const MusicTrack t = headTrimmed(before, requested, projectLength);
    // An absolute tolerance is used because some expected starts are 0, where QCOMPARE's relative
    // comparison of doubles would demand an exact match.
    QVERIFY2(qAbs(t.sourceStart - start) < 1e-12, qPrintable(QString::number(t.sourceStart)));
    QVERIFY2(qAbs(t.duration - duration) < 1e-12, qPrintable(QString::number(t.duration)));
    // The end of the stretch must not move, whatever start was requested.
    QVERIFY(qAbs(t.sourceStart + t.duration - (before.sourceStart + before.duration)) < 1e-12);
}

void TestMusicEditing::rename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: no change
    QTest::newRow("new") << QStringLiteral("Intro") << QStringLiteral("Intro");
    QTest::newRow("padded") << QStringLiteral("  Intro \n") << QStringLiteral("Intro");
    QTest::newRow("spaces only") << QStringLiteral(" \t ") << QString();
    QTest::newRow("the current name") << QStringLiteral("Song") << QString();
    QTest::newRow("the current name padded") << QStringLiteral(" Song ") << QString();
}

void TestMusicEditing::rename()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    const auto t = renamed(track(0, 4), name);
    // An empty optional stands for "nothing to change", which covers blank names and the current
    // name once trimmed.
    QCOMPARE(t.has_value(), !stored.isEmpty());
    if (t)
        QCOMPARE(t->originalName, stored);
}

void TestMusicEditing::adjustment_data()
{
    QTest::addColumn<MusicTrack>("base");
    QTest::addColumn<double>("projectLength");
    QTest::addColumn<MusicAdjustment>("adjustment");
    QTest::addColumn<MusicTrack>("expected");

    // The adjustment's values are, in order, volume, fade-in, fade-out, duration and source start.
    // An empty one leaves that property alone, except where a limit forces it to change.
    MusicTrack base = track(0, 8, 30, 1, 2);
    MusicTrack e = base;
    e.duration = 1.0;
    // Shortening to 1 s refits the fades: fade-out drops from 2 to 1 and takes the whole track, so
    // fade-in falls to 0.
    e.fadeOut = 1.0;
    e.fadeIn = 0.0;
    QTest::newRow("tail to 0.2 s gives 1 s") << base << 10.0 << MusicAdjustment{{}, {}, {}, 0.2, {}} << e;

    MusicTrack shortFile = track(0, 0.6, 0.6);
    e = shortFile;
    e.duration = 0.6;
    QTest::newRow("tail to 0.2 s of a 0.6 s file") << shortFile << 10.0 << MusicAdjustment{{}, {}, {}, 0.2, {}} << e;

    e = base;
    // The file has 30 s, so the 10 s project is the tighter limit on the requested 50.
    e.duration = 10.0;
    QTest::newRow("tail past the project") << base << 10.0 << MusicAdjustment{{}, {}, {}, 50.0, {}} << e;

    e = base;
    e.sourceStart = 3;
    e.duration = 5;
    // The end stays at 8, leaving 5 s, and fades of 1 + 2 still fit.
    QTest::newRow("head keeps the fades") << base << 10.0 << MusicAdjustment{{}, {}, {}, {}, 3.0} << e;

    e = base;
    e.volume = 0.0;
    e.fadeOut = 8.0;
    e.fadeIn = 0.0;
    QTest::newRow("volume and fade-out clamp") << base << 10.0 << MusicAdjustment{-1.0, {}, 20.0, {}, {}} << e;

    e = base;
    // Fade-out keeps its 2 s of the 8, so the requested 7 is cut to 6.
    e.fadeIn = 6.0;
    QTest::newRow("fade-in fits beside the fade-out") << base << 10.0 << MusicAdjustment{{}, 7.0, {}, {}, {}} << e;
}

void TestMusicEditing::adjustment()
{
    QFETCH(MusicTrack, base);
    QFETCH(double, projectLength);
    QFETCH(MusicAdjustment, adjustment);
    QFETCH(MusicTrack, expected);
    const MusicTrack got = adjusted(base, adjustment, projectLength);
    QCOMPARE(got, expected);
    checkInvariants(got);
}

void TestMusicEditing::acceptedMediaTypes_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("mp3") << QStringLiteral("audio/mpeg") << true;
    QTest::newRow("m4a") << QStringLiteral("audio/mp4") << true;
    QTest::newRow("ogg") << QStringLiteral("audio/ogg") << false;
    // Together with the m4a row, this shows that the part after the slash doesn't decide: mp4
    // passes as audio but not as video.
    QTest::newRow("video") << QStringLiteral("video/mp4") << false;
    QTest::newRow("unknown") << QStringLiteral("application/octet-stream") << false;
}

void TestMusicEditing::acceptedMediaTypes()
{
    QFETCH(QString, mediaType);
    QFETCH(bool, accepted);
    QCOMPARE(isMusicMediaType(mediaType), accepted);
}

void TestMusicEditing::importNamesAndMessages()
{
    // Anchored at the start only, so an extension may follow. The size checks below rule out
    // anything extra.
    const QRegularExpression uuidUpper(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    const QString name = importedAssetName(QStringLiteral("Theme.MP3"));
    QVERIFY2(uuidUpper.match(name).hasMatch(), qPrintable(name));
    QVERIFY(name.endsWith(QStringLiteral(".MP3")));
    // 32 hex digits and 4 hyphens make 36, plus 4 for ".MP3", whose case is kept. A name without
    // an extension gets no trailing dot.
    QCOMPARE(name.size(), 36 + 4);
    const QString bare = importedAssetName(QStringLiteral("Theme"));
    QVERIFY(uuidUpper.match(bare).hasMatch());
    QCOMPARE(bare.size(), 36);
    // Importing the same file name twice must give two different asset names.
    QVERIFY(importedAssetName(QStringLiteral("a.wav")) != importedAssetName(QStringLiteral("a.wav")));

    QCOMPARE(unsupportedMusicMessage(QStringLiteral("x.ogg")),
             QStringLiteral("\u201Cx.ogg\u201D can\u2019t be played. Use MP3, M4A, WAV, AIFF, or FLAC."));
    QCOMPARE(unreadableMusicMessage(QStringLiteral("x.mp3")), QStringLiteral("Couldn\u2019t read \u201Cx.mp3\u201D."));
    QCOMPARE(damagedMusicMessage(QStringLiteral("x.mp3")),
             QStringLiteral("\u201Cx.mp3\u201D can\u2019t be played. The file may be damaged."));
}

// The .moc include after this is required because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
KINORA_TEST_GUILESS_MAIN(TestMusicEditing)
#include "tst_music_editing.moc"
