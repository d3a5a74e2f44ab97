// The organizer's picture makers (thumbnails, video posters, frame files) and the titles it
// shows for stored names.
#include "library/OrganizerPictures.h"

#include "platform/ClipMaker.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// Encodes in memory. The high quality keeps JPEG colours near the painted ones, so the comparisons
// with near() hold.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    // With an odd width the middle column is blue: at width 5, columns 0 and 1 are red and 2 to 4
    // are blue.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    return image;
}

// A JPEG carrying an EXIF orientation tag (6: to be shown turned a quarter clockwise).
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    const QByteArray jpeg = encoded(image, "jpeg");
    // Builds the smallest EXIF block that holds one tag: an 8-byte TIFF header, the entry count,
    // one 12-byte entry and the offset of the next directory. The TIFF part is little-endian, so
    // the tag number 0x0112 appears as 12 01.
    QByteArray tiff = QByteArray::fromHex("49492a0008000000" // little-endian header, IFD at 8
                                          "0100"             // one entry
                                          "1201030001000000");   // orientation, SHORT, count 1
    // The value field of an entry is four bytes wide and a SHORT sits in its first two, so
    // orientation 6 is stored as 06 00 00 00.
    tiff.append(char(orientation & 0xff)).append(char(orientation >> 8)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0')); // no next IFD
    const QByteArray payload = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    // The segment length counts its own two bytes but not the marker. Here the TIFF part is 26
    // bytes and the Exif prefix 6, so the length is 34, written high byte first as JPEG requires.
    const quint16 length = quint16(payload.size() + 2);
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The first two bytes are the start-of-image marker, which has to stay in front. The new
    // segment goes right behind it, and the rest of the JPEG follows unchanged.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Compares channel by channel, since JPEG and video coding shift colours slightly. The red and
// blue used here differ by 190 in two channels, far beyond the tolerance of 40, so one can't pass
// for the other.
bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Gives the failure messages the colour that was really found.
QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

class OrganizerPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void thumbnailsFitTheirLimit_data();
    void thumbnailsFitTheirLimit();
    void thumbnailStandsUpright();
    void nonPicturesHaveNoThumbnail();
    void postersStandUprightInTheirBox_data();
    void postersStandUprightInTheirBox();
    void posterFromBytesLeavesNoFile_data();
    void posterFromBytesLeavesNoFile();
    void frameFilesLoadWhole();
    void titles_data();
    void titles();
    void listedTitlesTellAlikeNamesApart_data();
    void listedTitlesTellAlikeNamesApart();

private:
    QStringList posterFiles() const;

    // Holds the pictures and clips the tests write as input. Both folders are deleted with the
    // test object.
    QTemporaryDir m_dir;
    // Stands in for the user's runtime folder, so posterFiles() sees nothing left by other
    // programs.
    QTemporaryDir m_runtime;
};

// QtTest runs this before the other test functions, so the variable is already set when the first
// poster is made from bytes.
void OrganizerPicturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtime.isValid());
    // Temporary poster files go to the private runtime folder; this test watches its own.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

// Looks exactly one folder below the runtime folder and matches by name prefix. If the poster code
// changes its prefix or its folder depth, this has to change with it, or the check for leftovers
// would pass without looking at anything.
QStringList OrganizerPicturesTest::posterFiles() const
{
    QStringList found;
    QDir root(m_runtime.path());
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &name : QDir(root.filePath(folder)).entryList(QDir::Files))
            if (name.startsWith(QLatin1String("organizer-poster-")))
                found << name;
    return found;
}

void OrganizerPicturesTest::thumbnailsFitTheirLimit_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QSize>("expected");
    // The longer side is brought down to the limit and the other follows: 4000 x 3000 at 160 gives
    // 160 x 120. Bytes use the default limit of 160, files the catalogue limit of 400.
    QTest::newRow("landscape bytes") << QSize(4000, 3000) << "png" << false << QSize(160, 120);
    QTest::newRow("landscape file at 400") << QSize(4000, 3000) << "jpeg" << true << QSize(400, 300);
    // For a tall picture the height is the side that counts: 1200 shrinks to 160, and 300 becomes
    // 40.
    QTest::newRow("tall bytes") << QSize(300, 1200) << "jpeg" << false << QSize(40, 160);
    // Pictures already within the limit must not be enlarged.
    QTest::newRow("small bytes keep their size") << QSize(90, 60) << "png" << false << QSize(90, 60);
    QTest::newRow("small file keeps its size") << QSize(120, 80) << "png" << true << QSize(120, 80);
}

