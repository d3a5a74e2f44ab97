/*
 * Tests the media catalogue from JSON text to grouped tracks and file paths, then checks the
 * catalogue that ships with the application against its real files. Small helpers build JSON by
 * joining strings, and MediaCatalog::fromJson turns it into lists of tracks and backgrounds.
 * Decoding is all or nothing: one bad entry empties both lists. The first slot redirects the
 * process-wide resources folder and must put it back, since the last slot reads the shipped files
 * through the same setting.
 */
#include "document/FileNames.h"
#include "document/MediaCatalog.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

// Each argument is pasted between the brackets as it stands, so callers join several entries with
// "," themselves; an empty argument gives an empty list.
QByteArray catalogText(const QByteArray &music, const QByteArray &backgrounds)
{
    return "{\"music\": [" + music + "], \"backgrounds\": [" + backgrounds + "]}";
}

// The id also forms the name and file name: "a" gives "Track a" and "a.m4a". Nothing is escaped,
// so arguments must not contain quotes or backslashes. The extra text lands after the duration,
// inside the object, and so has to start with a comma.
QByteArray track(const QByteArray &id, const QByteArray &category, const QByteArray &extra = {})
{
    return "{\"id\": \"" + id + "\", \"name\": \"Track " + id + "\", \"filename\": \"" + id
           + ".m4a\", \"category\": \"" + category + "\", \"mood\": \"Calm\", \"duration\": 12.5" + extra + "}";
}

// Carries a "tags" key that no check reads; an entry with unknown keys must still decode.
const QByteArray kBackground =
    R"({"id": "dawn", "name": "Dawn", "filename": "dawn.png", "width": 1920, "height": 1080, "tags": ["x"]})";

// Keeps the order of the groups, so comparing the result checks their order as well as their
// names.
QStringList categoriesOf(const QList<MediaCatalog::Group> &groups)
{
    QStringList names;
    for (const MediaCatalog::Group &group : groups)
        names.append(group.category);
    return names;
}

QStringList idsOf(const QList<MediaCatalog::Track> &tracks)
{
    QStringList ids;
    for (const MediaCatalog::Track &track : tracks)
        ids.append(track.id);
    return ids;
}

// Width and height from a PNG's header chunk, or nothing when the bytes are no PNG.
std::optional<QSize> pngSize(const QByteArray &bytes)
{
    // A PNG starts with an 8-byte signature, then a 4-byte chunk length and the 4-byte type "IHDR"
    // at offset 12. Width and height follow at 16 and 20, so 24 bytes are the least that can be
    // read.
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // PNG stores numbers with the high byte first: 00 00 07 80 reads as 1920.
    return QSize(int(qFromBigEndian<quint32>(data + 16)), int(qFromBigEndian<quint32>(data + 20)));
}

} // namespace

class TestMediaCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the shared catalogue is loaded once per process.
    void sharedLoadsOnceAndNeverRetries();

    void decodesEntries();
    void faultsEmptyTheWholeCatalogue_data();
    void faultsEmptyTheWholeCatalogue();
    void grouping();
    void resourceFilePathTakesSingleNamesOnly();
    void shippedCatalogueNamesItsOwnFiles();
};