void OrganizerPicturesTest::thumbnailsFitTheirLimit()
{
    QFETCH(QSize, source);
    QFETCH(QString, format);
    QFETCH(bool, fromFile);
    QFETCH(QSize, expected);
    // One flat colour keeps the check of the middle pixel independent of how the scaling samples
    // the picture.
    QImage image(source, QImage::Format_RGB32);
    image.fill(qRgb(40, 160, 90));
    const QByteArray bytes = encoded(image, qPrintable(format));
    std::optional<QImage> thumbnail;
    if (fromFile) {
        const QString path = m_dir.filePath(QStringLiteral("picture.") + format);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, so the file is complete before
        // makeThumbnail() opens it by path.
        file.close();
        thumbnail = makeThumbnail(path, kCatalogThumbnailSide);
    } else {
        thumbnail = makeThumbnail(bytes);
    }
    // Must come before the size check, which reads through the optional.
    QVERIFY(thumbnail);
    QCOMPARE(thumbnail->size(), expected);
    QVERIFY(near(thumbnail->pixel(thumbnail->width() / 2, thumbnail->height() / 2), qRgb(40, 160, 90)));
}

void OrganizerPicturesTest::thumbnailStandsUpright()
{
    // Stored landscape, tagged to be shown turned: a portrait photo.
    const QByteArray bytes = jpegWithOrientation(halves(400, 200), 6);
    const std::optional<QImage> thumbnail = makeThumbnail(bytes);
    QVERIFY(thumbnail);
    // The stored 400 x 200 is shown as 200 x 400, and fitting 400 into 160 gives 80 x 160.
    // Ignoring the tag would give 160 x 80.
    QCOMPARE(thumbnail->size(), QSize(80, 160));
    // Turned a quarter clockwise, the stored left half is on top.
    const QRgb top = thumbnail->pixel(40, 30);
    // The colours meet at row 80. Rows 30 and 130 are both 50 away from it, so blurring at the
    // edge does not reach them.
    const QRgb bottom = thumbnail->pixel(40, 130);
    QVERIFY2(near(top, qRgb(220, 30, 30)), qPrintable(describe(top)));
    QVERIFY2(near(bottom, qRgb(30, 30, 220)), qPrintable(describe(bottom)));
}

void OrganizerPicturesTest::nonPicturesHaveNoThumbnail()
{
    QVERIFY(!makeThumbnail(QByteArray("not a picture at all")));
    QVERIFY(!makeThumbnail(QByteArray()));
    // The name promises a picture but the content is text, so a check of the extension alone would
    // fail here. The same file is offered to makeVideoPoster() below.
    const QString path = m_dir.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plain text in a picture's name");
    file.close();
    QVERIFY(!makeThumbnail(path, kCatalogThumbnailSide));
    QVERIFY(!makeThumbnail(m_dir.filePath(QStringLiteral("missing.png")), kCatalogThumbnailSide));
    QVERIFY(!makeVideoPoster(path));
    QVERIFY(!makeVideoPoster(m_dir.filePath(QStringLiteral("missing.mov"))));
}

// The columns a to d are the turning part of the display matrix, and redSide says where the stored
// left half must end up. Clips larger than the box come out with a longer side of 480.
void OrganizerPicturesTest::postersStandUprightInTheirBox_data()
{
    QTest::addColumn<QSize>("coded");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("d");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QString>("redSide");
    QTest::newRow("plain, small") << QSize(64, 32) << 1.0 << 0.0 << 0.0 << 1.0 << QSize(64, 32) << "left";
    QTest::newRow("plain, larger than the box")
        << QSize(960, 540) << 1.0 << 0.0 << 0.0 << 1.0 << QSize(480, 270) << "left";
    // This matrix sends the stored x direction downwards, so the left edge becomes the top edge
    // and 64 x 32 turns into 32 x 64.
    QTest::newRow("quarter turn clockwise") << QSize(64, 32) << 0.0 << 1.0 << -1.0 << 0.0 << QSize(32, 64) << "top";
    QTest::newRow("quarter turn, larger than the box")
        << QSize(960, 540) << 0.0 << 1.0 << -1.0 << 0.0 << QSize(270, 480) << "top";
    QTest::newRow("half turn") << QSize(64, 32) << -1.0 << 0.0 << 0.0 << -1.0 << QSize(64, 32) << "right";
}

void OrganizerPicturesTest::postersStandUprightInTheirBox()
{
    QFETCH(QSize, coded);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(double, d);
    QFETCH(QSize, expected);
    QFETCH(QString, redSide);
    ClipRecipe recipe;
    recipe.width = coded.width();
    recipe.height = coded.height();
    recipe.frames = 3;
    recipe.displayMatrix = media::DisplayMatrix{a, b, c, d};
    // Paints the frames as stored, before any turn, so the red half is on the left in each row and
    // only the matrix moves it.
    recipe.paint = [](int, int w, int h) { return halves(w, h); };
    // The row name goes into the file name, so no row overwrites the clip of another: "half turn"
    // gives clip-half-turn.mov.
    const QString path = m_dir.filePath(QStringLiteral("clip-%1.mov").arg(QTest::currentDataTag()).replace(' ', '-'));
    // An empty string means the clip was written. Otherwise the comparison prints the error.
    QCOMPARE(writeClip(path, recipe), QString());

    const std::optional<QImage> poster = makeVideoPoster(path);
    QVERIFY(poster);
    QCOMPARE(poster->size(), expected);
    const int w = poster->width(), h = poster->height();
    // Picks the middle of the half that should be red. For a 64 x 32 poster with red on the left
    // that is (16, 16).
    const QPoint red = redSide == "top" ? QPoint(w / 2, h / 4) : redSide == "left" ? QPoint(w / 4, h / 2)
                                                                                   : QPoint(3 * w / 4, h / 2);
    // The same point mirrored through the centre, which lies in the other half: (16, 16) in a 64 x
    // 32 poster gives (47, 15).
    const QPoint blue(w - 1 - red.x(), h - 1 - red.y());
    QVERIFY2(near(poster->pixel(red), qRgb(220, 30, 30)), qPrintable(describe(poster->pixel(red))));
    QVERIFY2(near(poster->pixel(blue), qRgb(30, 30, 220)), qPrintable(describe(poster->pixel(blue))));
}

void OrganizerPicturesTest::posterFromBytesLeavesNoFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("hasPoster");
    ClipRecipe recipe;
    recipe.frames = 2;
    // Made once and shared by the two movie rows, so these differ in nothing but the extension.
    const QByteArray clip = makeClip(recipe);
    QTest::newRow("movie") << clip << "mov" << true;
    QTest::newRow("movie without extension") << clip << "" << true;
    QTest::newRow("audio only") << makeAudioOnly() << "wav" << false;
    QTest::newRow("not a movie") << QByteArray("plain text") << "mp4" << false;
}

void OrganizerPicturesTest::posterFromBytesLeavesNoFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, extension);
    QFETCH(bool, hasPoster);
    // Guards against a clip maker that failed and returned nothing. Without it the rows that
    // expect no poster could pass on empty input.
    QVERIFY(!bytes.isEmpty());
    const std::optional<QImage> poster = makeVideoPoster(AssetBytes(bytes), extension);
    QCOMPARE(poster.has_value(), hasPoster);
    if (poster)
        QCOMPARE(poster->size(), QSize(64, 36));
    // Checked whether or not a poster came out, since a temporary file must also go away when
    // decoding fails.
    QCOMPARE(posterFiles(), QStringList());
}

void OrganizerPicturesTest::frameFilesLoadWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("frame_000001.jpg"));
    // Larger than the thumbnail limits and the poster box used above, so an unchanged size shows
    // that frame files are not scaled down.
    QImage frame(1200, 700, QImage::Format_RGB32);
    frame.fill(qRgb(10, 120, 200));
    QVERIFY(frame.save(path, "JPEG"));
    const std::optional<QImage> loaded = loadFrameImage(path);
    QVERIFY(loaded);
    QCOMPARE(loaded->size(), QSize(1200, 700));
    QVERIFY(!loadFrameImage(m_dir.filePath(QStringLiteral("frame_000002.jpg"))));
}