void TestMediaCatalog::sharedLoadsOnceAndNeverRetries()
{
    // The folder has no Catalog.json yet, so the first load finds nothing and must yield an empty
    // catalogue.
    QTemporaryDir resources;
    QVERIFY(resources.isValid());
    paths::setResourcesDir(resources.path());

    const MediaCatalog &first = MediaCatalog::shared();
    QVERIFY(first.music.isEmpty());
    QVERIFY(first.backgrounds.isEmpty());

    // Puts a valid catalogue where the first load looked. A second attempt would now find one
    // track and one background, so lists that stay empty show that none was made.
    QFile file(resources.filePath(QStringLiteral("Catalog.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(catalogText(track("a", "Pop"), kBackground));
    file.close();

    const MediaCatalog &again = MediaCatalog::shared();
    // The same address alone would not rule out a reload into the same object, hence the check of
    // the contents as well.
    QCOMPARE(&again, &first);
    QVERIFY(again.music.isEmpty());
    // Drops the temporary folder, which is deleted when this slot returns;
    // shippedCatalogueNamesItsOwnFiles needs the real one.
    paths::setResourcesDir({});
}

void TestMediaCatalog::decodesEntries()
{
    // Three tracks cover a license that is given, missing and null, while "bpm" is a key the
    // decoder must ignore.
    const MediaCatalog catalog = MediaCatalog::fromJson(
        catalogText(track("a", "Pop", ", \"license\": \"CC0\", \"bpm\": 120") + "," + track("b", "Rock")
                        + "," + track("c", "Pop", ", \"license\": null"),
                    kBackground));
    QCOMPARE(catalog.music.size(), 3);
    QCOMPARE(catalog.music[0].id, QStringLiteral("a"));
    QCOMPARE(catalog.music[0].name, QStringLiteral("Track a"));
    QCOMPARE(catalog.music[0].filename, QStringLiteral("a.m4a"));
    QCOMPARE(catalog.music[0].mood, QStringLiteral("Calm"));
    QCOMPARE(catalog.music[0].duration, 12.5);
    QCOMPARE(catalog.music[0].license, std::optional<QString>(QStringLiteral("CC0")));
    QVERIFY(!catalog.music[1].license); // missing
    QVERIFY(!catalog.music[2].license); // null
    QCOMPARE(catalog.backgrounds.size(), 1);
    QCOMPARE(catalog.backgrounds[0].width, 1920);
    QCOMPARE(catalog.backgrounds[0].height, 1080);
    QCOMPARE(catalog.backgrounds[0].filename, QStringLiteral("dawn.png"));
}

// Each row breaks one thing, mostly beside valid entries, to show that those are discarded too.
void TestMediaCatalog::faultsEmptyTheWholeCatalogue_data()
{
    QTest::addColumn<QByteArray>("text");

    // A missing key is a fault although an empty list is not: grouping() passes no backgrounds and
    // still gets its tracks.
    QTest::newRow("no backgrounds key") << QByteArray("{\"music\": [" + track("a", "Pop") + "]}");
    QTest::newRow("music is not a list") << QByteArray("{\"music\": {}, \"backgrounds\": []}");
    QTest::newRow("duration is a string")
        << catalogText(track("a", "Pop") + "," + R"({"id": "b", "name": "B", "filename": "b.m4a",
                       "category": "Pop", "mood": "Calm", "duration": "12"})", kBackground);
    QTest::newRow("track without mood")
        << catalogText(R"({"id": "b", "name": "B", "filename": "b.m4a", "category": "Pop", "duration": 3})",
                       kBackground);
    // License may be missing or null, but a value of the wrong type still counts as a fault.
    QTest::newRow("license is a number") << catalogText(track("a", "Pop", ", \"license\": 5"), kBackground);
    // JSON does not separate whole numbers from fractions, so 1920.5 must be refused rather than
    // rounded.
    QTest::newRow("width is not whole")
        << catalogText(track("a", "Pop"),
                       R"({"id": "d", "name": "D", "filename": "d.png", "width": 1920.5, "height": 1080})");
    QTest::newRow("height is a string")
        << catalogText(track("a", "Pop"),
                       R"({"id": "d", "name": "D", "filename": "d.png", "width": 1920, "height": "1080"})");
    // The first 40 bytes end right after "Track a", leaving the object and the list open.
    QTest::newRow("truncated") << catalogText(track("a", "Pop"), kBackground).left(40);
    QTest::newRow("a list at the top") << QByteArray("[]");
    QTest::newRow("empty file") << QByteArray();
}

void TestMediaCatalog::faultsEmptyTheWholeCatalogue()
{
    QFETCH(QByteArray, text);
    const MediaCatalog catalog = MediaCatalog::fromJson(text);
    QVERIFY(catalog.music.isEmpty());
    QVERIFY(catalog.backgrounds.isEmpty());
}

void TestMediaCatalog::grouping()
{
    const QList<MediaCatalog::Track> tracks =
        MediaCatalog::fromJson(catalogText(track("1", "Pop") + "," + track("2", "Rock") + "," + track("3", "Pop")
                                               + "," + track("4", "pop") + "," + track("5", "Pop "),
                                           {}))
            .music;
    QCOMPARE(tracks.size(), 5);

    const QList<MediaCatalog::Group> groups = MediaCatalog::groupedByCategory(tracks);
    // Categories match exactly, so case and a trailing space make separate groups. Groups stand in
    // order of first appearance: sorting would move "Pop " ahead of "Rock". Tracks 1 and 3 share
    // the first group although 2 lies between them.
    QCOMPARE(categoriesOf(groups), (QStringList{"Pop", "Rock", "pop", "Pop "}));
    QCOMPARE(idsOf(groups[0].tracks), (QStringList{"1", "3"}));
    QCOMPARE(idsOf(groups[1].tracks), (QStringList{"2"}));
    QCOMPARE(idsOf(groups[2].tracks), (QStringList{"4"}));
    QCOMPARE(idsOf(groups[3].tracks), (QStringList{"5"}));

    QVERIFY(MediaCatalog::groupedByCategory({}).isEmpty());
}

void TestMediaCatalog::resourceFilePathTakesSingleNamesOnly()
{
    QCOMPARE(MediaCatalog::resourceFilePath(QStringLiteral("dawn.png")),
             std::optional<QString>(paths::resourcePath(QStringLiteral("dawn.png"))));
    // A name with a folder part, or an empty one, gives no path at all.
    QVERIFY(!MediaCatalog::resourceFilePath(QStringLiteral("../secret.png")));
    QVERIFY(!MediaCatalog::resourceFilePath(QStringLiteral("catalog/dawn.png")));
    QVERIFY(!MediaCatalog::resourceFilePath(QString()));
}

void TestMediaCatalog::shippedCatalogueNamesItsOwnFiles()
{
    const QDir resources(paths::resourcesDir());
    QVERIFY2(resources.exists(QStringLiteral("Catalog.json")), qPrintable(resources.path()));
    const MediaCatalog catalog = MediaCatalog::load(resources.filePath(QStringLiteral("Catalog.json")));
    QVERIFY(catalog.music.size() >= 3);
    QVERIFY(catalog.backgrounds.size() >= 3);
    QVERIFY(MediaCatalog::groupedByCategory(catalog.music).size() >= 2);

    // Sums the audio and image files, not Catalog.json itself; the limit at the end is 800 * 1024
    // = 819200 bytes.
    qint64 totalBytes = 0;
    // Shared by both loops, so a background may not reuse a track's id either.
    QSet<QString> ids;
    for (const MediaCatalog::Track &entry : catalog.music) {
        // Checked before the name is joined to the folder, so the lookup below cannot leave it.
        QVERIFY2(files::isSingleFileName(entry.filename), qPrintable(entry.filename));
        const QFileInfo file(resources.filePath(entry.filename));
        QVERIFY2(file.isFile() && file.size() > 0, qPrintable(entry.filename));
        QVERIFY(entry.duration > 0);
        QVERIFY(!entry.name.isEmpty() && !entry.category.isEmpty() && !entry.mood.isEmpty());
        QVERIFY(!ids.contains(entry.id));
        ids.insert(entry.id);
        totalBytes += file.size();
    }
    for (const MediaCatalog::Background &entry : catalog.backgrounds) {
        QVERIFY2(files::isSingleFileName(entry.filename), qPrintable(entry.filename));
        QFile file(resources.filePath(entry.filename));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(entry.filename));
        const QByteArray bytes = file.readAll();
        // Compares the size in the image's own header with the catalogue's figures; a file that is
        // no PNG yields no size and fails here too.
        QCOMPARE(pngSize(bytes), std::optional<QSize>(QSize(entry.width, entry.height)));
        // Never enlarged in the largest frame an export writes (1920x1080), so never "soft".
        QVERIFY2(entry.width >= 1920 && entry.height >= 1080, qPrintable(entry.filename));
        QVERIFY(!ids.contains(entry.id));
        ids.insert(entry.id);
        totalBytes += bytes.size();
    }
    // The catalogue ships inside the application: keep it small.
    QVERIFY2(totalBytes < 800 * 1024, qPrintable(QString::number(totalBytes)));
}

KINORA_TEST_GUILESS_MAIN(TestMediaCatalog)
#include "tst_media_catalog.moc"