// The title drops the extension only when it equals that of the stored file, ignoring case, and
// when something is left in front of it. In all other rows the name stays as it is.
void OrganizerPicturesTest::titles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("extension in other case") << "Demo Take.MOV" << "0F3A.mov" << "Demo Take";
    QTest::newRow("same case") << "photo.png" << "AB.png" << "photo";
    QTest::newRow("no extension in the name") << "Checkout flow" << "AB.mov" << "Checkout flow";
    // Removing the extension would leave an empty title, so the name is kept. The next row has one
    // character more and does lose its extension.
    QTest::newRow("only dot and extension") << ".mov" << "AB.mov" << ".mov";
    QTest::newRow("one character more") << "a.mov" << "AB.mov" << "a";
    QTest::newRow("other extension") << "clip.mp4" << "AB.mov" << "clip.mp4";
    QTest::newRow("stored name without extension") << "clip.mov" << "AB" << "clip.mov";
    QTest::newRow("extension without its dot") << "clipmov" << "AB.mov" << "clipmov";
    QTest::newRow("only the last extension") << "archive.tar.gz" << "AB.gz" << "archive.tar";
    // The letter is an e followed by a combining accent, two code points shown as one character.
    // Both must survive the cut.
    QTest::newRow("combined characters counted whole") << QString::fromUtf8("e\u0301.png") << "AB.png"
                                                       << QString::fromUtf8("e\u0301");
    QTest::newRow("emoji name") << QString::fromUtf8("\U0001F3AC.mov") << "AB.mov" << QString::fromUtf8("\U0001F3AC");
}

void OrganizerPicturesTest::titles()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(assetDisplayTitle(name, fileName), title);
}

void OrganizerPicturesTest::listedTitlesTellAlikeNamesApart_data()
{
    // Each item as "shown name|stored file name"; the titles in the same order.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("different names") << QStringList{"intro.mov|A.mov", "outro.mov|B.mov"}
                                     << QStringList{"intro", "outro"};
    // Both music files would be shown as "music", so each gets its extension in capitals. "voice"
    // clashes with nothing and stays plain.
    QTest::newRow("alike after the extension goes") << QStringList{"music.m4a|A.m4a", "music.mp3|B.mp3", "voice|C.m4a"}
                                                    << QStringList{"music \u00B7 M4A", "music \u00B7 MP3", "voice"};
    QTest::newRow("named alike") << QStringList{"music|A.m4a", "music|B.mp3"}
                                 << QStringList{"music \u00B7 M4A", "music \u00B7 MP3"};
    // Titles that differ only in case count as alike. The extension is added even though it is the
    // same for both.
    QTest::newRow("alike but for case") << QStringList{"Music|A.wav", "music|B.WAV"}
                                        << QStringList{"Music \u00B7 WAV", "music \u00B7 WAV"};
    // The first stored name has no extension, so its title stays bare, without a dangling
    // separator.
    QTest::newRow("no extension to show") << QStringList{"music|A", "music|B.mp3"}
                                          << QStringList{"music", "music \u00B7 MP3"};
}

void OrganizerPicturesTest::listedTitlesTellAlikeNamesApart()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, titles);
    QList<OrganizerItem> listed;
    for (const QString &text : items) {
        OrganizerItem item;
        // Splits at the first bar: "intro.mov|A.mov" gives the stored name A.mov here and the
        // shown name intro.mov on the next line.
        item.filename = text.section(QLatin1Char('|'), 1);
        item.originalName = text.section(QLatin1Char('|'), 0, 0);
        listed.append(item);
    }
    const QHash<QString, QString> shown = listedAssetTitles(listed);
    // The titles are keyed by stored file name, so the items of a row need different ones, or the
    // hash would hold fewer entries than the list.
    QCOMPARE(shown.size(), listed.size());
    // A hash has no order, so the titles are collected in the order of the items. A missing title
    // would show up as an empty string in the comparison.
    QStringList inOrder;
    for (const OrganizerItem &item : listed)
        inOrder << shown.value(item.filename);
    QCOMPARE(inOrder, titles);
}

KINORA_TEST_GUILESS_MAIN(OrganizerPicturesTest)
#include "tst_organizer_pictures.moc"
